/*
 * Advances one state machine by a frame and drives the mixers and clips of each motion set from
 * it. Evaluate first plays the current state, then takes a script request or searches for a
 * transition, and finally advances the running transition into the next slot. StateMachineMemory
 * carries times, indices and pending flags between frames, while Frame shares one frame's results
 * among the helpers. A finished transition takes two frames: CompleteTransition renames the states
 * at once, and SwapStateMixers moves the nodes at the start of the next evaluation. An
 * interruption puts a snapshot in the current slot, and snapshotInUse tells the later steps to
 * treat that slot differently.
 */
#include "modules/animation/runtime/state_machine.h"

#include <cmath>

#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/controller/clip_node.h"
#include "modules/animation/controller/mixer_node.h"
#include "modules/animation/controller/pose_snapshot_node.h"
#include "modules/animation/runtime/animation_constants.h"
#include "modules/animation/runtime/state_machine_frame.h"
#include "modules/animation/runtime/value_set_ops.h"

using AnimationConstants::kComplementBase;
using AnimationConstants::kInfinitePeriod;
using AnimationConstants::kUnitWeight;
using AnimationConstants::kZeroThreshold;

namespace StateMachine {

using Detail::Frame;

// ===== Frame and graph access =====

uint32_t Frame::MotionSetCount() const { return machine.treeSlotCount; }

// Null stands for a set without a root as well as an output without mixers; callers test for it or
// hand it to StateMixer, which accepts null.
MixerNode* Frame::Root(uint32_t set) const
{
    if (set >= output.rootMixerCount || output.rootMixers == nullptr)
        return nullptr;
    return output.rootMixers[set];
}

const StateDefinition* Frame::State(int32_t index) const
{
    // The sign is tested before the cast, since a negative index would turn into a large unsigned
    // one.
    if (index < 0 || uint32_t(index) >= machine.states.Size())
        return nullptr;
    return machine.states[uint32_t(index)].Get();
}

// Death is latched: once the dispatcher has reported it, died stays set and the dispatcher is not
// asked again. The dispatcher must not be null here while died is unset.
bool Frame::Alive()
{
    if (!died && !input.dispatcher->IsAlive())
        died = true;
    return !died;
}

// Accepts a null root, so the result of Frame::Root can be passed straight in. Only the upper
// bound is checked, so slot must not be negative.
AnimGraphNode* Detail::StateMixer(const MixerNode* root, int32_t slot)
{
    if (root == nullptr || slot >= root->GetInputCount())
        return nullptr;
    return root->FindInputWrapper(slot);
}

// The last input counts too, so a state mixer that holds only its snapshot is still weighted. A
// null mixer counts as unweighted.
bool Detail::HasWeightedInput(const AnimGraphNode* mixer)
{
    if (mixer == nullptr)
        return false;
    for (int32_t slot = 0; slot < mixer->GetInputCount(); ++slot)
        if (mixer->GetInputWeight(slot) > kZeroThreshold)
            return true;
    return false;
}

namespace {

using Detail::HasWeightedInput;
using Detail::StateMixer;

int32_t SlotOf(bool next) { return next ? NextSlot : CurrentSlot; }

// The clip slots of a state mixer: every input but the last, which holds its snapshot.
int32_t ClipSlotCount(const AnimGraphNode& mixer)
{
    // With four inputs, slots 0 to 2 are clips and slot 3 is the snapshot; a mixer without inputs
    // gives 0 rather than -1.
    return mixer.GetInputCount() > 0 ? mixer.GetInputCount() - 1 : 0;
}

ClipNode* ClipAt(const AnimGraphNode& mixer, int32_t slot)
{
    // The cast gives null for an input of another node type, so callers test the result before
    // using it.
    return dynamic_cast<ClipNode*>(mixer.FindInputWrapper(slot));
}

PoseSnapshotNode* SnapshotOf(const AnimGraphNode& mixer)
{
    if (mixer.GetInputCount() == 0)
        return nullptr;
    return dynamic_cast<PoseSnapshotNode*>(mixer.FindInputWrapper(mixer.GetInputCount() - 1));
}

// The float value of a parameter, or fallback when the id is none (0) or not a float entry.
float FloatParameterOr(const Frame& frame, uint32_t id, float fallback)
{
    const ValueDescriptor* parameter = id != 0 ? Detail::FindParameter(frame.workspace.parameterLayout, id) : nullptr;
    const ValueSet* values = frame.input.parameters;
    // A missing value set or an index past its end also gives the fallback, so a state whose speed
    // parameter cannot be read plays with the plain multiplier.
    if (parameter == nullptr || parameter->valueType != ValueType::Float || values == nullptr ||
        parameter->index >= values->floats.Size())
        return fallback;
    return values->floats[parameter->index];
}

// Moves the nodes of two root slots into each other's place; the slots keep their weights.
void ExchangeInputs(MixerNode& root, int32_t first, int32_t second)
{
    // Both nodes are looked up before either is disconnected, since a slot can no longer name its
    // node afterwards.
    AnimGraphNode* a = StateMixer(&root, first);
    AnimGraphNode* b = StateMixer(&root, second);
    AnimGraphNode::DisconnectInput(&root, first);
    AnimGraphNode::DisconnectInput(&root, second);
    AnimGraphNode::ConnectInput(b, &root, 0, first);
    AnimGraphNode::ConnectInput(a, &root, 0, second);
}

// A mixer parked for the next transition plays nothing until its clips are bound again.
void ClearStateMixer(AnimGraphNode* mixer)
{
    if (mixer == nullptr)
        return;
    // The last input is passed over: EvaluateState sets the snapshot's weight anew whenever the
    // mixer plays.
    for (int32_t slot = 0; slot < ClipSlotCount(*mixer); ++slot) {
        mixer->SetInputWeight(slot, 0.0f);
        if (ClipNode* clip = ClipAt(*mixer, slot))
            clip->SetClip(nullptr);
    }
}

// ===== Mixers =====

// Every input of the current (or next) mixer gets code when it weighs, else NoEvent.
void SetEventCodes(const Frame& frame, uint32_t code, bool next)
{
    for (uint32_t set = 0; set < frame.MotionSetCount(); ++set) {
        MixerNode* root = frame.Root(set);
        if (root == nullptr || SlotOf(next) >= root->GetInputCount())
            return;
        AnimGraphNode* mixer = StateMixer(root, SlotOf(next));
        if (mixer == nullptr)
            continue;
        for (int32_t slot = 0; slot < mixer->GetInputCount(); ++slot)
            if (AnimGraphNode* node = mixer->FindInputWrapper(slot))
                node->SetEventCode(int32_t(mixer->GetInputWeight(slot) > kZeroThreshold ? code : NoEvent));
    }
}

// The mixers of a transition completed last frame move into place. With a snapshot in use
// the slots hold {snapshot, next, parked}; they become {next, parked, snapshot}, so that the
// next transition finds a state mixer in slot 1 and the snapshot is the spare again.
void SwapStateMixers(Frame& frame)
{
    for (uint32_t set = 0; set < frame.MotionSetCount(); ++set) {
        MixerNode* root = frame.Root(set);
        if (root == nullptr || root->GetInputCount() < RootInputCount)
            continue;
        // From {snapshot, next, parked} the first exchange gives {next, snapshot, parked} and the
        // second {next, parked, snapshot}. Without a snapshot in use, {current, next, spare} needs
        // just the one exchange to become {next, current, spare}.
        if (frame.memory.snapshotInUse != 0) {
            ExchangeInputs(*root, CurrentSlot, NextSlot);
            ExchangeInputs(*root, NextSlot, SpareSlot);
        } else {
            ExchangeInputs(*root, CurrentSlot, NextSlot);
        }
        ClearStateMixer(StateMixer(root, NextSlot));
        // Weights stay with their slots when nodes are exchanged, so those left over from the
        // finished transition are cleared here.
        root->SetInputWeight(NextSlot, 0.0f);
        root->SetInputWeight(SpareSlot, 0.0f);
    }
    // Reset after the loop, because each motion set has to be rearranged according to the same
    // flag.
    frame.memory.snapshotInUse = 0;
    frame.memory.swapPending = 0;
}

// Each tree leaf with a clip takes the next clip slot of the state's mixer, per motion set.
void BindStateClips(Frame& frame, const StateDefinition& state, bool next)
{
    frame.output.clipsRebound = 1;
    for (uint32_t set = 0; set < frame.MotionSetCount(); ++set) {
        const BlendTreeDefinition* tree = BlendTreeForSelector(state, set);
        AnimGraphNode* mixer = StateMixer(frame.Root(set), SlotOf(next));
        if (tree == nullptr || mixer == nullptr)
            continue;
        const int32_t slots = ClipSlotCount(*mixer);
        int32_t slot = 0;
        // Leaves fill slots in node order. For a tree of one inner node and leaves A and B on a
        // mixer with three clip slots, A goes to slot 0 and B to slot 1, and slot 2 is emptied
        // below. Leaves beyond the last clip slot are not bound.
        for (uint32_t index = 0; index < tree->NodeCount() && slot < slots; ++index) {
            const BlendTreeNode* node = tree->Node(index);
            if (node == nullptr || !node->IsLeaf())
                continue;
            AnimationClip* clip = Detail::ResolveClip(frame.input, node->clipIndex);
            // The slot advances even if no clip was resolved, so the leaves that follow keep their
            // places.
            ClipNode* clipNode = ClipAt(*mixer, slot++);
            if (clip != nullptr && clipNode != nullptr)
                clipNode->SetClip(clip);
        }
        // Slots the tree does not fill are emptied, or clips of the state that used this mixer
        // before would remain bound.
        for (; slot < slots; ++slot)
            if (ClipNode* clipNode = ClipAt(*mixer, slot))
                clipNode->SetClip(nullptr);
    }
}

uint32_t EnteringCode(const Frame& frame)
{
    return frame.input.firstEvaluationDone == FirstEvaluation::ThisFrame ? Entering : EnteringWithoutStart;
}

// ===== States =====

// The speed parameter's value (kUnitWeight without one), stored as the state's multiplier,
// and the state's signed speed with it.
float ComputeStateSpeed(const Frame& frame, const StateDefinition& state, float& multiplier)
{
    multiplier = FloatParameterOr(frame, state.speedParameterId, kUnitWeight);
    // The state's own speed counts by magnitude, so the sign of the result comes from the
    // multiplier and the layer speed: a state speed of -2 with both others at 1 gives 2.
    return multiplier * std::fabs(state.speed) * frame.input.layerSpeed;
}

// Moves one state's normalized time on by a step, writes the interval into its clips and stores
// time and period in the current or next half of the memory. With a duration of 2 s, a speed of 1
// and a delta of 0.5 s, the step is 0.25 and the period 2 s. restart is passed for the first frame
// of a script request.
void EvaluateState(Frame& frame, const StateDefinition& state, bool next, bool restart)
{
    StateMachineMemory& memory = frame.memory;
    float duration = EvaluateStateMotion(state, frame.output.rootMixers, frame.workspace, frame.input, next);
    // A state without length would otherwise divide by zero in the step below.
    if (duration == 0.0f)
        duration = kUnitWeight;
    // Kept for Evaluate, which derives the period from it while a snapshot stands in for the
    // current state.
    if (next)
        memory.nextDuration = duration;
    float multiplier = kUnitWeight;
    const float speed = ComputeStateSpeed(frame, state, multiplier);
    (next ? memory.nextSpeedMultiplier : memory.currentSpeedMultiplier) = multiplier;
    // A stopped state has no finite period, so the division is avoided and the marker value is
    // used.
    const float period = speed == 0.0f ? kInfinitePeriod : duration / std::fabs(speed);
    const float step = frame.input.deltaTime * speed / duration;

    float& time = next ? memory.nextTime : memory.currentTime;
    float before = time;
    float now = time + step;
    PlayRequest& request = frame.request;
    // A remainder of 0.1 s with a period of 2 s and an offset of 0.25 starts the state at 0.05 +
    // 0.25 = 0.3.
    if (memory.startPending != 0 && request.stateId == 0) {
        // A transition started: the destination begins at its offset plus the overshoot.
        now = request.remainder / period + request.normalizedOffset;
        // The interval is made to end at the new start and span one step, so the clips do not see
        // a jump from the old time.
        before = now - step;
        memory.startPending = 0;
        // Cleared once used, so that the same overshoot is not added a second time.
        request.remainder = 0.0f;
    } else if (restart) {
        // ApplyPlayRequest has already put the requested start into nextTime, so only the
        // remainder is added and this frame's step is not.
        now = request.remainder / period + memory.nextTime;
        before = now - step;
        request.remainder = 0.0f;
    }
    if (!next)
        frame.beforeTime = before;

    for (uint32_t set = 0; set < frame.MotionSetCount(); ++set) {
        AnimGraphNode* mixer = StateMixer(frame.Root(set), SlotOf(next));
        if (mixer == nullptr)
            continue;
        bool weighted = false;
        // Without a tree, or with the snapshot as the only input, no clip is visited and weighted
        // stays false, which leaves the choice below to flagB.
        if (BlendTreeForSelector(state, set) != nullptr && mixer->GetInputCount() != 1) {
            for (int32_t slot = 0; slot < ClipSlotCount(*mixer); ++slot) {
                ClipNode* clip = ClipAt(*mixer, slot);
                if (clip == nullptr || clip->GetClip() == nullptr)
                    continue;
                const float weight = mixer->GetInputWeight(slot);
                // A code without UnsetCodeBit is kept. A clip at zero weight is not given the
                // entering code either.
                if ((uint32_t(clip->GetEventCode()) & UnsetCodeBit) != 0 && weight > 0.0f)
                    clip->SetEventCode(int32_t(EnteringCode(frame)));
                const double length = clip->GetClip()->GetRuntimeLength();
                clip->SetPropagatedFlag(state.flagA);
                // Clips share the normalized time and each scales it by its own length, which
                // keeps them in phase: at 0.5 a 1 s clip stands at 0.5 s and a 2 s clip at 1 s.
                // The time is not wrapped here, so 1.5 on a 2 s clip gives 3 s.
                clip->SetStateTimes(double(now) * length, double(before) * length);
                clip->SetStateMachineMemory(&memory);
                clip->SetPhase(int32_t(frame.input.firstEvaluationDone));
                clip->SetWriteDefaultValues(state.flagB != 0);
                // The block is read, changed and written back so that the fields not set here
                // survive.
                StateInfoBlock info = clip->GetStateInfo();
                info.normalizedTime = now;
                info.length = period;
                info.speed = state.speed;
                info.speedMultiplier = multiplier;
                clip->SetStateInfo(info);
                weighted = weighted || weight > 0.0f;
            }
        }
        PoseSnapshotNode* snapshot = SnapshotOf(*mixer);
        const int32_t snapshotSlot = mixer->GetInputCount() - 1;
        // One weighted clip is enough to release the snapshot; with flagB set it is released even
        // when nothing weighs, and the mixer may then have no weight at all.
        if (weighted || state.flagB != 0) {
            mixer->SetInputWeight(snapshotSlot, 0.0f);
            frame.output.holdsSnapshot = 0;
        } else {
            // Without defaults to fall back on, the state holds the pose it started from.
            mixer->SetInputWeight(snapshotSlot, kUnitWeight);
            if (snapshot != nullptr)
                snapshot->RequestCapture();
            frame.output.holdsSnapshot = 1;
        }
        uint32_t& code = next ? frame.output.nextStateCode : frame.output.currentStateCode;
        if ((code & UnsetCodeBit) != 0)
            code = EnteringCode(frame);
    }
    time = now;
    (next ? memory.nextPeriod : memory.currentPeriod) = period;
    // Flags gather over the states evaluated in the frame, and Interrupt hands the sum to the
    // snapshot.
    frame.output.propagatedFlags |= state.flagA;
}

// ===== Transitions =====

void ApplyPlayRequest(Frame& frame, bool wasInTransition)
{
    StateMachineMemory& memory = frame.memory;
    const PlayRequest& request = frame.request;
    // State id 0 is no script request (an automatic transition's start is applied by the
    // state evaluation).
    if (memory.startPending == 0 || request.stateId == 0)
        return;
    const int32_t found = FindStateById(frame.machine, request.stateId);
    // For an unknown id nothing is changed: startPending stays set and requestTook stays false.
    if (found < 0)
        return;
    memory.nextState = found;
    memory.startPending = 0;
    memory.inTransition = 1;
    memory.forcedTransition = 1;
    // A script request has no transition definition behind it, so its duration and timing mode are
    // kept in the memory fields set here.
    memory.transitionIndex = StateMachineMemory::NoTransition;
    memory.transitionSource = StateMachineMemory::AnyStateSource;
    memory.transitionDuration = request.duration;
    memory.transitionOffset = request.normalizedOffset;
    memory.transitionTime = request.transitionTime;
    memory.transitionStartTime = memory.currentTime;
    memory.fixedDuration = request.fixedTime;
    // An offset of 0.25 and a transition time of 0.1 give 0.35, which EvaluateState reads back
    // when it restarts the state.
    memory.nextTime = request.normalizedOffset + request.transitionTime;
    // wasInTransition was taken before this call; inTransition has just been set and could no
    // longer tell an interruption from a fresh start.
    frame.output.interrupted = wasInTransition ? 1 : 0;
    frame.output.nextStateCode = Entering;
    frame.requestTook = true;
}

// The interruption snapshot takes the current state's slot and holds the blend it
// interrupted; the current mixer is parked in the spare slot.
void Interrupt(Frame& frame)
{
    for (uint32_t set = 0; set < frame.MotionSetCount(); ++set) {
        MixerNode* root = frame.Root(set);
        if (root == nullptr || root->GetInputCount() < RootInputCount)
            continue;
        // A first interruption turns {current, next, snapshot} into {snapshot, next, current}.
        // When another follows, the snapshot is already in the current slot, so exchanging again
        // would undo the arrangement and only a new capture is requested.
        if (frame.memory.snapshotInUse == 0) {
            if (auto* snapshot = dynamic_cast<PoseSnapshotNode*>(StateMixer(root, SpareSlot)))
                snapshot->SetPropagatedFlags(frame.output.propagatedFlags);
            ExchangeInputs(*root, CurrentSlot, SpareSlot);
        }
        if (auto* snapshot = dynamic_cast<PoseSnapshotNode*>(StateMixer(root, CurrentSlot)))
            snapshot->RequestCapture();
    }
    // Set after the loop, since each motion set tests the flag to decide whether to exchange its
    // nodes.
    frame.memory.snapshotInUse = 1;
}

void CompleteTransition(Frame& frame)
{
    StateMachineMemory& memory = frame.memory;
    // The previous values are copied before the current ones are overwritten with the next
    // state's.
    memory.previousState = memory.currentState;
    memory.previousPeriod = memory.currentPeriod;
    memory.previousSpeedMultiplier = memory.currentSpeedMultiplier;
    frame.output.currentStateCode = Leaving;
    // The nodes have not moved yet, so the current slot still holds what is being left, and its
    // inputs get the code.
    SetEventCodes(frame, Leaving, false);
    memory.currentTime = memory.nextTime;
    memory.currentPeriod = memory.nextPeriod;
    memory.currentSpeedMultiplier = memory.nextSpeedMultiplier;
    memory.transitionTime = 0.0f;
    memory.transitionSource = StateMachineMemory::AnyStateSource;
    memory.transitionIndex = StateMachineMemory::NoTransition;
    memory.transitionOffset = 0.0f;
    memory.inTransition = 0;
    memory.forcedTransition = 0;
    memory.currentState = memory.nextState;
    // From here currentState names the new state while its mixer is still in the next slot, and
    // the swap at the start of the next evaluation brings the two together.
    memory.swapPending = 1;
}

void AdvanceTransition(Frame& frame, const TransitionDefinition* running)
{
    StateMachineMemory& memory = frame.memory;
    const StateDefinition* next = frame.State(memory.nextState);
    if (next == nullptr) {
        // A restored memory may name a state this machine lacks: the transition ends.
        memory.inTransition = 0;
        memory.forcedTransition = 0;
        return;
    }
    const bool tookThisFrame = frame.searchTook || frame.requestTook;
    // Clips are bound when a transition begins or a rebind is pending; on other frames the next
    // mixer keeps the clips it has.
    if (tookThisFrame || memory.rebindPending != 0)
        BindStateClips(frame, *next, true);

    // A fixed duration is in seconds, any other is a fraction of the current state's period. With
    // a delta of 0.1 s and a duration of 0.25, a fixed transition advances by 0.4, while one
    // against a 2 s period advances by 0.05 / 0.25 = 0.2.
    const bool fixed = memory.fixedDuration != 0 || (running != nullptr && running->fixedDuration != 0);
    const float periodOrUnit = memory.currentPeriod == 0.0f ? kUnitWeight : memory.currentPeriod;
    // A transition found by this frame's search starts from the overshoot alone, as adding the
    // whole delta would count time from before it began.
    const float step = frame.searchTook ? 0.0f : frame.scaledDelta / (fixed ? kUnitWeight : periodOrUnit);
    // The overshoot is a fraction of the period, so a fixed transition multiplies it by the period
    // to get seconds, except when the period is the infinite marker.
    const float scale = fixed ? (memory.currentPeriod == kInfinitePeriod ? kUnitWeight : memory.currentPeriod)
                              : kUnitWeight;
    // A zero duration skips the division and adds the full amount in one frame.
    memory.transitionTime += memory.transitionDuration == 0.0f
                                 ? kComplementBase
                                 : (scale * frame.overshoot + step) / memory.transitionDuration;
    // Only the blend weight is clamped; transitionTime may run past the end, and the completion
    // test below uses it as it is.
    float weight = memory.transitionTime < 0.0f ? 0.0f : memory.transitionTime;
    if (weight > kComplementBase)
        weight = kUnitWeight;

    // This must come before the weights are inspected below, because it settles whether the next
    // mixer plays clips, its snapshot or nothing.
    EvaluateState(frame, *next, true, memory.forcedTransition != 0 && tookThisFrame);
    if (tookThisFrame)
        SetEventCodes(frame, Entering, true);

    for (uint32_t set = 0; set < frame.MotionSetCount(); ++set) {
        MixerNode* root = frame.Root(set);
        const bool currentWeighs = HasWeightedInput(StateMixer(root, CurrentSlot));
        const bool nextWeighs = HasWeightedInput(StateMixer(root, NextSlot));
        float x = weight;
        float* setWeight = set < memory.motionSetWeights.Size() ? &memory.motionSetWeights[set] : nullptr;
        if (memory.snapshotInUse == 0 && !currentWeighs && nextWeighs) {
            // Nothing to blend from: the machine's motion fades in with the transition.
            if (setWeight != nullptr)
                *setWeight = weight;
            // The root plays the next state in full and the fade happens in the set's weight: at a
            // blend of 0.3 the set weighs 0.3 and the next slot has full weight.
            x = kUnitWeight;
        } else if (!nextWeighs && (memory.snapshotInUse != 0 || currentWeighs)) {
            // The reverse case fades the set out over an unchanged current slot: at a blend of 0.3
            // the set weighs 0.7.
            if (setWeight != nullptr)
                *setWeight = kComplementBase - weight;
            x = 0.0f;
        }
        if (root != nullptr) {
            // When both sides weigh, the slots share the blend, 0.7 and 0.3 at a weight of 0.3,
            // and the set keeps the weight Evaluate gave it.
            root->SetInputWeight(CurrentSlot, kComplementBase - x);
            root->SetInputWeight(NextSlot, x);
        }
    }
    if (memory.transitionTime >= kUnitWeight)
        CompleteTransition(frame);
}

}  // namespace

// ===== Evaluation =====

void Evaluate(const StateMachineDefinition& machine, const StateMachineInput& input, StateMachineOutput& output,
              StateMachineMemory& memory, StateMachineWorkspace& workspace)
{
    output.interrupted = 0;
    output.clipsRebound = 0;
    const uint32_t stateCount = machine.states.Size();
    if (stateCount == 0) {
        for (float& weight : memory.motionSetWeights)
            weight = 0.0f;
        return;
    }
    // A memory restored from elsewhere may name states this machine lacks.
    if (memory.currentState < 0 || uint32_t(memory.currentState) >= stateCount)
        memory.currentState = int32_t(machine.defaultState < stateCount ? machine.defaultState : 0);
    PlayRequest blank;
    Frame frame{machine, input, output, memory, workspace, input.request != nullptr ? *input.request : blank};
    // Looked up after the index has been repaired, and still the state the frame began with if a
    // transition completes later on.
    const StateDefinition* current = frame.State(memory.currentState);

    output.currentStateCode = NoEvent;
    output.nextStateCode = NoEvent;
    // Old codes are wiped before anything is evaluated, so the codes set from here on belong to
    // this frame.
    SetEventCodes(frame, NoEvent, false);
    SetEventCodes(frame, NoEvent, true);
    frame.scaledDelta = input.deltaTime * input.layerSpeed;
    // The swap must precede the evaluation, because currentState already names the new state while
    // the current slot still holds the old nodes.
    if (memory.swapPending != 0)
        SwapStateMixers(frame);

    if (current != nullptr) {
        AnimGraphNode* firstMixer = StateMixer(frame.Root(0), CurrentSlot);
        // No weight in the first set's mixer is taken as a sign that the clips were not yet bound.
        // While a snapshot is in use the current slot holds no state mixer, so that test is
        // skipped.
        if ((memory.snapshotInUse == 0 && !HasWeightedInput(firstMixer)) || memory.rebindPending != 0)
            BindStateClips(frame, *current, false);
    }
    for (uint32_t set = 0; set < frame.MotionSetCount(); ++set)
        if (MixerNode* root = frame.Root(set)) {
            // The frame starts as if only the current state played; AdvanceTransition sets both
            // weights again while a transition runs.
            root->SetInputWeight(CurrentSlot, kUnitWeight);
            root->SetInputWeight(NextSlot, 0.0f);
        }

    // EvaluateState replaces this, but it does not run while a snapshot stands in, and the current
    // time is then not advanced either.
    frame.beforeTime = memory.currentTime;
    if (current != nullptr && memory.snapshotInUse == 0) {
        EvaluateState(frame, *current, false, false);
    } else if (current != nullptr) {
        // The snapshot stands in for the state: its period follows the duration of the state
        // it was taken towards.
        memory.currentSpeedMultiplier = FloatParameterOr(frame, current->speedParameterId, kUnitWeight);
        const float speed = current->speed * memory.currentSpeedMultiplier * input.layerSpeed;
        // A duration of 3 s at a speed of 1.5 gives a period of 2 s, and the infinite marker
        // avoids a division by zero.
        memory.currentPeriod = speed == kZeroThreshold ? kInfinitePeriod : memory.nextDuration / std::fabs(speed);
    }

    const bool wasInTransition = memory.inTransition != 0;
    // A set counts fully if it has anything to play and not at all otherwise. AdvanceTransition
    // may replace the value with a fade.
    for (uint32_t set = 0; set < frame.MotionSetCount() && set < memory.motionSetWeights.Size(); ++set)
        memory.motionSetWeights[set] =
            memory.snapshotInUse != 0 || HasWeightedInput(StateMixer(frame.Root(set), CurrentSlot)) ? 1.0f : 0.0f;

    ApplyPlayRequest(frame, wasInTransition);
    // Without a dispatcher a script request is still recorded above, but no transition is searched
    // for or advanced.
    if (input.dispatcher == nullptr)
        return;

    // Read after the request was applied, because that may have replaced the transition the memory
    // describes.
    const TransitionDefinition* running = memory.inTransition != 0 ? GetActiveTransition(machine, memory) : nullptr;
    // A forced transition keeps the search from running until it has ended.
    if (memory.forcedTransition == 0 && !frame.requestTook) {
        Detail::SearchTransitions(frame, running, wasInTransition);
        if (frame.died)
            return;
    }
    // The snapshot has to take its slot before the transition advances, since AdvanceTransition
    // rebinds the next mixer and chooses its weights by snapshotInUse.
    if (output.interrupted != 0)
        Interrupt(frame);
    if (memory.inTransition != 0)
        AdvanceTransition(frame, running);
}

// ===== Queries =====

int32_t FindStateById(const StateMachineDefinition& machine, uint32_t key)
{
    // The key may match any of a state's three ids, and the lowest index wins if several states
    // match. Null entries are skipped, and -1 means no match.
    for (uint32_t index = 0; index < machine.states.Size(); ++index) {
        const StateDefinition* state = machine.states[index].Get();
        if (state != nullptr && (state->id == key || state->idB == key || state->idA == key))
            return int32_t(index);
    }
    return -1;
}

// Finds the definition behind the running transition. The index counts within the any-state list
// or the source state's own list, so it has no meaning without transitionSource. Source and index
// are both checked against the machine, and a memory that does not fit it gives null.
const TransitionDefinition* GetActiveTransition(const StateMachineDefinition& machine, const StateMachineMemory& memory)
{
    if (memory.transitionIndex < 0)
        return nullptr;
    const BlobArray<OffsetPtr<TransitionDefinition>>* list = &machine.anyStateTransitions;
    if (!IsTransitionFromAnyState(memory)) {
        if (memory.transitionSource < 0 || uint32_t(memory.transitionSource) >= machine.states.Size() ||
            machine.states[uint32_t(memory.transitionSource)].IsNull())
            return nullptr;
        list = &machine.states[uint32_t(memory.transitionSource)]->transitions;
    }
    if (uint32_t(memory.transitionIndex) >= list->Size())
        return nullptr;
    return (*list)[uint32_t(memory.transitionIndex)].Get();
}

}  // namespace StateMachine
