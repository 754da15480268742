#pragma once
// The four-lane random functions of the shape module: each call draws once per lane from the
// given RandomState4 in the order its comment gives (r is one NextFloat draw in [0, 1)) and
// fills four lanes. Vectors come out as x, y and z rows of four lanes, in registers for the
// draws the emission loops inline (so that one group's work overlaps the next group's) and
// in arrays for the rest.
//
// Sine and cosine of an angle come from one range reduction (ParticleSimd4::SinCos, within a
// few units in the last place for the angles drawn here, which stay within a full turn or a
// disc's arc); the cube root is a four-wide guess refined by two Halley steps
// (within a few units in the last place of the C library's). Pure functions of the state:
// safe in any job that owns the state.

#include <cmath>
#include <cstdint>
#include <emmintrin.h>

#include "core/base/random_state.h"
#include "modules/particles/render/particle_simd4.h"

namespace ShapeRandom {

constexpr float FullTurn = 6.28318530717959f;

struct Vector4x2 {
    __m128 x;
    __m128 y;
};

struct Vector4x3 {
    __m128 x;
    __m128 y;
    __m128 z;
};

// One NextFloat draw of the four lanes.
inline __m128 Draw4(RandomState4& random)
{
    alignas(16) float r[4];
    random.NextFloat(r);
    return _mm_load_ps(r);
}

// The real cube root of each lane (odd: the sign stays); zero and infinity are their own.
inline __m128 Cbrt4(__m128 x)
{
    const __m128 signBit = _mm_set1_ps(-0.0f);
    const __m128 sign = _mm_and_ps(x, signBit);
    const __m128 magnitude = _mm_andnot_ps(signBit, x);
    // Subnormal lanes are scaled into the normal range by 2^24, whose root is 2^8.
    const __m128 subnormal = _mm_cmplt_ps(magnitude, _mm_set1_ps(1.17549435e-38f));
    const __m128 a = ParticleSimd4::Select(subnormal, _mm_mul_ps(magnitude, _mm_set1_ps(16777216.0f)), magnitude);
    // A first guess from the bits divided by three (within a few percent), then Halley's
    // step y (t + 2) / (2 t + 1) with t = y^3 / a, which cubes the relative error each time:
    // two steps reach float precision. t is formed as y y / a times y so that no power of y
    // overflows for any finite a; the one division by a is shared by both steps.
    const __m128i third = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(_mm_castps_si128(a)), _mm_set1_ps(1.0f / 3.0f)));
    __m128 y = _mm_castsi128_ps(_mm_add_epi32(third, _mm_set1_epi32(0x2A514067)));
    const __m128 inverse = _mm_div_ps(_mm_set1_ps(1.0f), a);
    for (int step = 0; step < 2; ++step) {
        const __m128 t = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(y, y), inverse), y);
        y = _mm_mul_ps(y, _mm_div_ps(_mm_add_ps(t, _mm_set1_ps(2.0f)),
                                     _mm_add_ps(_mm_add_ps(t, t), _mm_set1_ps(1.0f))));
    }
    y = ParticleSimd4::Select(subnormal, _mm_mul_ps(y, _mm_set1_ps(1.0f / 256.0f)), y);
    // Zero and infinity are their own roots.
    const __m128 own =
        _mm_or_ps(_mm_cmpeq_ps(magnitude, _mm_setzero_ps()), _mm_cmpeq_ps(magnitude, _mm_set1_ps(INFINITY)));
    return _mm_or_ps(ParticleSimd4::Select(own, magnitude, y), sign);
}

// z = 1 - 2 r first, then the angle over the full turn; (s cos phi, s sin phi, z) with
// s = sqrt(1 - z z).
inline Vector4x3 OnSphere4(RandomState4& random)
{
    const __m128 r = Draw4(random);
    const __m128 z = _mm_sub_ps(_mm_set1_ps(1.0f), _mm_add_ps(r, r));
    const __m128 phi = _mm_mul_ps(Draw4(random), _mm_set1_ps(FullTurn));
    const __m128 s = _mm_sqrt_ps(_mm_max_ps(_mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(z, z)), _mm_setzero_ps()));
    __m128 sine;
    __m128 cosine;
    ParticleSimd4::SinCos(phi, sine, cosine);
    return {_mm_mul_ps(s, cosine), _mm_mul_ps(s, sine), z};
}

// The angle over the full turn; (cos phi, sin phi).
inline Vector4x2 OnCircle4(RandomState4& random)
{
    const __m128 phi = _mm_mul_ps(Draw4(random), _mm_set1_ps(FullTurn));
    Vector4x2 out;
    ParticleSimd4::SinCos(phi, out.y, out.x);
    return out;
}

// OnSphere4, then r; the unit vector times cbrt((1 - r) outer + r inner).
inline Vector4x3 InBall4(RandomState4& random, float inner, float outer)
{
    const Vector4x3 unit = OnSphere4(random);
    const __m128 r = Draw4(random);
    const __m128 scale = Cbrt4(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.0f), r), _mm_set1_ps(outer)),
                                          _mm_mul_ps(r, _mm_set1_ps(inner))));
    return {_mm_mul_ps(unit.x, scale), _mm_mul_ps(unit.y, scale), _mm_mul_ps(unit.z, scale)};
}

// OnCircle4, then r; the unit vector times sqrt((1 - r) outer + r inner).
inline Vector4x2 InDisc4(RandomState4& random, float inner, float outer)
{
    const Vector4x2 unit = OnCircle4(random);
    const __m128 r = Draw4(random);
    const __m128 scale = _mm_sqrt_ps(_mm_max_ps(
        _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.0f), r), _mm_set1_ps(outer)), _mm_mul_ps(r, _mm_set1_ps(inner))),
        _mm_setzero_ps()));
    return {_mm_mul_ps(unit.x, scale), _mm_mul_ps(unit.y, scale)};
}

// r; (1 - r) hi + r lo.
inline __m128 RandomLerp4(RandomState4& random, __m128 lo, __m128 hi)
{
    const __m128 r = Draw4(random);
    return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.0f), r), hi), _mm_mul_ps(r, lo));
}
// z, then y, then x; each coordinate h (1 - 2 r).
void RandomInBox4(RandomState4& random, const float (&halfExtents)[3], float (&out)[3][4]);
// One raw value u: lo + u mod (hi - lo) when hi > lo, lo - u mod (lo - hi) when hi < lo, lo when
// they are equal. Lane 0 decides the case and gives the (unsigned) modulus of every lane.
void RandomIntRange4(RandomState4& random, const int32_t (&lo)[4], const int32_t (&hi)[4], int32_t (&out)[4]);
// a, then b; when a + b > 1 they become 1 - a and 1 - b; weights (a, b, 1 - a - b).
void RandomBarycentric4(RandomState4& random, float (&out)[3][4]);
// r; t = 3 (1 - r): w0 = c(1 - t) + c(t - 2), w1 = c(t) - c(t - 1), w2 = c(t - 1) - c(t - 2)
// with c the clamp to [0, 1], so each edge of the triangle has a third of the chance.
void RandomPerimeterWeights4(RandomState4& random, float (&out)[3][4]);

}  // namespace ShapeRandom
