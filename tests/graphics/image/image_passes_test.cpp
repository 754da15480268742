// Whole-image passes: resampling format choice, mip chains, edge padding, block copies,
// normal maps, channel fills, flips and the reshaping operations of image views.

#include "graphics/image/image_passes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "graphics/image/image_blit.h"
#include "graphics/image/image_fill.h"
#include "graphics/image/image_resample.h"
#include "graphics/image/pixel_row_converters.h"
#include "math/half_float.h"
#include "tests/support/report_capture.h"

namespace {

// Half-float conversions read lookup tables that have to be built first. Building them in SetUp
// lets a test run alone or in any order.
class ImagePasses : public testing::Test {
protected:
    void SetUp() override { BuildHalfFloatTables(); }
};

// Pixels and a view of them with no gap between rows. The view borrows the vector's memory, so the
// vector must not be resized, and a copied Buffer would still point at the pixels of the original.
struct Buffer {
    std::vector<uint8_t> bytes;
    ImageReference view;
    Buffer(int32_t width, int32_t height, TextureFormatCode format, uint8_t fill = 0)
        : bytes(size_t(width) * height * TextureFormat::BytesPerPixel(format), fill)
    {
        view.Init(width, height, width * int32_t(TextureFormat::BytesPerPixel(format)), format, bytes.data());
    }
};

void Randomise(std::vector<uint8_t>& bytes, uint32_t seed)
{
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(seed);
    for (uint8_t& byte : bytes)
        byte = uint8_t(random());
}

TEST_F(ImagePasses, ResampleFormatChoiceAndEqualSizes)
{
    const struct {
        TextureFormatCode source, destination, expected;
    } cases[] = {{4, 3, 4}, {3, 4, 3}, {17, 20, 20}, {2, 7, 5}, {7, 15, 3}, {15, 16, 0}};
    // The working format is the source's (4 to 3 works in 4), the destination's (17 to 20 works in
    // 20) or a third one (7 to 15 works in 3). For 15 to 16 the answer is 0, a code that pixel
    // access refuses as unsupported.
    for (const auto& c : cases)
        EXPECT_EQ(ChooseResampleFormat(c.source, c.destination), c.expected) << c.source << ", " << c.destination;

    // Equal sizes convert without resampling, even between formats.
    Buffer source(5, 3, 4), destination(5, 3, 5), byBlit(5, 3, 5);
    Randomise(source.bytes, 1);
    ImageReference::BlitResampled(source.view, destination.view, false);
    BlitImage(source.view, byBlit.view, 0);
    // With equal sizes the result must be the same bytes as a plain blit in mode 0, so no filter
    // may touch the values.
    EXPECT_EQ(destination.bytes, byBlit.bytes);

    // A real resample of a flat image stays flat (through the library and a 565 detour).
    Buffer flat(16, 16, 7), smaller(5, 7, 4);
    // The 16-bit word is 0x001F, low byte first: all five blue bits set, red and green zero.
    for (size_t i = 0; i < flat.bytes.size(); i += 2)
        flat.bytes[i] = 0x1F, flat.bytes[i + 1] = 0x00;  // blue
    ImageReference::BlitResampled(flat.view, smaller.view, false);
    // In format 4 blue is byte 2. The five-bit 31 must widen to a full 255, and alpha, which
    // format 7 does not have, must be filled in as 255.
    EXPECT_EQ(smaller.bytes[2], 255);
    EXPECT_EQ(smaller.bytes[0], 0);
    EXPECT_EQ(smaller.bytes[3], 255);
}

TEST_F(ImagePasses, MipChainsOfImagesAndVolumes)
{
    // 4 x 4 x 3 in format 4: levels 2 x 2 x 1 and 1 x 1 x 1; level 1 averages the reductions
    // of slices 0 and 1 only.
    const size_t level0 = 4 * 4 * 4 * 3, level1 = 2 * 2 * 4, level2 = 4;
    // The levels lie one after the other in a single block: 192 + 16 + 4 = 212 bytes.
    std::vector<uint8_t> volume(level0 + level1 + level2, 0xEE);
    // A slice is 4 x 4 pixels of 4 bytes, 64 in all, and the slices are filled with 40, 80 and
    // 120.
    for (size_t slice = 0; slice < 3; ++slice)
        std::memset(volume.data() + slice * 64, int(40 * (slice + 1)), 64);
    GenerateMipChain(volume.data(), 4, 4, 3, 4);
    for (size_t i = 0; i < level1; ++i)
        ASSERT_EQ(volume[level0 + i], 60) << i;  // (40 + 80) / 2; slice 2 (120) ignored
    // Level 2 starts at byte 208. Level 1 has a single slice, so its four equal pixels average to
    // 60 again.
    EXPECT_EQ(volume[level0 + level1], 60);

    // 2D: a 2 x 2 box per pixel when both sides halve.
    std::vector<uint8_t> image(4 * 4 + 2 * 2 + 1, 0);
    for (int i = 0; i < 16; ++i)
        image[size_t(i)] = uint8_t(i * 10);
    GenerateMipChain(image.data(), 4, 4, 1, 1);
    // The first pixel of level 1 follows the 16 bytes of level 0 and averages bytes 0, 1, 4 and 5:
    // 100 / 4 = 25.
    EXPECT_EQ(image[16], (0 + 10 + 40 + 50) / 4);

    ReportCapture reports;
    std::vector<uint8_t> one = {7, 7, 7, 7, 0xEE};
    // A 1 x 1 image has no smaller level, so the guard byte behind its only pixel must survive.
    GenerateMipChain(one.data(), 1, 1, 1, 4);
    EXPECT_EQ(one[4], 0xEE);
    GenerateMipChain(one.data(), 0, 4, 1, 4);
    // The single report belongs to the zero-width call, which also shows that the 1 x 1 call
    // before it was silent.
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Warning);
    EXPECT_EQ(reports.CountContaining({"0 x 4"}), 1u);
}

