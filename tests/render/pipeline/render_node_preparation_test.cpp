// Node preparation: the default path (everything deferred and built on the main thread in list
// order), a registered kind that builds in its jobs, the compaction of the jobs' outputs, the
// renderers that get no node (a build of -1, non-casters in shadow mode, removals pending,
// entries without a renderer), projector nodes after the renderer nodes and LOD fades handed
// to the builders. Jobs run inline and on 4 workers.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "core/threads/job_queue.h"
#include "objects/native_class_registration.h"
#include "render/camera/camera_registry.h"
#include "render/pipeline/render_node_kind_table.h"
#include "render/pipeline/render_node_preparation.h"
#include "render/renderers/lod_group_manager.h"
#include "render/renderers/renderer.h"
#include "tests/render/render_test_support.h"

namespace {

// A renderer whose node carries its marker in ownerId and the fade it was given; a marker of
// -1 builds nothing.
template <uint32_t K, int32_t Id>
class MarkedRenderer final : public Renderer {
public:
    // Id must differ between the aliases below, as it tells the two classes apart, while K is the
    // node kind passed to Renderer and decides which builder handles the node.
    static constexpr int32_t PersistentId = Id;
    // Each instantiation of the template has its own record, so the two kinds register as separate
    // classes.
    static inline TypeRecord typeRecord{};
    static void RegisterClass(const char* name) { RegisterNativeClass<MarkedRenderer, Renderer>(name); }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    MarkedRenderer(MemoryLabel label, CreateMode mode) : Renderer(label, mode, K) {}

    // The build of the default path. It writes the slot named by context.index and returns that
    // index; -1 says that nothing was built, and the slot is then not kept.
    int32_t PrepareRenderNode(RenderNodeQueue& queue, const RenderNodeBuildContext& context) override
    {
        if (marker < 0)
            return -1;
        RenderNode& node = queue.Node(context.index);
        // The whole slot is reset first, so fields not set below do not keep values from an
        // earlier use.
        node = RenderNode{};
        node.ownerId = marker;
        node.fadeValue = context.value;
        node.rendererNode = context.part;
        node.cleanup = cleanup;
        return int32_t(context.index);
    }

    int32_t marker = 0;
    RenderNodeCleanupFunction cleanup = nullptr;
};

// Kind 4 (which no renderer class registers) keeps the default path; kind 5 is registered by the
// tests that need it.
using DefaultKindRenderer = MarkedRenderer<4, 9041>;
using RegisteredKindRenderer = MarkedRenderer<5, 9042>;
// Must equal the K of RegisteredKindRenderer, since the tests register and restore the table entry
// under this number.
constexpr uint32_t RegisteredKind = 5;

// Globals because the callbacks that count are plain functions without captures, and atomic so
// that the count holds on whichever thread they run. SetUp resets cleanups only; the test of the
// user data resets the other two.
std::atomic<int32_t> cleanups{0};
std::atomic<int32_t> userDataCreated{0};
std::atomic<int32_t> userDataDestroyed{0};

void CountCleanup(RenderNode&) { ++cleanups; }

// In a job, even markers are built at once and odd ones deferred to the main thread.
void BuildEvenMarkersInJob(NodePreparationChunk& chunk)
{
    const int32_t kind = chunk.KindAt(chunk.position);
    while (chunk.position < chunk.end && chunk.KindAt(chunk.position) == kind) {
        // The cast holds because RegisteredKindRenderer is the only class here with this kind.
        const auto& renderer = static_cast<const RegisteredKindRenderer&>(chunk.EntryAt(chunk.position)->node->GetRenderer());
        // A full output range also leads to deferral, so a job does not write into slots beyond
        // its own.
        if (renderer.marker % 2 == 0 && chunk.outputIndex < chunk.outputEnd) {
            // outputIndex stays one past the last node written, which is how compaction later
            // knows how many slots the job filled.
            RenderNode& node = chunk.nodes[chunk.outputIndex++];
            node = RenderNode{};
            node.ownerId = renderer.marker;
        } else {
            chunk.DeferToMainThread();
        }
        ++chunk.position;
    }
}

// The parameter is the number of workers; with 0 no job queue is made and the jobs run inline.
// Tests fill entries and visible through Add, turn them into an input with Input and read the
// queue back with Markers.
class NodePreparationTest : public RenderTest, public ::testing::WithParamInterface<int32_t> {
protected:
    void RegisterTestClasses() override
    {
        DefaultKindRenderer::RegisterClass("DefaultKindRenderer");
        RegisteredKindRenderer::RegisterClass("RegisteredKindRenderer");
    }

