// Block reads: one row loop per format. The 4-byte formats and format 7 go four or eight
// pixels at a time through SSE2 and finish the row with the scalar form of the same rule;
// both forms give exactly the bytes and floats of ReadPixel32 and ReadPixel.

#include <emmintrin.h>

#include <cstdio>
#include <cstring>

#include "graphics/image/image_pixels.h"
#include "graphics/image/image_pixels_internal.h"
#include "math/half_float.h"

using namespace ImagePixelRules;

namespace {

// ---- Rules of the byte formats as 32-bit words -------------------------------------------

// The little-endian word of a 4-byte pixel to the word of its ColorRGBA32.
template <TextureFormatCode Format>
inline uint32_t ToRGBA32Word(uint32_t word)
{
    // For stored bytes 11 22 33 44 (hex) the word is 0x44332211. Format 5 keeps alpha first, so a
    // rotation by 8 bits gives 0x11443322, bytes 22 33 44 11. Format 14 swaps bytes 0 and 2 and
    // gives 0x44112233.
    if constexpr (Format == 5)
        return word >> 8 | word << 24;
    else if constexpr (Format == 14)
        return (word & 0xFF00FF00u) | (word >> 16 & 0xFFu) | (word & 0xFFu) << 16;
    else
        return word;
}

// The same rule as ToRGBA32Word on four words at once. The two must change together, or the last
// pixels of a row, which take the scalar form, would differ from the rest.
template <TextureFormatCode Format>
inline __m128i ToRGBA32Words(__m128i words)
{
    if constexpr (Format == 5) {
        return _mm_or_si128(_mm_srli_epi32(words, 8), _mm_slli_epi32(words, 24));
    } else if constexpr (Format == 14) {
        const __m128i low = _mm_set1_epi32(0xFF);
        const __m128i kept = _mm_and_si128(words, _mm_set1_epi32(int32_t(0xFF00FF00u)));
        // The mask follows the shift because the shift also brings alpha down, into the second
        // byte, where it would be merged into green.
        const __m128i red = _mm_and_si128(_mm_srli_epi32(words, 16), low);
        const __m128i blue = _mm_slli_epi32(_mm_and_si128(words, low), 16);
        return _mm_or_si128(kept, _mm_or_si128(red, blue));
    } else {
        return words;
    }
}

inline uint32_t RGB565ToRGBA32Word(uint32_t word)
{
    const uint32_t r = word >> 11, g = word >> 5 & 63, b = word & 31;
    // Each field repeats its top bits in the freed low bits, so that full scale reaches 255:
    // five-bit 31 becomes 248 | 7 = 255 and 16 becomes 128 | 4 = 132. Red is not masked, so the
    // upper half of the word must be zero on entry.
    return (r << 3 | r >> 2) | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2) << 16 | 0xFF000000u;
}

// Four RGBA32 words to four float colours, each byte / 255.
inline void StoreWordsAsFloats(__m128i words, ColorRGBAf* out)
{
    // Interleaving with zero widens bytes to 16 and then 32 bits without changing their order, so
    // each of the four results is one pixel's r, g, b, a.
    const __m128i zero = _mm_setzero_si128();
    // A division, not a multiplication by 1 / 255, because the scalar form divides too and the
    // reciprocal could round to a different last bit.
    const __m128 scale = _mm_set1_ps(255.0f);
    const __m128i low = _mm_unpacklo_epi8(words, zero);
    const __m128i high = _mm_unpackhi_epi8(words, zero);
    auto* floats = reinterpret_cast<float*>(out);
    _mm_storeu_ps(floats, _mm_div_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(low, zero)), scale));
    _mm_storeu_ps(floats + 4, _mm_div_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(low, zero)), scale));
    _mm_storeu_ps(floats + 8, _mm_div_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(high, zero)), scale));
    _mm_storeu_ps(floats + 12, _mm_div_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(high, zero)), scale));
}

