// The transition tests of the state machine: exit times, conditions, the search in priority
// order with its interruption rules, and the selector chains a destination may pass.

#include <cmath>

#include "modules/animation/runtime/animation_constants.h"
#include "modules/animation/runtime/state_machine_frame.h"
#include "modules/animation/runtime/value_set_ops.h"

using AnimationConstants::kInfinitePeriod;
using AnimationConstants::kUnitWeight;

namespace StateMachine {

namespace {

using Detail::FindParameter;
using Detail::Frame;

// A transition list of the definition: count and element access.
struct TransitionList {
    // Stays null for a state without a record, so Size answers 0 and the list is simply passed
    // over.
    const BlobArray<OffsetPtr<TransitionDefinition>>* transitions = nullptr;
    // The any-state pass of SearchTransitions leaves this default in place; StateList overwrites
    // it with the state's index. TryTransitions copies it to memory.transitionSource.
    int32_t source = StateMachineMemory::AnyStateSource;

    uint32_t Size() const { return transitions != nullptr ? transitions->Size() : 0; }
};

// An empty list passes, so a selector transition without conditions acts as a catch-all. A null
// entry fails the whole list. TestTransition treats an empty list differently: there it passes
// only together with an exit time.
bool AllConditionsPass(const BlobArray<OffsetPtr<ConditionDefinition>>& conditions, const ValueSetLayout* layout,
                       const ValueSet* values)
{
    for (const OffsetPtr<ConditionDefinition>& condition : conditions)
        if (condition.IsNull() || !EvaluateCondition(*condition, layout, values))
            return false;
    return true;
}

// Triggers a taken transition read are reset by the controller once every layer ran.
void MarkConsumedTriggers(Frame& frame, const BlobArray<OffsetPtr<ConditionDefinition>>& conditions)
{
    const StateMachineWorkspace& workspace = frame.workspace;
    for (const OffsetPtr<ConditionDefinition>& condition : conditions) {
        // Only a condition that needed the trigger set uses it up; one that passed because the
        // trigger was clear leaves it alone.
        if (condition.IsNull() || condition->mode != uint32_t(ConditionMode::BoolTrue))
            continue;
        const ValueDescriptor* parameter = FindParameter(workspace.parameterLayout, condition->parameterId);
        // The parameter's index was made for the bools array, so it is checked against the
        // separate count of trigger flags before the write.
        if (parameter != nullptr && parameter->valueType == ValueType::Trigger &&
            parameter->index < workspace.triggerFlagCount)
            workspace.triggerFlags[parameter->index] = 1;
    }
}

// Follows selectors from destination d to a state; state 0 when a selector has no passing
// transition. A chain longer than the selector list loops and also lands in state 0.
int32_t ResolveDestination(Frame& frame, uint32_t destination)
{
    const StateMachineDefinition& machine = frame.machine;
    const uint32_t selectorCount = machine.selectors.Size();
    // The bound is inclusive because a chain through n different selectors takes n + 1 rounds, the
    // last one returning the state. With two selectors, hops 0 and 1 follow them and hop 2
    // returns.
    for (uint32_t hop = 0; hop <= selectorCount; ++hop) {
        if (!frame.Alive() || destination == uint32_t(StateMachineMemory::NoTransition))
            return 0;
        // Destinations below SelectorDestinationBase are state indices; from the base upwards, the
        // distance to the base is a selector index.
        if (destination < ControllerConstants::SelectorDestinationBase)
            return int32_t(destination);
        const uint32_t index = destination - ControllerConstants::SelectorDestinationBase;
        if (index >= selectorCount || machine.selectors[index].IsNull())
            return 0;
        const SelectorStateDefinition& selector = *machine.selectors[index];
        const bool entry = selector.kindFlag != 0;
        // Added with OR, so a chain through several selectors keeps the flag of each kind it
        // passed next to the TransitionStarted flag that TryTransitions set beforehand.
        frame.memory.eventFlags |= entry ? StateMachineMemory::EntrySelectorPassed
                                         : StateMachineMemory::ExitSelectorPassed;
        BehaviourDispatcher& dispatcher = *frame.input.dispatcher;
        if (dispatcher.HasBehaviours()) {
            dispatcher.Notify(selector.id, frame.input.layerIndex,
                              entry ? BehaviourDispatcher::StateMachineEntryMessage
                                    : BehaviourDispatcher::StateMachineExitMessage);
            // The notified behaviour may have ended the frame, so nothing of the frame's workspace
            // or parameters is read after it until this check passes.
            if (!frame.Alive())
                return 0;
        }
        // List order is priority: the first transition whose conditions pass is followed and later
        // ones are not evaluated.
        const SelectorTransitionDefinition* passing = nullptr;
        for (const OffsetPtr<SelectorTransitionDefinition>& transition : selector.transitions)
            if (!transition.IsNull() &&
                AllConditionsPass(transition->conditions, frame.workspace.parameterLayout, frame.input.parameters)) {
                passing = transition.Get();
                break;
            }
        if (passing == nullptr)
            return 0;
        // Triggers read on the way through a selector are consumed too, not only those of the
        // transition that led to it.
        MarkConsumedTriggers(frame, passing->conditions);
        destination = passing->destination;
    }
    // Reached only after selectorCount + 1 selectors were followed, which means at least one of
    // them came up twice.
    return 0;
}

// Tests the first `limit` transitions of a list; answers whether one was taken.
bool TryTransitions(Frame& frame, const TransitionList& list, uint32_t limit, float before, float now)
{
    StateMachineMemory& memory = frame.memory;
    for (uint32_t position = 0; position < limit && position < list.Size(); ++position) {
        const TransitionDefinition* transition = (*list.transitions)[position].Get();
        if (transition == nullptr)
            continue;
        float overshoot = 0.0f;
        if (!TestTransition(*transition, frame.workspace.parameterLayout, frame.input.parameters, before, now,
                            overshoot))
            continue;
        // Without a running transition, one that leads back to the current state needs
        // canTransitionToSelf. The check stands before MarkConsumedTriggers, so a refused
        // transition uses up no trigger, and the search goes on with the next position.
        if (transition->canTransitionToSelf == 0 && memory.inTransition == 0 &&
            transition->destination == uint32_t(memory.currentState))
            continue;
        MarkConsumedTriggers(frame, transition->conditions);
        memory.inTransition = 1;
        // Plain assignment drops the flags of earlier events. It must come before
        // ResolveDestination, which adds the selector flags; afterwards it would erase them.
        memory.eventFlags = StateMachineMemory::TransitionStarted;
        // A behaviour of a selector on the way may destroy the controller and its memory.
        const int32_t nextState = ResolveDestination(frame, transition->destination);
        // Once the frame has died, memory may be gone, so all the writes below have to stay behind
        // this check.
        if (frame.died)
            return false;
        memory.nextState = nextState;
        // SearchTransitions reads this position back as the limit when the transition later runs
        // with ordered interruption, so it must be the index in the list named by
        // transitionSource.
        memory.transitionIndex = int32_t(position);
        memory.transitionSource = list.source;
        memory.transitionDuration = transition->duration;
        memory.transitionOffset = transition->offset;
        memory.transitionTime = 0.0f;
        // With an exit time the start is the exit time itself rather than the slightly later
        // moment at which this update noticed it.
        memory.transitionStartTime = transition->hasExitTime != 0 ? transition->exitTime : now;
        memory.startPending = 1;
        memory.fixedDuration = transition->fixedDuration;
        frame.request.stateId = 0;
        frame.request.normalizedOffset = transition->offset;
        // The overshoot is a fraction of a cycle, and the period turns it into time: 0.05 of a
        // cycle with period 2 leaves 0.1. An infinite period is excluded because zero times
        // infinity would give NaN.
        frame.request.remainder = memory.currentPeriod == kInfinitePeriod ? 0.0f : overshoot * memory.currentPeriod;
        frame.output.nextStateCode = Entering;
        frame.overshoot = overshoot;
        return true;
    }
    return false;
}

// A state index without a record gives an empty list that still carries the index as its source.
TransitionList StateList(const Frame& frame, int32_t state)
{
    TransitionList list;
    list.source = state;
    if (const StateDefinition* record = frame.State(state))
        list.transitions = &record->transitions;
    return list;
}

// Which of the running transition's lists the passes after the any-state pass test.
enum class Pass : int32_t { None = -1, AnyState = 0, First = 1, Second = 2 };

}  // namespace

// ===== Tests =====

const ValueDescriptor* Detail::FindParameter(const ValueSetLayout* layout, uint32_t id)
{
    // The result points into the layout itself and is valid only as long as the layout is. Null
    // means the id is not there, which the callers here treat as a missing parameter.
    const int32_t found = FindIdIn12ByteTable(layout, id);
    return found < 0 ? nullptr : &layout->descriptors[uint32_t(found)];
}

// Anything that cannot be evaluated fails: no value set, an unknown parameter, an index beyond its
// array, or a mode that does not suit the parameter's type.
bool EvaluateCondition(const ConditionDefinition& condition, const ValueSetLayout* layout, const ValueSet* values)
{
    const ValueDescriptor* parameter = values != nullptr ? FindParameter(layout, condition.parameterId) : nullptr;
    if (parameter == nullptr)
        return false;
    const auto mode = ConditionMode(condition.mode);
    const uint32_t index = parameter->index;
    switch (parameter->valueType) {
    case ValueType::Bool:
    case ValueType::Trigger: {
        if (index >= values->bools.Size())
            return false;
        const bool value = values->bools[index] != 0;
        return mode == ConditionMode::BoolTrue ? value : mode == ConditionMode::BoolFalse ? !value : false;
    }
    case ValueType::Integer: {
        if (index >= values->integers.Size())
            return false;
        const int32_t value = values->integers[index];
        // Compared as the float the value converts to, in double precision.
        const double asDouble = double(float(value));
        // Integers above 2^24 lose their low bits in the float conversion, so 16777217 is IntEqual
        // to a threshold of 16777216.
        switch (mode) {
        case ConditionMode::IntEqual: return asDouble == double(condition.threshold);
        case ConditionMode::IntNotEqual: return asDouble != double(condition.threshold);
        case ConditionMode::Greater: return float(value) > condition.threshold;
        case ConditionMode::Less: return float(value) < condition.threshold;
        default: return false;
        }
    }
    case ValueType::Float: {
        if (index >= values->floats.Size())
            return false;
        const float value = values->floats[index];
        // Floats know only Greater and Less; an equality mode on a float parameter fails.
        return mode == ConditionMode::Greater ? value > condition.threshold
               : mode == ConditionMode::Less  ? value < condition.threshold
                                              : false;
    }
    default: return false;
    }
}

// An exit time and the conditions must both hold when both exist. With neither, the transition
// cannot be taken, because the result starts from whether there are conditions. The overshoot
// means something only when the answer is true.
bool TestTransition(const TransitionDefinition& transition, const ValueSetLayout* layout, const ValueSet* values,
                    float before, float now, float& overshoot)
{
    bool result = transition.conditions.Size() > 0;
    overshoot = 0.0f;
    if (transition.hasExitTime != 0) {
        const float exit = transition.exitTime;
        result = false;
        // Up to kUnitWeight the exit time is a point within the cycle; a larger one is compared
        // with the running time directly, so it is crossed only once as time moves on.
        if (exit <= kUnitWeight) {
            // The exit time recurs every cycle: test the cycle of the before time, then that
            // of the now time.
            const float b = std::trunc(before);
            const float n = std::trunc(now);
            // The interval is open at before and closed at now, so landing exactly on the exit
            // time fires in this update and not again in the next. With exit 0.9, before 2.8 and
            // now 3.0, b is 2, 0.9 lies in (0.8, 1.0] and the overshoot is 0.1.
            if (exit > before - b && now - b >= exit) {
                result = true;
                overshoot = now - b - exit;
            } else if (b != n && exit > before - n && now - n >= exit) {
                // Catches an exit time early in the cycle just entered. With exit 0.1, before 2.95
                // and now 3.15, the first test fails as 0.1 is below 0.95, but measured from n = 3
                // it lies in (-0.05, 0.15], with overshoot 0.05.
                result = true;
                overshoot = now - n - exit;
            }
        } else if (exit > before && now >= exit) {
            result = true;
            overshoot = now - exit;
        }
    }
    for (uint32_t index = 0; result && index < transition.conditions.Size(); ++index) {
        const ConditionDefinition* condition = transition.conditions[index].Get();
        result = condition != nullptr && EvaluateCondition(*condition, layout, values);
    }
    return result;
}

// ===== Search =====

void Detail::SearchTransitions(Frame& frame, const TransitionDefinition* running, bool wasInTransition)
{
    StateMachineMemory& memory = frame.memory;
    const auto source = InterruptionSource(running != nullptr ? running->interruptionSource : 0);
    // Pass 0 tests the any-state list and passes 1 and 2 the state lists. Without a running
    // transition that makes any-state and current state. A running one with source None gets no
    // pass at all, so not even an any-state transition interrupts it.
    int32_t passCount = 2;
    if (running != nullptr)
        passCount = source == InterruptionSource::None                                                      ? 0
                    : source == InterruptionSource::Current || source == InterruptionSource::Next ? 2
                                                                                                   : 3;
    // The lists of passes 1 and 2: a state and whether it is the next one.
    struct PassList {
        int32_t state;
        bool next;
    };
    const PassList current{memory.currentState, false};
    const PassList next{memory.nextState, true};
    // Both entries start as the current state and the switch replaces only the one that differs.
    // For the single-list sources the second entry is unused, since passCount stops at 2.
    PassList lists[2] = {current, current};
    if (running != nullptr) {
        switch (source) {
        case InterruptionSource::Next: lists[0] = next; break;
        case InterruptionSource::CurrentThenNext: lists[1] = next; break;
        case InterruptionSource::NextThenCurrent: lists[0] = next; break;
        default: break;
        }
    }

    // Ordered interruption: K says where the running transition's list is (0 the any-state
    // list, 1 the current state's, 2 another state's) and H the pass that holds it.
    Pass holding = Pass::None;
    int32_t k = 0;
    const bool ordered = wasInTransition && running != nullptr && running->orderedInterruption != 0;
    if (ordered) {
        k = IsTransitionFromAnyState(memory) ? 0 : memory.transitionSource == memory.currentState ? 1 : 2;
        switch (source) {
        // Where the tested lists do not include the running transition's own list, holding stays
        // None and no pass is limited.
        case InterruptionSource::Current: holding = k == 1 ? Pass::First : Pass::None; break;
        case InterruptionSource::Next: holding = k == 2 ? Pass::First : Pass::None; break;
        case InterruptionSource::CurrentThenNext:
            holding = k == 1 ? Pass::First : k == 2 ? Pass::Second : Pass::None;
            break;
        case InterruptionSource::NextThenCurrent:
            holding = k == 2 ? Pass::First : k == 1 ? Pass::Second : Pass::None;
            break;
        default: break;
        }
        if (k == 0)
            holding = Pass::AnyState;
    }

    for (int32_t pass = 0; pass < passCount; ++pass) {
        TransitionList list;
        float before = frame.beforeTime;
        float now = memory.currentTime;
        if (pass != 0) {
            const PassList& pick = lists[pass - 1];
            list = StateList(frame, pick.state);
            if (pick.next) {
                now = memory.nextTime;
                // The next state has its own clock, so the step is divided by its period to get
                // cycles. A zero period makes before equal now, an empty interval in which no exit
                // time can be crossed.
                before = memory.nextPeriod != 0.0f ? now - frame.scaledDelta / memory.nextPeriod : now;
            }
        } else {
            list.transitions = &frame.machine.anyStateTransitions;
        }
        uint32_t limit = list.Size();
        // Only what ranks above the running transition may interrupt it. If that is position 3 of
        // the current state's list under CurrentThenNext, the any-state list is tested in full,
        // the current state's at positions 0 to 2, and the next state's not at all.
        if (holding != Pass::None) {
            if (pass > int32_t(holding))
                limit = 0;
            else if (pass == int32_t(holding) && k != 2)
                limit = uint32_t(memory.transitionIndex < 0 ? 0 : memory.transitionIndex);
        }
        const bool taken = TryTransitions(frame, list, limit, before, now);
        if (frame.died)
            return;
        // The caller's wasInTransition is used because TryTransitions has just set
        // memory.inTransition to 1, which hides whether a transition was already running.
        frame.output.interrupted = taken && wasInTransition ? 1 : 0;
        if (!frame.Alive())
            return;
        if (taken) {
            frame.searchTook = true;
            return;
        }
    }
}

}  // namespace StateMachine
