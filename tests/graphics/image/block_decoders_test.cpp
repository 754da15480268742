// The software block decoders: the palette and value-table rules, malformed blocks, level
// shapes, and a differential check of DXT1/3/5 against libsquish on random blocks.

#include "graphics/image/block_decoders.h"

#include <gtest/gtest.h>
#include <squish.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/image/image_pixels.h"
#include "math/half_float.h"

namespace {

using Pixels = std::vector<uint8_t>;

Pixels DecodeOne(TextureFormatCode format, const std::vector<uint8_t>& block)
{
    Pixels out(64, 0xEE);
    EXPECT_TRUE(DecodeBlocks(format, 4, 4, 4, block.data(), 4, out.data()));
    return out;
}

std::vector<uint8_t> Dxt1(uint16_t c0, uint16_t c1, uint8_t indexByte)
{
    return {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8), indexByte, indexByte, indexByte, indexByte};
}

// An 8-byte alpha block followed by a colour block. Written out rather than with
// vector::insert, whose inlined copy GCC 12 at -O3 wrongly reports as out of bounds.
std::vector<uint8_t> Joined(const std::vector<uint8_t>& alpha, const std::vector<uint8_t>& colour)
{
    std::vector<uint8_t> block(alpha.size() + colour.size());
    std::copy(alpha.begin(), alpha.end(), block.begin());
    std::copy(colour.begin(), colour.end(), block.begin() + std::ptrdiff_t(alpha.size()));
    return block;
}

// The red byte of a DXT1 colour's end point 0.
int Dxt1Red(uint16_t colour)
{
    const int r = colour >> 11;
    return r << 3 | r >> 2;
}

// Every pixel of a decoded block equals (r, g, b, a).
void ExpectAll(const Pixels& pixels, std::initializer_list<int> rgba, const char* what)
{
    const std::vector<int> expected(rgba);
    for (int pixel = 0; pixel < 16; ++pixel)
        for (int c = 0; c < 4; ++c)
            ASSERT_EQ(pixels[size_t(4 * pixel + c)], expected[size_t(c)]) << what << " pixel " << pixel << " channel " << c;
}

