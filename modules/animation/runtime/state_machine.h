#pragma once
// The state machine of a controller layer: each frame StateMachine::Evaluate advances the
// current state (and the next one while a transition runs), tests the transitions in their
// priority order (any-state list, then the lists the running transition's interruption source
// names), resolves selector chains, starts, interrupts and completes transitions, honours the
// layer's play request and sets the input weights of the nodes the controller built for the
// layer:
//   per motion set one root mixer of three inputs: 0 the current state's mixer, 1 the next
//   state's, 2 a spare (the interruption snapshot or a parked state mixer); every state mixer
//   holds one clip node per clip slot and a pose snapshot node as its last input.
// The definition is read-only; memory, output and workspace belong to the controller and are
// written here. Nothing allocates during an evaluation.
//
// Threads: one evaluation at a time per controller, on the thread that evaluates it. The
// behaviour dispatcher's notifications run script code: after each one the evaluation asks
// IsAlive and stops at once, touching nothing more, when the controller is gone.

#include <cstdint>

#include "modules/animation/runtime/blend_tree_weights.h"
#include "modules/animation/runtime/controller_definition.h"
#include "modules/animation/runtime/controller_run_state.h"
#include "modules/animation/runtime/state_machine_records.h"

class AnimationClip;
class MixerNode;
struct ClipOverridePair;

// The part of the controller that sends state machine behaviours their messages and knows
// whether the controller survived them.
class BehaviourDispatcher {
public:
    // Message types of a selector passed on the way to a destination.
    static constexpr uint32_t StateMachineEntryMessage = 32;
    static constexpr uint32_t StateMachineExitMessage = 64;

    virtual ~BehaviourDispatcher() = default;
    // False once a script destroyed the controller.
    virtual bool IsAlive() const = 0;
    // Whether the controller has any behaviours to tell.
    virtual bool HasBehaviours() const = 0;
    virtual void Notify(uint32_t pathId, int32_t layerIndex, uint32_t messageType) = 0;
};

// What a script asked a layer to play, written by the controller and read here. A state id of
// 0 is no script request; an automatic transition writes its own start here.
struct PlayRequest {
    uint32_t stateId = 0;
    // Normalised start time in the destination.
    float normalizedOffset = 0.0f;
    float duration = 0.0f;
    float transitionTime = 0.0f;
    // Seconds: the fixed-time offset of a request, or the exit-time overshoot of a transition.
    float remainder = 0.0f;
    uint8_t fixedTime = 0;
};

// The controller's clip overrides: pairs {replaced clip, override clip}.
struct ClipOverrideList {
    const ClipOverridePair* pairs = nullptr;
    uint32_t count = 0;
};

// What the controller hands one state machine for one frame.
struct StateMachineInput {
    // Seconds.
    float deltaTime = 0.0f;
    ClipOverrideList clipOverrides;
    // The controller's clips by clip index, and their runtime data at the same indices (the
    // blend trees' durations); clipData.count is the table's length.
    AnimationClip* const* clips = nullptr;
    BlendClipTable clipData;
    float layerSpeed = 1.0f;
    const ValueSet* parameters = nullptr;
    // Per motion set: element 0 kUnitWeight, element k the weight of the synchronised layer
    // of motion set k when it affects timing, else 0.
    const float* timingWeights = nullptr;
    // The layer's request; an automatic transition writes its start here.
    PlayRequest* request = nullptr;
    // 0 until the controller's first evaluation with a non-zero delta, 1 in that frame, 2
    // afterwards (FirstEvaluation).
    uint32_t firstEvaluationDone = 0;
    // Required: without it the evaluation ends after the play request.
    BehaviourDispatcher* dispatcher = nullptr;
    int32_t layerIndex = 0;
};

namespace StateMachine {

// The event codes the evaluation hands clip nodes and the output: no event; became active and
// the start of its range counts; leaving; became active, the start does not count.
inline constexpr uint32_t NoEvent = 128;
inline constexpr uint32_t Entering = 25;
inline constexpr uint32_t Leaving = 26;
inline constexpr uint32_t EnteringWithoutStart = 28;
// The bit that marks a code not set since the frame started.
inline constexpr uint32_t UnsetCodeBit = 128;

// Values of the controller's first-evaluation word.
namespace FirstEvaluation {
inline constexpr uint32_t NotYet = 0;
inline constexpr uint32_t ThisFrame = 1;
inline constexpr uint32_t Done = 2;
}  // namespace FirstEvaluation

// The root mixer's inputs and a state mixer's clip slots before its snapshot.
inline constexpr int32_t CurrentSlot = 0;
inline constexpr int32_t NextSlot = 1;
inline constexpr int32_t SpareSlot = 2;
inline constexpr int32_t RootInputCount = 3;

// Interruption sources of a transition.
enum class InterruptionSource : int32_t { None = 0, Current = 1, Next = 2, CurrentThenNext = 3, NextThenCurrent = 4 };

// One frame of the machine. The definition is one ValidateControllerDefinition accepted; the
// output's root mixers and the workspace are those the controller made for it.
void Evaluate(const StateMachineDefinition& machine, const StateMachineInput& input, StateMachineOutput& output,
              StateMachineMemory& memory, StateMachineWorkspace& workspace);

// The state's blend trees become the weights, speeds, mirrors, cycle offsets and state
// information of the clip nodes under its mixer (root input 0 for the current state, 1 for
// the next); answers the state's weighted duration (0 without any tree).
float EvaluateStateMotion(const StateDefinition& state, MixerNode* const* roots, StateMachineWorkspace& workspace,
                          const StateMachineInput& input, bool next);

// kMirrorCycleShift when mirror is set, else 0.
float MirrorCycleShift(bool mirror);

// The first state whose full path id, path id or name id is key; -1 when none.
int32_t FindStateById(const StateMachineDefinition& machine, uint32_t key);
// The running transition (from the any-state list when the source is -1), or null.
const TransitionDefinition* GetActiveTransition(const StateMachineDefinition& machine,
                                                const StateMachineMemory& memory);
inline bool IsTransitionFromAnyState(const StateMachineMemory& memory)
{
    return memory.transitionSource == StateMachineMemory::AnyStateSource;
}

// The exit-time test of a transition between two normalised times; overshoot is how far now
// went past the exit time in its cycle. A transition with neither exit time nor conditions
// never passes.
bool TestTransition(const TransitionDefinition& transition, const ValueSetLayout* layout, const ValueSet* values,
                    float before, float now, float& overshoot);
// A missing parameter or a mode the parameter's type does not take fails.
bool EvaluateCondition(const ConditionDefinition& condition, const ValueSetLayout* layout, const ValueSet* values);

}  // namespace StateMachine