inline ColorRGBAf WordAsFloats(uint32_t word)
{
    return ColorRGBAf(float(word & 0xFF) / 255.0f, float(word >> 8 & 0xFF) / 255.0f, float(word >> 16 & 0xFF) / 255.0f,
                      float(word >> 24) / 255.0f);
}

// The vector stores and the memcpy rows write colours as flat arrays, which padding or a wider
// channel would break. ReadCompressedBlock also relies on these sizes to tell the two colour types
// apart.
static_assert(sizeof(ColorRGBAf) == 16 && sizeof(ColorRGBA32) == 4, "colours are packed channel arrays");

// ---- Row loops ---------------------------------------------------------------------------

template <TextureFormatCode Format>
void FourByteRow32(const uint8_t* source, int32_t count, ColorRGBA32* out)
{
    int32_t index = 0;
    // Only full groups of four enter the vector loop, so no load or store passes the end of the
    // row: with 10 pixels it runs twice and the scalar loop handles the last two.
    for (; index + 4 <= count; index += 4) {
        // A block may start at any x, so the source and the caller's array are accessed with
        // unaligned instructions.
        const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * index));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + index), ToRGBA32Words<Format>(words));
    }
    for (; index < count; ++index)
        out[index] = ColorRGBA32::FromWord(ToRGBA32Word<Format>(Load<uint32_t>(source + 4 * index)));
}

template <TextureFormatCode Format>
void FourByteRowFloat(const uint8_t* source, int32_t count, ColorRGBAf* out)
{
    int32_t index = 0;
    for (; index + 4 <= count; index += 4) {
        const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * index));
        StoreWordsAsFloats(ToRGBA32Words<Format>(words), out + index);
    }
    for (; index < count; ++index)
        out[index] = WordAsFloats(ToRGBA32Word<Format>(Load<uint32_t>(source + 4 * index)));
}

void RGB565Row32(const uint8_t* source, int32_t count, ColorRGBA32* out)
{
    const __m128i greenMask = _mm_set1_epi16(63);
    const __m128i fiveMask = _mm_set1_epi16(31);
    // This puts alpha 255 in the high byte of each 16-bit lane, leaving the low byte free for
    // blue.
    const __m128i opaque = _mm_set1_epi16(int16_t(0xFF00));
    int32_t index = 0;
    for (; index + 8 <= count; index += 8) {
        const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 2 * index));
        __m128i r = _mm_srli_epi16(words, 11);
        __m128i g = _mm_and_si128(_mm_srli_epi16(words, 5), greenMask);
        __m128i b = _mm_and_si128(words, fiveMask);
        // The bit repetition of RGB565ToRGBA32Word in 16-bit lanes. The widened values stay below
        // 256, so the later shift of green by 8 loses nothing.
        r = _mm_or_si128(_mm_slli_epi16(r, 3), _mm_srli_epi16(r, 2));
        g = _mm_or_si128(_mm_slli_epi16(g, 2), _mm_srli_epi16(g, 4));
        b = _mm_or_si128(_mm_slli_epi16(b, 3), _mm_srli_epi16(b, 2));
        const __m128i redGreen = _mm_or_si128(r, _mm_slli_epi16(g, 8));
        const __m128i blueAlpha = _mm_or_si128(b, opaque);
        // Interleaving the red-green and blue-alpha halves yields whole pixels. Pure red, 0xF800,
        // gives 0x00FF and 0xFF00, joined as 0xFF0000FF: bytes 255, 0, 0, 255.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + index), _mm_unpacklo_epi16(redGreen, blueAlpha));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + index + 4), _mm_unpackhi_epi16(redGreen, blueAlpha));
    }
    for (; index < count; ++index)
        out[index] = ColorRGBA32::FromWord(RGB565ToRGBA32Word(Load<uint16_t>(source + 2 * index)));
}

