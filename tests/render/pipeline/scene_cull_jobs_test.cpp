// The scene-cull jobs with no worker thread and with four: the slice table, plane culling of
// five lists against a plain reference, the layer, LOD and distance filters, the visibility
// runtime's merged list 0 and the fall-back to planes when a partial query fails.

#include <gtest/gtest.h>

#include <vector>

#include "render/pipeline/render_job_slices.h"
#include "tests/render/pipeline/culling_test_support.h"

namespace {

// Culls the lists as the camera's culling step does, and waits.
void CullLists(CameraCullingResults& results)
{
    // The queries are scheduled first because the scene cull takes list 0 from their answer. Lists
    // that do not use the runtime skip this step.
    if (results.usesVisibilityRuntime != 0)
        ScheduleVisibilityQueryJobs(results);
    ScheduleSceneCullJobs(results);
    // The visible lists and usesVisibilityRuntime are read only after this wait; a failed query
    // changes both while the jobs run.
    WaitForSceneCull(results);
}

TEST(RenderJobSlicesTest, EachUseCutsByItsOwnMinimum)
{
    struct Case {
        RenderJobUse use;
        int32_t items;
        int32_t workers;
        int32_t slices;
    };
    // 1000 items on 4 workers give 4 slices for scene culling, 2 for notifications and 8 for node
    // preparation, so the use sets the cut. 100000 items on 4 workers give 10, so there may be
    // more slices than workers. Without workers everything is one slice, and without items there
    // is none.
    const Case cases[] = {
        {RenderJobUse::SceneCull, 100000, 0, 1},
        {RenderJobUse::SceneCull, 1000, 4, 4},
        {RenderJobUse::SceneCull, 100000, 4, 10},
        {RenderJobUse::SceneCull, 100000, 12, 16},
        {RenderJobUse::SceneCull, 0, 4, 0},
        {RenderJobUse::Notifications, 1000, 4, 2},
        {RenderJobUse::Notifications, 500, 4, 1},
        {RenderJobUse::NodePreparation, 1000, 4, 8},
        {RenderJobUse::NodePreparation, 100, 4, 1},
    };
    for (const Case& c : cases) {
        // The slice function is not told the worker count, so each case needs a main queue of its
        // own size, and the case of 0 needs none to exist.
        if (c.workers > 0)
            JobQueue::CreateMain("Test.Slices", c.workers);
        JobRange ranges[RenderJobSlices::MaximumSlices];
        EXPECT_EQ(ComputeRenderJobSlices(ranges, c.items, c.use), c.slices)
            << "use " << int32_t(c.use) << ", " << c.items << " items, " << c.workers << " workers";
        // Taken down within the case so that the next one does not see this queue's workers.
        if (c.workers > 0)
            DestroyMainJobQueue();
    }
}

TEST(SceneCullKernelsTest, LayerLodAndFlagFilter)
{
    // One byte per LOD group with a bit for each selected level: group 1 has level bit 0x01, group
    // 2 has 0x02 and 0x04.
    uint8_t groupMasks[4] = {0, 0x01, 0x06, 0};
    CameraLodResult selection{groupMasks, nullptr, 4};
    CullingParameters parameters;
    // A mask of every layer but 9.
    SetBoxPlanes(parameters, ~(1u << 9));
    parameters.lodResults = &selection;
    parameters.lodResultCount = 1;
    // Only a non-null address is wanted here. It does not point at a RendererNode, so the filter
    // must not look through it.
    RendererNode* anyNode = reinterpret_cast<RendererNode*>(&parameters);

    struct Case {
        const char* what;
        int32_t layer;
        uint8_t flags;
        uint16_t manager;
        uint16_t group;
        uint32_t lodMask;
        bool node;
        bool kept;
    };
    // Group 0 means no LOD group and passes with an empty mask. For group 2 the byte is 0x06: mask
    // 0x04 shares a bit with it and 0x01 does not. Mask 0x100 has no bit within the byte at all.
    // Layer 41 wraps to 41 - 32 = 9. One selection was given, so manager 1 has none, and group 7
    // lies past its four bytes.
    const Case cases[] = {
        {"no group", 0, 0, 0, 0, 0, true, true},
        {"layer outside the mask", 9, 0, 0, 0, 0, true, false},
        {"layer 41 is layer 9", 41, 0, 0, 0, 0, true, false},
        {"empty static slot", 0, 0, 0, 0, 0, false, false},
        {"removal pending", 0, RendererSceneEntry::RemovalPending, 0, 0, 0, true, false},
        {"level in the selection", 0, 0, 0, 2, 0x04, true, true},
        {"level outside the selection", 0, 0, 0, 2, 0x01, true, false},
        {"high mask bits miss the byte", 0, 0, 0, 1, 0x100, true, false},
        {"group beyond the selection", 0, 0, 0, 7, 0xFF, true, false},
        {"manager without a selection", 0, 0, 1, 1, 0xFF, true, false},
    };
    for (const Case& c : cases) {
        RendererSceneEntry entry;
        entry.node = c.node ? anyNode : nullptr;
        entry.layer = c.layer;
        entry.flags = c.flags;
        entry.lodManagerIndex = c.manager;
        entry.lodGroupIndex = c.group;
        entry.lodMask = c.lodMask;
        EXPECT_EQ(PassesLayerAndLod(parameters, entry), c.kept) << c.what;
    }
}

TEST(SceneCullKernelsTest, LayerDistances)
{
    CullingParameters parameters;
    parameters.cameraPosition = Vector3f(0, 0, 0);
    // Planar: the far plane's normal looks back at the camera from -z, value = the term.
    parameters.farPlaneNormal = Vector3f(0, 0, 1);
    parameters.layerDistances[0] = 20.0f;
    parameters.layerDistances[1] = 0.0f;
    const AABB near(Vector3f(0, 0, -10), Vector3f(1, 1, 1));
    const AABB far(Vector3f(0, 0, -30), Vector3f(1, 1, 1));
    // The centre is 20.5 away, past layer 0's limit of 20, while the near side of the box is
    // closer. The planar and spherical modes therefore disagree on it.
    const AABB straddling(Vector3f(0, 0, -20.5f), Vector3f(1, 1, 1));

    parameters.layerDistanceMode = LayerDistanceMode::Planar;
    EXPECT_TRUE(PassesLayerDistance(parameters, 0, near));
    EXPECT_TRUE(PassesLayerDistance(parameters, 0, straddling));
    EXPECT_FALSE(PassesLayerDistance(parameters, 0, far));

    parameters.layerDistanceMode = LayerDistanceMode::Spherical;
    EXPECT_TRUE(PassesLayerDistance(parameters, 0, near));
    // The centre, not the box, counts in spherical mode.
    EXPECT_FALSE(PassesLayerDistance(parameters, 0, straddling));
    EXPECT_FALSE(PassesLayerDistance(parameters, 0, far));
    // A distance of 0 never culls.
    EXPECT_TRUE(PassesLayerDistance(parameters, 1, AABB(Vector3f(0, 0, -1e6f), Vector3f(1, 1, 1))));

    // Layer 0 still has its limit of 20 and the box is beyond it, so it is the mode that turns the
    // test off.
    parameters.layerDistanceMode = LayerDistanceMode::None;
    EXPECT_TRUE(PassesLayerDistance(parameters, 0, far));
}

TEST_P(CullingJobsTest, FiveListsAreCulledAsTheReferenceDoes)
{
    // Covers a list of thousands, an empty one and a single entry in the same run, so the lists
    // must not disturb one another.
    const int32_t counts[CullingList::Count] = {3000, 700, 0, 1, 1500};
    TestRenderables renderables[CullingList::Count];
    CameraCullingResults results;
    SetBoxPlanes(results.parameters, ~(1u << 4));
    for (int32_t list = 0; list < CullingList::Count; ++list) {
        renderables[list].Fill(*owner, counts[list]);
        // Layers run 0 to 6 and the mask above leaves out layer 4, so every seventh entry is
        // dropped by layer whatever the planes say.
        for (size_t i = 0; i < renderables[list].entries.size(); ++i)
            renderables[list].entries[i].layer = int32_t(i % 7);
        results.parameters.lists[list] = renderables[list].List();
    }
    // Comes after the lists are set, as they tell how many indices each visible list may have to
    // hold.
    ASSERT_TRUE(results.AllocateVisibleLists());
    CullLists(results);
    for (int32_t list = 0; list < CullingList::Count; ++list)
        EXPECT_EQ(ListOf(results.visibleLists[list]), ReferenceCull(results.parameters, results.parameters.lists[list]))
            << "list " << list;
    // Keeps the comparison from passing on two empty results.
    EXPECT_GT(results.visibleLists[0].size, 0);
}

TEST_P(CullingJobsTest, FiveEmptyListsGiveAnEmptyFenceGroup)
{
    CameraCullingResults results;
    SetBoxPlanes(results.parameters);
    ASSERT_TRUE(results.AllocateVisibleLists());
    // Called without the wait in CullLists: with nothing to cull there are no jobs, and the fence
    // must stay null.
    ScheduleSceneCullJobs(results);
    EXPECT_EQ(results.sceneCullFence.array, nullptr);
    EXPECT_EQ(results.sceneCullFence.combined.group, nullptr);
    for (const VisibleIndexList& list : results.visibleLists)
        EXPECT_EQ(list.size, 0);
}

TEST_P(CullingJobsTest, ASliceOfOtherLayersKeepsNothingAndTheOthersClose)
{
    TestRenderables renderables;
    renderables.Fill(*owner, 1024);
    // Every box inside the frustum; a run of entries in a layer the camera does not see.
    for (size_t i = 0; i < renderables.bounds.size(); ++i) {
        renderables.bounds[i].center.x = 0.0f;
        if (i >= 256 && i < 512)
            renderables.entries[i].layer = 9;
    }
    CameraCullingResults results;
    SetBoxPlanes(results.parameters, ~(1u << 9));
    results.parameters.lists[CullingList::Dynamic] = renderables.List();
    ASSERT_TRUE(results.AllocateVisibleLists());

    VisibleIndexList& list = results.visibleLists[CullingList::Dynamic];
    // Shares the visible list's storage from entry 256 on but has its own size and a capacity of
    // 256, so the call below leaves list.size alone.
    VisibleIndexList slice{list.data + 256, 0, 256};
    // Filters entries 256 up to, not including, 512, which is exactly the run in layer 9.
    FilterByLayerAndLod(results.parameters, renderables.entries.data(), 256, 512, slice);
    EXPECT_EQ(slice.size, 0);

    CullLists(results);
    // 768 indices in ascending order. Those from 512 on must follow 255 directly, with no gap left
    // by the empty stretch.
    std::vector<int32_t> expected;
    for (int32_t i = 0; i < 1024; ++i)
        if (i < 256 || i >= 512)
            expected.push_back(i);
    EXPECT_EQ(ListOf(list), expected);
}

TEST_P(CullingJobsTest, TheRuntimesMergedIndicesAreFilteredOnlyByLayerLodFlagsAndDistance)
{
    FakeQueryRuntime runtime;
    runtime.objectCount = 16;
    // Of these, 5 falls to its layer, 7 to its pending removal and 12 to the size of the baked
    // list, which leaves 0, 3 and 9.
    runtime.visible = {0, 3, 5, 7, 9, 12};
    SetVisibilityInterface(&runtime);
    const uint8_t block[4] = {};

    TestRenderables baked;
    baked.Fill(*owner, 10);
    baked.entries[5].layer = 9;
    baked.entries[7].flags = RendererSceneEntry::RemovalPending;
    // Index 9 lies outside the planes: the runtime's answer stands for them.
    baked.bounds[9].center.x = 500.0f;
    TestRenderables dynamic;
    dynamic.Fill(*owner, 600);

    CameraCullingResults results;
    // Sets usesVisibilityRuntime, which CullLists branches on, so it has to come before the
    // culling.
    ASSERT_TRUE(results.SetUpVisibilityList(block, 10));
    ASSERT_EQ(results.usesVisibilityRuntime, 1);
    SetBoxPlanes(results.parameters, ~(1u << 9));
    results.parameters.visibilityBlock = block;
    results.parameters.lists[CullingList::Static] = baked.List();
    results.parameters.lists[CullingList::Dynamic] = dynamic.List();
    ASSERT_TRUE(results.AllocateVisibleLists());
    CullLists(results);

    // Index 12 is the runtime's, beyond the scene's ten baked entries.
    EXPECT_EQ(ListOf(results.visibleLists[CullingList::Static]), (std::vector<int32_t>{0, 3, 9}));
    // The suite runs with 0 and 4 workers: the first must do with one query job, the second splits
    // the work into six.
    EXPECT_EQ(runtime.queryJobCount.load(), GetParam() >= 3 ? 6 : 1);
    EXPECT_EQ(results.usesVisibilityRuntime, 1);
    // The dynamic list goes through the layer filter and the runtime's box test only.
    EXPECT_EQ(results.visibleLists[CullingList::Dynamic].size, 600);
}

TEST_P(CullingJobsTest, AFailedPartialQueryCullsListZeroByPlanesInTheSameFrame)
{
    FakeQueryRuntime runtime;
    // Fewer renderers than the scene's baked entries: list 0 must still hold all of them.
    runtime.objectCount = 4;
    runtime.visible = {0, 1, 2, 3};
    // Job 0 exists with and without workers, so the failure happens in both runs of the suite.
    runtime.failingJob = 0;
    SetVisibilityInterface(&runtime);
    const uint8_t block[4] = {};

    TestRenderables baked;
    baked.Fill(*owner, 40);
    CameraCullingResults results;
    ASSERT_TRUE(results.SetUpVisibilityList(block, 40));
    // The runtime knows 4 objects, but falling back to the planes may keep all 40 entries, so the
    // room must be there before any query runs.
    EXPECT_GE(results.visibleLists[CullingList::Static].capacity, 40);
    SetBoxPlanes(results.parameters);
    results.parameters.visibilityBlock = block;
    results.parameters.lists[CullingList::Static] = baked.List();
    ASSERT_TRUE(results.AllocateVisibleLists());
    CullLists(results);

    // Set to 1 at the start by the set-up and cleared by the failure, which tells later readers
    // that list 0 came from the planes.
    EXPECT_EQ(results.usesVisibilityRuntime, 0);
    const std::vector<int32_t> planesOnly = ReferenceCull(results.parameters, baked.List());
    EXPECT_FALSE(planesOnly.empty());
    EXPECT_EQ(ListOf(results.visibleLists[CullingList::Static]), planesOnly);
}

TEST_P(CullingJobsTest, TheRecordGivesEveryQueryContextBack)
{
    FakeQueryRuntime runtime;
    runtime.objectCount = 8;
    runtime.visible = {1, 2};
    SetVisibilityInterface(&runtime);
    const uint8_t block[4] = {};
    TestRenderables baked;
    baked.Fill(*owner, 8);
    {
        CameraCullingResults results;
        ASSERT_TRUE(results.SetUpVisibilityList(block, 8));
        SetBoxPlanes(results.parameters);
        results.parameters.visibilityBlock = block;
        results.parameters.lists[CullingList::Static] = baked.List();
        ASSERT_TRUE(results.AllocateVisibleLists());
        CullLists(results);
        // Culling is over, yet the context stays with the record until its destructor runs.
        EXPECT_EQ(runtime.liveContexts, 1);
    }
    EXPECT_EQ(runtime.liveContexts, 0);
}

// The value is the worker count the tests see as GetParam(); each of them runs once with none and
// once with four.
INSTANTIATE_TEST_SUITE_P(Workers, CullingJobsTest, ::testing::Values(0, 4));

}  // namespace
