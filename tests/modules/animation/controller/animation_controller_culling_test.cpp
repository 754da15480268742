// The animation controller's culling on real renderers: root (the controller) / a (a's
// position bound) / b, with mesh renderers whose visibility the tests drive through the
// renderer model's own calls.

#include <gtest/gtest.h>

#include "core/services/module_interface_slots.h"
#include "core/startup/global_run_flag.h"
#include "graphics/shaders/property_sheet.h"
#include "modules/animation/binding/binding_cache.h"
#include "modules/animation/playback/playback_graph.h"
#include "objects/global_manager_table.h"
#include "objects/object_destruction.h"
#include "render/pipeline/renderer_scene.h"
#include "render/renderers/renderer.h"
#include "render/renderers/renderer_animation_bindings.h"
#include "runtime/time_manager.h"
#include "tests/modules/animation/controller/bound_controller_fixture.h"
#include "tests/runtime/time_test_support.h"

namespace {

using BoundControllerTest::Fixture;

// Compared with what PlayState() reads from the graph node behind the controller's output. Culling
// moves that node between the two values.
constexpr int32_t Paused = 0;
constexpr int32_t Playing = 1;
// Not a value the evaluation writes: it tells whether the evaluation ran.
constexpr float Untouched = -5.0f;

// Adds renderers to the bound hierarchy of the base fixture and switches their visibility by hand.
// A test picks a culling mode, calls Play() to set up the frame's time and Show() to make a
// renderer seen, then checks four things: the renderer list, the event callbacks, the visibility
// and the play state. RunFrame() drives the controller's own graph directly, with no playback
// system in between.
class AnimationControllerCullingTest : public Fixture {
protected:
    // The frame's delta comes from the time manager.
    void RegisterTestClasses() override { TimeManager::RegisterClass(); }
    // The platform's time source is replaced before anything else runs. The time manager is made
    // after the base set-up, and its defaults are in place before it enters the global slot. The
    // entity b is parented under a before EnsureBound(), so the bind sees the finished hierarchy.
    void SetUp() override
    {
        FakeTimePlatform::Install();
        Fixture::SetUp();
        time = static_cast<TimeManager*>(
            ProduceObject(&TimeManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        time->ResetToDefaults();
        SetGlobalManager(TimeManager::GlobalManagerSlot, time);
        // Play() changes this process-wide flag, so its value is kept here and put back in
        // TearDown(). Otherwise one test's play mode would carry over into the next.
        wasPlaying = GetGlobalFlag();
        Entity* child = Entity::CreateWithComponents("b", {"Transform"});
        b = child->GetTransform();
        Transform::SetParent(b, a, 0);
        controller->SetController(asset);
        ASSERT_TRUE(controller->EnsureBound());
    }
    // Undoes SetUp() from the inside out: flag, time manager, base fixture, and the fake platform
    // last, since it was installed first.
    void TearDown() override
    {
        SetGlobalFlag(wasPlaying);
        NativeObject::Destroy(time);
        // The slot is emptied right after the manager is destroyed, so the base tear-down cannot
        // reach a dead object through it.
        SetGlobalManager(TimeManager::GlobalManagerSlot, nullptr);
        Fixture::TearDown();
        ResetTimePlatformSlots();
    }
    // The component is added by its class name but looked up through the Renderer base type, whose
    // type range also covers the derived MeshRenderer. The tests add at most one renderer to an
    // entity, so the lookup is unambiguous.
    static Renderer* AddRenderer(Transform* transform)
    {
        Entity* entity = transform->GetEntity();
        Entity::AddComponentsByName(entity, {"MeshRenderer"});
        return static_cast<Renderer*>(entity->QueryComponentByTypeRange(Renderer::typeRecord));
    }
    // In the scene and seen, as the renderer scene and the culling make it.
    static void Show(Renderer* renderer)
    {
        // A negative index means the renderer is not in the scene yet. With this check, showing
        // the same renderer twice does not add it to the scene twice.
        if (renderer->GetSceneIndex() < 0)
            renderer->SetSceneIndex(RendererScene::Get()->AddRenderer(*renderer));
        renderer->OnBecameVisible();
    }
    bool Listens(Renderer* renderer) const
    {
        // The callback is identified by the function together with the controller it was
        // registered for, so a listener belonging to another controller would not count.
        return renderer->HasEventCallback(&AnimationController::OnRendererEvent, controller);
    }
    int32_t PlayState() const { return controller->GetOutput().Node()->GetPlayState(); }
    // Copies the ids out, so that a whole list can be compared in order with one EXPECT_EQ and
    // later changes to the controller's list do not alter the result.
    std::vector<int32_t> Ids() const
    {
        const DynamicArray<int32_t>& ids = controller->GetRendererIds();
        return std::vector<int32_t>(ids.begin(), ids.end());
    }
    // A reference into the main set's evaluated values, before they are written to the transforms.
    // Position 0 belongs to a. The tests store a marker here to find out whether an evaluation
    // overwrote it. The controller must be bound, because the workspace belongs to the bound set.
    float& EvaluatedX() { return controller->GetMainSet().workspace.values->positions[0].x; }
    // Playing, in a frame of the default length or of none.
    void Play(bool frameHasTime)
    {
        // The flag is set in both cases, so the frame's delta is the only difference between
        // Play(true) and Play(false).
        SetGlobalFlag(true);
        time->Reset(frameHasTime);
        ASSERT_EQ(time->GetActiveDelta() != 0.0f, frameHasTime);
    }
    // One frame of both stages over the controller's own graph.
    void RunFrame(float delta)
    {
        // The delta given here moves the graph only. What the controller does on becoming visible
        // depends on the time manager's delta, which Play() sets.
        PlaybackGraph* graph = controller->GetGraph();
        graph->Advance(delta);
        DynamicArray<StageEntry> entries(LabelTempThread);
        entries.PushBack(StageEntry{graph, controller, 0, nullptr, 0});
        AnimationController::UpdateBatch(entries, true, true, false);
    }

    // Made in SetUp() and destroyed in TearDown(). The global manager slot only points to it.
    TimeManager* time = nullptr;
    bool wasPlaying = false;
    Transform* b = nullptr;
};

// No culling mode is set here, so this covers the default. RefreshCulling() is called after the
// renderer exists, which shows that the list is empty because of the mode and not because nothing
// was collected yet.
TEST_F(AnimationControllerCullingTest, AlwaysAnimatingIsAlwaysVisibleAndListensToNoRenderer)
{
    Renderer* renderer = AddRenderer(a);
    controller->RefreshCulling();
    EXPECT_TRUE(controller->IsVisible());
    EXPECT_TRUE(Ids().empty());
    EXPECT_FALSE(Listens(renderer));
    EXPECT_EQ(PlayState(), Playing);
}

// Mode 2 takes effect inside SetCullingMode() itself: no frame runs between the call and the
// checks. Neither renderer has been shown at that point, so the controller is invisible and its
// node is paused.
TEST_F(AnimationControllerCullingTest, CullingCompletelyCollectsTheRenderersAtOnceAndPausesWhenNoneIsSeen)
{
    Renderer* first = AddRenderer(a);
    Renderer* second = AddRenderer(b);
    controller->SetCullingMode(2);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{first->GetInstanceId(), second->GetInstanceId()})) << "parents first";
    EXPECT_TRUE(Listens(first));
    EXPECT_TRUE(Listens(second));
    EXPECT_FALSE(controller->IsVisible());
    EXPECT_EQ(PlayState(), Paused);

