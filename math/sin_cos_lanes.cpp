#include "math/sin_cos_lanes.h"

#include <algorithm>
#include <cmath>
#include <immintrin.h>

namespace {

#define SIN_COS_WIDE __attribute__((target("avx2")))

// Beyond this the two-part reduction below loses the accuracy the rounding test relies on.
constexpr float LargestAngle = 64.0f;
// pi / 2 in two parts: the first with its low bits clear, so that n times it, and the angle
// less that, are exact for the quadrant counts of angles up to LargestAngle.
constexpr double HalfPiHigh = 1.5707963267341256e+00;
constexpr double HalfPiLow = 6.0771005065061922e-11;
constexpr double TwoOverPi = 0.63661977236758134308;
// A result is taken from the lanes only when every value within this relative distance of it
// rounds to the same float. The C library's float sine and cosine are within 0.034 of a float
// step of the true value (the detail patch angles measured: at most 0.0333 relative to 2^-23
// of the value); the margin holds half as much again.
constexpr double RoundingMargin = 0.05 / 8388608.0;

// Taylor terms to r^11 and r^12: below 2^-36 relative for |r| <= pi / 4, a thousandth of the
// rounding margin.
constexpr double SinTerms[] = {-1.0 / 6.0, 1.0 / 120.0, -1.0 / 5040.0, 1.0 / 362880.0, -1.0 / 39916800.0};
constexpr double CosTerms[] = {-1.0 / 2.0,       1.0 / 24.0,         -1.0 / 720.0,
                               1.0 / 40320.0,    -1.0 / 3628800.0,   1.0 / 479001600.0};

SIN_COS_WIDE inline __m256d Horner(const double* terms, int count, __m256d r2)
{
    __m256d sum = _mm256_set1_pd(terms[count - 1]);
    for (int k = count - 2; k >= 0; --k)
        sum = _mm256_add_pd(_mm256_set1_pd(terms[k]), _mm256_mul_pd(r2, sum));
    return sum;
}

// Four angles: sine and cosine in double, and per lane whether each may round otherwise in
// the C library (all bits set).
SIN_COS_WIDE inline void SinCosFour(__m128 angles, __m128& sines, __m128& cosines, __m128& sinUnsure,
                                    __m128& cosUnsure)
{
    const __m256d x = _mm256_cvtps_pd(angles);
    const __m256d n = _mm256_round_pd(_mm256_mul_pd(x, _mm256_set1_pd(TwoOverPi)), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m256d reduced = _mm256_sub_pd(_mm256_sub_pd(x, _mm256_mul_pd(n, _mm256_set1_pd(HalfPiHigh))),
                                          _mm256_mul_pd(n, _mm256_set1_pd(HalfPiLow)));
    // In the first quadrant the angle is its own remainder: subtracting zeros would turn -0 into +0.
    const __m256d r = _mm256_blendv_pd(reduced, x, _mm256_cmp_pd(n, _mm256_setzero_pd(), _CMP_EQ_OQ));
    const __m256d r2 = _mm256_mul_pd(r, r);
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d sinR = _mm256_mul_pd(r, _mm256_add_pd(one, _mm256_mul_pd(r2, Horner(SinTerms, 5, r2))));
    const __m256d cosR = _mm256_add_pd(one, _mm256_mul_pd(r2, Horner(CosTerms, 6, r2)));
    // Quadrant q: sin = (sinR, cosR, -sinR, -cosR)[q], cos = (cosR, -sinR, -cosR, sinR)[q].
    const __m128i q = _mm_and_si128(_mm256_cvtpd_epi32(n), _mm_set1_epi32(3));
    const __m256i q64 = _mm256_cvtepi32_epi64(q);
    const __m256d odd = _mm256_castsi256_pd(_mm256_cmpeq_epi64(_mm256_and_si256(q64, _mm256_set1_epi64x(1)), _mm256_set1_epi64x(1)));
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d sinNegative =
        _mm256_castsi256_pd(_mm256_cmpeq_epi64(_mm256_and_si256(q64, _mm256_set1_epi64x(2)), _mm256_set1_epi64x(2)));
    // cos is negative in quadrants 1 and 2: q + 1 has bit 1 set.
    const __m256i qNext = _mm256_add_epi64(q64, _mm256_set1_epi64x(1));
    const __m256d cosNegative =
        _mm256_castsi256_pd(_mm256_cmpeq_epi64(_mm256_and_si256(qNext, _mm256_set1_epi64x(2)), _mm256_set1_epi64x(2)));
    __m256d s = _mm256_blendv_pd(sinR, cosR, odd);
    __m256d c = _mm256_blendv_pd(cosR, sinR, odd);
    s = _mm256_xor_pd(s, _mm256_and_pd(sinNegative, sign));
    c = _mm256_xor_pd(c, _mm256_and_pd(cosNegative, sign));
    sines = _mm256_cvtpd_ps(s);
    cosines = _mm256_cvtpd_ps(c);
    const __m256d above = _mm256_set1_pd(1.0 + RoundingMargin);
    const __m256d below = _mm256_set1_pd(1.0 - RoundingMargin);
    const __m128 sinSure = _mm_cmpeq_ps(_mm256_cvtpd_ps(_mm256_mul_pd(s, above)), _mm256_cvtpd_ps(_mm256_mul_pd(s, below)));
    const __m128 cosSure = _mm_cmpeq_ps(_mm256_cvtpd_ps(_mm256_mul_pd(c, above)), _mm256_cvtpd_ps(_mm256_mul_pd(c, below)));
    const __m128 all = _mm_castsi128_ps(_mm_set1_epi32(-1));
    sinUnsure = _mm_xor_ps(sinSure, all);
    cosUnsure = _mm_xor_ps(cosSure, all);
}

// Angles whose lanes' answers the library must replace, listed without a branch per lane
// (which lanes need it is as good as random), then redone in one pass.
struct RedoList {
    static constexpr uint32_t Block = 256;
    uint32_t sines[Block];
    uint32_t cosines[Block];
    uint32_t sineCount = 0;
    uint32_t cosineCount = 0;

    void Add(uint32_t first, int sineMask, int cosineMask)
    {
        for (uint32_t k = 0; k < 4; ++k) {
            sines[sineCount] = first + k;
            sineCount += uint32_t(sineMask >> k) & 1u;
            cosines[cosineCount] = first + k;
            cosineCount += uint32_t(cosineMask >> k) & 1u;
        }
    }
};

// Four angles from i on: the lanes' answers, and the lanes that may round otherwise in the
// library or lie outside the range listed for it.
SIN_COS_WIDE inline void SinCosGroup(const float* angles, float* sines, float* cosines, uint32_t i, RedoList& redo)
{
    const __m128 x = _mm_loadu_ps(angles + i);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const int inRange = _mm_movemask_ps(_mm_cmple_ps(_mm_and_ps(x, magnitude), _mm_set1_ps(LargestAngle)));
    __m128 s, c, sinUnsure, cosUnsure;
    SinCosFour(x, s, c, sinUnsure, cosUnsure);
    _mm_storeu_ps(sines + i, s);
    _mm_storeu_ps(cosines + i, c);
    const int outside = ~inRange & 15;
    redo.Add(i, _mm_movemask_ps(sinUnsure) | outside, _mm_movemask_ps(cosUnsure) | outside);
}

SIN_COS_WIDE void SinCosWide(const float* angles, float* sines, float* cosines, uint32_t count)
{
    RedoList redo;
    uint32_t i = 0;
    while (i + 4 <= count) {
        // A block's groups, two at a time where they can: independent chains that overlap.
        const uint32_t end = i + std::min<uint32_t>(RedoList::Block, (count - i) & ~3u);
        for (; i + 8 <= end; i += 8) {
            SinCosGroup(angles, sines, cosines, i, redo);
            SinCosGroup(angles, sines, cosines, i + 4, redo);
        }
        if (i < end) {
            SinCosGroup(angles, sines, cosines, i, redo);
            i += 4;
        }
        for (uint32_t k = 0; k < redo.sineCount; ++k)
            sines[redo.sines[k]] = std::sin(angles[redo.sines[k]]);
        for (uint32_t k = 0; k < redo.cosineCount; ++k)
            cosines[redo.cosines[k]] = std::cos(angles[redo.cosines[k]]);
        redo.sineCount = 0;
        redo.cosineCount = 0;
    }
    for (; i < count; ++i) {
        sines[i] = std::sin(angles[i]);
        cosines[i] = std::cos(angles[i]);
    }
}

void SinCosEach(const float* angles, float* sines, float* cosines, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        sines[i] = std::sin(angles[i]);
        cosines[i] = std::cos(angles[i]);
    }
}

}  // namespace

void SinCosLanes::SinCos(const float* angles, float* sines, float* cosines, uint32_t count)
{
    using Kernel = void (*)(const float*, float*, float*, uint32_t);
    static const Kernel chosen = __builtin_cpu_supports("avx2") ? &SinCosWide : &SinCosEach;
    chosen(angles, sines, cosines, count);
}
