// The visibility runtime through its interface: blocks, contexts, gates, the camera query of
// the door scene, split jobs on the job queue and their merge, and the box and sphere
// entries; the module's start and stop.

#include "modules/visibility/visibility_runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/log/log.h"
#include "core/memory/allocator_base.h"
#include "core/memory/memory_manager.h"
#include "core/memory/size_class_allocator.h"
#include "core/services/module_interface_slots.h"
#include "core/startup/module_callbacks.h"
#include "core/startup/module_static_initialisers.h"
#include "core/threads/job_queue.h"
#include "core/threads/thread_identity.h"
#include "math/aabb.h"
#include "math/plane_culling.h"
#include "modules/visibility/camera_query.h"
#include "modules/visibility/light_volume.h"
#include "tests/core/memory/memory_test_support.h"
#include "tests/modules/visibility/support/visibility_test_support.h"

namespace {

using namespace Visibility;
using namespace VisibilityFixture;
// The fixture's scene, not the engine's (which the core's callback lists name).
using VisibilityFixture::Scene;

// Exercises VisibilityRuntime on blocks built from fixture scenes. RuntimeRig loads a block, then
// makes its gate states and a context; a camera query fills the context's object list, cell list
// and depth buffer, and the box, sphere and range filters then read that finished result. Split
// runs give each job a context of its own and merge them into the first. The log hook and the gate
// state source outlast a test, so the tests that set them put them back to null.
const Vector3f Eye(2, 1.5f, 5);
const Vector3f AlongX(1, 0, 0);
constexpr MemoryLabel ContextLabel = LabelTempShared;

// The hook is a plain function without state of its own, so reports land here. The tests clear the
// list before they install the hook, since older entries would spoil the count of one they expect.
std::vector<std::pair<std::string, uint32_t>> reports;
void RecordReport(const char* text, int32_t, const char*, int32_t, uint32_t mode, int32_t, uint32_t, uint32_t)
{
    reports.emplace_back(text != nullptr ? text : "", mode);
}

CameraCullingInput InputFor(const CameraDesc& camera, const uint8_t* block, const GateStateBits* gates)
{
    return CameraInputFor(camera, block, gates);
}

std::vector<int32_t> Listed(const IndexList* list)
{
    // count can run past the capacity: a one-slot list ends with count 2 in the failure test.
    // StoredCount rather than count therefore bounds the copy.
    return std::vector<int32_t>(list->data, list->data + list->StoredCount());
}

void PutWordAt(uint8_t* block, uint32_t offset, uint32_t value) { std::memcpy(block + offset, &value, 4); }

size_t InUse(MemoryLabel label) { return MemoryManager::Get().AllocatorForLabel(label)->GetAllocatedMemorySize(); }

// A block loaded through the runtime with its gate states and one context.
struct RuntimeRig {
    VisibilityRuntime runtime;
    Built built;
    uint8_t* block = nullptr;
    // Owned by the rig: a test that swaps in other states frees the old ones first, as the gate
    // source test does.
    GateStateBits* gates = nullptr;
    VisibilityContext* context = nullptr;

