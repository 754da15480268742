#pragma once
// Per-particle random values. A use never advances shared state: it seeds a fresh xorshift128
// generator from the particle's seed plus the use's own 32-bit offset and takes the first
// value, so the value repeats for the particle's whole life and uses with different offsets
// are decorrelated.
//
// Pure functions: safe in any job.

#include <cstdint>
#include <emmintrin.h>

#include "core/base/random_state.h"

namespace ParticleRandom {

// The first value in [0, 1) of a generator seeded from seed (offset 0).
float Float01(uint32_t seed);
// The value of the use with this offset for a particle of this seed (32-bit wrap-around add).
inline float ForUse(uint32_t particleSeed, uint32_t offset) { return Float01(particleSeed + offset); }
// After seeding from s, w = s * M^3 + (M^2 + M + 1) with M = 1812433253 (modulo 2^32), so
// the scalar form needs one multiply-add instead of three.
constexpr uint32_t SeededWMultiplier = 0x6AB51B9Du;
constexpr uint32_t SeededWAddend = 0x714ACB3Fu;

// The low 32 bits of four lane products, from the two 32 x 32 -> 64 multiplies SSE2 has.
inline __m128i MultiplyLow(__m128i a, __m128i b)
{
    const __m128i even = _mm_mul_epu32(a, b);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// ForUse of four particles at once: lane i from seeds[i] (16-byte aligned) plus the offset.
// Inline: the start-value kernels call it once a group, and the call spilled their lanes.
inline __m128 ForUse4(const uint32_t* seeds, uint32_t offset)
{
    const __m128i x =
        _mm_add_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(seeds)), _mm_set1_epi32(int32_t(offset)));
    const __m128i w = _mm_add_epi32(MultiplyLow(x, _mm_set1_epi32(int32_t(SeededWMultiplier))),
                                    _mm_set1_epi32(int32_t(SeededWAddend)));
    const __m128i t = _mm_xor_si128(x, _mm_slli_epi32(x, 11));
    const __m128i next =
        _mm_xor_si128(_mm_xor_si128(w, _mm_srli_epi32(w, 19)), _mm_xor_si128(t, _mm_srli_epi32(t, 8)));
    const __m128i mantissa = _mm_and_si128(next, _mm_set1_epi32(int32_t(RandomState4::FloatMantissaMask)));
    return _mm_mul_ps(_mm_cvtepi32_ps(mantissa), _mm_set1_ps(RandomState4::FloatMantissaScale));
}
// Four lanes seeded from seeds and stepped once.
void Float4(float out[4], const uint32_t (&seeds)[4]);

}  // namespace ParticleRandom
