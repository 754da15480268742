// The controller graph node: the records and nodes it builds for an asset's definition, its
// report of an asset without one, its rebuild for a new definition and its parameters.

#include "modules/animation/controller/controller_graph_node.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>
#include <utility>

#include "core/hash/crc32.h"
#include "core/memory/labelled_new.h"
#include "modules/animation/binding/animation_asset.h"
#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/controller/clip_node.h"
#include "modules/animation/controller/controller_asset.h"
#include "modules/animation/controller/controller_parameters.h"
#include "modules/animation/controller/layer_mixer_node.h"
#include "modules/animation/controller/mixer_node.h"
#include "modules/animation/controller/pose_snapshot_node.h"
#include "modules/animation/playback/graph_frame_data.h"
#include "modules/animation/playback/playback_labels.h"
#include "modules/animation/playback/playback_system.h"
#include "modules/animation/runtime/animation_constants.h"
#include "modules/animation/runtime/blend_tree_weights.h"
#include "modules/animation/runtime/controller_assembly.h"
#include "modules/animation/runtime/controller_definition.h"
#include "modules/animation/runtime/controller_run_state.h"
#include "modules/animation/runtime/state_machine_records.h"
#include "modules/animation/runtime/value_set_ops.h"
#include "objects/native_class_registration.h"
#include "serialize/blob/blob_allocation.h"
#include "tests/modules/animation/runtime/state_machine_test_support.h"
#include "tests/serialize/blob/blob_test_records.h"
#include "tests/support/engine_test_libraries.h"
#include "tests/support/report_capture.h"

namespace {

using BlobTest::BumpAllocator;

// An asset that plays whatever definition the test gives it.
class TestControllerAsset : public ControllerAsset {
public:
    static constexpr int32_t PersistentId = 1193;
    // Filled in by RegisterClass; the fixture hands this record to ProduceObject, so registration
    // has to come first.
    static inline TypeRecord typeRecord{};
    static void RegisterClass() { RegisterNativeClass<TestControllerAsset, ControllerAsset>("TestControllerAsset"); }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    TestControllerAsset(MemoryLabel label, CreateMode mode) : ControllerAsset(label, mode) {}

    // The argument is ignored and the stored pointer returned. It is null until a test sets it,
    // which is the case of an asset without data.
    const ControllerDefinition* GetControllerDefinition(bool) override { return definition; }
    const DynamicArray<ObjectRef>& GetClips() override { return clips; }
    bool GetFlag() override { return true; }
    // Returns the first text stored under the hash, or an empty string when there is none.
    CoreString GetText(uint32_t hash) override
    {
        for (const auto& [key, text] : texts)
            if (key == hash)
                return CoreString(text.c_str());
        return CoreString();
    }

