// The animation controller's binding and lifecycle on a small hierarchy: assigning assets
// (again, over the same controller, unrelated, without data), the reset that the write stage
// holds off, giving up the own graph node for another graph's, the resets that asset changes
// and destruction cause, and the bindings dropped when the script assemblies are reloaded.

#include "modules/animation/controller/animation_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/memory/labelled_new.h"
#include "core/startup/global_callbacks.h"
#include "modules/animation/binding/clip_set_bindings.h"
#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/controller/mixer_node.h"
#include "modules/animation/playback/playback_labels.h"
#include "objects/message_catalogue.h"
#include "objects/message_descriptor.h"
#include "objects/non_object_types.h"
#include "objects/transform/transform_change_notifier.h"
#include "tests/modules/animation/controller/bound_controller_fixture.h"
#include "tests/support/report_capture.h"

namespace {

using namespace BoundControllerTest;
using AnimationControllerBindingTest = BoundControllerTest::Fixture;

// Follows one binding from end to end: EnsureBound refuses without an asset, then after
// SetController it fills the main set, and the own graph node is at once the output and the sole
// controller node. The user count checked here is the link that the later tests watch drop to 0 on
// a reset.
TEST_F(AnimationControllerBindingTest, AnAssetIsBoundBelowTheEntityAndPlayedByTheOwnGraphNode)
{
    ASSERT_NE(controller, nullptr);
    EXPECT_FALSE(controller->EnsureBound()) << "nothing to play yet";
    controller->SetController(asset);
    ASSERT_TRUE(controller->EnsureBound());
    ControllerGraphNode* node = controller->GetGraphNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetController(), asset);
    EXPECT_EQ(controller->GetOutput().Node(), node);
    ASSERT_EQ(controller->GetControllerNodes().Size(), 1u);
    EXPECT_EQ(controller->GetControllerNodes()[0], node);
    EXPECT_EQ(asset->Users().Size(), 1u) << "the controller listens to its asset";

    const ControllerEvaluationSet& main = controller->GetMainSet();
    // The count is 1 because the entity's own transform is not among the bound ones; its values
    // are held apart, as entry 0 of rigInput.
    ASSERT_EQ(main.bindings->transformCount, 1);
    EXPECT_EQ(main.bindings->transforms[0].target, a);
    EXPECT_EQ(controller->GetEvaluationConstant().defaultValues->positions[0].y, 2.0f) << "a's position, bound";
    EXPECT_EQ(main.rigInput->transforms[0].scale.x, 1.0f) << "the root from the scene";
    // 1.5 is what a fresh run state gives for Speed. Other tests write 3.0 so that a kept state
    // and a rebuilt one can be told apart.
    EXPECT_EQ(SpeedOf(*controller), 1.5f);
}

TEST_F(AnimationControllerBindingTest, TheSameAssetAgainAndAnAssetWithoutDataChangeNothing)
{
    controller->SetController(asset);
    ASSERT_EQ(controller->GetGraphNode()->Parameters().SetFloat(Speed, 3.0f), ControllerStatus::Done);
    controller->SetController(asset);
    EXPECT_EQ(SpeedOf(*controller), 3.0f) << "not even a rebind";

    // An asset without a definition is refused with a single report that carries its name and
    // instance id, and the asset assigned before goes on playing with its parameters untouched.
    BoundTestAsset* empty = MakeAsset("Hollow", nullptr);
    ReportCapture capture;
    controller->SetController(empty);
    ASSERT_EQ(capture.Count(), 1u);
    EXPECT_EQ(capture.CountContaining({"Hollow"}), 1u);
    EXPECT_EQ(capture.Reports()[0].context, empty->GetInstanceId());
    EXPECT_EQ(controller->GetControllerAsset(), asset);
    EXPECT_EQ(SpeedOf(*controller), 3.0f);

    // An entity takes another path than the asset without data: it counts as no asset, so the
    // current one is let go instead of kept.
    controller->SetController(root) /* not an asset: none */;
    EXPECT_EQ(controller->GetControllerAsset(), nullptr);
    EXPECT_FALSE(controller->EnsureBound());
}

