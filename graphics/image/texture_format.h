#pragma once
// Texture formats: the numbering every texture, image view and pixel buffer carries, the
// per-format storage facts, the family predicates, the size arithmetic of one mip level and of
// mip chains, and the per-format layout record that conversion code reads.
//
// Everything here is pure and may be called from any thread; only DecodedFormatFor reads the
// capability record. No function reports anything: an unlisted code is false for every
// predicate, has 0 bytes per pixel and shares the layout record of format 4.
//
// Sizes: the 32-bit size functions are the stored-file and caller-facing forms. Level and
// chain sizes can pass 2^32 (16384 x 16384 in a 16-byte format is exactly 2^32), so every
// size is computed in 64 bits, saturating at UINT64_MAX, and the 32-bit forms saturate at
// UINT32_MAX instead of wrapping to a small number that an overflow test would accept.

#include <cstdint>

// A format code. 0 is no format; 1 to 36 and 41 to 61 are texture formats; 1000 is a byte
// order that only image views accept.
using TextureFormatCode = int32_t;

// One channel of a pixel read as a little-endian integer; bitCount 0 when the format lacks it.
struct TextureFormatChannel {
    uint32_t bitCount;
    uint32_t shift;
    uint32_t mask;
};

// How rows of a format are swapped between byte orders and where its channels sit. The flags
// are exclusive: at most one is set, and byte formats (one byte per channel) set none.
struct TextureFormatLayout {
    // Pixels are one packed integer of bytesPerPixel bytes, swapped as a whole.
    uint8_t swapPackedPixels;
    // Channels are 32-bit floats, swapped in 32-bit units.
    uint8_t swap32BitChannels;
    // Channels are halves, swapped in 16-bit units.
    uint8_t swap16BitChannels;
    uint32_t bytesPerPixel;
    // The single channel of one-channel formats, then alpha, red, green and blue. Channels wider
    // than 32 bits of offset (the float formats) give their bit offset in shift.
    TextureFormatChannel single;
    TextureFormatChannel alpha;
    TextureFormatChannel red;
    TextureFormatChannel green;
    TextureFormatChannel blue;
};

namespace TextureFormat {

constexpr TextureFormatCode None = 0;
constexpr TextureFormatCode ImageViewABGR = 1000;
// The per-format support table of the capability record covers codes 0 to this - 1.
constexpr int32_t CodeTableSize = 62;

// ---- Sizes -------------------------------------------------------------------------------

// Bytes of one pixel; 0 for every code without a per-pixel size (compressed codes among them).
uint32_t BytesPerPixel(TextureFormatCode format);
// width x BytesPerPixel; 0 for a width below 1, UINT32_MAX when the product does not fit.
uint32_t RowBytes(int32_t width, TextureFormatCode format);
uint64_t RowBytes64(int64_t width, TextureFormatCode format);

// Bytes of one mip level; 0 when width or height is below 1.
uint32_t LevelSizeInBytes(int32_t width, int32_t height, TextureFormatCode format);
uint64_t LevelSizeInBytes64(int32_t width, int32_t height, TextureFormatCode format);
// 1 + the index of the highest set bit of the largest of the three values (values below 1
// count as 1).
int32_t MipCountForSize(int32_t width, int32_t height, int32_t depth);
// The sum of mipCount levels, each side halved per level and kept at least 1; 0 when width or
// height is below 1 or mipCount below 1.
uint32_t TotalSizeInBytes(int32_t width, int32_t height, TextureFormatCode format, int32_t mipCount);
uint64_t TotalSizeInBytes64(int32_t width, int32_t height, TextureFormatCode format, int32_t mipCount);
// TotalSizeInBytes with MipCountForSize(width, height, 1) levels.
uint32_t FullChainSizeInBytes(int32_t width, int32_t height, TextureFormatCode format);
uint64_t FullChainSizeInBytes64(int32_t width, int32_t height, TextureFormatCode format);
// The size of level `level` of the chain (a level below 0 counts as 0).
uint32_t MipLevelSizeInBytes(int32_t width, int32_t height, TextureFormatCode format, int32_t level);
uint64_t MipLevelSizeInBytes64(int32_t width, int32_t height, TextureFormatCode format, int32_t level);

// ---- Families ----------------------------------------------------------------------------

bool IsValid(TextureFormatCode format);
bool IsCompressed(TextureFormatCode format);
bool HasAlpha(TextureFormatCode format);
bool IsHalf(TextureFormatCode format);
bool IsFloat(TextureFormatCode format);
bool IsHighDynamicRange(TextureFormatCode format);
bool HasSoftwareDecoder(TextureFormatCode format);
bool IsBC4OrBC5(TextureFormatCode format);
bool IsBC6HOrBC7(TextureFormatCode format);
bool IsCrunched(TextureFormatCode format);
bool IsPair35Or36(TextureFormatCode format);
bool IsPair60Or61(TextureFormatCode format);

// Whether pixels read back from the current render target may be stored in this format; for
// the alpha-only format 1 that depends on the renderer kind of the current device.
bool IsScreenReadTarget(TextureFormatCode format, int32_t rendererKind);

// Texture sides are raised to a multiple of this.
int32_t BlockAlignment(TextureFormatCode format);
// The side below which a decoded mip level is padded.
int32_t MinimumLevelDimension(TextureFormatCode format);

// ---- Records and fallbacks ---------------------------------------------------------------

// Never null; codes without a record of their own share the record of format 4.
const TextureFormatLayout* GetLayout(TextureFormatCode format);

// The uncompressed format a software decode produces for upload: 17 for format 24 when the
// device supports 17, otherwise 4.
TextureFormatCode DecodedFormatFor(TextureFormatCode format);

// One informational line naming the family of the code.
void LogFamily(TextureFormatCode format);

}  // namespace TextureFormat

// Render-texture colour-format groups; these take the render-texture colour-format numbering,
// not texture format codes.
bool IsRenderTextureDepthFormat(int32_t renderTextureFormat);
// Filterable only when the device reports half-precision filtering.
bool IsRenderTextureHalfFilterFormat(int32_t renderTextureFormat);
// Filterable only when the device reports float filtering.
bool IsRenderTextureFloatFilterFormat(int32_t renderTextureFormat);

// The four values shaders use to decode a texture of a usage mode.
struct TextureDecodeValues {
    float x;
    float y;
    float z;
    float w;
};

namespace TextureUsage {

// The range a range-encoded colour (modes 1 and 7, and mode 4's first value) is scaled by.
constexpr float RangeScale = 5.0f;
// The scale of double-range colours (modes 2 and 5) in gamma space.
constexpr float DoubleRangeScale = 2.0f;
// The power that takes the double-range scale to linear space.
constexpr float DoubleRangePower = 2.2f;
// The second value of modes 2 and 5 in linear space.
constexpr float LinearDoubleRangeSecond = 1.0f;
// The third value of mode 4.
constexpr float DirectionalThird = 2.2f;

TextureDecodeValues DecodeValues(int32_t usageMode, bool linear);
// colorSpace is a ColorSpace value: the intensity is taken to linear space when it is Linear.
TextureDecodeValues DecodeValuesWithIntensity(int32_t usageMode, bool linear, int32_t colorSpace, float intensity);

}  // namespace TextureUsage