    explicit RuntimeRig(const Scene& scene) : built(BuildBlock(scene))
    {
        block = runtime.LoadBlock(built.bytes.data(), built.bytes.size());
        if (block == nullptr)
            return;
        gates = GateStateBits::Create(BlockGateCount(block));
        context = runtime.CreateContext(block, nullptr, ContextLabel);
    }
    ~RuntimeRig()
    {
        // The context and the gate states were made for this block, so they go before it. The
        // context goes back under the label it was created with.
        runtime.DestroyContext(context, true, ContextLabel);
        GateStateBits::Free(gates);
        runtime.ReleaseBlock(block);
    }
    bool Query(const CameraDesc& camera, int32_t flags = 0, int32_t index = 0, int32_t count = 1)
    {
        // The input is built anew on each call, so a changed gate or a swapped gates pointer takes
        // effect at the next query. The answer is true when the query failed.
        const CameraCullingInput input = InputFor(camera, block, gates);
        return runtime.QueryCamera(context, input, flags, index, count);
    }
    const OcclusionBuffer* Buffer() const { return static_cast<const OcclusionBuffer*>(context->outputBuffer); }
};

// ======== The door scene through QueryCamera ========

TEST(VisibilityRuntimeTest, TheDoorSceneWithTheGateOpenAndClosed)
{
    // w stands inside the camera's frustum: only the wall hides it.
    {
        // w's centre lies 12.5 ahead of the eye and 3.5 to the side. Were it outside the frustum,
        // its absence from the list below would prove nothing about the wall.
        QueryView view;
        view.Init(LookingCamera(Eye, AlongX), 0.0f, 0, 1, 0);
        Plane planes[6];
        for (int i = 0; i < 6; ++i)
            planes[i] = Plane(view.testPlanes[i][0], view.testPlanes[i][1], view.testPlanes[i][2], view.testPlanes[i][3]);
        EXPECT_TRUE(IntersectAABBPlanes(AABB(Vector3f(14.5f, 0.5f, 8.5f), Vector3f(0.5f, 0.5f, 0.5f)), planes, 6));
    }
    for (TwoRoomsLayout layout : {TwoRoomsLayout::OneTile, TwoRoomsLayout::TwoTiles}) {
        RuntimeRig rig(DoorScene(layout));
        ASSERT_NE(rig.context, nullptr);
        const CameraDesc camera = LookingCamera(Eye, AlongX);
        ASSERT_FALSE(rig.Query(camera));
        std::vector<int32_t> objects = Listed(rig.context->objectList);
        std::sort(objects.begin(), objects.end());
        EXPECT_EQ(objects, (std::vector<int32_t>{0, 1}));
        std::vector<int32_t> cells = Listed(rig.context->cellList);
        std::sort(cells.begin(), cells.end());
        EXPECT_EQ(cells, (std::vector<int32_t>{0, 1}));
        const float* depth = rig.Buffer()->depth;
        ASSERT_NE(depth, nullptr);
        // The centre ray runs through the door; the corner ray meets room A's wall.
        const float throughDoor = depth[DepthIndex(32, 32)];
        const float roomA = depth[DepthIndex(0, 0)];
        EXPECT_GT(throughDoor, roomA);
        EXPECT_GT(roomA, 0.0f);

        // The same context is queried again without a reset, so leftovers of the first query would
        // show: object 1, cell 1, or door pixels deeper than the room.
        rig.runtime.SetGateState(rig.block, rig.gates, 0, false);
        ASSERT_FALSE(rig.Query(camera));
        EXPECT_EQ(Listed(rig.context->objectList), (std::vector<int32_t>{0}));
        EXPECT_EQ(Listed(rig.context->cellList), (std::vector<int32_t>{0}));
        for (int32_t i = 0; i < DepthBufferPixels; ++i)
            ASSERT_EQ(rig.Buffer()->depth[i], roomA) << i;
    }
}

TEST(VisibilityRuntimeTest, QueryCameraAnswersTrueForEveryFailure)
{
    RuntimeRig rig(DoorScene(TwoRoomsLayout::TwoTiles));
    ASSERT_NE(rig.context, nullptr);
    const CameraDesc camera = LookingCamera(Eye, AlongX);
    // This query succeeds, so the failures that follow come from what each of them changes. The
    // numbers in the comments are the query's result codes, which QueryCamera reduces to true.
    EXPECT_FALSE(rig.Query(camera));
    EXPECT_TRUE(rig.Query(camera, 0, 0, 0));                                  // 3: no jobs
    EXPECT_TRUE(rig.Query(camera, 0, 6, 6));                                  // 3: index = count
    EXPECT_TRUE(rig.Query(LookingCamera(Vector3f(-3, 1.5f, 5), AlongX)));    // 5: outside the data
    CameraDesc orthographic = camera;
    // Read in rows, the last one is 0 0 0 1, so w stays 1 and there is no perspective. The eye (2,
    // 1.5, 5) maps to the origin: 0.1 * 5 - 0.5, 0.1 * 1.5 - 0.15 and 0.02 * 2 - 0.04 are all 0.
    const float matrix[16] = {0, 0, 0.1f, -0.5f, 0, 0.1f, 0, -0.15f, 0.02f, 0, 0, -0.04f, 0, 0, 0, 1};
    orthographic.SetMatrix(matrix, camera.position, 0, 1);
    EXPECT_TRUE(rig.Query(orthographic, QueryFlag::RayCast));                 // 7
    // 2: more visible objects than the list holds, a list the caller reads as complete.
    int32_t one[1] = {-1};
    IndexList shortList{one, 1, 0, 0};
    // A shallow copy: it shares the cell list and output buffer with the rig's context, which
    // stays their owner. It must therefore not be passed to DestroyContext.
    VisibilityContext shortContext = *rig.context;
    shortContext.objectList = &shortList;
    const CameraCullingInput input = InputFor(camera, rig.block, rig.gates);
    EXPECT_TRUE(rig.runtime.QueryCamera(&shortContext, input, 0, 0, 1));
    // The count tells how many objects were visible, not how many fitted: 2 with room for 1.
    // Reading count entries would run past the array.
    EXPECT_EQ(shortList.count, 2);
    // 6: no block, and a missing context.
    const CameraCullingInput unbound = InputFor(camera, nullptr, nullptr);
    EXPECT_TRUE(rig.runtime.QueryCamera(rig.context, unbound, 0, 0, 1));
    EXPECT_TRUE(rig.runtime.QueryCamera(nullptr, input, 0, 0, 1));
}

// ======== Jobs and merging ========

struct SplitRun {
    // Shared by all jobs of one run. A job writes to its own context and its own slot of dropped,
    // so the jobs need no lock between them here.
    VisibilityRuntime* runtime = nullptr;
    const CameraCullingInput* input = nullptr;
    std::vector<VisibilityContext*> contexts;
    // Bytes rather than a vector of bool, whose neighbouring flags share storage and would race
    // when jobs write them at the same time.
    std::vector<uint8_t> dropped;