// Two outcomes of SetController are set against each other. An override that resolves to the
// controller already playing swaps the asset on the same node and keeps Speed at 3.0, while an
// unrelated definition restores the default pose and starts again at 1.5.
TEST_F(AnimationControllerBindingTest, AnOverrideOfTheSameControllerKeepsTheStateAndAnotherAssetWritesDefaultsFirst)
{
    controller->SetController(asset);
    ControllerGraphNode* node = controller->GetGraphNode();
    node->Parameters().SetFloat(Speed, 3.0f);

    auto* over = static_cast<ControllerOverride*>(
        ProduceObject(&ControllerOverride::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    assets.insert(assets.begin(), over);
    // The override names its controller by instance id, and this must be set before the assignment
    // below, as the comparison with the running controller depends on it.
    over->SetController(asset->GetInstanceId());
    controller->SetController(over);
    EXPECT_EQ(controller->GetControllerAsset(), over);
    EXPECT_EQ(controller->GetGraphNode(), node);
    EXPECT_EQ(node->GetController(), over);
    EXPECT_EQ(SpeedOf(*controller), 3.0f) << "the run state is kept";

    // As if the controller had written a pose: the unrelated asset puts a back first.
    controller->SetController(asset);
    // The binding has to stand before a is moved. The defaults hold a's pose from the scene, (1,
    // 2, 3), and the unrelated asset writes them over (9, 9, 9).
    ASSERT_TRUE(controller->EnsureBound());
    a->SetLocalPosition(Vector3f(9.0f, 9.0f, 9.0f));
    controller->SetController(MakeAsset("Runner", OneLayerDefinition(parts)));
    EXPECT_EQ(a->GetLocalPosition().x, 1.0f);
    EXPECT_EQ(a->GetLocalPosition().z, 3.0f);
    EXPECT_EQ(SpeedOf(*controller), 1.5f) << "a fresh run state";
}

TEST_F(AnimationControllerBindingTest, ResetStateWaitsWhileTheSceneIsWritten)
{
    controller->SetController(asset);
    ASSERT_TRUE(controller->EnsureBound());
    // While this flag is set both ResetState and HardRebind return without effect, so the set
    // being written from is not released midway.
    controller->SetWritingToScene(true);
    controller->ResetState();
    controller->HardRebind(false);
    EXPECT_TRUE(controller->GetMainSet().IsBound());
    EXPECT_EQ(asset->Users().Size(), 1u);
    controller->SetWritingToScene(false);
    // Clearing the flag does not make up for the ignored calls; a reset has to be asked for again.
    controller->ResetState();
    // A reset releases the whole set, so it is no longer even initialised. Reloaded assemblies go
    // less far: they leave the set initialised and drop just its bindings.
    EXPECT_FALSE(controller->GetMainSet().IsInitialised());
    EXPECT_EQ(asset->Users().Size(), 0u);
    EXPECT_TRUE(controller->EnsureBound()) << "bound again at the next use";
}

// Listens to a controller for its scope: each event and whether the bindings still stood.
class ResetWitness {
public:
    // The address of this object is registered as the user data, so the witness must stay where it
    // is until the destructor removes the same pair.
    explicit ResetWitness(AnimationController& heard) : controller(heard) { controller.AddEventCallback(&OnEvent, this); }
    ~ResetWitness() { controller.RemoveEventCallback(&OnEvent, this); }
    // A copy would have an address that was never registered, and its destructor would try to
    // remove that one.
    ResetWitness(const ResetWitness&) = delete;
    ResetWitness& operator=(const ResetWitness&) = delete;

    std::vector<std::pair<int32_t, bool>> events;

private:
    static void OnEvent(void* userData, NativeObject* object, int32_t eventCode)
    {
        auto* heard = static_cast<AnimationController*>(object);
        // The binding state is read during the callback, since after the reset returns it would be
        // false in every case.
        static_cast<ResetWitness*>(userData)->events.emplace_back(eventCode, heard->GetMainSet().IsBound());
    }

    // Held by reference and used in the destructor, so the controller has to outlive the witness.
    AnimationController& controller;
};

TEST_F(AnimationControllerBindingTest, ResetStateTellsTheListenersWhileTheBindingsStillStand)
{
    controller->SetController(asset);
    ASSERT_TRUE(controller->EnsureBound());
    // Created after EnsureBound, because binding sends a reset event too and that one would be
    // recorded first.
    ResetWitness witness(*controller);

    controller->SetWritingToScene(true);
    controller->ResetState();
    EXPECT_TRUE(witness.events.empty()) << "an ignored reset sends nothing";
    controller->SetWritingToScene(false);

    controller->ResetState();
    using Event = std::pair<int32_t, bool>;
    const int32_t reset = AnimationController::ResetEvent;
    // Exactly one entry also shows that the ignored reset is not replayed when the flag is
    // cleared; a replay would have added a second event.
    EXPECT_EQ(witness.events, (std::vector<Event>{{reset, true}})) << "sent before the main set is released";

    // The message travels through the asset's user list, which the reset has just emptied, so it
    // reaches nobody until EnsureBound links the controller again.
    asset->NotifyUsers(ControllerChangedMessage);
    EXPECT_EQ(witness.events.size(), 1u) << "the reset dropped the asset link";
    ASSERT_TRUE(controller->EnsureBound());
    asset->NotifyUsers(ControllerChangedMessage);
    // The rebind starts with a reset of its own, with nothing bound yet.
    EXPECT_EQ(witness.events, (std::vector<Event>{{reset, true}, {reset, false}, {reset, true}}));
}

TEST_F(AnimationControllerBindingTest, BindingTheOutputToAnotherGraphsNodeGivesUpTheOwnNodeAndTheAsset)
{
    controller->SetController(asset);
    // Assigning the asset is enough to create the own node; EnsureBound has not been called yet.
    ASSERT_NE(controller->GetGraphNode(), nullptr);
    MixerNode* other = NewLabelled<MixerNode>(PlaybackLabels::Records);
    controller->BindOutput(other, 0);
    EXPECT_EQ(controller->GetGraphNode(), nullptr);
    EXPECT_EQ(controller->GetControllerAsset(), nullptr);
    EXPECT_EQ(controller->GetOutput().Node(), other);
    EXPECT_EQ(asset->Users().Size(), 0u);
    controller->BindOutput(other, 0);
    EXPECT_EQ(controller->GetOutput().Node(), other) << "already the output: nothing";
    PlaybackSystem::Get()->RequestNodeDestroy(other);
}

TEST_F(AnimationControllerBindingTest, ChangingOrDestroyingAnAssetResetsEveryControllerThatPlaysIt)
{
    Entity* second = Entity::CreateWithComponents("second", {"Transform"});
    AnimationController* other = AddController(second);
    for (AnimationController* playing : {controller, other}) {
        playing->SetController(asset);
        ASSERT_TRUE(playing->EnsureBound());
    }
    ASSERT_EQ(asset->Users().Size(), 2u);

    asset->NotifyUsers(ControllerChangedMessage);
    for (AnimationController* playing : {controller, other})
        EXPECT_FALSE(playing->GetMainSet().IsInitialised());
    // Both links are dropped in the course of the one NotifyUsers call, so the delivery has to
    // cope with users that leave while it runs.
    EXPECT_EQ(asset->Users().Size(), 0u);

    for (AnimationController* playing : {controller, other})
        ASSERT_TRUE(playing->EnsureBound());
    // Taken out of the fixture's list first, so that the list keeps no pointer to a destroyed
    // object.
    assets.erase(std::find(assets.begin(), assets.end(), asset));
    NativeObject::Destroy(asset);
    for (AnimationController* playing : {controller, other}) {
        EXPECT_FALSE(playing->GetMainSet().IsInitialised());
        // The node outlives its asset and is left without a controller, which is why EnsureBound
        // fails here though it succeeded after the mere change above.
        EXPECT_EQ(playing->GetGraphNode()->GetController(), nullptr);
        EXPECT_FALSE(playing->EnsureBound()) << "its asset is gone";
    }
    DestroyEntityHierarchy(second);
}

TEST_F(AnimationControllerBindingTest, ReloadedScriptAssembliesDropTheBindingsUntilTheNextUse)
{
    controller->SetController(asset);
    ASSERT_TRUE(controller->EnsureBound());
    GlobalCallbacks::Get().Invoke<GlobalList::AssembliesLoaded>();
    EXPECT_TRUE(controller->GetMainSet().IsInitialised());
    EXPECT_FALSE(controller->GetMainSet().IsBound());
    // The evaluation constant is cleared together with the bindings, so it keeps no pointer to a
    // layout that went with them.
    EXPECT_EQ(controller->GetEvaluationConstant().valueLayout, nullptr);
    ASSERT_TRUE(controller->EnsureBound());
    EXPECT_EQ(controller->GetMainSet().bindings->transforms[0].target, a);
}

TEST_F(AnimationControllerBindingTest, ParametersGoThroughTheControllerNodesOfTheOutput)
{
    // Starts at 7 so that the 0 written by the failed get is visible.
    float value = 7.0f;
    EXPECT_EQ(controller->SetFloat(Speed, 3.0f), ControllerStatus::NotBound);
    EXPECT_EQ(controller->GetFloat(Speed, value), ControllerStatus::NotBound);
    EXPECT_EQ(value, 0.0f) << "a failed get gives 0";

    controller->SetController(asset);
    EXPECT_EQ(controller->SetFloat(Speed, 3.0f), ControllerStatus::Done);
    EXPECT_EQ(controller->GetFloat(Speed, value), ControllerStatus::Done);
    EXPECT_EQ(value, 3.0f);
    EXPECT_EQ(controller->SetInteger(Speed, 1), ControllerStatus::WrongType);

    MixerNode* other = NewLabelled<MixerNode>(PlaybackLabels::Records);
    controller->BindOutput(other, 0);
    EXPECT_EQ(controller->SetFloat(Speed, 3.0f), ControllerStatus::NoNode) << "an output without controller nodes";
    // In the same state the setter answers NoNode and the getter NotBound; before an asset was
    // assigned both answered NotBound.
    EXPECT_EQ(controller->GetFloat(Speed, value), ControllerStatus::NotBound);
    PlaybackSystem::Get()->RequestNodeDestroy(other);
}

}  // namespace

namespace {

TEST_F(AnimationControllerBindingTest, TransformChangesOfTheEntityReachTheRootOfTheMainSet)
{
    controller->SetController(asset);
    ASSERT_TRUE(controller->EnsureBound());
    Transform* transform = root->GetTransform();
    const Vector3f moved(4.0f, 5.0f, 6.0f);
    const Quaternionf turned(0.0f, 0.6f, 0.0f, 0.8f);
    const Vector3f scaled(2.0f, 2.0f, 2.0f);
    // Sends the message by hand with a chosen mask, so each combination of changed parts can be
    // tried without moving the transform again.
    const auto send = [&](uint32_t mask) {
        MessageData data = MessageData::Integer(GetNonObjectTypeRecord(NonObjectTypeId::Integer), int32_t(mask));
        root->SendMessage(TransformChangedMessage, &data);
    };
    // Points into the main set, so it may not be used once ResetState below has released that set.
    TrsTransform& rootOfSet = controller->GetMainSet().rigInput->transforms[0];
    transform->SetLocalPose(moved, turned, scaled);
    // Bit 1 selects the position, 2 the rotation and 8 the scale, and they combine: 11 = 8 + 2 + 1
    // copies all three. 16 stands for a bit that concerns none of them.
    const struct {
        uint32_t mask;
        bool position, rotation, scale;
    } cases[] = {{1, true, false, false}, {2, false, true, false}, {3, true, true, false}, {8, false, false, true},
                 {11, true, true, true}, {16, false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        // Put back before each case to values that differ from the pose, so a part copied by an
        // earlier case cannot pass for one copied now.
        rootOfSet.position = {0.0f, 0.0f, 0.0f, 0.0f};
        rootOfSet.rotation = {0.0f, 0.0f, 0.0f, 1.0f};
        rootOfSet.scale = {1.0f, 1.0f, 1.0f, 1.0f};
        send(c.mask);
        EXPECT_EQ(rootOfSet.position.x, c.position ? moved.x : 0.0f);
        EXPECT_EQ(rootOfSet.position.z, c.position ? moved.z : 0.0f);
        EXPECT_FLOAT_EQ(rootOfSet.rotation.y, c.rotation ? turned.y : 0.0f);
        EXPECT_FLOAT_EQ(rootOfSet.scale.y, c.scale ? scaled.y : 1.0f);
    }
    controller->ResetState();
    // Mask 3 would copy position and rotation into a standing set; here the handler must notice
    // that there is none, and must not create one.
    send(3);
    EXPECT_FALSE(controller->GetMainSet().IsInitialised()) << "a released set is left alone";
}

TEST_F(AnimationControllerBindingTest, AnUnboundControllerCountsNoClips)
{
    ClipStatistics statistics;
    // A leftover count shows that the statistics are overwritten, not added to: 7 has to become 0
    // even when nothing is bound.
    statistics.totalCurves = 7;
    controller->GetClipStatistics(statistics);
    EXPECT_EQ(statistics.totalCurves, 0u);
    EXPECT_EQ(statistics.runtimeSize, 0u);
    EXPECT_NE(std::string(controller->GetStatisticsText().c_str()).find("not bound"), std::string::npos);
    controller->SetController(asset);
    // No EnsureBound comes before this, so asking for the text does the binding itself. The line
    // break in the searched text ends the number, so the count is exactly 0.
    EXPECT_NE(std::string(controller->GetStatisticsText().c_str()).find("Clips: 0\n"), std::string::npos)
        << "bound on asking, with the asset's clips: none";
}

}  // namespace
