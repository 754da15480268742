/*
 * Plays one clip for a legacy animation component. UpdateTime advances an unwrapped time, derives
 * the wrapped time for sampling from it, sends the crossed clip events through FireEvents and then
 * moves the weight in UpdateFade, whose result tells the caller that a finished fade stopped the
 * state. Event handlers may seek, reverse or stop the state in the middle of this, so the
 * advancing code checks after a dispatch whether the handler took over. Changes that concern the
 * component are left as bits in componentDirtyBits. The clip keeps its states in a ring of nodes,
 * through which it reports its own changes and its destruction.
 */
#include "modules/animation/legacy/animation_state.h"

#include <cmath>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/text/format_string.h"
#include "math/curves/animation_curve.h"
#include "modules/animation/legacy/animation_component.h"
#include "modules/animation/legacy/legacy_constants.h"
#include "objects/instance_id_map.h"
#include "objects/transform/transform.h"
#include "platform/script_runtime/script_object_layout.h"
#include "platform/script_runtime/script_runtime_api.h"
#include "runtime/time_manager.h"
#include "scripting/script_api.h"

using namespace LegacyAnimation;

namespace {
double (*legacyClock)() = nullptr;
}  // namespace

void SetLegacyAnimationClock(double (*clock)()) { legacyClock = clock; }

double LegacyAnimationNow()
{
    // An installed clock replaces the time manager entirely. Without either, the time stands at 0.
    if (legacyClock != nullptr)
        return legacyClock();
    const TimeManager* manager = TimeManager::Get();
    return manager != nullptr ? manager->GetActiveTime() : 0.0;
}

namespace {

float RangeLength(AnimationClip::Range range) { return range.stop - range.start; }

// start + (t - start) - floor((t - start) / L) L in double precision, the quotient rounded to
// f32 before the floor as the float form does.
double WrapRepeatDouble(double t, AnimationClip::Range range)
{
    // The length must be above 0; the callers deal with empty ranges first. In the range 1 to 3 a
    // time of 6.5 gives d = 5.5 and a quotient of 2.75, so two lengths are taken off and the
    // result is 2.5. A time of 0 gives the quotient -0.5, whose floor of -1 adds a length: 2.
    const double length = double(range.stop) - double(range.start);
    const double d = t - double(range.start);
    const float quotient = float(d / length);
    return double(range.start) + d - std::floor(double(quotient)) * length;
}

// Zero counts as a direction of its own, so pausing a running state is seen as a change of
// direction just like reversing it.
int32_t Sign(float value) { return value > 0.0f ? 1 : (value < 0.0f ? -1 : 0); }

}  // namespace

float WrapStateTime(float time, AnimationClip::Range range, int32_t wrapMode)
{
    const bool loops = wrapMode == WrapMode::Loop || wrapMode == WrapMode::PingPong;
    // A range without length has nothing to repeat: it rests at its start.
    if (loops && !(RangeLength(range) > 0.0f))
        return range.start;
    // The end itself belongs to this branch: a looping state exactly at its stop wraps to the
    // start, while a clamped one stays at the stop. Wrap mode 0 and unknown modes fall through and
    // keep the time unwrapped.
    if (time >= range.stop) {
        if (wrapMode == WrapMode::Once || wrapMode == WrapMode::ClampForever)
            return range.stop;
        if (wrapMode == WrapMode::Loop)
            return float(WrapRepeatDouble(time, range));
        if (wrapMode == WrapMode::PingPong)
            return WrapTimePingPong(time, range.start, range.stop);
        return time;
    }
    if (time < range.start) {
        if (wrapMode == WrapMode::Once || wrapMode == WrapMode::ClampForever)
            return range.start;
        if (wrapMode == WrapMode::Loop)
            return WrapTimeRepeat(time, range.start, range.stop);
        if (wrapMode == WrapMode::PingPong)
            return WrapTimePingPong(time, range.start, range.stop);
        return time;
    }
    return time;
}

// ---- Life ------------------------------------------------------------------------------------

AnimationState::AnimationState() { clipNode.owner = this; }

