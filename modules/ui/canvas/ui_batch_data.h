#pragma once
// UIBatchData: a canvas's batched draw data, written by the batching jobs and read by the
// drawing code once the batch fence has completed. Draw groups are rebuilt by every run; batch
// slots keep their property sheets from run to run and replace a sheet only while another
// holder (a render node of a camera) still references it.
//
// Owned by its canvas; ReleaseBatchSlots frees the slots' sheets and the arrays, Release also
// the record storage.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "core/memory/memory_label.h"
#include "core/memory/ref_counted_object.h"
#include "core/threads/job_fence.h"
#include "graphics/graphics_device_types.h"
#include "math/minmax_aabb.h"
#include "modules/ui/canvas/ui_render_instruction.h"

class PropertySheet;
class VertexFormat;
struct UIBatchRecord;

// The label of the canvas's draw group and batch arrays and of its instruction arrays.
constexpr MemoryLabel CanvasArrayLabel = Label68;
// The label of batch property sheets.
constexpr MemoryLabel CanvasPropertySheetLabel = Label20;
// The label of one run's arrays: sorted records, keys, entries and job blocks.
constexpr MemoryLabel CanvasRunLabel = LabelTempShared;

struct UIDrawGroup {
    uint8_t nested = 0;  // 1: the next nested canvas is drawn at this place
    int32_t material = 0;
    int32_t firstBatch = 0;
    int32_t batchCount = 0;
};

// A counted holder of one of a canvas's dynamic device buffers: render nodes of cameras hold
// it while they draw, and the canvas replaces (never writes) a buffer someone else still
// holds. The last release deletes the device buffer on the thread's device.
class UICanvasBuffer : public RefCountedObject {
public:
    static constexpr MemoryLabel HolderLabel = Label16;
    UICanvasBuffer(MemoryLabel label, GraphicsBuffer* deviceBuffer) : RefCountedObject(label), buffer(deviceBuffer) {}

    GraphicsBuffer* buffer = nullptr;
    uint32_t byteSize = 0;  // what the device was last asked to hold

protected:
    ~UICanvasBuffer() override;
};

struct UIDrawBatch {
    PropertySheet* sheet = nullptr;  // counted reference
    DeviceDrawRange range;
};

// Room for the records of a run, kept from run to run and only grown, so that a run neither
// takes nor first touches fresh memory. Contents are not kept across a growth.
struct UIRecordStorage {
    UIRecordStorage() = default;
    UIRecordStorage(const UIRecordStorage&) = delete;
    UIRecordStorage& operator=(const UIRecordStorage&) = delete;
    ~UIRecordStorage() { Free(); }

    // Room for at least count records; false (with no room) when it cannot be had.
    bool Reserve(size_t count);
    void Free();

    UIBatchRecord* records = nullptr;
    size_t capacity = 0;
};

struct UIBatchData {
    UIBatchData() = default;
    UIBatchData(const UIBatchData&) = delete;
    UIBatchData& operator=(const UIBatchData&) = delete;
    ~UIBatchData();


    // Releases every slot's property sheet and frees both arrays.
    void ReleaseBatchSlots();
    // Empties the groups, sets batches used to 0 and the bounds to empty (slots stay).
    void ResetForRun();
    // Waits for the batch fence and for the device's fill job.
    void WaitForFill();
    // The slots' sheets, the fill job, both buffers and the arrays, all released.
    void Release();

    DynamicArray<UIDrawGroup> drawGroups{CanvasArrayLabel};
    DynamicArray<UIDrawBatch> drawBatches{CanvasArrayLabel};
    int32_t batchesUsed = 0;
    MinMaxAABB bounds = EmptyCanvasBounds();
    UICanvasBuffer* vertexBuffer = nullptr;  // counted
    UICanvasBuffer* indexBuffer = nullptr;   // counted
    int32_t vertexStride = 0;
    VertexFormat* vertexFormat = nullptr;  // owned by the vertex format cache
    // The record jobs of a run build into it; the next run begins after the last one's sort
    // has read it (WaitForFill).
    UIRecordStorage recordStorage;
    JobFence fence;                        // of the last batch-building job
    uint32_t deviceJobHandle = 0;          // of the last fill job; 0 for none
};
