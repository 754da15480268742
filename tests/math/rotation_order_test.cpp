/*
 * Conversions between Euler angles and quaternions are checked for the six axis orders. The
 * forward conversion is compared with plain axis rotations of vectors, and the inverse is then
 * checked by round trips through the forward one. Separate cases cover a middle angle of a quarter
 * turn, where the angles are no longer unique, and order values outside the enum.
 */
#include "math/rotation_order.h"

#include <gtest/gtest.h>

#include <cmath>

#include "math/math_constants.h"
#include "math/quaternion.h"
#include "tests/math/math_expectations.h"

namespace {

// The tables below are indexed by the numeric value of the order, so their rows must follow the
// enum's values; this list only decides which orders are tried.
const RotationOrder AllOrders[] = {RotationOrder::XYZ, RotationOrder::XZY, RotationOrder::YZX,
                                   RotationOrder::YXZ, RotationOrder::ZXY, RotationOrder::ZYX};

Quaternionf FromEuler(const Vector3f& euler, RotationOrder order)
{
    Quaternionf q;
    Quaternionf::FromEulerOrdered(euler, order, q);
    return q;
}

// The rotation of applying the three axis rotations one after the other, in the order's
// sequence, built from rotated vectors rather than quaternion products.
Vector3f ApplyInSequence(const Vector3f& euler, RotationOrder order, Vector3f v)
{
    // The leftmost letter is applied first, so "xyz" turns the vector about x, then y, then z.
    // Each step builds its new vector from the old components before assigning, so no half-updated
    // value is read.
    const char* sequences[] = {"xyz", "xzy", "yzx", "yxz", "zxy", "zyx"};
    for (const char* axis = sequences[static_cast<int>(order)]; *axis != 0; ++axis) {
        const float angle = *axis == 'x' ? euler.x : *axis == 'y' ? euler.y : euler.z;
        const float c = std::cos(angle);
        const float s = std::sin(angle);
        if (*axis == 'x')
            v = Vector3f(v.x, c * v.y - s * v.z, s * v.y + c * v.z);
        else if (*axis == 'y')
            v = Vector3f(c * v.x + s * v.z, v.y, -s * v.x + c * v.z);
        else
            v = Vector3f(c * v.x - s * v.y, s * v.x + c * v.y, v.z);
    }
    return v;
}

int MiddleAxis(RotationOrder order)
{
    const int middle[] = {1, 2, 2, 0, 0, 1};
    return middle[static_cast<int>(order)];
}

int FirstAxis(RotationOrder order)
{
    const int first[] = {0, 0, 1, 1, 2, 2};
    return first[static_cast<int>(order)];
}

float Component(const Vector3f& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

}  // namespace

TEST(RotationOrder, FromEulerOrderedAppliesTheAxesInTheOrdersSequence)
{
    // Three different nonzero angles are used because rotations about different axes generally do
    // not commute, so a wrong sequence moves the probes elsewhere.
    const Vector3f euler(0.4f, -1.1f, 2.3f);
    const Vector3f probes[] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.3f, -0.2f, 0.9f}};
    for (RotationOrder order : AllOrders) {
        const Quaternionf q = FromEuler(euler, order);
        for (const Vector3f& probe : probes)
            EXPECT_TRUE(VectorNear(Quaternionf::RotateVector(q, probe), ApplyInSequence(euler, order, probe)))
                << "order " << static_cast<int>(order);
    }
}

TEST(RotationOrder, SingleAxisAnglesGiveTheSameQuaternionInEveryOrder)
{
    // A quaternion holds the sine and cosine of half the angle, hence Pi / 4 for a quarter turn.
    const float s = std::sin(Maths::Pi / 4.0f);
    const float c = std::cos(Maths::Pi / 4.0f);
    for (RotationOrder order : AllOrders) {
        EXPECT_EQ(FromEuler(Vector3f(0.0f, 0.0f, 0.0f), order), Quaternionf::Identity());
        EXPECT_TRUE(QuaternionNear(FromEuler(Vector3f(Maths::Pi / 2.0f, 0.0f, 0.0f), order), Quaternionf(s, 0.0f, 0.0f, c)));
    }
}