    static void Job(void* data, uint32_t index)
    {
        SplitRun& run = *static_cast<SplitRun*>(data);
        // The number of contexts doubles as the split count, so the list must be complete before
        // the first job starts. With 6 contexts the jobs ask for parts 0 to 5 of 6.
        run.dropped[index] = run.runtime->QueryCamera(run.contexts[index], *run.input, 0, int32_t(index),
                                                      int32_t(run.contexts.size()))
                                 ? 1
                                 : 0;
    }
};

struct MergedResult {
    std::vector<int32_t> objects;
    std::vector<int32_t> cells;
    // The floats are kept as raw bytes, so equality means identical bits: 0.0 and -0.0 would
    // differ here, while farDepth is compared as a number.
    std::vector<uint8_t> depth;
    float farDepth = 0.0f;
    bool operator==(const MergedResult& other) const
    {
        // Objects and cells compare in order, so a merge that lists the same ids in another order
        // counts as different.
        return objects == other.objects && cells == other.cells && depth == other.depth && farDepth == other.farDepth;
    }
};

MergedResult RunSplit(VisibilityRuntime& runtime, JobQueue& queue, const uint8_t* block, const CameraCullingInput& input,
                      int32_t jobs)
{
    SplitRun run;
    run.runtime = &runtime;
    run.input = &input;
    run.dropped.assign(size_t(jobs), 0);
    for (int32_t j = 0; j < jobs; ++j)
        run.contexts.push_back(runtime.CreateContext(block, nullptr, ContextLabel));
    JobFence fence;
    queue.ScheduleJobForEach(fence, &SplitRun::Job, &run, jobs, nullptr, 0);
    // Sync has to come before anything below: the jobs use run on this stack frame and may still
    // be writing their contexts until it returns.
    fence.Sync();
    MergedResult merged;
    EXPECT_EQ(std::count(run.dropped.begin(), run.dropped.end(), 1), 0);
    VisibilityResultRecord record;
    // The record points at the first context's own list, so the merge works in place and adds the
    // other jobs' objects behind those of job 0. With one job the merge sets just the count, which
    // suffices because the objects are already there.
    record.objects = run.contexts[0]->objectList->data;
    record.objectCapacity = run.contexts[0]->objectList->capacity;
    record.mainContext = run.contexts[0];
    runtime.MergeJobResults(record, block, run.contexts.data(), jobs);
    // Copied out, because the list and the depth buffer belong to contexts that are destroyed
    // before the return.
    merged.objects.assign(record.objects, record.objects + record.objectCount);
    merged.cells = Listed(run.contexts[0]->cellList);
    const OcclusionBuffer* buffer = static_cast<const OcclusionBuffer*>(run.contexts[0]->outputBuffer);
    merged.depth.resize(sizeof(float) * DepthBufferPixels);
    std::memcpy(merged.depth.data(), buffer->depth, merged.depth.size());
    merged.farDepth = buffer->farDepth;
    EXPECT_EQ(run.contexts[0]->objectList->count, record.objectCount);
    for (VisibilityContext* context : run.contexts)
        runtime.DestroyContext(context, true, ContextLabel);
    return merged;
}

class VisibilityJobsTest : public ::testing::Test {
protected:
    // SetUp runs before the test body, so the thread already counts as the main one when the body
    // builds its job queues.
    void SetUp() override { SetMainThreadIdentity(GetCurrentThreadIdentity()); }
};

TEST_F(VisibilityJobsTest, SplitQueriesMergeToTheSameResultOnEveryRunAndWorkerCount)
{
    JobQueue oneWorker(1, 0, "Vis.Jobs1");
    JobQueue eightWorkers(8, 0, "Vis.Jobs8");
    struct Case {
        Scene scene;
        CameraDesc camera;
    } cases[] = {
        {DoorScene(TwoRoomsLayout::TwoTiles), LookingCamera(Eye, AlongX)},
        {LargeBlock(100), LookingCamera(Vector3f(3, 2, 3), Vector3f(1, 0, 1), 60.0f, 1.0f, 0.1f, 200.0f)},
    };
    for (size_t c = 0; c < 2; ++c) {
        RuntimeRig rig(cases[c].scene);
        ASSERT_NE(rig.block, nullptr);
        const CameraCullingInput input = InputFor(cases[c].camera, rig.block, rig.gates);
        for (int32_t jobs : {1, 6, 16}) {
            const MergedResult first = RunSplit(rig.runtime, oneWorker, rig.block, input, jobs);
            if (c == 0) {
                // Copies are sorted, because first has to keep its order for the ordered
                // comparison below.
                std::vector<int32_t> objects = first.objects;
                std::vector<int32_t> cells = first.cells;
                std::sort(objects.begin(), objects.end());
                std::sort(cells.begin(), cells.end());
                EXPECT_EQ(objects, (std::vector<int32_t>{0, 1})) << jobs;
                EXPECT_EQ(cells, (std::vector<int32_t>{0, 1})) << jobs;
            } else {
                // No id list is given for the large block, but two empty results would also agree
                // with each other, so at least one object is demanded.
                EXPECT_GT(first.objects.size(), 0u);
            }
            // The reference came from one worker. Of runs 1 to 19 the ten odd ones use eight
            // workers, where jobs may finish in a different order each time, and the nine even
            // ones use one worker again.
            for (int32_t run = 1; run < 20; ++run) {
                JobQueue& queue = run % 2 == 0 ? oneWorker : eightWorkers;
                EXPECT_TRUE(RunSplit(rig.runtime, queue, rig.block, input, jobs) == first) << c << " " << jobs << " " << run;
            }
        }
    }
}

TEST(VisibilityRuntimeTest, MergeJobResultsListsEachObjectOnceInOrderOfFirstAppearance)
{
    // No query runs in this test. The block serves to size the contexts' lists, which are filled
    // by hand to fix the order in which the merge meets the ids.
    RuntimeRig rig(LargeBlock(1));
    ASSERT_NE(rig.block, nullptr);
    struct Job {
        std::vector<int32_t> objects, cells;
    } jobs[] = {{{3, 1}, {2}}, {{1, 4, 3}, {2, 7}}, {{5}, {0, 7}}};
    std::vector<VisibilityContext*> contexts;
    for (const Job& job : jobs) {
        VisibilityContext* context = rig.runtime.CreateContext(rig.block, nullptr, ContextLabel);
        std::copy(job.objects.begin(), job.objects.end(), context->objectList->data);
        context->objectList->count = int32_t(job.objects.size());
        std::copy(job.cells.begin(), job.cells.end(), context->cellList->data);
        context->cellList->count = int32_t(job.cells.size());
        contexts.push_back(context);
    }
    // One context: only the count is copied.
    std::vector<int32_t> other(8, -7);
    // This record has an array of its own, filled with -7, and the merge leaves it alone. A caller
    // with one context must therefore point objects at that context's list, as RunSplit does.
    VisibilityResultRecord single{other.data(), 0, 8, contexts[0]};
    rig.runtime.MergeJobResults(single, rig.block, contexts.data(), 1);
    EXPECT_EQ(single.objectCount, 2);
    EXPECT_EQ(other, std::vector<int32_t>(8, -7));

    // The object lists 3 1, 1 4 3 and 5 merge to 3 1 4 5: the second job adds just 4, the third 5.
    // The cells 2, 2 7 and 0 7 give 2 7 0 in the same way.
    VisibilityResultRecord record{contexts[0]->objectList->data, 0, contexts[0]->objectList->capacity, contexts[0]};
    rig.runtime.MergeJobResults(record, rig.block, contexts.data(), 3);
    EXPECT_EQ(std::vector<int32_t>(record.objects, record.objects + record.objectCount), (std::vector<int32_t>{3, 1, 4, 5}));
    EXPECT_EQ(contexts[0]->objectList->count, 4);
    EXPECT_EQ(Listed(contexts[0]->cellList), (std::vector<int32_t>{2, 7, 0}));
    for (VisibilityContext* context : contexts)
        rig.runtime.DestroyContext(context, true, ContextLabel);
}

// ======== Boxes and spheres against the finished buffer ========

TEST(VisibilityRuntimeTest, FilterVisibleBoxesAndMarkVisibleSpheres)
{
    RuntimeRig rig(DoorScene(TwoRoomsLayout::TwoTiles));
    ASSERT_FALSE(rig.Query(LookingCamera(Eye, AlongX)));
    const void* buffer = rig.runtime.GetOcclusionBuffer(rig.context);
    // Centre and half-extents: t, d (through the door) and w (behind the wall).
    const float boxes[3][6] = {{4.5f, 0.5f, 4.5f, 0.5f, 0.5f, 0.5f},
                               {15.5f, 0.5f, 5.0f, 0.5f, 0.5f, 0.5f},
                               {14.5f, 0.5f, 8.5f, 0.5f, 0.5f, 0.5f}};
    // The items are indices into boxes. The survivors move to the front in their old order: 2 is
    // dropped, 1 goes to slot 0, 0 to slot 1, and the last 2 is dropped, which leaves a count of
    // 2.
    int32_t items[4] = {2, 1, 0, 2};
    IndexList list{items, 4, 4, 0};
    EXPECT_EQ(rig.runtime.FilterVisibleBoxes(&boxes[0][0], buffer, list), 2);
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(items[0], 1);
    EXPECT_EQ(items[1], 0);
    IndexList empty{items, 4, 0, 0};
    EXPECT_EQ(rig.runtime.FilterVisibleBoxes(&boxes[0][0], buffer, empty), 0);
    EXPECT_EQ(empty.count, 0);

    const float spheres[2][4] = {{15.5f, 0.5f, 5.0f, 0.5f}, {14.5f, 0.5f, 8.5f, 0.5f}};
    for (bool clear : {false, true}) {
        // The bits 0x05 are set for a visible sphere, so d turns 0xF0 into 0xF5. The hidden w
        // keeps its 0xF5 unless clear is set, which takes the two bits away and gives 0xF0. The
        // upper bits stay as they are in both cases.
        uint8_t bytes[2] = {0xF0, 0xF5};
        rig.runtime.MarkVisibleSpheres(&spheres[0][0], buffer, 0, 2, bytes, 0x05, clear);
        EXPECT_EQ(bytes[0], 0xF5);
        EXPECT_EQ(bytes[1], clear ? 0xF0 : 0xF5);
    }
}

TEST(VisibilityRuntimeTest, CullSphereRangeDropsHiddenFiltersByCellsAndAppendsTheUnfiltered)
{
    RuntimeRig rig(DoorScene(TwoRoomsLayout::TwoTiles));
    rig.runtime.SetGateState(rig.block, rig.gates, 0, false);
    ASSERT_FALSE(rig.Query(LookingCamera(Eye, AlongX)));
    // 0 in room A; 1 behind the wall (hidden); 2 and 3 straddle the closed door from room B,
    // which the camera did not reach; 4 in room A.
    const float spheres[5][4] = {{5, 2, 5, 0.5f}, {15, 0.5f, 8.5f, 0.3f}, {10.5f, 1.5f, 5, 1}, {10.5f, 1.5f, 5, 1},
                                 {6, 1, 4.5f, 0.2f}};
    // Spheres 2 and 3 are equal and differ in this word alone: 1 asks for the test against the
    // reached cells, which drops 3, and 0 skips it, which keeps 2.
    const int32_t words[5] = {1, 1, 0, 1, 1};
    uint8_t success = 1;
    CameraCullingInput input = InputFor(LookingCamera(Eye, AlongX), rig.block, rig.gates);
    // The job sees this flag through a pointer, so clearing it further down changes how the same
    // job behaves.
    input.resultSuccess = &success;
    input.resultContext = rig.context;
    SphereCullingJob job{&input, &spheres[0][0], 5, words, nullptr};
    int32_t indices[7] = {-9, 0, 1, 2, 3, 4, -9};
    job.indices = indices;
    // The range starts at slot 1 and holds 5 indices; the -9 at either end must survive. The
    // filtered survivors 0 and 4 come first and the unfiltered 2 follows, for a count of 3. The
    // two slots behind them keep old values that no longer belong to the range.
    CullingRange range{1, 5, 1};
    rig.runtime.CullSphereRange(job, range);
    EXPECT_EQ(range.count, 3);
    EXPECT_EQ(std::vector<int32_t>(indices, indices + 7), (std::vector<int32_t>{-9, 0, 4, 2, 3, 4, -9}));

    // A camera result that is not valid leaves the range alone.
    success = 0;
    // Sphere 1 stands first and is hidden, so with a valid result it would go; here it must stay
    // and the count remain 3.
    int32_t untouched[3] = {1, 2, 3};
    job.indices = untouched;
    CullingRange whole{0, 3, 1};
    rig.runtime.CullSphereRange(job, whole);
    EXPECT_EQ(whole.count, 3);
    EXPECT_EQ(untouched[0], 1);
}

// ======== Blocks, records and gates ========

TEST(VisibilityRuntimeTest, BlocksAndNullArguments)
{
    VisibilityRuntime runtime;
    const Built built = BuildBlock(DoorScene(TwoRoomsLayout::OneTile));
    EXPECT_EQ(runtime.LoadBlock(nullptr, 100), nullptr);
    EXPECT_EQ(runtime.LoadBlock(built.bytes.data(), 0), nullptr);
    EXPECT_EQ(runtime.GetBlockSize(nullptr), 0);
    EXPECT_EQ(runtime.GetObjectCount(nullptr), 0);
    EXPECT_EQ(runtime.GetObjectUserId(nullptr, 0), -1);
    EXPECT_EQ(runtime.CreateContext(nullptr, nullptr, ContextLabel), nullptr);
    runtime.DestroyContext(nullptr, true, ContextLabel);
    EXPECT_EQ(runtime.GetOcclusionBuffer(nullptr), nullptr);
    runtime.ReleaseBlock(nullptr);

    Scene old = DoorScene(TwoRoomsLayout::OneTile);
    old.version = 17;
    const Built oldBuilt = BuildBlock(old);
    reports.clear();
    Log::SetReportHook(&RecordReport);
    const size_t before = InUse(LabelVisibilityRuntime);
    EXPECT_EQ(runtime.LoadBlock(oldBuilt.bytes.data(), oldBuilt.bytes.size()), nullptr);
    // The hook comes off before the first assertion, because a failing ASSERT ends the test at
    // once and would leave it installed.
    Log::SetReportHook(nullptr);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].second, ReportMode::Warning);
    EXPECT_EQ(InUse(LabelVisibilityRuntime), before);

    uint8_t* block = runtime.LoadBlock(built.bytes.data(), built.bytes.size());
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(runtime.GetBlockSize(block), int32_t(built.bytes.size()));
    EXPECT_EQ(runtime.GetObjectCount(block), 3);
    // The answer is the stored user id, not the index: object 1 has id 11. With 3 objects, the
    // indices 3 and -1 lie just outside and give -1.
    EXPECT_EQ(runtime.GetObjectUserId(block, 1), 11);
    EXPECT_EQ(runtime.GetObjectUserId(block, 3), -1);
    EXPECT_EQ(runtime.GetObjectUserId(block, -1), -1);
    // The field is overwritten in the loaded block, after LoadBlock has accepted it, so
    // GetObjectUserId has to refuse the value 4 itself and answer -1 for each object.
    PutWordAt(block, BlockField::RemapSection, 4);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(runtime.GetObjectUserId(block, i), -1);
    runtime.ReleaseBlock(block);
}

