// The renderer scene's arrays: additions refused and removals deferred while it is iterated,
// swap removals that tell the moved renderer, static slots, dirty bounds, the visibility
// notifications across frames, and the binding to baked visibility data through a fake
// runtime and a fake source of the scenes' baked renderers.

#include <gtest/gtest.h>

#include <vector>

#include "core/services/module_interface_slots.h"
#include "render/pipeline/baked_visibility_source.h"
#include "render/pipeline/renderer_scene.h"
#include "tests/render/pipeline/fake_visibility_runtime.h"
#include "tests/render/render_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Hands out whatever a test stored in its fields. The block pointer is not owned, so the test's
// array has to outlive the binding; left null, it means there is no baked data.
class FakeBakedSource : public BakedVisibilitySource {
public:
    const uint8_t* GetBlockHandle() override { return block; }
    std::vector<BakedSceneRecord> GetSceneRecords() override { return records; }
    std::vector<LoadedBakedScene> GetLoadedScenes() override { return scenes; }

    const uint8_t* block = nullptr;
    std::vector<BakedSceneRecord> records;
    std::vector<LoadedBakedScene> scenes;
};

// The scene is a single shared object, so a binding or a registered fake left over from one test
// would be seen by the next. TearDown undoes all three before the base class cleans up.
class RendererSceneTest : public RenderTest {
protected:
    void TearDown() override
    {
        RendererScene::Get()->ReleaseBakedVisibility();
        SetBakedVisibilitySource(nullptr);
        SetVisibilityInterface(nullptr);
        RenderTest::TearDown();
    }

    static RendererScene& Scene() { return *RendererScene::Get(); }

    // Gives every renderer a different length and place: number 2 runs from 0 to 3 and sits at x =
    // 20. No two bounds are equal, so a check after a swap cannot pass with another renderer's
    // box. In an empty scene the position in the returned vector is also the scene index, which
    // several tests rely on.
    std::vector<PolylineRenderer*> MakeRenderers(int count)
    {
        std::vector<PolylineRenderer*> made;
        for (int i = 0; i < count; ++i)
            made.push_back(MakePolyline({{0, 0, 0}, {float(i + 1), 0, 0}}, Vector3f(float(10 * i), 0, 0)));
        return made;
    }

    // Checks the link back from renderer to slot, which every move of an entry has to keep up to
    // date. Slots without a node are placeholders for baked renderers and have no owner to ask.
    static void ExpectIndicesMatchEntries()
    {
        RendererScene& scene = Scene();
        for (uint32_t i = 0; i < scene.Count(); ++i) {
            const RendererNode* node = scene.GetEntries()[i].node;
            if (node != nullptr) {
                EXPECT_EQ(node->owner->GetSceneIndex(), int32_t(i));
            }
        }
    }
};

// Adding could move the arrays under whoever is iterating them, so the scene refuses and reports
// one error. The renderer is then out of the scene with index -1.
TEST_F(RendererSceneTest, AnAdditionWhileIteratedIsRefusedWithOneError)
{
    PolylineRenderer* renderer = MakePolyline({{0, 0, 0}, {1, 0, 0}});
    // Takes the renderer out first, so that enabling it again during the iteration becomes a fresh
    // addition.
    renderer->SetEnabled(false);
    Scene().SetIterating(true);
    ReportCapture reports;
    renderer->SetEnabled(true);
    Renderer::ProcessPendingUpdates(true);
    EXPECT_EQ(renderer->GetSceneIndex(), -1);
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Error);
    EXPECT_EQ(Scene().SetIterating(false), -1);
    EXPECT_EQ(Scene().Count(), 0u);
    // Out until it is linked again.
    Renderer::ProcessPendingUpdates(true);
    EXPECT_EQ(renderer->GetSceneIndex(), -1);
    // The refused attempt used up the renderer's pending mark, which is why the update just before
    // did nothing. It has to be marked again to get another try.
    renderer->SetPendingUpdate(true);
    Renderer::ProcessPendingUpdates(true);
    EXPECT_GE(renderer->GetSceneIndex(), 0);
}

