/*
 * Lets a test assemble an animation state machine in memory, drive it and read back what it
 * reports. Definitions are built from the inside out: conditions go into transitions, transitions
 * into states or selectors, and those into a machine. The parameter values that conditions name by
 * id sit in a separate table, and the graph holds the nodes whose weights and clips a test can
 * look at. Records live in the caller's allocator, which has to outlive them, and nodes come from
 * the caller's factory; nothing here frees either.
 */
#pragma once
// Test support of the state machine: a fake behaviour dispatcher, a parameter table of chosen
// types, builders of states and transitions through the record creators, and the node graph
// the controller builds for one layer (per motion set a root of three inputs over two state
// mixers of clip slots and a snapshot, and a spare snapshot).

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "modules/animation/controller/clip_node.h"
#include "modules/animation/controller/mixer_node.h"
#include "modules/animation/controller/pose_snapshot_node.h"
#include "modules/animation/runtime/blend_tree_weights.h"
#include "modules/animation/runtime/state_machine.h"
#include "modules/animation/runtime/value_set_ops.h"
#include "serialize/blob/blob_allocation.h"
#include "tests/modules/animation/controller/anim_node_test_support.h"

namespace StateMachineTest {

// Keeps the messages in call order, so a test can compare whole sequences. Both answers are plain
// fields, so a test can switch them in the middle of a run.
struct FakeDispatcher final : BehaviourDispatcher {
    struct Message {
        uint32_t pathId;
        int32_t layer;
        uint32_t type;
    };
    bool alive = true;
    bool behaviours = true;
    // Run inside Notify (a script that destroys the controller, say).
    std::function<void()> onNotify;
    std::vector<Message> messages;

    bool IsAlive() const override { return alive; }
    bool HasBehaviours() const override { return behaviours; }
    void Notify(uint32_t pathId, int32_t layer, uint32_t type) override
    {
        // Stored before the callback runs, so a callback that reads the list finds its own message
        // at the end.
        messages.push_back({pathId, layer, type});
        if (onNotify)
            onNotify();
    }
};

// A parameter table {id, type, index by type} and its values.
struct Parameters {
    // Both records belong to the allocator passed to the constructor and are valid only as long as
    // its memory is.
    ValueSetLayout* layout = nullptr;
    ValueSet* values = nullptr;

    Parameters(BlobAllocator& allocator, const std::vector<std::pair<uint32_t, uint32_t>>& idsAndTypes)
    {
        layout = static_cast<ValueSetLayout*>(AllocateBlobRecord(&allocator, sizeof(ValueSetLayout), 4));
        auto* descriptors = static_cast<ValueDescriptor*>(OffsetPtrArray::AllocateZeroed(
            RefOf(layout->descriptors, &allocator), uint32_t(idsAndTypes.size()), sizeof(ValueDescriptor), 4));
        uint32_t floats = 0, integers = 0, bools = 0;
        for (size_t index = 0; index < idsAndTypes.size(); ++index) {
            const uint32_t type = idsAndTypes[index].second;
            // Indexes count per type, not per table: a float, a bool and a second float get
            // indexes 0, 0 and 1. Types other than float and integer share the bool counter, so
            // the table is meant for these three kinds.
            uint32_t& counter = type == ValueType::Float ? floats : type == ValueType::Integer ? integers : bools;
            descriptors[index] = ValueDescriptor{idsAndTypes[index].first, type, counter++};
        }
        // Comes after the descriptors are filled, because the value arrays are sized from them.
        values = ValueSets::Create(*layout, allocator);
    }
    // The id has to be one given to the constructor. The lookup answers -1 for an unknown id,
    // which the cast would turn into a huge index.
    const ValueDescriptor& Of(uint32_t id) const { return layout->descriptors[uint32_t(FindIdIn12ByteTable(layout, id))]; }
    // The setters do not compare types. An index has meaning only within the array of its own
    // type, so a float id belongs here and an integer id in SetInt.
    void SetFloat(uint32_t id, float value) { values->floats[Of(id).index] = value; }
    void SetInt(uint32_t id, int32_t value) { values->integers[Of(id).index] = value; }
    void SetBool(uint32_t id, bool value) { values->bools[Of(id).index] = value ? 1 : 0; }
    bool Bool(uint32_t id) const { return values->bools[Of(id).index] != 0; }
};

// Records built through the creators, kept in one arena.
struct Builder {
    // Held by reference, so the builder must not outlive the allocator. Records can be shared or
    // nested freely while the arena lives.
    BlobAllocator& allocator;