AnimationState::~AnimationState()
{
    clip = nullptr;
    mixing.clear();
    // Frees the slots only if this state allocated them. Leaving the clip's ring afterwards keeps
    // the clip from calling into a dead state later.
    ReleaseCurveSlots();
    UnlinkFromClip();
    ReleaseScriptHandle();
}

void AnimationState::ReleaseScriptHandle()
{
    if (scriptHandle == 0 || scriptHandle == InvalidScriptGCHandle)
        return;
    // The script wrapper can outlive this object, so its native pointer is cleared while the
    // handle can still resolve it. Marking the handle invalid afterwards makes a second call do
    // nothing.
    if (ScriptObjectPtr wrapper = ScriptGCHandles::Target(scriptHandle))
        ScriptLayoutSetWrapperNativePointer(GetScriptObjectLayout(), wrapper, nullptr);
    ScriptGCHandles::Free(scriptHandle);
    scriptHandle = InvalidScriptGCHandle;
}

void AnimationState::LinkToClip(AnimationClip* stateClip)
{
    // A node can sit in one ring at a time, so it leaves the old one first. It is then inserted
    // before the head, which is the end of the ring; head.previous must be overwritten last
    // because the lines before still need the old tail.
    UnlinkFromClip();
    ClipStateNode& head = stateClip->stateList;
    clipNode.previous = head.previous;
    clipNode.next = &head;
    head.previous->next = &clipNode;
    head.previous = &clipNode;
}

void AnimationState::UnlinkFromClip()
{
    // A node linked to itself is in no ring. It is put back into that form below, so unlinking
    // twice does no harm.
    if (clipNode.next == &clipNode)
        return;
    clipNode.previous->next = clipNode.next;
    clipNode.next->previous = clipNode.previous;
    clipNode.previous = &clipNode;
    clipNode.next = &clipNode;
}

void AnimationState::Init(const CoreString& stateName, AnimationClip* stateClip, double now, int32_t mode,
                          bool isClone)
{
    // Init leaves the state disabled, at time 0 and with weight 0; playing it is up to the caller.
    // The clone flag is set or cleared here explicitly, because the flag reset further down does
    // not touch it.
    flags = isClone ? (flags | StateFlag::IsClone) : (flags & ~StateFlag::IsClone);
    flags &= ~StateFlag::HasEvents;
    clip = stateClip;
    if (stateClip != nullptr) {
        range = stateClip->GetRange();
        LinkToClip(stateClip);
        name = stateName;
        // Remembered as a flag so that advancing can skip the event code for clips without events.
        if (stateClip->events.size() != 0)
            flags |= StateFlag::HasEvents;
    }
    blendMode = 0;
    layer = 0;
    time = 0.0;
    lastUpdateTime = now;
    weight = 0.0f;
    fadeLength = 0.0f;
    eventCursor = -1;
    speed = FullWeight;
    effectiveSpeed = FullWeight;
    flags &= ~(StateFlag::Fading | StateFlag::Enabled | StateFlag::StopWhenFaded | StateFlag::QueuedClone |
               StateFlag::AutoFadeOutStarted | StateFlag::RemoveAtNextUpdate | StateFlag::SeekedNothing);
    // No event cursor is valid yet; the first FireEvents has to search for one from the wrapped
    // time.
    flags |= StateFlag::ReSeek;
    wrapMode = mode;
    wrappedTime = WrapStateTime(0.0f, range, wrapMode);
    // Wrap modes 0 and Once end by themselves at the end of the range, while the others have no
    // end to reach. The speed starts positive, so the end is range.stop and not range.start.
    stopTime = (wrapMode == WrapMode::Default || wrapMode == WrapMode::Once) ? range.stop : Infinite;
    componentDirtyBits = AnimationDirty::Bindings | AnimationDirty::Sort;
}

// ---- Play control ------------------------------------------------------------------------------

