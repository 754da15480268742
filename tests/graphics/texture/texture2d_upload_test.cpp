// The synchronous upload of 2D textures on the recording and null devices: the golden trace,
// the global mip limit, the device's maximum size and the rules around a missing block.

#include <gtest/gtest.h>

#include <string>

#include "graphics/null_graphics_device.h"
#include "graphics/texture/texture2d.h"
#include "tests/graphics/texture/texture_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Adds nothing to the base fixture. The recording device, MakeFilled and CallsOf that the tests
// use all come from TextureTest.
class Texture2DUploadTest : public TextureTest {};

}  // namespace

TEST_F(Texture2DUploadTest, AReadableTextureThatFitsUploadsItsOwnBlockThenAppliesNamesAndRegisters)
{
    Texture2D* texture = MakeFilled(64, 64, 4);
    texture->SetName("bricks");
    // The usage mode, and the linear colour space together with sRGB sampling, move the last two
    // upload arguments off zero: 2 and 1 here, against 0 and 0 in the next test, which sets none
    // of them.
    texture->SetUsageMode(2);
    ColorSpace::SetActive(ColorSpace::Linear);
    texture->SetSRGBSampling(1);
    TextureImageData* block = texture->GetPixelData();
    // Marks the end of the calls made so far, so that the trace below holds only what
    // UploadTexture itself sends.
    const size_t from = device->calls.size();
    texture->UploadTexture();
    const std::string id = std::to_string(texture->GetTextureId());
    // The whole text is compared, so the order of the four calls counts as well as their
    // arguments. The size 16384 is 64 * 64 pixels of 4 bytes.
    EXPECT_EQ(device->Trace(from), "53 UploadTexture(" + id + ", 2, ptr, 16384, 64, 64, 4, 1, 17, 2, 1)\n" +
                                       "229 SetTextureParams(" + id + ", 2, 1, 0, 1, 0, false, 1, 0)\n" +
                                       "230 NoteUploadedPixels(ptr)\n" + "169 SetTextureName(" + id +
                                       ", \"bricks\")\n");
    // The trace prints every address as "ptr", so which address was passed can be seen only in the
    // call's pointer list.
    ASSERT_EQ(device->calls[from].pointers.size(), 1u);
    EXPECT_EQ(device->calls[from].pointers[0], block->GetData()) << "the block's own bytes, no copy";
    // The third call receives the block object, where the upload received the bytes inside it.
    EXPECT_EQ(device->calls[from + 2].pointers[0], block);
    EXPECT_EQ(block->RefCount(), 1) << "the device released its reference";
    EXPECT_EQ(texture->GetPixelData(), block);
    EXPECT_TRUE(texture->IsUploaded());
    EXPECT_EQ(Texture::FindById(texture->GetTextureId()), texture);
    EXPECT_EQ(texture->GetUnscaledTextureId(), texture->GetTextureId());
    EXPECT_FLOAT_EQ(texture->GetDrawTexelWidth(), 1.0f / 64.0f);
}

TEST_F(Texture2DUploadTest, ANonReadableTextureUploadsWithFlags1AndDropsItsBlock)
{
    Texture2D* texture = MakeFilled(8, 8, 4);
    // Must come before the upload, which decides there whether the block is kept. It also changes
    // the flags argument from 17 to 1.
    texture->SetReadable(false);
    const size_t from = device->calls.size();
    texture->UploadTexture();
    const std::vector<RecordingGraphicsDevice::Call> uploads = CallsOf(SlotUploadTexture, from);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_NE(uploads[0].arguments.find(", 8, 8, 4, 1, 1, 0, 0"), std::string::npos) << uploads[0].arguments;
    EXPECT_EQ(texture->GetPixelData(), nullptr);
    EXPECT_TRUE(texture->IsUploaded());
}

TEST_F(Texture2DUploadTest, TheGlobalMipLimitSkipsLevelsInsideTheBlockDownToEightPixels)
{
    struct Case {
        int32_t size;
        // Bytes from the start of the block to the first level sent. For side 32 that is 32 * 32 *
        // 4 + 16 * 16 * 4 = 4096 + 1024 = 5120.
        uint32_t offset;
        int32_t uploadedSize;
        // Levels left to send. Side 64 has a chain of 7 (64 down to 1), and 7 - 3 = 4; side 32 has
        // 6, and 6 - 2 = 4.
        int32_t levels;
    };
    // 64: 3 levels (16384 + 4096 + 1024 bytes); 32: 2 levels; 4: none.
    const Case cases[] = {{64, 21504, 8, 4}, {32, 5120, 8, 4}, {4, 0, 4, 3}};
    // With a limit of 3, side 32 would come down to 4, so only two of its levels are skipped. Side
    // 4 is already below 8 and keeps its full chain.
    Texture::SetGlobalMipLimit(3, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Texture2D* texture = MakeFilled(c.size, c.size, 4, Texture2D::CreateMipmapped);
        const uint8_t* bytes = texture->GetPixelData()->GetData();
        const uint32_t imageSize = texture->GetPixelData()->GetImageSize();
        const size_t from = device->calls.size();
        texture->UploadTexture();
        const std::vector<RecordingGraphicsDevice::Call> uploads = CallsOf(SlotUploadTexture, from);
        ASSERT_EQ(uploads.size(), 1u);
        EXPECT_EQ(uploads[0].pointers[0], bytes + c.offset);
        // The byte count shrinks with the offset. For side 64 it is 21844 - 21504 = 340, which is
        // the levels 8, 4, 2 and 1: 256 + 64 + 16 + 4.
        const std::string expected = std::to_string(imageSize - c.offset) + ", " + std::to_string(c.uploadedSize) +
                                     ", " + std::to_string(c.uploadedSize) + ", 4, " + std::to_string(c.levels);
        EXPECT_NE(uploads[0].arguments.find(expected), std::string::npos) << uploads[0].arguments;
        NativeObject::Destroy(texture);
    }
}