// Removal fills the hole with the last entry, so one removal can move an entry that another still
// refers to. Taking out 1 and then 3 of five moves entry 4 into slot 1, after which 3 is the last
// and simply drops. The other way round, entry 4 moves to slot 3 first and to slot 1 afterwards.
TEST_F(RendererSceneTest, RemovalsDuringIterationAllLandAtTheFlushInEitherOrder)
{
    for (const std::vector<int>& order : {std::vector<int>{1, 3}, std::vector<int>{3, 1}}) {
        Scene().Clear();
        std::vector<PolylineRenderer*> renderers = MakeRenderers(5);
        Scene().SetIterating(true);
        for (int index : order)
            renderers[size_t(index)]->SetEnabled(false);
        // While iterating, a removal only flags the entry; the count and the positions hold still
        // until the flush.
        EXPECT_EQ(Scene().Count(), 5u);
        EXPECT_NE(Scene().GetEntries()[1].flags & RendererSceneEntry::RemovalPending, 0);
        Scene().SetIterating(false);
        Scene().FlushPendingRemovals();
        ASSERT_EQ(Scene().Count(), 3u);
        for (int kept : {0, 2, 4}) {
            // Asks the kept renderer for its slot, so the test does not depend on where the swaps
            // put it.
            const int32_t index = renderers[size_t(kept)]->GetSceneIndex();
            ASSERT_GE(index, 0);
            EXPECT_EQ(Scene().GetEntries()[index].node, &renderers[size_t(kept)]->GetNode());
        }
        ExpectIndicesMatchEntries();
    }
}

// The scene remembers entries with outdated bounds by their index. When the last entry moves into
// the hole, a queued index 4 would lie beyond the four entries that remain, so the removal has to
// queue the entry again as 0.
TEST_F(RendererSceneTest, RemovingTheFirstOfFiveMovesTheLastIntoItsPlaceAndRequeuesIt)
{
    std::vector<PolylineRenderer*> renderers = MakeRenderers(5);
    // Empties the queue filled while the renderers were created, so the BoundsQueued flag seen
    // later can only come from the mark set below.
    Scene().UpdateDirtyBounds();
    // The last renderer moves: its bounds are queued before the removal.
    renderers[4]->GetNode().transformDirty = 1;
    Scene().MarkEntryDirty(4);
    renderers[0]->SetEnabled(false);
    ASSERT_EQ(Scene().Count(), 4u);
    EXPECT_EQ(renderers[4]->GetSceneIndex(), 0);
    EXPECT_EQ(Scene().GetEntries()[0].node, &renderers[4]->GetNode());
    EXPECT_NE(Scene().GetEntries()[0].flags & RendererSceneEntry::BoundsQueued, 0);
    Scene().UpdateDirtyBounds();
    EXPECT_EQ(Scene().GetEntries()[0].flags & RendererSceneEntry::BoundsQueued, 0);
    // Bounds sit in an array of their own beside the entries. Slot 0 must now hold the box of the
    // renderer that moved in, not that of the removed one.
    EXPECT_EQ(Scene().GetBounds()[0].center, renderers[4]->GetNode().worldAABB.center);
    EXPECT_EQ(Scene().GetBounds()[0].extents, renderers[4]->GetNode().worldAABB.extents);
}

// The state for a seen entry goes from SeenNow and Notified in frame F to 0 in frame F + 2. The
// second camera of frame F finds Notified already set and leaves the state as it is.
TEST_F(RendererSceneTest, OneBecameVisiblePerFrameAndBecameInvisibleTwoFramesLater)
{
    std::vector<PolylineRenderer*> renderers = MakeRenderers(2);
    RendererScene& scene = Scene();
    const int32_t seen[] = {renderers[1]->GetSceneIndex()};
    // Frame F: two cameras see the renderer.
    scene.UpdateVisibilityStates();
    scene.MarkVisibleAndNotify(nullptr, 0, seen, 1);
    EXPECT_TRUE(renderers[1]->IsVisible());
    ASSERT_EQ(scene.GetVisibility()[seen[0]], SceneVisibility::SeenNow | SceneVisibility::Notified);
    scene.MarkVisibleAndNotify(nullptr, 0, seen, 1);
    EXPECT_EQ(scene.GetVisibility()[seen[0]], SceneVisibility::SeenNow | SceneVisibility::Notified);
    EXPECT_FALSE(renderers[0]->IsVisible());
    // Frame F + 1: nobody sees it; frame F + 2 tells it.
    scene.UpdateVisibilityStates();
    // The update runs ahead of the frame's cameras, so it cannot know yet whether frame F + 1 will
    // see the renderer. The verdict waits for the next update; otherwise a renderer seen in each
    // frame would be told it had vanished every time.
    EXPECT_TRUE(renderers[1]->IsVisible());
    scene.UpdateVisibilityStates();
    EXPECT_FALSE(renderers[1]->IsVisible());
    EXPECT_EQ(scene.GetVisibility()[seen[0]], 0);
}

