#include "modules/particles/modules/shape_random4.h"

#include <cmath>

namespace ShapeRandom {
namespace {

constexpr float Pi = 3.14159265358979f;
constexpr float HalfPi = 1.57079632679490f;
constexpr float InverseFullTurn = 1.0f / FullTurn;

__m128 Draw(RandomState4& random)
{
    alignas(16) float r[4];
    random.NextFloat(r);
    return _mm_load_ps(r);
}

__m128 Clamp01(__m128 v) { return _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.0f)); }

__m128 Select(__m128 mask, __m128 whenSet, __m128 otherwise)
{
    return _mm_or_ps(_mm_and_ps(mask, whenSet), _mm_andnot_ps(mask, otherwise));
}

}  // namespace

__m128 Sin4(__m128 x)
{
    // Into [-pi, pi] by whole turns, then into [-pi/2, pi/2] by sin(pi - x) = sin(x).
    const __m128 turns = _mm_cvtepi32_ps(_mm_cvtps_epi32(_mm_mul_ps(x, _mm_set1_ps(InverseFullTurn))));
    x = _mm_sub_ps(x, _mm_mul_ps(turns, _mm_set1_ps(FullTurn)));
    const __m128 signBit = _mm_set1_ps(-0.0f);
    const __m128 sign = _mm_and_ps(x, signBit);
    const __m128 magnitude = _mm_andnot_ps(signBit, x);
    const __m128 folded = Select(_mm_cmpgt_ps(magnitude, _mm_set1_ps(HalfPi)), _mm_sub_ps(_mm_set1_ps(Pi), magnitude),
                                 magnitude);
    // Odd Taylor polynomial to x^11: below 6e-8 on the quarter turn.
    const __m128 x2 = _mm_mul_ps(folded, folded);
    __m128 p = _mm_set1_ps(-2.5052108e-8f);
    p = _mm_add_ps(_mm_mul_ps(p, x2), _mm_set1_ps(2.7557319e-6f));
    p = _mm_add_ps(_mm_mul_ps(p, x2), _mm_set1_ps(-1.9841270e-4f));
    p = _mm_add_ps(_mm_mul_ps(p, x2), _mm_set1_ps(8.3333333e-3f));
    p = _mm_add_ps(_mm_mul_ps(p, x2), _mm_set1_ps(-1.6666667e-1f));
    p = _mm_add_ps(_mm_mul_ps(p, x2), _mm_set1_ps(1.0f));
    return _mm_or_ps(_mm_mul_ps(p, folded), sign);
}

__m128 Cos4(__m128 x) { return Sin4(_mm_add_ps(x, _mm_set1_ps(HalfPi))); }

__m128 Cbrt4(__m128 x)
{
    const __m128 signBit = _mm_set1_ps(-0.0f);
    const __m128 sign = _mm_and_ps(x, signBit);
    const __m128 magnitude = _mm_andnot_ps(signBit, x);
    // Subnormal lanes are scaled into the normal range by 2^24, whose root is 2^8.
    const __m128 subnormal = _mm_cmplt_ps(magnitude, _mm_set1_ps(1.17549435e-38f));
    const __m128 a = Select(subnormal, _mm_mul_ps(magnitude, _mm_set1_ps(16777216.0f)), magnitude);
    // A first guess from the bits divided by three (within a few percent), then Halley's
    // step y (t + 2) / (2 t + 1) with t = y^3 / a, which cubes the relative error each time:
    // two steps reach float precision. t is formed as y y / a times y so that no power of y
    // overflows for any finite a.
    const __m128i third = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(_mm_castps_si128(a)), _mm_set1_ps(1.0f / 3.0f)));
    __m128 y = _mm_castsi128_ps(_mm_add_epi32(third, _mm_set1_epi32(0x2A514067)));
    for (int step = 0; step < 2; ++step) {
        const __m128 t = _mm_mul_ps(_mm_div_ps(_mm_mul_ps(y, y), a), y);
        y = _mm_mul_ps(y, _mm_div_ps(_mm_add_ps(t, _mm_set1_ps(2.0f)), _mm_add_ps(_mm_add_ps(t, t), _mm_set1_ps(1.0f))));
    }
    y = Select(subnormal, _mm_mul_ps(y, _mm_set1_ps(1.0f / 256.0f)), y);
    // Zero and infinity are their own roots.
    const __m128 own =
        _mm_or_ps(_mm_cmpeq_ps(magnitude, _mm_setzero_ps()), _mm_cmpeq_ps(magnitude, _mm_set1_ps(INFINITY)));
    return _mm_or_ps(Select(own, magnitude, y), sign);
}

__m128 RandomLerp4(RandomState4& random, __m128 lo, __m128 hi)
{
    const __m128 r = Draw(random);
    return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.0f), r), hi), _mm_mul_ps(r, lo));
}