void RGB565RowFloat(const uint8_t* source, int32_t count, ColorRGBAf* out)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i greenMask = _mm_set1_epi32(63);
    const __m128i fiveMask = _mm_set1_epi32(31);
    // Each field is divided by its own maximum and does not pass through a byte: five-bit 16 gives
    // 16 / 31, about 0.516, where the byte route would give 132 / 255, about 0.518. ReadPixel uses
    // the same divisors for format 7.
    const __m128 fiveScale = _mm_set1_ps(31.0f);
    const __m128 sixScale = _mm_set1_ps(63.0f);
    int32_t index = 0;
    for (; index + 4 <= count; index += 4) {
        // The load takes exactly 8 bytes, the four pixels of this pass; a 16-byte load could run
        // past the end of the image.
        const __m128i words =
            _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + 2 * index)), zero);
        __m128 r = _mm_div_ps(_mm_cvtepi32_ps(_mm_srli_epi32(words, 11)), fiveScale);
        __m128 g = _mm_div_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(words, 5), greenMask)), sixScale);
        __m128 b = _mm_div_ps(_mm_cvtepi32_ps(_mm_and_si128(words, fiveMask)), fiveScale);
        __m128 a = _mm_set1_ps(1.0f);
        // Before this step each register holds one channel of four pixels; afterwards each holds
        // one whole pixel, so r is stored first as pixel 0 and a last as pixel 3.
        _MM_TRANSPOSE4_PS(r, g, b, a);
        auto* floats = reinterpret_cast<float*>(out + index);
        _mm_storeu_ps(floats, r);
        _mm_storeu_ps(floats + 4, g);
        _mm_storeu_ps(floats + 8, b);
        _mm_storeu_ps(floats + 12, a);
    }
    for (; index < count; ++index) {
        const uint32_t word = Load<uint16_t>(source + 2 * index);
        out[index] = ColorRGBAf(float(word >> 11) / 31.0f, float(word >> 5 & 63) / 63.0f, float(word & 31) / 31.0f, 1.0f);
    }
}

inline ColorRGBAf AlphaPixel(uint8_t alpha)
{
    return ColorRGBAf(1.0f, 1.0f, 1.0f, float(alpha) / 255.0f);
}

inline ColorRGBAf HalfPixel(const uint8_t* source)
{
    float channels[4];
    for (int32_t channel = 0; channel < 4; ++channel)
        HalfToFloat(Load<uint16_t>(source + 2 * channel), channels[channel]);
    return ColorRGBAf(channels[0], channels[1], channels[2], channels[3]);
}

inline ColorRGBAf FloatPixel(const uint8_t* source)
{
    return ColorRGBAf(Load<float>(source), Load<float>(source + 4), Load<float>(source + 8), Load<float>(source + 12));
}

inline ColorRGBA32 ToBytes(const ColorRGBAf& colour)
{
    // Half and float pixels are brought to bytes by the same ToByte that ReadPixel32 applies,
    // which keeps block and single reads equal.
    return ColorRGBA32(ToByte(colour.r), ToByte(colour.g), ToByte(colour.b), ToByte(colour.a));
}

void Row32(TextureFormatCode format, const uint8_t* source, int32_t count, ColorRGBA32* out)
{
    // The switch runs once per row, not per pixel. A format without a case leaves the output
    // untouched and raises no report, so callers must have passed CheckBlock first.
    switch (format) {
    case 1:
        for (int32_t index = 0; index < count; ++index)
            out[index] = ColorRGBA32(255, 255, 255, source[index]);
        break;
    case 3:
        for (int32_t index = 0; index < count; ++index, source += 3)
            out[index] = ColorRGBA32(source[0], source[1], source[2], 255);
        break;
    // Format 4 already has the byte order of ColorRGBA32, so the row is a plain copy.
    case 4: std::memcpy(static_cast<void*>(out), source, size_t(count) * 4); break;
    case 5: FourByteRow32<5>(source, count, out); break;
    case 14: FourByteRow32<14>(source, count, out); break;
    case 7: RGB565Row32(source, count, out); break;
    case 17:
        for (int32_t index = 0; index < count; ++index, source += 8)
            out[index] = ToBytes(HalfPixel(source));
        break;
    case 20:
        for (int32_t index = 0; index < count; ++index, source += 16)
            out[index] = ToBytes(FloatPixel(source));
        break;
    default: break;
    }
}