void AnimationState::SetEnabled(bool value)
{
    // Restarts the clock on the change from disabled to enabled, or the next UpdateTime would
    // advance by the whole time spent disabled. A state that already runs keeps its clock, so that
    // no elapsed time is lost.
    if (value && !IsEnabled())
        lastUpdateTime = LegacyAnimationNow();
    flags = value ? (flags | StateFlag::Enabled) : (flags & ~StateFlag::Enabled);
}

void AnimationState::SetTime(float seconds)
{
    // The time is kept unwrapped, so seeking a loop to its third cycle stays in the third cycle.
    // The event cursor belonged to the old position, hence the new search.
    time = seconds;
    wrappedTime = WrapStateTime(seconds, range, wrapMode);
    flags = (flags & ~StateFlag::SeekedNothing) | StateFlag::ReSeek;
}

void AnimationState::SetStopTimeFromSpeed()
{
    // Played backwards, a clip ends at its start: with the range 0 to 2 and speed -1 the stop time
    // is 0. The looping and clamping modes get an infinity on the side they move towards.
    if (wrapMode == WrapMode::Default || wrapMode == WrapMode::Once)
        stopTime = speed >= 0.0f ? range.stop : range.start;
    else
        stopTime = speed >= 0.0f ? Infinite : -Infinite;
}

void AnimationState::SetSpeed(float value)
{
    const uint32_t cursorState = flags & StateFlag::CursorStateMask;
    if (cursorState != StateFlag::Resting) {
        // The cursor names the next event in the direction of play, so a change of direction makes
        // it useless. Going from 1 to 2 keeps it; going from 1 to 0 or to -1 asks for a new
        // search.
        if (Sign(speed) != Sign(value))
            flags = (flags & ~StateFlag::CursorStateMask) | StateFlag::ReSeek;
    } else if (value != 0.0f) {
        int32_t direction = value > 0.0f ? 1 : -1;
        const float length = RangeLength(range);
        if (wrapMode == WrapMode::PingPong && length > 0.0f) {
            const double cycle = std::floor((time - double(range.start)) / double(length));
            // In an odd cycle of a ping-pong the wrapped time runs against the time, so the cursor
            // has to step the other way. With the range 0 to 2 and the time 3 the cycle is 1, and
            // a positive speed moves the cursor back by one.
            if (std::fmod(std::fabs(cycle), 2.0) == 1.0)
                direction = -direction;
        }
        // Off the event it rests on, so that the event does not fire again.
        flags &= ~StateFlag::CursorStateMask;
        eventCursor += direction;
    }
    speed = value;
    effectiveSpeed = value;
    SetStopTimeFromSpeed();
}

void AnimationState::SetWrapMode(int32_t mode)
{
    wrapMode = mode;
    wrappedTime = WrapStateTime(float(time), range, wrapMode);
    SetStopTimeFromSpeed();
}

void AnimationState::FadeTo(float target, float length, bool stopWhenFaded)
{
    // Weight per second: from 0.25 to 1 over half a second gives 1.5. Very short lengths use a
    // fixed factor instead of a division by almost zero.
    const float newSpeed = length > MinimumFadeLength ? (target - weight) / length : (target - weight) * InstantFadeFactor;
    const bool sameTarget = (flags & StateFlag::Fading) != 0 && std::fabs(targetWeight - target) < WeightEpsilon;
    // A repeated request for the same target keeps the faster speed already running. Otherwise a
    // caller asking for the same fade in each frame would recompute the speed from the shrinking
    // distance and slow the fade down more and more.
    if (!(sameTarget && std::fabs(fadeSpeed) > std::fabs(newSpeed)))
        fadeSpeed = newSpeed;
    // UpdateFade ends a fade once the weight has gone past the target, which a speed of 0 never
    // achieves. A state already at its target would get just that speed.
    if (std::fabs(fadeSpeed - ZeroFadeSpeed) < WeightEpsilon)
        fadeSpeed = StalledFadeSpeed;
    targetWeight = target;
    flags &= ~(StateFlag::StopWhenFaded | StateFlag::AutoFadeOutStarted);
    if (stopWhenFaded)
        flags |= StateFlag::StopWhenFaded;
    flags |= StateFlag::Fading;
}