void RandomInBox4(RandomState4& random, const float (&halfExtents)[3], float (&out)[3][4])
{
    for (int axis = 2; axis >= 0; --axis) {
        const __m128 r = Draw(random);
        const __m128 unit = _mm_sub_ps(_mm_set1_ps(1.0f), _mm_add_ps(r, r));
        _mm_storeu_ps(out[axis], _mm_mul_ps(_mm_set1_ps(halfExtents[axis]), unit));
    }
}

void RandomIntRange4(RandomState4& random, const int32_t (&lo)[4], const int32_t (&hi)[4], int32_t (&out)[4])
{
    alignas(16) uint32_t u[4];
    random.Next(u);
    // The differences wrap in 32 bits and are read unsigned, so any pair of bounds is safe.
    if (hi[0] > lo[0]) {
        const uint32_t modulus = uint32_t(hi[0]) - uint32_t(lo[0]);
        for (int lane = 0; lane < 4; ++lane)
            out[lane] = int32_t(uint32_t(lo[lane]) + u[lane] % modulus);
    } else if (hi[0] < lo[0]) {
        const uint32_t modulus = uint32_t(lo[0]) - uint32_t(hi[0]);
        for (int lane = 0; lane < 4; ++lane)
            out[lane] = int32_t(uint32_t(lo[lane]) - u[lane] % modulus);
    } else {
        for (int lane = 0; lane < 4; ++lane)
            out[lane] = lo[lane];
    }
}

void RandomOnSphere4(RandomState4& random, float (&out)[3][4])
{
    const __m128 r = Draw(random);
    const __m128 z = _mm_sub_ps(_mm_set1_ps(1.0f), _mm_add_ps(r, r));
    const __m128 phi = _mm_mul_ps(Draw(random), _mm_set1_ps(FullTurn));
    const __m128 s = _mm_sqrt_ps(_mm_max_ps(_mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(z, z)), _mm_setzero_ps()));
    _mm_storeu_ps(out[0], _mm_mul_ps(s, Cos4(phi)));
    _mm_storeu_ps(out[1], _mm_mul_ps(s, Sin4(phi)));
    _mm_storeu_ps(out[2], z);
}

void RandomOnCircle4(RandomState4& random, float (&out)[2][4])
{
    const __m128 phi = _mm_mul_ps(Draw(random), _mm_set1_ps(FullTurn));
    _mm_storeu_ps(out[0], Cos4(phi));
    _mm_storeu_ps(out[1], Sin4(phi));
}

void RandomInBall4(RandomState4& random, float inner, float outer, float (&out)[3][4])
{
    RandomOnSphere4(random, out);
    const __m128 r = Draw(random);
    const __m128 scale = Cbrt4(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.0f), r), _mm_set1_ps(outer)),
                                          _mm_mul_ps(r, _mm_set1_ps(inner))));
    for (float(&row)[4] : out)
        _mm_storeu_ps(row, _mm_mul_ps(_mm_loadu_ps(row), scale));
}

void RandomInDisc4(RandomState4& random, float inner, float outer, float (&out)[2][4])
{
    RandomOnCircle4(random, out);
    const __m128 r = Draw(random);
    const __m128 scale = _mm_sqrt_ps(_mm_max_ps(
        _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.0f), r), _mm_set1_ps(outer)), _mm_mul_ps(r, _mm_set1_ps(inner))),
        _mm_setzero_ps()));
    for (float(&row)[4] : out)
        _mm_storeu_ps(row, _mm_mul_ps(_mm_loadu_ps(row), scale));
}

void RandomBarycentric4(RandomState4& random, float (&out)[3][4])
{
    __m128 a = Draw(random);
    __m128 b = Draw(random);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 outside = _mm_cmpgt_ps(_mm_add_ps(a, b), one);
    a = Select(outside, _mm_sub_ps(one, a), a);
    b = Select(outside, _mm_sub_ps(one, b), b);
    _mm_storeu_ps(out[0], a);
    _mm_storeu_ps(out[1], b);
    _mm_storeu_ps(out[2], _mm_sub_ps(_mm_sub_ps(one, a), b));
}

void RandomPerimeterWeights4(RandomState4& random, float (&out)[3][4])
{
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 two = _mm_set1_ps(2.0f);
    const __m128 t = _mm_mul_ps(_mm_set1_ps(3.0f), _mm_sub_ps(one, Draw(random)));
    _mm_storeu_ps(out[0], _mm_add_ps(Clamp01(_mm_sub_ps(one, t)), Clamp01(_mm_sub_ps(t, two))));
    _mm_storeu_ps(out[1], _mm_sub_ps(Clamp01(t), Clamp01(_mm_sub_ps(t, one))));
    _mm_storeu_ps(out[2], _mm_sub_ps(Clamp01(_mm_sub_ps(t, one)), Clamp01(_mm_sub_ps(t, two))));
}

}  // namespace ShapeRandom