TEST(RotationOrder, ToEulerOrderedInvertsFromEulerOrdered)
{
    // Each component can be the middle angle in some order, and that angle is only recovered
    // between -Pi / 2 and Pi / 2. All values therefore stay below 1.57 in size, the largest being
    // 1.4.
    const Vector3f triples[] = {{0.1f, 0.2f, 0.3f}, {-0.7f, 1.2f, -0.9f}, {1.4f, -0.4f, 1.0f}, {0.0f, 0.0f, 0.0f}};
    for (RotationOrder order : AllOrders) {
        for (const Vector3f& euler : triples) {
            const Vector3f back = Quaternionf::ToEulerOrdered(FromEuler(euler, order), order);
            EXPECT_TRUE(VectorNear(back, euler, 1e-5f)) << "order " << static_cast<int>(order);
        }
    }
    for (RotationOrder order : AllOrders)
        EXPECT_EQ(Quaternionf::ToEulerOrdered(Quaternionf::Identity(), order), Vector3f(0.0f, 0.0f, 0.0f));
}

TEST(RotationOrder, MiddleAngleOfAQuarterTurnTakesTheGimbalForm)
{
    for (RotationOrder order : AllOrders) {
        for (float middle : {Maths::Pi / 2.0f, -Maths::Pi / 2.0f}) {
            // The conditional expression below yields a reference to the chosen component, so the
            // assignment overwrites only the order's middle angle.
            Vector3f euler(0.4f, 0.7f, -0.3f);
            (MiddleAxis(order) == 0 ? euler.x : MiddleAxis(order) == 1 ? euler.y : euler.z) = middle;
            const Quaternionf q = FromEuler(euler, order);
            const Vector3f back = Quaternionf::ToEulerOrdered(q, order);
            EXPECT_EQ(Component(back, FirstAxis(order)), 0.0f) << "order " << static_cast<int>(order);
            // The tolerance is wide because an arcsine is very steep near 1: an error of 6e-8 in
            // its argument moves the angle by about sqrt(2 * 6e-8) = 3.5e-4.
            EXPECT_NEAR(Component(back, MiddleAxis(order)), middle, 1e-3f) << "order " << static_cast<int>(order);
            // The last angle carries the rotation about the common axis: same rotation.
            EXPECT_TRUE(SameRotation(FromEuler(back, order), q, 1e-5f)) << "order " << static_cast<int>(order);
        }
    }

    // Order 0: x comes back 0 and z carries z - x (middle +pi/2) or z + x (middle -pi/2).
    const Vector3f plus = Quaternionf::ToEulerOrdered(FromEuler(Vector3f(0.4f, Maths::Pi / 2.0f, -0.3f), RotationOrder::XYZ), RotationOrder::XYZ);
    // The last angle is z - x = -0.3 - 0.4 = -0.7.
    EXPECT_TRUE(VectorNear(plus, Vector3f(0.0f, Maths::Pi / 2.0f, -0.7f), 1e-3f));
}

TEST(RotationOrder, AnOrderOutsideTheRangeChangesNothing)
{
    const Quaternionf before(0.1f, 0.2f, 0.3f, 0.9f);
    // The values -1 and 6 sit just outside the valid 0 to 5, which catches an off-by-one in either
    // bound.
    for (int value : {-1, 6, 1000}) {
        Quaternionf out = before;
        Quaternionf::FromEulerOrdered(Vector3f(1.0f, 2.0f, 3.0f), static_cast<RotationOrder>(value), out);
        EXPECT_EQ(out, before);
        // The result is returned by value, so an invalid order yields zero angles, the same answer
        // as for the identity rotation.
        EXPECT_EQ(Quaternionf::ToEulerOrdered(before, static_cast<RotationOrder>(value)), Vector3f(0.0f, 0.0f, 0.0f));
    }
}
