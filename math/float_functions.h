#pragma once
// Scalar helpers of the maths library that work in single precision.

#include <cmath>
#include <cstdint>
#include <cstring>

// floor(x) as a float.
inline float FloorToFloat(float x) { return std::floor(x); }

// floor(x + 0.5) as a float: halves round towards +infinity (-1.5 gives -1).
inline float RoundHalfUpToFloat(float x) { return std::floor(x + 0.5f); }

// atan2(y, x) in single precision, radians in [-pi, pi].
inline float Atan2Float(float y, float x) { return std::atan2(y, x); }

// sign * asin(value) with value clamped to [-1, 1], so terms a rounding step outside the
// range (from quaternions that are not exactly unit) still give +-pi/2 and never NaN.
inline float SignedAsinClamped(float sign, float value)
{
    const float clamped = value < -1.0f ? -1.0f : (value > 1.0f ? 1.0f : value);
    return sign * std::asin(clamped);
}

// ======== Comparisons in units in the last place ========

// Floats a and b are nearly equal when they lie within maxUlps representable values of each
// other: with the same sign, the integer distance of their bit patterns is at most maxUlps;
// with different signs they are nearly equal only when they compare equal (+0 and -0).
inline bool AlmostEqualUlps(float a, float b, int32_t maxUlps = 10)
{
    int32_t bitsA;
    int32_t bitsB;
    std::memcpy(&bitsA, &a, sizeof a);
    std::memcpy(&bitsB, &b, sizeof b);
    if ((bitsA < 0) != (bitsB < 0))
        return a == b;
    const int64_t distance = int64_t(bitsA) - int64_t(bitsB);
    return (distance < 0 ? -distance : distance) <= maxUlps;
}

// The same rule on both components of two 2D vectors (any type with float x and y).
template <class Vector2>
bool CompareApproximatelyULP2(const Vector2& a, const Vector2& b, int32_t maxUlps = 10)
{
    return AlmostEqualUlps(a.x, b.x, maxUlps) && AlmostEqualUlps(a.y, b.y, maxUlps);
}