    ConditionDefinition* Condition(ConditionMode mode, uint32_t parameterId, float threshold = 0.0f)
    {
        auto* condition = static_cast<ConditionDefinition*>(AllocateBlobRecord(&allocator, sizeof(ConditionDefinition), 4));
        *condition = ConditionDefinition();
        condition->mode = uint32_t(mode);
        condition->parameterId = parameterId;
        condition->threshold = threshold;
        return condition;
    }
    void SetConditions(BlobArray<OffsetPtr<ConditionDefinition>>& array, const std::vector<ConditionDefinition*>& list)
    {
        // An empty list leaves the array as its record was created, without an allocation.
        if (list.empty())
            return;
        auto* elements = static_cast<OffsetPtr<ConditionDefinition>*>(
            OffsetPtrArray::AllocateIndices(RefOf(array, &allocator), uint32_t(list.size())));
        for (size_t index = 0; index < list.size(); ++index)
            elements[index].Set(list[index]);
    }
    TransitionDefinition* Transition(uint32_t destination, const std::vector<ConditionDefinition*>& conditions = {})
    {
        // Starts from the creator's own defaults; fields not assigned here or by the caller keep
        // them, and a test can still change them on the returned record.
        TransitionDefinition* transition = TransitionDefinition::New(allocator);
        transition->destination = destination;
        SetConditions(transition->conditions, conditions);
        return transition;
    }
    TransitionDefinition* ExitTransition(uint32_t destination, float exitTime, float duration)
    {
        // No conditions are passed, so the exit time is the one trigger this transition sets up.
        TransitionDefinition* transition = Transition(destination);
        transition->hasExitTime = 1;
        transition->exitTime = exitTime;
        transition->duration = duration;
        return transition;
    }
    SelectorStateDefinition* Selector(bool entry, uint32_t id, const std::vector<SelectorTransitionDefinition*>& list)
    {
        auto* selector = static_cast<SelectorStateDefinition*>(
            AllocateBlobRecord(&allocator, sizeof(SelectorStateDefinition), 4));
        *selector = SelectorStateDefinition();
        selector->kindFlag = entry ? 1 : 0;
        selector->id = id;
        // Allocates for an empty list too, with a count of zero, where SetConditions would return
        // early.
        auto* elements = static_cast<OffsetPtr<SelectorTransitionDefinition>*>(
            OffsetPtrArray::AllocateIndices(RefOf(selector->transitions, &allocator), uint32_t(list.size())));
        for (size_t index = 0; index < list.size(); ++index)
            elements[index].Set(list[index]);
        return selector;
    }
    SelectorTransitionDefinition* SelectorTransition(uint32_t destination,
                                                     const std::vector<ConditionDefinition*>& conditions = {})
    {
        auto* transition = static_cast<SelectorTransitionDefinition*>(
            AllocateBlobRecord(&allocator, sizeof(SelectorTransitionDefinition), 4));
        *transition = SelectorTransitionDefinition();
        transition->destination = destination;
        SetConditions(transition->conditions, conditions);
        return transition;
    }
    // A state playing clip index `clip` in motion set 0 (none for -1), named by id.
    StateDefinition* State(uint32_t id, int32_t clip, const std::vector<TransitionDefinition*>& transitions = {},
                           uint32_t motionSetCount = 1)
    {
        // One tree per motion set, null at first. Only set 0 can receive a clip, so a clip of 0 or
        // more needs a motionSetCount of at least 1.
        std::vector<BlendTreeDefinition*> trees(motionSetCount, nullptr);
        if (clip >= 0)
            trees[0] = BlendTree::CreateSingleClip(uint32_t(clip), allocator);
        StateDefinitionParts parts;
        // The parts borrow the caller's list and the local vector of trees; both stay alive until
        // Create returns.
        parts.transitions = transitions.data();
        parts.transitionCount = uint32_t(transitions.size());
        parts.blendTrees = trees.data();
        parts.motionSetCount = motionSetCount;
        // One id fills all three names, so a state can be looked up by whichever of them the code
        // under test uses.
        parts.nameId = parts.pathId = parts.fullPathId = id;
        return StateDefinition::Create(parts, allocator);
    }
    StateMachineDefinition* Machine(const std::vector<StateDefinition*>& states,
                                    const std::vector<TransitionDefinition*>& anyState = {},
                                    const std::vector<SelectorStateDefinition*>& selectors = {},
                                    uint32_t motionSetCount = 1, uint32_t defaultState = 0)
    {
        // The motion set count is passed on as given and not compared with that of the states, so
        // the caller has to use the same count in State and here.
        return StateMachineDefinition::Create(states.data(), uint32_t(states.size()), defaultState, anyState.data(),
                                              uint32_t(anyState.size()), selectors.data(), uint32_t(selectors.size()),
                                              motionSetCount, allocator);
    }
};

// The nodes of one layer: per motion set a root {current mixer, next mixer, spare snapshot},
// each state mixer `slots` clip nodes and a snapshot.
struct LayerGraph {
    struct Set {
        MixerNode* root = nullptr;
        MixerNode* mixers[2] = {nullptr, nullptr};
        PoseSnapshotNode* spare = nullptr;
    };
    // The two vectors run in parallel: roots[i] is sets[i].root, repeated as a contiguous array of
    // pointers.
    std::vector<Set> sets;
    std::vector<MixerNode*> roots;