    // A frame with time is needed before Show(). In a frame without it, becoming visible would
    // leave the node paused.
    Play(true);
    // Only the second renderer is shown: one seen renderer is enough to make the controller
    // visible. When that one is hidden again, none is left and the node pauses.
    Show(second);
    EXPECT_TRUE(controller->IsVisible());
    EXPECT_EQ(PlayState(), Playing);
    second->OnBecameInvisible();
    EXPECT_FALSE(controller->IsVisible());
    EXPECT_EQ(PlayState(), Paused);

    // Mode 0 needs no renderers, so list and listeners are dropped and the node plays again
    // although nothing is seen.
    controller->SetCullingMode(0);
    EXPECT_FALSE(Listens(first)) << "the listeners go with the list";
    EXPECT_TRUE(Ids().empty());
    EXPECT_EQ(PlayState(), Playing);
}

// The callbacks have to go together with the list. A renderer that still held one would keep
// reporting to an inactive controller.
TEST_F(AnimationControllerCullingTest, DeactivationLetsGoOfTheRenderersAndActivationCollectsThemAgain)
{
    Renderer* renderer = AddRenderer(a);
    controller->SetCullingMode(2);
    ASSERT_TRUE(Listens(renderer));
    root->SetActive(false);
    EXPECT_TRUE(Ids().empty());
    EXPECT_FALSE(Listens(renderer));
    root->SetActive(true);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{renderer->GetInstanceId()})) << "the load callback's rebind";
    EXPECT_TRUE(Listens(renderer));
}

