#pragma once
// What both polynomial curve forms share: the coefficient scalings that turn a cubic c(u)
// into its integral c'(u) * u and double integral c''(u) * u^2 from the segment start, and
// the samples at which a double integral's range is estimated.

#include <cstdint>
#include <xmmintrin.h>

namespace PolynomialFactors {
inline constexpr float Integration[4] = {1.0f / 4.0f, 1.0f / 3.0f, 1.0f / 2.0f, 1.0f};
inline constexpr float DoubleIntegration[4] = {1.0f / 20.0f, 1.0f / 12.0f, 1.0f / 6.0f, 1.0f / 2.0f};
// Four lane times, each advanced by the step between groups: 20 samples in (0, 1].
inline constexpr float RangeSampleTimes[4] = {0.05f, 0.1f, 0.15f, 0.2f};
inline constexpr float RangeSampleStep = 0.2f;
inline constexpr int32_t RangeSampleGroups = 5;

// A segment ((c0 u + c1) u + c2) u + c3 at one time and at four.
inline float Horner(const float* c, float u) { return ((c[0] * u + c[1]) * u + c[2]) * u + c[3]; }
inline __m128 Horner(const float* c, __m128 u)
{
    __m128 v = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(c[0]), u), _mm_set1_ps(c[1]));
    v = _mm_add_ps(_mm_mul_ps(v, u), _mm_set1_ps(c[2]));
    return _mm_add_ps(_mm_mul_ps(v, u), _mm_set1_ps(c[3]));
}
}  // namespace PolynomialFactors
