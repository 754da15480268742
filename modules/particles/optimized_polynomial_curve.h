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

// A built cache with its coefficients broadcast to four lanes, made once before a loop over
// many groups: the loop's stores of floats could otherwise alias the cache and force every
// coefficient to be reloaded and broadcast again for each group.
struct PolynomialLanes {
    __m128 first[4];
    __m128 second[4];
    __m128 split;

    explicit PolynomialLanes(const OptimizedPolynomialCurve& curve)
    {
        for (int i = 0; i < 4; ++i) {
            first[i] = _mm_set1_ps(curve.segments[0][i]);
            second[i] = _mm_set1_ps(curve.segments[1][i]);
        }
        split = _mm_set1_ps(curve.splitTime);
    }

    // Four times: a time past the split uses segment 1, any other segment 0.
    __m128 Evaluate(__m128 times) const
    {
        const __m128 a = Horner(first, times);
        const __m128 b = Horner(second, _mm_sub_ps(times, split));
        const __m128 useSecond = _mm_cmpgt_ps(times, split);
        return _mm_or_ps(_mm_and_ps(useSecond, b), _mm_andnot_ps(useSecond, a));
    }

private:
    static __m128 Horner(const __m128 (&c)[4], __m128 u)
    {
        __m128 v = _mm_add_ps(_mm_mul_ps(c[0], u), c[1]);
        v = _mm_add_ps(_mm_mul_ps(v, u), c[2]);
        return _mm_add_ps(_mm_mul_ps(v, u), c[3]);
    }
};

namespace ParticleCurve {
// Four times of a built cache, as PolynomialLanes evaluates them.
inline __m128 EvalPolySSE(const OptimizedPolynomialCurve& curve, __m128 times)
{
    return PolynomialLanes(curve).Evaluate(times);
}
}  // namespace ParticleCurve

// lane 0 = min(lane 0, the four values), lane 1 = max(lane 1, the four values); the other
// lanes keep theirs. Also answered.
__m128 ExtendRange4(__m128& range, __m128 values);
