/*
 * Produces one destination row of a scaled image, either by copying the nearest source pixels or
 * by blending four neighbours taken from two rows. Nearest, ByteBilinear and FloatBilinear return
 * the kernel for a pixel size or format, to be run on a PixelRowJob. A kernel steps a 16.16 source
 * position from xStart by xStep: the whole part is the left column, and in the blending kernels
 * the fraction weights the column to its right. The vertical weight sits in the job's union, so
 * byte formats need yFraction set and float formats yWeight.
 */
#include "graphics/image/row_scaling_kernels.h"

#include <emmintrin.h>

#include <cstring>

#include "graphics/image/image_pixels_internal.h"
#include "graphics/image/pixel_row_converters.h"
#include "math/half_float.h"

namespace RowScalingKernels {
namespace {

using ImagePixelRules::Load;
using ImagePixelRules::Store;

inline uint32_t Column(uint32_t position)
{
    return position >> 16;
}

// The neighbour column: the next one, or the same one when its weight is exactly zero.
inline uint32_t NextColumn(uint32_t position)
{
    // Position 0x28000 gives column 3, but 0x20000 gives 2, so a position exactly on the last
    // column does not read past the row.
    return (position >> 16) + ((position & 0xFFFF) != 0 ? 1 : 0);
}

// Pixels are copied whole and the fraction is dropped, so only the pixel size matters, and
// position 0x1FFFF still takes column 1.
template <uint32_t Bytes>
void NearestKernel(const PixelRowJob& job)
{
    const auto* source = static_cast<const uint8_t*>(job.source);
    auto* destination = static_cast<uint8_t*>(job.destination);
    uint32_t position = job.xStart;
    for (uint32_t i = 0; i < job.count; ++i, position += job.xStep)
        std::memcpy(destination + Bytes * i, source + Bytes * Column(position), Bytes);
}

// One channel blended with w-bit weights, truncating at every step.
template <uint32_t WeightBits>
inline uint32_t Blend(uint32_t upper0, uint32_t upper1, uint32_t lower0, uint32_t lower1, uint32_t fx, uint32_t fy)
{
    constexpr uint32_t Whole = 1u << WeightBits;
    // The two weights add up to Whole, so no result exceeds its largest input. With 8-bit weights,
    // upper 10 and 20, lower 30 and 40, fx 128 and fy 64: top is 15, bottom is 35, and the result
    // is (15 x 192 + 35 x 64) >> 8 = 20.
    const uint32_t top = (upper0 * (Whole - fx) + upper1 * fx) >> WeightBits;
    const uint32_t bottom = (lower0 * (Whole - fx) + lower1 * fx) >> WeightBits;
    return (top * (Whole - fy) + bottom * fy) >> WeightBits;
}

template <uint32_t Channels>
void ByteChannelKernel(const PixelRowJob& job)
{
    const auto* upper = static_cast<const uint8_t*>(job.source);
    const auto* lower = static_cast<const uint8_t*>(job.nextSource);
    auto* destination = static_cast<uint8_t*>(job.destination);
    // Keeps the top 8 of the 16 fraction bits: 0x8000 becomes 128, half of 256.
    const uint32_t fy = (job.yFraction & 0xFFFF) >> 8;
    uint32_t position = job.xStart;
    for (uint32_t i = 0; i < job.count; ++i, position += job.xStep) {
        // A fraction from 1 to 255 rounds down to weight 0 below, yet the next column is still
        // read, so it must be readable.
        const uint32_t x0 = Channels * Column(position), x1 = Channels * NextColumn(position);
        const uint32_t fx = (position & 0xFFFF) >> 8;
        for (uint32_t c = 0; c < Channels; ++c)
            destination[Channels * i + c] =
                uint8_t(Blend<8>(upper[x0 + c], upper[x1 + c], lower[x0 + c], lower[x1 + c], fx, fy));
    }
}

// The 32-bit kernel, two pixels at a time: each channel in its own 16-bit lane, so the 8-bit
// weights never overflow, and the same truncations as the per-channel rule.
void Bilinear32(const PixelRowJob& job)
{
    const auto* upper = static_cast<const uint8_t*>(job.source);
    const auto* lower = static_cast<const uint8_t*>(job.nextSource);
    auto* destination = static_cast<uint8_t*>(job.destination);
    const uint32_t fy = (job.yFraction & 0xFFFF) >> 8;
    const __m128i zero = _mm_setzero_si128();
    const __m128i weightY = _mm_set1_epi16(int16_t(fy));
    // Ranges from 1 to 256, which is why the weights need 16-bit lanes rather than bytes.
    const __m128i weightYInverse = _mm_set1_epi16(int16_t(256 - fy));
    uint32_t position = job.xStart;
    uint32_t i = 0;
    for (; i + 2 <= job.count; i += 2) {
        const uint32_t p0 = position, p1 = position + job.xStep;
        // Moves past both pixels, so after the loop position belongs to the first pixel not yet
        // written.
        position = p1 + job.xStep;
        const uint32_t a0 = 4 * Column(p0), b0 = 4 * NextColumn(p0);
        const uint32_t a1 = 4 * Column(p1), b1 = 4 * NextColumn(p1);
        // Lanes: pixel 0's four channels, then pixel 1's.
        const __m128i upperLeft = _mm_unpacklo_epi8(
            _mm_unpacklo_epi32(_mm_cvtsi32_si128(int32_t(Load<uint32_t>(upper + a0))),
                               _mm_cvtsi32_si128(int32_t(Load<uint32_t>(upper + a1)))),
            zero);
        const __m128i upperRight = _mm_unpacklo_epi8(
            _mm_unpacklo_epi32(_mm_cvtsi32_si128(int32_t(Load<uint32_t>(upper + b0))),
                               _mm_cvtsi32_si128(int32_t(Load<uint32_t>(upper + b1)))),
            zero);
        const __m128i lowerLeft = _mm_unpacklo_epi8(
            _mm_unpacklo_epi32(_mm_cvtsi32_si128(int32_t(Load<uint32_t>(lower + a0))),
                               _mm_cvtsi32_si128(int32_t(Load<uint32_t>(lower + a1)))),
            zero);
        const __m128i lowerRight = _mm_unpacklo_epi8(
            _mm_unpacklo_epi32(_mm_cvtsi32_si128(int32_t(Load<uint32_t>(lower + b0))),
                               _mm_cvtsi32_si128(int32_t(Load<uint32_t>(lower + b1)))),
            zero);
        const int16_t fx0 = int16_t((p0 & 0xFFFF) >> 8), fx1 = int16_t((p1 & 0xFFFF) >> 8);
        // The intrinsic lists the highest lane first, so fx0 comes last to land in the low lanes,
        // where pixel 0 is.
        const __m128i weightX = _mm_set_epi16(fx1, fx1, fx1, fx1, fx0, fx0, fx0, fx0);
        const __m128i weightXInverse = _mm_sub_epi16(_mm_set1_epi16(256), weightX);
        // Products reach 255 x 256: unsigned 16-bit lanes hold them, so the shifts are logical.
        const __m128i top = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(upperLeft, weightXInverse), _mm_mullo_epi16(upperRight, weightX)), 8);
        const __m128i bottom = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(lowerLeft, weightXInverse), _mm_mullo_epi16(lowerRight, weightX)), 8);
        // The vertical blend uses the already truncated top and bottom, as Blend does; blending
        // all four products at once would change some bytes.
        const __m128i result = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(top, weightYInverse), _mm_mullo_epi16(bottom, weightY)), 8);
        // Lanes hold at most 255, so the saturating pack alters nothing; the low eight bytes are
        // the two finished pixels.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(destination + 4 * i), _mm_packus_epi16(result, zero));
    }
    // An odd count leaves one pixel. The copied job keeps the rows, step and vertical weight, and
    // only the destination, count and start move on.
    if (i < job.count) {
        PixelRowJob tail = job;
        tail.destination = destination + 4 * i;
        tail.count = job.count - i;
        tail.xStart = position;
        Bilinear32Scalar(tail);
    }
}