    void SetUp() override
    {
        RenderTest::SetUp();
        // The kind table outlives a test, so the entry is saved here and put back in TearDown.
        savedEntry = RenderNodeKindTable::Get(RegisteredKind);
        if (GetParam() > 0)
            JobQueue::CreateMain("Test.Nodes", GetParam());
        cleanups = 0;
    }

    void TearDown() override
    {
        // The job queue goes first, so the kind table is changed only after the workers are done
        // with it.
        if (GetParam() > 0)
            DestroyMainJobQueue();
        SetRenderNodeKindEntry(RegisteredKind, savedEntry);
        // Keeps the projector builder of one test from being called in the next.
        SetProjectorNodeBuilder(nullptr);
        RenderTest::TearDown();
    }

    // Adds a scene entry and, in the same list, the index that makes it visible, so by default
    // everything added is drawn. Tests change the entry or the returned renderer afterwards to
    // make exceptions.
    template <class R>
    R* Add(uint32_t list, int32_t marker)
    {
        R* renderer = Produce<R>();
        renderer->marker = marker;
        RendererSceneEntry entry;
        entry.node = &renderer->GetNode();
        entries[list].push_back(entry);
        visible[list].push_back(int32_t(entries[list].size() - 1));
        return renderer;
    }

    // The input points into the fixture's vectors. It has to be made after the last change to
    // them, because a push_back can move their storage and leave it dangling.
    NodePreparationInput Input()
    {
        NodePreparationInput input;
        for (uint32_t list = 0; list < NodePreparationListCount; ++list) {
            input.sceneLists[list] = NodeSceneList{nullptr, entries[list].data(), int32_t(entries[list].size())};
            input.visibleLists[list] =
                NodeVisibleList{visible[list].data(), int32_t(visible[list].size()), int32_t(visible[list].size())};
        }
        input.lodResults = lodResults.data();
        input.lodResultCount = uint32_t(lodResults.size());
        return input;
    }

    // Reads every node in queue order, projector nodes included, so a comparison checks count and
    // order at once.
    static std::vector<int32_t> Markers(RenderNodeQueue& queue)
    {
        std::vector<int32_t> markers;
        for (uint32_t index = 0; index < queue.NodeCount(); ++index)
            markers.push_back(queue.Node(index).ownerId);
        return markers;
    }

