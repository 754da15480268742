/*
 * Checks quaternion composition, angles, interpolation, matrix conversion and the rotations built
 * from directions. Expected values mostly come from AxisAngle, which builds a quaternion from
 * first principles, or from rotating a vector and comparing where it lands. Since q and -q are the
 * same rotation, several tests feed in or accept either sign.
 */
#include "math/quaternion.h"

#include <gtest/gtest.h>

#include <cmath>

#include "math/math_constants.h"
#include "math/matrix3x3.h"
#include "math/matrix4x4.h"
#include "tests/math/math_expectations.h"

namespace {

// The components use half the angle: the axis times its sine, then its cosine as w. The axis is
// normalized first, so callers may pass one of any nonzero length.
Quaternionf AxisAngle(const Vector3f& axis, float angle)
{
    const Vector3f unit = Normalize(axis);
    const float s = std::sin(angle * 0.5f);
    return Quaternionf(unit.x * s, unit.y * s, unit.z * s, std::cos(angle * 0.5f));
}

}  // namespace

TEST(Quaternionf, ProductAppliesTheRightOperandFirst)
{
    const Quaternionf a = AxisAngle(Vector3f(0.0f, 0.0f, 1.0f), Maths::Pi / 2.0f);
    const Quaternionf b = AxisAngle(Vector3f(1.0f, 0.0f, 0.0f), Maths::Pi / 2.0f);
    // The order shows in the result: with a applied first, +y would go to -x and b would leave it
    // there.
    const Vector3f v(0.0f, 1.0f, 0.0f);
    // b takes +y to +z, a keeps +z.
    EXPECT_TRUE(VectorNear(Quaternionf::RotateVector(a * b, v), Vector3f(0.0f, 0.0f, 1.0f)));
    EXPECT_TRUE(VectorNear(Quaternionf::RotateVector(a * b, v),
                           Quaternionf::RotateVector(a, Quaternionf::RotateVector(b, v))));
    // The conjugate of a unit quaternion is its inverse, so the product leaves v in place.
    EXPECT_TRUE(VectorNear(Quaternionf::RotateVector(Conjugate(a) * a, v), v));
}

TEST(Quaternionf, AngleBetweenIsTheRotationAngleForEitherSign)
{
    // Both rotations share an axis, so the angle between them is simply 1.1 - 0.4 = 0.7.
    const Quaternionf a = AxisAngle(Vector3f(1.0f, 2.0f, 3.0f), 0.4f);
    const Quaternionf b = AxisAngle(Vector3f(1.0f, 2.0f, 3.0f), 1.1f);
    EXPECT_NEAR(Quaternionf::AngleBetween(a, b), 0.7f, 1e-4f);
    EXPECT_NEAR(Quaternionf::AngleBetween(a, Quaternionf(-b.x, -b.y, -b.z, -b.w)), 0.7f, 1e-4f);
    EXPECT_EQ(Quaternionf::AngleBetween(a, a), 0.0f);  // the dot product is clamped to 1
}

TEST(Quaternionf, SlerpFollowsTheShorterArc)
{
    const Quaternionf a = Quaternionf::Identity();
    const Quaternionf b = AxisAngle(Vector3f(0.0f, 1.0f, 0.0f), 1.2f);
    // Half of the 1.2 radian turn is 0.6; the unclamped 1.5 further down continues past b to 1.8.
    EXPECT_TRUE(SameRotation(Quaternionf::Slerp(a, b, 0.5f), AxisAngle(Vector3f(0.0f, 1.0f, 0.0f), 0.6f)));
    EXPECT_TRUE(SameRotation(Quaternionf::Slerp(a, b, 0.0f), a));
    EXPECT_TRUE(SameRotation(Quaternionf::Slerp(a, b, 1.0f), b));
    // t is not clamped.
    EXPECT_TRUE(SameRotation(Quaternionf::Slerp(a, b, 1.5f), AxisAngle(Vector3f(0.0f, 1.0f, 0.0f), 1.8f)));
    // The other sign of b is the same target.
    const Quaternionf negatedB(-b.x, -b.y, -b.z, -b.w);
    // Without a sign flip the blend would take the long way round; the shorter arc gives 0.25 x
    // 1.2 = 0.3.
    EXPECT_TRUE(SameRotation(Quaternionf::Slerp(a, negatedB, 0.25f), AxisAngle(Vector3f(0.0f, 1.0f, 0.0f), 0.3f)));

    // q and -q: the linear branch, and the result is the rotation q.
    const Quaternionf q = AxisAngle(Vector3f(1.0f, -1.0f, 2.0f), 0.9f);
    const Quaternionf half = Quaternionf::Slerp(q, Quaternionf(-q.x, -q.y, -q.z, -q.w), 0.5f);
    // Either sign is accepted, as both stand for the rotation q.
    EXPECT_TRUE(QuaternionNear(half, q) || QuaternionNear(half, Quaternionf(-q.x, -q.y, -q.z, -q.w)));

    // Close rotations blend linearly and stay unit.
    const Quaternionf near = AxisAngle(Vector3f(0.0f, 1.0f, 0.0f), 0.01f);
    const Quaternionf blended = Quaternionf::Slerp(a, near, 0.5f);
    EXPECT_NEAR(Dot(blended, blended), 1.0f, FloatTolerance);
    EXPECT_TRUE(SameRotation(blended, AxisAngle(Vector3f(0.0f, 1.0f, 0.0f), 0.005f)));
}