void AnimationState::SetWeightNow(float value, bool stopWhenFaded)
{
    weight = value;
    // A running fade is dropped, or the next update would move the weight away from the value just
    // set.
    flags &= ~(StateFlag::Fading | StateFlag::StopWhenFaded | StateFlag::AutoFadeOutStarted);
    if (stopWhenFaded)
        flags |= StateFlag::StopWhenFaded;
}

void AnimationState::Stop()
{
    // Has to be tested before the enabled flag is cleared below: a queued clone is marked for
    // removal only if it was still playing.
    if ((flags & StateFlag::Enabled) != 0 && (flags & StateFlag::QueuedClone) != 0)
        flags |= StateFlag::RemoveAtNextUpdate;
    flags &= ~StateFlag::Enabled;
    // Stopping also rewinds to time 0. The weight is left alone, so it is still there if the state
    // is enabled again.
    time = 0.0;
    wrappedTime = WrapStateTime(0.0f, range, wrapMode);
    flags &= ~(StateFlag::Fading | StateFlag::Enabled | StateFlag::StopWhenFaded | StateFlag::SeekedNothing);
    flags |= StateFlag::ReSeek;
}

void AnimationState::BeginFinalSample()
{
    // Brings back the pose from the moment the fade ended, which FinishFade stored before Stop
    // rewound the state. The state is enabled with FinalSampleWeight just for one sampling, so
    // EndFinalSample must follow before anything else uses the state.
    std::swap(wrappedTime, endWrappedTime);
    flags |= StateFlag::Enabled;
    savedWeight = weight;
    weight = FinalSampleWeight;
}

void AnimationState::EndFinalSample()
{
    // The second swap puts the rewound time back, and the state is disabled again with the weight
    // it had before.
    std::swap(wrappedTime, endWrappedTime);
    flags &= ~StateFlag::Enabled;
    weight = savedWeight;
}

// ---- Advancing ---------------------------------------------------------------------------------

bool AnimationState::UpdateTime(double now, Animation& component)
{
    // The subtraction is done in double and narrowed afterwards, so short frames keep their
    // precision even when the clock has grown large.
    const float delta = float(now - lastUpdateTime);
    lastUpdateTime = now;
    const float advance = effectiveSpeed * delta;
    if (advance != 0.0f) {
        const float oldWrapped = wrappedTime;
        const double oldTime = time;
        time += double(advance);
        // The step as seen from the wrapped time, possibly past the end of the range. The
        // difference between the time and this candidate is the start of the present cycle in
        // unwrapped time, which the event code uses to translate an event's position back.
        const float candidate = oldWrapped + advance;
        const bool forward = effectiveSpeed >= 0.0f;
        const bool loops = wrapMode == WrapMode::Loop || wrapMode == WrapMode::PingPong;
        float newWrapped = candidate;
        if (loops && !(RangeLength(range) > 0.0f)) {
            // Nothing to repeat: the state rests at the start and its events fire once, as
            // for a clip played once.
            newWrapped = range.start;
            AdvanceOnce(forward, candidate, component, newWrapped);
            newWrapped = range.start;
        } else if (wrapMode == WrapMode::Default) {
            if ((flags & StateFlag::HasEvents) != 0)
                FireEvents(candidate, forward, component, range.start, time - double(candidate) + range.start, false);
        } else if (wrapMode == WrapMode::Once || wrapMode == WrapMode::ClampForever) {
            AdvanceOnce(forward, candidate, component, newWrapped);
        } else if (wrapMode == WrapMode::Loop) {
            AdvanceLoop(forward, candidate, component, newWrapped);
        } else if (wrapMode == WrapMode::PingPong) {
            AdvancePingPong(oldTime, component, newWrapped);
        } else {
            ReportAt(FormatString("The animation state '%s' has the wrap mode %d, which is none of 0, 1, 2, 4 and 8; "
                                  "it plays as wrap mode 0 and fires no events",
                                  name.c_str(), wrapMode)
                         .c_str(),
                     ReportMode::Error);
        }
        // A handler that seeked or reversed the state has already written the wrapped time, and
        // its value must win. The computed one is stored only if nobody touched it.
        if (wrappedTime == oldWrapped)
            wrappedTime = newWrapped;
    }
    // Runs even when the time did not move, so a paused state can still fade.
    return UpdateFade(delta);
}

