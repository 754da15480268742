/*
 * Fills caller arrays with four lanes of random box points, integers and triangle weights,
 * computed from the RandomState4 passed in and no other state. Each function takes a fixed number
 * of draws, so the position in the stream after a call does not depend on the values drawn.
 */
#include "modules/particles/modules/shape_random4.h"

namespace ShapeRandom {
namespace {

__m128 Clamp01(__m128 v) { return _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.0f)); }

}  // namespace

void RandomInBox4(RandomState4& random, const float (&halfExtents)[3], float (&out)[3][4])
{
    for (int axis = 2; axis >= 0; --axis) {
        const __m128 r = Draw4(random);
        // r stays below 1, so unit runs from 1 down to just above -1.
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
        // The test above keeps the modulus from being 0. With lo 2, hi 5 and u 7 the result is 2 +
        // 7 mod 3 = 3; hi itself is not drawn.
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

void RandomBarycentric4(RandomState4& random, float (&out)[3][4])
{
    __m128 a = Draw4(random);
    __m128 b = Draw4(random);
    const __m128 one = _mm_set1_ps(1.0f);
    // A pair beyond the diagonal is mirrored back into the triangle: 0.8 and 0.5 become 0.2 and
    // 0.5 with a third weight of 0.3, not -0.3.
    const __m128 outside = _mm_cmpgt_ps(_mm_add_ps(a, b), one);
    a = ParticleSimd4::Select(outside, _mm_sub_ps(one, a), a);
    b = ParticleSimd4::Select(outside, _mm_sub_ps(one, b), b);
    _mm_storeu_ps(out[0], a);
    _mm_storeu_ps(out[1], b);
    _mm_storeu_ps(out[2], _mm_sub_ps(_mm_sub_ps(one, a), b));
}

void RandomPerimeterWeights4(RandomState4& random, float (&out)[3][4])
{
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 two = _mm_set1_ps(2.0f);
    // t walks the three edges in turn: t = 2.25 gives weights 0.25, 0 and 0.75, a point on the
    // edge between corners 2 and 0.
    const __m128 t = _mm_mul_ps(_mm_set1_ps(3.0f), _mm_sub_ps(one, Draw4(random)));
    _mm_storeu_ps(out[0], _mm_add_ps(Clamp01(_mm_sub_ps(one, t)), Clamp01(_mm_sub_ps(t, two))));
    _mm_storeu_ps(out[1], _mm_sub_ps(Clamp01(t), Clamp01(_mm_sub_ps(t, one))));
    _mm_storeu_ps(out[2], _mm_sub_ps(Clamp01(_mm_sub_ps(t, one)), Clamp01(_mm_sub_ps(t, two))));
}

}  // namespace ShapeRandom
