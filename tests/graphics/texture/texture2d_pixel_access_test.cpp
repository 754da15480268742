// Texture2D pixel access: the readability report and its order before the index checks, pixel
// and block reads and writes, whole-level RGBA32 reads of compressed levels, compression,
// resizing, raw bytes and Apply.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/graphics/texture/texture_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Drives Texture2D's pixel calls with small textures of known content and compares the bytes, the
// reports and the recorded device calls that follow. A test makes its texture through TextureTest,
// acts on it, then reads back by another path: block reads after block writes, ReadPixelsRGBA32
// after Compress, or the raw bytes that Bytes copies out. ReportCapture is opened once the first
// texture is set up, and its counts add up until the test ends. Calls that must leave a texture
// alone are checked against bytes copied beforehand.
class Texture2DPixelAccessTest : public TextureTest {
protected:
    static std::vector<uint8_t> Bytes(const Texture2D& texture)
    {
        // The block is null once an upload has dropped the pixels, so this needs a texture that
        // still holds them. Image size times image count leaves out the slack allocated behind the
        // pixels.
        const TextureImageData* block = texture.GetPixelData();
        return {block->GetData(), block->GetData() + block->GetImageSize() * uint32_t(block->GetImageCount())};
    }
};

}  // namespace

TEST_F(Texture2DPixelAccessTest, AnUnreadableTextureReportsOnceAndAnswersTheDefaultColour)
{
    Texture2D* texture = MakeFilled(4, 4, 4);
    // The second argument gives up readability: the block is released after the upload, which the
    // null check below confirms.
    texture->Apply(true, true);
    ASSERT_TRUE(texture->IsUploaded());
    EXPECT_EQ(texture->GetPixelData(), nullptr) << "the pixels go after the upload";
    ReportCapture reports;
    for (int call = 0; call < 3; ++call) {
        const ColorRGBAf colour = texture->GetPixel(0, 1, 1);
        EXPECT_EQ(colour.r, Texture2D::DefaultPixelChannel);
        EXPECT_EQ(colour.a, Texture2D::DefaultPixelChannel);
    }
    // The image index is out of range too, but only the readability is reported.
    texture->GetPixel(5, 0, 0);
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.CountContaining({"not readable"}), 1u);

    // Empty blocks do nothing and say nothing, even here.
    ColorRGBAf colours[1];
    // The write is 0 wide and 4 high, the read 4 wide and 0 high. Both return before the
    // readability check, and one element is buffer enough because nothing is copied.
    texture->SetPixels(0, 0, 0, 4, 0, colours, 0, 0);
    EXPECT_TRUE(texture->GetPixels(0, 0, 4, 0, 0, colours, 0));
    EXPECT_EQ(reports.Count(), 1u);
    NativeObject::DestroyWithoutStore(texture);
}

