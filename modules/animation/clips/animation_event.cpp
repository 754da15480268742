#include "modules/animation/clips/animation_event.h"

#include <algorithm>
#include <cmath>

// Times as numbers; a NaN time (stored data may hold one) orders after every number, so that
// the comparison stays a strict weak order and the sort stays inside the range.
bool AnimationEventEarlier(const AnimationEvent& a, const AnimationEvent& b)
{
    return a.time < b.time || (!std::isnan(a.time) && std::isnan(b.time));
}

void AnimationEventSortByTime(AnimationEvent* first, AnimationEvent* last) { std::sort(first, last, &AnimationEventEarlier); }

AnimationEvent* AnimationEventLowerBound(AnimationEvent* first, AnimationEvent* last, const AnimationEvent& probe)
{
    return std::lower_bound(first, last, probe, &AnimationEventEarlier);
}
