#pragma once
// The row converters: leaf functions that convert job.count pixels of one fixed layout into
// another, selected through constant tables so that no loop dispatches on a format per pixel.
//
// Two families take part. The byte family: 5 (ARGB32, its hub), 1000 (ABGR32), 14 (BGRA32),
// 4 (RGBA32), 3 (RGB24), 8 (BGR24), 7 (565), 2 (ARGB4444), 13 (RGBA4444), 1 (A8) and the
// conversion-only grey byte G8 (GreyFormat, never a texture format). Every member converts to
// and from ARGB32 directly; a few other pairs have direct converters too (RGBA32 <-> BGRA32
// among them, for speed: the same bytes as the route through ARGB32), and the rest go
// through ARGB32 in two steps. The float family: 20 (float RGBA, its hub), 6 (float ARGB),
// 23, 19, 18 (float RGB, RG, R) and 17, 16, 15 (half RGBA, RG, R), with a direct converter
// for every ordered pair of distinct members. The hub tables link the float family to ARGB32.
//
// Channel rules: fields widen by bit replication (4 bits x 17, 5 bits v << 3 | v >> 2, 6 bits
// v << 2 | v >> 4) and narrow by keeping their top bits; a missing alpha is opaque; grey is
// the sum of three luminance products (LuminanceWeights). Floats reach a byte clamped to
// [0, 1], x 255 + 0.5 and truncated; bytes reach floats x 1 / 255; a float channel the source
// lacks is 1.0; floats become halves with Half::FromFloat (rounding).
//
// Rows must not overlap. Functions are stateless and may run on any thread.

#include <array>
#include <cstdint>

#include "graphics/image/pixel_row_job.h"
#include "graphics/image/texture_format.h"

namespace PixelRowConverters {

// The grey byte of the byte family; a private code of the conversion engine.
constexpr TextureFormatCode GreyFormat = 1001;
constexpr TextureFormatCode ByteHub = 5;
constexpr TextureFormatCode FloatHub = 20;

// Position in the family's member list, -1 for a format outside it.
int32_t ByteFamilyIndex(TextureFormatCode format);
int32_t FloatFamilyIndex(TextureFormatCode format);
bool IsByteFamily(TextureFormatCode format);
bool IsFloatFamily(TextureFormatCode format);

// Bytes of one pixel of a byte-family member (the grey byte included); 0 outside it.
uint32_t ByteFamilyPixelBytes(TextureFormatCode format);

// The direct converters; null where a pair has none or a format is outside the family.
PixelRowFunction ByteConverter(TextureFormatCode from, TextureFormatCode to);
PixelRowFunction FloatConverter(TextureFormatCode from, TextureFormatCode to);
// ARGB32 into a float-family member, and a float-family member into ARGB32.
PixelRowFunction FromByteHub(TextureFormatCode to);
PixelRowFunction ToByteHub(TextureFormatCode from);

}  // namespace PixelRowConverters

// Grey levels: entry i holds trunc(i x wR), trunc(i x wG), trunc(i x wB) and 0; the grey of
// (r, g, b) is the sum of entry[r][0], entry[g][1] and entry[b][2] modulo 256. Constant data.
namespace LuminanceWeights {

extern const std::array<std::array<uint8_t, 4>, 256> Table;

inline uint8_t Grey(uint8_t red, uint8_t green, uint8_t blue)
{
    return uint8_t(Table[red][0] + Table[green][1] + Table[blue][2]);
}

}  // namespace LuminanceWeights
