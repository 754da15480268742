#include "modules/animation/runtime/controller_run_state.h"

#include <new>

#include "modules/animation/runtime/controller_definition.h"
#include "serialize/blob/blob_allocation.h"

StateMachineRunState* StateMachineRunState::Create(const StateMachineDefinition& machine, BlobAllocator& allocator)
{
    void* piece = allocator.Allocate(sizeof(StateMachineRunState), alignof(StateMachineRunState));
    if (piece == nullptr)
        return nullptr;
    auto* state = new (piece) StateMachineRunState();
    state->currentState = machine.defaultState;
    if (machine.treeSlotCount != 0 &&
        OffsetPtrArray::AllocateFloats(RefOf(state->treeSlotWeights, &allocator), machine.treeSlotCount) == nullptr)
        return nullptr;
    return state;
}
