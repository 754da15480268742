#pragma once
// 1 / x in four lanes: the estimate refined by two Newton-Raphson steps, and the estimate
// itself where the refinement is not a number (x of 0 or infinity).

#include <xmmintrin.h>

inline __m128 Reciprocal4(__m128 x)
{
    const __m128 estimate = _mm_rcp_ps(x);
    const __m128 two = _mm_set1_ps(2.0f);
    __m128 refined = _mm_mul_ps(estimate, _mm_sub_ps(two, _mm_mul_ps(x, estimate)));
    refined = _mm_mul_ps(refined, _mm_sub_ps(two, _mm_mul_ps(x, refined)));
    const __m128 isNaN = _mm_cmpunord_ps(refined, refined);
    return _mm_or_ps(_mm_and_ps(isNaN, estimate), _mm_andnot_ps(isNaN, refined));
}
