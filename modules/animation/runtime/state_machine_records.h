#pragma once
// The per-state-machine records the controller evaluates into, and the two look-ups of a
// state's blend trees that the controller's set-up and the clip-set binding share:
// - StateMachineOutput: the event codes of the current and next state and one root mixer per
//   blend-tree slot (its first child), with the frame's flags;
// - StateMachineWorkspace: per motion set (blend-tree slot) the blend-tree parameters, leaf
//   list and node weights, sized for the largest tree the machine's states choose, with the
//   parameter layout and the controller's consumed-trigger mask.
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

struct StateMachineWorkspace {
    // The leaf list's capacity, also the number of clip slots of each state mixer.
    uint32_t leafCapacity = 0;
    uint32_t motionSetCount = 0;
    // Per motion set, each null when refused; the arrays are null without motion sets.
    BlendParameters** blendInputs = nullptr;
    BlendLeafList** blendOutputs = nullptr;
    BlendScratch** blendMemories = nullptr;
    // The controller's parameter table; not owned.
    const ValueSetLayout* parameterLayout = nullptr;
    // The controller's mask, one byte per bool parameter; not owned.
    uint8_t* triggerFlags = nullptr;
    uint32_t triggerFlagCount = 0;

    // Arrays for the machine's motion sets, node memories for its largest chosen tree and leaf
    // lists of leafCapacity; null when a piece is refused (what was taken is freed).
    static StateMachineWorkspace* Create(const StateMachineDefinition& machine, uint32_t leafCapacity,
                                         BlobAllocator& allocator);
    // Fills a workspace's per motion set arrays; false when a piece is refused.
    static bool CreateArrays(StateMachineWorkspace& workspace, uint32_t motionSetCount, uint32_t nodeCapacity,
                             uint32_t leafCapacity, BlobAllocator& allocator);
    // The elements, the three arrays, then the record; null does nothing.
    static void Release(StateMachineWorkspace* workspace, BlobAllocator& allocator);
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