    std::vector<RendererSceneEntry> entries[NodePreparationListCount];
    std::vector<int32_t> visible[NodePreparationListCount];
    std::vector<CameraLodResult> lodResults;
    RenderNodeKindEntry savedEntry;
};

TEST_P(NodePreparationTest, WithoutRegisteredKindsEveryNodeIsBuiltOnTheMainThreadInListOrder)
{
    // Enough renderers over lists 0, 2 and 4 for several jobs on 4 workers.
    std::vector<int32_t> expected;
    for (int32_t marker = 0; marker < 700; ++marker) {
        // Lists 0, 2 and 4 get 300, 200 and 200 renderers, and the empty lists between them must
        // neither stop the walk nor shift the order. Markers rise with list and position, so list
        // order is 0 to 699.
        const uint32_t list = marker < 300 ? 0 : marker < 500 ? 2 : 4;
        Add<DefaultKindRenderer>(list, marker);
        expected.push_back(marker);
    }
    const NodePreparationInput input = Input();
    RenderNodeQueue queue;
    EXPECT_TRUE(PrepareRenderNodes(input, NodePreparationFlag::CameraRender, queue));
    // Compared unsorted: deferred nodes must come out in list order even when 4 workers share the
    // jobs.
    EXPECT_EQ(Markers(queue), expected);
    EXPECT_EQ(queue.GetPreparedCount(), 700);
    EXPECT_EQ(queue.GetCustomCount(), 0);
}

TEST_P(NodePreparationTest, EmptyVisibleListsGiveNoContextAndKeepTheQueue)
{
    for (int32_t marker = 0; marker < 3; ++marker)
        Add<DefaultKindRenderer>(1, marker);
    // The scene entries remain; it is the visible list alone that decides whether there is work.
    visible[1].clear();
    const NodePreparationInput input = Input();
    RenderNodeQueue queue;
    // A node already in the queue shows that an input with nothing visible leaves the old contents
    // alone, whereas a real preparation releases them.
    queue.AddNode();
    queue.SetPreparedCount(1);
    EXPECT_EQ(StartNodePreparation(queue, input, NodePreparationFlag::CameraRender), nullptr);
    EXPECT_FALSE(PrepareRenderNodes(input, NodePreparationFlag::CameraRender, queue));
    // A null context is a valid argument, so the result of StartNodePreparation can be passed on
    // without a check.
    EXPECT_FALSE(FinishNodePreparation(nullptr));
    EXPECT_EQ(queue.NodeCount(), 1u);
    EXPECT_EQ(queue.GetPreparedCount(), 1);
}

TEST_P(NodePreparationTest, RenderersThatGetNoNodeTakeNoSlot)
{
    // The same entries go through both modes. Marker 2 is the only difference: it keeps its node
    // for a camera and loses it among shadow casters.
    struct Case {
        const char* name;
        uint32_t flags;
        std::vector<int32_t> expected;
    };
    // Markers: 0 plain, 1 refuses its build, 2 casts no shadows, 3 waits for removal, 4 plain;
    // then an index outside its scene list and an empty static slot.
    const std::vector<Case> cases = {
        {"camera", NodePreparationFlag::CameraRender, {0, 2, 4}},
        {"shadow casters only", NodePreparationFlag::ShadowPass, {0, 4}},
    };
    for (int32_t marker = 0; marker < 5; ++marker) {
        DefaultKindRenderer* renderer = Add<DefaultKindRenderer>(0, marker == 1 ? -1 : marker);
        if (marker == 2)
            renderer->GetNode().flags = RendererFlags::WithField(renderer->GetNode().flags, RendererFlags::ShadowCastingShift, 0);
    }
    // Entry 3 is still in its scene list and still visible, so the flag alone keeps it from
    // getting a node.
    entries[0][3].flags |= RendererSceneEntry::RemovalPending;
    // Stays out of range, as the list has five entries here and six after the next line.
    visible[0].push_back(99);
    // A default entry has no renderer node. Its index is added to the visible list, so preparation
    // has to check for the missing node.
    entries[0].push_back(RendererSceneEntry{});
    visible[0].push_back(int32_t(entries[0].size() - 1));
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const NodePreparationInput input = Input();
        RenderNodeQueue queue;
        EXPECT_TRUE(PrepareRenderNodes(input, test.flags, queue));
        // Markers walks all nodes, so this also shows that refused renderers leave no hole between
        // the others.
        EXPECT_EQ(Markers(queue), test.expected);
        EXPECT_EQ(queue.GetPreparedCount(), int32_t(test.expected.size()));
    }
}