TEST(VisibilityRuntimeTest, ContextsTakeEveryBlockUnderTheirLabelAndGiveItBack)
{
    // Run-time labels reach their allocators once the manager is built.
    StartMainThreadMemory();
    VisibilityRuntime runtime;
    const Built built = BuildBlock(DoorScene(TwoRoomsLayout::TwoTiles));
    uint8_t* block = runtime.LoadBlock(built.bytes.data(), built.bytes.size());
    ASSERT_NE(block, nullptr);
    const size_t before = InUse(ContextLabel);
    VisibilityContext* context = runtime.CreateContext(block, nullptr, ContextLabel);
    ASSERT_NE(context, nullptr);
    // The lists take 3 object and 2 cell indices of 4 bytes, 20 bytes beside the occlusion buffer.
    // This is a lower bound, as the context record comes on top.
    EXPECT_GE(InUse(ContextLabel), before + sizeof(OcclusionBuffer) + 3 * 4 + 2 * 4);
    EXPECT_EQ(context->objectList->capacity, 3);
    EXPECT_EQ(context->cellList->capacity, 2);
    EXPECT_EQ(runtime.GetOcclusionBuffer(context), static_cast<void*>(context->outputBuffer));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(context->outputBuffer) % 16, 0u);
    runtime.DestroyContext(context, true, ContextLabel);
    EXPECT_EQ(InUse(ContextLabel), before);

    {
        // The output buffer is the one block this large: refused, its slot stays empty.
        MemoryReportCapture quiet;
        RefusingLabel refusing(sizeof(OcclusionBuffer));
        VisibilityContext* partial = runtime.CreateContext(block, nullptr, refusing.Label());
        // CreateContext still returns a context here, so a null check on the context alone does
        // not show that there is a buffer. DestroyContext has to cope with the empty slot and free
        // the rest.
        ASSERT_NE(partial, nullptr);
        EXPECT_EQ(partial->outputBuffer, nullptr);
        EXPECT_NE(partial->objectList, nullptr);
        EXPECT_NE(partial->cellList, nullptr);
        runtime.DestroyContext(partial, true, refusing.Label());
        EXPECT_EQ(refusing.GetAllocationCount(), 0u);
    }
    {
        MemoryReportCapture quiet;
        RefusingLabel refusing(1);
        EXPECT_EQ(runtime.CreateContext(block, nullptr, refusing.Label()), nullptr);
    }
    if (AllocatorPassThroughDefault) {
        // Without a work area a camera query does nothing and answers true. The work area's
        // label is fixed, so only the system heap can refuse it, and it is asked for the work
        // area only where the allocators pass every block through to it.
        MemoryReportCapture quiet;
        SystemAllocRefusal refusal(1);
        VisibilityContext bare;
        const CameraCullingInput input = InputFor(LookingCamera(Eye, AlongX), block, nullptr);
        EXPECT_TRUE(runtime.QueryCamera(&bare, input, 0, 0, 1));
    }
    {
        // The context record refused after the smaller blocks were taken: they all go back.
        MemoryReportCapture quiet;
        RefusingLabel refusing(sizeof(VisibilityContext));
        EXPECT_EQ(runtime.CreateContext(block, nullptr, refusing.Label()), nullptr);
        // A peak above 0 proves that blocks had been taken before the refusal; without it, the
        // count of 0 below could mean that nothing was ever allocated.
        EXPECT_GT(refusing.GetPeakAllocatedMemorySize(), 0u);
        EXPECT_EQ(refusing.GetAllocationCount(), 0u);
    }
    EXPECT_EQ(InUse(ContextLabel), before);

    const size_t lightBefore = InUse(LabelTempThread);
    void* light = runtime.CreateLightVolumeQuery();
    ASSERT_NE(light, nullptr);
    EXPECT_GE(InUse(LabelTempThread), lightBefore + sizeof(LightVolumeQuery));
    runtime.DestroyLightVolumeQuery(light);
    EXPECT_EQ(InUse(LabelTempThread), lightBefore);
    runtime.ReleaseBlock(block);
}