TEST_F(Texture2DPixelAccessTest, PixelsAndBlocksRoundTripAndBadIndicesNameTheHighest)
{
    // The levels are 8 x 4, 4 x 2, 2 x 1 and 1 x 1, hence the highest level 3 in the report
    // further down.
    Texture2D* texture = MakeFilled(8, 4, 4, Texture2D::CreateMipmapped);
    texture->SetPixel(0, 2, 3, ColorRGBAf{1.0f, 0.0f, 0.5f, 1.0f});
    const ColorRGBAf back = texture->GetPixel(0, 2, 3);
    EXPECT_EQ(back.r, 1.0f);
    // 0.5 is 127.5 on the 0 to 255 scale and is stored as a whole byte, so it comes back up to one
    // step away.
    EXPECT_NEAR(back.b, 0.5f, 1.0f / 255);

    // Four different colours in row order: element 1 is the right pixel of the first row and
    // element 2 starts the second, so swapped rows or columns would show.
    const ColorRGBAf block[4] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    texture->SetPixels(1, 0, 2, 2, 4, block, 1, 0);  // level 1 is 4 x 2
    ColorRGBA32 read[4];
    ASSERT_TRUE(texture->GetPixels32(1, 0, 2, 2, 1, read, 0));
    EXPECT_EQ(read[1].r, 255);
    EXPECT_EQ(read[2].g, 255);
    EXPECT_EQ(read[3].b, 255);

    ReportCapture reports;
    EXPECT_FALSE(texture->GetPixels32(0, 0, 1, 1, 4, read, 0));
    EXPECT_EQ(reports.CountContaining({"mip level 4", "highest level is 3"}), 1u);
    EXPECT_FALSE(texture->GetPixels32(0, 0, 1, 1, 0, read, 1));
    EXPECT_EQ(reports.CountContaining({"image 1", "highest image is 0"}), 1u);

    // SetPixels32 takes exactly the level's pixel count; anything else changes nothing, quietly.
    const std::vector<uint8_t> before = Bytes(*texture);
    // 33 elements for a level of 32 pixels: one too many is refused, not cut short.
    std::vector<ColorRGBA32> wrong(8 * 4 + 1);
    texture->SetPixels32(0, wrong.data(), int32_t(wrong.size()));
    // Columns 7 and 8 of a level whose last column is 7.
    texture->SetPixels32Block(7, 0, 2, 1, 0, wrong.data());
    EXPECT_EQ(Bytes(*texture), before);
    EXPECT_EQ(reports.Count(), 2u);
    std::vector<ColorRGBA32> whole(2 * 1, ColorRGBA32(9, 8, 7, 6));
    texture->SetPixels32(2, whole.data(), 2);
    ASSERT_TRUE(texture->GetPixels32(0, 0, 2, 1, 2, read, 0));
    EXPECT_EQ(read[1].r, 9);
    EXPECT_EQ(read[1].a, 6);
    NativeObject::DestroyWithoutStore(texture);
}

TEST_F(Texture2DPixelAccessTest, CompressedLevelsAreReadAtNoLessThanTheirBlockSide)
{
    Texture2D* texture = MakeTexture();
    ASSERT_TRUE(texture->InitTexture(16, 16, 10, Texture2D::CreateMipmapped, 1, -1));
    ReportCapture reports;
    // The levels are 16, 8, 4, 2 and 1 wide. A 4 x 4 block is decoded whole, so the 2 x 2 level
    // needs room for 16 pixels although it shows 4.
    std::vector<ColorRGBA32> buffer(16);
    EXPECT_FALSE(texture->ReadPixelsRGBA32(3, buffer.data(), 4)) << "level 3 is 2 x 2, read as 4 x 4";
    EXPECT_EQ(reports.CountContaining({"4 pixels", "4 x 4"}), 1u);
    EXPECT_TRUE(texture->ReadPixelsRGBA32(3, buffer.data(), 16));
    EXPECT_FALSE(texture->ReadPixelsRGBA32(5, buffer.data(), 16)) << "past the last level";

    // A level that is not a whole number of blocks goes through a padded temporary.
    Texture2D* odd = MakeTexture();
    // 6 x 6 pixels take 2 x 2 blocks, which decode to 8 x 8. Those 64 pixels do not fit the
    // caller's 36, so they cannot be decoded straight into the buffer.
    ASSERT_TRUE(odd->InitTexture(6, 6, 10, 0, 1, -1));
    std::vector<ColorRGBA32> six(36);
    EXPECT_TRUE(odd->ReadPixelsRGBA32(0, six.data(), 36));
    // The fill counts up from 0, so pixel 1 of this three-byte format starts at byte 3 and reads
    // red 3 and green 4. The format has no alpha, which comes back as 255.
    Texture2D* plain = MakeFilled(3, 2, 3);
    std::vector<ColorRGBA32> rgba(6);
    ASSERT_TRUE(plain->ReadPixelsRGBA32(0, rgba.data(), 6));
    EXPECT_EQ(rgba[1].r, 3);
    EXPECT_EQ(rgba[1].g, 4);
    EXPECT_EQ(rgba[1].a, 255);
    for (Texture2D* item : {texture, odd, plain})
        NativeObject::DestroyWithoutStore(item);
}