TEST(BlockDecoders, PaletteValueTableAndMalformedBlockRules)
{
    ExpectAll(DecodeOne(10, Dxt1(0xF800, 0x001F, 0x00)), {255, 0, 0, 255}, "DXT1 index 0");
    ExpectAll(DecodeOne(10, Dxt1(0xF800, 0x001F, 0xFF)), {85, 0, 170, 255}, "DXT1 index 3");
    ExpectAll(DecodeOne(10, Dxt1(0x1234, 0x1234, 0xFF)), {0, 0, 0, 0}, "DXT1 three-colour index 3");

    const std::vector<uint8_t> colour = Dxt1(0xF800, 0x001F, 0x00);
    const std::vector<uint8_t> dxt5 = Joined({255, 255, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, colour);
    ExpectAll(DecodeOne(12, dxt5), {255, 0, 0, 255}, "DXT5 alpha 255/255 index 7");
    // Index 2 everywhere: 3-bit fields 010 repeated: 0x92 0x24 0x49 per three bytes.
    const std::vector<uint8_t> alpha2 = Joined({200, 100, 0x92, 0x24, 0x49, 0x92, 0x24, 0x49}, colour);
    ExpectAll(DecodeOne(12, alpha2), {255, 0, 0, 186}, "DXT5 alpha 200/100 index 2");

    // DXT3: 4-bit alpha x 17, first pixel in the low nibble.
    const std::vector<uint8_t> dxt3 = Joined(std::vector<uint8_t>(8, 0x5A), colour);
    const Pixels decoded3 = DecodeOne(11, dxt3);
    EXPECT_EQ(decoded3[3], 0xA * 17);
    EXPECT_EQ(decoded3[7], 0x5 * 17);

    // BC4 and BC5: the single channel into red (and green), blue and alpha 0.
    std::vector<uint8_t> bc5 = {200, 100, 0x92, 0x24, 0x49, 0x92, 0x24, 0x49, 50, 50, 0, 0, 0, 0, 0, 0};
    ExpectAll(DecodeOne(27, bc5), {186, 50, 0, 0}, "BC5");
    ExpectAll(DecodeOne(26, std::vector<uint8_t>(bc5.begin(), bc5.begin() + 8)), {186, 0, 0, 0}, "BC4");

    ExpectAll(DecodeOne(25, std::vector<uint8_t>(16, 0)), {0, 0, 0, 0}, "BC7 without a mode bit");
    std::vector<uint8_t> reserved(16, 0xFF);
    reserved[0] = 0x13;
    ExpectAll(DecodeOne(24, reserved), {0, 0, 0, 255}, "BC6H reserved mode");
    std::vector<float> floats(64, -1.0f);
    ASSERT_TRUE(DecodeBlocks(24, 20, 4, 4, reserved.data(), 4, floats.data()));
    EXPECT_EQ(floats[0], 0.0f);
    EXPECT_EQ(floats[3], 1.0f);
}

TEST(BlockDecoders, LevelShapesAndUnsupportedFormats)
{
    // 5 x 5 pixels are 2 x 2 blocks: 8 x 8 destination pixels are written, no more.
    std::vector<uint8_t> blocks(4 * 8);
    for (int i = 0; i < 4; ++i) {
        const std::vector<uint8_t> block = Dxt1(uint16_t(0xF800 >> i), 0, 0);
        std::memcpy(blocks.data() + 8 * i, block.data(), 8);
    }
    constexpr int Pitch = 10;
    std::vector<uint8_t> destination(4 * Pitch * 9, 0xEE);
    ASSERT_TRUE(DecodeBlocks(10, 4, 5, 5, blocks.data(), Pitch, destination.data()));
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < Pitch; ++x)
            EXPECT_EQ(destination[size_t(4 * (y * Pitch + x) + 3)] == 0xEE, x >= 8 || y >= 8) << x << ", " << y;
    // The second block of the first row lands at column 4.
    EXPECT_EQ(destination[4 * 4], Dxt1Red(0xF800 >> 1));

    std::vector<uint8_t> untouched(64, 0xEE);
    EXPECT_FALSE(DecodeBlocks(34, 4, 4, 4, blocks.data(), 4, untouched.data()));
    EXPECT_FALSE(DecodeBlocks(4, 4, 4, 4, blocks.data(), 4, untouched.data()));
    EXPECT_EQ(untouched, std::vector<uint8_t>(64, 0xEE));
}

// Fuzzed BC6H and BC7 blocks stay inside their 16 bytes (the sanitizer build watches the
// exact-size copy) and decode every mode without failing.
TEST(BlockDecoders, RandomBptcBlocksReadOnlyTheirBytes)
{
    std::mt19937 random(21);
    for (int i = 0; i < 20000; ++i) {
        uint8_t* block = static_cast<uint8_t*>(std::malloc(16));
        for (int b = 0; b < 16; ++b)
            block[b] = uint8_t(random());
        Pixels pixels(64);
        BlockDecoders::DecodeBC7Block(block, pixels.data());
        uint16_t rgb[48];
        BlockDecoders::DecodeBC6HBlock(block, rgb);
        for (uint16_t value : rgb)
            ASSERT_LE(value, 0x7BFF);  // unsigned, finite
        std::free(block);
    }
}