// The fake of the scenes' gate components: instance id -> open state; inactive entities
// report open, as their components do.
struct FakeGates {
    bool hasAsset = true;
    int32_t base = 100;
    std::vector<int32_t> sceneIds;
    int32_t sceneStart = 0;
    std::map<int32_t, bool> components;
    std::map<int32_t, int32_t> storedIndices;

    // The callbacks capture nothing and reach the fake through user. The fake must therefore
    // outlive the source, and changes to its fields show at the next call.
    static FakeGates& Of(void* user) { return *static_cast<FakeGates*>(user); }
    GateStateSource Source()
    {
        GateStateSource source;
        source.user = this;
        source.GetEntryBase = [](void* user, int32_t& base) {
            base = Of(user).base;
            return Of(user).hasAsset;
        };
        source.SceneCount = [](void*) { return 2; };
        source.SceneGates = [](void* user, int32_t scene, int32_t& start, const int32_t*& ids, int32_t& count) {
            if (scene == 0)
                return false;  // a scene without a visibility manager
            start = Of(user).sceneStart;
            ids = Of(user).sceneIds.data();
            count = int32_t(Of(user).sceneIds.size());
            return true;
        };
        source.FindGate = [](void* user, int32_t id, bool& open) {
            const auto found = Of(user).components.find(id);
            // False means that no component has this id, which differs from a closed gate: that
            // one returns true with open set to false.
            if (found == Of(user).components.end())
                return false;
            open = found->second;
            return true;
        };
        source.StoreGateIndex = [](void* user, int32_t id, int32_t gate) { Of(user).storedIndices[id] = gate; };
        return source;
    }
};

