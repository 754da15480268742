/*
 * Checks a controller definition before use, creates its single records, and rewrites a state's
 * blend trees from clip ids to clip indices. The check runs from the definition down through state
 * machines, states, transitions, conditions and blend trees, and stops at the first problem. It
 * covers missing records and indices that point outside their arrays, so that code evaluating an
 * accepted definition can follow them. The New methods share one helper that allocates a record
 * and runs its Init.
 */
#include "modules/animation/runtime/controller_definition.h"

#include <new>

#include "core/containers/core_string.h"
#include "core/log/report.h"
#include "core/text/format_string.h"
#include "serialize/blob/blob_allocation.h"
#include "serialize/transfer_rename.h"

namespace {

// ===== Validation =====

class DefinitionCheck {
public:
    // Keeps the pointer and not a copy, so the owner's name must outlive the check.
    explicit DefinitionCheck(const char* owner) : owner(owner) {}

    // Checks the machines and then the layers that refer to them. A definition without layers or
    // machines passes.
    bool Definition(const ControllerDefinition& definition)
    {
        const uint32_t machineCount = definition.stateMachines.Size();
        for (uint32_t index = 0; index < machineCount; ++index) {
            const StateMachineDefinition* machine = definition.stateMachines[index].Get();
            if (machine == nullptr)
                return Fail(FormatString("state machine %u is missing", index).c_str());
            if (!Machine(*machine, index))
                return false;
            // Every state stores one entry per tree slot; a machine without states is bounded only
            // by the layers whose motion sets the slots are.
            if (machine->states.Size() == 0 && machine->treeSlotCount > definition.layers.Size())
                return Fail(FormatString("state machine %u has no states and %u tree slots for %u layers", index,
                                         machine->treeSlotCount, definition.layers.Size())
                                .c_str());
        }
        for (uint32_t index = 0; index < definition.layers.Size(); ++index) {
            const LayerDefinition* layer = definition.layers[index].Get();
            if (layer == nullptr)
                return Fail(FormatString("layer %u is missing", index).c_str());
            // With 2 state machines the valid indices are 0 and 1. Without any machine, every
            // layer is refused here.
            if (layer->stateMachineIndex >= machineCount)
                return Fail(FormatString("layer %u names state machine %u of %u", index, layer->stateMachineIndex,
                                         machineCount)
                                .c_str());
        }
        return true;
    }

private:
    // Answers false so that a check can report and refuse in one statement. The text is used at
    // once and not kept.
    bool Fail(const char* what)
    {
        ReportAt(FormatString("%s: its controller definition is refused: %s", owner, what).c_str(), ReportMode::Error);
        return false;
    }

    // A destination is one number with two meanings: below the base it is a state index, from the
    // base upward a selector index plus the base. Base + 1 means selector 1 and needs at least 2
    // selectors.
    bool Destination(uint32_t destination, const StateMachineDefinition& machine, const char* where)
    {
        const uint32_t base = ControllerConstants::SelectorDestinationBase;
        // The base is subtracted only on the branch where the destination has reached it, so the
        // unsigned difference cannot wrap.
        const bool valid = destination < base ? destination < machine.states.Size()
                                              : destination - base < machine.selectors.Size();
        if (valid)
            return true;
        return Fail(FormatString("%s leads to %u, past %u states and %u selectors", where, destination,
                                 machine.states.Size(), machine.selectors.Size())
                        .c_str());
    }

    // Checks that the conditions are present; their contents are not looked at. An empty list
    // passes.
    bool Conditions(const BlobArray<OffsetPtr<ConditionDefinition>>& conditions, const char* where)
    {
        for (uint32_t index = 0; index < conditions.Size(); ++index) {
            if (conditions[index].IsNull())
                return Fail(FormatString("condition %u of %s is missing", index, where).c_str());
        }
        return true;
    }

    // Here owner is the name of the list's holder, such as a state, and hides the member of the
    // same name. Fail still reports with the member.
    bool Transitions(const BlobArray<OffsetPtr<TransitionDefinition>>& transitions,
                     const StateMachineDefinition& machine, const char* owner)
    {
        for (uint32_t index = 0; index < transitions.Size(); ++index) {
            const TransitionDefinition* transition = transitions[index].Get();
            // The text is held in a local because its characters are passed to several calls
            // below; a temporary would be gone after the first statement.
            const CoreString where = FormatString("transition %u of %s", index, owner);
            if (transition == nullptr)
                return Fail(FormatString("%s is missing", where.c_str()).c_str());
            if (!Destination(transition->destination, machine, where.c_str()) ||
                !Conditions(transition->conditions, where.c_str()))
                return false;
        }
        return true;
    }

