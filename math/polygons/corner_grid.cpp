/*
 * Turns the alpha channel of a pixel region into a packed bit grid of the corners that solid
 * pixels touch, and offers word-wise toggling and searching on it. Building runs row by row:
 * pixels become solid bits, by threshold or by a distance field when dilating, these spread to
 * corner bits, and each result is ORed into two neighbouring grid rows. Rows follow each other
 * without padding, so a row may start in the middle of a word, which the word-wise code has to
 * handle.
 */
#include "math/polygons/corner_grid.h"

#include <emmintrin.h>

#include <cstring>

#include "core/base/bit_words.h"

#include "core/containers/dynamic_array.h"
#include "math/polygons/outline_point.h"

CornerGrid::CornerGrid() : bits(OutlineConstants::Label) {}

void CornerGrid::Clear()
{
    width = 0;
    height = 0;
    bits.Resize(0, false);
}

namespace {

// The solid pixels of one row as bits (bit x of the row), four pixels per SSE2 step.
void SolidRowBits(const uint8_t* row, int32_t pixelWidth, uint8_t alphaThreshold, uint32_t* rowBits)
{
    // Alpha is shifted down to 0..255 before the compare, so the signed 32-bit comparison orders
    // it correctly.
    const __m128i limit = _mm_set1_epi32(alphaThreshold);
    int32_t x = 0;
    for (; x + 4 <= pixelWidth; x += 4) {
        const __m128i rgba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + size_t(x) * 4));
        const __m128i alpha = _mm_srli_epi32(rgba, 24);
        const int mask = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(alpha, limit)));
        // x is a multiple of 4, so x & 31 is at most 28 and the four bits never straddle two
        // words. Bits are only ORed in, so the caller must zero rowBits first.
        rowBits[x / 32] |= uint32_t(mask) << (x & 31);
    }
    for (; x < pixelWidth; ++x)
        if (row[size_t(x) * 4 + 3] > alphaThreshold)
            rowBits[x / 32] |= 1u << (x & 31);
}

}  // namespace

// Source bit 0 lands on grid bit offset. With 33 corners per row, row 1 starts at bit 33: word 1,
// shift 1, and each source word spills its top bit into the next grid word.
void CornerGrid::OrBits(uint32_t offset, const uint32_t* source, uint32_t bitCount)
{
    uint32_t* words = Words();
    const uint32_t wordCount = bits.WordCount();
    const uint32_t shift = offset & 31;
    for (uint32_t j = 0; j < WordsForBits(bitCount); ++j) {
        uint32_t value = source[j];
        const uint32_t valid = bitCount - j * 32;
        // Clears source bits past bitCount, which would otherwise land in the following row.
        if (valid < 32)
            value &= (1u << valid) - 1u;
        const uint32_t target = offset / 32 + j;
        words[target] |= value << shift;
        // A shift by 32 is undefined, so an aligned row skips the spill; the second test keeps the
        // write inside the array on the last row.
        if (shift != 0 && target + 1 < wordCount)
            words[target + 1] |= value >> (32 - shift);
    }
}

void CornerGrid::ToggleRange(int32_t y, int32_t from, int32_t to)
{
    if (y < 0 || y >= height)
        return;
    from = from < 0 ? 0 : from;
    to = to > width ? width : to;
    if (from >= to)
        return;
    uint32_t* words = Words();
    uint32_t first = Index(from, y);
    const uint32_t end = Index(0, y) + uint32_t(to);
    // Flips one word's share at a time: bits 30 up to 70 go as 30-31, 32-63 and 64-69. A full word
    // takes its own mask because 1u << 32 is undefined.
    while (first < end) {
        const uint32_t bit = first & 31;
        const uint32_t span = (end - first) < (32 - bit) ? (end - first) : (32 - bit);
        const uint32_t mask = span == 32 ? ~0u : ((1u << span) - 1u) << bit;
        words[first / 32] ^= mask;
        first += span;
    }
}