TEST(VisibilityRuntimeTest, GateStatesFromTheScenesGateComponents)
{
    Scene scene = DoorScene(TwoRoomsLayout::OneTile);
    // Gate 0 guards the door; 1 and 2 only exist in the table. Gate 2's user id lies below
    // the base and belongs to no scene.
    scene.gateUserIds = {101, 102, 99};
    RuntimeRig rig(scene);
    ASSERT_NE(rig.block, nullptr);

    reports.clear();
    Log::SetReportHook(&RecordReport);
    // Gate 3 is one past the last and is reported as an error; the null gates and the null block
    // are passed over in silence, hence one report. None of the calls may change the three open
    // states.
    rig.runtime.SetGateState(rig.block, rig.gates, 3, false);
    rig.runtime.SetGateState(rig.block, nullptr, 0, false);
    rig.runtime.SetGateState(nullptr, rig.gates, 0, false);
    Log::SetReportHook(nullptr);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].second, ReportMode::Error);
    for (int32_t g = 0; g < 3; ++g)
        EXPECT_TRUE(rig.gates->bits.Test(g));

    SetGateStateSource(nullptr);
    EXPECT_EQ(rig.runtime.BuildGateStates(rig.block), nullptr);
    FakeGates fake;
    fake.hasAsset = false;
    GateStateSource source = fake.Source();
    SetGateStateSource(&source);
    EXPECT_EQ(rig.runtime.BuildGateStates(rig.block), nullptr);

    // Table entries 0 .. 2 hold ids 0, 500 and 501 (scene entries start at 1).
    fake.hasAsset = true;
    fake.sceneStart = 1;
    fake.sceneIds = {500, 501};
    // No component is registered yet, so FindGate answers false for 500 and 501 and the gates stay
    // open.
    GateStateBits* none = rig.runtime.BuildGateStates(rig.block);
    ASSERT_NE(none, nullptr);
    for (int32_t g = 0; g < 3; ++g)
        EXPECT_TRUE(none->bits.Test(g));
    GateStateBits::Free(none);

    // Gate 0 goes through entry 1 to id 500, which is closed, and gate 1 through entry 2 to 501,
    // which is open. Each component found is told its gate index; gate 2 stores none.
    fake.components = {{500, false}, {501, true}};
    GateStateBits* built = rig.runtime.BuildGateStates(rig.block);
    ASSERT_NE(built, nullptr);
    EXPECT_FALSE(built->bits.Test(0));
    EXPECT_TRUE(built->bits.Test(1));
    EXPECT_TRUE(built->bits.Test(2));  // user id below the base: skipped, open
    EXPECT_EQ(fake.storedIndices, (std::map<int32_t, int32_t>{{500, 0}, {501, 1}}));
    // The built states close the door for the query.
    GateStateBits::Free(rig.gates);
    rig.gates = built;
    ASSERT_FALSE(rig.Query(LookingCamera(Eye, AlongX)));
    EXPECT_EQ(Listed(rig.context->objectList), (std::vector<int32_t>{0}));
    // The source refers to fake on this stack, so it is taken out before the test returns.
    SetGateStateSource(nullptr);
}