// Outside an iteration the entry goes at once, and no later UpdateVisibilityStates would come
// across it. The removal itself therefore has to tell the renderer, or it would stay visible for
// good.
TEST_F(RendererSceneTest, ARemovedVisibleRendererHearsBecameInvisibleAfterItsEntryIsGone)
{
    std::vector<PolylineRenderer*> renderers = MakeRenderers(1);
    const int32_t seen[] = {0};
    Scene().MarkVisibleAndNotify(nullptr, 0, seen, 1);
    ASSERT_TRUE(renderers[0]->IsVisible());
    renderers[0]->SetEnabled(false);
    EXPECT_FALSE(renderers[0]->IsVisible());
    EXPECT_EQ(Scene().Count(), 0u);
}

// Index 0 is still in the array and can still turn up in a camera's list, but its renderer is
// already disabled. MarkVisibleAndNotify has to pass over it while treating index 1 as usual.
TEST_F(RendererSceneTest, AnEntryWaitingForItsRemovalHearsNothing)
{
    std::vector<PolylineRenderer*> renderers = MakeRenderers(2);
    Scene().SetIterating(true);
    renderers[0]->SetEnabled(false);
    const int32_t seen[] = {0, 1};
    Scene().MarkVisibleAndNotify(nullptr, 0, seen, 2);
    Scene().SetIterating(false);
    EXPECT_FALSE(renderers[0]->IsVisible());
    EXPECT_TRUE(renderers[1]->IsVisible());
    Scene().FlushPendingRemovals();
    EXPECT_EQ(Scene().Count(), 1u);
    ExpectIndicesMatchEntries();
}

// Static entries come first in the arrays and dynamic ones follow. With no static entries the
// dynamic range starts at the very beginning, so both pairs of pointers coincide.
TEST_F(RendererSceneTest, WithoutBakedDataEveryEntryIsDynamic)
{
    MakeRenderers(3);
    EXPECT_EQ(Scene().GetStaticEntryCount(), 0);
    EXPECT_EQ(Scene().GetDynamicEntries(), Scene().GetEntries());
    EXPECT_EQ(Scene().GetDynamicBounds(), Scene().GetBounds());
    EXPECT_EQ(Scene().GetDynamicEntryCount(), 3);
    // A source without data leaves the scene unbound too.
    FakeVisibilityRuntime runtime;
    // The runtime is present here, so the missing block is the only reason the scene stays
    // unbound, and no context may be created for it.
    SetVisibilityInterface(&runtime);
    FakeBakedSource source;
    SetBakedVisibilitySource(&source);
    Scene().BindBakedVisibility();
    EXPECT_FALSE(Scene().IsBound());
    EXPECT_EQ(runtime.liveContexts, 0);
}

