/*
 * Evaluates a scalar keyframe curve at times inside and outside its keys, and edits those keys. A
 * cache miss finds the segment for the time, wrapped first if necessary, stores its cubic in the
 * given cache and evaluates that. Ping-pong takes the uncached Hermite path instead, which leaves
 * the cached cubic alone. Removing keys, scaling time and setting linear tangents end by
 * invalidating the caches, whose coefficients come from the old keys.
 */
#include "math/curves/animation_curve.h"

#include <cmath>

#include "math/curves/curve_constants.h"
#include "math/curves/hermite.h"

namespace {

constexpr int32_t PingPongCode = static_cast<int32_t>(CurveWrapCode::PingPong);
constexpr int32_t RepeatCode = static_cast<int32_t>(CurveWrapCode::Repeat);
constexpr int32_t ClampCode = static_cast<int32_t>(CurveWrapCode::Clamp);

bool IsStepped(const Keyframe& left, const Keyframe& right)
{
    return left.outSlope == Maths::CurveStepSlope || right.inSlope == Maths::CurveStepSlope;
}

// Into [low, high]; NaN (from a range of no length) becomes low.
float ClampIntoRange(float time, float low, float high)
{
    if (!(time >= low))
        return low;
    return time > high ? high : time;
}

}  // namespace

float WrapTimeRepeat(float time, float begin, float end)
{
    const float length = end - begin;
    const float offset = time - begin;
    // Flooring also lifts times before begin into the range: for 1 to 3, time 6 gives 1 + (5 - 2 *
    // 2) = 2 and time 0 gives 1 + (-1 + 2) = 2.
    return begin + (offset - length * std::floor(offset / length));
}

float WrapTimePingPong(float time, float begin, float end)
{
    const float length = end - begin;
    const float offset = time - begin;
    const float doubled = 2.0f * length;
    // The phase covers one trip there and back: for 1 to 3, time 4.5 has phase 3.5 and gives 1 +
    // (2 - 1.5) = 1.5.
    const float phase = offset - doubled * std::floor(offset / doubled);
    return begin + (length - std::fabs(phase - length));
}

// ======== Evaluation ========

float AnimationCurve::EvaluateMiss(float time, CurveSegmentCache& segment)
{
    const uint32_t count = keys.Size();
    if (count == 1)
        return keys[0].value;
    if (!IsValid())
        return 0.0f;

    const float first = keys[0].time;
    const float last = keys[count - 1].time;
    // A cached interval excludes its end, so the last key's own time already counts as after;
    // WrapTime leaves that time unwrapped.
    const bool after = time >= last;
    if (after || time < first) {
        const int32_t code = after ? postWrapMode : preWrapMode;
        if (code == ClampCode) {
            segment.startTime = after ? last : time - Maths::CurvePreClampMargin;
            segment.endTime = after ? Maths::CurveStepSlope : first;
            segment.coeff3 = segment.coeff2 = segment.coeff1 = 0.0f;
            segment.coeff0 = keys[after ? count - 1 : 0].value;
        } else if (code == RepeatCode) {
            const float wrapped = ClampIntoRange(WrapTimeRepeat(time, first, last), first, last);
            int32_t lhs = 0;
            int32_t rhs = 0;
            FindSegment(segment, wrapped, lhs, rhs);
            // The shift puts the segment at the current repetition: with keys at 0 and 2, time 5
            // wraps to 1 and the segment is cached 4 later.
            BuildSegmentCache(segment, lhs, rhs, time - wrapped);
        } else {
            return EvaluateUncached(time);
        }
    } else {
        int32_t lhs = 0;
        int32_t rhs = 0;
        FindSegment(segment, time, lhs, rhs);
        BuildSegmentCache(segment, lhs, rhs, 0.0f);
    }
    return segment.Evaluate(time);
}

