// The level loop: ceil(w / 4) x ceil(h / 4) blocks, each decoded into 16 pixels and stored
// at its place in the destination.

#include "graphics/image/block_decoders.h"

#include <cstring>

#include "graphics/image/image_pixels_internal.h"
#include "math/half_float.h"

namespace BlockDecoders {

// Zero doubles as the answer "not decodable" for CanDecode and DecodeBlocks, so a size listed here
// commits DecodeBlocks to decoding that format.
uint32_t BlockBytes(TextureFormatCode format)
{
    switch (format) {
    case 10:
    case 26: return 8;
    case 11:
    case 12:
    case 24:
    case 25:
    case 27: return 16;
    default: return 0;
    }
}

bool CanDecode(TextureFormatCode format)
{
    return BlockBytes(format) != 0;
}

}  // namespace BlockDecoders

namespace {

using namespace BlockDecoders;

using BlockFunction = void (*)(const uint8_t*, uint8_t*);

// Format 24 is left out on purpose of the byte path: DecodeBlocks takes a null result for a format
// with a block size to mean BC6H. Any other format given a size in BlockBytes needs its case here
// too.
BlockFunction ByteDecoder(TextureFormatCode format)
{
    switch (format) {
    case 10: return &DecodeDXT1Block;
    case 11: return &DecodeDXT3Block;
    case 12: return &DecodeDXT5Block;
    case 25: return &DecodeBC7Block;
    case 26: return &DecodeBC4Block;
    case 27: return &DecodeBC5Block;
    default: return nullptr;
    }
}

// This is the pixel stride DecodeBlocks steps by, so it must equal the number of bytes
// StoreBc6hPixel writes for the same output format.
uint32_t Bc6hPixelBytes(TextureFormatCode outputFormat)
{
    return outputFormat == 17 ? 8 : outputFormat == 20 ? 16 : 4;
}

void StoreBc6hPixel(const uint16_t* rgb, TextureFormatCode outputFormat, uint8_t* out)
{
    if (outputFormat == 17) {
        // 0x3C00 is 1.0 as a half, so the decoded bits are copied without a trip through float.
        const uint16_t halves[4] = {rgb[0], rgb[1], rgb[2], 0x3C00};
        std::memcpy(out, halves, 8);
        return;
    }
    float floats[4] = {0, 0, 0, 1.0f};
    for (int c = 0; c < 3; ++c)
        HalfToFloat(rgb[c], floats[c]);
    if (outputFormat == 20) {
        std::memcpy(out, floats, 16);
        return;
    }
    // Output formats other than 17 and 20 end up here as four bytes, with alpha 1.0 going through
    // the same conversion as the colours.
    for (int c = 0; c < 4; ++c)
        out[c] = ImagePixelRules::ToByte(floats[c]);
}

}  // namespace

bool DecodeBlocks(TextureFormatCode format, TextureFormatCode outputFormat, int32_t width, int32_t height,
                  const void* source, int32_t pitch, void* destination)
{
    const uint32_t blockBytes = BlockBytes(format);
    if (blockBytes == 0)
        return false;
    // Rounds up to whole blocks, so a width of 5 gives 2 columns. Widening to 64 bits first keeps
    // the + 3 from overflowing.
    const int64_t columns = (int64_t(width) + 3) / 4, rows = (int64_t(height) + 3) / 4;
    const auto* block = static_cast<const uint8_t*>(source);
    const BlockFunction decode = ByteDecoder(format);
    const uint32_t pixelBytes = format == 24 ? Bc6hPixelBytes(outputFormat) : 4;
    const int64_t rowBytes = int64_t(pitch) * pixelBytes;
    for (int64_t blockRow = 0; blockRow < rows; ++blockRow) {
        uint8_t* rowStart = static_cast<uint8_t*>(destination) + blockRow * 4 * rowBytes;
        // The block pointer runs on across block rows and is never reset, so the source must be
        // tightly packed; pitch applies to the destination alone.
        for (int64_t column = 0; column < columns; ++column, block += blockBytes) {
            uint8_t* origin = rowStart + column * 4 * pixelBytes;
            if (decode != nullptr) {
                // Decoding goes through a packed 4 x 4 buffer because the block functions know
                // nothing of pitch; its 16-byte rows are then spread out at rowBytes.
                uint8_t pixels[64];
                decode(block, pixels);
                for (int y = 0; y < 4; ++y)
                    std::memcpy(origin + y * rowBytes, pixels + 16 * y, 16);
            } else {
                uint16_t rgb[48];
                DecodeBC6HBlock(block, rgb);
                for (int pixel = 0; pixel < 16; ++pixel)
                    StoreBc6hPixel(rgb + 3 * pixel, outputFormat,
                                   origin + (pixel / 4) * rowBytes + (pixel % 4) * int64_t(pixelBytes));
            }
        }
    }
    return true;
}

bool DecodeImageBlocks(TextureFormatCode format, TextureFormatCode outputFormat, int32_t width, int32_t height,
                       int32_t, const void* source, int32_t pitch, int32_t, void* destination)
{
    return DecodeBlocks(format, outputFormat, width, height, source, pitch, destination);
}
