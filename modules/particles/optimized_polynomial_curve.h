#pragma once
// OptimizedPolynomialCurve: a keyed curve of at most three keys (first at time 0, last at 1)
// turned into at most two cubic segments, so that four particle ages evaluate at once
// without a key search. Coefficients are stored cubic, quadratic, linear, constant; segment
// 0 runs in absolute time up to splitTime, segment 1 in time since the split. The integral
// and double-integral forms keep the layout with the coefficients scaled.
//
// Pure data built on the main thread; jobs only read it.

#include <xmmintrin.h>

#include "math/curves/animation_curve.h"

struct alignas(16) OptimizedPolynomialCurve {
    float segments[2][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}};
    float splitTime = 1.0f;
    float splitIntegral = 0.0f;

    // The cache of the curve times scale. False, changing nothing, when the curve has more
    // than three keys or its first and last keys are not at 0 and 1.
    bool BuildFromCurve(const AnimationCurve& curve, float scale);

    // In place: the first integral form (value(u) * u is the antiderivative from the
    // segment's start) or the double-integral form (value(u) * u^2, plus splitIntegral).
    void Integrate();
    void DoubleIntegrate();

    // Four times of the integral form / the double-integral form.
    __m128 EvaluateIntegral4(__m128 times) const;
    __m128 EvaluateDoubleIntegral4(__m128 times) const;

    // Ranges (lane 0 minimum, lane 1 maximum) over [0, 1]: of an integral form, exactly from
    // the roots of its derivative; of a double-integral form, from 20 samples.
    __m128 FindIntegralRange() const;
    __m128 FindDoubleIntegralRange() const;
};

namespace ParticleCurve {
// Four times of a built cache: a time past the split uses segment 1, any other segment 0.
__m128 EvalPolySSE(const OptimizedPolynomialCurve& curve, __m128 times);
}  // namespace ParticleCurve

// lane 0 = min(lane 0, the four values), lane 1 = max(lane 1, the four values); the other
// lanes keep theirs. Also answered.
__m128 ExtendRange4(__m128& range, __m128 values);
