/*
 * Converts between stored pixels and colours, one pixel or one rectangle at a time, choosing the
 * rule by format code. Addressed reads check the format, bring coordinates into the image with
 * AddressCoordinate and then hand a byte position to ReadPixel; decodable compressed formats go
 * through a decoded region instead. ReadPixel and ReadPixel32 call each other, one for byte
 * formats and the other for float formats, so no format may be delegated in both directions. The
 * premultiplication at the end works on whole 32-bit words through the format's channel masks.
 */
#include "graphics/image/image_pixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>

#include "graphics/image/image_pixels_internal.h"
#include "math/half_float.h"

using namespace ImagePixelRules;

void ImagePixelRules::ReportUnsupportedFormat(const char* function, TextureFormatCode format)
{
    char message[128];
    std::snprintf(message, sizeof(message), "%s: unsupported texture format %d", function, int(format));
    ReportPixelError(message);
}

namespace {

inline void StoreHalves(void* destination, const float* channels, int32_t count)
{
    auto* bytes = static_cast<uint8_t*>(destination);
    // The count picks the leading channels in the order red, green, blue, alpha, so 1 stores red
    // alone and 2 stores red and green.
    for (int32_t index = 0; index < count; ++index)
        Store<uint16_t>(bytes + 2 * index, FloatToHalf(channels[index]));
}

inline void StoreFloats(void* destination, const float* channels, int32_t count)
{
    std::memcpy(destination, channels, sizeof(float) * size_t(count));
}

inline float LoadHalf(const uint8_t* source)
{
    float value = 0.0f;
    HalfToFloat(Load<uint16_t>(source), value);
    return value;
}

// Where pixel (x, y) of a packed image starts; x and y are already addressed.
inline const uint8_t* PixelAt(const void* data, int64_t x, int64_t y, int32_t width, TextureFormatCode format)
{
    // Rows are taken as tightly packed here, unlike in SetPixel, which follows the stride of its
    // view. The arithmetic is 64-bit so that large images do not overflow the offset.
    const int64_t bytesPerPixel = TextureFormat::BytesPerPixel(format);
    return static_cast<const uint8_t*>(data) + y * (int64_t(width) * bytesPerPixel) + x * bytesPerPixel;
}

// Float coordinates of scripts may be huge or NaN: kept inside the 32-bit integer range (the
// upper bound is the largest float below 2^31) so that floor and conversion are defined.
inline float ClampCoordinate(float value)
{
    // NaN is caught first because std::clamp would hand it back: all its comparisons with NaN are
    // false.
    if (std::isnan(value))
        return 0.0f;
    return std::clamp(value, -2147483648.0f, 2147483520.0f);
}

// White marks a pixel that could not be read, either because the format is unsupported or because
// decoding failed. Null data and empty images give a default-constructed colour instead.
const ColorRGBAf UnsupportedColour(1.0f, 1.0f, 1.0f, 1.0f);

// One pixel of a decodable compressed level, from the block that covers it.
ColorRGBAf ReadCompressedPixel(const void* data, int32_t width, int32_t height, TextureFormatCode format, int64_t x,
                               int64_t y)
{
    Image::DecodedRegion region =
        Image::DecodeCompressedRegion(data, width, height, format, int32_t(x), int32_t(y), 1, 1);
    if (region.pixels == nullptr)
        return UnsupportedColour;
    // The decoded block begins at a multiple of 4 in both directions, so the remainders give the
    // place inside it: pixel (6, 5) is at row 1, column 2. Both coordinates must already be
    // addressed, as a negative one would give a negative remainder.
    const int64_t index = (y % 4) * region.width + (x % 4);
    ColorRGBAf colour;
    if (region.isFloat) {
        std::memcpy(&colour, region.pixels + 16 * index, 16);
    } else {
        const uint8_t* pixel = region.pixels + 4 * index;
        colour = ColorRGBAf(float(pixel[0]) / 255.0f, float(pixel[1]) / 255.0f, float(pixel[2]) / 255.0f,
                            float(pixel[3]) / 255.0f);
    }
    Image::FreeDecodedRegion(region);
    return colour;
}

}  // namespace

