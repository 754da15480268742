// Upload planes: the level sizes of a plane, a compressed level decoded through a
// block-aligned temporary and delivered at its own size, level copies into a destination
// plane (blitted and block by block), and descriptions that claim more than their data.

#include <gtest/gtest.h>

#include <vector>

#include "graphics/image/block_decoders.h"
#include "graphics/image/image_reference.h"
#include "graphics/texture/texture.h"
#include "graphics/texture/texture_block_codecs.h"
#include "graphics/texture/upload_plane.h"

namespace {

UploadPlane PlaneOver(std::vector<uint8_t>& bytes, int32_t width, int32_t height, TextureFormatCode format,
                      int32_t mipCount, int32_t imageCount = 1)
{
    UploadPlane plane;
    plane.width = width;
    plane.height = height;
    plane.format = format;
    plane.mipCount = mipCount;
    plane.imageCount = imageCount;
    plane.bytesPerImage = TextureFormat::TotalSizeInBytes(width, height, format, mipCount);
    bytes.assign(size_t(plane.bytesPerImage) * size_t(imageCount), 0);
    plane.data = bytes.data();
    plane.byteCount = bytes.size();
    return plane;
}

}  // namespace

TEST(UploadPlaneTest, LevelsHalveEachSideAndNeverReachZero)
{
    EXPECT_EQ(PlaneLevelSide(64, 3), 8);
    EXPECT_EQ(PlaneLevelSide(16, 3), 2);
    EXPECT_EQ(PlaneLevelSide(64, 5), 2);
    EXPECT_EQ(PlaneLevelSide(16, 5), 1);
}

TEST(UploadPlaneTest, CopiedLevelsOfA64By16PlaneAre8By2AtLevel3And2By1AtLevel5)
{
    std::vector<uint8_t> sourceBytes;
    UploadPlane source = PlaneOver(sourceBytes, 64, 16, 4, 7);
    for (size_t index = 0; index < sourceBytes.size(); ++index)
        sourceBytes[index] = 200;
    std::vector<uint8_t> destinationBytes;
    UploadPlane destination = PlaneOver(destinationBytes, 64, 16, 4, 7);
    CopyPlaneLevel(source, destination, 0, 3, false, false);
    const uint64_t level3 = destination.LevelOffset(0, 3);
    const uint64_t level4 = destination.LevelOffset(0, 4);
    EXPECT_EQ(level4 - level3, 8u * 2u * 4u);
    for (uint64_t index = 0; index < destinationBytes.size(); ++index)
        ASSERT_EQ(destinationBytes[index], index >= level3 && index < level4 ? 200 : 0) << index;
    CopyPlaneLevel(source, destination, 0, 5, false, true);
    EXPECT_EQ(destination.LevelOffset(0, 6) - destination.LevelOffset(0, 5), 2u * 1u * 4u);
    EXPECT_EQ(destinationBytes[destination.LevelOffset(0, 5) + 7], 200);
}

TEST(UploadPlaneTest, ADXTLevelOf6By6IsDecodedThroughAnAlignedTemporaryAndDeliveredAt6By6)
{
    std::vector<uint8_t> rgba(6 * 6 * 4);
    for (size_t index = 0; index < rgba.size(); ++index)
        rgba[index] = uint8_t(index % 4 == 3 ? 255 : index * 9);
    std::vector<uint8_t> blocks;
    UploadPlane plane = PlaneOver(blocks, 6, 6, 10, 1);
    ASSERT_EQ(blocks.size(), 4u * 8u) << "four DXT1 blocks";
    CompressImageDXT(6, 6, rgba.data(), blocks.data(), false, false);
    std::vector<uint8_t> expected(8 * 8 * 4);
    ASSERT_TRUE(DecodeBlocks(10, 4, 6, 6, blocks.data(), 8, expected.data()));

    std::vector<uint8_t> out(6 * 6 * 4, 0);
    ImageReference destination;
    destination.Init(6, 6, 6 * 4, 4, out.data());
    ASSERT_TRUE(ExtractPlaneImage(plane, destination, 0, false, 0));
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 6 * 4; ++x)
            ASSERT_EQ(out[size_t(y * 24 + x)], expected[size_t(y * 32 + x)]) << x << ", " << y;
}

TEST(UploadPlaneTest, CompressedLevelsAreCopiedBlockByBlockFromTheLevelThatFits)
{
    std::vector<uint8_t> sourceBytes;
    UploadPlane source = PlaneOver(sourceBytes, 16, 16, 10, 5);
    for (size_t index = 0; index < sourceBytes.size(); ++index)
        sourceBytes[index] = uint8_t(index + 1);
    std::vector<uint8_t> destinationBytes;
    UploadPlane destination = PlaneOver(destinationBytes, 8, 8, 10, 4);
    CopyPlaneLevel(source, destination, 0, 0, true, false);
    // Level 0 of the destination (8 x 8) takes level 1 of the source, whose blocks start at 128.
    for (size_t index = 0; index < 32; ++index)
        ASSERT_EQ(destinationBytes[index], sourceBytes[128 + index]) << index;
}

TEST(UploadPlaneTest, DescriptionsClaimingMoreThanTheirDataOrOutOfRangeImagesAreRefused)
{
    std::vector<uint8_t> bytes;
    UploadPlane plane = PlaneOver(bytes, 8, 8, 4, 1, 2);
    std::vector<uint8_t> out(64 * 4);
    ImageReference destination;
    destination.Init(8, 8, 32, 4, out.data());
    EXPECT_TRUE(ExtractPlaneImage(plane, destination, 0, false, 1));
    EXPECT_FALSE(ExtractPlaneImage(plane, destination, 0, false, 2)) << "image 2 of 2";
    EXPECT_FALSE(ExtractPlaneImage(plane, destination, 0, false, -1));
    plane.byteCount -= 1;
    EXPECT_FALSE(ExtractPlaneImage(plane, destination, 0, false, 1)) << "the last byte is missing";
    plane.byteCount = bytes.size();
    plane.bytesPerImage = 16;
    EXPECT_FALSE(ExtractPlaneImage(plane, destination, 0, false, 0)) << "a level larger than its image";
}
