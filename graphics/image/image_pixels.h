#pragma once
// Pixel access by format: single pixels read and written as 8-bit or float colours, pixels
// addressed in an image with clamp or repeat, and rectangular blocks read and written.
//
// Colours: ColorRGBAf (four floats) and ColorRGBA32 (bytes r, g, b, a in memory order).
// Addressed access takes an image as data, width, height and format with packed rows
// (row bytes = RowBytes(width)); the caller guarantees the bytes are there. Outside
// coordinates (they may come from scripts) are addressed in 64 bits and float coordinates
// are clamped to the integer range, NaN as 0, before they become integers.
//
// Failure: an unsupported format is reported as an error and leaves the destination as it
// was; the block functions answer false. Null data does nothing and answers false, and
// GetPixel and GetPixelBilinear of an image without pixels answer a zero colour, without a
// report. Block-compressed data with a software decoder (10 to 12, 24 to 27) is read by
// decoding the 4 x 4 blocks that cover the request; other compressed formats are reported as
// unsupported, with the colour (1, 1, 1, 1).
//
// No state; any thread, on memory the caller owns.

#include <cstdint>

#include "graphics/image/image_reference.h"
#include "math/color.h"

namespace Image {

// ---- Single pixels -----------------------------------------------------------------------

// Formats 1, 2, 3, 4, 5, 7, 8, 13, 14, 15 to 20, 23 and 1000.
void WritePixelBytes(void* destination, ColorRGBA32 colour, TextureFormatCode format);
// Formats 1 to 8, 13 to 20, 23 and 1000. Channels are clamped to [0, 1] (NaN as 0) for the
// integer formats; half formats convert with FloatToHalf, float formats store as given.
void WritePixel(void* destination, const ColorRGBAf& colour, TextureFormatCode format);
// Formats 1 to 8, 13 to 20 and 23.
void ReadPixel32(const void* source, TextureFormatCode format, ColorRGBA32& out);
// Formats 1 to 8, 13 to 20 and 23.
void ReadPixel(const void* source, TextureFormatCode format, ColorRGBAf& out);

// ---- Addressed pixels --------------------------------------------------------------------

// Where a coordinate outside [0, size) lands: clamped to the edge, or repeated so that -1
// addresses size - 1. A size below 1 addresses 0.
int64_t AddressCoordinate(int64_t coordinate, int32_t size, bool clamp);

// Writes one pixel of the view, addressed as above.
void SetPixel(const ImageReference& image, int32_t x, int32_t y, bool clamp, const ColorRGBAf& colour);
ColorRGBAf GetPixel(const void* data, int32_t width, int32_t height, TextureFormatCode format, bool clamp,
                    int32_t x, int32_t y);
// The bilinear blend at (u x width, v x height) of the four pixels around it.
ColorRGBAf GetPixelBilinear(const void* data, int32_t width, int32_t height, TextureFormatCode format, bool clamp,
                            float u, float v);

// ---- Blocks ------------------------------------------------------------------------------

// Writes blockWidth x blockHeight colours, row-major, at (x, y). Refused, in this order of
// checks and before anything is written: a compressed format, a block side below 1, fewer
// colours than the block holds, a block not wholly inside the image, and a format other
// than 1, 3, 4, 5, 7 and 15 to 20.
bool SetPixels(void* data, int32_t width, int32_t height, TextureFormatCode format, int32_t x, int32_t y,
               int32_t blockWidth, int32_t blockHeight, int32_t colourCount, const ColorRGBAf* colours);
// Reads blockWidth x blockHeight pixels, row-major, into out. Refused: a block side below 1,
// a block not wholly inside the image (one report, naming the last failing bound), and a
// format other than 1, 3, 4, 5, 7, 14, 17 and 20.
bool GetPixels(const void* data, int32_t width, int32_t height, TextureFormatCode format, int32_t x, int32_t y,
               int32_t blockWidth, int32_t blockHeight, ColorRGBAf* out);
bool GetPixels32(const void* data, int32_t width, int32_t height, TextureFormatCode format, int32_t x, int32_t y,
                 int32_t blockWidth, int32_t blockHeight, ColorRGBA32* out);

// The decoded blocks covering a rectangle of a compressed level: 4-aligned, in format 20
// (float RGBA) for BC6H and 8-bit RGBA otherwise. pixels is null when the format has no
// decoder or the rectangle does not lie inside the level (reported); free it with
// FreeDecodedRegion.
struct DecodedRegion {
    uint8_t* pixels = nullptr;
    int32_t blockSide = 4;
    // Region size in pixels; (x0, y0) of the image is its pixel (0, 0).
    int32_t width = 0;
    int32_t height = 0;
    int32_t x0 = 0;
    int32_t y0 = 0;
    bool isFloat = false;
};
DecodedRegion DecodeCompressedRegion(const void* data, int32_t width, int32_t height, TextureFormatCode format,
                                     int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight);
void FreeDecodedRegion(DecodedRegion& region);

}  // namespace Image

// Premultiplies packed 32-bit pixels with 8-bit channels (formats 4, 5, 14 and 1000) in place,
// through the format's layout: each colour channel becomes channel x factor x alpha / 510,
// capped at 255 (a negative or NaN product gives 0), and alpha becomes 255. rowStep is the
// distance between rows in bytes. Other formats are refused with an error.
void PremultiplyAndOpaque(void* pixels, int32_t columns, int32_t rows, int32_t rowStep, TextureFormatCode format,
                          float factor);