namespace Image {

// ---- Single pixels -----------------------------------------------------------------------

void WritePixelBytes(void* destination, ColorRGBA32 colour, TextureFormatCode format)
{
    auto* bytes = static_cast<uint8_t*>(destination);
    const uint32_t r = colour.r, g = colour.g, b = colour.b, a = colour.a;
    // Only the half and float formats use these values; they take byte colours as fractions of
    // 255.
    const float scaled[4] = {float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f, float(a) / 255.0f};
    switch (format) {
    case 1: bytes[0] = uint8_t(a); break;
    // Small fields keep the top bits of each byte and drop the rest, so 0x8F is stored as 8.
    // Format 13 holds the same four fields with alpha in the lowest bits instead of the highest.
    case 2: Store<uint16_t>(bytes, uint16_t((a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4)); break;
    case 3: bytes[0] = uint8_t(r); bytes[1] = uint8_t(g); bytes[2] = uint8_t(b); break;
    case 4: bytes[0] = uint8_t(r); bytes[1] = uint8_t(g); bytes[2] = uint8_t(b); bytes[3] = uint8_t(a); break;
    case 5: bytes[0] = uint8_t(a); bytes[1] = uint8_t(r); bytes[2] = uint8_t(g); bytes[3] = uint8_t(b); break;
    // For red 255, green 128 and blue 0 the fields are 31, 32 and 0, which makes the word 0xFC00.
    case 7: Store<uint16_t>(bytes, uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3)); break;
    case 8: bytes[0] = uint8_t(b); bytes[1] = uint8_t(g); bytes[2] = uint8_t(r); break;
    case 13: Store<uint16_t>(bytes, uint16_t((r >> 4) << 12 | (g >> 4) << 8 | (b >> 4) << 4 | a >> 4)); break;
    case 14: bytes[0] = uint8_t(b); bytes[1] = uint8_t(g); bytes[2] = uint8_t(r); bytes[3] = uint8_t(a); break;
    case 15: StoreHalves(bytes, scaled, 1); break;
    case 16: StoreHalves(bytes, scaled, 2); break;
    case 17: StoreHalves(bytes, scaled, 4); break;
    case 18: StoreFloats(bytes, scaled, 1); break;
    case 19: StoreFloats(bytes, scaled, 2); break;
    case 20: StoreFloats(bytes, scaled, 4); break;
    case 23: StoreFloats(bytes, scaled, 3); break;
    case TextureFormat::ImageViewABGR:
        bytes[0] = uint8_t(a); bytes[1] = uint8_t(b); bytes[2] = uint8_t(g); bytes[3] = uint8_t(r);
        break;
    // An unsupported format writes nothing, so the destination keeps its old bytes.
    default: ReportUnsupportedFormat("WritePixelBytes", format); break;
    }
}

void WritePixel(void* destination, const ColorRGBAf& colour, TextureFormatCode format)
{
    auto* bytes = static_cast<uint8_t*>(destination);
    const float channels[4] = {colour.r, colour.g, colour.b, colour.a};
    switch (format) {
    case 3: case 4: case 5: case 8: case 14: case TextureFormat::ImageViewABGR:
        // Formats with whole bytes per channel are rounded once by ToByte and leave the byte order
        // to WritePixelBytes, so each order is written down in one place.
        WritePixelBytes(bytes, ColorRGBA32(ToByte(colour.r), ToByte(colour.g), ToByte(colour.b), ToByte(colour.a)),
                        format);
        break;
    case 1: bytes[0] = ToByte(colour.a); break;
    case 2:
        // The packed formats are quantised straight from the float channels to the field's
        // maximum. Passing through bytes first would round twice and then cut off the low bits.
        Store<uint16_t>(bytes, uint16_t(ToBits(colour.a, 15) << 12 | ToBits(colour.r, 15) << 8 |
                                        ToBits(colour.g, 15) << 4 | ToBits(colour.b, 15)));
        break;
    case 13:
        Store<uint16_t>(bytes, uint16_t(ToBits(colour.r, 15) << 12 | ToBits(colour.g, 15) << 8 |
                                        ToBits(colour.b, 15) << 4 | ToBits(colour.a, 15)));
        break;
    case 7:
        Store<uint16_t>(bytes,
                        uint16_t(ToBits(colour.r, 31) << 11 | ToBits(colour.g, 63) << 5 | ToBits(colour.b, 31)));
        break;
    case 15: StoreHalves(bytes, channels, 1); break;
    case 16: StoreHalves(bytes, channels, 2); break;
    case 17: StoreHalves(bytes, channels, 4); break;
    case 18: StoreFloats(bytes, channels, 1); break;
    case 19: StoreFloats(bytes, channels, 2); break;
    case 20: StoreFloats(bytes, channels, 4); break;
    case 23: StoreFloats(bytes, channels, 3); break;
    case 6: {
        // Format 6 stores alpha in front of the colour; ReadPixel undoes this by taking alpha from
        // offset 0 and red from offset 4.
        const float stored[4] = {colour.a, colour.r, colour.g, colour.b};
        StoreFloats(bytes, stored, 4);
        break;
    }
    default: ReportUnsupportedFormat("WritePixel", format); break;
    }
}

void ReadPixel32(const void* source, TextureFormatCode format, ColorRGBA32& out)
{
    const auto* bytes = static_cast<const uint8_t*>(source);
    switch (format) {
    case 1: out = ColorRGBA32(255, 255, 255, bytes[0]); break;
    case 2: {
        const uint32_t word = Load<uint16_t>(bytes);
        // Multiplying by 17 spreads a four-bit value over the full byte range, 15 to 255 and 8 to
        // 136. The word 0xF840 gives red 136, green 68, blue 0 and alpha 255.
        out = ColorRGBA32(uint8_t((word >> 8 & 15) * 17), uint8_t((word >> 4 & 15) * 17), uint8_t((word & 15) * 17),
                          uint8_t((word >> 12 & 15) * 17));
        break;
    }
    case 13: {
        const uint32_t word = Load<uint16_t>(bytes);
        out = ColorRGBA32(uint8_t((word >> 12 & 15) * 17), uint8_t((word >> 8 & 15) * 17),
                          uint8_t((word >> 4 & 15) * 17), uint8_t((word & 15) * 17));
        break;
    }
    case 3: out = ColorRGBA32(bytes[0], bytes[1], bytes[2], 255); break;
    case 8: out = ColorRGBA32(bytes[2], bytes[1], bytes[0], 255); break;
    case 4: out = ColorRGBA32(bytes[0], bytes[1], bytes[2], bytes[3]); break;
    case 5: out = ColorRGBA32(bytes[1], bytes[2], bytes[3], bytes[0]); break;
    case 14: out = ColorRGBA32(bytes[2], bytes[1], bytes[0], bytes[3]); break;
    case 7: {
        const uint32_t word = Load<uint16_t>(bytes);
        const uint32_t r = word >> 11, g = word >> 5 & 63, b = word & 31;
        // The same bit repetition as in the block reads of format 7. It must stay identical there,
        // or a pixel would depend on which function read it.
        out = ColorRGBA32(uint8_t(r << 3 | r >> 2), uint8_t(g << 2 | g >> 4), uint8_t(b << 3 | b >> 2), 255);
        break;
    }
    case 6: case 15: case 16: case 17: case 18: case 19: case 20: case 23: {
        ColorRGBAf colour;
        // These formats are read as floats and then rounded by ToByte, so channels the format
        // lacks arrive as 1 and become 255.
        ReadPixel(bytes, format, colour);
        out = ColorRGBA32(ToByte(colour.r), ToByte(colour.g), ToByte(colour.b), ToByte(colour.a));
        break;
    }
    // The output colour is left as the caller passed it when the format is not supported.
    default: ReportUnsupportedFormat("ReadPixel32", format); break;
    }
}

void ReadPixel(const void* source, TextureFormatCode format, ColorRGBAf& out)
{
    const auto* bytes = static_cast<const uint8_t*>(source);
    switch (format) {
    case 1: case 3: case 4: case 5: case 8: case 14: {
        ColorRGBA32 colour;
        // The byte order of these formats is known only to ReadPixel32; the float result is its
        // bytes divided by 255.
        ReadPixel32(bytes, format, colour);
        out = ColorRGBAf(float(colour.r) / 255.0f, float(colour.g) / 255.0f, float(colour.b) / 255.0f,
                         float(colour.a) / 255.0f);
        break;
    }
    case 2: {
        const uint32_t word = Load<uint16_t>(bytes);
        constexpr float step = 1.0f / 15.0f;
        out = ColorRGBAf(float(word >> 8 & 15) * step, float(word >> 4 & 15) * step, float(word & 15) * step,
                         float(word >> 12 & 15) * step);
        break;
    }
    case 13: {
        const uint32_t word = Load<uint16_t>(bytes);
        constexpr float step = 1.0f / 15.0f;
        out = ColorRGBAf(float(word >> 12 & 15) * step, float(word >> 8 & 15) * step, float(word >> 4 & 15) * step,
                         float(word & 15) * step);
        break;
    }
    case 7: {
        const uint32_t word = Load<uint16_t>(bytes);
        // The fields are divided by their own maxima without a detour through bytes, exactly as
        // the row loop of the block read does.
        out = ColorRGBAf(float(word >> 11) / 31.0f, float(word >> 5 & 63) / 63.0f, float(word & 31) / 31.0f, 1.0f);
        break;
    }
    case 6:
        out = ColorRGBAf(Load<float>(bytes + 4), Load<float>(bytes + 8), Load<float>(bytes + 12), Load<float>(bytes));
        break;
    // Channels that a format does not store read as 1, alpha included, so a one-channel pixel is
    // opaque with green and blue at full value.
    case 15: out = ColorRGBAf(LoadHalf(bytes), 1.0f, 1.0f, 1.0f); break;
    case 16: out = ColorRGBAf(LoadHalf(bytes), LoadHalf(bytes + 2), 1.0f, 1.0f); break;
    case 17: out = ColorRGBAf(LoadHalf(bytes), LoadHalf(bytes + 2), LoadHalf(bytes + 4), LoadHalf(bytes + 6)); break;
    case 18: out = ColorRGBAf(Load<float>(bytes), 1.0f, 1.0f, 1.0f); break;
    case 19: out = ColorRGBAf(Load<float>(bytes), Load<float>(bytes + 4), 1.0f, 1.0f); break;
    case 20:
        out = ColorRGBAf(Load<float>(bytes), Load<float>(bytes + 4), Load<float>(bytes + 8), Load<float>(bytes + 12));
        break;
    case 23: out = ColorRGBAf(Load<float>(bytes), Load<float>(bytes + 4), Load<float>(bytes + 8), 1.0f); break;
    default: ReportUnsupportedFormat("ReadPixel", format); break;
    }
}

// ---- Addressed pixels --------------------------------------------------------------------

int64_t AddressCoordinate(int64_t coordinate, int32_t size, bool clamp)
{
    if (coordinate >= 0 && coordinate < size)
        return coordinate;
    // An empty side has no valid coordinate. Returning here also keeps the clamp from receiving an
    // upper bound below its lower one and the remainder from dividing by zero.
    if (size < 1)
        return 0;
    if (clamp)
        return std::clamp<int64_t>(coordinate, 0, size - 1);
    // 64 bits: (1 - c / size) x size passes the 32-bit range for coordinates near its ends.
    if (coordinate < 0)
        coordinate += (1 - coordinate / size) * int64_t(size);
    // Negative coordinates have been lifted to zero or above by now, but may still equal or exceed
    // the size. With size 4, -1 becomes 3, while -8 becomes -8 + 3 x 4 = 4 and needs the remainder
    // to reach 0.
    return coordinate % size;
}

void SetPixel(const ImageReference& image, int32_t x, int32_t y, bool clamp, const ColorRGBAf& colour)
{
    if (image.data == nullptr)
        return;
    const int64_t column = AddressCoordinate(x, image.width, clamp);
    const int64_t row = AddressCoordinate(y, image.height, clamp);
    // The view's rowBytes gives the row start, so images with padded rows are written correctly.
    WritePixel(image.data + row * image.rowBytes + column * int64_t(TextureFormat::BytesPerPixel(image.format)),
               colour, image.format);
}

ColorRGBAf GetPixel(const void* data, int32_t width, int32_t height, TextureFormatCode format, bool clamp, int32_t x,
                    int32_t y)
{
    if (data == nullptr || width <= 0 || height <= 0)
        return ColorRGBAf();
    // Decodable formats are taken out first, since the next test refuses whatever is still
    // compressed.
    if (TextureFormat::HasSoftwareDecoder(format))
        return ReadCompressedPixel(data, width, height, format, AddressCoordinate(x, width, clamp),
                                   AddressCoordinate(y, height, clamp));
    if (TextureFormat::IsCompressed(format) || !IsReadable(format)) {
        ReportUnsupportedFormat("GetPixel", format);
        return UnsupportedColour;
    }
    ColorRGBAf colour;
    ReadPixel(PixelAt(data, AddressCoordinate(x, width, clamp), AddressCoordinate(y, height, clamp), width, format),
              format, colour);
    return colour;
}

ColorRGBAf GetPixelBilinear(const void* data, int32_t width, int32_t height, TextureFormatCode format, bool clamp,
                            float u, float v)
{
    if (data == nullptr || width <= 0 || height <= 0)
        return ColorRGBAf();
    const bool decodable = TextureFormat::HasSoftwareDecoder(format);
    if (!decodable && (TextureFormat::IsCompressed(format) || !IsReadable(format))) {
        ReportUnsupportedFormat("GetPixelBilinear", format);
        return UnsupportedColour;
    }
    // No half-pixel offset is applied: whole values of u x width fall exactly on a pixel. With
    // width 4, u = 0.5 gives pixel 2 alone and u = 0.375 gives x = 1.5, an even mix of pixels 1
    // and 2.
    const float x = ClampCoordinate(u * float(width));
    const float y = ClampCoordinate(v * float(height));
    const float floorX = std::floor(x);
    const float floorY = std::floor(y);
    // Taking the fraction from the floor keeps the weight from going negative left of the image: x
    // = -0.25 gives floor -1 and fraction 0.75, so pixel 0 weighs more than its left neighbour.
    const float fx = x - floorX;
    const float fy = y - floorY;
    const auto blend = [fx, fy](float c00, float c10, float c01, float c11) {
        // Mixes along x within each of the two rows, then between the rows along y. The arguments
        // run upper-left, upper-right, lower-left, lower-right in storage order.
        return ((1.0f - fx) * c00 + fx * c10) * (1.0f - fy) + ((1.0f - fx) * c01 + fx * c11) * fy;
    };
    if (decodable) {
        const int64_t ix = int64_t(floorX), iy = int64_t(floorY);
        ColorRGBAf s[4];
        // When all four pixels lie inside, one 2 x 2 read decodes them together. At an edge a
        // neighbour may wrap to the opposite side, where no single rectangle covers the four, so
        // each is addressed and decoded by itself.
        if (ix >= 0 && ix + 1 < width && iy >= 0 && iy + 1 < height) {
            GetPixels(data, width, height, format, int32_t(ix), int32_t(iy), 2, 2, s);
        } else {
            for (int i = 0; i < 4; ++i)
                s[i] = ReadCompressedPixel(data, width, height, format, AddressCoordinate(ix + i % 2, width, clamp),
                                           AddressCoordinate(iy + i / 2, height, clamp));
        }
        return ColorRGBAf(blend(s[0].r, s[1].r, s[2].r, s[3].r), blend(s[0].g, s[1].g, s[2].g, s[3].g),
                          blend(s[0].b, s[1].b, s[2].b, s[3].b), blend(s[0].a, s[1].a, s[2].a, s[3].a));
    }
    const int64_t x0 = AddressCoordinate(int64_t(floorX), width, clamp);
    // Each neighbour is addressed separately from the first pixel. Beyond the last column it
    // becomes column 0 when wrapping, and the last column again when clamping.
    const int64_t x1 = AddressCoordinate(int64_t(floorX) + 1, width, clamp);
    const int64_t y0 = AddressCoordinate(int64_t(floorY), height, clamp);
    const int64_t y1 = AddressCoordinate(int64_t(floorY) + 1, height, clamp);
    ColorRGBAf s00, s10, s01, s11;
    ReadPixel(PixelAt(data, x0, y0, width, format), format, s00);
    ReadPixel(PixelAt(data, x1, y0, width, format), format, s10);
    ReadPixel(PixelAt(data, x0, y1, width, format), format, s01);
    ReadPixel(PixelAt(data, x1, y1, width, format), format, s11);
    return ColorRGBAf(blend(s00.r, s10.r, s01.r, s11.r), blend(s00.g, s10.g, s01.g, s11.g),
                      blend(s00.b, s10.b, s01.b, s11.b), blend(s00.a, s10.a, s01.a, s11.a));
}

// ---- Block writes ------------------------------------------------------------------------

bool SetPixels(void* data, int32_t width, int32_t height, TextureFormatCode format, int32_t x, int32_t y,
               int32_t blockWidth, int32_t blockHeight, int32_t colourCount, const ColorRGBAf* colours)
{
    // All checks come before the first write, so a false result means that the image is unchanged.
    if (data == nullptr)
        return false;
    if (TextureFormat::IsCompressed(format)) {
        ReportPixelError("SetPixels: cannot write to a compressed texture format");
        return false;
    }
    if (blockWidth < 1 || blockHeight < 1) {
        ReportPixelError("SetPixels: invalid block size");
        return false;
    }
    const int64_t pixelCount = int64_t(blockWidth) * blockHeight;
    // The product is formed in 64 bits, since 46341 x 46341 already exceeds the 32-bit limit.
    // Surplus colours are allowed and ignored.
    if (pixelCount > INT32_MAX || colours == nullptr || colourCount < pixelCount) {
        ReportPixelError("SetPixels: not enough colours for the block");
        return false;
    }
    if (x < 0 || y < 0 || int64_t(x) + blockWidth > width || int64_t(y) + blockHeight > height) {
        ReportPixelError("SetPixels: rectangle out of bounds");
        return false;
    }
    switch (format) {
    // The list is narrower than what WritePixel can store: formats such as 2, 13 and 14 are
    // refused. Each code in it has a case in WritePixel, so the loop cannot stop at an unsupported
    // format halfway.
    case 1: case 3: case 4: case 5: case 7: case 15: case 16: case 17: case 18: case 19: case 20: break;
    default: ReportUnsupportedFormat("SetPixels", format); return false;
    }
    const int64_t bytesPerPixel = TextureFormat::BytesPerPixel(format);
    const int64_t rowBytes = int64_t(width) * bytesPerPixel;
    for (int32_t row = 0; row < blockHeight; ++row) {
        uint8_t* pixel = static_cast<uint8_t*>(data) + (int64_t(y) + row) * rowBytes + int64_t(x) * bytesPerPixel;
        // The colours are consumed row by row without gaps, so the array is laid out by the
        // block's width and not by the image's.
        for (int32_t column = 0; column < blockWidth; ++column, pixel += bytesPerPixel)
            WritePixel(pixel, *colours++, format);
    }
    return true;
}

}  // namespace Image