    bool State(const StateDefinition& state, const StateMachineDefinition& machine, const char* where)
    {
        if (!Transitions(state.transitions, machine, where))
            return false;
        // The slot count is kept once in the machine and again as the size of this array. They
        // must agree, or a slot valid for the machine could lie outside the state's array.
        if (state.blendTreeIndices.Size() != machine.treeSlotCount)
            return Fail(FormatString("%s has %u blend-tree slots where its state machine has %u", where,
                                     state.blendTreeIndices.Size(), machine.treeSlotCount)
                            .c_str());
        const uint32_t treeCount = state.blendTrees.Size();
        for (uint32_t slot = 0; slot < state.blendTreeIndices.Size(); ++slot) {
            const int32_t tree = state.blendTreeIndices[slot];
            // An empty slot has to be let through before the range test, which would refuse its
            // negative value.
            if (tree == ControllerConstants::NoBlendTree)
                continue;
            // The sign is tested before the cast, since a negative index would turn into a large
            // unsigned one and the report prints the signed number.
            if (tree < 0 || uint32_t(tree) >= treeCount)
                return Fail(FormatString("slot %u of %s names blend tree %d of %u", slot, where, tree, treeCount).c_str());
        }
        // Goes through all trees of the state, including those no slot names.
        for (uint32_t index = 0; index < treeCount; ++index) {
            const BlendTreeDefinition* tree = state.blendTrees[index].Get();
            if (tree == nullptr)
                return Fail(FormatString("blend tree %u of %s is missing", index, where).c_str());
            // The name handed on joins the owner with the place, in the form "owner, blend tree 0
            // of state 2 of state machine 1".
            if (!ValidateBlendTree(*tree, FormatString("%s, blend tree %u of %s", owner, index, where).c_str()))
                return false;
        }
        return true;
    }

    bool Machine(const StateMachineDefinition& machine, uint32_t machineIndex)
    {
        const uint32_t stateCount = machine.states.Size();
        // A machine without states has no valid default state, so the index is tested only when
        // there are states.
        if (stateCount != 0 && machine.defaultState >= stateCount)
            return Fail(FormatString("state machine %u starts in state %u of %u", machineIndex, machine.defaultState,
                                     stateCount)
                            .c_str());
        for (uint32_t index = 0; index < stateCount; ++index) {
            const StateDefinition* state = machine.states[index].Get();
            const CoreString where = FormatString("state %u of state machine %u", index, machineIndex);
            if (state == nullptr)
                return Fail(FormatString("%s is missing", where.c_str()).c_str());
            if (!State(*state, machine, where.c_str()))
                return false;
        }
        // The any-state list belongs to the machine and not to a state, but its destinations
        // follow the same numbering. The temporary text lives until the call has returned.
        if (!Transitions(machine.anyStateTransitions, machine,
                         FormatString("the any-state list of state machine %u", machineIndex).c_str()))
            return false;
        // Selector transitions are records of their own type, so Transitions cannot take them, and
        // the loop applies the same destination and condition checks itself.
        for (uint32_t index = 0; index < machine.selectors.Size(); ++index) {
            const SelectorStateDefinition* selector = machine.selectors[index].Get();
            if (selector == nullptr)
                return Fail(FormatString("selector %u of state machine %u is missing", index, machineIndex).c_str());
            for (uint32_t entry = 0; entry < selector->transitions.Size(); ++entry) {
                const SelectorTransitionDefinition* transition = selector->transitions[entry].Get();
                const CoreString where =
                    FormatString("transition %u of selector %u of state machine %u", entry, index, machineIndex);
                if (transition == nullptr)
                    return Fail(FormatString("%s is missing", where.c_str()).c_str());
                if (!Destination(transition->destination, machine, where.c_str()) ||
                    !Conditions(transition->conditions, where.c_str()))
                    return false;
            }
        }
        return true;
    }

    const char* owner;
};

}  // namespace

