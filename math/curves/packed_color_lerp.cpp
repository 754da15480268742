/*
 * Copies each colour into a 32-bit word, repeats it across four lanes and leaves the blend to
 * LerpPackedColor4Lanes; the unaligned load and store let weights and out start at any address.
 */
#include "math/curves/packed_color_lerp.h"

#include <cstring>

void LerpPackedColor4(ColorRGBA32 out[4], ColorRGBA32 a, ColorRGBA32 b, const uint8_t weights[16])
{
    uint32_t aWord = 0;
    uint32_t bWord = 0;
    std::memcpy(&aWord, &a, 4);
    std::memcpy(&bWord, &b, 4);
    const __m128i result = LerpPackedColor4Lanes(_mm_set1_epi32(static_cast<int32_t>(aWord)),
                                                 _mm_set1_epi32(static_cast<int32_t>(bWord)),
                                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), result);
}
