#include "graphics/generated/grey_pixel_rows.h"

#include <immintrin.h>

namespace {

constexpr uint32_t ThirdMultiplier = 21846;
constexpr int64_t PixelsPerBlock = 16;
constexpr int64_t PixelsPerWideBlock = 32;
// A wide block's last 16-byte load starts at its last four pixels and reads four bytes past
// them, so the row must hold two more pixels.
constexpr int64_t WideBlockReach = PixelsPerWideBlock + 2;

inline uint8_t GreyOf(const uint8_t* pixel)
{
    return uint8_t(((uint32_t(pixel[0]) + pixel[1] + pixel[2]) * ThirdMultiplier) >> 16);
}

void GreyRowScalar(const uint8_t* source, uint8_t* target, int64_t width)
{
    for (int64_t x = 0; x < width; ++x, source += 3)
        target[x] = GreyOf(source);
}

// One channel of 16 pixels from the three 16-byte thirds of their 48 bytes: mask a picks the
// channel's bytes of the first third into their pixel positions, b and c those of the others.
__attribute__((target("ssse3"))) inline __m128i Channel(__m128i a, __m128i b, __m128i c, __m128i maskA, __m128i maskB,
                                                         __m128i maskC)
{
    return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, maskA), _mm_shuffle_epi8(b, maskB)),
                        _mm_shuffle_epi8(c, maskC));
}

__attribute__((target("ssse3"))) void GreyRowShuffled(const uint8_t* source, uint8_t* target, int64_t width)
{
    // Byte 3p + k of the 48 is channel k of pixel p; -1 leaves a zero.
    const __m128i redA = _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i redB = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1);
    const __m128i redC = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13);
    const __m128i greenA = _mm_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i greenB = _mm_setr_epi8(-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1);
    const __m128i greenC = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14);
    const __m128i blueA = _mm_setr_epi8(2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i blueB = _mm_setr_epi8(-1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1);
    const __m128i blueC = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15);
    const __m128i zero = _mm_setzero_si128();
    const __m128i third = _mm_set1_epi16(short(ThirdMultiplier));
    int64_t x = 0;
    for (; x + PixelsPerBlock <= width; x += PixelsPerBlock, source += 3 * PixelsPerBlock) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 32));
        const __m128i red = Channel(a, b, c, redA, redB, redC);
        const __m128i green = Channel(a, b, c, greenA, greenB, greenC);
        const __m128i blue = Channel(a, b, c, blueA, blueB, blueC);
        const __m128i low = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(red, zero), _mm_unpacklo_epi8(green, zero)),
                                          _mm_unpacklo_epi8(blue, zero));
        const __m128i high = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(red, zero), _mm_unpackhi_epi8(green, zero)),
                                           _mm_unpackhi_epi8(blue, zero));
        const __m128i grey = _mm_packus_epi16(_mm_mulhi_epu16(low, third), _mm_mulhi_epu16(high, third));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + x), grey);
    }
    GreyRowScalar(source, target + x, width - x);
}

// Eight pixels (24 bytes) as two 16-byte loads, pixels 0..3 in the low lane and 4..7 in the
// high one, each lane's pixels at its bytes 0..11. Loading into the lanes keeps the shuffle
// port free for the work.
__attribute__((target("avx2"))) inline __m256i EightPixels(const uint8_t* source)
{
    return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(source + 12), reinterpret_cast<const __m128i*>(source));
}

// Per lane: the 16-bit sums r + g of its four pixels in the low half, their b in the high half.
__attribute__((target("avx2"))) inline __m256i PairSums(__m256i pixels, __m256i pairMask, __m256i ones)
{
    return _mm256_maddubs_epi16(_mm256_shuffle_epi8(pixels, pairMask), ones);
}

__attribute__((target("avx2"))) void GreyRowWide(const uint8_t* source, uint8_t* target, int64_t width)
{
    // Per lane, pixel p's bytes 3p..3p+2: r and g side by side, then b beside a zero.
    const __m256i pairMask = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(0, 1, 3, 4, 6, 7, 9, 10, 2, -1, 5, -1, 8, -1, 11, -1));
    const __m256i ones = _mm256_set1_epi8(1);
    const __m256i third = _mm256_set1_epi16(short(ThirdMultiplier));
    // After the pack the lanes hold pixels 0-3, 8-11, 16-19, 24-27 and 4-7, 12-15, 20-23,
    // 28-31 as 32-bit groups; this puts the groups in pixel order.
    const __m256i pixelOrder = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int64_t x = 0;
    for (; x + WideBlockReach <= width; x += PixelsPerWideBlock, source += 3 * PixelsPerWideBlock) {
        const __m256i a = PairSums(EightPixels(source), pairMask, ones);
        const __m256i b = PairSums(EightPixels(source + 24), pairMask, ones);
        const __m256i c = PairSums(EightPixels(source + 48), pairMask, ones);
        const __m256i d = PairSums(EightPixels(source + 72), pairMask, ones);
        const __m256i first = _mm256_add_epi16(_mm256_unpacklo_epi64(a, b), _mm256_unpackhi_epi64(a, b));
        const __m256i second = _mm256_add_epi16(_mm256_unpacklo_epi64(c, d), _mm256_unpackhi_epi64(c, d));
        const __m256i grey = _mm256_packus_epi16(_mm256_mulhi_epu16(first, third), _mm256_mulhi_epu16(second, third));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + x), _mm256_permutevar8x32_epi32(grey, pixelOrder));
    }
    GreyRowShuffled(source, target + x, width - x);
}

}  // namespace

void GreyRowFromRgb(const uint8_t* source, uint8_t* target, int64_t width)
{
    static const bool wide = __builtin_cpu_supports("avx2");
    static const bool shuffles = __builtin_cpu_supports("ssse3");
    if (wide)
        GreyRowWide(source, target, width);
    else if (shuffles)
        GreyRowShuffled(source, target, width);
    else
        GreyRowScalar(source, target, width);
}