TEST_F(Texture2DPixelAccessTest, CompressTurnsColourIntoDxt1AndAlphaIntoDxt5)
{
    struct Case {
        TextureFormatCode before;
        TextureFormatCode after;
    };
    for (const Case& item : {Case{3, 10}, Case{4, 12}, Case{10, 10}, Case{12, 12}}) {
        SCOPED_TRACE(item.before);
        Texture2D* texture = MakeFilled(8, 8, item.before, Texture2D::CreateMipmapped);
        // Counted after the texture is made, so that only an upload by Compress raises it: one
        // when the format changes, none when the blocks were compressed already.
        const size_t uploads = CallsOf(SlotUploadTexture).size();
        texture->Compress(false);
        EXPECT_EQ(texture->GetPixelData()->GetFormat(), item.after);
        EXPECT_EQ(texture->HasMipMap(), true);
        EXPECT_EQ(CallsOf(SlotUploadTexture).size(), uploads + (item.before != item.after ? 1u : 0u));
        NativeObject::DestroyWithoutStore(texture);
    }
    // The compressed pixels keep the picture: a solid colour stays that colour.
    Texture2D* solid = MakeTexture();
    // A single block of pure green. Full green and zero red are exact in the 5-6-5 end colours of
    // a DXT block, so the checks can ask for equality.
    ASSERT_TRUE(solid->InitTexture(4, 4, 4, 0, 1, -1));
    std::vector<ColorRGBA32> green(16, ColorRGBA32(0, 255, 0, 255));
    solid->SetPixels32(0, green.data(), 16);
    solid->Compress(true);
    std::vector<ColorRGBA32> back(16);
    ASSERT_TRUE(solid->ReadPixelsRGBA32(0, back.data(), 16));
    EXPECT_EQ(back[5].g, 255);
    EXPECT_EQ(back[5].r, 0);
    NativeObject::DestroyWithoutStore(solid);
}

TEST_F(Texture2DPixelAccessTest, ResizeRawDataAndApply)
{
    Texture2D* texture = MakeFilled(4, 4, 4);
    ReportCapture reports;
    EXPECT_FALSE(texture->Resize(8, 8, 12, false));
    EXPECT_EQ(reports.CountContaining({"compressed"}), 1u);
    EXPECT_EQ(texture->GetDataWidth(), 4);
    ASSERT_TRUE(texture->Resize(2, 3, 4, false));
    EXPECT_EQ(Bytes(*texture), std::vector<uint8_t>(2 * 3 * 4, 0xCD)) << "the pixels are not kept";

    const std::vector<uint8_t> before = Bytes(*texture);
    std::vector<uint8_t> raw(2 * 3 * 4);
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = uint8_t(i);
    EXPECT_FALSE(texture->LoadRawTextureData(raw.data(), uint32_t(raw.size() - 1)));
    EXPECT_EQ(Bytes(*texture), before);
    EXPECT_TRUE(texture->LoadRawTextureData(raw.data(), uint32_t(raw.size())));
    EXPECT_EQ(Bytes(*texture), raw);

    // Apply with mip update rebuilds the levels before the upload.
    Texture2D* mipmapped = MakeFilled(4, 4, 4, Texture2D::CreateMipmapped);
    std::vector<ColorRGBA32> white(16, ColorRGBA32(255, 255, 255, 255));
    // Level 0 alone is written, so the white found in the 1 x 1 level 2 below has to come from
    // Apply.
    mipmapped->SetPixels32(0, white.data(), 16);
    const size_t uploads = CallsOf(SlotUploadTexture).size();
    mipmapped->Apply(true, false);
    EXPECT_EQ(CallsOf(SlotUploadTexture).size(), uploads + 1);
    ColorRGBA32 smallest[1];
    ASSERT_TRUE(mipmapped->GetPixels32(0, 0, 1, 1, 2, smallest, 0));
    EXPECT_EQ(smallest[0].r, 255);

    texture->SetReadable(false);
    EXPECT_FALSE(texture->Resize(4, 4, 4, false));
    EXPECT_EQ(reports.CountContaining({"not readable"}), 1u);
    for (Texture2D* item : {texture, mipmapped})
        NativeObject::DestroyWithoutStore(item);
}

