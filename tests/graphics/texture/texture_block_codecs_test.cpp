// The crunch glue over the layer's test container, and the DXT compression of RGBA levels.

#include "graphics/texture/texture_block_codecs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/memory/memory_manager.h"
#include "graphics/image/block_decoders.h"
#include "tests/graphics/texture/crunch_test_container.h"
#include "tests/support/report_capture.h"

namespace {

// The result of one unpack call. The test that receives it owns the buffer and releases it with
// MemFree under Label19, the same label the unpack is given. After a refusal the buffer is null
// and there is nothing to free.
struct Unpacked {
    uint8_t* buffer;
    uint32_t size;
    TextureFormatCode format;
};

// The size field serves both ways: it goes in as the byte count of the stream and comes back as
// the byte count of the unpacked buffer. The format starts at 28, which neither accepted stream
// yields (they give 12 and 10), so a refused call that touched it would show.
Unpacked Unpack(const std::vector<uint8_t>& stream, int32_t levels, int32_t width, int32_t height, int32_t images)
{
    Unpacked out{nullptr, uint32_t(stream.size()), 28};
    out.buffer = UnpackCrunchedToDXT(stream.data(), out.size, out.format, levels, width, height, images, Label19);
    return out;
}

TEST(CrunchGlue, ACubeStreamUnpacksFaceAfterFaceWithEveryFullChain)
{
    // 512 is 2 to the 9th, so ten levels are the full chain from 512 x 512 down to 1 x 1.
    CrunchTestContainer cube;
    cube.width = cube.height = 512;
    cube.levels = 10;
    cube.faces = 6;
    const Unpacked result = Unpack(cube.Build(), 10, 512, 512, 6);
    ASSERT_NE(result.buffer, nullptr);
    EXPECT_EQ(result.format, 12);
    const uint32_t imageSize = TextureFormat::FullChainSizeInBytes(512, 512, 12);
    // This has to stop the test on a mismatch, because the loops below index the buffer by this
    // layout.
    ASSERT_EQ(result.size, 6 * imageSize);
    for (uint32_t face = 0; face < 6; ++face) {
        for (int32_t level = 0; level < 10; ++level) {
            // A level starts after the whole chains of the earlier faces and the larger levels of
            // its own. Level 0 has 128 x 128 blocks of 16 bytes, so level 1 of face 1 starts at
            // imageSize + 262144.
            const uint32_t offset = face * imageSize + TextureFormat::TotalSizeInBytes(512, 512, 12, level);
            const uint32_t bytes = TextureFormat::MipLevelSizeInBytes(512, 512, 12, level);
            // A step of 7 shares no factor with the 16-byte block, so the samples drift over every
            // position in a block; the smallest levels are still read at bytes 0, 7 and 14.
            for (uint32_t i = 0; i < bytes; i += 7)
                ASSERT_EQ(result.buffer[offset + i], CrunchTestContainer::Pattern(face, uint32_t(level)))
                    << "face " << face << " level " << level;
        }
    }
    MemFree(result.buffer, Label19);

    // A chain that is not square: 8 x 4, 4 x 2, 2 x 1 and 1 x 1. Levels below 4 pixels still take
    // a whole block, so at 8 bytes a block the sizes are 16 + 8 + 8 + 8 = 40.
    CrunchTestContainer dxt1;
    dxt1.format = 0;
    dxt1.width = 8;
    dxt1.height = 4;
    dxt1.levels = 4;
    const Unpacked small = Unpack(dxt1.Build(), 4, 8, 4, 1);
    ASSERT_NE(small.buffer, nullptr);
    EXPECT_EQ(small.format, 10);
    EXPECT_EQ(small.size, TextureFormat::FullChainSizeInBytes(8, 4, 10));
    MemFree(small.buffer, Label19);
}

// Every failure gives its own error and a null result; nothing is written past the buffer
// the texture's sizes give, whatever the stream claims.
TEST(CrunchGlue, StreamsThatDoNotDescribeTheTextureAreRefused)
{
    // The stream that fits a 16 x 16 texture with its full chain of five levels. The others are
    // built from copies of it, so each refusal can be traced to one change.
    CrunchTestContainer good;
    good.width = good.height = 16;
    good.levels = 5;
    struct Case {
        const char* what;
        std::vector<uint8_t> stream;
        int32_t levels, width, height, images;
        const char* error;
    };
    CrunchTestContainer seventeen = good;
    seventeen.levels = 17;
    CrunchTestContainer sixFaces = good;
    sixFaces.faces = 6;
    CrunchTestContainer larger = good;
    // A consistent stream by itself, but its levels would not fit the buffer sized for a 16 x 16
    // texture.
    larger.width = larger.height = 64;
    larger.levels = 7;
    CrunchTestContainer wrongMagic = good;
    wrongMagic.magic = 0x12345678;
    std::vector<uint8_t> truncated = good.Build();
    truncated.pop_back();
    // The first case asks for the same 17 levels its stream claims, so it is the count itself that
    // is refused, with a different message from the mismatches. The fourth asks six levels of a
    // stream that holds five.
    const Case cases[] = {
        {"17 levels asked", seventeen.Build(), 17, 16, 16, 1, "level"},
        {"wrong face count", sixFaces.Build(), 5, 16, 16, 1, "Invalid crunched data"},
        {"larger stream", larger.Build(), 5, 16, 16, 1, "Invalid crunched data"},
        {"fewer levels than asked", good.Build(), 6, 16, 16, 1, "Invalid crunched data"},
        {"truncated", truncated, 5, 16, 16, 1, "Invalid crunched data"},
        {"wrong magic", wrongMagic.Build(), 5, 16, 16, 1, "Invalid crunched data"},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so the count of one covers that case alone.
        ReportCapture reports;
        const Unpacked result = Unpack(c.stream, c.levels, c.width, c.height, c.images);
        EXPECT_EQ(result.buffer, nullptr) << c.what;
        EXPECT_EQ(reports.Count(), 1u) << c.what;
        EXPECT_EQ(reports.CountContaining({c.error}), 1u) << c.what;
        EXPECT_EQ(result.format, 28) << c.what << ": the caller's format stays";
    }
}

// Returns whole blocks, padding included: 6 x 6 pixels come back as 8 x 8, since (6 + 3) & ~3 is
// 8. Callers must therefore index rows by the aligned width. The check is an EXPECT because
// gtest's ASSERT cannot be used in a function that returns a value.
std::vector<uint8_t> DecodeDxt(const std::vector<uint8_t>& blocks, TextureFormatCode format, int32_t width,
                               int32_t height)
{
    const int32_t alignedWidth = (width + 3) & ~3, alignedHeight = (height + 3) & ~3;
    std::vector<uint8_t> pixels(size_t(alignedWidth) * alignedHeight * 4);
    EXPECT_TRUE(DecodeBlocks(format, 4, width, height, blocks.data(), alignedWidth, pixels.data()));
    return pixels;
}

TEST(DxtCompression, EdgeBlocksRepeatTheirOwnPixels)
{
    // The fixed seed gives the same image on every run. Random bytes make neighbouring pixels
    // differ, so repeating the wrong column or row would be noticed.
    std::mt19937 random(12);
    std::vector<uint8_t> image(6 * 6 * 4);
    for (uint8_t& byte : image)
        byte = uint8_t(random());
    // 6 x 6 pixels cover 2 x 2 blocks, and each takes 16 bytes with alpha.
    std::vector<uint8_t> dxt5(4 * 16, 0xEE);
    CompressImageDXT(6, 6, image.data(), dxt5.data(), true, false);
    const std::vector<uint8_t> decoded = DecodeDxt(dxt5, 12, 6, 6);
    for (int y = 0; y < 8; ++y) {
        for (int x = 4; x < 8; x += 1) {
            const int repeated = x < 6 ? x : x - 2;  // block columns 2 and 3 repeat 0 and 1
            const int row = y < 6 ? y : y - 2;       // block rows 2 and 3 repeat 0 and 1
            // Decoded pixels are compared with decoded pixels, not with the source, because the
            // compression loses detail. Pixel (7, 6), for example, must equal pixel (5, 4).
            EXPECT_EQ(std::memcmp(&decoded[size_t(4 * (y * 8 + x))], &decoded[size_t(4 * (row * 8 + repeated))], 4), 0)
                << x << ", " << y;
        }
    }
    // A colour block alone without alpha: 8 bytes a block.
    std::vector<uint8_t> dxt1(4 * 8 + 8, 0xEE);
    CompressImageDXT(6, 6, image.data(), dxt1.data(), false, true);
    // The four blocks end at byte 31, so the first filler byte behind them must survive.
    EXPECT_EQ(dxt1[32], 0xEE);

    // One pixel: one block of sixteen equal pixels close to it.
    const uint8_t pixel[4] = {200, 100, 50, 255};
    std::vector<uint8_t> one(8);
    CompressImageDXT(1, 1, pixel, one.data(), false, false);
    const std::vector<uint8_t> decodedOne = DecodeDxt(one, 10, 1, 1);
    for (int i = 1; i < 16; ++i)
        EXPECT_EQ(std::memcmp(&decodedOne[size_t(4 * i)], decodedOne.data(), 4), 0);
    // The colour is stored with 5 bits for red and blue and 6 for green; a 5-bit step is about 8
    // of 255, hence the tolerance.
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(decodedOne[size_t(c)], pixel[c], 8);
}

}  // namespace
