// The DXT family and BC4/BC5: a four-entry colour palette or an eight-entry value table per
// block, then only table reads per pixel.

#include <cstring>

#include "graphics/image/block_decoders.h"

namespace BlockDecoders {
namespace {

// Assembling the value from bytes makes it little-endian on any host and needs no alignment of the
// block.
uint32_t Word(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

// Splits a 5-6-5 colour and refills the low bits from the top ones, so full intensity reaches 255:
// red 31 gives 248 | 7.
void ExpandEndpoint(uint32_t colour, uint8_t* out)
{
    const uint32_t r = colour >> 11, g = colour >> 5 & 63, b = colour & 31;
    out[0] = uint8_t(r << 3 | r >> 2);
    out[1] = uint8_t(g << 2 | g >> 4);
    out[2] = uint8_t(b << 3 | b >> 2);
    out[3] = 255;
}

// The colour half of DXT1, DXT3 and DXT5: four-colour mode when colour 0 > colour 1, else
// three colours and transparent black.
void DecodeColourBlock(const uint8_t* block, uint8_t* rgba)
{
    uint8_t palette[4][4];
    const uint32_t c0 = Word(block), c1 = Word(block + 2);
    ExpandEndpoint(c0, palette[0]);
    ExpandEndpoint(c1, palette[1]);
    for (int c = 0; c < 3; ++c) {
        const uint32_t a = palette[0][c], b = palette[1][c];
        // The raw 16-bit words are compared, not the expanded colours, and equal words take the
        // else branch. For channel values 255 and 0 the first branch gives 170 and 85, the second
        // 127 and 0.
        if (c0 > c1) {
            palette[2][c] = uint8_t((2 * a + b) / 3);
            palette[3][c] = uint8_t((a + 2 * b) / 3);
        } else {
            palette[2][c] = uint8_t((a + b) >> 1);
            palette[3][c] = 0;
        }
    }
    palette[2][3] = 255;
    palette[3][3] = c0 > c1 ? 255 : 0;
    for (int pixel = 0; pixel < 16; ++pixel) {
        // Each row of pixels has one index byte, with the leftmost pixel in the lowest two bits.
        const uint32_t index = block[4 + pixel / 4] >> (2 * (pixel % 4)) & 3;
        std::memcpy(rgba + 4 * pixel, palette[index], 4);
    }
}

// The eight values of an alpha-layout block and each pixel's 3-bit index into them.
void AlphaValues(const uint8_t* block, uint8_t values[8], uint8_t indices[16])
{
    const uint32_t a0 = block[0], a1 = block[1];
    values[0] = uint8_t(a0);
    values[1] = uint8_t(a1);
    // The order of the two stored values picks the layout. 255 then 0 gives six steps between
    // them, the first (6 * 255 + 3) / 7 = 219. 0 then 255 gives four steps, the first (255 + 2) /
    // 5 = 51, plus fixed 0 and 255. Equal values use the second layout.
    if (a0 > a1) {
        for (uint32_t i = 1; i < 7; ++i)
            values[i + 1] = uint8_t(((7 - i) * a0 + i * a1 + 3) / 7);
    } else {
        for (uint32_t i = 1; i < 5; ++i)
            values[i + 1] = uint8_t(((5 - i) * a0 + i * a1 + 2) / 5);
        values[6] = 0;
        values[7] = 255;
    }
    // The 48 index bits are gathered into one integer because 3-bit indices cross byte boundaries;
    // pixel 2 occupies bits 6 to 8.
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= uint64_t(block[2 + i]) << (8 * i);
    for (int pixel = 0; pixel < 16; ++pixel)
        indices[pixel] = uint8_t(bits >> (3 * pixel) & 7);
}

}  // namespace

void DecodeDXT1Block(const uint8_t* block, uint8_t* rgba)
{
    DecodeColourBlock(block, rgba);
}

// The colour half sits in the last 8 bytes and must be decoded first, since it writes alpha as
// well. Each 4-bit alpha then replaces that, low nibble first, and times 17 maps 15 to 255 and 8
// to 136.
void DecodeDXT3Block(const uint8_t* block, uint8_t* rgba)
{
    DecodeColourBlock(block + 8, rgba);
    for (int pixel = 0; pixel < 16; ++pixel)
        rgba[4 * pixel + 3] = uint8_t((block[pixel / 2] >> (4 * (pixel % 2)) & 15) * 17);
}

// As in DXT3, alpha is written after the colour half, which would otherwise overwrite it.
void DecodeDXT5Block(const uint8_t* block, uint8_t* rgba)
{
    DecodeColourBlock(block + 8, rgba);
    uint8_t values[8], indices[16];
    AlphaValues(block, values, indices);
    for (int pixel = 0; pixel < 16; ++pixel)
        rgba[4 * pixel + 3] = values[indices[pixel]];
}

void DecodeBC4Block(const uint8_t* block, uint8_t* rgba)
{
    uint8_t values[8], indices[16];
    AlphaValues(block, values, indices);
    for (int pixel = 0; pixel < 16; ++pixel) {
        rgba[4 * pixel] = values[indices[pixel]];
        rgba[4 * pixel + 1] = rgba[4 * pixel + 2] = rgba[4 * pixel + 3] = 0;
    }
}

// Red comes from the first 8 bytes by way of the BC4 decoder, which also zeroes green, so the
// green half has to be stored afterwards.
void DecodeBC5Block(const uint8_t* block, uint8_t* rgba)
{
    DecodeBC4Block(block, rgba);
    uint8_t values[8], indices[16];
    AlphaValues(block + 8, values, indices);
    for (int pixel = 0; pixel < 16; ++pixel)
        rgba[4 * pixel + 1] = values[indices[pixel]];
}

// Going bit by bit lets a field cross a byte boundary. Position 10 is bit 2 of byte 1. The
// position advances even past bit 127, where only the read is skipped.
uint32_t ReadBlockBits(const uint8_t* block, uint32_t& bitPosition, uint32_t count)
{
    uint32_t value = 0;
    for (uint32_t i = 0; i < count; ++i, ++bitPosition)
        if (bitPosition < 128)
            value |= uint32_t(block[bitPosition >> 3] >> (bitPosition & 7) & 1) << i;
    return value;
}

}  // namespace BlockDecoders
