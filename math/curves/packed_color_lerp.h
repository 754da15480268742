#pragma once
// Interpolation of packed 8-bit colours, one weight byte per output channel:
//   result = c0 + floor(((c1 - c0) * w + PackedLerpBias) / 256), modulo 256,
// for w in 0 to 255. The result always lies between c0 and c1, so the 16-bit wrap-around of
// the SSE2 form is harmless: the high byte of the wrapped 16-bit sum is still the floor
// modulo 256. A weight of 0 gives c0 exactly; no byte weight reaches c1 for every pair.

#include <emmintrin.h>

#include <cstdint>

#include "math/color.h"

// Rounds the blended fraction to nearest.
inline constexpr int32_t PackedLerpBias = 128;

// Four colours from one pair: out[k] channel ch uses weights[4k + ch].
void LerpPackedColor4(ColorRGBA32 out[4], ColorRGBA32 a, ColorRGBA32 b, const uint8_t weights[16]);

// The same in registers: a and b hold the pair's word in every lane, weights 16 bytes.
inline __m128i LerpPackedColor4Lanes(__m128i a, __m128i b, __m128i weights)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i bias = _mm_set1_epi16(PackedLerpBias);
    const __m128i lowByte = _mm_set1_epi16(0x00FF);
    const __m128i a16Low = _mm_unpacklo_epi8(a, zero);
    const __m128i a16High = _mm_unpackhi_epi8(a, zero);
    const __m128i difference16Low = _mm_sub_epi16(_mm_unpacklo_epi8(b, zero), a16Low);
    const __m128i difference16High = _mm_sub_epi16(_mm_unpackhi_epi8(b, zero), a16High);
    const __m128i stepLow =
        _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(difference16Low, _mm_unpacklo_epi8(weights, zero)), bias), 8);
    const __m128i stepHigh =
        _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(difference16High, _mm_unpackhi_epi8(weights, zero)), bias), 8);
    const __m128i resultLow = _mm_and_si128(_mm_add_epi16(a16Low, stepLow), lowByte);
    const __m128i resultHigh = _mm_and_si128(_mm_add_epi16(a16High, stepHigh), lowByte);
    return _mm_packus_epi16(resultLow, resultHigh);
}
