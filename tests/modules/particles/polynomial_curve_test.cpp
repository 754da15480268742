/*
 * Checks curves turned into tables of cubic segments: which curves fit, how the ends outside the
 * keys are filled, and what the integrals and their ranges come to. A polynomial is built from a
 * curve with a scale, then integrated once or twice, and only then evaluated or searched for its
 * range. The expected values come from curves simple enough to integrate by hand.
 */
#include "modules/particles/polynomial_curve.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

AnimationCurve Curve(std::initializer_list<Keyframe> keys)
{
    AnimationCurve curve;
    curve.Assign(keys.begin(), keys.end());
    return curve;
}

AnimationCurve EvenKeys(int count, float firstTime)
{
    std::vector<Keyframe> keys;
    // Needs at least two keys, as the spacing divides by count - 1.
    for (int i = 0; i < count; ++i)
        keys.emplace_back(firstTime + (1.0f - firstTime) * float(i) / float(count - 1), float(i));
    AnimationCurve curve;
    curve.Assign(keys.data(), keys.data() + keys.size());
    return curve;
}

float Lane(__m128 v, int lane)
{
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    return lanes[lane];
}

TEST(PolynomialCurveTest, EightSegmentsAtMostCountingTheConstantEnds)
{
    EXPECT_TRUE(PolynomialCurve::IsOptimizable(AnimationCurve()));
    EXPECT_TRUE(PolynomialCurve::IsOptimizable(EvenKeys(9, 0.0f)));
    // Nine keys make eight segments, but starting at 0.1 adds a constant one in front, which is
    // one too many.
    EXPECT_FALSE(PolynomialCurve::IsOptimizable(EvenKeys(9, 0.1f)));
    EXPECT_FALSE(PolynomialCurve::IsOptimizable(EvenKeys(10, 0.0f)));

    // A curve that does not fit is refused rather than written past the tables.
    PolynomialCurve polynomial;
    // A marker in the table, to show that the refused build wrote nothing over it.
    polynomial.segments[0][3] = 5.0f;
    EXPECT_FALSE(polynomial.BuildFromCurve(EvenKeys(12, 0.0f), 1.0f));
    EXPECT_EQ(polynomial.segments[0][3], 5.0f);
}

TEST(PolynomialCurveTest, KeysInsideTheUnitAgeGetConstantEnds)
{
    PolynomialCurve polynomial;
    ASSERT_TRUE(polynomial.BuildFromCurve(Curve({{0.2f, 1, 0, 0}, {0.8f, 3, 0, 0}}), 2.0f));
    ASSERT_EQ(polynomial.segmentCount, 3);
    EXPECT_EQ(polynomial.segmentEnd[0], 0.2f);
    EXPECT_EQ(polynomial.segmentEnd[1], 0.8f);
    EXPECT_EQ(polynomial.segmentEnd[2], PolynomialCurve::EndOfRange);
    // Coefficients run from the cubic term down to the constant, and the scale of 2 turns the key
    // values 1 and 3 into 2 and 6.
    const float constantFirst[4] = {0, 0, 0, 2};
    const float constantLast[4] = {0, 0, 0, 6};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(polynomial.segments[0][k], constantFirst[k]) << k;
        EXPECT_EQ(polynomial.segments[2][k], constantLast[k]) << k;
    }
    EXPECT_NE(polynomial.segments[1][0], 0.0f) << "the middle segment is the Hermite cubic";
}

TEST(PolynomialCurveTest, IntegralsRunAcrossSegmentsLaneByLane)
{
    // Flat at 1 between keys at 0.2 and 0.8, so 1 everywhere: integral t, double t^2 / 2.
    const AnimationCurve curve = Curve({{0.2f, 1, 0, 0}, {0.8f, 1, 0, 0}});
    // Falls in the leading constant, the middle segment and twice in the tail, so the lanes must
    // each find their own segment.
    const float times[4] = {0.1f, 0.5f, 0.9f, 1.0f};
    const __m128 lanes = _mm_loadu_ps(times);

    PolynomialCurve integral;
    ASSERT_TRUE(integral.BuildFromCurve(curve, 1.0f));
    integral.Integrate();
    PolynomialCurve twice;
    ASSERT_TRUE(twice.BuildFromCurve(curve, 1.0f));
    twice.DoubleIntegrate();
    const __m128 single = integral.EvaluateIntegral4(lanes);
    const __m128 doubled = twice.EvaluateDoubleIntegral4(lanes);
    for (int lane = 0; lane < 4; ++lane) {
        EXPECT_NEAR(Lane(single, lane), times[lane], 1e-5f) << lane;
        EXPECT_NEAR(Lane(doubled, lane), 0.5f * times[lane] * times[lane], 1e-5f) << lane;
    }
    // Lane 0 of a range is the minimum and lane 1 the maximum; here the maximum is 1 / 2 at t = 1.
    EXPECT_NEAR(Lane(twice.FindDoubleIntegralRange(), 1), 0.5f, 1e-5f);

    PolynomialCurve negative;
    ASSERT_TRUE(negative.BuildFromCurve(Curve({{0, -1, 0, 0}, {1, -1, 0, 0}}), 1.0f));
    negative.Integrate();
    const __m128 range = negative.FindIntegralRange();
    EXPECT_NEAR(Lane(range, 0), -1.0f, 1e-6f);
    // The integral -t starts at 0 and only falls, so its maximum is the starting value.
    EXPECT_EQ(Lane(range, 1), 0.0f);

    // -1 + 2t over a segment from 0 to 1 with a constant tail: the dip -0.25 at 0.5.
    PolynomialCurve dip;
    ASSERT_TRUE(dip.BuildFromCurve(Curve({{0, -1, 2, 2}, {0.5f, 0, 2, 2}, {1, 1, 2, 2}}), 1.0f));
    dip.Integrate();
    const __m128 dipRange = dip.FindIntegralRange();
    // The integral t^2 - t is 0 at both ends, so looking at the ends alone would miss this
    // minimum.
    EXPECT_NEAR(Lane(dipRange, 0), -0.25f, 1e-5f);
    EXPECT_NEAR(Lane(dipRange, 1), 0.0f, 1e-5f);
}

}  // namespace