TEST_F(Texture2DPixelAccessTest, ReadPixelsClipsToTheTargetAndTheTextureAndStoresTheBottomRowFirst)
{
    device->answers.readPixelsPattern = true;
    Texture2D* texture = MakeTexture();
    ASSERT_TRUE(texture->InitTexture(64, 4, 4, 0, 1, -1));
    // 50 columns from -10 stop before column 40, so 10 are cut on the left and 40 remain. They
    // land from texture column 0: the destination does not move by the 10 lost columns.
    texture->ReadPixels(0, -10, 0, 50, 2, 0, 0, false, false);
    ColorRGBA32 row[64];
    ASSERT_TRUE(texture->GetPixels32(0, 0, 64, 1, 0, row, 0));
    // Pattern: red is the target column, green the row counted from the top of the read.
    EXPECT_EQ(row[0].r, 0);
    EXPECT_EQ(row[39].r, 39) << "40 columns read from column 0";
    EXPECT_EQ(row[40].r, 0xCD) << "column 40 is untouched";
    EXPECT_EQ(row[0].g, 1) << "image row 0 holds the read's bottom row";
    ASSERT_TRUE(texture->GetPixels32(0, 1, 1, 1, 0, row, 0));
    EXPECT_EQ(row[0].g, 0);
    // Flipped, the read's top row comes first.
    texture->ReadPixels(0, 0, 0, 4, 2, 60, 2, true, false);
    ASSERT_TRUE(texture->GetPixels32(60, 2, 1, 1, 0, row, 0));
    EXPECT_EQ(row[0].g, 0);

    ReportCapture reports;
    // Column 64 is the first one past a 64 wide texture, so no part of the read can land and the
    // call reports it.
    texture->ReadPixels(0, 0, 0, 4, 4, 64, 0, false, false);
    EXPECT_EQ(reports.CountContaining({"outside"}), 1u);
    texture->ReadPixels(0, 0, 0, -1, 4, 0, 0, false, false);
    EXPECT_EQ(reports.CountContaining({"-1 x 4"}), 1u);
    Texture2D* compressed = MakeFilled(8, 8, 10);
    compressed->ReadPixels(0, 0, 0, 4, 4, 0, 0, false, false);
    EXPECT_EQ(reports.CountContaining({"cannot receive"}), 1u);
    for (Texture2D* item : {texture, compressed})
        NativeObject::DestroyWithoutStore(item);
}

TEST_F(Texture2DPixelAccessTest, AnUnreadableTargetIsReportedAndNotRead)
{
    device->answers.readPixelsPattern = true;
    // The back buffer is made the active target explicitly, so that the test can get hold of the
    // surface whose flag it changes.
    RenderTargetSetup setup;
    device->GetBackBufferColorSurface(&setup.colorSurfaces[0]);
    setup.colorCount = 1;
    device->SetActiveRenderTargets(setup);
    RenderSurface* target = nullptr;
    device->GetActiveColorSurface(&target, 0);
    ASSERT_NE(target, nullptr);
    Texture2D* texture = MakeFilled(8, 8, 4);
    const std::vector<uint8_t> before = Bytes(*texture);
    target->flags |= RenderSurfaceFlag::Unreadable;
    EXPECT_FALSE(Texture::CanReadPixels());
    ReportCapture reports;
    const size_t reads = CallsOf(156).size();
    texture->ReadPixels(0, 0, 0, 8, 8, 0, 0, false, false);
    // Cleared before the checks, because the surface belongs to the device and the last
    // CanReadPixels must see the flag gone.
    target->flags &= ~RenderSurfaceFlag::Unreadable;
    EXPECT_EQ(reports.CountContaining({"unreadable"}), 1u);
    EXPECT_EQ(CallsOf(156).size(), reads);
    EXPECT_EQ(Bytes(*texture), before);
    EXPECT_TRUE(Texture::CanReadPixels());
    NativeObject::DestroyWithoutStore(texture);
}
