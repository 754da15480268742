#pragma once
// Internal to the state machine evaluation (state_machine*.cpp); promises nothing to others.
// One frame's context and the graph accessors the passes share.

#include <cstdint>

#include "modules/animation/runtime/state_machine.h"

class AnimGraphNode;

namespace StateMachine::Detail {

struct Frame {
    const StateMachineDefinition& machine;
    const StateMachineInput& input;
    StateMachineOutput& output;
    StateMachineMemory& memory;
    StateMachineWorkspace& workspace;
    // The request the evaluation reads and writes: the layer's, or a blank one without.
    PlayRequest& request;
    float scaledDelta = 0.0f;
    // The current state's time before this frame's step.
    float beforeTime = 0.0f;
    // The exit-time overshoot of the transition the search took this frame.
    float overshoot = 0.0f;
    bool searchTook = false;
    bool requestTook = false;
    // Set once the dispatcher reports the controller destroyed: nothing more is touched.
    bool died = false;

    uint32_t MotionSetCount() const;
    MixerNode* Root(uint32_t set) const;
    const StateDefinition* State(int32_t index) const;
    bool Alive();
};

// The state mixer in a root's slot, or null.
AnimGraphNode* StateMixer(const MixerNode* root, int32_t slot);
// Whether any input weighs more than kZeroThreshold.
bool HasWeightedInput(const AnimGraphNode* mixer);

// The parameter table's entry of an id, or null.
const ValueDescriptor* FindParameter(const ValueSetLayout* layout, uint32_t id);

// The controller's clip of a clip index, replaced by its override when that resolves to a
// clip; null outside the table (state_machine_clips.cpp).
AnimationClip* ResolveClip(const StateMachineInput& input, uint32_t clipIndex);

// The transition search of one frame (state_machine_transitions.cpp); T is the transition
// running before it.
void SearchTransitions(Frame& frame, const TransitionDefinition* running, bool wasInTransition);

}  // namespace StateMachine::Detail
