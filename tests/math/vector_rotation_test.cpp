/*
 * Checks turning one vector towards another, by a limited step or by a fraction, where direction
 * and length change separately. Results are mostly judged by their length and by the angles
 * AngleBetween measures, so a test can state the turn without spelling out components. Opposite
 * vectors have no single plane to turn in, and those cases rely on the axis that OrthoNormalVector
 * picks. Zero vectors have no direction, so there the expected path is a straight line.
 */
#include "math/vector_rotation.h"

#include <gtest/gtest.h>

#include <cmath>

#include "math/math_constants.h"
#include "math/vector_operations.h"
#include "tests/math/math_expectations.h"

namespace {

// The angle is unsigned, from 0 to pi, so it cannot tell which way a vector turned. Both arguments
// need a length above zero, as the division would otherwise give NaN.
float AngleBetween(const Vector3f& a, const Vector3f& b)
{
    return std::acos(Dot(a, b) / (Magnitude(a) * Magnitude(b)));
}

}  // namespace

TEST(RotateTowards, TurnsByAtMostTheAngleAndMovesTheLength)
{
    // The vectors are a quarter turn apart, so pi/4 goes halfway, and the length goes from 1
    // towards 2 by 0.5, to 1.5. Equal angles to +x and +y together with z = 0 then leave one
    // possible direction.
    const Vector3f result = RotateTowards(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 2.0f, 0.0f), Maths::Pi / 4.0f, 0.5f);
    EXPECT_NEAR(Magnitude(result), 1.5f, FloatTolerance);
    EXPECT_NEAR(AngleBetween(result, Vector3f(1.0f, 0.0f, 0.0f)), Maths::Pi / 4.0f, 1e-5f);
    EXPECT_NEAR(AngleBetween(result, Vector3f(0.0f, 1.0f, 0.0f)), Maths::Pi / 4.0f, 1e-5f);
    EXPECT_NEAR(result.z, 0.0f, FloatTolerance);

    // A large enough step reaches the target direction without overshooting; lengths
    // shrink as well as grow.
    const Vector3f reached = RotateTowards(Vector3f(0.0f, 0.0f, 3.0f), Vector3f(0.0f, 1.0f, 0.0f), 10.0f, 10.0f);
    EXPECT_TRUE(VectorNear(reached, Vector3f(0.0f, 1.0f, 0.0f)));
    // With an angle step of 0 the direction stays at +z while the length still moves from 3
    // towards 1, by 0.5.
    const Vector3f shrunk = RotateTowards(Vector3f(0.0f, 0.0f, 3.0f), Vector3f(0.0f, 1.0f, 0.0f), 0.0f, 0.5f);
    EXPECT_TRUE(VectorNear(shrunk, Vector3f(0.0f, 0.0f, 2.5f)));
}

TEST(RotateTowards, OppositeAndDegenerateVectors)
{
    const Vector3f current(0.0f, 0.0f, 2.0f);
    // The length step is 0 and both lengths are 2, so only the direction may change. A quarter
    // turn about an axis perpendicular to z has to end with z at 0 and still at a right angle to
    // that axis.
    const Vector3f opposite = RotateTowards(current, Vector3f(0.0f, 0.0f, -2.0f), Maths::Pi / 2.0f, 0.0f);
    // A quarter turn about OrthoNormalVector of +z, length kept.
    EXPECT_NEAR(Magnitude(opposite), 2.0f, FloatTolerance);
    EXPECT_NEAR(opposite.z, 0.0f, FloatTolerance);
    EXPECT_NEAR(Dot(opposite, OrthoNormalVector(Vector3f(0.0f, 0.0f, 1.0f))), 0.0f, FloatTolerance);

    // A zero vector, or the same direction, moves straight.
    EXPECT_TRUE(VectorNear(RotateTowards(Vector3f(), Vector3f(0.0f, 4.0f, 0.0f), 1.0f, 1.0f), Vector3f(0.0f, 1.0f, 0.0f)));
    // There is no angle to turn, so only the length moves: from 1 towards 5 by a step of 1, ending
    // at 2.
    EXPECT_TRUE(VectorNear(RotateTowards(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(5.0f, 0.0f, 0.0f), 1.0f, 1.0f),
                           Vector3f(2.0f, 0.0f, 0.0f)));
}

TEST(SlerpVector, InterpolatesDirectionAndLength)
{
    const Vector3f a(2.0f, 0.0f, 0.0f);
    const Vector3f b(0.0f, 0.0f, 4.0f);
    // Halfway the length is (2 + 4) / 2 = 3 and the direction is 45 degrees from each end, in the
    // xz plane.
    const Vector3f half = SlerpVector(a, b, 0.5f);
    EXPECT_NEAR(Magnitude(half), 3.0f, FloatTolerance);
    EXPECT_NEAR(AngleBetween(half, a), Maths::Pi / 4.0f, 1e-5f);
    EXPECT_NEAR(half.y, 0.0f, FloatTolerance);
    EXPECT_TRUE(VectorNear(SlerpVector(a, b, 0.0f), a));
    EXPECT_TRUE(VectorNear(SlerpVector(a, b, 1.0f), b, 1e-5f));

    // Opposite vectors turn about OrthoNormalVector of a; short vectors blend linearly.
    const Vector3f turned = SlerpVector(a, Vector3f(-2.0f, 0.0f, 0.0f), 0.5f);
    // Both ends have length 2, so the length holds through the turn; half of a half turn leaves
    // nothing along x.
    EXPECT_NEAR(Magnitude(turned), 2.0f, FloatTolerance);
    EXPECT_NEAR(turned.x, 0.0f, 1e-5f);
    // The zero vector gives no direction to turn from, so the blend is a quarter of (0, 0, 4).
    EXPECT_TRUE(VectorNear(SlerpVector(Vector3f(), b, 0.25f), Vector3f(0.0f, 0.0f, 1.0f)));
}
