#pragma once
// UIBatchData: a canvas's batched draw data, written by the batching jobs and read by the
// drawing code once the batch fence has completed. Draw groups are rebuilt by every run; batch
// slots keep their property sheets from run to run and replace a sheet only while another
// holder (a render node of a camera) still references it.
//
// Owned by its canvas; ReleaseBatchSlots frees the slots' sheets and the arrays.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "core/memory/memory_label.h"
#include "graphics/graphics_device_types.h"
#include "math/minmax_aabb.h"
#include "modules/ui/canvas/ui_render_instruction.h"

class PropertySheet;

// The label of the canvas's draw group and batch arrays and of its instruction arrays.
constexpr MemoryLabel CanvasArrayLabel = Label68;
// The label of batch property sheets.
constexpr MemoryLabel CanvasPropertySheetLabel = Label20;
// The label of one run's arrays: records, keys, entries and job blocks.
constexpr MemoryLabel CanvasRunLabel = LabelTempShared;

struct UIDrawGroup {
    uint8_t nested = 0;  // 1: the next nested canvas is drawn at this place
    int32_t material = 0;
    int32_t firstBatch = 0;
    int32_t batchCount = 0;
};

struct UIDrawBatch {
    PropertySheet* sheet = nullptr;  // counted reference
    DeviceDrawRange range;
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

    DynamicArray<UIDrawGroup> drawGroups{CanvasArrayLabel};
    DynamicArray<UIDrawBatch> drawBatches{CanvasArrayLabel};
    int32_t batchesUsed = 0;
    MinMaxAABB bounds = EmptyCanvasBounds();
};
