// The three-component curve: per-component stepping, assembly from scalar curves and editing
// (the transfers: tests/serialize/transfers/animation_curve_transfer_test.cpp).

#include "math/curves/animation_curve_vector3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "math/curves/hermite.h"
#include "tests/math/math_expectations.h"

namespace {

// Checks the three-component curve by comparing its keys and evaluated values with numbers worked
// out from the Hermite form or taken from a scalar source curve. The helpers build both kinds of
// curve through Assign, and Times reduces a curve to its key times so that a test can check which
// keys exist before it looks at their values. S marks a slope component as stepped, and E4 is the
// time distance within which a source key counts as lying on an existing key. Evaluation can move
// the cache that a curve carries, so the order of evaluations matters where a test inspects that
// cache.
constexpr float S = Maths::CurveStepSlope;
constexpr float E4 = Maths::CurveAssemblyTolerance;

KeyframeVector3 Key(float time, Vector3f value, Vector3f in = {}, Vector3f out = {})
{
    return KeyframeVector3{time, value, in, out};
}

AnimationCurveVector3 CurveOf(std::initializer_list<KeyframeVector3> keys)
{
    AnimationCurveVector3 curve;
    // Assign drops keys with a NaN in their time or value, as the last test shows, so a curve
    // built here can hold fewer keys than the list.
    curve.Assign(keys.begin(), keys.end());
    return curve;
}

AnimationCurve ScalarOf(std::initializer_list<Keyframe> keys)
{
    AnimationCurve curve;
    curve.Assign(keys.begin(), keys.end());
    return curve;
}

std::vector<float> Times(const AnimationCurveVector3& curve)
{
    std::vector<float> times;
    for (const KeyframeVector3& key : curve.keys)
        times.push_back(key.time);
    return times;
}

}  // namespace

TEST(AnimationCurveVector3, ComponentsStepOnTheirOwn)
{
    // Key 0's out-slope steps y only: y holds, x and z follow their Hermite segments.
    AnimationCurveVector3 curve = CurveOf({Key(0.0f, {0.0f, 1.0f, 2.0f}, {}, {1.0f, S, -1.0f}),
                                           Key(2.0f, {4.0f, 5.0f, 0.0f}, {0.5f, 0.0f, 2.0f})});
    for (const float time : {0.0f, 0.5f, 1.0f, 1.9f}) {
        SCOPED_TRACE(time);
        // The segment is 2 long, so s runs from 0 to 1 over it and the slopes are multiplied by 2
        // for the Hermite form: the x slopes 1 and 0.5 become 2 and 1, the z slopes -1 and 2
        // become -2 and 4.
        const float s = time / 2.0f;
        const Vector3f value = curve.EvaluateClamp(time);
        EXPECT_NEAR(value.x, HermiteInterpolate(s, 0.0f, 2.0f, 1.0f, 4.0f), 1e-5f);
        EXPECT_EQ(value.y, 1.0f);
        EXPECT_NEAR(value.z, HermiteInterpolate(s, 2.0f, -2.0f, 4.0f, 0.0f), 1e-5f);

        const KeyframeVector3 onSegment = AnimationCurveVector3::KeyAtTime(curve.keys[0], curve.keys[1], time);
        EXPECT_TRUE(VectorNear(onSegment.value, value));
        // A key cut out of a stepped segment must stay stepped in that component, or y would start
        // to move after the cut.
        EXPECT_EQ(onSegment.outSlope.y, S);
        EXPECT_NE(onSegment.outSlope.x, S);
    }
    // At the second key's own time the step is over and y jumps from 1 to 5.
    EXPECT_TRUE(VectorNear(curve.EvaluateClamp(2.0f), Vector3f(4.0f, 5.0f, 0.0f)));
}

