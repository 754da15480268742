#pragma once
// Four packed 8-bit colours tinted by four packed tints, channel by channel: the rounded product
// c × m / 255 as (c m + 0x80 + ((c m + 0x80) >> 8)) >> 8 in 16-bit lanes. The colour modules
// tint the render data's colours with it.

#include <emmintrin.h>

#include <cstdint>

constexpr uint32_t PackedColorTintRound = 0x80;

inline __m128i TintPackedColors4(__m128i colors, __m128i tints)
{
    const __m128i round = _mm_set1_epi16(int16_t(PackedColorTintRound));
    const __m128i zero = _mm_setzero_si128();
    __m128i low = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(colors, zero), _mm_unpacklo_epi8(tints, zero)), round);
    __m128i high = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(colors, zero), _mm_unpackhi_epi8(tints, zero)), round);
    low = _mm_srli_epi16(_mm_add_epi16(low, _mm_srli_epi16(low, 8)), 8);
    high = _mm_srli_epi16(_mm_add_epi16(high, _mm_srli_epi16(high, 8)), 8);
    return _mm_packus_epi16(low, high);
}