namespace {

// A record's storage at alignment 4 from the allocator, set up by its own Init; null when
// refused.
template <class R>
R* NewInitialised(BlobAllocator& allocator)
{
    // The alignment is raised to at least 4 even for a record that would accept less.
    auto* record = static_cast<R*>(AllocateBlobRecord(&allocator, sizeof(R), alignof(R) < 4 ? 4 : alignof(R)));
    if (record != nullptr)
        R::Init(*record);
    return record;
}

}  // namespace

TransitionDefinition* TransitionDefinition::New(BlobAllocator& allocator)
{
    return NewInitialised<TransitionDefinition>(allocator);
}

StateDefinition* StateDefinition::New(BlobAllocator& allocator) { return NewInitialised<StateDefinition>(allocator); }

LayerDefinition* LayerDefinition::New(BlobAllocator& allocator) { return NewInitialised<LayerDefinition>(allocator); }

// The indices are stored unchecked, because a layer does not know how many state machines there
// will be; the definition check compares stateMachineIndex later. Null means the allocation was
// refused.
LayerDefinition* LayerDefinition::Create(uint32_t stateMachineIndex, uint32_t indexB, BlobAllocator& allocator)
{
    LayerDefinition* layer = New(allocator);
    if (layer != nullptr) {
        layer->stateMachineIndex = stateMachineIndex;
        layer->indexB = indexB;
    }
    return layer;
}

// Fits the state's slot array to the number of lists, then replaces clip ids in the tree nodes by
// clip indices. It must run once per state: a second run would take the new indices for ids and
// might map them again.
void StateDefinition::ApplySlotClipLists(const BlobArray<SlotClipList>& lists, BlobAllocator* allocator)
{
    const uint32_t slotCount = lists.Size();
    // The stored slot count may exceed the indices read: a count past their storage would be
    // read beyond it, so the indices grow with -1 (no tree) in the new slots.
    if (slotCount > blendTreeIndices.Size()) {
        // The old pointer and size are taken first, because the allocation replaces what the array
        // holds. Indices 0, 1 grown to 3 slots become 0, 1, -1.
        const int32_t* old = blendTreeIndices.Data();
        const uint32_t kept = blendTreeIndices.Size();
        int32_t* grown = allocator != nullptr ? static_cast<int32_t*>(OffsetPtrArray::AllocateWords(
                                                    RefOf(blendTreeIndices, allocator), slotCount))
                                              : nullptr;
        // Without new storage the array is emptied, so its count cannot promise slots that do not
        // exist.
        if (grown == nullptr) {
            blendTreeIndices.count = 0;
            blendTreeIndices.data.SetNull();
        } else {
            for (uint32_t slot = 0; slot < slotCount; ++slot)
                grown[slot] = slot < kept ? old[slot] : ControllerConstants::NoBlendTree;
        }
    } else {
        // Shrinking just lowers the count; the storage stays and the extra indices are no longer
        // reached.
        blendTreeIndices.count = slotCount;
    }
    for (uint32_t tree = 0; tree < blendTrees.Size(); ++tree) {
        const BlendTreeDefinition* definition = blendTrees[tree].Get();
        if (definition == nullptr)
            continue;
        for (uint32_t node = 0; node < definition->NodeCount(); ++node) {
            BlendTreeNode* leaf = definition->nodes[node].Get();
            if (leaf == nullptr)
                continue;
            // The id is read once before the search, since clipIndex changes during it and a new
            // index could equal another id. With ids 7 and 9 and baseIndex 10, a node holding 9
            // gets 1 + 10 = 11. If several entries match, the last one wins; with no match the
            // node keeps its value.
            const uint32_t original = leaf->clipIndex;
            for (const SlotClipList& list : lists) {
                for (uint32_t position = 0; position < list.clipIds.Size(); ++position) {
                    if (list.clipIds[position] == original)
                        leaf->clipIndex = position + list.baseIndex;
                }
            }
        }
    }
}

namespace ControllerDefinitions {

void RegisterFormerFieldNames()
{
    // The pair of names is registered under StateDefinition's type name, so it concerns that
    // type's fields.
    TransferRename::RegisterRenamedField(StateDefinition::TypeName, ControllerField::IdD, ControllerField::IdB);
}

}  // namespace ControllerDefinitions

bool ValidateControllerDefinition(const ControllerDefinition& definition, const char* owner)
{
    // The check object lives for this one call. Since it stops at the first problem, a refused
    // definition may have more of them.
    return DefinitionCheck(owner).Definition(definition);
}
