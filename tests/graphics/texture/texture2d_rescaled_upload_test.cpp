// The upload of 2D textures that do not fit a restricted device (no non-power-of-two sizes):
// the rescaled main upload, the unscaled companion, stored-size usage, compressed and
// crunched blocks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "graphics/image/block_decoders.h"
#include "graphics/image/image_blit.h"
#include "graphics/texture/texture2d.h"
#include "tests/graphics/texture/crunch_test_container.h"
#include "tests/graphics/texture/texture_test_support.h"
#include "tests/support/report_capture.h"

namespace {

class Texture2DRescaledUploadTest : public TextureTest {
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        MakeDevice(TextureProfile::Restricted);
    }

    // The texture's bytes as a crunched DXT block of the test container.
    static Texture2D* MakeCrunched(const CrunchTestContainer& container, TextureFormatCode format = 29)
    {
        const std::vector<uint8_t> stream = container.Build();
        Texture2D* texture = MakeTexture();
        EXPECT_TRUE(texture->InitTexture(int32_t(container.width), int32_t(container.height), format, 0, 1, 1));
        texture->InitTextureInternal(int32_t(container.width), int32_t(container.height), format,
                                     uint32_t(stream.size()), 0, 1, 1);
        std::memcpy(texture->GetPixelData()->GetData(), stream.data(), stream.size());
        return texture;
    }

    std::string Id(uint32_t id) const { return std::to_string(id); }
};

// A pixel of level 0 of an RGBA32 block.
const uint8_t* PixelOf(TextureImageData& block, int32_t x, int32_t y)
{
    return block.GetData() + 4 * (size_t(y) * size_t(block.GetWidth()) + size_t(x));
}

}  // namespace

TEST_F(Texture2DRescaledUploadTest, ANonPowerOfTwoTextureGoesUpRescaledWithItsUnscaledCompanion)
{
    Texture2D* texture = MakeFilled(100, 60, 4);
    TextureImageData* upload = nullptr;
    TextureImageData* unscaled = nullptr;
    texture->PrepareUploadImages(upload, unscaled);
    ASSERT_NE(upload, nullptr);
    ASSERT_NE(unscaled, nullptr);
    EXPECT_EQ(upload->GetWidth(), 128);
    EXPECT_EQ(upload->GetHeight(), 64);
    EXPECT_EQ(unscaled->GetWidth(), 128);
    // The companion: the image at the top-left, then its last column and row repeated.
    TextureImageData& source = *texture->GetPixelData();
    EXPECT_EQ(std::memcmp(PixelOf(*unscaled, 99, 59), PixelOf(source, 99, 59), 4), 0);
    EXPECT_EQ(std::memcmp(PixelOf(*unscaled, 127, 10), PixelOf(source, 99, 10), 4), 0);
    EXPECT_EQ(std::memcmp(PixelOf(*unscaled, 5, 63), PixelOf(source, 5, 59), 4), 0);
    EXPECT_EQ(std::memcmp(PixelOf(*unscaled, 127, 63), PixelOf(source, 99, 59), 4), 0);
    // The rescaled image is the bilinear enlargement of the conversion engine.
    ImageReference sourceView, targetView;
    ASSERT_TRUE(source.GetImage(sourceView, 0, 0));
    std::vector<uint8_t> expected(128 * 64 * 4);
    targetView.Init(128, 64, 128 * 4, 4, expected.data());
    BlitImage(sourceView, targetView, 2);
    EXPECT_EQ(std::memcmp(upload->GetData(), expected.data(), expected.size()), 0);
    upload->Release();
    unscaled->Release();

    const size_t from = device->calls.size();
    texture->UploadTexture();
    const std::vector<RecordingGraphicsDevice::Call> uploads = CallsOf(SlotUploadTexture, from);
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0].arguments, Id(texture->GetTextureId()) + ", 2, ptr, 32768, 128, 64, 4, 1, 17, 0, 0");
    EXPECT_EQ(uploads[1].arguments, Id(texture->GetUnscaledTextureIdField()) + ", 2, ptr, 32768, 128, 64, 4, 1, 1, 0, 0");
    EXPECT_EQ(texture->GetUnscaledTextureId(), texture->GetUnscaledTextureIdField());
    EXPECT_NE(texture->GetUnscaledTextureId(), texture->GetTextureId());
    EXPECT_EQ(Texture::FindById(texture->GetUnscaledTextureId()), texture);
    EXPECT_FLOAT_EQ(texture->GetDrawTexelWidth(), 1.0f / 100.0f);
    EXPECT_FLOAT_EQ(texture->GetDrawTexelHeight(), 1.0f / 60.0f);
    EXPECT_EQ(texture->GetPixelData()->RefCount(), 1) << "both device blocks were released";
}

TEST_F(Texture2DRescaledUploadTest, StoredSizeUsageUploadsOnlyTheEdgeRepeatedImage)
{
    Texture2D* texture = MakeFilled(100, 60, 4);
    texture->SetUsageMode(Texture::UsageStoredSize);
    const size_t from = device->calls.size();
    texture->UploadTexture();
    const std::vector<RecordingGraphicsDevice::Call> uploads = CallsOf(SlotUploadTexture, from);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].arguments, Id(texture->GetTextureId()) + ", 2, ptr, 32768, 128, 64, 4, 1, 17, 6, 0");
    EXPECT_EQ(texture->GetUnscaledTextureId(), texture->GetTextureId());
    EXPECT_FLOAT_EQ(texture->GetDrawTexelWidth(), 1.0f / 128.0f);
    EXPECT_FLOAT_EQ(texture->GetDrawTexelHeight(), 1.0f / 64.0f);
}

