/*
 * Checks how a state leads to its blend trees and leaf clips, and how a controller definition and
 * its working records are built from separate parts. TwoStateMachine supplies the machine for all
 * the tests. The assembly tests build the parts first, assemble a definition that points to them,
 * create the run state, layer states and scratch from that definition, then release everything in
 * reverse. A count of live allocations taken before assembly shows that the releases free what the
 * builders took and leave the parts alone.
 */
#include "modules/animation/runtime/controller_assembly.h"

#include <gtest/gtest.h>

#include <new>

#include "modules/animation/runtime/blend_tree_weights.h"
#include "modules/animation/runtime/controller_run_state.h"
#include "modules/animation/runtime/state_machine_records.h"
#include "modules/animation/runtime/value_set_ops.h"
#include "serialize/blob/blob_allocation.h"
#include "tests/modules/animation/recording_blob_allocator.h"
#include "tests/serialize/blob/blob_test_records.h"

namespace {

using BlobTest::BumpAllocator;

template <class T>
T* New(BlobAllocator& allocator)
{
    // The record is built in place in the allocator's memory. No destructor is run for it, and the
    // memory stays with the allocator.
    return new (allocator.Allocate(sizeof(T), 16)) T();
}

// A root with two leaves: clip 5 and a leaf without a clip.
BlendTreeDefinition* ThreeNodeTree(BlobAllocator& allocator)
{
    auto* tree = New<BlendTreeDefinition>(allocator);
    // The array holds pointers that are still to be set, so the loop below gives each of them a
    // node.
    auto* nodes = static_cast<OffsetPtr<BlendTreeNode>*>(OffsetPtrArray::AllocateIndices(RefOf(tree->nodes, &allocator), 3));
    for (uint32_t index = 0; index < 3; ++index)
        nodes[index].Set(New<BlendTreeNode>(allocator));
    auto* children = static_cast<uint32_t*>(OffsetPtrArray::AllocateWords(RefOf(nodes[0]->children, &allocator), 2));
    // Children are named by their index in the tree's node list, not by clip.
    children[0] = 1;
    children[1] = 2;
    // Node 2 keeps its default clip index, which LeafClipsOfState later gives as -1.
    nodes[1]->clipIndex = 5;
    return tree;
}

// State 0 chooses the three-node tree in slot 0 and nothing in slot 1; state 1 chooses clip 7
// in slot 0 and clip 4 in slot 1.
StateMachineDefinition* TwoStateMachine(BlobAllocator& allocator)
{
    auto* machine = New<StateMachineDefinition>(allocator);
    // Each state gets two slot entries below to match this count.
    machine->treeSlotCount = 2;
    machine->defaultState = 1;
    auto* states = static_cast<OffsetPtr<StateDefinition>*>(OffsetPtrArray::AllocateIndices(RefOf(machine->states, &allocator), 2));
    // Rows are states, columns are slots, and values index the state's own trees. State 1 crosses
    // them: slot 0 takes tree 1 with clip 7, and slot 1 takes tree 0 with clip 4. A lookup that
    // confused slot and tree would return the wrong clip.
    const int32_t choices[2][2] = {{0, -1}, {1, 0}};
    for (uint32_t index = 0; index < 2; ++index) {
        StateDefinition* state = StateDefinition::New(allocator);
        states[index].Set(state);
        auto* slots = static_cast<int32_t*>(OffsetPtrArray::AllocateWords(RefOf(state->blendTreeIndices, &allocator), 2));
        slots[0] = choices[index][0];
        slots[1] = choices[index][1];
    }
    auto* first = static_cast<OffsetPtr<BlendTreeDefinition>*>(
        OffsetPtrArray::AllocateIndices(RefOf(states[0]->blendTrees, &allocator), 1));
    first[0].Set(ThreeNodeTree(allocator));
    auto* second = static_cast<OffsetPtr<BlendTreeDefinition>*>(
        OffsetPtrArray::AllocateIndices(RefOf(states[1]->blendTrees, &allocator), 2));
    second[0].Set(BlendTree::CreateSingleClip(4, allocator));
    second[1].Set(BlendTree::CreateSingleClip(7, allocator));
    return machine;
}

TEST(StateMachineRecordsTest, StatesChooseTheirTreesAndLeaves)
{
    // The allocator has to outlive the machine and the state references taken from it.
    BumpAllocator parts(1 << 16);
    StateMachineDefinition* machine = TwoStateMachine(parts);
    const StateDefinition& first = *machine->states[0];
    ASSERT_NE(BlendTreeForSelector(first, 0), nullptr);
    EXPECT_EQ(BlendTreeForSelector(first, 0)->NodeCount(), 3u);
    EXPECT_EQ(BlendTreeForSelector(first, 1), nullptr) << "an entry of -1 chooses no tree";
    EXPECT_EQ(BlendTreeForSelector(first, 2), nullptr) << "a slot past the state's entries";
    // State 0 has a single tree, so 4 is past its list. Writing through the const state works
    // because its array gives access to separate storage.
    first.blendTreeIndices[1] = 4;
    EXPECT_EQ(BlendTreeForSelector(first, 1), nullptr) << "a tree index past the state's trees";
    // The entry goes back to "no tree" because the checks below use the same machine.
    first.blendTreeIndices[1] = -1;

    int32_t clips[4] = {};
    // The root has children and is not counted, so the three-node tree gives two leaves. Slot 1
    // has no tree and adds none.
    ASSERT_EQ(StateMachine::LeafClipsOfState(*machine, 0, clips, 4), 2u);
    EXPECT_EQ(clips[0], 5);
    EXPECT_EQ(clips[1], -1) << "a leaf without a clip";
    // One clip is written but two are counted, so a caller can tell from the result that its array
    // was too small.
    ASSERT_EQ(StateMachine::LeafClipsOfState(*machine, 1, clips, 1), 2u) << "the count goes past the capacity";
    EXPECT_EQ(clips[0], 7) << "slot 0 chooses tree 1";
    // The machine has states 0 and 1, and an index past them gives no clips.
    EXPECT_EQ(StateMachine::LeafClipsOfState(*machine, 2, clips, 4), 0u);
    // The size is in nodes, not leaves: 3 for the tree of state 0 against the single-clip trees of
    // state 1.
    EXPECT_EQ(StateMachine::LargestChosenTree(*machine), 3u);
}

TEST(ControllerAssemblyTest, AssembledRecordsTakeTheDefinitionsCountsAndDefaults)
{
    // One allocator for the parts and the assembly: every offset between them fits.
    RecordingAllocator allocator;
    BlobAllocator& parts = allocator;
    // The second machine has no states, which lets the test check the empty case beside the full
    // one.
    StateMachineDefinition* machines[2] = {TwoStateMachine(parts), New<StateMachineDefinition>(parts)};
    machines[1]->defaultState = 4;
    LayerDefinition* layers[2] = {LayerDefinition::Create(0, 3, parts), LayerDefinition::Create(1, 0, parts)};
    ASSERT_NE(layers[0], nullptr);
    EXPECT_EQ(layers[0]->indexB, 3u);
    EXPECT_TRUE(layers[0]->flagA);
    EXPECT_FALSE(layers[0]->flagB);
    EXPECT_TRUE(layers[0]->mask.IsNull());
    // The weight has to be set before the run state is created, because that is when it is taken
    // over.
    layers[1]->defaultWeight = 0.25f;
    ValueSetLayout* layout = ValueSetLayouts::CreateSequential(parts, ValueType::Float, 3);
    ValueSet* defaults = ValueSets::Create(*layout, parts);
    defaults->floats[2] = 6.5f;
    // Counted after the last part and before the first assembled record, so the comparison at the
    // end covers the builders alone.
    const size_t partsLive = allocator.live.size();

    ControllerDefinition* definition =
        ControllerDefinition::Assemble(2, layers, 2, machines, layout, defaults, allocator);
    ASSERT_NE(definition, nullptr);
    ASSERT_EQ(definition->layers.Size(), 2u);
    // The definition points to the layers it was given and does not copy them, so the parts have
    // to live as long as the definition. The machines and the layout are held in the same way.
    EXPECT_EQ(definition->layers[1].Get(), layers[1]);
    EXPECT_EQ(definition->stateMachines[0].Get(), machines[0]);
    EXPECT_EQ(definition->valueLayout.Get(), layout);

    ControllerRunState* run = ControllerRunState::Create(*definition, allocator);
    ASSERT_NE(run, nullptr);
    ASSERT_EQ(run->layerWeights.Size(), 2u);
    EXPECT_EQ(run->layerWeights[0], 0.0f);
    EXPECT_EQ(run->layerWeights[1], 0.25f);
    ASSERT_EQ(run->stateMachineRunStates.Size(), 2u);
    // One weight for each of the machine's two tree slots.
    EXPECT_EQ(run->stateMachineRunStates[0]->motionSetWeights.Size(), 2u);
    // The start state is taken over as it stands, even for a machine without states.
    EXPECT_EQ(run->stateMachineRunStates[1]->currentState, 4u);
    ASSERT_FALSE(run->values.IsNull());
    EXPECT_EQ(run->values->floats[2], 6.5f) << "the values start from the definition's defaults";

    LayerStateSet* layerStates = LayerStateSet::Create(*definition, allocator);
    ASSERT_NE(layerStates, nullptr);
    EXPECT_EQ(layerStates->value, LayerStateSet::UnitValue);
    ASSERT_NE(layerStates->layers, nullptr);
    EXPECT_EQ(layerStates->layers[1].words[5], 0u);

    ControllerScratch* scratch = ControllerScratch::Create(*definition, allocator);
    ASSERT_NE(scratch, nullptr);
    EXPECT_EQ(scratch->stateMachineCount, 2u);
    // The layout holds three floats and nothing else.
    EXPECT_EQ(scratch->triggerFlags, nullptr) << "a layout without bools has no trigger flags";
    EXPECT_EQ(scratch->motionWeightCount, 2u);
    ASSERT_NE(scratch->stateMachineOutputs[0], nullptr);
    const StateMachineOutput& output = *scratch->stateMachineOutputs[0];
    EXPECT_EQ(output.currentStateCode, StateMachineOutput::NoEventCode);
    EXPECT_EQ(output.nextStateCode, StateMachineOutput::NoEventCode);
    EXPECT_EQ(output.rootMixerCount, 2u);
    // The capacity follows the tree's node count, so it is 3 although the tree has two leaves.
    EXPECT_EQ(scratch->stateMachineWorkspaces[0]->leafCapacity, 3u) << "the largest tree the states choose";
    // Without states no tree is chosen, and no room for leaves is needed.
    EXPECT_EQ(scratch->stateMachineWorkspaces[1]->leafCapacity, 0u);

    // The records were created from the definition, so they are released before it.
    ControllerScratch::Release(scratch, allocator);
    LayerStateSet::Release(layerStates, allocator);
    ControllerRunState::Release(run, allocator);
    // This releases what Assemble took; the layers, machines, layout and defaults are still live
    // afterwards.
    ControllerDefinition::ReleaseRoot(definition, allocator);
    // Releasing null has to be harmless. The calls come before the count so that it would show any
    // effect they had.
    ControllerScratch::Release(nullptr, allocator);
    LayerStateSet::Release(nullptr, allocator);
    ControllerRunState::Release(nullptr, allocator);
    ControllerDefinition::ReleaseRoot(nullptr, allocator);
    EXPECT_EQ(allocator.live.size(), partsLive) << "every release gives back all its builder took";
    EXPECT_EQ(allocator.strayFrees, 0);
}

TEST(ControllerAssemblyTest, BoolAndTriggerValuesGetOneFlagEach)
{
    RecordingAllocator allocator;
    BlobAllocator& parts = allocator;
    ValueSetLayout* layout = ValueSetLayouts::CreateSequential(parts, ValueType::Float, 5);
    // All five values start as floats. Changing two of them gives the layout one Bool and one
    // Trigger, and either kind calls for trigger flags.
    layout->descriptors[1].valueType = ValueType::Bool;
    layout->descriptors[3].valueType = ValueType::Trigger;
    StateMachineDefinition* machine = TwoStateMachine(parts);
    const size_t partsLive = allocator.live.size();
    // No layers and no default values are allowed, and their pointers may then be null.
    ControllerDefinition* definition = ControllerDefinition::Assemble(0, nullptr, 1, &machine, layout, nullptr, allocator);
    ControllerScratch* scratch = ControllerScratch::Create(*definition, allocator);
    ASSERT_NE(scratch->triggerFlags, nullptr);
    // The machine's workspace holds the same pointer and not a copy, so a trigger that a machine
    // consumes is consumed for the controller as well. The shared array still has to be freed just
    // once.
    EXPECT_EQ(scratch->stateMachineWorkspaces[0]->triggerFlags, scratch->triggerFlags)
        << "the machines consume the controller's triggers";
    LayerStateSet* layerStates = LayerStateSet::Create(*definition, allocator);
    EXPECT_EQ(layerStates->layers, nullptr) << "no layers, no layer records";
    LayerStateSet::Release(layerStates, allocator);
    ControllerScratch::Release(scratch, allocator);
    ControllerDefinition::ReleaseRoot(definition, allocator);
    // The two parts allocated before the count stay live, as in the test above.
    EXPECT_EQ(allocator.live.size(), partsLive);
}

}  // namespace
