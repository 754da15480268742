#pragma once
// Vector3f: three 32-bit floats x, y, z. Arrays of Vector3f are packed, three floats per
// element with nothing between elements. Conventions of the maths library: vectors are
// columns, angles are radians, local +z is forward, +y up, +x right, right = up x forward.
// The operations beyond plain arithmetic live in math/vector_operations.h.

#include <cmath>
#include <cstdint>

#include "core/transfer/field_list.h"

struct Vector3f {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector3f() = default;
    constexpr Vector3f(float xValue, float yValue, float zValue) : x(xValue), y(yValue), z(zValue) {}

    Vector3f& operator+=(const Vector3f& v) { x += v.x; y += v.y; z += v.z; return *this; }
    Vector3f& operator-=(const Vector3f& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    Vector3f& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    Vector3f& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }

    // True when a component differs (x, then y, then z, each widened to double): a NaN
    // component always differs, +0 equals -0.
    static constexpr bool NotEqual(const Vector3f& a, const Vector3f& b)
    {
        return !(static_cast<double>(a.x) == static_cast<double>(b.x)) ||
               !(static_cast<double>(a.y) == static_cast<double>(b.y)) ||
               !(static_cast<double>(a.z) == static_cast<double>(b.z));
    }

    // Stored form: a maths value node of one float field per component, x, y, z; the stream
    // form is the three floats.
    static constexpr const char* TypeName = FieldList::Vector3Type;
    static constexpr uint32_t NodeMetaFlags = FieldList::MathsValueMetaFlag;
    static constexpr uint32_t MinimumStreamSize = 12;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Float(FieldList::Vector3Names[0], x);
        visitor.Float(FieldList::Vector3Names[1], y);
        visitor.Float(FieldList::Vector3Names[2], z);
    }
};

static_assert(sizeof(Vector3f) == 12, "Vector3f arrays are packed, three floats per element");

constexpr bool operator==(const Vector3f& a, const Vector3f& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
constexpr bool operator!=(const Vector3f& a, const Vector3f& b) { return !(a == b); }
constexpr Vector3f operator+(const Vector3f& a, const Vector3f& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
constexpr Vector3f operator-(const Vector3f& a, const Vector3f& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
constexpr Vector3f operator-(const Vector3f& v) { return {-v.x, -v.y, -v.z}; }
constexpr Vector3f operator*(const Vector3f& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
constexpr Vector3f operator*(float s, const Vector3f& v) { return {v.x * s, v.y * s, v.z * s}; }
constexpr Vector3f operator/(const Vector3f& v, float s) { return {v.x / s, v.y / s, v.z / s}; }

constexpr float Dot(const Vector3f& a, const Vector3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// a x b = (a.y b.z - a.z b.y, a.z b.x - a.x b.z, a.x b.y - a.y b.x).
constexpr Vector3f Cross(const Vector3f& a, const Vector3f& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

constexpr float SqrMagnitude(const Vector3f& v) { return Dot(v, v); }

// sqrt(x^2 + y^2 + z^2); infinite for a vector with an infinite component.
inline float Magnitude(const Vector3f& v) { return std::sqrt(SqrMagnitude(v)); }

// v / |v| without any check: callers that may hold a zero vector use NormalizeRobust or test
// the length against Maths::VectorEpsilon first.
inline Vector3f Normalize(const Vector3f& v) { return v / Magnitude(v); }