// The list starts as own, first, second, following the hierarchy root / a / b. Destroying own
// moves the last entry into its place, giving second, first. The parents-first order therefore
// holds only until a removal. Destroying second leaves first, which was never shown, so the
// controller turns invisible.
TEST_F(AnimationControllerCullingTest, ADestroyedRendererIsSwapRemovedAndTheRestDecide)
{
    Renderer* own = AddRenderer(root->GetTransform());
    Renderer* first = AddRenderer(a);
    Renderer* second = AddRenderer(b);
    controller->SetCullingMode(2);
    Show(second);
    ASSERT_TRUE(controller->IsVisible());

    const int32_t secondId = second->GetInstanceId();
    DestroyObjectChecked(own, true);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{secondId, first->GetInstanceId()}));
    EXPECT_TRUE(controller->IsVisible()) << "the seen one remains";
    DestroyObjectChecked(second, true);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{first->GetInstanceId()}));
    EXPECT_FALSE(controller->IsVisible());
}

// Visibility and play state are separate here: IsVisible() changes with the renderer, while the
// node stays paused because the frame's delta is zero. The marker in the evaluated values
// survives, so no evaluation ran either.
TEST_F(AnimationControllerCullingTest, BecomingVisibleInAFrameWithoutTimeCatchesNothingUpAndLeavesThePlayState)
{
    Renderer* renderer = AddRenderer(a);
    controller->SetCullingMode(2);
    ASSERT_EQ(PlayState(), Paused);
    Play(false);
    EvaluatedX() = Untouched;
    Show(renderer);
    EXPECT_TRUE(controller->IsVisible());
    EXPECT_EQ(EvaluatedX(), Untouched);
    EXPECT_EQ(PlayState(), Paused);
}

TEST_F(AnimationControllerCullingTest, BecomingVisibleWhenTheControllerCannotBindStillSetsThePlayState)
{
    Renderer* renderer = AddRenderer(a);
    controller->SetCullingMode(2);
    // Taking the definition away and notifying the users unbinds the controller and leaves it
    // nothing to bind to. Becoming visible must get past the failed bind and still set the node to
    // playing.
    asset->definition = nullptr;
    asset->NotifyUsers(ControllerChangedMessage);
    Play(true);
    Show(renderer);
    EXPECT_FALSE(controller->GetMainSet().IsBound());
    EXPECT_EQ(PlayState(), Playing);
}

TEST_F(AnimationControllerCullingTest, CullingCompletelyEvaluatesAndWritesAtOnceWhenBecomingVisible)
{
    Renderer* renderer = AddRenderer(a);
    controller->SetCullingMode(2);
    Play(true);
    RunFrame(0.1f);
    // The 9.0 stands in for a stale transform. Show() has to bring back the evaluated 1.0 at once,
    // as no further frame runs before the check.
    a->SetLocalPosition(Vector3f(9.0f, 9.0f, 9.0f));
    Show(renderer);
    EXPECT_EQ(a->GetLocalPosition().x, 1.0f) << "evaluated and written";
}

// Three different numbers tell the outcomes apart. After Show(), a's x would be 9.0 if nothing was
// written and 1.0 if the controller had evaluated first. It is -5.0, the marker planted in the
// evaluated values, so mode 1 wrote them back without evaluating.
TEST_F(AnimationControllerCullingTest, CullingTheWriteBackWritesAtOnceWithoutEvaluatingWhenBecomingVisible)
{
    Renderer* renderer = AddRenderer(a);
    controller->SetCullingMode(1);
    Play(true);
    RunFrame(0.1f);
    ASSERT_FALSE(controller->GetForceEvaluate()) << "a frame with time clears it";
    EvaluatedX() = Untouched;
    a->SetLocalPosition(Vector3f(9.0f, 9.0f, 9.0f));
    Show(renderer);
    EXPECT_EQ(a->GetLocalPosition().x, Untouched) << "the values as they stand, not evaluated";
}

TEST_F(AnimationControllerCullingTest, AnAddedRendererRebuildsTheListButLeavesThePlayState)
{
    AddRenderer(a);
    controller->SetCullingMode(2);
    // Mode 2 with nothing seen has paused the node, so it is set to playing by hand. If the
    // rebuild also updated the play state, it would pause the node again and the last check would
    // fail.
    controller->GetOutput().Node()->SetPlayState(Playing);
    Renderer* own = AddRenderer(root->GetTransform());
    EXPECT_EQ(Ids().size(), 2u);
    // The root's renderer was added last but comes first, so the list was collected afresh in
    // hierarchy order and not merely appended to.
    EXPECT_EQ(Ids()[0], own->GetInstanceId());
    EXPECT_TRUE(Listens(own));
    EXPECT_FALSE(controller->IsVisible());
    EXPECT_EQ(PlayState(), Playing);
}