float AnimationCurve::EvaluateUncached(float time) const
{
    const uint32_t count = keys.Size();
    if (count == 0)
        return 0.0f;
    // Must precede wrapping: a single key spans no time, and the repeat and ping-pong formulas
    // divide by that length.
    if (count == 1)
        return keys[0].value;

    const float wrapped = WrapTime(time);
    int32_t lhs = 0;
    int32_t rhs = 0;
    FindSegment(evalCache, wrapped, lhs, rhs);
    const Keyframe& left = keys[static_cast<uint32_t>(lhs)];
    const Keyframe& right = keys[static_cast<uint32_t>(rhs)];
    // Tested before the Hermite step, where an infinite slope would give no usable value.
    if (IsStepped(left, right))
        return left.value;

    const float span = right.time - left.time;
    float s = 0.0f;
    float m0 = 0.0f;
    float m1 = 0.0f;
    // Slopes are per time unit but s runs from 0 to 1, so slope 3 over span 2 becomes tangent 6.
    // Keys at equal times keep s at 0, which gives the left value.
    if (span != 0.0f) {
        s = (wrapped - left.time) / span;
        m0 = left.outSlope * span;
        m1 = right.inSlope * span;
    }
    return HermiteInterpolate(s, left.value, m0, m1, right.value);
}

float AnimationCurve::WrapTime(float time) const
{
    if (keys.Empty())
        return time;
    const float first = keys[0].time;
    const float last = keys[keys.Size() - 1].time;
    if (time < first || time > last) {
        const bool after = time > last;
        const int32_t code = after ? postWrapMode : preWrapMode;
        if (code == ClampCode)
            return after ? last : first;
        if (code == PingPongCode)
            return WrapTimePingPong(time, first, last);
        // Any code other than clamp and ping-pong repeats.
        return WrapTimeRepeat(time, first, last);
    }
    return time;
}

// ======== Editing ========

int32_t AnimationCurve::AddKeySmooth(float time, float value)
{
    const int32_t index = AddKey(Keyframe(time, value));
    if (index < 0)
        return -1;
    SmoothTangent(index, 0.0f);
    if (index >= 1)
        SmoothTangent(index - 1, 0.0f);
    if (index + 1 < static_cast<int32_t>(keys.Size()))
        SmoothTangent(index + 1, 0.0f);
    return index;
}

int32_t AnimationCurve::MoveKey(int32_t index, const Keyframe& key)
{
    if (index < 0 || index >= static_cast<int32_t>(keys.Size()))
        return -1;
    const Keyframe original = keys[static_cast<uint32_t>(index)];
    // Removed before the search, so that the key is not compared with itself; the copy above
    // allows it to be restored.
    RemoveKeys(index, index + 1);

    Keyframe moved = key;
    const int32_t count = static_cast<int32_t>(keys.Size());
    const int32_t segment = FindSegmentIndex(key.time);
    if (segment >= 0) {
        auto near = [&](int32_t i) { return std::fabs(key.time - keys[static_cast<uint32_t>(i)].time) < Maths::CurveKeyTolerance; };
        // Only the time falls back to the old one; the new value and slopes still apply.
        if ((segment >= 1 && near(segment - 1)) || near(segment) || (segment + 1 < count && near(segment + 1)) ||
            near(count - 1))
            moved.time = original.time;
    }
    const int32_t result = AddKey(moved);
    if (result < 0) {
        // The key is not dropped: the original goes back where it was (raw, as its time may
        // repeat a neighbour's in bulk-assigned keys).
        InsertKey(static_cast<uint32_t>(index), original);
    }
    return result;
}

void AnimationCurve::RemoveKeys(int32_t first, int32_t last)
{
    const int32_t count = static_cast<int32_t>(keys.Size());
    const int32_t begin = first < 0 ? 0 : (first > count ? count : first);
    // An end before begin is raised to it, so a reversed range removes nothing.
    const int32_t end = last < begin ? begin : (last > count ? count : last);
    EraseKeys(static_cast<uint32_t>(begin), static_cast<uint32_t>(end));
    InvalidateCache();
}

void AnimationCurve::ScaleTime(float factor)
{
    for (Keyframe& key : keys) {
        key.time *= factor;
        // Stretching time flattens slopes: factor 2 turns slope 3 into 1.5. An infinite step slope
        // stays infinite under a positive finite factor.
        key.inSlope /= factor;
        key.outSlope /= factor;
    }
    InvalidateCache();
}

void AnimationCurve::SetLinearTangents()
{
    const uint32_t count = keys.Size();
    if (count < 2)
        return;
    for (uint32_t index = 0; index + 1 < count; ++index) {
        Keyframe& left = keys[index];
        Keyframe& right = keys[index + 1];
        // Keys (0, 1) and (2, 5) give -4 / -2 = 2. Step markers between neighbours are overwritten
        // too.
        const float slope = (left.value - right.value) / (left.time - right.time);
        left.outSlope = slope;
        right.inSlope = slope;
    }
    InvalidateCache();
}
