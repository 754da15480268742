// The run-time builders of states and state machines (a controller made for one clip, test
// and tool controllers): blob records over records the caller keeps.

#include "modules/animation/runtime/controller_definition.h"
#include "modules/animation/runtime/skeleton_pose.h"
#include "serialize/blob/blob_allocation.h"

namespace {

// Points the elements of a new array at the given records; false when refused.
template <class T>
bool PointArrayAt(BlobArray<OffsetPtr<T>>& array, T* const* records, uint32_t count, BlobAllocator& allocator)
{
    // An empty list allocates nothing and counts as success, so records may be null when count is
    // 0.
    if (count == 0)
        return true;
    auto* elements = static_cast<OffsetPtr<T>*>(OffsetPtrArray::AllocateIndices(RefOf(array, &allocator), count));
    if (elements == nullptr)
        return false;
    // A null records pointer with a non-zero count still yields an array of that length, with
    // every element set to null.
    for (uint32_t index = 0; index < count; ++index)
        elements[index].Set(records != nullptr ? records[index] : nullptr);
    return true;
}

}  // namespace

// Builds a state in one pass: scalars first, then the transition array, then the two blend-tree
// arrays. The transitions and trees are pointed at, not copied, so the caller must keep them for
// as long as the state is used. Answers null when any allocation is refused, after giving back
// what was already taken.
StateDefinition* StateDefinition::Create(const StateDefinitionParts& parts, BlobAllocator& allocator)
{
    StateDefinition* state = New(allocator);
    if (state == nullptr)
        return nullptr;
    state->speed = parts.speed;
    state->speedParameterId = parts.speedParameterId;
    state->flagA = parts.propagated ? 1 : 0;
    state->flagB = parts.writeDefaultValues ? 1 : 0;
    state->mirror = parts.mirror ? 1 : 0;
    state->mirrorParameterId = parts.mirrorParameterId;
    state->cycleOffset = parts.cycleOffset;
    state->cycleOffsetParameterId = parts.cycleOffsetParameterId;
    // The name, path and full path ids are the keys FindStateById accepts; the tag id is not one
    // of them.
    state->idA = parts.nameId;
    state->idB = parts.pathId;
    state->id = parts.fullPathId;
    state->idC = parts.tagId;
    state->flagC = parts.loop ? 1 : 0;

    // Only sets that have a tree take room in blendTrees, so they are counted before the array is
    // sized. A null blendTrees pointer counts as no trees at all.
    uint32_t treeCount = 0;
    for (uint32_t set = 0; parts.blendTrees != nullptr && set < parts.motionSetCount; ++set)
        treeCount += parts.blendTrees[set] != nullptr ? 1 : 0;
    bool complete = PointArrayAt(state->transitions, parts.transitions, parts.transitionCount, allocator);
    if (complete && parts.motionSetCount != 0) {
        // The index array has one entry per motion set even when no set has a tree; blendTrees
        // then stays empty.
        auto* indices = static_cast<int32_t*>(
            OffsetPtrArray::AllocateWords(RefOf(state->blendTreeIndices, &allocator), parts.motionSetCount));
        auto* trees = treeCount == 0 ? nullptr
                                     : static_cast<OffsetPtr<BlendTreeDefinition>*>(
                                           OffsetPtrArray::AllocateIndices(RefOf(state->blendTrees, &allocator), treeCount));
        // A null trees pointer is a failure only when there was something to store.
        complete = indices != nullptr && (treeCount == 0 || trees != nullptr);
        // Sets map to trees through a packed index. Trees {A, null, B} give indices {0,
        // NoBlendTree, 1} and blendTrees {A, B}, so dense ends equal to treeCount.
        int32_t dense = 0;
        for (uint32_t set = 0; complete && set < parts.motionSetCount; ++set) {
            BlendTreeDefinition* tree = parts.blendTrees != nullptr ? parts.blendTrees[set] : nullptr;
            indices[set] = tree != nullptr ? dense : ControllerConstants::NoBlendTree;
            if (tree != nullptr)
                trees[dense++].Set(tree);
        }
    }
    // Release also handles a half-built state, since arrays that were never allocated are skipped.
    if (!complete) {
        Release(state, allocator);
        return nullptr;
    }
    return state;
}

// Frees the state's three arrays and the record, but not the transitions and trees they point at,
// which stay with the caller.
void StateDefinition::Release(StateDefinition* state, BlobAllocator& allocator)
{
    if (state == nullptr)
        return;
    // The arrays go first because their pointers are read out of the record.
    Blob::ReleaseIfNotNull(state->transitions.Data(), allocator);
    Blob::ReleaseIfNotNull(state->blendTreeIndices.Data(), allocator);
    Blob::ReleaseIfNotNull(state->blendTrees.Data(), allocator);
    allocator.Deallocate(state);
}

// Ties existing states, any-state transitions and selectors into one machine without copying them;
// they must outlive it.
StateMachineDefinition* StateMachineDefinition::Create(StateDefinition* const* states, uint32_t stateCount,
                                                       uint32_t defaultState,
                                                       TransitionDefinition* const* anyStateTransitions,
                                                       uint32_t anyStateCount,
                                                       SelectorStateDefinition* const* selectors,
                                                       uint32_t selectorCount, uint32_t motionSetCount,
                                                       BlobAllocator& allocator)
{
    auto* machine = static_cast<StateMachineDefinition*>(
        AllocateBlobRecord(&allocator, sizeof(StateMachineDefinition), alignof(StateMachineDefinition)));
    if (machine == nullptr)
        return nullptr;
    // The fields need their defaults before anything can fail, because Release reads all three
    // arrays.
    new (machine) StateMachineDefinition();
    machine->defaultState = defaultState;
    // This count later sizes the output's root mixers and the workspace's per-set arrays.
    machine->treeSlotCount = motionSetCount;
    // The first refusal stops the chain, leaving the later arrays empty for Release to skip.
    if (!PointArrayAt(machine->states, states, stateCount, allocator) ||
        !PointArrayAt(machine->anyStateTransitions, anyStateTransitions, anyStateCount, allocator) ||
        !PointArrayAt(machine->selectors, selectors, selectorCount, allocator)) {
        Release(machine, allocator);
        return nullptr;
    }
    return machine;
}

void StateMachineDefinition::Release(StateMachineDefinition* machine, BlobAllocator& allocator)
{
    if (machine == nullptr)
        return;
    Blob::ReleaseIfNotNull(machine->states.Data(), allocator);
    Blob::ReleaseIfNotNull(machine->anyStateTransitions.Data(), allocator);
    Blob::ReleaseIfNotNull(machine->selectors.Data(), allocator);
    allocator.Deallocate(machine);
}