void AnimationState::AdvanceOnce(bool forward, float candidate, Animation& component, float& newWrapped)
{
    // Clamps the unwrapped time and not the candidate. A ClampForever state that ran to 5 on a
    // range ending at 2 and then plays backwards stays on its last pose until the time itself is
    // below 2 again.
    newWrapped = std::fmin(std::fmax(float(time), range.start), range.stop);
    if ((flags & StateFlag::HasEvents) != 0)
        FireEvents(candidate, forward, component, range.start, time - double(candidate) + range.start, false);
}

void AnimationState::AdvanceLoop(bool forward, float candidate, Animation& component, float& newWrapped)
{
    const bool events = (flags & StateFlag::HasEvents) != 0;
    // Turns an event's position into unwrapped time. With the range 0 to 2, the wrapped time 0.5
    // and the time 4.5, a step of 0.3 gives the candidate 0.8 and the offset 4, so an event at 0.6
    // lies at 4.6.
    const double oldOffset = time - double(candidate) + range.start;
    if (candidate >= range.stop) {
        newWrapped = float(WrapRepeatDouble(time, range));
        const double newOffset = time - double(newWrapped) + range.start;
        // A wrap fires in two runs: up to the end of the range, then from its start to the new
        // position. If a handler takes over in the first run, the second must not happen. With the
        // range 0 to 2, a step from 3.9 to 4.2 uses the offset 2 for the first run and 4 for the
        // second.
        if (events && FireEvents(range.stop, true, component, range.start, oldOffset, false)) {
            // The cursor is placed by hand because a search would start from wrappedTime, which
            // still holds the position before the wrap.
            flags &= ~StateFlag::CursorStateMask;
            eventCursor = 0;
            FireEvents(newWrapped, true, component, range.start, newOffset, false);
        }
    } else if (candidate < range.start) {
        newWrapped = float(WrapRepeatDouble(time, range));
        const double newOffset = time - double(newWrapped) + range.start;
        if (events && FireEvents(range.start, false, component, range.start, oldOffset, false)) {
            flags &= ~StateFlag::CursorStateMask;
            // Backwards, the new cycle begins at the last event. Without events, or if a handler
            // cost the state its clip, this is -1 and FireEvents returns at once.
            eventCursor = int32_t(clip != nullptr ? clip->events.size() : 0) - 1;
            FireEvents(newWrapped, false, component, range.start, newOffset, false);
        }
    } else {
        newWrapped = candidate;
        if (events)
            FireEvents(candidate, forward, component, range.start, oldOffset, false);
    }
}

