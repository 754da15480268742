#pragma once
// Record building, the first step of a canvas rebuild: the instructions are split into
// ranges, each range's records are built by one job into that range's own area of one array,
// and the combination that completes the step sums the ranges' totals. The records stay in
// their areas: the sort reads them there in order, so that nothing is moved or renumbered on
// one thread between the jobs and the sort.
//
// A record's recordIndex is its place in the array: it grows with the record order, which is
// all the sort's tie-break and the depth grid's look-ups need.

#include <cstdint>

#include "core/threads/job_fence.h"
#include "core/threads/job_ranges.h"
#include "modules/ui/canvas/ui_batch_data.h"
#include "modules/ui/canvas/ui_batching.h"

namespace UIBatching {

// A run has one range for each worker and one for the thread that waits for it (it helps
// meanwhile: the ranges cost the same, so a finer split would only add jobs), or fewer when a
// range would hold less than MinInstructionsPerRange instructions, and at most MaxRanges. The
// minimum lets a canvas of a couple of thousand renderers give every worker a share.
constexpr int32_t MinInstructionsPerRange = 128;
constexpr int32_t MaxRanges = MaxJobsPerSplit;
// The records one instruction may give.
constexpr int32_t RecordsPerInstruction = 8;

// The records of one run, in segment order, in a canvas's record storage, which has room for
// RecordsPerInstruction records per instruction; only the segments hold records.
struct BuiltRecords {
    UIBatchRecord* storage = nullptr;
    RecordSegment segments[MaxRanges] = {};
    int32_t segmentCount = 0;
    int32_t recordCount = 0;
    int32_t totalVertices = 0;
    int32_t totalIndices = 0;
    MinMaxAABB bounds = EmptyCanvasBounds();
};

// Grows the storage to the instructions and schedules the step on the main job queue (or runs
// it here without one); built and the storage must stay in place until the fence completes,
// and the storage unused until its records are read. False, with nothing scheduled, when the
// room cannot be had. Once the step is done every record holds a reference to its mesh. The
// material question is asked from the workers.
bool ScheduleRecordBuilding(JobFence& fence, BuiltRecords& built, UIRecordStorage& storage,
                            const UIRenderInstruction* instructions, int32_t instructionCount, bool requireArea,
                            MaterialLiveQuery isLive = MaterialIsLive, void* liveContext = nullptr);

// Lets go of the mesh references of count records from records (none when it is null) and
// nulls them.
void ReleaseRecordMeshes(UIBatchRecord* records, int32_t count);

// Lets go of the records' mesh references, for records that no sort took on, and empties built.
void ReleaseBuiltRecords(BuiltRecords& built);

}  // namespace UIBatching