// ---- Premultiplication -------------------------------------------------------------------

void PremultiplyAndOpaque(void* pixels, int32_t columns, int32_t rows, int32_t rowStep, TextureFormatCode format,
                          float factor)
{
    if (pixels == nullptr || columns <= 0 || rows <= 0)
        return;
    const TextureFormatLayout& layout = *TextureFormat::GetLayout(format);
    // The loop loads and stores one 32-bit word per pixel and treats each channel as a byte within
    // it, which holds only for unswapped four-byte formats with four channels of 8 bits.
    const bool packedBytes = ImageReference::IsValidImage(1, 1, format) && TextureFormat::BytesPerPixel(format) == 4 &&
                             layout.bytesPerPixel == 4 && !layout.swap16BitChannels && !layout.swap32BitChannels &&
                             layout.alpha.bitCount == 8 && layout.red.bitCount == 8 && layout.green.bitCount == 8 &&
                             layout.blue.bitCount == 8;
    if (!packedBytes) {
        ReportUnsupportedFormat("PremultiplyAndOpaque", format);
        return;
    }
    const TextureFormatChannel* const colourChannels[3] = {&layout.red, &layout.green, &layout.blue};
    for (int32_t row = 0; row < rows; ++row) {
        // The step is in bytes and may exceed the four bytes per column, in which case the padding
        // between rows is not touched.
        uint8_t* pixel = static_cast<uint8_t*>(pixels) + int64_t(row) * rowStep;
        for (int32_t column = 0; column < columns; ++column, pixel += 4) {
            const uint32_t word = Load<uint32_t>(pixel);
            const float alpha = float((word & layout.alpha.mask) >> layout.alpha.shift);
            // The result starts with all alpha bits set, which makes the pixel opaque. The
            // original alpha has been read out beforehand and lives on only in the scaled colours.
            uint32_t result = layout.alpha.mask;
            for (const TextureFormatChannel* channel : colourChannels) {
                // The divisor is 2 x 255, so factor 2 gives plain premultiplication and factor 1
                // half of it. For channel 200, alpha 128 and factor 2 the value is 51200 / 510,
                // about 100.4, stored as 100.
                const float value = float((word & channel->mask) >> channel->shift) * factor * alpha / 510.0f;
                // Capping at 255 keeps a large factor from spilling into the neighbouring channel.
                // The test for a positive value sends negative results and NaN to 0, which the
                // integer conversion could not take.
                const uint32_t scaled = value > 0.0f ? uint32_t(std::min(value, 255.0f)) : 0u;
                result |= scaled << channel->shift;
            }
            Store<uint32_t>(pixel, result);
        }
    }
}