// ---- Deactivation ---------------------------------------------------------------------------

// With the binding cache, through which the renderer classes register their property-block
// binder at their class initialise.
class AnimationControllerDeactivateTest : public AnimationControllerCullingTest {
protected:
    void RegisterTestClasses() override
    {
        AnimationControllerCullingTest::RegisterTestClasses();
        // The cache must exist before its pointer goes into the interface slot, and both must
        // happen before the renderer classes are initialised, because that is when they look for
        // it.
        BindingCache::Create();
        SetAnimationInterface(BindingCache::Get());
    }
    // The reverse of the set-up: the base fixture tears down while the cache is still installed,
    // then the slot is cleared, and only then is the cache shut down, so the slot never points to
    // a cache that is gone.
    void TearDown() override
    {
        AnimationControllerCullingTest::TearDown();
        SetAnimationInterface(nullptr);
        BindingCache::Shutdown();
    }
    // One float of the property block of the renderer at path "a".
    static ClipSet* PropertyBlockFloatOfA(BlobAllocator& allocator)
    {
        auto* made = BoundControllerTest::New<ClipSet>(allocator);
        made->floatCount = 1;
        made->floatBindings = static_cast<CurveBindingRecord*>(allocator.Allocate(sizeof(CurveBindingRecord), 4));
        // The allocator hands out raw memory, so the record is constructed in place.
        CurveBindingRecord* binding = new (made->floatBindings) CurveBindingRecord();
        binding->pathHash = Crc32OfCString("a");
        binding->classId = uint16_t(Renderer::PersistentId);
        binding->bindingKind = uint8_t(RendererBindingKind::PropertyBlock);
        // One 32-bit word carries two things: the masked hash of the property's name and, shifted
        // above it, the kind of value. The kind has to match the float curve declared by
        // floatCount.
        binding->attributeHash = (Crc32OfCString("_Glow") & PropertyBlockAttribute::KeyMask) |
                                 (uint32_t(PropertyBlockAttribute::ValueKind::Float) << PropertyBlockAttribute::KindShift);
        made->runtime = ClipSetRuntime::Create(0, 0, 0, allocator);
        // The layout holds exactly one float, matching the single binding above.
        made->runtime->layout = ValueSetLayouts::CreateSequential(allocator, ValueType::Float, 1);
        return made;
    }
};

TEST_F(AnimationControllerDeactivateTest, DeactivationReleasesTheAnimatedBlocksAndTheBoundStateAndActivationBindsAgain)
{
    Renderer* animated = AddRenderer(a);
    Renderer* other = AddRenderer(b);
    asset->set = PropertyBlockFloatOfA(parts);
    // SetUp() has already bound this asset, so it is taken off and put back for the controller to
    // pick up the replaced clip set.
    controller->SetController(nullptr);
    controller->SetController(asset);
    controller->SetCullingMode(2);
    ASSERT_TRUE(controller->EnsureBound());
    // Rebinding lists the animated renderer again; it is released once all the same.
    controller->HardRebind(false);
    ASSERT_TRUE(controller->EnsureBound());
    PropertySheet* animatedBlock = animated->GetPropertyBlockForWrite();
    PropertySheet* otherBlock = other->GetPropertyBlockForWrite();
    ASSERT_NE(animatedBlock, nullptr);
    ASSERT_NE(otherBlock, nullptr);
    // The test holds its own reference to each block, which keeps the blocks readable after a
    // renderer lets go. Each count is then 2, one for the renderer and one for the test.
    // Deactivation takes the animated block to 1 and leaves the other at 2.
    animatedBlock->AddRef();
    otherBlock->AddRef();

    root->SetActive(false);
    EXPECT_EQ(animatedBlock->GetRefCount(), 1) << "the animated renderer let go of its block";
    EXPECT_EQ(otherBlock->GetRefCount(), 2) << "a renderer the bindings do not animate keeps its block";
    EXPECT_FALSE(controller->GetMainSet().IsInitialised()) << "the bound state is let go";
    EXPECT_TRUE(Ids().empty());
    animatedBlock->Release();
    otherBlock->Release();

    root->SetActive(true);
    EXPECT_TRUE(controller->EnsureBound());
    // The renderer gave up its earlier block, so it is asked for one again. A second deactivation
    // must release this block too, which it can only do if the bind after activation recorded the
    // renderer anew.
    PropertySheet* again = animated->GetPropertyBlockForWrite();
    again->AddRef();
    root->SetActive(false);
    EXPECT_EQ(again->GetRefCount(), 1) << "the new bind listed the renderer again";
    again->Release();
}

}  // namespace