void AnimationState::AdvancePingPong(double oldTime, Animation& component, float& newWrapped)
{
    const double length = double(RangeLength(range));
    newWrapped = WrapTimePingPong(float(time), range.start, range.stop);
    if ((flags & StateFlag::HasEvents) == 0)
        return;
    // Even cycles run from the start to the stop, odd ones back. With the range 0 to 2, the time 3
    // lies in cycle 1, on the way back. The length is above 0 here, as UpdateTime handles empty
    // ranges itself.
    const double oldCycle = std::floor((oldTime - double(range.start)) / length);
    const double newCycle = std::floor((time - double(range.start)) / length);
    const bool increasing = time >= oldTime;
    const auto odd = [](double cycle) { return std::fmod(std::fabs(cycle), 2.0) == 1.0; };
    // In an even cycle the wrapped time moves with the time, in an odd one against it; the
    // offsets place a reversing handler's state on its event in either half.
    const auto forwardIn = [&](double cycle) { return increasing != odd(cycle); };
    const auto offsetOf = [&](double cycle) {
        // An odd half counts backwards from its end, so its offset is the end of the cycle and
        // FireEvents subtracts the event's position. With the range 0 to 2, an event at 0.5 lies
        // at 4 - 0.5 = 3.5 in cycle 1 and at 4 + 0.5 = 4.5 in cycle 2.
        return odd(cycle) ? double(range.start) + (cycle + 1.0) * length : double(range.start) + cycle * length;
    };
    if (oldCycle == newCycle) {
        FireEvents(newWrapped, forwardIn(newCycle), component, range.start, offsetOf(newCycle), odd(newCycle));
        return;
    }
    const bool oldForward = forwardIn(oldCycle);
    const float turn = oldForward ? range.stop : range.start;
    // The step crossed a turning point: first the events up to the turn in the old direction, then
    // those on the way back. A handler that takes over in the first part cancels the second.
    if (!FireEvents(turn, oldForward, component, range.start, offsetOf(oldCycle), odd(oldCycle)))
        return;
    flags &= ~StateFlag::CursorStateMask;
    const int32_t count = int32_t(clip != nullptr ? clip->events.size() : 0);
    if (count == 0)
        return;
    if (oldForward) {
        eventCursor = count - 1;
        // An event exactly on the turn has just fired in the first run and would fire again on the
        // way back. With events at 0.5 and 2 and the turn at 2, the cursor skips to the one at
        // 0.5.
        if (clip->events[uint32_t(eventCursor)].time == turn)
            --eventCursor;
    } else {
        eventCursor = 0;
        if (clip->events[0].time == turn)
            ++eventCursor;
    }
    // The event on the turn was the only one, so nothing is left for the way back.
    if (eventCursor < 0 || eventCursor >= count)
        return;
    FireEvents(newWrapped, !oldForward, component, range.start, offsetOf(newCycle), odd(newCycle));
}

bool AnimationState::FireEvents(float target, bool forward, Animation& component, float start, double offset,
                                bool negate)
{
    // Fires the events from the cursor up to and including target. True means the run ended
    // undisturbed; false means a handler changed the position or the direction, and the caller
    // must not go on with its planned step. The walk stops at the first event beyond the target,
    // so it relies on the events being in order of time.
    if (clip == nullptr)
        return true;
    const uint32_t cursorState = flags & StateFlag::CursorStateMask;
    // Searches from the wrapped time before the step, the position itself included, so an event at
    // the very start fires when play begins there. Forwards it takes the first event at or after
    // it, backwards the last one at or before it.
    if (cursorState == StateFlag::ReSeek) {
        const int32_t count = int32_t(clip->events.size());
        int32_t found = -1;
        if (forward) {
            for (int32_t i = 0; i < count; ++i) {
                if (clip->events[uint32_t(i)].time >= wrappedTime) {
                    found = i;
                    break;
                }
            }
        } else {
            for (int32_t i = count - 1; i >= 0; --i) {
                if (clip->events[uint32_t(i)].time <= wrappedTime) {
                    found = i;
                    break;
                }
            }
        }
        if (found >= 0) {
            eventCursor = found;
            flags &= ~StateFlag::CursorStateMask;
        } else {
            flags = (flags & ~StateFlag::CursorStateMask) | StateFlag::SeekedNothing;
        }
    }
    // A stale cursor after a seek that found nothing, or one resting on its event, fires
    // nothing until the next seek or wrap.
    if ((flags & StateFlag::CursorStateMask) != 0)
        return true;
    if (eventCursor < 0)
        return true;
    // Clip and event count are read again in each round, because the handler just called may have
    // changed or removed them.
    while (clip != nullptr && eventCursor >= 0 && eventCursor < int32_t(clip->events.size())) {
        const float eventTime = clip->events[uint32_t(eventCursor)].time;
        if (forward ? eventTime > target : eventTime < target)
            return true;
        const int32_t directionBefore = Sign(effectiveSpeed);
        const float wrappedBefore = wrappedTime;
        // A copy: the handler may change the clip's events, and the dispatch writes its firing
        // words into the event it gets.
        AnimationEvent copy = clip->events[uint32_t(eventCursor)];
        AnimationClip::GetEventDispatch()(copy, &component, this, nullptr, nullptr);
        // The handler asked for a new search, by seeking, stopping or changing direction. If the
        // direction is the same or the wrapped time moved, it was a real seek and the handler's
        // time stands.
        if ((flags & StateFlag::CursorStateMask) == StateFlag::ReSeek) {
            if (Sign(effectiveSpeed) == directionBefore || wrappedTime != wrappedBefore)
                return false;
            // The handler only reversed or paused the state: it stands on the event.
            const double local = double(eventTime) - double(start);
            // Puts the time exactly on the event and undoes the rest of the step, so that a
            // reversed state does not run back over a distance it should not have covered.
            time = (negate ? -local : local) + offset;
            wrappedTime = eventTime;
            if (effectiveSpeed == 0.0f) {
                // A paused state keeps its cursor on the event it just fired; SetSpeed moves the
                // cursor off it once play resumes.
                flags |= StateFlag::Resting;
            } else {
                flags &= ~StateFlag::CursorStateMask;
                // The direction has turned, so the next event lies on the other side of this one.
                eventCursor += forward ? -1 : 1;
            }
            return false;
        }
        eventCursor += forward ? 1 : -1;
        if (eventCursor < 0)
            return true;
    }
    return true;
}

