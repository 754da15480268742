/*
 * Pins the results of the vector length, normalise, orthonormalise and step functions and of the
 * float rounding helpers, with the weight on their edge cases: zero, parallel, tied, very large
 * and infinite input. The expected values are worked by hand and stand next to the input. The
 * tests call free functions on local values, so they share no state and may run in any order.
 */
#include "math/vector_operations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "math/float_functions.h"
#include "math/math_constants.h"
#include "tests/math/math_expectations.h"

TEST(NormalizeRobust, DividesOutTheDominantAxisAndAnswersTheInverseLength)
{
    struct Case {
        Vector3f input;
        Vector3f unit;
        float inverseLength;
    };
    const float third = 1.0f / std::sqrt(3.0f);
    const float half = 1.0f / std::sqrt(2.0f);
    // The ties matter as much as the plain rows, since they fix which axis wins when two sizes are
    // equal. In the last row 1e30 squared is 1e60, past the float range of about 3.4e38, so a
    // plain square root of squares would be infinite; dividing by the dominant component first
    // keeps the sum at 2.
    const Case cases[] = {
        {{3.0f, -4.0f, 0.0f}, {0.6f, -0.8f, 0.0f}, 0.2f},             // y dominant: |y| > |x|
        {{0.0f, 0.0f, -2.0f}, {0.0f, 0.0f, -1.0f}, 0.5f},             // z dominant, sign kept
        {{-5.0f, 5.0f, 5.0f}, {-third, third, third}, third / 5.0f},  // |x| = |y| = |z|: x
        {{1.0f, -7.0f, 7.0f}, {1.0f / std::sqrt(99.0f), -7.0f / std::sqrt(99.0f), 7.0f / std::sqrt(99.0f)},
         1.0f / std::sqrt(99.0f)},                                     // |y| = |z| > |x|: y
        {{1e-30f, 1e-30f, 0.0f}, {0.0f, 1.0f, 0.0f}, 0.0f},            // within the epsilon
        {{2e-6f, 3.0f, 4.0f}, {0.0f, 0.6f, 0.8f}, 0.2f},               // tiny component dropped
        {{1e30f, 1e30f, 0.0f}, {half, half, 0.0f}, half * 1e-30f},    // no overflow
    };
    for (const Case& c : cases) {
        // No row expects a negative value, so a call that leaves its output unwritten fails the
        // check below.
        float inverseLength = -1.0f;
        EXPECT_TRUE(VectorNear(NormalizeRobust(c.input, inverseLength), c.unit))
            << c.input.x << " " << c.input.y << " " << c.input.z;
        // The tolerance scales with the expected value, 2e-6 for 0.2. The small constant keeps it
        // above zero in the row that expects 0.
        EXPECT_NEAR(inverseLength, c.inverseLength, std::fabs(c.inverseLength) * 1e-5f + 1e-12f);
    }
}

