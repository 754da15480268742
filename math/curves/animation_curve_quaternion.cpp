/*
 * Flips the signs of rotation keys so that neighbours interpolate component by component along the
 * shorter way, then smooths tangents; a quaternion and its negation are the same rotation.
 */
#include "math/curves/animation_curve_quaternion.h"

namespace {
Quaternionf Negated(const Quaternionf& q)
{
    return Quaternionf(-q.x, -q.y, -q.z, -q.w);
}
}  // namespace

void AnimationCurveQuaternion::EnsureContinuity()
{
    if (!IsValid())
        return;
    const uint32_t count = keys.Size();
    Quaternionf previous = keys[count - 1].value;
    for (KeyframeQuaternion& key : keys) {
        if (Dot(previous, key.value) < 0.0f)
            key.value = Negated(key.value);
        // Holds the sign after any flip, so each key follows its already adjusted predecessor.
        previous = key.value;
    }
    for (uint32_t index = 0; index < count; ++index)
        SmoothTangent(static_cast<int32_t>(index), 0.0f);
}

void AnimationCurveQuaternion::AlignClosingKey()
{
    const uint32_t count = keys.Size();
    if (count < 2)
        return;
    KeyframeQuaternion& last = keys[count - 1];
    if (Dot(last.value, keys[count - 2].value) < 0.0f)
        last.value = Negated(last.value);
    SmoothTangentLooped(static_cast<int32_t>(count) - 1, 0.0f);
}