void Bilinear565(const PixelRowJob& job)
{
    const auto* upper = static_cast<const uint8_t*>(job.source);
    const auto* lower = static_cast<const uint8_t*>(job.nextSource);
    auto* destination = static_cast<uint8_t*>(job.destination);
    // Five weight bits here, so 0x8000 becomes 16 of 32; the six-bit green field uses the same
    // weights.
    const uint32_t fy = (job.yFraction & 0xFFFF) >> 11;
    uint32_t position = job.xStart;
    for (uint32_t i = 0; i < job.count; ++i, position += job.xStep) {
        const uint32_t fx = (position & 0xFFFF) >> 11;
        const uint32_t u0 = Load<uint16_t>(upper + 2 * Column(position));
        const uint32_t u1 = Load<uint16_t>(upper + 2 * NextColumn(position));
        const uint32_t l0 = Load<uint16_t>(lower + 2 * Column(position));
        const uint32_t l1 = Load<uint16_t>(lower + 2 * NextColumn(position));
        const uint32_t r = Blend<5>(u0 >> 11, u1 >> 11, l0 >> 11, l1 >> 11, fx, fy);
        const uint32_t g = Blend<5>(u0 >> 5 & 63, u1 >> 5 & 63, l0 >> 5 & 63, l1 >> 5 & 63, fx, fy);
        const uint32_t b = Blend<5>(u0 & 31, u1 & 31, l0 & 31, l1 & 31, fx, fy);
        // No field needs masking, since a blend never exceeds its inputs and so cannot spill into
        // its neighbour.
        Store<uint16_t>(destination + 2 * i, uint16_t(r << 11 | g << 5 | b));
    }
}

