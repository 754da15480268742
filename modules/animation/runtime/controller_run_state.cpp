/*
 * Builds a state machine's run-time record from its definition, starting in the default state,
 * with one float per tree slot.
 */
#include "modules/animation/runtime/controller_run_state.h"

#include <new>

#include "modules/animation/runtime/controller_definition.h"
#include "serialize/blob/blob_allocation.h"

StateMachineMemory* StateMachineMemory::Create(const StateMachineDefinition& machine, BlobAllocator& allocator)
{
    void* piece = allocator.Allocate(sizeof(StateMachineMemory), alignof(StateMachineMemory));
    if (piece == nullptr)
        return nullptr;
    auto* memory = new (piece) StateMachineMemory();
    memory->currentState = int32_t(machine.defaultState);
    // A machine without tree slots skips the array, so null here means a refused allocation.
    if (machine.treeSlotCount != 0 &&
        OffsetPtrArray::AllocateFloats(RefOf(memory->motionSetWeights, &allocator), machine.treeSlotCount) == nullptr) {
        // Frees the record, which the caller never receives.
        allocator.Deallocate(memory);
        return nullptr;
    }
    return memory;
}
