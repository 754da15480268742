/*
 * Holds the record building step, which may split its input into ranges for several threads, to
 * the result of a plain loop. MixedInstructions makes the input, OneByOne builds and sorts the
 * expected records, ThroughTheStep schedules the step, waits on its fence and sorts from the
 * segments, and ExpectSameRecords compares the two. Each visible record holds a reference to its
 * mesh data, so each path has to release once per record; the tests check this by the counts
 * returning to 1.
 */
#include "modules/ui/canvas/ui_record_jobs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "core/threads/job_queue.h"

namespace {

// Of the material ids 1 to 4 used below, 1 and 3 are live while 2 and 4 are not.
bool OddLive(int32_t materialId, void*) { return (materialId & 1) != 0; }

// Instructions of one to three submeshes over two meshes, with some that give no record (culled,
// meshless, a material that is not live) and a long run of culled ones, so that whole ranges
// come out empty and the others leave gaps in their areas.
std::vector<UIRenderInstruction> MixedInstructions(SharedMeshData* const (&meshes)[2], int32_t count)
{
    std::vector<UIRenderInstruction> instructions(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        UIRenderInstruction& instruction = instructions[size_t(i)];
        // Instructions 5, 16, 27 and so on have no mesh; the others change mesh after every seven.
        instruction.meshData = i % 11 == 5 ? nullptr : meshes[(i / 7) % 2];
        // Multiples of 5 have three submeshes, the instruction after each has none, and the rest
        // have one.
        instruction.activeCount = i % 5 == 0 ? 3 : (i % 5 == 1 ? 0 : 1);
        for (int32_t k = 0; k < 3; ++k) {
            // Live and dead materials mix within one instruction: number 10 gets 3, 4 and 1, so
            // its middle submesh gives no record.
            instruction.materials[k] = 1 + (i + k) % 4;
            // The sizes differ by submesh (4, 8 and 12 vertices), so picking a wrong submesh shows
            // up in the totals.
            instruction.submeshes[k].vertexCount = uint32_t(4 * (k + 1));
            instruction.submeshes[k].indexCount = uint32_t(6 * (k + 1));
        }
        instruction.texture = 10 + i % 3;
        instruction.instructionIndex = i;
        // If 3000 instructions are split evenly in four, 750 to 1499 is exactly the second range,
        // which then gives no records at all.
        instruction.cull = (i >= 750 && i < 1500) || i % 13 == 4 ? 1 : 0;
        const float x = float((i * 37) % 900);
        const float y = float((i * 53) % 500);
        instruction.matrix.SetTranslate(Vector3f(x, y, 0.0f));
        instruction.canvasBounds = MinMaxAABB(Vector3f(x, y, 0.0f), Vector3f(x + 30.0f, y + 12.0f, 0.0f));
        instruction.rect = RectFormsOfBounds(instruction.canvasBounds);
    }
    return instructions;
}

// Both functions that fill this release the mesh references before they return, so meshData in
// these records serves to compare pointers and owns nothing.
struct SortedRun {
    std::vector<UIBatchRecord> records;
    int32_t vertices = 0;
    int32_t indices = 0;
    MinMaxAABB bounds = EmptyCanvasBounds();
};

// What one thread gives: every (instruction, submesh) record built alone, the visible ones
// packed in order, then sorted.
SortedRun OneByOne(const std::vector<UIRenderInstruction>& instructions)
{
    std::vector<UIBatchRecord> packed;
    SortedRun run;
    // The inner loop runs at least once, so an instruction with an activeCount of 0 is still
    // handed to BuildRecord, for submesh 0.
    for (const UIRenderInstruction& instruction : instructions)
        for (int32_t k = 0; k < (instruction.activeCount > 1 ? instruction.activeCount : 1); ++k) {
            UIBatchRecord record;
            UIBatching::BuildRecord(k, instruction, record, true, OddLive);
            // A record that is not visible holds no mesh reference, so it can be dropped without a
            // release.
            if (record.visible == 0)
                continue;
            // Counts visible records only. Instruction 0 has materials 1, 2 and 3; the second is
            // not live, so its other two submeshes become records 0 and 1.
            record.recordIndex = int32_t(packed.size());
            run.vertices += int32_t(record.submesh.vertexCount);
            run.indices += int32_t(record.submesh.indexCount);
            MergeCanvasBounds(run.bounds, record.bounds);
            packed.push_back(record);
        }
    run.records.resize(packed.size());
    UIBatching::SortRecords(packed.data(), int32_t(packed.size()), run.records.data(), 30, run.bounds);
    // The sorted copies took no references of their own, so one release for each packed record
    // settles the counts.
    for (UIBatchRecord& record : packed)
        record.meshData->Release();
    return run;
}

// The step's records sorted from their segments, and its totals.
SortedRun ThroughTheStep(const std::vector<UIRenderInstruction>& instructions, UIRecordStorage& storage,
                         int32_t& segmentCount)
{
    UIBatching::BuiltRecords built;
    JobFence fence;
    EXPECT_TRUE(UIBatching::ScheduleRecordBuilding(fence, built, storage, instructions.data(),
                                                   int32_t(instructions.size()), true, OddLive));
    // The totals, bounds and segments are read only after this wait, since the jobs may still be
    // working on them before it.
    fence.Sync();
    segmentCount = built.segmentCount;
    SortedRun run;
    run.vertices = built.totalVertices;
    run.indices = built.totalIndices;
    run.bounds = built.bounds;
    run.records.resize(size_t(built.recordCount));
    // The storage can have gaps between the ranges' records; the segments tell the sort where the
    // records lie.
    UIBatching::SortRecordSegments(built.storage, built.segments, built.segmentCount, built.recordCount,
                                   run.records.data(), 30, built.bounds);
    // The sorted copies hold the references now; the storage's are not released again.
    for (UIBatchRecord& record : run.records)
        record.meshData->Release();
    return run;
}

void ExpectSameRecords(const SortedRun& actual, const SortedRun& expected, const char* label)
{
    EXPECT_EQ(actual.vertices, expected.vertices) << label;
    EXPECT_EQ(actual.indices, expected.indices) << label;
    // Compares bits, without a tolerance: bounds gathered range by range must equal those merged
    // one record at a time.
    EXPECT_EQ(std::memcmp(&actual.bounds, &expected.bounds, sizeof(MinMaxAABB)), 0) << label;
    // The loop below indexes both lists by the expected size. A failure here leaves only this
    // helper, not the test that called it.
    ASSERT_EQ(actual.records.size(), expected.records.size()) << label;
    for (size_t i = 0; i < expected.records.size(); ++i) {
        const UIBatchRecord& a = actual.records[i];
        const UIBatchRecord& e = expected.records[i];
        // The index runs over the whole input, so records of a later range must number on from the
        // visible ones before it.
        EXPECT_EQ(a.recordIndex, e.recordIndex) << label << " " << i;
        EXPECT_EQ(a.material, e.material) << label << " " << i;
        EXPECT_EQ(a.texture, e.texture) << label << " " << i;
        EXPECT_EQ(a.meshData, e.meshData) << label << " " << i;
        EXPECT_EQ(a.submesh.vertexCount, e.submesh.vertexCount) << label << " " << i;
        EXPECT_EQ(std::memcmp(&a.matrix, &e.matrix, sizeof(a.matrix)), 0) << label << " " << i;
        EXPECT_EQ(std::memcmp(&a.bounds, &e.bounds, sizeof(a.bounds)), 0) << label << " " << i;
        EXPECT_EQ(a.visible, 1) << label << " " << i;
    }
}

TEST(UIRecordJobsTest, RangesBuiltApartSortAsTheRecordsOfOneThread)
{
    // Without a queue the first pass runs inline and gives the single segment expected below.
    ASSERT_EQ(JobQueue::Get(), nullptr);
    SharedMeshData* meshes[2] = {SharedMeshData::Create(), SharedMeshData::Create()};
    const std::vector<UIRenderInstruction> instructions = MixedInstructions(meshes, 3000);
    const SortedRun expected = OneByOne(instructions);
    ASSERT_GT(expected.records.size(), 1000u);

    UIRecordStorage storage;
    int32_t segments = 0;
    ExpectSameRecords(ThroughTheStep(instructions, storage, segments), expected, "inline");
    EXPECT_EQ(segments, 1);
    JobQueue::CreateMain("record test", 3);
    // Twice: the second run builds into the storage the first left.
    for (const char* label : {"workers", "workers again"}) {
        ExpectSameRecords(ThroughTheStep(instructions, storage, segments), expected, label);
        EXPECT_EQ(segments, 4) << "one range for each worker and one for the waiting thread";
    }
    // Fewer ranges where a range would hold less than the minimum.
    for (const auto& [count, ranges] : {std::pair{100, 1}, std::pair{300, 3}}) {
        // The same three workers are there, but 300 instructions give three ranges and 100 just
        // one. The helper releases these records too, which the counts at the end rely on.
        ThroughTheStep(MixedInstructions(meshes, count), storage, segments);
        EXPECT_EQ(segments, ranges) << count;
    }
    DestroyMainJobQueue();
    // The one reference left is the one from Create.
    EXPECT_EQ(meshes[0]->RefCount(), 1);
    EXPECT_EQ(meshes[1]->RefCount(), 1);
    meshes[0]->Release();
    meshes[1]->Release();
}

TEST(UIRecordJobsTest, ReleasingUnsortedRecordsLetsGoOfEveryReference)
{
    SharedMeshData* meshes[2] = {SharedMeshData::Create(), SharedMeshData::Create()};
    // With 400 instructions the long culled run, which starts at 750, is not reached.
    const std::vector<UIRenderInstruction> instructions = MixedInstructions(meshes, 400);
    UIRecordStorage storage;
    UIBatching::BuiltRecords built;
    JobFence fence;
    ASSERT_TRUE(UIBatching::ScheduleRecordBuilding(fence, built, storage, instructions.data(),
                                                   int32_t(instructions.size()), true, OddLive));
    fence.Sync();
    ASSERT_GT(built.recordCount, 0);
    // One reference from each of the two Create calls, plus one for each record built.
    EXPECT_EQ(meshes[0]->RefCount() + meshes[1]->RefCount(), 2 + built.recordCount);
    // The way out for records that are never sorted: it gives back their references and sets the
    // count to 0.
    UIBatching::ReleaseBuiltRecords(built);
    EXPECT_EQ(built.recordCount, 0);
    EXPECT_EQ(meshes[0]->RefCount(), 1);
    EXPECT_EQ(meshes[1]->RefCount(), 1);
    meshes[0]->Release();
    meshes[1]->Release();
}

}  // namespace