TEST(Quaternionf, FromMatrix4x4ReadsTheUpperLeft3x3)
{
    // The angle of 2.5 radians makes the matrix trace negative, 1 + 2 cos 2.5 or about -0.6, which
    // is harder to convert than a small turn.
    const Quaternionf q = AxisAngle(Vector3f(2.0f, 1.0f, -1.0f), 2.5f);
    Matrix4x4f m;
    // The translation is nonzero so that reading the wrong column or row would spoil the result.
    m.SetTranslationRotation(Vector3f(9.0f, 8.0f, 7.0f), q);
    EXPECT_TRUE(SameRotation(Quaternionf::FromMatrix4x4(m), q));
}

TEST(Quaternionf, LookRotationWritesOnlyOnSuccess)
{
    Quaternionf out(0.5f, 0.5f, 0.5f, 0.5f);
    // A forward direction parallel to up leaves the roll undefined, and a zero one has no
    // direction at all. Both return false, and out must keep its earlier value.
    EXPECT_FALSE(Quaternionf::LookRotation(Vector3f(0.0f, 2.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), out));
    EXPECT_EQ(out, Quaternionf(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_FALSE(Quaternionf::LookRotation(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), out));
    EXPECT_EQ(out, Quaternionf(0.5f, 0.5f, 0.5f, 0.5f));

    // Perpendicular to up, so +y can land exactly on up while +z lands on forward.
    const Vector3f forward(1.0f, 0.0f, -1.0f);
    ASSERT_TRUE(Quaternionf::LookRotation(forward, Vector3f(0.0f, 1.0f, 0.0f), out));
    EXPECT_TRUE(VectorNear(Quaternionf::RotateVector(out, Vector3f(0.0f, 0.0f, 1.0f)), Normalize(forward)));
    EXPECT_TRUE(VectorNear(Quaternionf::RotateVector(out, Vector3f(0.0f, 1.0f, 0.0f)), Vector3f(0.0f, 1.0f, 0.0f)));
}

TEST(Quaternionf, FromToRotations)
{
    // Opposite vectors leave the axis open, so the test checks only where the vector ends up, not
    // the quaternion itself.
    const Quaternionf halfTurn = Quaternionf::FromToRotation(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(-1.0f, 0.0f, 0.0f));
    EXPECT_TRUE(VectorNear(Quaternionf::RotateVector(halfTurn, Vector3f(1.0f, 0.0f, 0.0f)), Vector3f(-1.0f, 0.0f, 0.0f)));

    // Lengths 5 and 2 show that this variant accepts vectors that are not unit length.
    const Vector3f from(3.0f, 0.0f, 4.0f);
    const Vector3f to(0.0f, -2.0f, 0.0f);
    const Quaternionf safe = Quaternionf::FromToRotationSafe(from, to);
    EXPECT_TRUE(VectorNear(Quaternionf::RotateVector(safe, Normalize(from)), Normalize(to)));

    // A vector too short to give a direction, 1e-7 long included, yields the identity.
    EXPECT_EQ(Quaternionf::FromToRotationSafe(Vector3f(), to), Quaternionf::Identity());
    EXPECT_EQ(Quaternionf::FromToRotationSafe(from, Vector3f(0.0f, 1e-7f, 0.0f)), Quaternionf::Identity());
}
