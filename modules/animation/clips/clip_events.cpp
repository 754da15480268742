// The clip's event list: replacing it, adding one event, and firing the events of a time
// range of a playing clip.

#include <algorithm>
#include <cmath>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/legacy/animation_event_dispatch.h"

namespace {

AnimationClip::EventDispatch eventDispatch = &FireAnimationEventOnEntity;

// Fires one event from a copy: a handler may add or replace the clip's events, which moves
// the array, and the dispatch writes its firing words into the event it is given.
void FireCopy(const AnimationEvent& event, Component* receiver, const void* info, const void* info2)
{
    AnimationEvent copy = event;
    eventDispatch(copy, receiver, nullptr, info, info2);
}

}  // namespace

uint32_t AnimationClip::FirstEventAfter(float from, double offset)
{
    if (eventOrder == EventOrder::Unknown) {
        const bool ascending = std::is_sorted(events.begin(), events.end(), &AnimationEventEarlier);
        eventOrder = ascending ? EventOrder::Ascending : EventOrder::Unordered;
    }
    if (eventOrder != EventOrder::Ascending)
        return 0;
    // Ordered, the events before the first whose shifted time passes from can neither fire nor
    // stop the walk; NaN times sit at the end and are left out of the search.
    const auto numbers = std::partition_point(events.begin(), events.end(),
                                              [](const AnimationEvent& event) { return !std::isnan(event.time); });
    const auto first = std::partition_point(events.begin(), numbers, [&](const AnimationEvent& event) {
        return !(float(double(event.time) + offset) > from);
    });
    return uint32_t(first - events.begin());
}

void AnimationClip::SetEventDispatch(EventDispatch dispatch)
{
    eventDispatch = dispatch != nullptr ? dispatch : &FireAnimationEventOnEntity;
}

AnimationClip::EventDispatch AnimationClip::GetEventDispatch() { return eventDispatch; }

void AnimationClip::SetEvents(const AnimationEvent* first, uint32_t count)
{
    const float stopBefore = GetRange().stop;
    // The source may be this clip's own array.
    AnimationEventArray replacement(first, first + count);
    events.swap(replacement);
    AnimationEventSortByTime(events.data(), events.data() + events.size());
    ResetRange();
    const float stopAfter = GetRange().stop;
    if (std::fabs(stopAfter - stopBefore) > ClipConstants::MinimumFrameRate || IsLegacy())
        AnnounceChange();
}

void AnimationClip::AddEvent(const AnimationEvent& event)
{
    const float stopBefore = GetRange().stop;
    const AnimationEvent copy = event;
    AnimationEvent* position = AnimationEventLowerBound(events.data(), events.data() + events.size(), copy);
    events.insert(events.begin() + (position - events.data()), copy);
    ResetRange();
    const float stopAfter = GetRange().stop;
    if (std::fabs(stopAfter - stopBefore) > ClipConstants::MinimumFrameRate || IsLegacy())
        AnnounceChange();
}

void AnimationClip::FireEvents(float from, float to, Component* receiver, const void* info, const void* info2,
                               bool reversed)
{
    if (from == to || events.empty())
        return;
    const double length = GetRuntimeLength();
    // A loop of no length (or not a number) would repeat without end: it does not loop.
    const bool loops = GetRuntimeFlag1() && length > 0.0 && std::isfinite(length);
    const uint32_t count = uint32_t(events.size());
    if (!reversed && to > from) {
        double passes = ClipConstants::FramePass;
        if (loops && to > length)
            passes = std::floor(double(to) / length) + ClipConstants::FramePass;
        if (!(passes >= 1.0))
            return;
        // Passes before the one that holds from cannot reach (from, to].
        double firstPass = 0.0;
        if (loops)
            firstPass = std::max(0.0, std::floor(double(from) / length) - 1.0);
        if (!(firstPass < passes))
            return;
        const double walked = passes - firstPass;
        if (walked > ClipConstants::MaximumEventPasses) {
            ReportAt(FormatString("Firing the events of the animation clip '%s': %.0f passes over its loop are "
                                  "more than %u; the first %u run",
                                  GetName(), walked, ClipConstants::MaximumEventPasses,
                                  ClipConstants::MaximumEventPasses)
                         .c_str(),
                     ReportMode::Warning, GetInstanceId());
        }
        const uint32_t passCount = uint32_t(std::min(walked, double(ClipConstants::MaximumEventPasses)));
        for (uint32_t pass = 0; pass < passCount; ++pass) {
            const double offset = (firstPass + pass) * (loops ? length : 0.0);
            for (uint32_t index = FirstEventAfter(from, offset); index < count && index < events.size(); ++index) {
                const float shifted = float(double(events[index].time) + offset);
                if (shifted > to)
                    break;
                if (from < shifted)
                    FireCopy(events[index], receiver, info, info2);
            }
        }
        return;
    }
    if (from > to) {
        // Backwards the events of the clip's own time fire; a range that wrapped around the
        // loop fires only what lies after the wrap (the states pass unwrapped times).
        for (uint32_t step = 0; step < count; ++step) {
            const uint32_t index = count - 1 - step;
            if (index >= events.size())
                continue;
            const float time = events[index].time;
            if (to <= time && time < from)
                FireCopy(events[index], receiver, info, info2);
            if (!(time > to))
                break;
        }
    }
}