// The four nibbles are blended alike and put back at their own shift, so the channel order does
// not matter and one kernel serves both 4444 layouts. Weights have four bits: 15 and 0 at fraction
// 0x8000 give (15 x 8 + 0 x 8) >> 4 = 7.
void Bilinear4444(const PixelRowJob& job)
{
    const auto* upper = static_cast<const uint8_t*>(job.source);
    const auto* lower = static_cast<const uint8_t*>(job.nextSource);
    auto* destination = static_cast<uint8_t*>(job.destination);
    const uint32_t fy = (job.yFraction & 0xFFFF) >> 12;
    uint32_t position = job.xStart;
    for (uint32_t i = 0; i < job.count; ++i, position += job.xStep) {
        const uint32_t fx = (position & 0xFFFF) >> 12;
        const uint32_t u0 = Load<uint16_t>(upper + 2 * Column(position));
        const uint32_t u1 = Load<uint16_t>(upper + 2 * NextColumn(position));
        const uint32_t l0 = Load<uint16_t>(lower + 2 * Column(position));
        const uint32_t l1 = Load<uint16_t>(lower + 2 * NextColumn(position));
        uint32_t word = 0;
        for (uint32_t shift = 0; shift < 16; shift += 4)
            word |= Blend<4>(u0 >> shift & 15, u1 >> shift & 15, l0 >> shift & 15, l1 >> shift & 15, fx, fy)
                    << shift;
        Store<uint16_t>(destination + 2 * i, uint16_t(word));
    }
}

// Float and half channels: Element reads and writes one channel as a float.
struct FloatElement {
    static constexpr uint32_t Bytes = 4;
    static float Read(const uint8_t* p) { return Load<float>(p); }
    static void Write(uint8_t* p, float value) { Store<float>(p, value); }
};
// Halves are widened on reading and narrowed only on writing, so both blends of a channel run in
// float precision.
struct HalfElement {
    static constexpr uint32_t Bytes = 2;
    static float Read(const uint8_t* p)
    {
        float value;
        HalfToFloat(Load<uint16_t>(p), value);
        return value;
    }
    static void Write(uint8_t* p, float value) { Store<uint16_t>(p, FloatToHalf(value)); }
};

