// Textures that come from object files: a non-readable texture loses its pixels at its first
// upload and is read again from its file to go back onto the device.

#include <gtest/gtest.h>

#include "tests/graphics/texture/texture_test_support.h"
#include "tests/support/report_capture.h"

namespace {

class TextureReloadTest : public TextureStoreTest {};

// The stored filter mode is 1 so that a run-time change to 0 can be told apart from the value in
// the file.
StoredTexture NonReadable()
{
    StoredTexture stored;
    stored.readable = 0;
    stored.filterMode = 1;
    stored.pixels.resize(64, 0x5A);
    return stored;
}

}  // namespace

TEST_F(TextureReloadTest, ANonReadableTextureIsReadAgainFromItsFileAndKeepsRunTimeSettings)
{
    const std::string path = WriteTextureFile("textures.bin", {NonReadable()}, false);
    // The texture is object 1 of the file, the same id that is marked deleted at the end.
    Texture2D* texture = Load(path, 1);
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(texture->IsPersistent());
    EXPECT_TRUE(texture->IsUploaded());
    EXPECT_EQ(texture->GetPixelData(), nullptr) << "the CPU pixels live only until the first upload";
    EXPECT_EQ(CallsOf(SlotUploadTexture).size(), 1u);
    EXPECT_TRUE(texture->IsReloadable());

    // Differs from the file on purpose: if the re-read took over the stored settings, the mode
    // would be 1 again after the reload.
    texture->SetFilterMode(0);
    texture->UnloadFromGfxDevice(false);
    EXPECT_FALSE(texture->IsUploaded());
    // Taken after the unload, so the calls counted below belong to the reload alone.
    const size_t from = device->calls.size();
    ReportCapture reports;
    texture->ReloadToGfxDevice();
    EXPECT_EQ(reports.Count(), 0u);
    EXPECT_TRUE(texture->IsUploaded());
    EXPECT_EQ(CallsOf(SlotUploadTexture, from).size(), 1u) << "the re-read object uploaded again";
    EXPECT_EQ(texture->GetPixelData(), nullptr);
    EXPECT_EQ(texture->GetSettings().filterMode, 0);
    const std::vector<RecordingGraphicsDevice::Call> params = CallsOf(SlotSetTextureParams, from);
    ASSERT_FALSE(params.empty());
    // The string is cut behind the first ", 0,". With id 7 and filter 0 that leaves "7, 2, 0,":
    // the id, the dimension and the filter. Any other filter would move the cut and fail the
    // comparison.
    EXPECT_EQ(params.back().arguments.substr(0, params.back().arguments.find(", 0,") + 4),
              std::to_string(texture->GetTextureId()) + ", 2, 0,");

    // Once the file no longer holds the object, the texture cannot come back.
    store->Files().Slot(store->FileIndexForPath(path, false))->MarkDeleted(1);
    EXPECT_FALSE(texture->IsReloadable());
}

TEST_F(TextureReloadTest, ReloadFromStorageOfARunTimeTextureReappliesItsSettings)
{
    // This texture was made in memory, so once the upload has dropped its pixels there is no file
    // to read them from.
    Texture2D* texture = MakeFilled(4, 4, 4);
    texture->SetReadable(false);
    texture->UploadTexture();
    ASSERT_EQ(texture->GetPixelData(), nullptr);
    EXPECT_FALSE(texture->IsReloadable());
    const size_t from = device->calls.size();
    // With false only the sampler settings are sent again: one parameter call and no upload.
    EXPECT_TRUE(texture->ReloadFromStorage(false));
    EXPECT_EQ(CallsOf(SlotSetTextureParams, from).size(), 1u);
    EXPECT_EQ(CallsOf(SlotUploadTexture, from).size(), 0u);
    EXPECT_FALSE(texture->ReloadFromStorage(true)) << "a readable texture uploads from its pixels instead";
}
