#include "modules/audio/video/yuv_frame_conversion.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <emmintrin.h>

#include "modules/audio/video/yuv_to_rgb_tables.h"

namespace {

// Columns of a row pair converted together: eight luma samples of each row and the four
// chroma samples they share.
constexpr int32_t ColumnsPerBlock = 8;
// Every table entry is (coefficient x sample + offset) >> 8. The offsets do not all fit a
// 16-bit factor, so each sample is paired with this unit and each offset divided by it; a
// 16-bit multiply-add of (sample, unit) by (coefficient, offset / unit) then gives the entry's
// sum exactly.
constexpr int16_t OffsetUnit = 4;

// The table entries of four 16-bit samples as 32-bit lanes.
inline __m128i TableTerms(__m128i samplesAndUnits, YuvTableTerm term)
{
    const __m128i factors =
        _mm_set1_epi32(int32_t(uint16_t(term.coefficient)) | int32_t(uint32_t(term.offset / OffsetUnit) << 16));
    return _mm_srai_epi32(_mm_madd_epi16(samplesAndUnits, factors), 8);
}
static_assert(YuvTerms::Luma.offset % OffsetUnit == 0 && YuvTerms::RedV.offset % OffsetUnit == 0 &&
                  YuvTerms::GreenV.offset % OffsetUnit == 0 && YuvTerms::GreenU.offset % OffsetUnit == 0 &&
                  YuvTerms::BlueU.offset % OffsetUnit == 0,
              "every offset must divide by the unit for the multiply-add to be exact");

// Eight pixels' colour bytes into one row of the buffer, keeping each pixel's alpha byte.
// luma0 and luma1 are the luma terms of pixels 0-3 and 4-7; the chroma terms come one per
// pixel.
inline void WriteEightPixels(uint8_t* out, __m128i luma0, __m128i luma1, const __m128i (&red)[2],
                             const __m128i (&green)[2], const __m128i (&blue)[2])
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i reds = _mm_packs_epi32(_mm_add_epi32(luma0, red[0]), _mm_add_epi32(luma1, red[1]));
    const __m128i greens = _mm_packs_epi32(_mm_sub_epi32(luma0, green[0]), _mm_sub_epi32(luma1, green[1]));
    const __m128i blues = _mm_packs_epi32(_mm_add_epi32(luma0, blue[0]), _mm_add_epi32(luma1, blue[1]));
    // Saturating to bytes clamps every sum to 0..255 as the clamp table does.
    const __m128i redsAndGreens = _mm_packus_epi16(reds, greens);
    const __m128i blueBytes = _mm_packus_epi16(blues, zero);
    const __m128i alphaAndRed = _mm_unpacklo_epi8(zero, redsAndGreens);
    const __m128i greenAndBlue = _mm_unpacklo_epi8(_mm_srli_si128(redsAndGreens, 8), blueBytes);
    const __m128i alphaMask = _mm_set1_epi32(0xFF);
    auto* first = reinterpret_cast<__m128i*>(out);
    auto* second = reinterpret_cast<__m128i*>(out + 16);
    const __m128i kept0 = _mm_and_si128(_mm_loadu_si128(first), alphaMask);
    const __m128i kept1 = _mm_and_si128(_mm_loadu_si128(second), alphaMask);
    _mm_storeu_si128(first, _mm_or_si128(kept0, _mm_unpacklo_epi16(alphaAndRed, greenAndBlue)));
    _mm_storeu_si128(second, _mm_or_si128(kept1, _mm_unpackhi_epi16(alphaAndRed, greenAndBlue)));
}

// The luma terms of one row's eight samples: pixels 0-3 and 4-7.
inline void LumaTerms(const uint8_t* luma, __m128i& first, __m128i& second)
{
    const __m128i units = _mm_set1_epi16(OffsetUnit);
    const __m128i samples = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(luma)), _mm_setzero_si128());
    first = TableTerms(_mm_unpacklo_epi16(samples, units), YuvTerms::Luma);
    second = TableTerms(_mm_unpackhi_epi16(samples, units), YuvTerms::Luma);
}