// ======== Module ========

TEST(VisibilityRuntimeTest, TheModulePublishesTheRuntimeBetweenInitialiseAndShutdown)
{
    // The module in its place, as the shell puts it there; no other test of this program runs
    // the static initialisers.
    SetModuleStaticInitialiser(ModuleStaticInitialiser::VisibilityQueries, &VisibilityModule::RegisterStatics);
    ModuleCallbacks* callbacks = ModuleCallbacks::Get();
    ModuleCallbacks::RunStaticInitialisersOnce(callbacks);
    const size_t before = InUse(LabelVisibilityRuntime);
    EXPECT_EQ(GetVisibilityInterface(), nullptr);
    callbacks->Invoke<ModuleList::ModuleInitialise>();
    VisibilityInterface* published = GetVisibilityInterface();
    ASSERT_NE(published, nullptr);
    EXPECT_NE(dynamic_cast<VisibilityRuntime*>(published), nullptr);
    EXPECT_EQ(MemoryManager::Get().FindOwner(published), MemoryManager::Get().AllocatorForLabel(LabelVisibilityRuntime));
    // A small block that the shared bucket allocator serves (optimised builds, once the memory
    // manager exists) is in no label's byte count; only a block of the label's own heap is.
    const SizeClassAllocator* bucket = MemoryManager::Get().BucketAllocator();
    if (bucket == nullptr || !bucket->Contains(published)) {
        EXPECT_GE(InUse(LabelVisibilityRuntime), before + sizeof(VisibilityRuntime));
    }
    // After this call published no longer points to a live object, so the check reads the
    // interface anew. The byte count must match the reading taken before the runtime was made.
    callbacks->Invoke<ModuleList::ModuleShutdown>();
    EXPECT_EQ(GetVisibilityInterface(), nullptr);
    EXPECT_EQ(InUse(LabelVisibilityRuntime), before);
}

}  // namespace
