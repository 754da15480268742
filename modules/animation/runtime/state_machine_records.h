#pragma once
// The per-state-machine records the controller evaluates into, and the two look-ups of a
// state's blend trees that the controller's set-up and the clip-set binding share:
// - StateMachineOutput: the event codes of the current and next state and one root mixer per
//   blend-tree slot (its first child), with the frame's flags;
// - StateMachineScratch: the blend-tree work arrays and leaf list for the largest tree the
//   machine's states choose, and the controller's consumed-trigger mask.
// Both come from the caller's BlobAllocator and go back through their Release, which accepts
// null. Touched only by the thread that evaluates the controller.

#include <cstdint>

#include "modules/animation/runtime/blend_tree_weights.h"
#include "modules/animation/runtime/controller_definition.h"

class MixerNode;

struct StateMachineOutput {
    // The event code of a state that neither starts nor ends this frame.
    static constexpr uint32_t NoEventCode = 128;

    uint8_t propagatedFlags = 0;
    uint32_t currentStateCode = NoEventCode;
    uint32_t nextStateCode = NoEventCode;
    // One per blend-tree slot of the machine, null until the controller's graph is built.
    MixerNode** rootMixers = nullptr;
    uint32_t rootMixerCount = 0;
    uint8_t holdsSnapshot = 0;
    uint8_t interrupted = 0;
    uint8_t clipsRebound = 0;

    // Null when the allocator refuses the record or its mixer array.
    static StateMachineOutput* Create(const StateMachineDefinition& machine, BlobAllocator& allocator);
    // The mixer array, then the record.
    static void Release(StateMachineOutput* output, BlobAllocator& allocator);
};

struct StateMachineScratch {
    // The largest node count of the trees the machine's states choose: the capacity of both
    // work records.
    uint32_t leafCapacity = 0;
    BlendScratch* blendScratch = nullptr;
    BlendLeafList* leaves = nullptr;
    // The controller's mask, one byte per bool parameter; not owned.
    uint8_t* triggerFlags = nullptr;

    // Work records for trees of up to n nodes (none for 0); null when refused.
    static StateMachineScratch* Create(const StateMachineDefinition& machine, uint32_t n, BlobAllocator& allocator);
    static void Release(StateMachineScratch* scratch, BlobAllocator& allocator);
};

// The tree the state's slot j chooses; null when the entry is -1 or the slot or tree index
// lies outside the state's arrays.
const BlendTreeDefinition* BlendTreeForSelector(const StateDefinition& state, uint32_t selector);

namespace StateMachine {
// The clip index of every leaf (a node without children) of the trees the state's slots
// choose, slot by slot in node order, -1 for a leaf without a clip. Writes the first capacity
// of them and answers how many there are; a state index outside the machine has none.
uint32_t LeafClipsOfState(const StateMachineDefinition& machine, uint32_t state, int32_t* clipIndices,
                          uint32_t capacity);
// The largest node count of the trees the machine's states choose through their slots.
uint32_t LargestChosenTree(const StateMachineDefinition& machine);
}  // namespace StateMachine