// Four chroma samples as (sample, unit) pairs.
inline __m128i ChromaPairs(const uint8_t* chroma)
{
    int32_t four = 0;
    std::memcpy(&four, chroma, 4);
    const __m128i samples = _mm_unpacklo_epi8(_mm_cvtsi32_si128(four), _mm_setzero_si128());
    return _mm_unpacklo_epi16(samples, _mm_set1_epi16(OffsetUnit));
}

// One chroma term per pixel of eight: each of the four samples serves two pixels.
inline void PerPixel(__m128i terms, __m128i (&out)[2])
{
    out[0] = _mm_unpacklo_epi32(terms, terms);
    out[1] = _mm_unpackhi_epi32(terms, terms);
}

// The row pair's columns in blocks of eight; answers the columns done.
int32_t ConvertBlocks(const uint8_t* luma0, const uint8_t* luma1, const uint8_t* u, const uint8_t* v, uint8_t* out0,
                      uint8_t* out1, int32_t columns)
{
    int32_t column = 0;
    for (; column + ColumnsPerBlock <= columns; column += ColumnsPerBlock) {
        const __m128i uPairs = ChromaPairs(u + column / 2);
        const __m128i vPairs = ChromaPairs(v + column / 2);
        __m128i red[2], green[2], blue[2];
        PerPixel(TableTerms(vPairs, YuvTerms::RedV), red);
        PerPixel(_mm_add_epi32(TableTerms(uPairs, YuvTerms::GreenU), TableTerms(vPairs, YuvTerms::GreenV)), green);
        PerPixel(TableTerms(uPairs, YuvTerms::BlueU), blue);
        __m128i first, second;
        LumaTerms(luma0 + column, first, second);
        WriteEightPixels(out0 + ptrdiff_t(column) * 4, first, second, red, green, blue);
        if (luma1 != nullptr) {
            LumaTerms(luma1 + column, first, second);
            WriteEightPixels(out1 + ptrdiff_t(column) * 4, first, second, red, green, blue);
        }
    }
    return column;
}

// Rows of the picture the conversion reads: the picture clamped to the buffer, plus the
// partner row of an odd last row when the plane holds one (it lands in the guard row).
int32_t LumaRowsRead(const YuvFrameDesc& frame, int32_t rows)
{
    if ((rows & 1) != 0 && int64_t(frame.pictureY) + rows < int64_t(frame.yHeight))
        return rows + 1;
    return rows;
}

// One pixel's colour bytes (1 to 3) in one 32-bit store that carries byte 0 (alpha) over
// unchanged; the engine runs little-endian, where byte 0 is the word's low byte.
inline void WritePixel(uint8_t* pixel, int32_t luma, int32_t red, int32_t green, int32_t blue, const uint8_t* clamp)
{
    uint32_t word;
    std::memcpy(&word, pixel, 4);
    word = (word & 0xFFu) | uint32_t(clamp[luma + red]) << 8 | uint32_t(clamp[luma - green]) << 16 |
           uint32_t(clamp[luma + blue]) << 24;
    std::memcpy(pixel, &word, 4);
}

// One row pair's pixel pairs, eight columns at a time and then pair by pair, then the lone
// first pixel of an odd width's last pair.
// luma1 and out1 are null for a lone last row.
inline void ConvertRowPair(const uint8_t* luma0, const uint8_t* luma1, const uint8_t* u, const uint8_t* v,
                           uint8_t* out0, uint8_t* out1, int32_t columns, const YuvToRgbTables& tables,
                           const uint8_t* clamp)
{
    const int32_t pairs = columns / 2;
    const int32_t blocked = ConvertBlocks(luma0, luma1, u, v, out0, out1, columns);
    for (int32_t pair = blocked / 2; pair < pairs; ++pair) {
        const int32_t red = tables.redV[v[pair]];
        const int32_t green = tables.greenU[u[pair]] + tables.greenV[v[pair]];
        const int32_t blue = tables.blueU[u[pair]];
        const int32_t column = pair * 2;
        WritePixel(out0 + ptrdiff_t(column) * 4, tables.luma[luma0[column]], red, green, blue, clamp);
        WritePixel(out0 + ptrdiff_t(column) * 4 + 4, tables.luma[luma0[column + 1]], red, green, blue, clamp);
        if (luma1 != nullptr) {
            WritePixel(out1 + ptrdiff_t(column) * 4, tables.luma[luma1[column]], red, green, blue, clamp);
            WritePixel(out1 + ptrdiff_t(column) * 4 + 4, tables.luma[luma1[column + 1]], red, green, blue, clamp);
        }
    }
    if ((columns & 1) != 0) {
        const int32_t column = columns - 1;
        const int32_t red = tables.redV[v[pairs]];
        const int32_t green = tables.greenU[u[pairs]] + tables.greenV[v[pairs]];
        const int32_t blue = tables.blueU[u[pairs]];
        WritePixel(out0 + ptrdiff_t(column) * 4, tables.luma[luma0[column]], red, green, blue, clamp);
        if (luma1 != nullptr)
            WritePixel(out1 + ptrdiff_t(column) * 4, tables.luma[luma1[column]], red, green, blue, clamp);
    }
}

}  // namespace

