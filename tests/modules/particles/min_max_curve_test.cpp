/*
 * Checks a curve pair that is evaluated four lanes at a time, by age and by a random value per
 * lane. Tests set the mode and the keys first and then call SetScalar, which rebuilds the cached
 * polynomials and decides whether they can stand in for the keys. Evaluation is then compared with
 * values worked out by hand or with the plain curve. The same ages and random values serve nearly
 * all of these checks, and the last test covers the value and integral ranges.
 */
#include "modules/particles/min_max_curve.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

// Replaces the keys only. The cached polynomials know nothing of it until SetScalar or
// RebuildOptimized runs, so the keys have to be set before either.
void SetKeys(AnimationCurve& curve, std::initializer_list<Keyframe> keys) { curve.Assign(keys.begin(), keys.end()); }

float Lane(__m128 v, int lane)
{
    // The aligned store needs a 16-byte boundary.
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    return lanes[lane];
}

const __m128 Ages = _mm_setr_ps(0.0f, 0.25f, 0.6f, 1.0f);
const __m128 Randoms = _mm_setr_ps(0.0f, 0.5f, 0.75f, 0.999f);
// Plain copies of the two vectors for working out expected values. They must match lane for lane;
// setr puts its first argument in lane 0.
constexpr float AgeLanes[4] = {0.0f, 0.25f, 0.6f, 1.0f};
constexpr float RandomLanes[4] = {0.0f, 0.5f, 0.75f, 0.999f};

TEST(MinMaxCurveTest, DefaultsAreFlatCurvesNotYetMarkedOptimised)
{
    MinMaxCurve curve;
    EXPECT_EQ(curve.scalar, 1.0f);
    EXPECT_EQ(curve.mode, MinMaxCurve::Constant);
    EXPECT_FALSE(curve.isOptimized);
    EXPECT_EQ(curve.maxCurve.keys.Size(), 2u);
    EXPECT_EQ(curve.maxCurve.keys[1].value, 1.0f);
    EXPECT_EQ(curve.minCurve.keys[0].value, 0.0f);
    // The lane's random value is 0.75 and the default curves are flat at 0 and 1, so the blend
    // gives 0.75 itself. Calling the optimised form directly bypasses the mode, which is still
    // Constant.
    EXPECT_EQ(Lane(curve.EvaluateOptimized4(Ages, Randoms), 2), 0.75f);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&curve.maxPolynomial) % 16, 0u);
}

TEST(MinMaxCurveTest, EachModeEvaluatesItsOwnWay)
{
    MinMaxCurve constant;
    constant.SetScalar(2.5f);
    // The keys are far from 2.5, so any use of the curve in this mode would show.
    SetKeys(constant.maxCurve, {{0, 9}, {1, -9}});
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(Lane(constant.Eval4(Ages, Randoms), lane), 2.5f);

    MinMaxCurve constants;
    constants.mode = MinMaxCurve::TwoConstants;
    SetKeys(constants.minCurve, {{0, 1}, {1, 50}});
    // Only each curve's first key counts: 1 and 3, doubled by the scalar to 2 and 6. The random
    // value 0.5 gives 4, and the later keys are there to spoil the result if they are read.
    SetKeys(constants.maxCurve, {{0, 3}, {0.5f, -7}, {1, 60}});
    constants.SetScalar(2.0f);
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_FLOAT_EQ(Lane(constants.Eval4(Ages, Randoms), lane), 2.0f + 4.0f * RandomLanes[lane]) << lane;

    // A curve without keys gives 0 for its constant instead of reading past the keys.
    constants.minCurve.Assign(nullptr, nullptr);
    // The keys changed after SetScalar, so the caches are rebuilt by hand and the verdict stored.
    // The minimum is now 0, and 0.5 of the way to 6 is 3.
    constants.isOptimized = constants.RebuildOptimized();
    EXPECT_FLOAT_EQ(Lane(constants.Eval4(Ages, Randoms), 1), 6.0f * 0.5f);

    // Two curves, optimised or not, lerp per lane by the random value.
    MinMaxCurve between;
    between.mode = MinMaxCurve::TwoCurves;
    SetKeys(between.minCurve, {{0, 0, 1, 1}, {1, 1, 1, 1}});
    SetKeys(between.maxCurve, {{0, 2}, {1, 2}});
    between.SetScalar(3.0f);
    ASSERT_TRUE(between.isOptimized);
    for (int lane = 0; lane < 4; ++lane) {
        const float lo = 3.0f * AgeLanes[lane];
        // At age 0.6 the low curve gives 1.8 and the high one 6, so a random value of 0.75 yields
        // 4.2 * 0.75 + 1.8 = 4.95.
        const float expected = (6.0f - lo) * RandomLanes[lane] + lo;
        EXPECT_NEAR(Lane(between.Eval4(Ages, Randoms), lane), expected, 1e-5f) << lane;
        EXPECT_NEAR(Lane(between.EvalKeys4(Ages, Randoms), lane), expected, 1e-5f) << lane;
    }

    // A mode outside 0..3 reads as a curve.
    MinMaxCurve odd;
    odd.mode = 7;
    SetKeys(odd.maxCurve, {{0, 0, 1, 1}, {1, 1, 1, 1}});
    // Flat at 5 so that any blend with the minimum curve would pull the result away from 0.6.
    SetKeys(odd.minCurve, {{0, 5}, {1, 5}});
    odd.SetScalar(1.0f);
    EXPECT_NEAR(Lane(odd.Eval4(Ages, Randoms), 2), 0.6f, 1e-6f);
}