TEST(NormalizeRobust, ZeroGivesUpWithInverseLengthZero)
{
    float inverseLength = -1.0f;
    EXPECT_EQ(NormalizeRobust(Vector3f(0.0f, 0.0f, 0.0f), inverseLength), Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(inverseLength, 0.0f);
    // The limit is inclusive: components of exactly VectorEpsilon in size, whatever their sign,
    // still give the +y fallback and an inverse length of 0.
    const float e = Maths::VectorEpsilon;
    EXPECT_EQ(NormalizeRobust(Vector3f(e, -e, e), inverseLength), Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(inverseLength, 0.0f);
}

TEST(OrthoNormalVector, IsUnitAndPerpendicularOnBothSidesOfTheAxisChoice)
{
    // z is the largest part of (1, 2, 3) and the smallest of (3, -2, 1). The last normal comes out
    // at z of about 0.712, just above 1/sqrt(2), so it lies close to where x and z are equal.
    const Vector3f normals[] = {
        {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, -1.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f},
        Normalize(Vector3f(1.0f, 2.0f, 3.0f)), Normalize(Vector3f(3.0f, -2.0f, 1.0f)),
        Normalize(Vector3f(0.7f, 0.0f, 0.71f)),
    };
    for (const Vector3f& n : normals) {
        const Vector3f perpendicular = OrthoNormalVector(n);
        // A normal has endlessly many unit perpendiculars, so the loop checks length and right
        // angle and leaves the direction open.
        EXPECT_NEAR(Magnitude(perpendicular), 1.0f, FloatTolerance);
        EXPECT_NEAR(Dot(perpendicular, n), 0.0f, FloatTolerance);
    }
}

TEST(OrthoNormalize, TwoVectorsFallBackOnZeroAndParallelInput)
{
    // A zero first vector becomes +x. b has no x part to lose, so it is only scaled to length 1.
    Vector3f a(0.0f, 0.0f, 0.0f);
    Vector3f b(0.0f, 3.0f, 0.0f);
    OrthoNormalize(a, b);
    EXPECT_EQ(a, Vector3f(1.0f, 0.0f, 0.0f));
    EXPECT_TRUE(VectorNear(b, Vector3f(0.0f, 1.0f, 0.0f)));

    // b is antiparallel to a, so taking away its part along a leaves nothing to normalise. The
    // fallback is then built from the already normalised a, which is why a can be passed to
    // OrthoNormalVector below.
    a = Vector3f(0.0f, 0.0f, 2.0f);
    b = Vector3f(0.0f, 0.0f, -5.0f);
    OrthoNormalize(a, b);
    EXPECT_TRUE(VectorNear(a, Vector3f(0.0f, 0.0f, 1.0f)));
    EXPECT_TRUE(VectorNear(b, OrthoNormalVector(a)));

    // b loses its part along a: (1, 1, 0) - 1 * (1, 0, 0) = (0, 1, 0).
    a = Vector3f(2.0f, 0.0f, 0.0f);
    b = Vector3f(1.0f, 1.0f, 0.0f);
    OrthoNormalize(a, b);
    EXPECT_TRUE(VectorNear(a, Vector3f(1.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(VectorNear(b, Vector3f(0.0f, 1.0f, 0.0f)));
}

TEST(OrthoNormalize, ThreeVectorsProjectCAsItCameIn)
{
    Vector3f a(1.0f, 1.0f, 0.0f);
    Vector3f b(0.0f, 1.0f, 0.0f);
    // c has length 3/sqrt(2) along the new a and 1/sqrt(2) along the new b. Taking away (1.5, 1.5,
    // 0) and (-0.5, 0.5, 0) leaves (0, 0, 3), which normalises to +z.
    Vector3f c(1.0f, 2.0f, 3.0f);
    OrthoNormalize(a, b, c);
    const float half = 1.0f / std::sqrt(2.0f);
    EXPECT_TRUE(VectorNear(a, Vector3f(half, half, 0.0f)));
    EXPECT_TRUE(VectorNear(b, Vector3f(-half, half, 0.0f)));
    EXPECT_TRUE(VectorNear(c, Vector3f(0.0f, 0.0f, 1.0f)));

    // c in the plane of a and b: c becomes a x b.
    a = Vector3f(1.0f, 0.0f, 0.0f);
    b = Vector3f(0.0f, 1.0f, 0.0f);
    c = Vector3f(2.0f, -3.0f, 0.0f);
    OrthoNormalize(a, b, c);
    EXPECT_EQ(c, Vector3f(0.0f, 0.0f, 1.0f));
}

TEST(MoveTowards, ReachesTheTargetExactlyAndStepsByMaxDelta)
{
    const Vector3f current(0.1f, 0.2f, 0.3f);
    const Vector3f target(0.4f, -0.7f, 1.9f);
    const float distance = Magnitude(target - current);
    // An arrival must equal the target, for a step of just the distance as well as for a longer
    // one. Current plus a scaled direction could miss it by a rounding step.
    EXPECT_EQ(MoveTowards(current, target, distance), target);
    EXPECT_EQ(MoveTowards(current, target, distance * 2.0f), target);
    EXPECT_EQ(MoveTowards(current, target, 0.0f), current);

    const Vector3f step = MoveTowards(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 10.0f, 0.0f), 2.5f);
    EXPECT_TRUE(VectorNear(step, Vector3f(0.0f, 2.5f, 0.0f)));
}

TEST(Magnitude, IsInfiniteForAnInfiniteComponent)
{
    EXPECT_FLOAT_EQ(Magnitude(Vector3f(2.0f, 3.0f, 6.0f)), 7.0f);
    EXPECT_TRUE(std::isinf(Magnitude(Vector3f(0.0f, std::numeric_limits<float>::infinity(), 0.0f))));
}

TEST(FloatFunctions, RoundingAndClampedArcSine)
{
    EXPECT_EQ(FloorToFloat(-1.5f), -2.0f);
    EXPECT_EQ(RoundHalfUpToFloat(2.5f), 3.0f);
    // A half goes towards positive infinity, not away from zero: -1.5 gives -1, where std::round
    // would give -2.
    EXPECT_EQ(RoundHalfUpToFloat(-1.5f), -1.0f);
    EXPECT_EQ(RoundHalfUpToFloat(-1.6f), -2.0f);
    // Terms a rounding step past 1 still give the quarter turn, never NaN.
    EXPECT_FLOAT_EQ(SignedAsinClamped(-1.0f, 1.0000001f), -Maths::Pi / 2.0f);
    // The product of the two terms is -3, far outside the domain of asin; the expected value is
    // what asin gives for -1.
    EXPECT_FLOAT_EQ(SignedAsinClamped(1.0f, -3.0f), -Maths::Pi / 2.0f);
}
