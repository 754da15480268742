#pragma once
// PolynomialLanes eight lanes wide, for loops compiled for AVX where the processor has it.
// Every lane goes through the same operations in the same order as in PolynomialLanes (no
// fused multiply-add), so that a wide loop writes the same bits as the four-lane one; the
// four-lane loops stay for processors without AVX and for the last group of four.

#include <immintrin.h>

#include "modules/particles/optimized_polynomial_curve.h"

namespace WideLanes {
// Whether the processor and the operating system run AVX instructions.
inline bool Available()
{
    static const bool avx = __builtin_cpu_supports("avx");
    return avx;
}
}  // namespace WideLanes

struct PolynomialLanesWide {
    __m256 first[4];
    __m256 second[4];
    __m256 split;

    __attribute__((target("avx"))) explicit PolynomialLanesWide(const OptimizedPolynomialCurve& curve)
    {
        for (int i = 0; i < 4; ++i) {
            first[i] = _mm256_set1_ps(curve.segments[0][i]);
            second[i] = _mm256_set1_ps(curve.segments[1][i]);
        }
        split = _mm256_set1_ps(curve.splitTime);
    }

    // As PolynomialLanes::Evaluate: a time past the split uses segment 1, any other segment 0.
    __attribute__((target("avx"))) __m256 Evaluate(__m256 times) const
    {
        const __m256 a = Horner(first, times);
        const __m256 b = Horner(second, _mm256_sub_ps(times, split));
        const __m256 useSecond = _mm256_cmp_ps(times, split, _CMP_GT_OQ);
        return _mm256_or_ps(_mm256_and_ps(useSecond, b), _mm256_andnot_ps(useSecond, a));
    }

private:
    __attribute__((target("avx"))) static __m256 Horner(const __m256 (&c)[4], __m256 u)
    {
        __m256 v = _mm256_add_ps(_mm256_mul_ps(c[0], u), c[1]);
        v = _mm256_add_ps(_mm256_mul_ps(v, u), c[2]);
        return _mm256_add_ps(_mm256_mul_ps(v, u), c[3]);
    }
};