void AnimationState::FinishFade(bool& stopped)
{
    // The last step usually goes past the target, so the weight is set to it exactly.
    weight = targetWeight;
    flags &= ~(StateFlag::Fading | StateFlag::AutoFadeOutStarted);
    if ((flags & StateFlag::StopWhenFaded) != 0) {
        // Must be saved before Stop, which rewinds the wrapped time; BeginFinalSample needs this
        // position.
        endWrappedTime = wrappedTime;
        Stop();
        stopped = true;
    }
}

bool AnimationState::UpdateFade(float delta)
{
    // Compares in the direction of the fade. Reaching the target exactly does not count as passed
    // yet.
    const auto passed = [this] { return fadeSpeed > 0.0f ? weight > targetWeight : weight < targetWeight; };
    bool stopped = false;
    if ((flags & StateFlag::AutoFadeOutStarted) == 0 &&
        (wrapMode == WrapMode::Default || wrapMode == WrapMode::Once)) {
        // How far the time is past the point where the fade-out should have begun. With the stop
        // time 2, a fade length of 0.5 and the time 1.6, the fade was due at 1.5 and the overshoot
        // is 0.1.
        const double overshoot =
            speed >= 0.0f ? time - double(stopTime - fadeLength) : double(stopTime + fadeLength) - time;
        if (overshoot > 0.0) {
            FadeTo(0.0f, fadeLength, true);
            // Set after FadeTo, which clears it. Without the flag the fade-out would start over in
            // the next update.
            flags |= StateFlag::AutoFadeOutStarted;
            // Makes up for the late start: a weight of 1 fading over 0.5 seconds with an overshoot
            // of 0.1 goes straight to 0.8. The frame's delta is not applied on top, hence the
            // return below.
            weight += fadeSpeed * float(overshoot);
            if (fadeLength == 0.0f || passed()) {
                FinishFade(stopped);
                return stopped;
            }
            return false;
        }
    }
    if ((flags & StateFlag::Fading) != 0) {
        weight += fadeSpeed * delta;
        if (passed()) {
            FinishFade(stopped);
            return stopped;
        }
    }
    return false;
}

// ---- Mixing transforms ------------------------------------------------------------------------

void AnimationState::AddMixTransform(Transform& transform, bool recursive)
{
    // Mixing transforms are kept by instance id and not by pointer, so an entry whose transform
    // was destroyed simply finds nothing later.
    mixing.emplace(transform.GetInstanceId(), recursive);
    componentDirtyBits |= AnimationDirty::Bindings;
}

void AnimationState::RemoveMixTransform(Transform& transform)
{
    if (mixing.erase(transform.GetInstanceId()) == 0)
        ReportAt(FormatString("The transform '%s' is not a mixing transform of the animation state '%s'",
                              transform.GetName(), name.c_str())
                     .c_str(),
                 ReportMode::Error, transform.GetInstanceId());
    // The choice of transforms decides which properties this state animates, so the component has
    // to bind again.
    componentDirtyBits |= AnimationDirty::Bindings;
}