void RowFloat(TextureFormatCode format, const uint8_t* source, int32_t count, ColorRGBAf* out)
{
    switch (format) {
    case 1:
        for (int32_t index = 0; index < count; ++index)
            out[index] = AlphaPixel(source[index]);
        break;
    case 3:
        for (int32_t index = 0; index < count; ++index, source += 3)
            out[index] = ColorRGBAf(float(source[0]) / 255.0f, float(source[1]) / 255.0f, float(source[2]) / 255.0f, 1.0f);
        break;
    case 4: FourByteRowFloat<4>(source, count, out); break;
    case 5: FourByteRowFloat<5>(source, count, out); break;
    case 14: FourByteRowFloat<14>(source, count, out); break;
    case 7: RGB565RowFloat(source, count, out); break;
    case 17:
        for (int32_t index = 0; index < count; ++index, source += 8)
            out[index] = HalfPixel(source);
        break;
    // Stored floats are copied as they are: values outside 0 to 1 and NaN reach the caller
    // unchanged.
    case 20: std::memcpy(static_cast<void*>(out), source, size_t(count) * 16); break;
    default: break;
    }
}

bool IsBlockReadable(TextureFormatCode format)
{
    // This list must match the cases of Row32 and RowFloat. A code added here alone would make the
    // block reads return true without filling the output.
    switch (format) {
    case 1: case 3: case 4: case 5: case 7: case 14: case 17: case 20: return true;
    default: return false;
    }
}

// The checks both block reads share; true when the block may be read.
bool CheckBlock(const char* function, const void* data, int32_t width, int32_t height, TextureFormatCode format,
                int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, const void* out)
{
    // Null pointers are refused silently; every later refusal is reported under the name of the
    // calling function.
    if (data == nullptr || out == nullptr)
        return false;
    if (blockWidth < 1 || blockHeight < 1) {
        char message[128];
        std::snprintf(message, sizeof(message), "%s: invalid block size %d x %d", function, int(blockWidth),
                      int(blockHeight));
        ReportPixelError(message);
        return false;
    }
    // One message: each failing bound overwrites the one before, so the last one is reported.
    char message[256];
    // The empty string stands for "no bound failed" and is tested after the four checks.
    message[0] = '\0';
    if (x < 0)
        std::snprintf(message, sizeof(message), "%s: x (%d) is negative", function, int(x));
    if (y < 0)
        std::snprintf(message, sizeof(message), "%s: y (%d) is negative", function, int(y));
    // The sum is taken in 64 bits, as x near the top of the 32-bit range plus the block width
    // would otherwise wrap to a negative number and pass.
    if (int64_t(x) + blockWidth > width)
        std::snprintf(message, sizeof(message), "%s: x (%d) + block width (%d) is beyond the width (%d)", function,
                      int(x), int(blockWidth), int(width));
    if (int64_t(y) + blockHeight > height)
        std::snprintf(message, sizeof(message), "%s: y (%d) + block height (%d) is beyond the height (%d)", function,
                      int(y), int(blockHeight), int(height));
    if (message[0] != '\0') {
        ReportPixelError(message);
        return false;
    }
    if (!IsBlockReadable(format) && !TextureFormat::HasSoftwareDecoder(format)) {
        ReportUnsupportedFormat(function, format);
        return false;
    }
    return true;
}

template <class Colour, class RowFunction>
void ReadRows(const void* data, int32_t width, TextureFormatCode format, int32_t x, int32_t y, int32_t blockWidth,
              int32_t blockHeight, Colour* out, RowFunction row)
{
    const int64_t bytesPerPixel = TextureFormat::BytesPerPixel(format);
    const int64_t rowBytes = int64_t(width) * bytesPerPixel;
    // The image is taken as tightly packed, while the output is packed to the block's width. In an
    // image 8 pixels wide of 4 bytes each, pixel (2, 1) starts at 1 x 32 + 2 x 4 = 40.
    const auto* first = static_cast<const uint8_t*>(data) + int64_t(y) * rowBytes + int64_t(x) * bytesPerPixel;
    for (int32_t line = 0; line < blockHeight; ++line)
        row(format, first + line * rowBytes, blockWidth, out + int64_t(line) * blockWidth);
}

