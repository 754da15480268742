#pragma once
// The plain value types of the 2D engine (rotation, transform, sweep, box, mass record, time
// step, ray query and hit) and the vector arithmetic they share. Every scalar is a 32-bit
// float and every angle is in radians. The engine uses libm's sin, cos, sqrt and floor and is
// built without fast-math: its tie rules and its tests for exactly 0 rely on IEEE behaviour.

#include <cmath>
#include <cstdint>

#include "math/vector2.h"
#include "math/vector3.h"
#include "modules/physics2d/engine/physics2d_constants.h"

// ---- Vector arithmetic ---------------------------------------------------------------------

constexpr Vector2f operator-(const Vector2f& v) { return {-v.x, -v.y}; }
constexpr Vector2f operator*(float s, const Vector2f& v) { return {v.x * s, v.y * s}; }
inline Vector2f& operator+=(Vector2f& a, const Vector2f& b) { a.x += b.x; a.y += b.y; return a; }
inline Vector2f& operator-=(Vector2f& a, const Vector2f& b) { a.x -= b.x; a.y -= b.y; return a; }
inline Vector2f& operator*=(Vector2f& a, float s) { a.x *= s; a.y *= s; return a; }

constexpr float Dot2D(const Vector2f& a, const Vector2f& b) { return a.x * b.x + a.y * b.y; }
// The z component of the 3D cross product.
constexpr float Cross2D(const Vector2f& a, const Vector2f& b) { return a.x * b.y - a.y * b.x; }
// v x s: (s·v.y, −s·v.x).
constexpr Vector2f Cross2D(const Vector2f& v, float s) { return {s * v.y, -s * v.x}; }
// s x v: (−s·v.y, s·v.x); an angular velocity times a lever arm.
constexpr Vector2f Cross2D(float s, const Vector2f& v) { return {-s * v.y, s * v.x}; }
constexpr float LengthSquared2D(const Vector2f& v) { return Dot2D(v, v); }
inline float Length2D(const Vector2f& v) { return std::sqrt(LengthSquared2D(v)); }
inline float Distance2D(const Vector2f& a, const Vector2f& b) { return Length2D(b - a); }
constexpr float DistanceSquared2D(const Vector2f& a, const Vector2f& b) { return LengthSquared2D(b - a); }
constexpr Vector2f Min2D(const Vector2f& a, const Vector2f& b) { return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y}; }
constexpr Vector2f Max2D(const Vector2f& a, const Vector2f& b) { return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y}; }
constexpr Vector2f Abs2D(const Vector2f& v) { return {v.x < 0.0f ? -v.x : v.x, v.y < 0.0f ? -v.y : v.y}; }
inline bool IsFinite2D(const Vector2f& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Divides v by its length when that length is at least the engine epsilon; a shorter vector
// stays as it is, so degenerate directions never turn into NaN. Answers the length.
inline float NormalizeInPlace2D(Vector2f& v)
{
    const float length = Length2D(v);
    if (length < Physics2DEpsilon)
        return 0.0f;
    const float inverse = 1.0f / length;
    v.x *= inverse;
    v.y *= inverse;
    return length;
}
inline Vector2f Normalized2D(Vector2f v)
{
    NormalizeInPlace2D(v);
    return v;
}

// ---- Rotation and transform ----------------------------------------------------------------

struct Rotation2D {
    float s = 0.0f;  // sine
    float c = 1.0f;  // cosine

    Rotation2D() = default;
    explicit Rotation2D(float angle) : s(std::sin(angle)), c(std::cos(angle)) {}
    Rotation2D(float sine, float cosine) : s(sine), c(cosine) {}

    void Set(float angle)
    {
        s = std::sin(angle);
        c = std::cos(angle);
    }
    Vector2f Apply(const Vector2f& v) const { return {c * v.x - s * v.y, s * v.x + c * v.y}; }
    Vector2f ApplyInverse(const Vector2f& v) const { return {c * v.x + s * v.y, -s * v.x + c * v.y}; }
};

struct Transform2D {
    Vector2f position;
    Rotation2D rotation;

    Transform2D() = default;
    Transform2D(const Vector2f& p, const Rotation2D& r) : position(p), rotation(r) {}
    Transform2D(const Vector2f& p, float angle) : position(p), rotation(angle) {}

    Vector2f Apply(const Vector2f& v) const { return rotation.Apply(v) + position; }
    Vector2f ApplyInverse(const Vector2f& v) const { return rotation.ApplyInverse(v - position); }
};

// The transform that takes b's local frame into a's: a⁻¹·b.
inline Transform2D RelativeTransform2D(const Transform2D& a, const Transform2D& b)
{
    const Rotation2D rotation(a.rotation.c * b.rotation.s - a.rotation.s * b.rotation.c,
                              a.rotation.c * b.rotation.c + a.rotation.s * b.rotation.s);
    return Transform2D(a.rotation.ApplyInverse(b.position - a.position), rotation);
}

// ---- Sweep ---------------------------------------------------------------------------------

// The motion of a body's centre of mass over one step: c0/a0 hold at startFraction, c/a at
// the step's end.
struct Sweep2D {
    Vector2f localCenter;
    Vector2f c0;
    Vector2f c;
    float a0 = 0.0f;
    float a = 0.0f;
    float startFraction = 0.0f;

    Transform2D TransformAt(float beta) const;
    // Moves the start to alpha (a fraction of the whole step); requires startFraction < 1.
    void Advance(float alpha);
    // Shifts both angles by the same whole turns so that a0 lies in [0, 2π).
    void Normalize();
};

// ---- Boxes ---------------------------------------------------------------------------------

struct AABB2D {
    Vector2f lower;
    Vector2f upper;

    Vector2f Center() const { return 0.5f * (lower + upper); }
    Vector2f HalfExtents() const { return 0.5f * (upper - lower); }
    // width + height
    float Perimeter() const { return (upper.x - lower.x) + (upper.y - lower.y); }
    // Inclusive: a box contains itself and boxes that share its sides.
    bool Contains(const AABB2D& other) const
    {
        return lower.x <= other.lower.x && lower.y <= other.lower.y && other.upper.x <= upper.x &&
               other.upper.y <= upper.y;
    }
    // The componentwise minimum of the lower corners and maximum of the upper corners.
    static void Union(const AABB2D& a, const AABB2D& b, AABB2D& out)
    {
        out.lower = Min2D(a.lower, b.lower);
        out.upper = Max2D(a.upper, b.upper);
    }
    static AABB2D Union(const AABB2D& a, const AABB2D& b)
    {
        AABB2D out;
        Union(a, b, out);
        return out;
    }
};

// Touching boxes overlap.
inline bool Overlaps(const AABB2D& a, const AABB2D& b)
{
    if (b.lower.x > a.upper.x || b.lower.y > a.upper.y)
        return false;
    if (a.lower.x > b.upper.x || a.lower.y > b.upper.y)
        return false;
    return true;
}

// ---- Mass, step and rays -------------------------------------------------------------------

struct MassProperties2D {
    float mass = 0.0f;
    Vector2f center;      // body-local
    float inertia = 0.0f; // about the body origin
    float area = 0.0f;
};

struct TimeStep2D {
    float dt = 0.0f;
    float inverseDt = 0.0f;
    float stepRatio = 0.0f;
    int32_t velocityIterationCount = 0;
    int32_t positionIterationCount = 0;
    bool warmStart = false;
};

// The ray runs p1 + t·(p2 − p1) for t in [0, maxFraction].
struct RayQuery2D {
    Vector2f p1;
    Vector2f p2;
    float maxFraction = 1.0f;
};

struct RayHit2D {
    Vector2f normal;  // world frame, unit length
    float fraction = 0.0f;
};