bool AnimationState::IncludesTransform(Transform* transform) const
{
    // An empty list means no restriction, so removing the last mixing transform makes the state
    // animate the whole hierarchy again.
    if (mixing.empty())
        return true;
    if (transform == nullptr)
        return false;
    for (const auto& [id, recursive] : mixing) {
        if (recursive) {
            const InstanceIdMap* map = InstanceIdMap::Get();
            NativeObject* object = map != nullptr ? map->Find(id) : nullptr;
            // The id may no longer lead to an object, and the type is checked before the cast.
            // Entries that are not recursive need no lookup, since comparing the ids is enough.
            if (object != nullptr && object->IsDerivedFrom(Transform::typeRecord) &&
                Transform::IsChildOf(transform, static_cast<Transform*>(object)))
                return true;
        } else if (transform->GetInstanceId() == id) {
            return true;
        }
    }
    return false;
}

// ---- Curve slots -------------------------------------------------------------------------------

void AnimationState::AllocateCurveSlots(uint32_t count)
{
    ReleaseCurveSlots();
    curveSlots = static_cast<CurveSlot*>(OperatorNewArray(sizeof(CurveSlot) * count));
    // The raw allocation is uninitialised, and a null slot is how the sampling code sees that this
    // state has no curve for a property.
    for (uint32_t i = 0; i < count; ++i)
        curveSlots[i] = nullptr;
    curveSlotCount = count;
    flags |= StateFlag::OwnsCurveSlots;
}

void AnimationState::ReleaseCurveSlots()
{
    // A borrowed array belongs to another state and must not be freed here; it is merely
    // forgotten.
    if ((flags & StateFlag::OwnsCurveSlots) != 0 && curveSlots != nullptr)
        OperatorDelete(curveSlots);
    curveSlots = nullptr;
    curveSlotCount = 0;
    flags &= ~StateFlag::OwnsCurveSlots;
}

void AnimationState::ShareCurveSlots(const AnimationState& other)
{
    ReleaseCurveSlots();
    // Borrows the array without the ownership flag, so the other state has to keep its slots for
    // as long as this one uses them.
    curveSlots = other.curveSlots;
    curveSlotCount = other.curveSlotCount;
}

// ---- Clip changes ------------------------------------------------------------------------------

void AnimationState::OnClipChanged(AnimationClip* changed)
{
    if (changed != nullptr) {
        range = changed->GetRange();
        flags = changed->events.size() != 0 ? (flags | StateFlag::HasEvents) : (flags & ~StateFlag::HasEvents);
    } else {
        // Null means that the clip is going away. The pointer is dropped here, while the ring is
        // taken apart by OnClipDestroyedHook.
        flags &= ~StateFlag::HasEvents;
        clip = nullptr;
    }
    // The curve slots were bound for the clip as it was before, so they have to be built again.
    componentDirtyBits |= AnimationDirty::Bindings;
}

void AnimationState::OnClipChangedHook(AnimationClip& changed, ClipStateNode& states)
{
    // The head belongs to the clip and has no owning state, so the walk starts after it and ends
    // on reaching it again.
    for (ClipStateNode* node = states.next; node != &states; node = node->next)
        static_cast<ClipNode*>(node)->owner->OnClipChanged(&changed);
}

void AnimationState::OnClipDestroyedHook(ClipStateNode& states)
{
    ClipStateNode* node = states.next;
    while (node != &states) {
        // Read before the node is linked to itself, or the walk would never leave it.
        ClipStateNode* next = node->next;
        static_cast<ClipNode*>(node)->owner->OnClipChanged(nullptr);
        // Leaves the node in its unlinked form, so that the state's destructor does not reach into
        // the ring of a clip that no longer exists.
        node->previous = node;
        node->next = node;
        node = next;
    }
    states.previous = &states;
    states.next = &states;
}
