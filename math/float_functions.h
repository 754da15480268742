#pragma once
// Scalar helpers of the maths library that work in single precision.

#include <cmath>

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