// Baked visibility names renderers by index, so binding must place each one in the slot of that
// index. Renderer 3 goes to slot 0 and renderer 1 to slot 2, while the destroyed one leaves an
// empty slot 1 that keeps its baked index.
TEST_F(RendererSceneTest, BakedRenderersSitAtTheirBakedIndexAfterEachBinding)
{
    std::vector<PolylineRenderer*> renderers = MakeRenderers(4);
    FakeVisibilityRuntime runtime;
    SetVisibilityInterface(&runtime);
    FakeBakedSource source;
    const uint8_t block[4] = {};
    source.block = block;
    BakedSceneKey key;
    key.bytes[0] = 7;
    // The key ties this record to the loaded scene below, whose table holds the same four ids.
    source.records = {BakedSceneRecord{key, 0, 4}};
    // Table: renderer 3, a destroyed renderer, renderer 1 and renderer 0.
    source.scenes = {LoadedBakedScene{
        key, {renderers[3]->GetInstanceId(), 999999, renderers[1]->GetInstanceId(), renderers[0]->GetInstanceId()}}};
    // Baked index k names table entry k, except that the fourth static renderer's index is
    // -1 (a block that remaps its ids): it is skipped, never read before the table.
    runtime.tableIndices = {0, 1, 2, -1};
    SetBakedVisibilitySource(&source);
    // The second round binds a scene that is already bound. It must reach the same layout without
    // piling up placeholders, and give up the old context, so that one is alive and not two.
    for (int binding = 0; binding < 2; ++binding) {
        Scene().BindBakedVisibility();
        ASSERT_TRUE(Scene().IsBound());
        EXPECT_EQ(Scene().GetStaticEntryCount(), 4);
        EXPECT_EQ(renderers[3]->GetSceneIndex(), 0) << binding;
        EXPECT_EQ(Scene().GetEntries()[1].node, nullptr) << binding;
        EXPECT_EQ(Scene().GetEntries()[1].bakedIndex, 1) << binding;
        EXPECT_EQ(renderers[1]->GetSceneIndex(), 2) << binding;
        EXPECT_EQ(Scene().GetEntries()[2].bakedIndex, 2) << binding;
        // Four renderers and the one placeholder for the destroyed renderer.
        EXPECT_EQ(Scene().Count(), 5u) << binding;
        ExpectIndicesMatchEntries();
        EXPECT_EQ(runtime.liveContexts, 1);
    }
    // A static entry keeps its slot when its renderer leaves.
    renderers[3]->SetEnabled(false);
    // Filling the hole with the last entry, as for dynamic ones, would put a wrong renderer under
    // baked index 0. The slot is emptied and the count stays 5.
    EXPECT_EQ(Scene().Count(), 5u);
    EXPECT_EQ(Scene().GetEntries()[0].node, nullptr);
    // Releasing drops the placeholders and the context.
    Scene().ReleaseBakedVisibility();
    EXPECT_EQ(runtime.liveContexts, 0);
    // Slots 0 and 1 are empty by now, so 5 entries less 2 placeholders leave 3.
    EXPECT_EQ(Scene().Count(), 3u);
    ExpectIndicesMatchEntries();
}

// With two entries, 2 is the first index past the end, and -1 is what a renderer outside the scene
// has as its index. Each call returns null and files one report.
TEST_F(RendererSceneTest, RemovingAnEntryOutOfRangeReportsAndMovesNothing)
{
    MakeRenderers(2);
    ReportCapture reports;
    EXPECT_EQ(Scene().RemoveEntry(2), nullptr);
    EXPECT_EQ(Scene().RemoveEntry(-1), nullptr);
    EXPECT_EQ(reports.Count(), 2u);
    EXPECT_EQ(Scene().Count(), 2u);
}

}  // namespace

namespace {

// Portal states exist only between binding and release. Calls outside that span, or with a
// negative portal, never reach the runtime.
TEST_F(RendererSceneTest, PortalsOpenAndCloseOnlyWhileTheBlockIsBound)
{
    std::vector<PolylineRenderer*> renderers = MakeRenderers(2);
    FakeVisibilityRuntime runtime;
    runtime.portalCount = 3;
    SetVisibilityInterface(&runtime);
    Scene().SetPortalOpen(1, false);
    EXPECT_TRUE(runtime.portalChanges.empty()) << "unbound";

    FakeBakedSource source;
    const uint8_t block[4] = {};
    source.block = block;
    BakedSceneKey key;
    source.records = {BakedSceneRecord{key, 0, 1}};
    source.scenes = {LoadedBakedScene{key, {renderers[0]->GetInstanceId()}}};
    runtime.tableIndices = {0};
    SetBakedVisibilitySource(&source);
    Scene().BindBakedVisibility();
    ASSERT_TRUE(Scene().IsBound());
    Scene().SetPortalOpen(2, false);
    Scene().SetPortalOpen(-1, true);
    Scene().SetPortalOpen(0, true);
    // Three calls were made but two arrive, in the order given: -1 is dropped, and 2 is the last
    // valid portal out of three.
    ASSERT_EQ(runtime.portalChanges.size(), 2u);
    EXPECT_NE(runtime.portalChanges[0].gates, nullptr);
    EXPECT_EQ(runtime.portalChanges[0].gates->gateCount, 3);
    EXPECT_EQ(runtime.portalChanges[0].portal, 2u);
    EXPECT_FALSE(runtime.portalChanges[0].open);
    EXPECT_EQ(runtime.portalChanges[1].portal, 0u);
    EXPECT_TRUE(runtime.portalChanges[1].open);

    // The states go with the binding (a leak would be caught by the sanitizer).
    Scene().ReleaseBakedVisibility();
    Scene().SetPortalOpen(1, true);
    // Still the two changes from before: the call after the release was ignored.
    EXPECT_EQ(runtime.portalChanges.size(), 2u);
}

}  // namespace