    template <class MakeNode>
    LayerGraph(uint32_t motionSetCount, int32_t slots, MakeNode&& make)
    {
        for (uint32_t set = 0; set < motionSetCount; ++set) {
            Set entry;
            // The node type appears in no argument and cannot be deduced, so it is named
            // explicitly; the factory can be a lambda with a template parameter list.
            entry.root = make.template operator()<MixerNode>();
            // Iterates by reference, so that each new mixer is stored in the entry and not in a
            // copy.
            for (MixerNode*& mixer : entry.mixers) {
                mixer = make.template operator()<MixerNode>();
                for (int32_t slot = 0; slot < slots; ++slot)
                    AnimGraphNode::ConnectInput(make.template operator()<ClipNode>(), mixer, 0, -1);
                // Connected after the clips, which puts the snapshot behind them: with two slots
                // the clips are inputs 0 and 1 and the snapshot is input 2.
                AnimGraphNode::ConnectInput(make.template operator()<PoseSnapshotNode>(), mixer, 0, -1);
                AnimGraphNode::ConnectInput(mixer, entry.root, 0, -1);
            }
            entry.spare = make.template operator()<PoseSnapshotNode>();
            AnimGraphNode::ConnectInput(entry.spare, entry.root, 0, -1);
            // Runs once the three inputs are connected, so that each has a weight to set. The root
            // starts with no input contributing; weights inside the state mixers are left alone.
            for (int32_t slot = 0; slot < StateMachine::RootInputCount; ++slot)
                entry.root->SetInputWeight(slot, 0.0f);
            sets.push_back(entry);
            roots.push_back(entry.root);
        }
    }
    AnimGraphNode* At(uint32_t set, int32_t slot) const { return sets[set].root->FindInputWrapper(slot); }
    ClipNode* Clip(AnimGraphNode* mixer, int32_t slot) const
    {
        // Gives null when the input is not a clip node, as for the snapshot at index `slots`. The
        // mixer can come straight from At, as in Clip(At(0, 1), 0) for the first clip of the
        // second mixer.
        return dynamic_cast<ClipNode*>(mixer->FindInputWrapper(slot));
    }
};

}  // namespace StateMachineTest