TEST(BlockDecoders, DxtDecodesAgreeWithLibsquishWithinOne)
{
    std::mt19937 random(5);
    const std::pair<TextureFormatCode, int> formats[] = {{10, squish::kDxt1}, {11, squish::kDxt3}, {12, squish::kDxt5}};
    for (const auto& [format, flags] : formats) {
        const uint32_t bytes = BlockDecoders::BlockBytes(format);
        int differing = 0;
        for (int i = 0; i < 10000; ++i) {
            std::vector<uint8_t> block(bytes);
            for (uint8_t& byte : block)
                byte = uint8_t(random());
            // libsquish decodes DXT3 and DXT5 colour always in four-colour mode, where the
            // format (and these decoders) take three colours when colour 0 <= colour 1: those
            // blocks get their end points ordered.
            if (format != 10) {
                uint8_t* colour = block.data() + 8;
                uint16_t c0 = uint16_t(colour[0] | colour[1] << 8), c1 = uint16_t(colour[2] | colour[3] << 8);
                if (c0 < c1)
                    std::swap(c0, c1);
                if (c0 == c1)
                    c0 == 0xFFFF ? --c1 : ++c0;
                colour[0] = uint8_t(c0), colour[1] = uint8_t(c0 >> 8), colour[2] = uint8_t(c1), colour[3] = uint8_t(c1 >> 8);
            }
            const Pixels ours = DecodeOne(format, block);
            Pixels theirs(64);
            squish::Decompress(theirs.data(), block.data(), flags);
            for (size_t c = 0; c < 64; ++c) {
                ASSERT_LE(std::abs(int(ours[c]) - int(theirs[c])), 1) << format << " block " << i << " byte " << c;
                differing += ours[c] != theirs[c] ? 1 : 0;
            }
        }
        // The colour halves agree exactly; only DXT5's alpha rounds differently.
        if (format != 12) {
            EXPECT_EQ(differing, 0) << format;
        }
    }
}

TEST(BlockDecoders, CompressedPixelReadsDecodeTheCoveringBlocks)
{
    BuildHalfFloatTables();
    // An 8 x 8 DXT1 level: block (1, 1) all index 3 of the red/blue pair, the rest index 0.
    std::vector<uint8_t> level;
    for (int i = 0; i < 4; ++i) {
        const std::vector<uint8_t> block = Dxt1(0xF800, 0x001F, i == 3 ? 0xFF : 0x00);
        level.insert(level.end(), block.begin(), block.end());
    }
    const ColorRGBAf pixel = Image::GetPixel(level.data(), 8, 8, 10, true, 5, 6);
    EXPECT_FLOAT_EQ(pixel.r, 85.0f / 255.0f);
    EXPECT_FLOAT_EQ(pixel.b, 170.0f / 255.0f);
    EXPECT_FLOAT_EQ(pixel.a, 1.0f);
    const ColorRGBAf repeated = Image::GetPixel(level.data(), 8, 8, 10, false, -3, -2);  // (5, 6)
    EXPECT_EQ(repeated.r, pixel.r);

    // GetPixels32 of a 16 x 16 BC7 level equals DecodeBlocks of it, and a rectangle across
    // block borders picks the right pixels.
    std::mt19937 random(17);
    std::vector<uint8_t> bc7(16 * 16);
    for (uint8_t& byte : bc7)
        byte = uint8_t(random());
    std::vector<ColorRGBA32> read(256);
    ASSERT_TRUE(Image::GetPixels32(bc7.data(), 16, 16, 25, 0, 0, 16, 16, read.data()));
    std::vector<uint8_t> decoded(256 * 4);
    ASSERT_TRUE(DecodeBlocks(25, 4, 16, 16, bc7.data(), 16, decoded.data()));
    EXPECT_EQ(std::memcmp(read.data(), decoded.data(), decoded.size()), 0);
    std::vector<ColorRGBA32> part(3 * 5);
    ASSERT_TRUE(Image::GetPixels32(bc7.data(), 16, 16, 25, 3, 6, 3, 5, part.data()));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(std::memcmp(&part[size_t(y * 3 + x)], &decoded[size_t(4 * ((6 + y) * 16 + 3 + x))], 4), 0);

    std::vector<uint8_t> blocks(64);
    const ColorRGBAf unsupported = Image::GetPixel(blocks.data(), 8, 8, 34, true, 0, 0);
    EXPECT_EQ(unsupported.r, 1.0f);
    EXPECT_EQ(unsupported.a, 1.0f);
}

}  // namespace