// A rectangle of a decodable compressed level: the covering blocks decoded, then the
// rectangle copied out of them, converted to the caller's colour type.
template <class Colour>
bool ReadCompressedBlock(const void* data, int32_t width, int32_t height, TextureFormatCode format, int32_t x,
                         int32_t y, int32_t blockWidth, int32_t blockHeight, Colour* out)
{
    // Decoding works on whole blocks, so the region can begin left of and above the requested
    // rectangle and be wider than it.
    Image::DecodedRegion region =
        Image::DecodeCompressedRegion(data, width, height, format, x, y, blockWidth, blockHeight);
    if (region.pixels == nullptr)
        return false;
    for (int32_t row = 0; row < blockHeight; ++row) {
        for (int32_t column = 0; column < blockWidth; ++column) {
            // The requested corner is made relative to the region's origin. For a request at (5,
            // 6) and a region starting at (4, 4), the first pixel lies two rows down and one
            // column in, at 2 x region.width + 1.
            const int64_t index = int64_t(y - region.y0 + row) * region.width + (x - region.x0 + column);
            Colour& target = out[int64_t(row) * blockWidth + column];
            if (region.isFloat) {
                float floats[4];
                std::memcpy(floats, region.pixels + 16 * index, 16);
                // The branch is settled at compile time from the colour's size, since the
                // assignment for the other colour type need not compile.
                if constexpr (sizeof(Colour) == 16)
                    target = ColorRGBAf(floats[0], floats[1], floats[2], floats[3]);
                else
                    target = ColorRGBA32(ToByte(floats[0]), ToByte(floats[1]), ToByte(floats[2]), ToByte(floats[3]));
            } else {
                const uint8_t* pixel = region.pixels + 4 * index;
                if constexpr (sizeof(Colour) == 16)
                    target = ColorRGBAf(float(pixel[0]) / 255.0f, float(pixel[1]) / 255.0f, float(pixel[2]) / 255.0f,
                                        float(pixel[3]) / 255.0f);
                else
                    target = ColorRGBA32(pixel[0], pixel[1], pixel[2], pixel[3]);
            }
        }
    }
    // The region belongs to this function once decoding has succeeded, so a new early return in
    // the loops above would have to free it as well.
    Image::FreeDecodedRegion(region);
    return true;
}

}  // namespace

namespace Image {

bool GetPixels(const void* data, int32_t width, int32_t height, TextureFormatCode format, int32_t x, int32_t y,
               int32_t blockWidth, int32_t blockHeight, ColorRGBAf* out)
{
    if (!CheckBlock("GetPixels", data, width, height, format, x, y, blockWidth, blockHeight, out))
        return false;
    // Decodable formats must turn off here, because the row functions have no case for block data.
    // On each false return the output has not been written.
    if (TextureFormat::HasSoftwareDecoder(format))
        return ReadCompressedBlock(data, width, height, format, x, y, blockWidth, blockHeight, out);
    ReadRows(data, width, format, x, y, blockWidth, blockHeight, out, &RowFloat);
    return true;
}

bool GetPixels32(const void* data, int32_t width, int32_t height, TextureFormatCode format, int32_t x, int32_t y,
                 int32_t blockWidth, int32_t blockHeight, ColorRGBA32* out)
{
    if (!CheckBlock("GetPixels32", data, width, height, format, x, y, blockWidth, blockHeight, out))
        return false;
    if (TextureFormat::HasSoftwareDecoder(format))
        return ReadCompressedBlock(data, width, height, format, x, y, blockWidth, blockHeight, out);
    // Differs from GetPixels only in the row function; the colour type of the output selects the
    // matching conversion in the compressed path.
    ReadRows(data, width, format, x, y, blockWidth, blockHeight, out, &Row32);
    return true;
}

}  // namespace Image
