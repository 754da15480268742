// The rotation curve: whole-value stepping, raw component interpolation and hemisphere
// alignment (the transfers: tests/serialize/transfers/animation_curve_transfer_test.cpp).

#include "math/curves/animation_curve_quaternion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "math/curves/hermite.h"
#include "math/math_constants.h"
#include "tests/math/math_expectations.h"

namespace {

constexpr float S = Maths::CurveStepSlope;
const Quaternionf Zero(0.0f, 0.0f, 0.0f, 0.0f);

KeyframeQuaternion Key(float time, Quaternionf value, Quaternionf in = Zero, Quaternionf out = Zero)
{
    return KeyframeQuaternion{time, value, in, out};
}

Quaternionf Negated(const Quaternionf& q) { return Quaternionf(-q.x, -q.y, -q.z, -q.w); }

float& Component(Quaternionf& q, int index)
{
    switch (index) {
    case 0:
        return q.x;
    case 1:
        return q.y;
    case 2:
        return q.z;
    default:
        return q.w;
    }
}

// A unit rotation of the given angle (radians) about z.
Quaternionf AboutZ(float angle) { return Quaternionf(0.0f, 0.0f, std::sin(angle * 0.5f), std::cos(angle * 0.5f)); }

AnimationCurveQuaternion CurveOf(std::initializer_list<KeyframeQuaternion> keys)
{
    AnimationCurveQuaternion curve;
    curve.Assign(keys.begin(), keys.end());
    return curve;
}

}  // namespace

TEST(AnimationCurveQuaternion, AnySteppedComponentHoldsTheWholeRotation)
{
    const Quaternionf start = AboutZ(0.2f);
    const Quaternionf end = AboutZ(1.4f);
    for (int component = 0; component < 4; ++component) {
        SCOPED_TRACE(component);
        Quaternionf out(0.1f, 0.2f, 0.3f, 0.4f);
        Component(out, component) = S;
        AnimationCurveQuaternion curve = CurveOf({Key(0.0f, start, Zero, out), Key(1.0f, end)});
        for (const float time : {0.0f, 0.3f, 0.99f}) {
            EXPECT_EQ(curve.EvaluateClamp(time), start) << time;
            KeyframeQuaternion key = AnimationCurveQuaternion::KeyAtTime(curve.keys[0], curve.keys[1], time);
            EXPECT_EQ(key.value, start);
            EXPECT_EQ(Component(key.outSlope, component), S);
        }
        EXPECT_TRUE(QuaternionNear(curve.EvaluateClamp(1.0f), end));
    }
}

TEST(AnimationCurveQuaternion, ClampedEvaluationIsNotNormalised)
{
    const Quaternionf start = Quaternionf::Identity();
    const Quaternionf end = AboutZ(Maths::Pi * 0.5f);
    AnimationCurveQuaternion curve = CurveOf({Key(0.0f, start), Key(1.0f, end)});
    const Quaternionf middle = curve.EvaluateClamp(0.5f);
    // Flat slopes: the component-wise mean of the two, shorter than a unit quaternion.
    EXPECT_TRUE(QuaternionNear(middle, Quaternionf(0.0f, 0.0f, end.z * 0.5f, (1.0f + end.w) * 0.5f)));
    EXPECT_LT(std::sqrt(Dot(middle, middle)), 0.95f);
    EXPECT_EQ(AnimationCurveQuaternion().EvaluateClamp(0.5f), Zero);
}

TEST(AnimationCurveQuaternion, EnsureContinuityKeepsNeighboursInOneHemisphere)
{
    const Quaternionf q = AboutZ(0.5f);
    // The second key flips to its predecessor's side.
    AnimationCurveQuaternion three = CurveOf({Key(0.0f, q), Key(1.0f, Negated(q)), Key(2.0f, q)});
    three.EnsureContinuity();
    for (const KeyframeQuaternion& key : three.keys)
        EXPECT_EQ(key.value, q);

    // Key 0 is aligned with the last key, every later key with the one before it.
    AnimationCurveQuaternion two = CurveOf({Key(0.0f, q), Key(1.0f, Negated(q))});
    two.EnsureContinuity();
    EXPECT_EQ(two.keys[0].value, Negated(q));
    EXPECT_EQ(two.keys[1].value, Negated(q));

    // Then every key is smoothed: here all keys are equal, so every slope is 0.
    AnimationCurveQuaternion sloped = CurveOf({Key(0.0f, q, q, q), Key(1.0f, Negated(q), q, q), Key(2.0f, q, q, q)});
    sloped.EnsureContinuity();
    for (const KeyframeQuaternion& key : sloped.keys) {
        EXPECT_TRUE(QuaternionNear(key.inSlope, Zero));
        EXPECT_TRUE(QuaternionNear(key.outSlope, Zero));
    }
}

TEST(AnimationCurveQuaternion, SmoothTangentAndTheClosingKey)
{
    const Quaternionf a = AboutZ(0.0f);
    const Quaternionf b = AboutZ(1.0f);
    const Quaternionf c = AboutZ(2.0f);
    AnimationCurveQuaternion curve = CurveOf({Key(0.0f, a), Key(1.0f, b), Key(3.0f, c)});
    curve.SmoothTangent(1, 0.0f);
    const Float4 left = DivideBySpan4(QuaternionCurveTraits::ToLanes(b) - QuaternionCurveTraits::ToLanes(a), 1.0f);
    const Float4 right = DivideBySpan4(QuaternionCurveTraits::ToLanes(c) - QuaternionCurveTraits::ToLanes(b), 2.0f);
    const Float4 mean = left * 0.5f + right * 0.5f;
    EXPECT_TRUE(QuaternionNear(curve.keys[1].outSlope, QuaternionCurveTraits::ValueFromLanes(mean)));
    curve.SmoothTangent(0, 0.0f);
    EXPECT_TRUE(QuaternionNear(curve.keys[0].inSlope, QuaternionCurveTraits::ValueFromLanes(left)));

    // Closing a loop whose last key came out in the other hemisphere.
    AnimationCurveQuaternion loop = CurveOf({Key(0.0f, a), Key(1.0f, b)});
    loop.CloseLoop(2.0f);
    ASSERT_EQ(loop.keys.Size(), 3u);
    loop.keys[2].value = Negated(b);  // opposite to key 1
    loop.AlignClosingKey();
    EXPECT_EQ(loop.keys[2].value, b);
    // Smoothed around the loop: key 1 after the last key, key 1 before it.
    EXPECT_TRUE(QuaternionNear(loop.keys[2].outSlope, Zero));
}

TEST(AnimationCurveQuaternion, ComponentAssemblyIncludesW)
{
    AnimationCurve w;
    w.keys.PushBack(Keyframe(0.0f, 1.0f));
    w.keys.PushBack(Keyframe(1.0f, 0.5f, 2.0f, 3.0f));
    AnimationCurveQuaternion curve;
    AnimationCurveQuaternion::SetComponentCurve(w, 3, curve, Zero);
    ASSERT_EQ(curve.keys.Size(), 2u);
    EXPECT_EQ(curve.keys[1].value, Quaternionf(0.0f, 0.0f, 0.0f, 0.5f));
    EXPECT_EQ(curve.keys[1].inSlope, Quaternionf(0.0f, 0.0f, 0.0f, 2.0f));
}