TEST_P(NodePreparationTest, ARegisteredKindBuildsInJobsAndDefersTheRest)
{
    // Reset here and not in SetUp, because the test runs once for each worker count and expects
    // exactly 1 each time.
    userDataCreated = 0;
    userDataDestroyed = 0;
    // Kind 5 gets the default main-thread build for what its job defers, the job builder above,
    // and a pair of functions that create and destroy its user data.
    RegisterRenderNodeKind(
        RegisteredKind, &DefaultMainThreadPrepare, &BuildEvenMarkersInJob,
        [] { return uintptr_t(++userDataCreated); }, [](uintptr_t) { ++userDataDestroyed; });
    std::vector<int32_t> expected;
    // Kinds alternate in runs so that every job meets both paths.
    for (int32_t marker = 0; marker < 1000; ++marker) {
        // Runs of seven: markers 0 to 6 are the registered kind, 7 to 13 the default one, and so
        // on. Within a registered run the odd markers are deferred, so nodes built in jobs and on
        // the main thread are mixed closely.
        if ((marker / 7) % 2 == 0)
            Add<RegisteredKindRenderer>(marker < 600 ? 0 : 3, marker);
        else
            Add<DefaultKindRenderer>(marker < 600 ? 0 : 3, marker);
        expected.push_back(marker);
    }
    const NodePreparationInput input = Input();
    RenderNodeQueue queue;
    EXPECT_TRUE(PrepareRenderNodes(input, NodePreparationFlag::CameraRender, queue));
    std::vector<int32_t> markers = Markers(queue);
    // Sorted because nodes built in jobs and deferred ones need not end up in list order. What has
    // to hold is that each marker appears exactly once.
    std::sort(markers.begin(), markers.end());
    EXPECT_EQ(markers, expected);
    EXPECT_EQ(queue.GetPreparedCount(), 1000);
    // One creation and one destruction for the whole preparation, however many jobs used the kind.
    EXPECT_EQ(userDataCreated.load(), 1);
    EXPECT_EQ(userDataDestroyed.load(), 1);
}

TEST_P(NodePreparationTest, ThreeJobsOfFiveNoneAndSevenNodesEndWithTwelveContiguousNodes)
{
    RenderNodeQueue queue;
    ASSERT_EQ(queue.ReserveNodes(30), 0u);
    // Each slot is marked with its own number, so the nodes that survive can be traced back to
    // where they were written.
    for (uint32_t slot = 0; slot < 30; ++slot)
        queue.Node(slot).ownerId = int32_t(slot);
    NodePreparationContext context;
    context.queue = &queue;
    context.jobCount = 3;
    const int32_t produced[3] = {5, 0, 7};
    for (int32_t job = 0; job < 3; ++job) {
        context.ranges[job] = JobRange{job * 10, 10, 3};
        // One past the last node of the job: 5, 10 and 27. The second job wrote nothing, so its
        // index is still the start of its range.
        context.chunks[job].outputIndex = job * 10 + produced[job];
    }
    // The slots in use are 0 to 4 and 20 to 26, with a hole from 5 to 19. Compaction has to close
    // it, so that the 5 + 0 + 7 nodes lie in slots 0 to 11.
    CompactJobOutputs(context);
    ASSERT_EQ(queue.GetPreparedCount(), 12);
    std::vector<int32_t> kept;
    for (uint32_t slot = 0; slot < 12; ++slot)
        kept.push_back(queue.Node(slot).ownerId);
    // Only the set of nodes is checked, since compaction may fill the hole in another order than
    // the jobs wrote.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<int32_t>{0, 1, 2, 3, 4, 20, 21, 22, 23, 24, 25, 26}));
    queue.Truncate(0);
}

TEST_P(NodePreparationTest, ProjectorNodesFollowTheRendererNodesAndCountOnlyAsCustom)
{
    for (int32_t marker = 0; marker < 4; ++marker)
        Add<DefaultKindRenderer>(0, marker);
    // The registry keeps projectors by pointer only; the builder below never looks inside.
    int32_t projectorStandIns[3] = {};
    CameraRegistry& registry = *GetCameraRegistry();
    for (int32_t& standIn : projectorStandIns)
        registry.AddProjector(reinterpret_cast<Projector&>(standIn), 2000);
    // Tells the projectors apart by the int at their address, which is 1 for the second one only.
    SetProjectorNodeBuilder([](Projector& projector, RenderNodeQueue& queue, uint32_t index, BlockBumpBuffer&) {
        // The second projector builds nothing.
        const int32_t* standIn = reinterpret_cast<const int32_t*>(&projector);
        if (*standIn == 1)
            return false;
        queue.Node(index) = RenderNode{};
        // The marker gives away the slot the builder was offered. The first projector gets slot 4
        // and becomes 104; the second refuses slot 5, which is offered again, so the third becomes
        // 105.
        queue.Node(index).ownerId = 100 + int32_t(index);
        return true;
    });
    projectorStandIns[1] = 1;
    const NodePreparationInput input = Input();
    struct Case {
        uint32_t flags;
        std::vector<int32_t> expected;
        int32_t customCount;
    };
    const Case cases[] = {
        {NodePreparationFlag::CameraRender, {0, 1, 2, 3, 104, 105}, 2},
        {NodePreparationFlag::ShadowPass, {0, 1, 2, 3}, 0},
    };
    for (const Case& test : cases) {
        RenderNodeQueue queue;
        EXPECT_TRUE(PrepareRenderNodes(input, test.flags, queue));
        EXPECT_EQ(Markers(queue), test.expected);
        EXPECT_EQ(queue.GetPreparedCount(), 4);
        EXPECT_EQ(queue.GetCustomCount(), test.customCount);
    }
    // The registry keeps the bare addresses, so they must be removed before the local array goes
    // out of scope.
    for (int32_t& standIn : projectorStandIns)
        registry.RemoveProjector(reinterpret_cast<Projector&>(standIn));
}

