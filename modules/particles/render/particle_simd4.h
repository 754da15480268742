#pragma once
// Four-lane helpers of the particle vertex kernels (SSE2, the x86-64 baseline): the sine and
// cosine of four angles, the C library's fmax of four pairs, and the store of a whole 16-byte
// block that bypasses the caches. Internal to the particle renderer.

#include <cstdint>
#include <emmintrin.h>

namespace ParticleSimd4 {

// Angles up to this magnitude (radians) keep SinCos within a few units in the last place;
// callers take the C library's functions beyond it.
constexpr float SinCosRange = 8192.0f;

// True when every lane's magnitude is within SinCosRange (a NaN lane is not).
inline bool InSinCosRange(__m128 angles)
{
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), angles);
    return _mm_movemask_ps(_mm_cmple_ps(magnitude, _mm_set1_ps(SinCosRange))) == 0xF;
}

// The angle reduced by multiples of pi/4 in three parts (Cody and Waite), then the minimax
// polynomials of sine and cosine on [-pi/4, pi/4], swapped and signed by the octant.
inline void SinCos(__m128 x, __m128& sine, __m128& cosine)
{
    const __m128 signMask = _mm_set1_ps(-0.0f);
    __m128 sineSign = _mm_and_ps(x, signMask);
    x = _mm_andnot_ps(signMask, x);
    __m128i octant = _mm_cvttps_epi32(_mm_mul_ps(x, _mm_set1_ps(1.27323954473516f)));
    octant = _mm_and_si128(_mm_add_epi32(octant, _mm_set1_epi32(1)), _mm_set1_epi32(~1));
    const __m128 y = _mm_cvtepi32_ps(octant);
    const __m128 swapSine = _mm_castsi128_ps(_mm_slli_epi32(_mm_and_si128(octant, _mm_set1_epi32(4)), 29));
    const __m128 sinePolynomial =
        _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(octant, _mm_set1_epi32(2)), _mm_setzero_si128()));
    const __m128 cosineSign = _mm_castsi128_ps(
        _mm_slli_epi32(_mm_andnot_si128(_mm_sub_epi32(octant, _mm_set1_epi32(2)), _mm_set1_epi32(4)), 29));
    sineSign = _mm_xor_ps(sineSign, swapSine);
    x = _mm_sub_ps(x, _mm_mul_ps(y, _mm_set1_ps(0.78515625f)));
    x = _mm_sub_ps(x, _mm_mul_ps(y, _mm_set1_ps(2.4187564849853515625e-4f)));
    x = _mm_sub_ps(x, _mm_mul_ps(y, _mm_set1_ps(3.77489497744594108e-8f)));
    const __m128 z = _mm_mul_ps(x, x);
    __m128 c = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(2.443315711809948e-5f), z), _mm_set1_ps(-1.388731625493765e-3f));
    c = _mm_add_ps(_mm_mul_ps(c, z), _mm_set1_ps(4.166664568298827e-2f));
    c = _mm_mul_ps(_mm_mul_ps(c, z), z);
    c = _mm_add_ps(_mm_sub_ps(c, _mm_mul_ps(z, _mm_set1_ps(0.5f))), _mm_set1_ps(1.0f));
    __m128 s = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(-1.9515295891e-4f), z), _mm_set1_ps(8.3321608736e-3f));
    s = _mm_add_ps(_mm_mul_ps(s, z), _mm_set1_ps(-1.6666654611e-1f));
    s = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(s, z), x), x);
    const __m128 sineValue = _mm_or_ps(_mm_and_ps(sinePolynomial, s), _mm_andnot_ps(sinePolynomial, c));
    const __m128 cosineValue = _mm_or_ps(_mm_and_ps(sinePolynomial, c), _mm_andnot_ps(sinePolynomial, s));
    sine = _mm_xor_ps(sineValue, sineSign);
    cosine = _mm_xor_ps(cosineValue, cosineSign);
}

// Three floats into lanes 0 to 2 (lane 3 zero), reading exactly 12 bytes.
inline __m128 Load3(const void* at)
{
    const float* values = static_cast<const float*>(at);
    // The 64-bit integer load and store take any alignment (the double forms do not).
    const __m128 xy = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(values)));
    return _mm_movelh_ps(xy, _mm_load_ss(values + 2));
}

// Lanes 0 to 2, writing exactly 12 bytes.
inline void Store3(void* at, __m128 value)
{
    float* values = static_cast<float*>(at);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(values), _mm_castps_si128(value));
    _mm_store_ss(values + 2, _mm_movehl_ps(value, value));
}

template <int Lane>
inline __m128 Broadcast(__m128 value)
{
    return _mm_shuffle_ps(value, value, _MM_SHUFFLE(Lane, Lane, Lane, Lane));
}

// c0 * v.x + c1 * v.y + c2 * v.z (+ c3), summed left to right as the scalar formulas are.
inline __m128 Linear(__m128 c0, __m128 c1, __m128 c2, __m128 v)
{
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, Broadcast<0>(v)), _mm_mul_ps(c1, Broadcast<1>(v))),
                      _mm_mul_ps(c2, Broadcast<2>(v)));
}

// std::fmax per lane: a lane where one value is not a number takes the other.
inline __m128 FMax(__m128 a, __m128 b)
{
    // _mm_max_ps answers b where either is not a number; where b is, a is wanted.
    const __m128 bIsNaN = _mm_cmpunord_ps(b, b);
    return _mm_or_ps(_mm_and_ps(bIsNaN, a), _mm_andnot_ps(bIsNaN, _mm_max_ps(a, b)));
}

inline __m128 Select(__m128 mask, __m128 whenSet, __m128 otherwise)
{
    return _mm_or_ps(_mm_and_ps(mask, whenSet), _mm_andnot_ps(mask, otherwise));
}

// One 16-byte block, streamed past the caches when the destination is 16-byte aligned (the
// caller ends the kernel with _mm_sfence).
inline void StoreBlock(float* destination, __m128 value, bool streamed)
{
    if (streamed)
        _mm_stream_ps(destination, value);
    else
        _mm_storeu_ps(destination, value);
}

}  // namespace ParticleSimd4