template <class Element, uint32_t Channels>
void FloatKernel(const PixelRowJob& job)
{
    constexpr uint32_t PixelBytes = Element::Bytes * Channels;
    const auto* upper = static_cast<const uint8_t*>(job.source);
    const auto* lower = static_cast<const uint8_t*>(job.nextSource);
    auto* destination = static_cast<uint8_t*>(job.destination);
    // Read as a float from the union, so the caller must have stored yWeight; an integer fraction
    // there would be taken as a float's bit pattern.
    const float fy = job.yWeight;
    uint32_t position = job.xStart;
    for (uint32_t i = 0; i < job.count; ++i, position += job.xStep) {
        // Uses all 16 fraction bits and stays below 1: position 0x14000 gives column 1 and weight
        // 0.25.
        const float fx = float(position & 0xFFFF) / 65536.0f;
        const uint32_t x0 = PixelBytes * Column(position), x1 = PixelBytes * NextColumn(position);
        for (uint32_t c = 0; c < Channels; ++c) {
            const uint32_t offset = c * Element::Bytes;
            const float top = Element::Read(upper + x1 + offset) * fx + Element::Read(upper + x0 + offset) * (1 - fx);
            const float bottom =
                Element::Read(lower + x1 + offset) * fx + Element::Read(lower + x0 + offset) * (1 - fx);
            // Nothing is clamped here, so channel values outside 0 to 1 are blended as they are.
            Element::Write(destination + PixelBytes * i + offset, top * (1 - fy) + bottom * fy);
        }
    }
}

}  // namespace

// Gives the same bytes as Bilinear32 one pixel at a time, which lets that kernel hand its odd last
// pixel over without a visible seam.
void Bilinear32Scalar(const PixelRowJob& job)
{
    ByteChannelKernel<4>(job);
}

// Null for sizes other than 1 to 4, so the caller must check before calling, as with the two
// selectors below.
PixelRowFunction Nearest(uint32_t bytesPerPixel)
{
    switch (bytesPerPixel) {
    case 1: return &NearestKernel<1>;
    case 2: return &NearestKernel<2>;
    case 3: return &NearestKernel<3>;
    case 4: return &NearestKernel<4>;
    default: return nullptr;
    }
}

// Layouts that differ only in channel order share a kernel, because each channel is blended
// separately. The packed 16-bit formats need their own, since blending their bytes would mix bits
// of different fields.
PixelRowFunction ByteBilinear(TextureFormatCode format)
{
    switch (format) {
    case 1:
    case PixelRowConverters::GreyFormat: return &ByteChannelKernel<1>;
    case 7: return &Bilinear565;
    case 3:
    case 8: return &ByteChannelKernel<3>;
    case 2:
    case 13: return &Bilinear4444;
    case 4:
    case 5:
    case 14:
    case TextureFormat::ImageViewABGR: return &Bilinear32;
    default: return nullptr;
    }
}

// The kernel follows from element type and channel count alone; 20 and 6 both hold four floats, so
// the place of alpha makes no difference.
PixelRowFunction FloatBilinear(TextureFormatCode format)
{
    switch (format) {
    case 18: return &FloatKernel<FloatElement, 1>;
    case 19: return &FloatKernel<FloatElement, 2>;
    case 23: return &FloatKernel<FloatElement, 3>;
    case 20:
    case 6: return &FloatKernel<FloatElement, 4>;
    case 15: return &FloatKernel<HalfElement, 1>;
    case 16: return &FloatKernel<HalfElement, 2>;
    case 17: return &FloatKernel<HalfElement, 4>;
    default: return nullptr;
    }
}

}  // namespace RowScalingKernels