TEST(MinMaxCurveTest, OptimisationFollowsTheCurvesAndMode)
{
    MinMaxCurve three;
    three.mode = MinMaxCurve::Curve;
    // Three keys make two segments, which the optimised form can still hold.
    SetKeys(three.maxCurve, {{0, 0, 0, 2}, {0.4f, 1, 0, 0}, {1, 0.5f, -1, 0}});
    three.SetScalar(1.0f);
    ASSERT_TRUE(three.isOptimized);
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_NEAR(Lane(three.Eval4(Ages, Randoms), lane), three.maxCurve.Evaluate(AgeLanes[lane]), 1e-5f);

    MinMaxCurve five;
    five.mode = MinMaxCurve::Curve;
    SetKeys(five.maxCurve, {{0, 0}, {0.2f, 1}, {0.5f, 0}, {0.7f, 1}, {1, 0}});
    five.SetScalar(2.0f);
    EXPECT_FALSE(five.isOptimized);
    // With five keys evaluation falls back to the keys and must still apply the scalar.
    EXPECT_FLOAT_EQ(Lane(five.Eval4(Ages, Randoms), 2), 2.0f * five.maxCurve.Evaluate(0.6f));

    MinMaxCurve twoCurves;
    twoCurves.mode = MinMaxCurve::TwoCurves;
    SetKeys(twoCurves.minCurve, {{0, 0}, {0.3f, 1}, {0.6f, 0}, {1, 1}});
    twoCurves.SetScalar(1.0f);
    EXPECT_FALSE(twoCurves.isOptimized) << "the min curve has four keys";

    // A zero scalar zeroes the caches but keeps the curves' verdict.
    three.SetScalar(0.0f);
    EXPECT_TRUE(three.isOptimized);
    EXPECT_EQ(Lane(three.Eval4(Ages, Randoms), 1), 0.0f);
    EXPECT_EQ(three.isOptimized, three.RebuildOptimized());
}

TEST(MinMaxCurveTest, RangesCoverBothCurvesTimesTheScalar)
{
    MinMaxCurve curve;
    curve.mode = MinMaxCurve::TwoCurves;
    SetKeys(curve.minCurve, {{0, -1}, {1, -1}});
    SetKeys(curve.maxCurve, {{0, 2}, {1, 2}});
    curve.SetScalar(2.0f);
    const __m128 values = curve.FindValueRange();
    // Lane 0 holds the lowest value and lane 1 the highest, both already multiplied by the scalar.
    EXPECT_EQ(Lane(values, 0), -2.0f);
    EXPECT_EQ(Lane(values, 1), 4.0f);

    // Optimised and general forms agree on the integral range.
    const __m128 optimised = curve.FindIntegralRange();
    // Clearing the flag sends the same curves down the general path, so the two results can be
    // compared directly.
    curve.isOptimized = false;
    const __m128 general = curve.FindIntegralRange();
    EXPECT_NEAR(Lane(optimised, 0), -2.0f, 1e-5f);
    EXPECT_NEAR(Lane(optimised, 1), 4.0f, 1e-5f);
    EXPECT_NEAR(Lane(general, 0), Lane(optimised, 0), 1e-5f);
    EXPECT_NEAR(Lane(general, 1), Lane(optimised, 1), 1e-5f);
    // A constant 4 integrates to 4t and then to 2t squared, which reaches 2 at age 1.
    EXPECT_NEAR(Lane(curve.FindDoubleIntegralRange(), 1), 2.0f, 1e-5f);
}

}  // namespace
