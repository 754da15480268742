/*
 * Checks that a short keyframe curve, baked into at most two cubic segments, gives the same
 * values, integrals and ranges as the curve it came from. A build takes a curve and a scale and
 * either fills the cache or refuses. Evaluation then picks a segment per SIMD lane by comparing
 * the age with the split time. Integration rewrites a cache in place, so the tests copy a built
 * cache before integrating it and keep the source for the next case. The cubic root solver behind
 * the range searches is tested at the end on its own.
 */
#include "modules/particles/optimized_polynomial_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>

#include "modules/particles/cubic_real_roots.h"
#include "modules/particles/standard_curves.h"

namespace {

AnimationCurve Curve(std::initializer_list<Keyframe> keys)
{
    AnimationCurve curve;
    curve.Assign(keys.begin(), keys.end());
    return curve;
}

float Lane(__m128 v, int lane)
{
    // _mm_store_ps needs a 16-byte aligned target, hence the alignas.
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    return lanes[lane];
}

float EvalOne(const OptimizedPolynomialCurve& cache, float t)
{
    // The age goes into all four lanes and lane 0 is read back, so this runs the same SIMD path as
    // a full group.
    return Lane(ParticleCurve::EvalPolySSE(cache, _mm_set1_ps(t)), 0);
}

// Coefficients are stored highest power first, and u is measured from the start of the segment,
// not from age 0.
float SegmentAt(const float* c, float u) { return ((c[0] * u + c[1]) * u + c[2]) * u + c[3]; }

TEST(OptimizedPolynomialCurveTest, OnlyShortCurvesSpanningTheUnitAgeQualify)
{
    struct Case {
        const char* name;
        AnimationCurve curve;
        bool qualifies;
    };
    const Case cases[] = {
        {"four keys", Curve({{0, 0}, {0.3f, 1}, {0.6f, 2}, {1, 3}}), false},
        {"three keys from 0.1", Curve({{0.1f, 0}, {0.5f, 1}, {1, 2}}), false},
        {"two keys to 0.9", Curve({{0, 0}, {0.9f, 1}}), false},
        {"three keys over [0, 1]", Curve({{0, 0}, {0.5f, 1}, {1, 2}}), true},
        {"one key anywhere", Curve({{0.7f, 4}}), true},
        {"no keys", AnimationCurve(), true},
    };
    for (const Case& c : cases) {
        OptimizedPolynomialCurve cache;
        // This marker shows whether a refused build wrote to the cache: it must still read 99
        // afterwards.
        cache.segments[1][3] = 99.0f;
        EXPECT_EQ(cache.BuildFromCurve(c.curve, 1.0f), c.qualifies) << c.name;
        if (!c.qualifies) {
            EXPECT_EQ(cache.segments[1][3], 99.0f) << c.name << ": a refused build changes nothing";
        }
    }
    OptimizedPolynomialCurve empty;
    // With no keys the build succeeds and the curve is zero, whatever the scale.
    empty.BuildFromCurve(AnimationCurve(), 5.0f);
    EXPECT_EQ(EvalOne(empty, 0.4f), 0.0f);
}

TEST(OptimizedPolynomialCurveTest, TheSplitTimeItselfBelongsToTheFirstSegment)
{
    // The key at 0.3 arrives with slope -1 and leaves with slope 3. Both segments meet there at
    // value 1, so only the exact comparison below can tell which one was used.
    AnimationCurve curve = Curve({{0, 0, 0, 2}, {0.3f, 1, -1, 3}, {1, 5, 0, 0}});
    OptimizedPolynomialCurve cache;
    ASSERT_TRUE(cache.BuildFromCurve(curve, 1.0f));
    EXPECT_EQ(cache.splitTime, 0.3f);
    EXPECT_EQ(EvalOne(cache, 0.3f), SegmentAt(cache.segments[0], 0.3f));
    // The first check repeats the float subtraction, so it can be tight. The second uses the
    // literal 0.0001f, which differs from 0.3001f - 0.3f by rounding, and the slope of 3 enlarges
    // that difference, so its tolerance is wider.
    EXPECT_NEAR(EvalOne(cache, 0.3001f), SegmentAt(cache.segments[1], 0.3001f - 0.3f), 1e-7f);
    EXPECT_NEAR(EvalOne(cache, 0.3001f), SegmentAt(cache.segments[1], 0.0001f), 1e-5f);

    // Lanes choose their segments independently and agree with the keyed evaluation.
    const __m128 times = _mm_setr_ps(0.0f, 0.2f, 0.65f, 1.0f);
    // Two ages lie before the split at 0.3 and two after it, so one call has to mix both segments.
    const __m128 values = ParticleCurve::EvalPolySSE(cache, times);
    const float expectedTimes[4] = {0.0f, 0.2f, 0.65f, 1.0f};
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_NEAR(Lane(values, lane), curve.Evaluate(expectedTimes[lane]), 1e-5f) << lane;
}

TEST(OptimizedPolynomialCurveTest, ScaleMultipliesEveryCoefficient)
{
    OptimizedPolynomialCurve single;
    // A single key holds its value at any age, so 2 times the scale 3 gives 6, also at the very
    // end of the range.
    ASSERT_TRUE(single.BuildFromCurve(Curve({{0.5f, 2}}), 3.0f));
    for (float t : {0.0f, 0.5f, 0.99f, 1.0f})
        EXPECT_EQ(EvalOne(single, t), 6.0f) << t;

    OptimizedPolynomialCurve ramp;
    ASSERT_TRUE(ramp.BuildFromCurve(Curve({{0, 0, 1, 1}, {1, 1, 1, 1}}), -2.0f));
    EXPECT_NEAR(EvalOne(ramp, 0.25f), -0.5f, 1e-6f);
}

TEST(OptimizedPolynomialCurveTest, IntegralsOfAConstantAndOfARamp)
{
    AnimationCurve curve;
    OptimizedPolynomialCurve one;
    ASSERT_TRUE(SetCurveConstant(curve, one, 1.0f));
    // Integrate overwrites the coefficients, so it works on a copy and the constant stays
    // available for the double integral.
    OptimizedPolynomialCurve integral = one;
    integral.Integrate();
    EXPECT_NEAR(Lane(integral.EvaluateIntegral4(_mm_set1_ps(1.0f)), 0), 1.0f, 1e-6f);
    OptimizedPolynomialCurve twice = one;
    twice.DoubleIntegrate();
    // The double integral of 1 is t^2 / 2, which is 0.5 at t = 1.
    EXPECT_NEAR(Lane(twice.EvaluateDoubleIntegral4(_mm_set1_ps(1.0f)), 0), 0.5f, 1e-6f);
    const __m128 doubleRange = twice.FindDoubleIntegralRange();
    EXPECT_EQ(Lane(doubleRange, 0), 0.0f);
    EXPECT_NEAR(Lane(doubleRange, 1), 0.5f, 1e-6f);

    OptimizedPolynomialCurve minusOne;
    ASSERT_TRUE(SetCurveConstant(curve, minusOne, -1.0f));
    minusOne.Integrate();
    const __m128 range = minusOne.FindIntegralRange();
    // The integral of -1 is -t. It starts at exactly 0, which is the maximum, and falls to -1.
    // Lane 0 of a range is the minimum and lane 1 the maximum.
    EXPECT_NEAR(Lane(range, 0), -1.0f, 1e-6f);
    EXPECT_EQ(Lane(range, 1), 0.0f);

    // -1 + 2t integrates to t^2 - t: its minimum -0.25 lies inside, found from the root.
    OptimizedPolynomialCurve dip;
    ASSERT_TRUE(dip.BuildFromCurve(Curve({{0, -1, 2, 2}, {0.5f, 0, 2, 2}, {1, 1, 2, 2}}), 1.0f));
    OptimizedPolynomialCurve dipIntegral = dip;
    dipIntegral.Integrate();
    const __m128 dipRange = dipIntegral.FindIntegralRange();
    EXPECT_NEAR(Lane(dipRange, 0), -0.25f, 1e-5f);
    EXPECT_NEAR(Lane(dipRange, 1), 0.0f, 1e-5f);
    // Across the split the double integral keeps the first segment's accumulated integral.
    OptimizedPolynomialCurve dipTwice = dip;
    dipTwice.DoubleIntegrate();
    // The double integral is t^3/3 - t^2/2, or -1/6 at t = 1. The integral has reached -0.25 at
    // the split; dropping it would lose -0.25 * 0.5 = -0.125 over the second half.
    EXPECT_NEAR(Lane(dipTwice.EvaluateDoubleIntegral4(_mm_set1_ps(1.0f)), 0), 1.0f / 3.0f - 0.5f, 1e-5f);
}

TEST(OptimizedPolynomialCurveTest, StandardCurvesAndValueRanges)
{
    AnimationCurve curve;
    OptimizedPolynomialCurve cache;
    ASSERT_TRUE(SetCurveLinearRamp(curve, cache));
    EXPECT_NEAR(EvalOne(cache, 0.7f), 0.7f, 1e-6f);
    // A NaN constant still reports success, but its keys are dropped, which leaves the empty curve
    // that evaluates to 0.
    ASSERT_TRUE(SetCurveConstant(curve, cache, std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ(curve.keys.Size(), 0u) << "non-finite keys dropped";
    EXPECT_EQ(EvalOne(cache, 0.5f), 0.0f);

    // 4t - 4t^2 overshoots both keys: its peak 1 at t = 0.5 comes from the slope's root.
    const __m128 range = FindCurveValueRange(_mm_setr_ps(0.5f, 0.5f, 7, 7), Curve({{0, 0, 0, 4}, {1, 0, -4, 0}}));
    // At t = 0.5 the curve is 2 - 1 = 1, while both keys are 0, so looking at key values alone
    // would miss the peak. Lanes 2 and 3 of the incoming range are carried through.
    EXPECT_NEAR(Lane(range, 0), 0.0f, 1e-6f);
    EXPECT_NEAR(Lane(range, 1), 1.0f, 1e-6f);
    EXPECT_EQ(Lane(range, 2), 7.0f);

    __m128 widened = _mm_setr_ps(0, 0, 0, 0);
    // The four values are folded into one minimum and one maximum, wherever they stand: here the
    // maximum comes from lane 0 and the minimum from lane 1.
    ExtendRange4(widened, _mm_setr_ps(3, -2, 1, 0.5f));
    EXPECT_EQ(Lane(widened, 0), -2.0f);
    EXPECT_EQ(Lane(widened, 1), 3.0f);
}

TEST(CubicRealRootsTest, DegreesDegradeAndRootsComeLargestFirst)
{
    struct Case {
        // Coefficients of a x^3 + b x^2 + c x + d. Leading zeros lower the degree, down to a
        // constant, which reports no roots.
        float a, b, c, d;
        int32_t count;
        float roots[3];
    };
    const Case cases[] = {
        {0, 0, 2, -4, 1, {2}},
        {0, 0, 0, 1, 0, {}},
        {0, 1, 0, -4, 2, {2, -2}},
        {0, 1, 0, 1, 0, {}},
        {1, -6, 11, -6, 3, {3, 2, 1}},
        {2, 0, 0, -16, 1, {2}},  // one real root: the deflated quadratic has none
        {1, -3, 3, -1, 3, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        float roots[3] = {};
        // Repeated roots are counted as often as they occur: (x - 1)^3 reports 1 three times. Such
        // a root shifts with the cube root of a rounding error, so the comparison below is loose.
        const int32_t count = SolveCubicRealRoots(roots, c.a, c.b, c.c, c.d);
        ASSERT_EQ(count, c.count) << c.a << " " << c.b << " " << c.c << " " << c.d;
        for (int32_t i = 0; i < count; ++i)
            EXPECT_NEAR(roots[i], c.roots[i], 2e-3f) << i;
    }
}

}  // namespace
