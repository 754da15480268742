#pragma once
// PolynomialCurve: a keyed curve of up to eight cubic segments, built on demand where a
// module needs exact integrals of a curve too long for the two-segment form. Segment i runs
// from segmentEnd[i - 1] (0 for the first) to segmentEnd[i] in local time since its start;
// a constant segment stands before the first key when it is not at 0 and after the last when
// it is not at 1, and the last segment runs on to PolynomialCurve::EndOfRange.
//
// Pure data; every operation works on the caller's copy.

#include <cstdint>
#include <limits>
#include <xmmintrin.h>

#include "math/curves/animation_curve.h"

struct alignas(16) PolynomialCurve {
    static constexpr int32_t MaxSegments = 8;
    static constexpr float EndOfRange = std::numeric_limits<float>::max();

    float segments[MaxSegments][4] = {};
    float integralOffsets[MaxSegments] = {};
    float doubleIntegralOffsets[MaxSegments] = {};
    float segmentEnd[MaxSegments] = {};
    int32_t segmentCount = 1;

    // Whether the curve fits in MaxSegments segments.
    static bool IsOptimizable(const AnimationCurve& curve);
    // The general form of the curve times scale. A curve that does not fit is refused with
    // false and the polynomial left as it was.
    bool BuildFromCurve(const AnimationCurve& curve, float scale);

    // In place: the first integral form (integralOffsets filled) and the double-integral form
    // (both offset tables filled).
    void Integrate();
    void DoubleIntegrate();

    __m128 EvaluateIntegral4(__m128 times) const;
    __m128 EvaluateDoubleIntegral4(__m128 times) const;

    // Ranges (lane 0 minimum, lane 1 maximum) over ages [0, 1]: of the integral form from
    // the roots of its derivative, of the double-integral form from 20 samples.
    __m128 FindIntegralRange() const;
    __m128 FindDoubleIntegralRange() const;

    float SegmentStart(int32_t i) const { return i == 0 ? 0.0f : segmentEnd[i - 1]; }
};
