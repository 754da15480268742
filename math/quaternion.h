#pragma once
// Quaternionf: x, y, z, w (the vector part first), identity (0, 0, 0, 1). The product is
// Hamilton's: the rotation of a * b applies b first, then a. Only unit quaternions are pure
// rotations; the operations below do not normalise their inputs unless they say so.

#include <cstdint>

#include "core/transfer/field_list.h"
#include "math/rotation_order.h"
#include "math/vector3.h"
#include "math/vector4.h"

struct Matrix4x4f;

struct Quaternionf {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr Quaternionf() = default;
    constexpr Quaternionf(float xValue, float yValue, float zValue, float wValue)
        : x(xValue), y(yValue), z(zValue), w(wValue) {}

    static constexpr Quaternionf Identity() { return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f); }

    // Stored form: a maths value node of the floats x, y, z, w.
    static constexpr const char* TypeName = FieldList::QuaternionType;
    static constexpr uint32_t NodeMetaFlags = FieldList::MathsValueMetaFlag;
    static constexpr uint32_t MinimumStreamSize = 16;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        FourFloatFields(visitor, *this);
    }

    // The rotation matrix of q (not normalised first) times v.
    static Vector3f RotateVector(const Quaternionf& q, const Vector3f& v);

    // 2 acos(min(|a . b|, 1)) radians: the angle of the rotation between a and b.
    static float AngleBetween(const Quaternionf& a, const Quaternionf& b);

    // The rotation of Euler angles (radians) applied in the given order. An order outside
    // 0 to 5 leaves out unchanged.
    static void FromEulerOrdered(const Vector3f& euler, RotationOrder order, Quaternionf& out);

    // Euler angles (radians) that FromEulerOrdered turns back into q. Near gimbal lock (the
    // middle angle within about a degree of +-90) the first-applied angle is 0 and the
    // last-applied one carries the rotation about the common axis. An order outside 0 to 5
    // gives (0, 0, 0).
    static Vector3f ToEulerOrdered(const Quaternionf& q, RotationOrder order);

    // Spherical interpolation along the shorter arc (b is negated when a . b < 0); linear
    // and normalised when the two are within Maths::SlerpThreshold. t is not clamped.
    static Quaternionf Slerp(const Quaternionf& a, const Quaternionf& b, float t);

    // The rotation of the upper-left 3x3 of m.
    static Quaternionf FromMatrix4x4(const Matrix4x4f& m);

    // The rotation whose +z is forward and whose +y is as close to up as possible. On
    // degenerate input (forward too short, parallel to up) it answers false and leaves out
    // as it was.
    static bool LookRotation(const Vector3f& forward, const Vector3f& up, Quaternionf& out);

    // The rotation taking from to to (both expected unit; not normalised here).
    static Quaternionf FromToRotation(const Vector3f& from, const Vector3f& to);

    // As FromToRotation after normalising both; either shorter than
    // Maths::LookRotationEpsilon gives the identity.
    static Quaternionf FromToRotationSafe(const Vector3f& from, const Vector3f& to);
};

static_assert(sizeof(Quaternionf) == 16, "Quaternionf is four packed floats x, y, z, w");

constexpr bool operator==(const Quaternionf& a, const Quaternionf& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
constexpr bool operator!=(const Quaternionf& a, const Quaternionf& b) { return !(a == b); }

// Hamilton product: (a * b).w = a.w b.w - a.v . b.v, (a * b).v = a.w b.v + b.w a.v + a.v x b.v.
constexpr Quaternionf operator*(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.w * b.x + b.w * a.x + a.y * b.z - a.z * b.y,
                       a.w * b.y + b.w * a.y + a.z * b.x - a.x * b.z,
                       a.w * b.z + b.w * a.z + a.x * b.y - a.y * b.x,
                       a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

// Four-component dot product.
constexpr float Dot(const Quaternionf& a, const Quaternionf& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

// (-x, -y, -z, w): the inverse rotation of a unit quaternion.
constexpr Quaternionf Conjugate(const Quaternionf& q) { return Quaternionf(-q.x, -q.y, -q.z, q.w); }

// q divided by its four-component length (no check for a zero quaternion).
Quaternionf Normalize(const Quaternionf& q);
