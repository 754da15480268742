/*
 * Turns instructions into batch records, in parallel ranges that each write their own part of one
 * shared storage array. BuildRecordsForRange packs the visible records at the front of its part
 * and stores its totals. CombineRanges runs once after all ranges, turns the totals into segments
 * and sums, and frees the shared block. The caller's BuiltRecords is written by that last step, so
 * it must stay in place until the fence completes. The release functions give back the mesh
 * references the records hold.
 */
#include "modules/ui/canvas/ui_record_jobs.h"

#include <initializer_list>
#include <new>
#include <type_traits>

#include "core/memory/memory_manager.h"
#include "core/threads/job_queue.h"
#include "core/threads/job_ranges.h"
#include "modules/ui/canvas/ui_batch_data.h"

namespace UIBatching {

namespace {

// The storage is raw: each job builds the records of its own area, so that no thread writes
// the whole array up front.
static_assert(std::is_trivially_destructible_v<UIBatchRecord> && std::is_trivially_copyable_v<UIBatchRecord>,
              "records are built in raw storage and copied as bytes");

// One range's totals, on a cache line of its own: the jobs store them side by side.
struct alignas(64) RangeTotals {
    int32_t records = 0;
    int32_t vertices = 0;
    int32_t indices = 0;
    MinMaxAABB bounds = EmptyCanvasBounds();
};

// Shared by all ranges of one build: read-only for them, except that each writes its own totals
// element.
struct RangeBlock {
    JobRange ranges[MaxRanges] = {};
    RangeTotals totals[MaxRanges];
    uint8_t requireArea = 1;
    MaterialLiveQuery isLive = nullptr;
    void* liveContext = nullptr;
    BuiltRecords* built = nullptr;
    const UIRenderInstruction* instructions = nullptr;
};

// MergeCanvasBounds, inline and without its empty check: a visible record's bounds are finite,
// so never empty. Each corner grows both ends, as there.
void MergeFiniteBounds(MinMaxAABB& into, const MinMaxAABB& bounds)
{
    for (const Vector3f* corner : {&bounds.min, &bounds.max}) {
        into.min.x = into.min.x > corner->x ? corner->x : into.min.x;
        into.min.y = into.min.y > corner->y ? corner->y : into.min.y;
        into.min.z = into.min.z > corner->z ? corner->z : into.min.z;
        into.max.x = corner->x > into.max.x ? corner->x : into.max.x;
        into.max.y = corner->y > into.max.y ? corner->y : into.max.y;
        into.max.z = corner->z > into.max.z ? corner->z : into.max.z;
    }
}

void BuildRecordsForRange(void* userData, uint32_t rangeIndex)
{
    RangeBlock& block = *static_cast<RangeBlock*>(userData);
    const JobRange& range = block.ranges[rangeIndex];
    // Summed here and stored once, so that no line passes between the workers per record.
    RangeTotals totals;
    // Every instruction has room for RecordsPerInstruction records, so ranges of different
    // instructions never overlap in storage and need no lock.
    const int32_t start = range.startIndex * RecordsPerInstruction;
    UIBatchRecord* area = block.built->storage + start;
    RangeRecordBuilder builder(block.isLive, block.liveContext);
    int32_t packed = 0;
    for (int32_t i = 0; i < range.count; ++i) {
        const UIRenderInstruction& instruction = block.instructions[range.startIndex + i];
        // An instruction with an active count of 0 or 1 still gets one record. Higher counts are
        // cut off at RecordsPerInstruction, which keeps the writes inside the range's area.
        const int32_t submeshes = instruction.activeCount > 1 ? instruction.activeCount : 1;
        for (int32_t k = 0; k < submeshes && k < RecordsPerInstruction; ++k) {
            UIBatchRecord& record = area[packed];
            builder.Build(k, instruction, record, block.requireArea != 0);
            // packed does not advance, so the next record is built over this one and the visible
            // records stay without gaps.
            if (record.visible == 0)
                continue;
            // The index counts from the start of the whole storage: with start 40 and packed 2 the
            // record gets 42, and packed becomes 3.
            record.recordIndex = start + packed++;
            totals.vertices += int32_t(record.submesh.vertexCount);
            totals.indices += int32_t(record.submesh.indexCount);
            MergeFiniteBounds(totals.bounds, record.bounds);
        }
    }
    builder.Finish();
    totals.records = packed;
    block.totals[rangeIndex] = totals;
}

void CombineRanges(void* userData)
{
    RangeBlock* block = static_cast<RangeBlock*>(userData);
    BuiltRecords& built = *block->built;
    for (int32_t r = 0; r < built.segmentCount; ++r) {
        const RangeTotals& totals = block->totals[r];
        built.segments[r] = RecordSegment{block->ranges[r].startIndex * RecordsPerInstruction, totals.records};
        built.recordCount += totals.records;
        built.totalVertices += totals.vertices;
        built.totalIndices += totals.indices;
        // A range without visible vertices still has its empty starting bounds, which must not
        // enter the merge.
        if (totals.vertices > 0)
            MergeCanvasBounds(built.bounds, totals.bounds);
    }
    block->~RangeBlock();
    MemFree(block, CanvasRunLabel);
}

}  // namespace

bool ScheduleRecordBuilding(JobFence& fence, BuiltRecords& built, UIRecordStorage& storage,
                            const UIRenderInstruction* instructions, int32_t instructionCount, bool requireArea,
                            MaterialLiveQuery isLive, void* liveContext)
{
    built = BuiltRecords{};
    // Success with no segments: no job is scheduled and the fence is left untouched.
    if (instructionCount <= 0)
        return true;
    // Reserved before any job starts, because the workers write through the storage pointer and it
    // must not change under them.
    if (!storage.Reserve(size_t(instructionCount) * RecordsPerInstruction))
        return false;
    void* blockStorage = MemAlloc(sizeof(RangeBlock), alignof(RangeBlock), CanvasRunLabel, AllocOptionAllowFailure);
    if (blockStorage == nullptr)
        return false;
    built.storage = storage.records;
    RangeBlock* block = new (blockStorage) RangeBlock();
    built.segmentCount = ComputeJobRanges(block->ranges, instructionCount,
                                          ComputeJobCountPerThread(instructionCount, MinInstructionsPerRange));
    block->requireArea = requireArea ? 1 : 0;
    block->isLive = isLive;
    block->liveContext = liveContext;
    // Only the address is kept, and CombineRanges writes through it later.
    block->built = &built;
    block->instructions = instructions;
    if (JobQueue* queue = JobQueue::Get()) {
        // Published at once: no worker has to take the group from the pending queue first.
        queue->ScheduleJobForEach(fence, &BuildRecordsForRange, block, built.segmentCount, &CombineRanges,
                                  uint32_t(JobGroupMode::Immediate));
        return true;
    }
    // Without a queue the same two functions run here in the same order, so the result is complete
    // on return.
    for (int32_t r = 0; r < built.segmentCount; ++r)
        BuildRecordsForRange(block, uint32_t(r));
    CombineRanges(block);
    return true;
}

void ReleaseRecordMeshes(UIBatchRecord* records, int32_t count)
{
    for (int32_t i = 0; records != nullptr && i < count; ++i)
        if (records[i].meshData != nullptr) {
            // The pointer is cleared after the release, so a second pass over the same records
            // releases nothing.
            records[i].meshData->Release();
            records[i].meshData = nullptr;
        }
}

void ReleaseBuiltRecords(BuiltRecords& built)
{
    // Relies on the segments that CombineRanges fills in, so the record jobs must be finished.
    // Only the packed records of each segment are visited, since the rest of the storage is not
    // part of the result.
    for (int32_t r = 0; built.storage != nullptr && r < built.segmentCount; ++r)
        ReleaseRecordMeshes(built.storage + built.segments[r].start, built.segments[r].count);
    built = BuiltRecords{};
}

}  // namespace UIBatching