bool YuvFrameFitsPlanes(const YuvFrameDesc& frame, int32_t width, int32_t height)
{
    if (frame.yPlane == nullptr || frame.uPlane == nullptr || frame.vPlane == nullptr || frame.chromaStep != 1)
        return false;
    if (frame.pictureWidth < 0 || frame.pictureHeight < 0 || frame.pictureX < 0 || frame.pictureY < 0 ||
        width < 0 || height < 0 || frame.yWidth < 0 || frame.yHeight < 0 || frame.chromaWidth < 0 ||
        frame.chromaHeight < 0)
        return false;
    if (std::llabs(int64_t(frame.yStride)) < frame.yWidth || std::llabs(int64_t(frame.chromaStride)) < frame.chromaWidth)
        return false;
    const int64_t columns = std::min(frame.pictureWidth, width);
    const int64_t rows = LumaRowsRead(frame, std::min(frame.pictureHeight, height));
    if (frame.pictureX + columns > frame.yWidth || frame.pictureY + rows > frame.yHeight)
        return false;
    // One chroma sample serves each 2 x 2 block, starting at the truncated half offsets.
    const int64_t chromaColumns = (columns + 1) / 2;
    const int64_t chromaRows = (rows + 1) / 2;
    return frame.pictureX / 2 + chromaColumns <= frame.chromaWidth &&
           frame.pictureY / 2 + chromaRows <= frame.chromaHeight;
}

bool ConvertYuvFrame(const YuvFrameDesc& frame, uint8_t* pixels, int32_t width, int32_t height)
{
    if (pixels == nullptr || !YuvFrameFitsPlanes(frame, width, height))
        return false;
    const YuvToRgbTables& tables = YuvToRgbTables::Get();
    const uint8_t* clamp = tables.Clamp();
    const int32_t columns = std::min(frame.pictureWidth, width);
    const int32_t pictureRows = std::min(frame.pictureHeight, height);
    const int32_t rowsRead = LumaRowsRead(frame, pictureRows);
    const ptrdiff_t rowBytes = ptrdiff_t(width) * 4;
    const uint8_t* lumaOrigin = frame.yPlane + ptrdiff_t(frame.pictureY) * frame.yStride + frame.pictureX;
    const ptrdiff_t chromaOffset = ptrdiff_t(frame.pictureY / 2) * frame.chromaStride + frame.pictureX / 2;
    const uint8_t* uOrigin = frame.uPlane + chromaOffset;
    const uint8_t* vOrigin = frame.vPlane + chromaOffset;

    for (int32_t row = 0; row < pictureRows; row += 2) {
        const bool pairRow = row + 1 < rowsRead;
        const uint8_t* luma0 = lumaOrigin + ptrdiff_t(row) * frame.yStride;
        const uint8_t* luma1 = pairRow ? luma0 + frame.yStride : nullptr;
        const uint8_t* u = uOrigin + ptrdiff_t(row / 2) * frame.chromaStride;
        const uint8_t* v = vOrigin + ptrdiff_t(row / 2) * frame.chromaStride;
        // Picture row r goes to buffer row height - 1 - r; its partner to the row below, which
        // for the last row of an odd height is the guard row (index -1).
        uint8_t* out0 = pixels + ptrdiff_t(height - 1 - row) * rowBytes;
        uint8_t* out1 = pairRow ? out0 - rowBytes : nullptr;
        ConvertRowPair(luma0, luma1, u, v, out0, out1, columns, tables, clamp);
    }
    return true;
}
