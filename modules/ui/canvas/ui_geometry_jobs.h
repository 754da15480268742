#pragma once
// The per-frame rebuild of one canvas's draw data as a chain of jobs: record building over
// ranges of instructions on the job queue's workers (their combination as the completion),
// then the sort, then the batch building, then one device buffer-write job that fills the
// canvas's dynamic vertex and index buffers. The canvas later waits for the batch fence and
// the device job before it reads the batch data or draws.
//
// Ownership: every run allocates its sorted records, keys, entries and job blocks under the
// per-run label; the last job that reads each frees it. The record storage, the buffers and
// the batch slots persist in the canvas's UIBatchData and only grow. Without a main job queue
// the chain runs inline.

#include <cstdint>

#include "modules/ui/canvas/ui_batch_data.h"
#include "modules/ui/canvas/ui_record_jobs.h"
#include "modules/ui/canvas/ui_render_instruction.h"

namespace UIBatching {

struct CanvasBatchSettings {
    uint8_t requireArea = 1;      // the root canvas is not in world space
    float sortingGridSize = 0.1f;
    int32_t minimumCellSize = 1;
};

// Grows (or, while another holder keeps them, replaces) the canvas's buffers to the counts and
// makes its vertex layout on first use.
void EnsureBuffers(UIBatchData& batchData, int32_t vertexCount, int32_t indexCount);

// Schedules the chain for the instructions (instructionCount 0 when the canvas alpha is not
// above 0). The instructions must stay unchanged until the batch fence completes.
void ScheduleCanvasBatch(UIBatchData& batchData, int32_t instructionCount, const UIRenderInstruction* instructions,
                         float canvasAlpha, int32_t vertexCount, int32_t indexCount,
                         const CanvasBatchSettings& settings);

}  // namespace UIBatching
