/*
 * Answers storage questions about texture format codes through switches and range tests on the
 * code number, with no state that changes between calls. Sizes build upward: pixel bytes give row
 * bytes, a level is either rows or whole blocks, and a chain adds its levels. Each 32-bit size
 * function narrows the result of its 64-bit twin. Constant layout records say where channels sit,
 * and GetLayout hands out pointers to them. The last part turns a usage mode into the four numbers
 * a shader decodes with.
 */
#include "graphics/image/texture_format.h"

#include <algorithm>
#include <cmath>

#include "core/log/report.h"
#include "graphics/graphics_caps.h"
#include "math/color_space.h"

static_assert(TextureFormat::CodeTableSize == GraphicsCapsTextureFormatCount,
              "the capability record's support table covers every texture format code");

namespace {

// A product that does not fit becomes UINT64_MAX, which stays the maximum through later
// multiplications by a nonzero count.
constexpr uint64_t SaturatingMultiply(uint64_t a, uint64_t b)
{
    uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

constexpr uint64_t SaturatingAdd(uint64_t a, uint64_t b)
{
    uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

// A plain cast would turn 2^32 into 0, the answer also given for an invalid size.
constexpr uint32_t Saturate32(uint64_t value)
{
    return value > UINT32_MAX ? UINT32_MAX : uint32_t(value);
}

constexpr bool InRange(int32_t value, int32_t first, int32_t last)
{
    return value >= first && value <= last;
}

// Rounds up, so a partly covered block counts whole: side 5 with blocks of 4 gives (5 + 4 - 1) / 4
// = 2.
constexpr uint64_t BlockCount(int32_t side, int32_t blockSide)
{
    return (uint64_t(side) + uint64_t(blockSide) - 1) / uint64_t(blockSide);
}

constexpr uint64_t Blocks(int32_t width, int32_t height, int32_t blockSide, uint64_t blockBytes)
{
    return SaturatingMultiply(SaturatingMultiply(BlockCount(width, blockSide), BlockCount(height, blockSide)),
                              blockBytes);
}

// Bit-per-pixel rules padded to a minimum footprint, rounded up to whole bytes.
constexpr uint64_t PaddedBits(int32_t width, int32_t height, int32_t minWidth, int32_t minHeight, uint64_t bits)
{
    // Two sides below 2^31 multiply to less than 2^62, so this product needs no saturation. A 4 x
    // 4 level with a 16 x 8 minimum at 2 bits counts 128 pixels, 256 bits and 32 bytes.
    uint64_t pixels = uint64_t(std::max(width, minWidth)) * uint64_t(std::max(height, minHeight));
    return SaturatingAdd(SaturatingMultiply(pixels, bits), 7) / 8;
}

// Narrows the value in three steps until at most a nibble is left for the table. For 300 the 2^8
// test moves it down to 1 and adds 8, and the table adds 0, giving 8. Zero gives 0, the same as 1.
int32_t HighestBitIndex(uint32_t value)
{
    // The 16-entry table holds the highest set bit of a nibble (0 for 0 and 1).
    static constexpr int8_t NibbleHighestBit[16] = {0, 0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3};
    int32_t index = 0;
    if (value >= 1u << 16) {
        value >>= 16;
        index += 16;
    }
    if (value >= 1u << 8) {
        value >>= 8;
        index += 8;
    }
    if (value >= 1u << 4) {
        value >>= 4;
        index += 4;
    }
    return index + NibbleHighestBit[value];
}

constexpr TextureFormatChannel NoChannel = {0, 0, 0};

// Bits(5, 11) gives 0x1F << 11 = 0xF800. Shifting a 32-bit 1 by 32 would be undefined, so a count
// of 32 or more takes the full mask directly.
constexpr TextureFormatChannel Bits(uint32_t count, uint32_t shift)
{
    return {count, shift, count >= 32 ? 0xFFFFFFFFu : ((1u << count) - 1u) << shift};
}

// A float channel at a bit offset that may pass 32: the mask covers the channel's own word.
constexpr TextureFormatChannel FloatAt(uint32_t bitOffset)
{
    return {32, bitOffset, 0xFFFFFFFFu};
}

// A half channel: its mask covers its own 16-bit unit.
constexpr TextureFormatChannel HalfAt(uint32_t bitOffset)
{
    // Offsets 0 and 16 shift the mask into place within the first 32-bit word; 32 and 48 are too
    // large for a 32-bit shift, so they keep 0xFFFF.
    return {16, bitOffset, bitOffset < 32 ? 0xFFFFu << bitOffset : 0xFFFFu};
}

// Byte formats: flags none; 16-bit words: packed; floats: 32-bit; halves: 16-bit.
constexpr TextureFormatLayout Alpha8 = {0, 0, 0, 1, Bits(8, 0), Bits(8, 0), NoChannel, NoChannel, NoChannel};
// Packed 16-bit names list channels from the top bits down: here alpha fills bits 12 to 15 and
// blue bits 0 to 3.
constexpr TextureFormatLayout ARGB4444 = {1, 0, 0, 2, NoChannel, Bits(4, 12), Bits(4, 8), Bits(4, 4), Bits(4, 0)};
// Byte and float names list channels in memory order instead, so red is the first byte here and
// the last in BGR24.
constexpr TextureFormatLayout RGB24 = {0, 0, 0, 3, NoChannel, NoChannel, Bits(8, 0), Bits(8, 8), Bits(8, 16)};
constexpr TextureFormatLayout RGBA32 = {0, 0, 0, 4, NoChannel, Bits(8, 24), Bits(8, 0), Bits(8, 8), Bits(8, 16)};
constexpr TextureFormatLayout ARGB32 = {0, 0, 0, 4, NoChannel, Bits(8, 0), Bits(8, 8), Bits(8, 16), Bits(8, 24)};
constexpr TextureFormatLayout ARGBFloat = {0, 1, 0, 16, NoChannel, FloatAt(0), FloatAt(32), FloatAt(64), FloatAt(96)};
constexpr TextureFormatLayout RGB565 = {1, 0, 0, 2, NoChannel, NoChannel, Bits(5, 11), Bits(6, 5), Bits(5, 0)};
constexpr TextureFormatLayout BGR24 = {0, 0, 0, 3, NoChannel, NoChannel, Bits(8, 16), Bits(8, 8), Bits(8, 0)};
constexpr TextureFormatLayout RGBA4444 = {1, 0, 0, 2, NoChannel, Bits(4, 0), Bits(4, 12), Bits(4, 8), Bits(4, 4)};
constexpr TextureFormatLayout BGRA32 = {0, 0, 0, 4, NoChannel, Bits(8, 24), Bits(8, 16), Bits(8, 8), Bits(8, 0)};
// One-channel formats describe the same bits twice, as the single channel and under a colour
// (alpha in Alpha8), so either view finds the data.
constexpr TextureFormatLayout RHalf = {0, 0, 1, 2, HalfAt(0), NoChannel, HalfAt(0), NoChannel, NoChannel};
constexpr TextureFormatLayout RGHalf = {0, 0, 1, 4, NoChannel, NoChannel, HalfAt(0), HalfAt(16), NoChannel};
constexpr TextureFormatLayout RGBAHalf = {0, 0, 1, 8, NoChannel, HalfAt(48), HalfAt(0), HalfAt(16), HalfAt(32)};
constexpr TextureFormatLayout RFloat = {0, 1, 0, 4, FloatAt(0), NoChannel, FloatAt(0), NoChannel, NoChannel};
constexpr TextureFormatLayout RGFloat = {0, 1, 0, 8, NoChannel, NoChannel, FloatAt(0), FloatAt(32), NoChannel};
constexpr TextureFormatLayout RGBAFloat = {0, 1, 0, 16, NoChannel, FloatAt(96), FloatAt(0), FloatAt(32), FloatAt(64)};
constexpr TextureFormatLayout RGBFloat = {0, 1, 0, 12, NoChannel, NoChannel, FloatAt(0), FloatAt(32), FloatAt(64)};
constexpr TextureFormatLayout ABGR32 = {0, 0, 0, 4, NoChannel, Bits(8, 0), Bits(8, 24), Bits(8, 16), Bits(8, 8)};

}  // namespace

namespace TextureFormat {

// ---- Sizes -------------------------------------------------------------------------------

uint32_t BytesPerPixel(TextureFormatCode format)
{
    // A block-compressed code falls to 0, and that 0 carries on into RowBytes; its storage has to
    // come from the level size functions.
    switch (format) {
    case 1: return 1;
    case 2: case 7: case 13: case 15: case 21: return 2;
    case 3: case 8: return 3;
    // Formats 9 and 22 are stored as four bytes a pixel, like the record they share.
    case 4: case 5: case 9: case 14: case 16: case 18: case 22: case ImageViewABGR: return 4;
    case 17: case 19: return 8;
    case 23: return 12;
    case 6: case 20: return 16;
    // Crunched data (28, 29) is variable-length; its reader sizes it.
    default: return 0;
    }
}

uint64_t RowBytes64(int64_t width, TextureFormatCode format)
{
    // The width is tested before the cast because a negative one would become a huge unsigned
    // number.
    return width < 1 ? 0 : SaturatingMultiply(uint64_t(width), BytesPerPixel(format));
}

uint32_t RowBytes(int32_t width, TextureFormatCode format)
{
    return Saturate32(RowBytes64(width, format));
}

uint64_t LevelSizeInBytes64(int32_t width, int32_t height, TextureFormatCode format)
{
    if (width < 1 || height < 1)
        return 0;
    // Three ways to size a level: whole blocks, bits per pixel over a minimum footprint, and plain
    // rows. A block code left out of these cases would reach the default and come out as 0 bytes,
    // since BytesPerPixel has no size for it.
    switch (format) {
    case 10: case 26: case 35:
        return Blocks(width, height, 4, 8);
    case 11: case 12: case 24: case 25: case 27: case 36: case 48: case 54:
        return Blocks(width, height, 4, 16);
    case 49: case 55: return Blocks(width, height, 5, 16);
    case 50: case 56: return Blocks(width, height, 6, 16);
    case 51: case 57: return Blocks(width, height, 8, 16);
    case 52: case 58: return Blocks(width, height, 10, 16);
    case 53: case 59: return Blocks(width, height, 12, 16);
    case 30: case 31: return PaddedBits(width, height, 16, 8, 2);
    case 32: case 33: return PaddedBits(width, height, 8, 8, 4);
    case 34: case 41: case 42: case 45: case 46: case 60: return PaddedBits(width, height, 4, 4, 4);
    case 43: case 44: case 47: case 61: return PaddedBits(width, height, 4, 4, 8);
    default: return SaturatingMultiply(uint64_t(height), RowBytes64(width, format));
    }
}

uint32_t LevelSizeInBytes(int32_t width, int32_t height, TextureFormatCode format)
{
    return Saturate32(LevelSizeInBytes64(width, height, format));
}

int32_t MipCountForSize(int32_t width, int32_t height, int32_t depth)
{
    // Sides below 1 become 1 before the cast; -1 as unsigned would otherwise have its highest bit
    // at 31. For 256 x 64 x 1 the indices are 8, 6 and 0, giving 9 levels, and no int32 side gives
    // more than 31.
    auto index = [](int32_t side) { return HighestBitIndex(side < 1 ? 1u : uint32_t(side)); };
    return 1 + std::max({index(width), index(height), index(depth)});
}

uint64_t MipLevelSizeInBytes64(int32_t width, int32_t height, TextureFormatCode format, int32_t level)
{
    // This test has to come before the halving, whose clamp to 1 would turn an empty texture into
    // a 1 x 1 one.
    if (width < 1 || height < 1)
        return 0;
    // Shifting a 32-bit side by 31 or more leaves 0, which the clamp below raises to 1.
    int32_t shift = std::clamp(level, 0, 31);
    return LevelSizeInBytes64(std::max(width >> shift, 1), std::max(height >> shift, 1), format);
}

uint32_t MipLevelSizeInBytes(int32_t width, int32_t height, TextureFormatCode format, int32_t level)
{
    return Saturate32(MipLevelSizeInBytes64(width, height, format, level));
}

uint64_t TotalSizeInBytes64(int32_t width, int32_t height, TextureFormatCode format, int32_t mipCount)
{
    if (width < 1 || height < 1 || mipCount < 1)
        return 0;
    // Small levels still pay for a whole block: 4 x 4 with three levels is 64 + 16 + 4 = 84 bytes
    // in format 4, but 8 + 8 + 8 = 24 in format 10.
    uint64_t total = 0;
    for (int32_t level = 0; level < mipCount; ++level) {
        total = SaturatingAdd(total, MipLevelSizeInBytes64(width, height, format, level));
        // Past the last level of the chain every further level is a 1 x 1 level: count the
        // rest at once rather than loop up to two thousand million times.
        if (level >= 31 && level + 1 < mipCount) {
            // Levels 0 to 31 are already in the total here, so a mipCount of 40 leaves 40 - 31 - 1
            // = 8 levels to add.
            uint64_t rest = uint64_t(mipCount - level - 1);
            return SaturatingAdd(total, SaturatingMultiply(rest, LevelSizeInBytes64(1, 1, format)));
        }
    }
    return total;
}

uint32_t TotalSizeInBytes(int32_t width, int32_t height, TextureFormatCode format, int32_t mipCount)
{
    return Saturate32(TotalSizeInBytes64(width, height, format, mipCount));
}

uint64_t FullChainSizeInBytes64(int32_t width, int32_t height, TextureFormatCode format)
{
    return TotalSizeInBytes64(width, height, format, MipCountForSize(width, height, 1));
}

uint32_t FullChainSizeInBytes(int32_t width, int32_t height, TextureFormatCode format)
{
    return Saturate32(FullChainSizeInBytes64(width, height, format));
}

// ---- Families ----------------------------------------------------------------------------

bool IsValid(TextureFormatCode format)
{
    // Code 1000 fails this test although BytesPerPixel and GetLayout know it, since it belongs to
    // image views alone. Codes 37 to 40 are a gap in the numbering.
    return InRange(format, 1, 36) || InRange(format, 41, 61);
}

bool IsCompressed(TextureFormatCode format)
{
    return InRange(format, 10, 12) || InRange(format, 24, 36) || InRange(format, 41, 59);
}

bool HasAlpha(TextureFormatCode format)
{
    switch (format) {
    case 1: case 2: case 4: case 5: case 6: case 9: case 11: case 12: case 13: case 14: case 17:
    case 20: case 25: case 29: case 31: case 33: case 36: case 46: case 47: case 61:
        return true;
    default:
        return InRange(format, 54, 59);
    }
}

bool IsHalf(TextureFormatCode format)
{
    return InRange(format, 15, 17);
}

bool IsFloat(TextureFormatCode format)
{
    return format == 6 || InRange(format, 18, 20) || format == 23;
}

bool IsHighDynamicRange(TextureFormatCode format)
{
    // The halves 15 to 17 and the floats 18 to 20 adjoin, so one range covers them; 6 and 23
    // complete the floats, and 24 is the one compressed code that qualifies.
    return format == 6 || InRange(format, 15, 20) || format == 23 || format == 24;
}

bool HasSoftwareDecoder(TextureFormatCode format)
{
    return InRange(format, 10, 12) || InRange(format, 24, 27);
}

bool IsBC4OrBC5(TextureFormatCode format)
{
    return format == 26 || format == 27;
}

bool IsBC6HOrBC7(TextureFormatCode format)
{
    return format == 24 || format == 25;
}

bool IsCrunched(TextureFormatCode format)
{
    return format == 28 || format == 29;
}

bool IsPair35Or36(TextureFormatCode format)
{
    return format == 35 || format == 36;
}

bool IsPair60Or61(TextureFormatCode format)
{
    return format == 60 || format == 61;
}

bool IsScreenReadTarget(TextureFormatCode format, int32_t rendererKind)
{
    switch (format) {
    case 3: case 4: case 5: case 6: case 17: case 20: return true;
    case 1: return rendererKind == 8 || rendererKind == 11 || rendererKind == 16;
    default: return false;
    }
}

int32_t BlockAlignment(TextureFormatCode format)
{
    bool blocks = InRange(format, 10, 12) || InRange(format, 24, 29) || InRange(format, 34, 36) ||
                  InRange(format, 41, 47);
    // Raising a side to a multiple of 1 leaves it as it is.
    return blocks ? 4 : 1;
}

int32_t MinimumLevelDimension(TextureFormatCode format)
{
    if (format == 30 || format == 31)
        return 16;
    if (format == 32 || format == 33 || format == 60 || format == 61)
        return 8;
    if (InRange(format, 10, 12) || InRange(format, 24, 27) || InRange(format, 34, 36) || InRange(format, 41, 47))
        return 4;
    return 1;
}

// ---- Records and fallbacks ---------------------------------------------------------------

const TextureFormatLayout* GetLayout(TextureFormatCode format)
{
    // Code 4 has no case and reaches its record through the default, as do compressed codes. A
    // record is therefore no sign that pixels can be addressed: check BytesPerPixel, which is 0
    // for compressed codes. The records are constants, so the pointers stay valid for the whole
    // run.
    switch (format) {
    case 1: return &Alpha8;
    case 2: return &ARGB4444;
    case 3: return &RGB24;
    case 5: return &ARGB32;
    case 6: return &ARGBFloat;
    case 7: return &RGB565;
    case 8: return &BGR24;
    case 13: return &RGBA4444;
    case 14: return &BGRA32;
    case 15: return &RHalf;
    case 16: return &RGHalf;
    case 17: return &RGBAHalf;
    case 18: return &RFloat;
    case 19: return &RGFloat;
    case 20: return &RGBAFloat;
    case 23: return &RGBFloat;
    case ImageViewABGR: return &ABGR32;
    default: return &RGBA32;
    }
}

TextureFormatCode DecodedFormatFor(TextureFormatCode format)
{
    constexpr TextureFormatCode HalfRGBA = 17;
    // The capability record is read for format 24 alone. Its values can pass 1, which halves keep
    // and the 8-bit channels of format 4 cannot.
    if (format == 24 && GetGraphicsCaps().SupportsTextureFormat(HalfRGBA))
        return HalfRGBA;
    return 4;
}

void LogFamily(TextureFormatCode format)
{
    const char* family = nullptr;
    if (InRange(format, 10, 12))
        family = "DXT (BC1 to BC3) compressed";
    else if (InRange(format, 30, 33))
        family = "PVRTC compressed";
    else if (format == 34)
        family = "4-bit block compressed (format 34)";
    else if (InRange(format, 35, 36))
        family = "4 x 4 block compressed (formats 35 and 36)";
    else if (InRange(format, 41, 44))
        family = "4 x 4 block compressed (formats 41 to 44)";
    else if (InRange(format, 45, 47))
        family = "4 x 4 block compressed (formats 45 to 47)";
    else if (InRange(format, 48, 59))
        family = "ASTC compressed";
    else if (InRange(format, 28, 29))
        family = "crunched DXT";
    else if (InRange(format, 26, 27))
        family = "BC4 and BC5 compressed";
    else if (InRange(format, 24, 25))
        family = "BC6H and BC7 compressed";
    if (family != nullptr)
        LogInfo("Texture format family: %s", family);
    else
        LogInfo("Texture format family: format %d", int(format));
}

}  // namespace TextureFormat

bool IsRenderTextureDepthFormat(int32_t renderTextureFormat)
{
    return renderTextureFormat == 1 || renderTextureFormat == 3;
}

bool IsRenderTextureHalfFilterFormat(int32_t renderTextureFormat)
{
    // Codes 1 and 3 are also the depth formats above, so the two groups overlap.
    switch (renderTextureFormat) {
    case 1: case 2: case 3: case 13: case 15: return true;
    default: return false;
    }
}

bool IsRenderTextureFloatFilterFormat(int32_t renderTextureFormat)
{
    return renderTextureFormat == 11 || renderTextureFormat == 12 || renderTextureFormat == 14;
}

namespace TextureUsage {

namespace {

constexpr int32_t RangeEncoded = 1;
constexpr int32_t DoubleRange = 2;
constexpr int32_t Directional = 4;
constexpr int32_t DoubleRangeAlternate = 5;
constexpr int32_t RangeEncodedAlternate = 7;

}  // namespace

TextureDecodeValues DecodeValues(int32_t usageMode, bool linear)
{
    switch (usageMode) {
    case RangeEncoded:
    case RangeEncodedAlternate:
        return {linear ? GammaToLinear(RangeScale) : RangeScale, 1, 0, 0};
    case DoubleRange:
    case DoubleRangeAlternate:
        // Double range gives 2 in gamma space and 2 to the power 2.2, about 4.59, in linear space.
        // These two modes are the ones that set the fourth value to 1.
        if (linear)
            return {std::pow(DoubleRangeScale, DoubleRangePower), LinearDoubleRangeSecond, 0, 1};
        return {DoubleRangeScale, 1, 0, 1};
    case Directional:
        return {RangeScale, 1, DirectionalThird, 0};
    default:
        return {1, 1, 0, 0};
    }
}

TextureDecodeValues DecodeValuesWithIntensity(int32_t usageMode, bool linear, int32_t colorSpace, float intensity)
{
    // colorSpace decides this conversion, while linear decides the form of the scale below, so the
    // two may differ. Modes 1 and 7, and linear double range, do not use this value and start from
    // the raw intensity.
    float activeIntensity = colorSpace == ColorSpace::Linear ? GammaToLinear(intensity) : intensity;
    switch (usageMode) {
    case 0:
        return {activeIntensity, 1, 0, 0};
    case RangeEncoded:
    case RangeEncodedAlternate: {
        // The scale goes in before the conversion: intensity 2 gives 10, and it is 10 that is
        // taken to linear space.
        float scaled = intensity * RangeScale;
        return {linear ? GammaToLinear(scaled) : scaled, 1, 0, 0};
    }
    case DoubleRange:
    case DoubleRangeAlternate:
        if (linear)
            return {GammaToLinear(intensity) * std::pow(DoubleRangeScale, DoubleRangePower), LinearDoubleRangeSecond,
                    0, 1};
        return {activeIntensity * DoubleRangeScale, 1, 0, 1};
    case Directional:
        return {RangeScale, 1, DirectionalThird, 0};
    default:
        return {1, 1, 0, 0};
    }
}

}  // namespace TextureUsage
