#include "modules/ui/canvas/ui_batch_data.h"

#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "core/memory/memory_manager.h"
#include "graphics/shaders/property_sheet.h"
#include "modules/ui/canvas/ui_batch_record.h"

namespace {

constexpr uint32_t RecordStorageAlignment = 64;

}  // namespace

bool UIRecordStorage::Reserve(size_t count)
{
    if (count <= capacity)
        return true;
    Free();
    records = static_cast<UIBatchRecord*>(
        MemAlloc(sizeof(UIBatchRecord) * count, RecordStorageAlignment, CanvasArrayLabel, AllocOptionAllowFailure));
    capacity = records != nullptr ? count : 0;
    return records != nullptr;
}

void UIRecordStorage::Free()
{
    MemFree(records, CanvasArrayLabel);
    records = nullptr;
    capacity = 0;
}

UICanvasBuffer::~UICanvasBuffer()
{
    if (GraphicsDevice* device = GetThreadOrRealGraphicsDevice())
        device->DeleteBuffer(buffer);
}

UIBatchData::~UIBatchData() { Release(); }

void UIBatchData::ReleaseBatchSlots()
{
    for (UIDrawBatch& batch : drawBatches)
        if (batch.sheet != nullptr)
            batch.sheet->Release();
    drawBatches.ClearAndFree();
    drawGroups.ClearAndFree();
    batchesUsed = 0;
}

void UIBatchData::ResetForRun()
{
    drawGroups.Resize(0);
    batchesUsed = 0;
    bounds = EmptyCanvasBounds();
}

void UIBatchData::WaitForFill()
{
    fence.Sync();
    if (deviceJobHandle != 0) {
        if (GraphicsDevice* device = GetThreadOrRealGraphicsDevice())
            device->FinishGeometryWriteJob(deviceJobHandle);
        deviceJobHandle = 0;
    }
}

void UIBatchData::Release()
{
    WaitForFill();
    ReleaseBatchSlots();
    for (UICanvasBuffer** holder : {&vertexBuffer, &indexBuffer})
        if (*holder != nullptr) {
            (*holder)->Release();
            *holder = nullptr;
        }
    recordStorage.Free();
    bounds = EmptyCanvasBounds();
}
