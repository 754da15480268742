#pragma once
// The cubic Hermite basis of the keyframe curves. s is the fraction of the segment (0 at the
// left key, 1 at the right key); m0 and m1 are the tangents already multiplied by the
// segment's length, so the derivative is with respect to s.

#include <cmath>

#include "math/curves/curve_constants.h"
#include "math/curves/float4.h"

inline float HermiteInterpolate(float s, float p0, float m0, float m1, float p1)
{
    const float s2 = s * s;
    const float s3 = s2 * s;
    return (2.0f * s3 - 3.0f * s2 + 1.0f) * p0 + (s3 - 2.0f * s2 + s) * m0 + (s3 - s2) * m1 +
           (3.0f * s2 - 2.0f * s3) * p1;
}

inline float HermiteDerivative(float s, float p0, float m0, float m1, float p1)
{
    const float s2 = s * s;
    return (6.0f * s2 - 6.0f * s) * p0 + (3.0f * s2 - 4.0f * s + 1.0f) * m0 + (3.0f * s2 - 2.0f * s) * m1 +
           (6.0f * s - 6.0f * s2) * p1;
}

inline Float4 HermiteInterpolate4(float s, const Float4& p0, const Float4& m0, const Float4& m1, const Float4& p1)
{
    Float4 result;
    for (int lane = 0; lane < 4; ++lane)
        result[lane] = HermiteInterpolate(s, p0[lane], m0[lane], m1[lane], p1[lane]);
    return result;
}

inline Float4 HermiteDerivative4(float s, const Float4& p0, const Float4& m0, const Float4& m1, const Float4& p1)
{
    Float4 result;
    for (int lane = 0; lane < 4; ++lane)
        result[lane] = HermiteDerivative(s, p0[lane], m0[lane], m1[lane], p1[lane]);
    return result;
}

// v / span, or the zero vector when |span| is not above Maths::CurveKeyTolerance: the slope
// over a span too short to divide by counts as flat.
inline Float4 DivideBySpan4(const Float4& v, float span)
{
    if (std::fabs(span) > Maths::CurveKeyTolerance)
        return v / span;
    return Float4{};
}
