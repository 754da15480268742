/*
 * Builds quaternions from known Euler angles and checks that QuaternionToEuler recovers them for
 * orders 0 to 5. The axis tables say which lane holds an order's first, middle and last angle;
 * Placed lays out angles by them, and FromEuler and SlotOf turn those into the input. Away from
 * the poles the angles themselves are compared. With the middle angle at 90 degrees many triples
 * describe one rotation, so there the rebuilt quaternion is compared instead.
 */
#include "modules/animation/binding/quaternion_to_euler.h"

#include <gtest/gtest.h>

#include <cmath>

#include "math/quaternion.h"
#include "math/vector3.h"

namespace {

using BlobFields::Float4Slot;

constexpr float HalfPi = 1.5707963f;

Float4Slot SlotOf(const Quaternionf& q) { return Float4Slot{q.x, q.y, q.z, q.w}; }

// The cast relies on RotationOrder numbering its orders as QuaternionToEuler's int does; if the
// two drift apart, the round trips below fail.
Quaternionf FromEuler(const Vector3f& angles, int order)
{
    Quaternionf q(0, 0, 0, 1);
    Quaternionf::FromEulerOrdered(angles, static_cast<RotationOrder>(order), q);
    return q;
}

// The lanes of the first, middle and last axis of each order.
constexpr int FirstAxis[6] = {0, 0, 1, 1, 2, 2};
constexpr int MiddleAxis[6] = {1, 2, 2, 0, 0, 1};
constexpr int LastAxis[6] = {2, 1, 0, 2, 1, 0};

float Lane(const Float4Slot& v, int lane) { return lane == 0 ? v.x : lane == 1 ? v.y : v.z; }

// Angles in lanes x, y, z from (first, middle, last) of the order.
Vector3f Placed(int order, float first, float middle, float last)
{
    // Order 3 has first axis 1, middle 0 and last 2, so (0.3, -0.7, 1.1) becomes x = -0.7, y =
    // 0.3, z = 1.1.
    float lanes[3] = {};
    lanes[FirstAxis[order]] = first;
    lanes[MiddleAxis[order]] = middle;
    lanes[LastAxis[order]] = last;
    return Vector3f(lanes[0], lanes[1], lanes[2]);
}

TEST(QuaternionToEulerTest, EveryOrderInvertsItsOwnConstruction)
{
    // (first, middle, last), the middle angle well inside +-90 degrees.
    const float table[][3] = {{0.3f, -0.7f, 1.1f}, {-2.5f, 1.2f, 0.05f}, {3.0f, -1.4f, -2.9f}, {0.0f, 0.0f, 0.0f},
                              {1.0f, 0.0f, -1.0f}};
    for (int order = 0; order < 6; ++order) {
        SCOPED_TRACE(order);
        const Float4Slot identity = QuaternionToEuler(order, Float4Slot{0, 0, 0, 1});
        EXPECT_EQ(identity.x, 0.0f);
        EXPECT_EQ(identity.y, 0.0f);
        EXPECT_EQ(identity.z, 0.0f);
        // Comparing angles works because the rows keep the first and last angle inside +-pi and
        // the middle inside +-pi/2. A row beyond that, say a middle angle of 2.0, would come back
        // as a different triple for the same rotation.
        for (const auto& row : table) {
            const Vector3f a = Placed(order, row[0], row[1], row[2]);
            const Float4Slot result = QuaternionToEuler(order, SlotOf(FromEuler(a, order)));
            EXPECT_NEAR(result.x, a.x, 1e-5f);
            EXPECT_NEAR(result.y, a.y, 1e-5f);
            EXPECT_NEAR(result.z, a.z, 1e-5f);
        }
    }
    // One general rotation: every order answers differently.
    const Float4Slot general = SlotOf(FromEuler({0.4f, 0.5f, 0.6f}, 0));
    for (int a = 0; a < 6; ++a) {
        for (int b = a + 1; b < 6; ++b) {
            const Float4Slot first = QuaternionToEuler(a, general);
            const Float4Slot second = QuaternionToEuler(b, general);
            EXPECT_GT(std::fabs(first.x - second.x) + std::fabs(first.y - second.y) + std::fabs(first.z - second.z),
                      1e-3f)
                << a << " " << b;
        }
    }
}

TEST(QuaternionToEulerTest, GimbalLockPutsTheRotationIntoTheFirstAngle)
{
    for (int order = 0; order < 6; ++order) {
        for (const float sign : {1.0f, -1.0f}) {
            // Gives each pass its own number: order 2 with sign -1 traces as 19, with sign +1 as
            // 21.
            SCOPED_TRACE(order * 10 + int(sign));
            float angles[3] = {};
            angles[FirstAxis[order]] = 0.3f;
            angles[MiddleAxis[order]] = sign * HalfPi;
            angles[LastAxis[order]] = 0.2f;
            const Quaternionf q = FromEuler(Vector3f(angles[0], angles[1], angles[2]), order);
            const Float4Slot result = QuaternionToEuler(order, SlotOf(q));
            // Near the pole a sine error e moves the angle by about sqrt(2e), so float rounding of
            // 1e-7 already costs some 4e-4. Hence the wider tolerance.
            EXPECT_NEAR(Lane(result, MiddleAxis[order]), sign * HalfPi, 2e-3f);
            EXPECT_EQ(Lane(result, LastAxis[order]), 0.0f);
            // The answer is the same rotation.
            const Quaternionf back = FromEuler(Vector3f(result.x, result.y, result.z), order);
            // q and -q are the same rotation, so the sign of the dot product is dropped.
            const float dot = std::fabs(back.x * q.x + back.y * q.y + back.z * q.z + back.w * q.w);
            EXPECT_NEAR(dot, 1.0f, 1e-5f);
        }
    }
    // A middle sine a little above 1 still gives pi/2 and no NaN: 90 degrees about y has
    // -M20 = 2wy = 1 for order 0, and a slightly long quaternion pushes it above.
    const Float4Slot result = QuaternionToEuler(0, Float4Slot{0.0f, 0.7071069f, 0.0f, 0.7071069f});
    EXPECT_FALSE(std::isnan(result.x) || std::isnan(result.y) || std::isnan(result.z));
    EXPECT_NEAR(std::fabs(result.y), HalfPi, 1e-5f);
}

TEST(QuaternionToEulerTest, AgreesWithTheTransformConversionAwayFromGimbalLock)
{
    const float table[][3] = {{0.3f, -0.7f, 1.1f}, {-1.0f, 0.2f, 2.0f}};
    for (int order = 0; order < 6; ++order) {
        for (const auto& row : table) {
            const Quaternionf q = FromEuler(Placed(order, row[0], row[1], row[2]), order);
            const Vector3f landed = Quaternionf::ToEulerOrdered(q, static_cast<RotationOrder>(order));
            const Float4Slot ours = QuaternionToEuler(order, SlotOf(q));
            EXPECT_NEAR(ours.x, landed.x, 1e-4f) << order;
            EXPECT_NEAR(ours.y, landed.y, 1e-4f) << order;
            EXPECT_NEAR(ours.z, landed.z, 1e-4f) << order;
        }
    }
}

TEST(QuaternionToEulerTest, AnOrderOutsideTheTableGivesZero)
{
    // -1 and 6 lie just outside the six orders. The rotation is not the identity, so zeros cannot
    // come from a real conversion.
    for (const int order : {-1, 6, 100}) {
        const Float4Slot result = QuaternionToEuler(order, Float4Slot{0.1f, 0.2f, 0.3f, 0.927f});
        EXPECT_EQ(result.x, 0.0f);
        EXPECT_EQ(result.y, 0.0f);
        EXPECT_EQ(result.z, 0.0f);
    }
}

}  // namespace