TEST_P(NodePreparationTest, BuildersGetTheEntrysLodFade)
{
    // Manager 0, record 1: two levels cross-fading at 0.25; the renderer of level 1 (mask 2).
    const uint8_t masks[2] = {0, 0x03};
    const float fades[2] = {0, 0.25f};
    lodResults.push_back(CameraLodResult{masks, fades, 2});
    struct Case {
        const char* name;
        uint16_t manager;
        uint16_t group;
        uint32_t mask;
        float fade;
    };
    // Only the third row meets all the conditions: a group, a mask that is not empty, and a
    // manager and record that the results contain. The others must get NoLodFade, and index 3 or 9
    // must not be read past the arrays.
    const Case cases[] = {
        {"no group", 0, 0, 0x02, NoLodFade},
        {"empty mask", 0, 1, 0, NoLodFade},
        {"in the group", 0, 1, 0x02, ComputeRendererLodFade(0x02, 0x03, 0.25f)},
        {"manager the results lack", 3, 1, 0x02, NoLodFade},
        {"group the results lack", 0, 9, 0x02, NoLodFade},
    };
    for (const Case& test : cases) {
        Add<DefaultKindRenderer>(0, 0);
        // Add has just appended this case's entry, so back() is the right one and node order
        // equals case order.
        entries[0].back().lodManagerIndex = test.manager;
        entries[0].back().lodGroupIndex = test.group;
        entries[0].back().lodMask = test.mask;
    }
    const NodePreparationInput input = Input();
    RenderNodeQueue queue;
    ASSERT_TRUE(PrepareRenderNodes(input, NodePreparationFlag::CameraRender, queue));
    // Checked with ASSERT because the loop below uses the same index for nodes and cases.
    ASSERT_EQ(queue.NodeCount(), std::size(cases));
    for (uint32_t index = 0; index < std::size(cases); ++index)
        EXPECT_EQ(queue.Node(index).fadeValue, cases[index].fade) << cases[index].name;
}

TEST_P(NodePreparationTest, NodesTheQueueHeldAreReleasedBeforeNewOnesAreWritten)
{
    for (int32_t marker = 0; marker < 3; ++marker)
        Add<DefaultKindRenderer>(0, marker)->cleanup = &CountCleanup;
    const NodePreparationInput input = Input();
    RenderNodeQueue queue;
    ASSERT_TRUE(PrepareRenderNodes(input, NodePreparationFlag::CameraRender, queue));
    // Building alone must not run a cleanup; the nodes are still in use until the queue is filled
    // again.
    EXPECT_EQ(cleanups.load(), 0);
    // The same count again: the answer is false, and the first three nodes were cleaned up.
    EXPECT_FALSE(PrepareRenderNodes(input, NodePreparationFlag::CameraRender, queue));
    // Three and not six: the old nodes have been released, while the three that replaced them are
    // still held.
    EXPECT_EQ(cleanups.load(), 3);
    EXPECT_EQ(queue.NodeCount(), 3u);
}

// Each test above runs twice, once inline and once on 4 workers, and has to give the same result.
// The suffix is built from letters and digits because test names allow no other punctuation.
INSTANTIATE_TEST_SUITE_P(Workers, NodePreparationTest, ::testing::Values(0, 4),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             return "Workers" + std::to_string(info.param);
                         });

}  // namespace