TEST(AnimationCurveVector3, ClampedEvaluationAtTheEndsAndWithoutKeys)
{
    AnimationCurveVector3 empty;
    EXPECT_EQ(empty.EvaluateClamp(1.0f), Vector3f());
    EXPECT_FALSE(empty.IsValid());
    EXPECT_EQ(empty.GetRange().first, S);

    // The slopes of 9 must have no effect: with one key there is no segment, and times before the
    // key are clamped, not extrapolated.
    AnimationCurveVector3 one = CurveOf({Key(1.0f, {1.0f, 2.0f, 3.0f}, {9.0f, 9.0f, 9.0f}, {9.0f, 9.0f, 9.0f})});
    EXPECT_EQ(one.EvaluateClamp(-5.0f), Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(one.EvaluateClamp(1.0f), Vector3f(1.0f, 2.0f, 3.0f));

    AnimationCurveVector3 curve = CurveOf({Key(0.0f, {1.0f, 1.0f, 1.0f}, {}, {3.0f, 3.0f, 3.0f}), Key(1.0f, {2.0f, 0.0f, 5.0f})});
    EXPECT_EQ(curve.EvaluateClamp(-3.0f), Vector3f(1.0f, 1.0f, 1.0f));
    // This leaves the curve's own cache on the stretch behind the last key, which starts at 1. The
    // check of clampCache below depends on it.
    EXPECT_EQ(curve.EvaluateClamp(7.0f), Vector3f(2.0f, 0.0f, 5.0f));
    CurveSegmentCache3 own;
    // With a cache passed in, the found segment from 0 to 1 is stored there, so 0.75 lies in it
    // while the curve's own cache stays put. The later call without a cache must reach the same
    // value through the curve's own.
    const Vector3f middle = curve.EvaluateClamp(0.5f, &own);
    EXPECT_TRUE(own.Contains(0.75f));
    EXPECT_EQ(curve.clampCache.startTime, 1.0f);  // still the segment after the last key
    EXPECT_TRUE(VectorNear(curve.EvaluateClamp(0.5f), middle));
}

TEST(AnimationCurveVector3, SetComponentCurveIntoAnEmptyCurveMakesKeysAtTheSourceTimes)
{
    AnimationCurve source = ScalarOf({Keyframe(0.0f, 1.0f, 0.5f, 0.25f), Keyframe(0.75f, 2.0f, -1.0f, -2.0f),
                                      Keyframe(2.0f, 3.0f)});
    source.SetPreWrapMode(2);
    source.SetPostWrapMode(4);
    source.auxMode = 9;

    AnimationCurveVector3 destination;
    // The last argument fills the components that the source does not supply: x stays 7 and z
    // stays 9 at each new key, and their slopes are zero.
    AnimationCurveVector3::SetComponentCurve(source, 1, destination, Vector3f(7.0f, 8.0f, 9.0f));
    EXPECT_EQ(Times(destination), (std::vector<float>{0.0f, 0.75f, 2.0f}));
    EXPECT_EQ(destination.keys[1].value, Vector3f(7.0f, 2.0f, 9.0f));
    EXPECT_EQ(destination.keys[1].inSlope, Vector3f(0.0f, -1.0f, 0.0f));
    EXPECT_EQ(destination.keys[1].outSlope, Vector3f(0.0f, -2.0f, 0.0f));
    // An empty destination takes over the source's auxMode; the next test shows that one with keys
    // keeps its own.
    EXPECT_EQ(destination.auxMode, 9);
    // Only component 0 carries the wrap codes over.
    EXPECT_EQ(destination.GetPreWrapMode(), 8);

    AnimationCurveVector3 first;
    AnimationCurveVector3::SetComponentCurve(source, 0, first, Vector3f());
    EXPECT_EQ(first.GetPreWrapMode(), 2);
    EXPECT_EQ(first.GetPostWrapMode(), 4);
}

TEST(AnimationCurveVector3, SetComponentCurveIntoAFilledCurveAddsMissingTimesAndWritesOneComponent)
{
    const AnimationCurveVector3 original =
        CurveOf({Key(0.0f, {0.0f, 0.0f, 0.0f}, {}, {1.0f, 1.0f, 1.0f}), Key(2.0f, {4.0f, 4.0f, 4.0f}, {1.0f, 1.0f, 1.0f})});
    // Source times: one within E4 of key 0, one new in the middle, one new beyond the end.
    const AnimationCurve source = ScalarOf({Keyframe(E4 * 0.5f, 10.0f), Keyframe(1.0f, 20.0f, 3.0f, 3.0f),
                                            Keyframe(3.0f, 30.0f)});
    AnimationCurveVector3 curve = original;
    curve.auxMode = 5;
    AnimationCurveVector3::SetComponentCurve(source, 2, curve, Vector3f());
    // The source time E4 / 2 falls on key 0 and adds nothing, while 1 and 3 are inserted in time
    // order.
    EXPECT_EQ(Times(curve), (std::vector<float>{0.0f, 1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(curve.auxMode, 5);

    // x and y of the new keys lie on the old curve (the end key copies the last value).
    const Vector3f oldMiddle = AnimationCurveVector3(original).EvaluateClamp(1.0f);
    EXPECT_NEAR(curve.keys[1].value.x, oldMiddle.x, 1e-5f);
    EXPECT_NEAR(curve.keys[1].value.y, oldMiddle.y, 1e-5f);
    EXPECT_EQ(curve.keys[3].value.x, 4.0f);
    EXPECT_EQ(curve.keys[0].value.x, 0.0f);
    // z comes from the source at each key time: a source key within E4, or the source curve.
    EXPECT_EQ(curve.keys[0].value.z, 10.0f);
    EXPECT_EQ(curve.keys[1].value.z, 20.0f);
    EXPECT_EQ(curve.keys[1].outSlope.z, 3.0f);
    // The source has no key near 2, so z comes from its curve between the keys at 1 and 3.
    EXPECT_FLOAT_EQ(curve.keys[2].value.z, source.EvaluateUncached(2.0f));
    EXPECT_EQ(curve.keys[3].value.z, 30.0f);

    // A one-key source sets the component flat; an empty one sets it to 0.
    AnimationCurveVector3 flat = original;
    // The source's slope of 1 must not survive. The component is 6 at all three keys with a zero
    // out-slope, including the key added at the source's time 5.
    AnimationCurveVector3::SetComponentCurve(ScalarOf({Keyframe(5.0f, 6.0f, 1.0f, 1.0f)}), 0, flat, Vector3f());
    EXPECT_EQ(Times(flat), (std::vector<float>{0.0f, 2.0f, 5.0f}));
    for (const KeyframeVector3& key : flat.keys) {
        EXPECT_EQ(key.value.x, 6.0f);
        EXPECT_EQ(key.outSlope.x, 0.0f);
    }
    AnimationCurveVector3 cleared = original;
    // With no source times there is nothing to insert, so both keys stay and just their y is
    // cleared.
    AnimationCurveVector3::SetComponentCurve(AnimationCurve(), 1, cleared, Vector3f());
    EXPECT_EQ(Times(cleared), (std::vector<float>{0.0f, 2.0f}));
    EXPECT_EQ(cleared.keys[1].value, Vector3f(4.0f, 0.0f, 4.0f));

    // Into a one-key curve, the first new key copies that key whatever its time; a component
    // outside 0 to 2 does nothing.
    AnimationCurveVector3 single = CurveOf({Key(0.0f, {1.0f, 2.0f, 3.0f})});
    AnimationCurveVector3::SetComponentCurve(source, 0, single, Vector3f());
    // Here E4 / 2 becomes a key of its own, unlike in the two-key curve above where it merged with
    // key 0.
    EXPECT_EQ(Times(single), (std::vector<float>{0.0f, E4 * 0.5f, 1.0f, 3.0f}));
    EXPECT_EQ(single.keys[1].value, Vector3f(10.0f, 2.0f, 3.0f));
    EXPECT_EQ(single.keys[3].value, Vector3f(30.0f, 2.0f, 3.0f));
    AnimationCurveVector3::SetComponentCurve(source, 3, single, Vector3f());
    EXPECT_EQ(single.keys[3].value, Vector3f(30.0f, 2.0f, 3.0f));
}

TEST(AnimationCurveVector3, RangeLoopAndInvalidKeys)
{
    AnimationCurveVector3 curve = CurveOf({Key(0.0f, {0.0f, 1.0f, 2.0f}, {}, {1.0f, 0.0f, 0.0f}),
                                           Key(1.0f, {1.0f, 0.0f, 2.0f}), Key(2.0f, {0.0f, 2.0f, 4.0f})});
    AnimationCurveVector3 part;
    // The extracted times are counted from the start of the range: the new key at 0.5 moves to 0,
    // the key at 1 to 0.5 and the key at 2 to 1.5.
    ASSERT_TRUE(curve.ExtractRange(part, 0.5f, 2.0f));
    EXPECT_EQ(Times(part), (std::vector<float>{0.0f, 0.5f, 1.5f}));
    EXPECT_TRUE(VectorNear(part.keys[0].value, curve.EvaluateClamp(0.5f)));

    // Starts with keys in it, so that a refused range which cleared or rewrote the output would be
    // noticed.
    AnimationCurveVector3 untouched = part;
    EXPECT_FALSE(curve.ExtractRange(untouched, 1.0f, 1.0f));
    EXPECT_EQ(Times(untouched), Times(part));

    curve.CloseLoop(3.0f);
    // Closing the loop adds a fourth key that repeats key 0's value, and key 0 gets one slope for
    // both sides so that the curve passes the joint without a kink.
    ASSERT_EQ(curve.keys.Size(), 4u);
    EXPECT_EQ(curve.keys[3].value, curve.keys[0].value);
    EXPECT_EQ(curve.keys[0].outSlope, curve.keys[0].inSlope);
    // Around the loop: key n - 2 (time 2) before key 0, key 1 after it.
    EXPECT_TRUE(VectorNear(curve.keys[0].outSlope,
                           (Vector3f(0.0f, 1.0f, 2.0f) - Vector3f(0.0f, 2.0f, 4.0f)) / (0.0f - 2.0f) * 0.5f +
                               (Vector3f(1.0f, 0.0f, 2.0f) - Vector3f(0.0f, 1.0f, 2.0f)) * 0.5f));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One key has a NaN in a single component, one has a NaN time. The middle one has stepped
    // in-slopes, which are legal, so it alone remains.
    const KeyframeVector3 keys[] = {Key(0.0f, {1.0f, nan, 0.0f}), Key(1.0f, {1.0f, 1.0f, 1.0f}, {S, S, S}),
                                    Key(nan, {1.0f, 1.0f, 1.0f})};
    AnimationCurveVector3 assigned;
    assigned.Assign(keys, keys + 3);
    EXPECT_EQ(Times(assigned), (std::vector<float>{1.0f}));
}
