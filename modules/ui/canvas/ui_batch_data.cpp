#include "modules/ui/canvas/ui_batch_data.h"

#include "graphics/shaders/property_sheet.h"

UIBatchData::~UIBatchData() { ReleaseBatchSlots(); }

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