TEST_F(Texture2DRescaledUploadTest, ACompressedTextureGoesUpDecodedWithItsBlocksAsCompanion)
{
    Texture2D* texture = MakeFilled(30, 30, 10);
    TextureImageData* upload = nullptr;
    TextureImageData* unscaled = nullptr;
    texture->PrepareUploadImages(upload, unscaled);
    ASSERT_NE(upload, nullptr);
    ASSERT_NE(unscaled, nullptr);
    EXPECT_EQ(upload->GetFormat(), 4);
    EXPECT_EQ(upload->GetWidth(), 32);
    EXPECT_EQ(unscaled->GetFormat(), 10);
    // 30 x 30 is 8 x 8 blocks, exactly the 32 x 32 level: the blocks copied, nothing left over.
    const uint32_t bytes = TextureFormat::LevelSizeInBytes(30, 30, 10);
    EXPECT_EQ(std::memcmp(unscaled->GetData(), texture->GetPixelData()->GetData(), bytes), 0);
    // The decoded upload is the decoder's 30 x 30 pixels enlarged bilinearly to 32 x 32.
    std::vector<uint8_t> decoded(32 * 32 * 4), expected(32 * 32 * 4);
    ASSERT_TRUE(DecodeBlocks(10, 4, 30, 30, texture->GetPixelData()->GetData(), 32, decoded.data()));
    ImageReference sourceView, targetView;
    sourceView.Init(30, 30, 32 * 4, 4, decoded.data());
    targetView.Init(32, 32, 32 * 4, 4, expected.data());
    BlitImage(sourceView, targetView, 2);
    EXPECT_EQ(std::memcmp(upload->GetData(), expected.data(), expected.size()), 0);
    upload->Release();
    unscaled->Release();

    // A 20 x 12 DXT1 texture on the same device goes to 32 x 16: the companion's blocks beyond
    // the copied 5 x 3 are zero.
    Texture2D* small = MakeFilled(20, 12, 10);
    small->PrepareUploadImages(upload, unscaled);
    ASSERT_NE(unscaled, nullptr);
    ASSERT_EQ(unscaled->GetWidth(), 32);
    ASSERT_EQ(unscaled->GetHeight(), 16);
    const uint8_t* companion = unscaled->GetData();
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 8; ++column) {
            const uint8_t* block = companion + 8 * (row * 8 + column);
            const bool copied = row < 3 && column < 5;
            const uint8_t* expected = small->GetPixelData()->GetData() + 8 * (row * 5 + column);
            EXPECT_EQ(copied ? std::memcmp(block, expected, 8) == 0 : std::count(block, block + 8, 0) == 8, true)
                << row << ", " << column;
        }
    upload->Release();
    unscaled->Release();

    const size_t from = device->calls.size();
    texture->UploadTexture();
    const std::vector<RecordingGraphicsDevice::Call> uploads = CallsOf(SlotUploadTexture, from);
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0].arguments, Id(texture->GetTextureId()) + ", 2, ptr, 4096, 32, 32, 4, 1, 17, 0, 0");
    EXPECT_EQ(uploads[1].arguments, Id(texture->GetUnscaledTextureIdField()) + ", 2, ptr, 512, 32, 32, 10, 1, 1, 0, 0");
}

TEST_F(Texture2DRescaledUploadTest, CrunchedBlocksGoUpAsTheirDxtBlocks)
{
    CrunchTestContainer container;
    container.width = container.height = 64;
    Texture2D* texture = MakeCrunched(container);
    const size_t from = device->calls.size();
    texture->UploadTexture();
    const std::vector<RecordingGraphicsDevice::Call> uploads = CallsOf(SlotUploadTexture, from);
    ASSERT_EQ(uploads.size(), 1u);
    // Format 12 with the texture-path bit cleared: flags 0x10 of a readable texture. The
    // decompressed buffer holds the full chain, of which one level goes up.
    EXPECT_EQ(uploads[0].arguments, Id(texture->GetTextureId()) + ", 2, ptr, " +
                                         std::to_string(TextureFormat::FullChainSizeInBytes(64, 64, 12)) +
                                         ", 64, 64, 12, 1, 16, 0, 0");

    // Corrupt blocks: the glue's error, then the upload's naming the sizes; nothing goes up.
    Texture2D* corrupt = MakeCrunched(container);
    corrupt->GetPixelData()->GetData()[0] ^= 0xFF;
    ReportCapture reports;
    const size_t before = device->calls.size();
    corrupt->UploadTexture();
    EXPECT_EQ(CallsOf(SlotUploadTexture, before).size(), 0u);
    ASSERT_EQ(reports.Count(), 2u);
    EXPECT_EQ(reports.CountContaining({"Invalid crunched data"}), 1u);
    EXPECT_EQ(reports.CountContaining({"64 x 64", "format 29", "1 mip levels"}), 1u);
    EXPECT_FALSE(corrupt->IsUploaded());
}