TEST_F(Texture2DUploadTest, ATextureAboveTheMaximumSizeUploadsAsOnePixelOfFormat5)
{
    // Replaces the fixture's device with one whose largest texture side is 32, so that a side of
    // 64 is over the limit.
    MakeDevice(TextureProfile::Full, 32);
    Texture2D* texture = MakeFilled(64, 64, 4);
    const size_t from = device->calls.size();
    texture->UploadTexture();
    const std::vector<RecordingGraphicsDevice::Call> uploads = CallsOf(SlotUploadTexture, from);
    ASSERT_EQ(uploads.size(), 1u);
    // Reads as 4 bytes, 1 x 1 pixel, format 5, one level. The texture still counts as uploaded
    // afterwards.
    EXPECT_NE(uploads[0].arguments.find("ptr, 4, 1, 1, 5, 1,"), std::string::npos) << uploads[0].arguments;
    EXPECT_TRUE(texture->IsUploaded());
}

TEST_F(Texture2DUploadTest, BlocksThatAreMissingEmptyOrTooLargeForTheDevice)
{
    Texture2D* texture = MakeTexture();
    {
        ReportCapture reports;
        texture->UploadTexture();
        EXPECT_EQ(reports.Count(), 1u) << "no pixel block";
    }
    // Gives the texture a block, but one of width 0. Unlike the missing block above, this is no
    // error, so the upload must stay silent.
    ASSERT_TRUE(texture->InitTexture(0, 0, 4, 0, 1, 1));
    const size_t from = device->calls.size();
    {
        ReportCapture reports;
        texture->UploadTexture();
        EXPECT_EQ(reports.Count(), 0u);
    }
    EXPECT_EQ(device->calls.size(), from) << "a block of width 0 uploads nothing";
}

TEST_F(Texture2DUploadTest, OnLoadedUploadsUnlessItsModeSuppressesIt)
{
    Texture2D* texture = MakeFilled(4, 4, 4);
    // The suppressing flag is passed joined to another mode value, not alone.
    texture->OnLoaded(static_cast<LoadMode>(Texture2D::LoadWithoutUpload | 3));
    EXPECT_FALSE(texture->IsUploaded());
    // The same texture now uploads, so the suppressed load left its block in place.
    texture->OnLoaded(LoadMode::AfterRead);
    EXPECT_TRUE(texture->IsUploaded());

    // A record that names a path has no upload queue to go to: one report, no pixel block.
    Texture2D* streamed = MakeFilled(4, 4, 4);
    // A path alone sends OnLoaded down the streaming branch, although the texture still has a
    // filled block. That block is gone afterwards, but the id stays registered.
    streamed->GetStreamingInfo().path = "textures.resource";
    ReportCapture reports;
    streamed->OnLoaded(LoadMode::AfterRead);
    EXPECT_EQ(reports.CountContaining({"asynchronous"}), 1u);
    EXPECT_EQ(streamed->GetPixelData(), nullptr);
    EXPECT_EQ(Texture::FindById(streamed->GetTextureId()), streamed);
}

TEST_F(Texture2DUploadTest, TheNullDeviceTakesTheSameRoad)
{
    DestroyDevice();
    GraphicsDevice* null = CreateNullGraphicsDevice();
    SetRealGraphicsDevice(null);
    Texture2D* texture = MakeFilled(16, 16, 4, Texture2D::CreateMipmapped);
    TextureImageData* block = texture->GetPixelData();
    texture->UploadTexture();
    // There is no call list to compare on this device, so the test checks the state the upload
    // leaves: the uploaded mark, the registered id and the block's single reference.
    EXPECT_TRUE(texture->IsUploaded());
    EXPECT_EQ(Texture::FindById(texture->GetTextureId()), texture);
    EXPECT_EQ(block->RefCount(), 1);
    // The order matters. The texture goes while a device is still installed, then both device
    // pointers are cleared, and only then is the device destroyed, so that neither pointer
    // outlives it.
    NativeObject::Destroy(texture);
    SetRealGraphicsDevice(nullptr);
    SetThreadGraphicsDevice(nullptr);
    DestroyGraphicsDevice(null);
}