void CornerGrid::FromAlpha(const uint8_t* pixels, int32_t pixelWidth, int32_t pixelHeight, uint8_t alphaThreshold,
                           int32_t dilation)
{
    // Clearing first means that every early return below leaves an empty grid.
    Clear();
    if (pixels == nullptr || pixelWidth <= 0 || pixelHeight <= 0)
        return;
    const uint64_t cornerCount = uint64_t(pixelWidth + 1) * uint64_t(pixelHeight + 1);
    const uint64_t pixelCount = uint64_t(pixelWidth) * uint64_t(pixelHeight);
    if (cornerCount > 0xFFFFFFFFull)
        return;

    // City-block distance to the nearest solid pixel, one word per pixel, only while dilating.
    DynamicArray<uint32_t> distance(LabelTempArray);
    if (dilation > 0) {
        if (!distance.Resize(uint32_t(pixelCount)))
            return;
        const uint32_t w = uint32_t(pixelWidth);
        // Larger than any distance within the region, which is at most width + height - 2, so it
        // marks pixels not yet reached.
        const uint32_t far = uint32_t(pixelWidth) + uint32_t(pixelHeight);
        for (uint64_t p = 0; p < pixelCount; ++p)
            distance[uint32_t(p)] = pixels[p * 4 + 3] > alphaThreshold ? 0u : far;
        // This pass carries distances down and to the right, the next one up and to the left;
        // together they give the exact city-block distance. In a one-row region of 4 pixels with
        // only pixel 2 solid, 5 5 0 5 becomes 5 5 0 1, then 2 1 0 1.
        for (uint32_t y = 0; y < uint32_t(pixelHeight); ++y)
            for (uint32_t x = 0; x < w; ++x) {
                uint32_t& d = distance[y * w + x];
                if (y > 0 && distance[(y - 1) * w + x] + 1 < d)
                    d = distance[(y - 1) * w + x] + 1;
                if (x > 0 && distance[y * w + x - 1] + 1 < d)
                    d = distance[y * w + x - 1] + 1;
            }
        for (uint32_t y = uint32_t(pixelHeight); y-- > 0;)
            for (uint32_t x = w; x-- > 0;) {
                uint32_t& d = distance[y * w + x];
                if (y + 1 < uint32_t(pixelHeight) && distance[(y + 1) * w + x] + 1 < d)
                    d = distance[(y + 1) * w + x] + 1;
                if (x + 1 < w && distance[y * w + x + 1] + 1 < d)
                    d = distance[y * w + x + 1] + 1;
            }
    }

    bits.Resize(uint32_t(cornerCount), false);
    // The size is set only once the bits are there, so after a failed resize Inside still rejects
    // every corner.
    if (bits.BitCount() != cornerCount)
        return;
    width = pixelWidth + 1;
    height = pixelHeight + 1;

    // Per pixel row: the solid bits, spread to the corners x and x + 1, ORed into corner rows
    // y and y + 1.
    const uint32_t rowWordCount = WordsForBits(uint32_t(width));
    DynamicArray<uint32_t> rowBits(LabelTempArray);
    DynamicArray<uint32_t> cornerBits(LabelTempArray);
    if (!rowBits.Resize(rowWordCount) || !cornerBits.Resize(rowWordCount)) {
        Clear();
        return;
    }
    for (int32_t y = 0; y < pixelHeight; ++y) {
        std::memset(rowBits.Data(), 0, size_t(rowWordCount) * 4);
        if (dilation > 0) {
            for (int32_t x = 0; x < pixelWidth; ++x)
                if (distance[uint32_t(y) * uint32_t(pixelWidth) + uint32_t(x)] <= uint32_t(dilation))
                    rowBits[uint32_t(x) / 32] |= 1u << (x & 31);
        } else {
            SolidRowBits(pixels + size_t(y) * size_t(pixelWidth) * 4, pixelWidth, alphaThreshold, rowBits.Data());
        }
        uint32_t carry = 0;
        for (uint32_t j = 0; j < rowWordCount; ++j) {
            // Pixel x touches corners x and x + 1: solid pixels 0 and 2 (binary 0101) give corners
            // 0 to 3 (1111). The carry takes pixel 31 to corner 32 in the next word.
            cornerBits[j] = rowBits[j] | (rowBits[j] << 1) | carry;
            carry = rowBits[j] >> 31;
        }
        OrBits(Index(0, y), cornerBits.Data(), uint32_t(width));
        // Corner row y + 1 is shared with the next pixel row, which is why rows are ORed in and
        // not assigned.
        OrBits(Index(0, y + 1), cornerBits.Data(), uint32_t(width));
    }
}

bool CornerGrid::FindFirstSet(uint32_t from, int32_t& x, int32_t& y) const
{
    const uint32_t bitCount = bits.BitCount();
    if (from >= bitCount)
        return false;
    const uint32_t* words = bits.Words();
    uint32_t wordIndex = from / 32;
    // Drops the bits before from in its own word; later words are taken whole.
    uint32_t word = words[wordIndex] & (~0u << (from & 31));
    while (word == 0) {
        if (++wordIndex >= bits.WordCount())
            return false;
        word = words[wordIndex];
    }
    const uint32_t index = wordIndex * 32 + uint32_t(__builtin_ctz(word));
    // A set bit implies a non-zero width. With 5 corners per row, index 13 is x 3, y 2.
    x = int32_t(index % uint32_t(width));
    y = int32_t(index / uint32_t(width));
    return true;
}