TEST_F(ImagePasses, PadEdgesAndBlockCopies)
{
    Buffer image(4, 4, 1, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            image.bytes[size_t(y * 4 + x)] = uint8_t(10 * y + x + 1);
    // The valid part is 3 x 2. Column 2 is copied into column 3 first, then row 1 into rows 2 and
    // 3, so the corner takes the already padded value 13.
    PadEdges(image.view, 3, 2);
    const std::vector<uint8_t> expected = {1, 2, 3, 3, 11, 12, 13, 13, 11, 12, 13, 13, 11, 12, 13, 13};
    EXPECT_EQ(image.bytes, expected);

    // 6 x 6 DXT1 into DXT5: 2 x 2 blocks, each opening with eight 0xFF.
    std::vector<uint8_t> dxt1(4 * 8);
    Randomise(dxt1, 2);
    std::vector<uint8_t> dxt5(4 * 16, 0);
    // Six pixels round up to two blocks a side. The 32 returned is one row of destination blocks,
    // 2 x 16 bytes, not the 64 bytes written in total.
    EXPECT_EQ(ExpandDXT1ToDXT5(dxt1.data(), dxt1.size(), 6, 6, dxt5.data(), dxt5.size(), 6), 32u);
    // A DXT5 block is 8 bytes of alpha followed by 8 bytes of colour, and the colour half must be
    // the DXT1 block unchanged.
    for (int block = 0; block < 4; ++block) {
        EXPECT_EQ(std::vector<uint8_t>(dxt5.begin() + 16 * block, dxt5.begin() + 16 * block + 8),
                  std::vector<uint8_t>(8, 0xFF));
        EXPECT_EQ(std::memcmp(dxt5.data() + 16 * block + 8, dxt1.data() + 8 * block, 8), 0);
    }

    // 4 x 4 DXT1 into 8 x 8 with zero fill: 24 of the 32 bytes are zero.
    std::vector<uint8_t> one(8, 0xAB), four(32, 0xEE);
    // Format 10 takes 8 bytes a block. The source is one block and the destination four, so three
    // blocks are zero filled; 0xAB in the source keeps the count of zeros exact.
    ASSERT_TRUE(CopyCompressedBlocks(10, one.data(), one.size(), 4, 4, four.data(), four.size(), 8, 8, true));
    EXPECT_EQ(std::count(four.begin(), four.end(), 0), 24);
    EXPECT_EQ(std::memcmp(four.data(), one.data(), 8), 0);

    // Sizes that do not fit the buffers are refused before anything is touched.
    ReportCapture reports;
    std::vector<uint8_t> untouched(32, 0xEE);
    // The refusals in order: 8 x 8 needs 32 source bytes and 8 are given; the destination needs 32
    // and has 16; an 8 x 8 source does not fit a 4 x 4 destination; four DXT1 blocks need 32
    // bytes, not 16; a destination width of 4 is too narrow for 8; a valid width of 5 exceeds the
    // 4-pixel image.
    EXPECT_FALSE(CopyCompressedBlocks(10, one.data(), one.size(), 8, 8, untouched.data(), untouched.size(), 8, 8, true));
    EXPECT_FALSE(CopyCompressedBlocks(10, one.data(), one.size(), 4, 4, untouched.data(), 16, 8, 8, true));
    EXPECT_FALSE(CopyCompressedBlocks(10, four.data(), four.size(), 8, 8, untouched.data(), untouched.size(), 4, 4, true));
    EXPECT_EQ(ExpandDXT1ToDXT5(dxt1.data(), 16, 6, 6, dxt5.data(), dxt5.size(), 6), 0u);
    EXPECT_EQ(ExpandDXT1ToDXT5(dxt1.data(), dxt1.size(), 8, 8, untouched.data(), untouched.size(), 4), 0u);
    PadEdges(image.view, 5, 1);
    EXPECT_EQ(untouched, std::vector<uint8_t>(32, 0xEE));
    // One report for each of the six refused calls.
    EXPECT_EQ(reports.Count(), 6u);
}

TEST_F(ImagePasses, NormalMapsFillsAndFlips)
{
    uint8_t normals[8] = {0, 128, 0, 128, 0, 255, 0, 255};
    // Two components arrive in bytes 1 and 3; bytes 0 and 2 are overwritten. A stored 128 means 2
    // x 128 / 255 - 1, about 0.004, so the rebuilt third component is just below 1 and is stored
    // as 254.
    UnpackNormalMapPixels(normals, 2);
    EXPECT_EQ(std::vector<uint8_t>(normals, normals + 8), (std::vector<uint8_t>{128, 128, 254, 255, 255, 255, 255, 255}));

    const uint8_t orange[4] = {255, 128, 0, 0x10};
    Buffer rgb565(3, 2, 7, 0x5A);
    rgb565.view.FillChannels(orange, 1);
    // Mode 1 sets the colour: 255 becomes 31, 128 becomes 32 and 0 stays 0, so 31 << 11 | 32 << 5
    // = 0xFC00.
    for (size_t i = 0; i < rgb565.bytes.size(); i += 2)
        EXPECT_EQ(rgb565.bytes[i] | rgb565.bytes[i + 1] << 8, 0xFC00);

    Buffer argb4444(2, 2, 2, 0x00);
    argb4444.bytes[0] = 0x21, argb4444.bytes[1] = 0x43;
    const uint8_t halfAlpha[4] = {0xFF, 0xFF, 0xFF, 0x80};
    argb4444.view.FillChannels(halfAlpha, 2);
    // Mode 2 sets alpha alone. The word 0x4321 keeps its digits 3, 2, 1 although the fill colour
    // is white, and its top digit becomes 8 from 0x80.
    EXPECT_EQ(argb4444.bytes[0] | argb4444.bytes[1] << 8, 0x8321);

    Buffer argb(2, 1, 5, 0);
    const uint8_t colour[4] = {1, 2, 3, 4};
    argb.view.FillChannels(colour, 3);
    // Mode 3 sets colour and alpha together, stored in the alpha-first order of format 5.
    EXPECT_EQ(argb.bytes, (std::vector<uint8_t>{4, 1, 2, 3, 4, 1, 2, 3}));

    ReportCapture reports;
    Buffer halves(2, 2, 15, 0x77);
    halves.view.FillChannels(colour, 3);
    // Format 15 cannot be filled: the call reports once and leaves all 8 bytes alone.
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(halves.bytes, std::vector<uint8_t>(8, 0x77));

    Buffer rows(2, 3, 3);
    // A row is 6 bytes and each byte holds its row number, so after the flip the rows read 2, 1, 0
    // with the middle one in place.
    for (size_t i = 0; i < rows.bytes.size(); ++i)
        rows.bytes[i] = uint8_t(i / 6);
    rows.view.FlipVertically();
    EXPECT_EQ(rows.bytes[0], 2);
    EXPECT_EQ(rows.bytes[6], 1);
    EXPECT_EQ(rows.bytes[12], 0);
    Buffer single(3, 1, 4);
    Randomise(single.bytes, 4);
    const std::vector<uint8_t> before = single.bytes;
    single.view.FlipVertically();
    EXPECT_EQ(single.bytes, before);
}

TEST_F(ImagePasses, ViewsReshapeAndConvertWhole)
{
    // ReformatFrom 4 x 4 format 4 -> 8 x 8 format 5, mode 2, equals BlitImage of the pair.
    Buffer source(4, 4, 4);
    Randomise(source.bytes, 8);
    ImageReference owned;
    owned.Reset(4, 4, 4);
    ImageReference::Convert(source.view, owned, 0);
    // The source is the very image being reshaped, so its old pixels must stay alive until the new
    // buffer has been filled from them.
    owned.ReformatFrom(owned, 8, 8, 5, 2);
    Buffer byBlit(8, 8, 5);
    BlitImage(source.view, byBlit.view, 2);
    ASSERT_EQ(owned.width, 8);
    // Comparing everything in one go relies on the new image having no gap between rows, as byBlit
    // has none.
    EXPECT_EQ(std::memcmp(owned.data, byBlit.bytes.data(), byBlit.bytes.size()), 0);
    // Reformat to the same shape keeps the very buffer.
    uint8_t* const kept = owned.data;
    owned.Reformat(8, 8, 5, 2);
    EXPECT_EQ(owned.data, kept);
    // CopyFrom of itself does nothing.
    owned.CopyFrom(owned, true);
    EXPECT_EQ(owned.data, kept);
    ImageReference copy;
    copy.CopyFrom(source.view, true);
    EXPECT_EQ(std::memcmp(copy.data, source.bytes.data(), source.bytes.size()), 0);
    // Buffers that an image allocated for itself are released by hand through FreePixels. The view
    // in source is different: its pixels belong to a vector.
    ImageReference::FreePixels(copy.data);
    ImageReference::FreePixels(owned.data);

    ImageReference constructed;
    constructed.ConstructFromData(4, 4, 16, 4, source.bytes.data());
    EXPECT_EQ(std::memcmp(constructed.data, source.bytes.data(), source.bytes.size()), 0);
    ImageReference::FreePixels(constructed.data);

    // ConvertPixelRun 7 -> 4 equals the row converters.
    std::vector<uint8_t> run(2 * 9);
    Randomise(run, 3);
    std::vector<uint8_t> converted(4 * 9), expected(4 * 9), hub(4 * 9);
    // The conversion from 7 to 4 passes through format 5, which the two row converters below
    // repeat step by step. Nine pixels is an odd count, so a loop that takes several at a time has
    // a remainder to handle.
    ConvertPixelRun(run.data(), 7, converted.data(), 4, 9);
    PixelRowJob job;
    job.source = run.data();
    job.destination = hub.data();
    job.count = 9;
    PixelRowConverters::ByteConverter(7, 5)(job);
    // The job is reused: the hub row becomes the source of the second step, and the count of 9
    // still applies.
    job.source = hub.data();
    job.destination = expected.data();
    PixelRowConverters::ByteConverter(5, 4)(job);
    EXPECT_EQ(converted, expected);

    // Mode 3 through BlitWithMode resamples; modes out of range do nothing.
    Buffer target(2, 2, 4, 0xEE);
    // BlitWithMode takes the destination first, whereas BlitResampled, Convert and BlitImage take
    // the source first.
    ImageReference::BlitWithMode(target.view, source.view, 7);
    EXPECT_EQ(target.bytes, std::vector<uint8_t>(16, 0xEE));
    ImageReference::BlitWithMode(target.view, source.view, 3);
    EXPECT_NE(target.bytes, std::vector<uint8_t>(16, 0xEE));
}

}  // namespace