    // Not owned. Definitions lie in the fixture's allocator, and assigning another one is how a
    // test gives the same asset new data.
    const ControllerDefinition* definition = nullptr;
    std::vector<std::pair<uint32_t, std::string>> texts;
    DynamicArray<ObjectRef> clips{Label68};
};

template <class T>
T* New(BlobAllocator& allocator)
{
    // The object is built in place in the allocator's memory and value-initialised, so fields of
    // these records that a test does not set start out zero or at their defaults. The memory
    // belongs to the allocator; nothing here deletes the object.
    return new (allocator.Allocate(sizeof(T), 16)) T();
}

const uint32_t Speed = Crc32OfCString("Speed");
const uint32_t Jump = Crc32OfCString("Jump");

// One state machine of two motion sets and states "A" (clip 0, clip 1) and "B" (a three-leaf
// tree in slot 0); layer 0 plays motion set 0, layer 1 motion set 1, additively. A float
// parameter and a trigger.
ControllerDefinition* TwoLayerDefinition(BlobAllocator& allocator, uint32_t defaultState)
{
    auto* machine = New<StateMachineDefinition>(allocator);
    // One tree slot per motion set: slot 0 serves layer 0 and slot 1 layer 1.
    machine->treeSlotCount = 2;
    machine->defaultState = defaultState;
    auto* states = static_cast<OffsetPtr<StateDefinition>*>(
        OffsetPtrArray::AllocateIndices(RefOf(machine->states, &allocator), 2));
    for (uint32_t index = 0; index < 2; ++index) {
        StateDefinition* state = StateDefinition::New(allocator);
        states[index].Set(state);
        auto* slots =
            static_cast<int32_t*>(OffsetPtrArray::AllocateWords(RefOf(state->blendTreeIndices, &allocator), 2));
        slots[0] = 0;
        // Slot i names the tree that motion set i plays in this state. State 0 maps its two sets
        // to trees 0 and 1, whereas state 1 has -1 for the second, so motion set 1 has no tree
        // index there.
        slots[1] = index == 0 ? 1 : -1;
        auto* trees = static_cast<OffsetPtr<BlendTreeDefinition>*>(
            OffsetPtrArray::AllocateIndices(RefOf(state->blendTrees, &allocator), 2));
        trees[0].Set(BlendTree::CreateSingleClip(0, allocator));
        trees[1].Set(BlendTree::CreateSingleClip(1, allocator));
    }
    StateMachineDefinition* machines[1] = {machine};
    // Both layers name machine 0 and differ only in the motion set, 0 and 1. They therefore share
    // one run state, which the weight and cross-fade tests depend on.
    LayerDefinition* layers[2] = {LayerDefinition::Create(0, 0, allocator), LayerDefinition::Create(0, 1, allocator)};
    // Makes the second layer additive; the weight test reads it back from the mixer's layer
    // settings as 1, against 0 for the first.
    layers[1]->valueD = 1;
    auto* layout = New<ValueSetLayout>(allocator);
    auto* descriptors = static_cast<ValueDescriptor*>(
        OffsetPtrArray::AllocateZeroed(RefOf(layout->descriptors, &allocator), 2, sizeof(ValueDescriptor), 4));
    // The last number counts within the storage of the value's own type, so both are 0: Speed
    // lives in floats[0], and Jump is the first trigger.
    descriptors[0] = ValueDescriptor{Speed, ValueType::Float, 0};
    descriptors[1] = ValueDescriptor{Jump, ValueType::Trigger, 0};
    // The set is created from the layout, so the descriptors must be complete before this line;
    // the float slot written next exists because Speed was described above.
    ValueSet* defaults = ValueSets::Create(*layout, allocator);
    defaults->floats[0] = 1.5f;
    return ControllerDefinition::Assemble(2, layers, 1, machines, layout, defaults, allocator);
}

class ControllerGraphNodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        EngineTestLibrary animation;
        animation.registerClasses = [] {
            AnimationAsset::RegisterClass();
            AnimationClip::RegisterClass();
            ControllerAsset::RegisterClass();
            TestControllerAsset::RegisterClass();
        };
        options.libraries = {SerializeTestLibrary(), animation};
        startup.Start(EngineTestStage::ClassTransfers, std::move(options));
        PlaybackSystem::Create();
        asset = static_cast<TestControllerAsset*>(
            ProduceObject(&TestControllerAsset::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        // The name is set because the report about missing data is recognised by it.
        asset->SetName("Walker");
        node = NewLabelled<ControllerGraphNode>(PlaybackLabels::Records);
    }
    // The node goes first, while both the asset it was given and the playback system still exist.
    // Its destruction is requested and the stage run straight after, before the system is taken
    // down; the engine startup is stopped last.
    void TearDown() override
    {
        PlaybackSystem::Get()->RequestNodeDestroy(node);
        PlaybackSystem::Get()->RunStage(2);
        NativeObject::Destroy(asset);
        PlaybackSystem::DestroyInstance();
        startup.Stop();
    }

    EngineTestStartup startup;
    // Lives as long as the fixture, so a definition that a test replaces stays readable while the
    // node changes over to the next one.
    BumpAllocator parts{1 << 16};
    TestControllerAsset* asset = nullptr;
    ControllerGraphNode* node = nullptr;
};

TEST_F(ControllerGraphNodeTest, TheGraphHasALayerMixerAndPerLayerARootOfStateMixers)
{
    asset->definition = TwoLayerDefinition(parts, 0);
    node->SetController(asset);
    ASSERT_TRUE(node->IsValid());
    EXPECT_EQ(node->GetRestrictions(), ControllerGraphNode::OwnRestrictions);
    EXPECT_EQ(node->GetLayerCount(), 2u);
    ASSERT_EQ(node->GetInputCount(), 1);
    LayerMixerNode* layerMixer = node->GetLayerMixer();
    ASSERT_NE(layerMixer, nullptr);
    EXPECT_EQ(layerMixer->GetRestrictions(), ControllerGraphNode::BuiltRestrictions);
    ASSERT_EQ(layerMixer->GetInputCount(), 2);

    // Two single-clip trees in a state: one clip slot per state mixer.
    const uint32_t leafCapacity = node->GetWorkspace()->stateMachineWorkspaces[0]->leafCapacity;
    // This one number fixes the shape checked below: a state mixer has leafCapacity clip inputs
    // and one more for its snapshot, so 2 in all.
    ASSERT_EQ(leafCapacity, 1u);
    for (int32_t layer = 0; layer < 2; ++layer) {
        SCOPED_TRACE(layer);
        auto* root = dynamic_cast<MixerNode*>(layerMixer->GetInput(layer));
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(node->GetRoot(0, uint32_t(layer)), root) << "kept at the layer's motion set";
        EXPECT_EQ(root->GetRestrictions(), ControllerGraphNode::BuiltRestrictions);
        // Two inputs for state mixers and a last one for a pose snapshot. Only the first mixer
        // starts with weight, so a fresh layer plays what sits in slot 0.
        ASSERT_EQ(root->GetInputCount(), 3);
        EXPECT_EQ(root->GetInputWeight(0), 1.0f);
        EXPECT_EQ(root->GetInputWeight(1), 0.0f);
        EXPECT_EQ(root->GetInputWeight(2), 0.0f);
        EXPECT_NE(dynamic_cast<PoseSnapshotNode*>(root->GetInput(2)), nullptr);
        for (int32_t slot = 0; slot < 2; ++slot) {
            PlaybackNode* stateMixer = root->GetInput(slot);
            ASSERT_NE(dynamic_cast<MixerNode*>(stateMixer), nullptr);
            ASSERT_EQ(stateMixer->GetInputCount(), int32_t(leafCapacity) + 1);
            auto* clip = dynamic_cast<ClipNode*>(stateMixer->GetInput(0));
            ASSERT_NE(clip, nullptr);
            // Freshly built clips are stopped and weigh 0: the graph exists but contributes
            // nothing until an evaluation gives it clips and weights.
            EXPECT_EQ(clip->GetPlayState(), ControllerGraphNode::StoppedPlayState);
            EXPECT_EQ(clip->GetRestrictions(), ControllerGraphNode::BuiltRestrictions);
            EXPECT_EQ(stateMixer->GetInputWeight(0), 0.0f);
            EXPECT_NE(dynamic_cast<PoseSnapshotNode*>(stateMixer->GetInput(1)), nullptr);
            EXPECT_EQ(stateMixer->GetInputWeight(1), 0.0f);
        }
    }

    DynamicArray<AnimGraphNode*> nodes(LabelTempThread);
    node->CollectNodes(nodes);
    // The mixers, clips and snapshots built below the node are not listed; only the node itself is
    // collected.
    ASSERT_EQ(nodes.Size(), 1u);
    EXPECT_EQ(nodes[0], node);
}

TEST_F(ControllerGraphNodeTest, AnAssetWithoutDataIsReportedByNameAndBuildsNothing)
{
    ReportCapture capture;
    // The asset's definition is still null here, since no test data was assigned to it.
    node->SetController(asset);
    EXPECT_FALSE(node->IsValid());
    EXPECT_EQ(node->GetLayerCount(), 0u);
    EXPECT_EQ(node->GetInputCount(), 0);
    EXPECT_EQ(node->GetLayerMixer(), nullptr);
    ASSERT_EQ(capture.CountContaining({"Walker"}), 1u);
    EXPECT_EQ(capture.Reports()[0].mode, ReportMode::Error);
    // The report carries the asset's instance id as its context, not only the name in its text.
    EXPECT_EQ(capture.Reports()[0].context, asset->GetInstanceId());
    node->SetController(asset);
    EXPECT_EQ(capture.Count(), 1u) << "the same asset again does nothing";

    float value = 0.0f;
    ControllerGraphNode* nodes[1] = {node};
    // Parameter calls on such a node fail with a status of their own instead of touching run-state
    // memory that was not built.
    EXPECT_EQ(ControllerParameters::GetFloat(true, std::span<ControllerGraphNode* const>(nodes), Speed, value),
              ControllerStatus::NotInitialised);
}

TEST_F(ControllerGraphNodeTest, ANewDefinitionRebuildsFromTheDefaultsAndParametersReachTheValues)
{
    // The default state is 1, not 0, so that a later return to the default cannot be confused with
    // memory that was merely zeroed.
    asset->definition = TwoLayerDefinition(parts, 1);
    node->SetController(asset);
    ControllerGraphNode* nodes[1] = {node};
    const std::span<ControllerGraphNode* const> list(nodes);
    float value = 0.0f;
    EXPECT_EQ(ControllerParameters::GetFloat(true, list, Speed, value), ControllerStatus::Done);
    EXPECT_EQ(value, 1.5f) << "the definition's default";
    EXPECT_EQ(ControllerParameters::SetFloat(true, list, Speed, 4.0f), ControllerStatus::Done);
    // The new value goes into the node's own memory. The defaults are a separate set and keep
    // their 1.5, which is what the rebuild below starts from again.
    EXPECT_EQ(node->GetMemory()->values->floats[0], 4.0f);
    node->GetMemory()->stateMachineRunStates[0]->currentState = 0;

    // Equal in content but at another address: what counts is that the run state is made anew, not
    // that anything in the data differs.
    asset->definition = TwoLayerDefinition(parts, 1);
    node->Rebuild();
    ASSERT_TRUE(node->IsValid());
    EXPECT_EQ(node->GetMemory()->stateMachineRunStates[0]->currentState, 1) << "back in the default state";
    EXPECT_EQ(ControllerParameters::GetFloat(true, list, Speed, value), ControllerStatus::Done);
    EXPECT_EQ(value, 1.5f);
    ASSERT_NE(node->GetLayerMixer(), nullptr);
    EXPECT_EQ(node->GetLayerMixer()->GetInputCount(), 2);
    EXPECT_EQ(node->GetInputCount(), 1) << "the old graph is gone, the new one in slot 0";
    // Runs the stage that TearDown also runs after a destroy request, here following the
    // replacement of the old graph.
    PlaybackSystem::Get()->RunStage(2);
}

TEST_F(ControllerGraphNodeTest, LayerZeroWeighsFullyAndTheOthersByTheirMotion)
{
    asset->definition = TwoLayerDefinition(parts, 0);
    node->SetController(asset);
    ControllerRunState& memory = *node->GetMemory();
    // The weights belong to machine 0, which both layers share, and are indexed by motion set;
    // layer 1 plays set 1 and so reads entry 1.
    auto& motionSetWeights = memory.stateMachineRunStates[0]->motionSetWeights;
    struct Case {
        float layer0, layer1, motionSet1, expected1;
    };
    // The weight of layer 1 is its own weight times that of its motion set: 1 × 0 = 0, 1 × 0.5 =
    // 0.5 and 0.5 × 0.5 = 0.25. These products are exact in binary, so plain equality is enough.
    // The 0.3 and 0 stored for layer 0 must have no effect.
    for (const Case& c : {Case{0.3f, 1.0f, 0.0f, 0.0f}, Case{0.0f, 1.0f, 0.5f, 0.5f}, Case{0.0f, 0.5f, 0.5f, 0.25f}}) {
        memory.layerWeights[0] = c.layer0;
        memory.layerWeights[1] = c.layer1;
        motionSetWeights[1] = c.motionSet1;
        node->ApplyLayerWeights();
        LayerMixerNode& layerMixer = *node->GetLayerMixer();
        EXPECT_EQ(layerMixer.GetInputWeight(0), 1.0f) << "layer 0 whatever its stored weight";
        EXPECT_EQ(layerMixer.GetInputWeight(1), c.expected1);
        EXPECT_EQ(layerMixer.GetLayerSettings(0)->additive, 0);
        EXPECT_EQ(layerMixer.GetLayerSettings(1)->additive, 1);
    }
}

TEST_F(ControllerGraphNodeTest, OnlyConsumedTriggersAreReset)
{
    asset->definition = TwoLayerDefinition(parts, 0);
    node->SetController(asset);
    ControllerGraphNode* nodes[1] = {node};
    const std::span<ControllerGraphNode* const> list(nodes);
    uint8_t jump = 0;
    ASSERT_EQ(ControllerParameters::SetTrigger(true, list, Jump), ControllerStatus::Done);
    // Nothing has been evaluated yet, so no transition can have used the trigger and this call
    // must leave it alone.
    node->ResetConsumedTriggers();
    EXPECT_EQ(ControllerParameters::GetBool(true, list, Jump, jump), ControllerStatus::Done);
    EXPECT_EQ(jump, 1) << "a trigger no transition consumed stays set";
    ASSERT_NE(node->GetWorkspace()->triggerFlags, nullptr);
    // Marks the trigger as consumed by hand, in place of a transition. The reset then has to clear
    // both the parameter and this mark; a mark left behind would wipe the trigger the next time it
    // is set.
    node->GetWorkspace()->triggerFlags[0] = 1;
    node->ResetConsumedTriggers();
    ControllerParameters::GetBool(true, list, Jump, jump);
    EXPECT_EQ(jump, 0);
    EXPECT_EQ(node->GetWorkspace()->triggerFlags[0], 0);
}

TEST_F(ControllerGraphNodeTest, PackedStatesRestoreInPlaceOrIntoANewBlock)
{
    asset->definition = TwoLayerDefinition(parts, 0);
    node->SetController(asset);
    ControllerGraphNode* nodes[1] = {node};
    const std::span<ControllerGraphNode* const> list(nodes);
    float value = 0.0f;
    // A null source is refused even though the size given is not zero.
    EXPECT_FALSE(node->RestoreState(nullptr, 64)) << "no packed state";
    ControllerParameters::SetFloat(true, list, Speed, 2.0f);
    node->GetMemory()->stateMachineRunStates[0]->currentState = 1;

    // Packing puts the run state into one block whose size the node reports. The node goes on
    // using the packed state, so the current state and the parameters read the same afterwards.
    ASSERT_TRUE(node->SaveState());
    const uint32_t size = node->GetPackedMemorySize();
    ASSERT_GT(size, 0u);
    EXPECT_EQ(node->GetMemory()->stateMachineRunStates[0]->currentState, 1u);
    EXPECT_EQ(ControllerParameters::GetFloat(true, list, Speed, value), ControllerStatus::Done);
    EXPECT_EQ(value, 2.0f);
    // Sixteen zero bytes follow the packed state, so the same buffer can also be offered as a
    // larger one further down.
    std::vector<uint8_t> saved(size + 16, 0);
    // A plain byte copy is enough, because the packed block refers to its own parts by offsets and
    // not by addresses.
    std::memcpy(saved.data(), node->GetMemory(), size);

    // The same size: copied into the current block.
    ControllerRunState* block = node->GetMemory();
    // Changes the live value after the copy was taken, so that reading 2 again proves the restore
    // and not a leftover.
    ControllerParameters::SetFloat(true, list, Speed, 5.0f);
    ASSERT_TRUE(node->RestoreState(saved.data(), size));
    // The block keeps its address when the sizes match, so pointers to it taken before the restore
    // still hold. After a restore of a different size they must be fetched again.
    EXPECT_EQ(node->GetMemory(), block);
    EXPECT_EQ(node->GetMemory()->flag, 1) << "the restored state skips its next evaluation";
    ControllerParameters::GetFloat(true, list, Speed, value);
    EXPECT_EQ(value, 2.0f);

    // Larger than the current block: a new block replaces it, with every offset valid.
    ControllerParameters::SetFloat(true, list, Speed, 7.0f);
    // Offering 16 bytes more than the current block holds rules out copying in place. The packed
    // size afterwards is the size passed in, padding included.
    ASSERT_TRUE(node->RestoreState(saved.data(), size + 16));
    EXPECT_EQ(node->GetPackedMemorySize(), size + 16);
    EXPECT_EQ(node->GetMemory()->stateMachineRunStates[0]->currentState, 1u);
    ControllerParameters::GetFloat(true, list, Speed, value);
    EXPECT_EQ(value, 2.0f);

    // Less than one record: refused, the state kept.
    EXPECT_FALSE(node->RestoreState(saved.data(), 4));
    // A refused restore must leave the earlier block in use, so the size is still that of the last
    // successful one.
    EXPECT_EQ(node->GetPackedMemorySize(), size + 16);
    node->Rebuild();
    EXPECT_EQ(node->GetPackedMemorySize(), 0u) << "a rebuild frees the packed state and makes a live one";
}

// Layers 1 and 2 run machines 1 and 2, each leaving state 0 for state 1 when Jump is set;
// layer 0 runs machine 0, which stays.
ControllerDefinition* TriggeredLayersDefinition(BlobAllocator& allocator)
{
    StateMachineTest::Builder build{allocator};
    StateMachineTest::Parameters parameters(allocator, {{Jump, ValueType::Trigger}});
    StateMachineDefinition* machines[3];
    // This machine has a single state and no transition, so it cannot consume the trigger and
    // gives layer 0 nothing to react to.
    machines[0] = build.Machine({build.State(Crc32OfCString("Still"), -1)});
    for (int i = 1; i < 3; ++i) {
        // The first argument is the target: state 1 of the machine, under the one condition that
        // Jump is true.
        TransitionDefinition* jump =
            build.Transition(1, {build.Condition(ConditionMode::BoolTrue, Jump)});
        machines[i] = build.Machine({build.State(Crc32OfCString("Idle"), -1, {jump}), build.State(Crc32OfCString("Air"), -1)});
    }
    LayerDefinition* layers[3];
    for (uint32_t i = 0; i < 3; ++i) {
        // Every layer has a machine of its own and motion set 0, unlike the two-layer definition,
        // so each machine has to see the trigger for itself.
        layers[i] = LayerDefinition::Create(i, 0, allocator);
        layers[i]->defaultWeight = 1.0f;
    }
    ValueSet* defaults = ValueSets::Create(*parameters.layout, allocator);
    return ControllerDefinition::Assemble(3, layers, 3, machines, parameters.layout, defaults, allocator);
}

TEST_F(ControllerGraphNodeTest, ATriggerConsumedByOneLayerStillFiresTheNextAndIsFalseAfterwards)
{
    asset->definition = TriggeredLayersDefinition(parts);
    node->SetController(asset);
    ASSERT_TRUE(node->IsValid());
    StateMachineTest::FakeDispatcher dispatcher;
    // The node keeps a pointer to this local object, so it is cleared again at the end of the
    // test, before the object goes out of scope and TearDown destroys the node.
    node->SetDispatcher(&dispatcher);
    ControllerGraphNode* nodes[1] = {node};
    const std::span<ControllerGraphNode* const> list(nodes);
    ASSERT_EQ(ControllerParameters::SetTrigger(true, list, Jump), ControllerStatus::Done);

    // One evaluation covers all three layers. Clearing the trigger as soon as machine 1 had used
    // it would leave machine 2 without it, so the reset has to wait until the last layer is done.
    ASSERT_TRUE(node->EvaluateLayers(0.1f));
    ControllerRunState& memory = *node->GetMemory();
    for (uint32_t k = 1; k < 3; ++k) {
        SCOPED_TRACE(k);
        const StateMachineMemory& machine = *memory.stateMachineRunStates[k];
        EXPECT_TRUE(machine.inTransition != 0 || machine.currentState == 1) << "the trigger reached this layer";
        EXPECT_EQ(machine.nextState, 1);
    }
    // Starts at 1, so a read that failed to store anything would not look like a cleared trigger.
    uint8_t jump = 1;
    ControllerParameters::GetBool(true, list, Jump, jump);
    EXPECT_EQ(jump, 0) << "consumed: false after the frame";
    EXPECT_EQ(node->GetLayerMixer()->GetInputWeight(0), 1.0f);

    // A controller destroyed by a behaviour stops the layers at once.
    dispatcher.alive = false;
    EXPECT_FALSE(node->EvaluateLayers(0.1f));
    node->SetDispatcher(nullptr);
}

TEST_F(ControllerGraphNodeTest, UpdatesMarkTheFirstEvaluationRebuildForANewDefinitionAndWaitWhenRestored)
{
    asset->definition = TriggeredLayersDefinition(parts);
    node->SetController(asset);
    // Left as constructed, it stands for a frame without a time step; the other one gets 0.1
    // seconds.
    GraphFrameData still;
    GraphFrameData moving;
    moving.time.seconds = 0.1;
    // An update without a time step does not count as the first evaluation, so the mark is still
    // open for the next frame.
    node->Update(still, false);
    EXPECT_EQ(node->GetFirstEvaluation(), StateMachine::FirstEvaluation::NotYet) << "no time step yet";
    node->Update(moving, false);
    EXPECT_EQ(node->GetFirstEvaluation(), StateMachine::FirstEvaluation::ThisFrame);
    // Moves the mark from ThisFrame to Done. It is a separate call, so ThisFrame stays readable
    // until the frame is closed.
    node->EndFirstFrame();
    EXPECT_EQ(node->GetFirstEvaluation(), StateMachine::FirstEvaluation::Done);

    // Another definition of the same asset: every layer back in its default state.
    node->GetMemory()->stateMachineRunStates[1]->currentState = 1;
    asset->definition = TriggeredLayersDefinition(parts);
    // No Rebuild call is needed here: the update itself notices that the asset now returns another
    // definition. The first-evaluation mark starts over with it, and is back at ThisFrame because
    // this frame has a time step.
    node->Update(moving, false);
    ASSERT_TRUE(node->IsValid());
    EXPECT_EQ(node->GetDefinition(), asset->definition);
    EXPECT_EQ(node->GetMemory()->stateMachineRunStates[1]->currentState, 0);
    EXPECT_EQ(node->GetFirstEvaluation(), StateMachine::FirstEvaluation::ThisFrame);

    // A restored state waits for a forced update.
    ASSERT_TRUE(node->SaveState());
    std::vector<uint8_t> saved(node->GetPackedMemorySize());
    std::memcpy(saved.data(), node->GetMemory(), saved.size());
    // Restoring also sets the flag that makes the state skip its next evaluation, which is what
    // holds back the unforced update below.
    ASSERT_TRUE(node->RestoreState(saved.data(), uint32_t(saved.size())));
    // The first-evaluation mark is kept in valueG, inside the run state, and so was saved and
    // restored as ThisFrame. It is set back by hand to make visible whether an update runs.
    node->GetMemory()->valueG = StateMachine::FirstEvaluation::NotYet;
    node->Update(moving, false);
    EXPECT_EQ(node->GetFirstEvaluation(), StateMachine::FirstEvaluation::NotYet);
    node->Update(moving, true);
    EXPECT_EQ(node->GetFirstEvaluation(), StateMachine::FirstEvaluation::ThisFrame);
    PlaybackSystem::Get()->RunStage(2);
}

TEST_F(ControllerGraphNodeTest, LayerQueriesAndTheParameterList)
{
    // Without a controller: no warning, layer 0 weighs 1 and every other 0.
    {
        ReportCapture capture;
        EXPECT_EQ(node->GetLayerWeight(0), 1.0f);
        EXPECT_EQ(node->GetLayerWeight(1), 0.0f);
        EXPECT_EQ(node->FindLayerIndexByName("Base"), -1);
        EXPECT_EQ(capture.Count(), 0u);
    }

    ControllerDefinition* definition = TwoLayerDefinition(parts, 0);
    const std::string longName(200, 'x');
    // Only 127 characters go into the hash. The full name of 200 is cut to the same 127 and
    // matches, whereas 126 characters give another hash and find no layer.
    const uint32_t longHash = Crc32OfCString(longName.substr(0, 127).c_str());
    // indexC holds the hash of the layer's name, and it serves both directions: finding the index
    // by name and, through the asset's texts, the name by index.
    definition->layers[1]->indexC = longHash;
    asset->definition = definition;
    asset->texts = {{longHash, "Upper"}, {Speed, "Speed"}, {Jump, "Jump"}};
    node->SetController(asset);

    EXPECT_EQ(node->FindLayerIndexByName(longName.c_str()), 1) << "hashed from its first 127 bytes";
    EXPECT_EQ(node->FindLayerIndexByName(longName.substr(0, 126).c_str()), -1);
    EXPECT_EQ(node->GetLayerName(1), CoreString("Upper"));
    node->SetLayerWeight(1, 0.75f);
    // This is the weight stored for the layer, without the motion set's weight that
    // ApplyLayerWeights multiplies in.
    EXPECT_EQ(node->GetLayerWeight(1), 0.75f);
    EXPECT_TRUE(node->HasState(0, 0u)) << "the built states carry id 0";
    EXPECT_FALSE(node->HasState(0, Speed));
    EXPECT_FALSE(node->IsInTransition(1));
    {
        ReportCapture capture;
        // There are two layers, so 2 is the first index past the end; -1 checks the other side.
        // With a controller set, a bad index is reported, whereas the same queries before that
        // were silent.
        EXPECT_EQ(node->GetLayerWeight(2), 0.0f);
        EXPECT_FALSE(node->IsInTransition(-1));
        EXPECT_EQ(capture.Count(), 2u) << "one warning per invalid index";
        EXPECT_EQ(capture.Reports()[0].mode, ReportMode::Warning);
    }

    ControllerGraphNode::ParameterDescriptions parameters;
    node->GetParameters(parameters);
    // The list follows the order of the layout's descriptors, and the names come from the asset's
    // texts by hash.
    ASSERT_EQ(parameters.size(), 2u);
    EXPECT_EQ(parameters[0].name, CoreString("Speed"));
    EXPECT_EQ(parameters[0].type, ValueType::Float);
    EXPECT_EQ(parameters[0].defaultFloat, 1.5f);
    EXPECT_EQ(parameters[1].name, CoreString("Jump"));
    EXPECT_EQ(parameters[1].type, ValueType::Trigger);
    EXPECT_EQ(parameters[1].defaultBool, 0) << "a trigger has no default";
}

TEST_F(ControllerGraphNodeTest, CrossFadesQueueAPlayRequestUnlessTheCurrentStateIsToKeepPlaying)
{
    const uint32_t A = Crc32OfCString("A");
    const uint32_t B = Crc32OfCString("B");
    ControllerDefinition* definition = TwoLayerDefinition(parts, 0);
    // States are built without ids, so the two get theirs here, before the node builds from the
    // definition and searches it.
    definition->stateMachines[0]->states[0]->idA = A;
    definition->stateMachines[0]->states[1]->idA = B;
    asset->definition = definition;
    node->SetController(asset);
    StateMachineMemory& machine = *node->GetMemory()->stateMachineRunStates[0];
    // Cleared by hand, so that a 1 seen later can only have been set by a cross-fade.
    machine.startPending = 0;

    // State 0 is A and is the current one. Without an offset the request is dropped completely: no
    // pending start, and the stored request keeps state id 0.
    node->CrossFade(0, A, ControllerGraphNode::NoTimeOffset, 0.25f, 0.0f);
    EXPECT_EQ(machine.startPending, 0) << "no offset: the current state keeps playing";
    EXPECT_EQ(node->GetPlayRequest(0)->stateId, 0u);
    node->CrossFade(0, A, 0.0f, 0.25f, 0.0f);
    EXPECT_EQ(machine.startPending, 1) << "offset 0 restarts it";
    EXPECT_EQ(node->GetPlayRequest(0)->stateId, A);
    EXPECT_EQ(node->GetPlayRequest(0)->duration, 0.25f);

    // The offset 0.5 is a time and goes to remainder, leaving the normalised offset at 0, and
    // fixedTime records which form was used. B is found on layer 0, so its request replaces the
    // one for A.
    node->CrossFadeFixed(-1, B, 0.5f, 0.1f, 0.2f);
    const PlayRequest& request = *node->GetPlayRequest(0);
    EXPECT_EQ(request.stateId, B) << "layer -1: the first layer of motion set 0 with the state";
    EXPECT_EQ(request.normalizedOffset, 0.0f);
    EXPECT_EQ(request.remainder, 0.5f) << "a fixed offset is kept in seconds";
    EXPECT_EQ(request.fixedTime, 1);
    EXPECT_EQ(request.transitionTime, 0.2f);

    ReportCapture capture;
    // Layer 1 plays the machine of layer 0 with another motion set and has no state of its own to
    // change, so it cannot take a request.
    node->CrossFade(1, A, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(capture.CountContaining({"synchronised"}), 1u);
    node->CrossFade(-1, Crc32OfCString("C"), 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(capture.CountContaining({"No layer"}), 1u);
    EXPECT_EQ(node->GetPlayRequest(1)->stateId, 0u) << "refused requests queue nothing";
    // The failed search for C must not disturb what is already queued on layer 0.
    EXPECT_EQ(node->GetPlayRequest(0)->stateId, B);
}

TEST_F(ControllerGraphNodeTest, StateAndTransitionInfoReadTheRunStateOfTheStateAskedFor)
{
    ControllerDefinition* definition = TwoLayerDefinition(parts, 0);
    StateDefinition& a = *definition->stateMachines[0]->states[0];
    StateDefinition& b = *definition->stateMachines[0]->states[1];
    // Each id and value in this test is different, so a field copied from the wrong source shows
    // up as a wrong number.
    a.idA = 11, a.idB = 12, a.id = 13, a.idC = 14, a.speed = 0.5f, a.flagC = 1;
    b.idA = 21;
    TransitionDefinition* toB = TransitionDefinition::New(parts);
    toB->id = 31, toB->idD = 32, toB->idE = 33;
    // Gives state 0 a list of one transition, so that source 0 with index 0 leads to toB further
    // down.
    static_cast<OffsetPtr<TransitionDefinition>*>(OffsetPtrArray::AllocateIndices(RefOf(a.transitions, &parts), 1))[0]
        .Set(toB);
    asset->definition = definition;
    node->SetController(asset);
    StateMachineMemory& machine = *node->GetMemory()->stateMachineRunStates[0];
    machine.currentState = 0, machine.currentTime = 0.25f, machine.currentPeriod = 2.0f;
    machine.currentSpeedMultiplier = 3.0f;
    machine.nextState = 1, machine.nextTime = 0.125f, machine.nextPeriod = 4.0f, machine.nextSpeedMultiplier = 5.0f;
    machine.previousState = 1, machine.previousPeriod = 6.0f, machine.previousSpeedMultiplier = 7.0f;
    machine.inTransition = 0;

    StateInfoBlock info;
    // The last number but one picks the state by role: 0 is the current state, 1 the next and 2
    // the one being left behind by an interruption. Ids, loop and speed come from the definition,
    // while time, length and multiplier come from the run state.
    ASSERT_TRUE(node->GetStateInfoByKind(0, 0, info));
    EXPECT_EQ(info.stateIds[0], 11u);
    EXPECT_EQ(info.stateIds[1], 12u);
    EXPECT_EQ(info.stateIds[2], 13u);
    EXPECT_EQ(info.tagId, 14u);
    EXPECT_EQ(info.loop, 1);
    EXPECT_EQ(info.speed, 0.5f);
    EXPECT_EQ(info.normalizedTime, 0.25f);
    EXPECT_EQ(info.length, 2.0f);
    EXPECT_EQ(info.speedMultiplier, 3.0f);
    EXPECT_FALSE(node->GetStateInfoByKind(0, 1, info)) << "no next state outside a transition";
    EXPECT_FALSE(node->GetStateInfoByKind(0, 3, info));
    // This call takes a state index instead of a role. The machine has states 0 and 1, so 2 and -1
    // fall just outside.
    EXPECT_FALSE(node->GetStateInfo(0, 2, info)) << "past the states";
    EXPECT_FALSE(node->GetStateInfo(0, -1, info));
    ControllerGraphNode::TransitionInfo transition;
    EXPECT_FALSE(node->GetTransitionInfo(0, transition));

    machine.inTransition = 1;
    ASSERT_TRUE(node->GetStateInfoByKind(0, 1, info));
    EXPECT_EQ(info.stateIds[0], 21u);
    EXPECT_EQ(info.normalizedTime, 0.125f);
    EXPECT_EQ(info.length, 4.0f);
    EXPECT_EQ(info.speedMultiplier, 5.0f);
    // Current and next are now both state 0, which leaves state 1 only in the previous role. Its
    // length and multiplier are then 6 and 7 from the previous fields, and its time is a fixed
    // constant, since the run state is given no time for it.
    machine.nextState = 0;
    ASSERT_TRUE(node->GetStateInfoByKind(0, 2, info)) << "a state neither current nor next";
    EXPECT_EQ(info.stateIds[0], 21u);
    EXPECT_EQ(info.normalizedTime, AnimationConstants::kUnitWeight);
    EXPECT_EQ(info.length, 6.0f);
    EXPECT_EQ(info.speedMultiplier, 7.0f);

    // A transition of state 0's list, then a requested cross-fade.
    machine.transitionSource = 0, machine.transitionIndex = 0, machine.eventFlags = 9, machine.transitionTime = 0.4f;
    ASSERT_TRUE(node->GetTransitionInfo(0, transition));
    EXPECT_EQ(transition.ids[0], 31u);
    EXPECT_EQ(transition.ids[1], 32u);
    EXPECT_EQ(transition.ids[2], 33u);
    EXPECT_EQ(transition.fromAnyState, 0);
    EXPECT_EQ(transition.eventFlags, 9);
    EXPECT_EQ(transition.normalizedTime, 0.4f);
    // A requested cross-fade has no entry in the definition, so the source and index, though still
    // set, are not followed. The ids and event flags read 0 and it counts as coming from any
    // state; only the time still comes from the run state.
    machine.forcedTransition = 1;
    ASSERT_TRUE(node->GetTransitionInfo(0, transition));
    EXPECT_EQ(transition.ids[0], 0u);
    EXPECT_EQ(transition.fromAnyState, 1);
    EXPECT_EQ(transition.eventFlags, 0);
    EXPECT_EQ(transition.normalizedTime, 0.4f);

    ReportCapture capture;
    EXPECT_FALSE(node->GetStateInfoByKind(5, 0, info));
    EXPECT_FALSE(node->GetTransitionInfo(5, transition));
    EXPECT_EQ(capture.CountContaining({"Invalid layer index 5"}), 2u);
}

TEST_F(ControllerGraphNodeTest, ClipInfosWeighTheClipsOfTheStateMixerTheRootReads)
{
    asset->definition = TwoLayerDefinition(parts, 0);
    node->SetController(asset);
    MixerNode* root = node->GetRoot(0, 0);
    ASSERT_NE(root, nullptr);
    AnimationClip* walk = static_cast<AnimationClip*>(
        ProduceObject(&AnimationClip::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    AnimationClip* run = static_cast<AnimationClip*>(
        ProduceObject(&AnimationClip::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    // The current state plays walk at 0.5 in a root weighing it 0.75; the next run at 1.
    root->SetInputWeight(0, 0.75f);
    root->SetInputWeight(1, 0.25f);
    const std::pair<AnimationClip*, float> slots[2] = {{walk, 0.5f}, {run, 1.0f}};
    for (int32_t slot = 0; slot < 2; ++slot) {
        PlaybackNode* stateMixer = root->GetInput(slot);
        static_cast<ClipNode*>(stateMixer->GetInput(0))->SetClip(slots[slot].first);
        stateMixer->SetInputWeight(0, slots[slot].second);
    }
    StateMachineMemory& machine = *node->GetMemory()->stateMachineRunStates[0];
    DynamicArray<ControllerGraphNode::ClipInfo> infos(LabelTempThread);

    // The size is asserted first, because the next lines read element 0. A failed ASSERT leaves
    // only this lambda, not the test around it.
    const auto expectOnly = [&](AnimationClip* clip, float weight) {
        ASSERT_EQ(infos.Size(), 1u);
        EXPECT_EQ(infos[0].clipInstanceId, clip->GetInstanceId());
        EXPECT_FLOAT_EQ(infos[0].weight, weight);
    };
    ASSERT_TRUE(node->GetClipInfos(0, true, infos));
    expectOnly(walk, 0.75f * 0.5f);
    // The same array is passed again and must end up with one entry, so a call replaces the
    // earlier contents instead of adding to them.
    ASSERT_TRUE(node->GetClipInfos(0, false, infos));
    expectOnly(run, 0.25f);
    EXPECT_EQ(node->GetActiveClipCount(0, true), 1);

    // With a swap pending, the mixer that was filled for the next state already counts as the
    // current one, so asking for the current clips yields run from slot 1.
    machine.swapPending = 1;
    ASSERT_TRUE(node->GetClipInfos(0, true, infos)) << "the transition completed this frame";
    expectOnly(run, 0.25f);
    machine.swapPending = 0;
    machine.snapshotInUse = 1;
    EXPECT_FALSE(node->GetClipInfos(0, true, infos)) << "a snapshot stands in for the current state";
    machine.snapshotInUse = 0;
    root->GetInput(0)->SetInputWeight(0, 0.0f);
    // Finding no weighted clip still counts as success with an empty list. False is reserved for a
    // state whose clips cannot be told, such as the snapshot case above.
    ASSERT_TRUE(node->GetClipInfos(0, true, infos));
    EXPECT_EQ(infos.Size(), 0u) << "clips without weight are left out";
    EXPECT_EQ(node->GetActiveClipCount(0, true), 0);
    // The clip nodes live until TearDown, so they must let go of the clips before these are
    // destroyed.
    for (int32_t slot = 0; slot < 2; ++slot)
        static_cast<ClipNode*>(root->GetInput(slot)->GetInput(0))->SetClip(nullptr);
    NativeObject::Destroy(walk);
    NativeObject::Destroy(run);
}

TEST_F(ControllerGraphNodeTest, CurveDrivenParametersTakeTheEvaluatedValueOfTheirOwnType)
{
    asset->definition = TwoLayerDefinition(parts, 0);
    node->SetController(asset);
    // The evaluated values: a float 2.5 and an integer 4; Speed (a float) is driven by the
    // float, Jump (a trigger) by the integer.
    auto* layout = New<ValueSetLayout>(parts);
    auto* descriptors = static_cast<ValueDescriptor*>(
        OffsetPtrArray::AllocateZeroed(RefOf(layout->descriptors, &parts), 2, sizeof(ValueDescriptor), 4));
    descriptors[0] = ValueDescriptor{Crc32OfCString("speedCurve"), ValueType::Float, 0};
    descriptors[1] = ValueDescriptor{Crc32OfCString("jumpCurve"), ValueType::Integer, 0};
    ValueSet* values = ValueSets::Create(*layout, parts);
    values->floats[0] = 2.5f;
    values->integers[0] = 4;
    // The position is the parameter and the entry is the index of the evaluated value that drives
    // it: Speed takes value 0 and Jump value 1.
    int32_t map[2] = {0, 1};
    ControllerParameterSlots& slots = node->Parameters();
    // The slots point into this test's local array. They are reset at the end, before the array is
    // gone and the node is torn down.
    slots.curveIndices = map;
    slots.curveIndexCount = 2;

    node->ApplyCurveDrivenParameters(*layout, *values);
    float speed = 0.0f;
    // Starts at 1 so that the 0 expected below must have been stored by the read.
    uint8_t jump = 1;
    EXPECT_EQ(slots.GetFloat(Speed, speed), ControllerStatus::Done);
    EXPECT_EQ(speed, 2.5f);
    EXPECT_EQ(slots.GetBool(Jump, jump), ControllerStatus::Done);
    EXPECT_EQ(jump, 0) << "an integer does not drive a trigger";
    // A parameter with a curve behind it refuses values from outside and says so in its status,
    // since the next evaluation would overwrite them.
    EXPECT_EQ(slots.SetFloat(Speed, 1.0f), ControllerStatus::CurveDriven);

    // The map now claims one entry for two parameters, so it is ignored as a whole: the 9 set
    // below does not reach Speed, although entry 0 by itself would still be in range.
    slots.curveIndexCount = 1;
    values->floats[0] = 9.0f;
    node->ApplyCurveDrivenParameters(*layout, *values);
    slots.GetFloat(Speed, speed);
    EXPECT_EQ(speed, 2.5f) << "a map of another table's size is not used";
    slots.curveIndices = nullptr;
    slots.curveIndexCount = 0;
}

}  // namespace
