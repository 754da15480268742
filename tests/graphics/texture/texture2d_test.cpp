// Texture2D creation on two device profiles, its pixel block (labels, fill, slack, sharing),
// its ids and the main-thread clean-up.

#include <gtest/gtest.h>

#include "core/memory/memory_manager.h"
#include "graphics/image/image_reference.h"
#include "graphics/texture/texture2d.h"
#include "graphics/texture/texture_image_data.h"
#include "tests/graphics/texture/texture_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Creates textures on devices of known capability and checks what InitTexture decides: the size on
// the device, the level count, the pixel block and its memory. The size asked for and the size the
// device gets are kept apart, since the format or the device may need a larger one. Further tests
// follow the ids from construction to the clean-up, run without a device, attach a native texture
// and take a private copy of a shared block. NativeObject::Destroy is itself under test, as it
// deletes the storage and gives back the ids.
class Texture2DTest : public TextureTest {};

}  // namespace

TEST_F(Texture2DTest, InitTextureOnTheFullAndTheRestrictedProfile)
{
    struct Case {
        const char* what;
        int32_t width;
        int32_t height;
        TextureFormatCode format;
        uint32_t flags;
        int32_t mipCount;
        bool result;
        size_t reports;
        // Sizes on the device for the two profiles: 100 x 60 stays as it is on the full one and
        // becomes 128 x 64 on the restricted one, while 30 x 30 in 4 x 4 blocks becomes 32 x 32 on
        // both.
        int32_t fullWidth, fullHeight;
        int32_t restrictedWidth, restrictedHeight;
        int32_t mipCountAfter;
    };
    // The last row asks for 16384 x 16384 pixels of 16 bytes, which is 2^28 times 2^4, or 2^32
    // bytes: one more than the largest 32-bit size. It fails with 0 reports, unlike the other
    // failing rows.
    const uint32_t mips = Texture2D::CreateMipmapped;
    const Case cases[] = {
        {"DXT1 is block-aligned", 30, 30, 10, 0, 1, true, 0, 32, 32, 32, 32, 1},
        {"RGBA keeps its size where allowed", 100, 60, 4, 0, 1, true, 0, 100, 60, 128, 64, 1},
        {"a mip count above the chain gives 1", 64, 64, 4, mips, 20, true, 0, 64, 64, 64, 64, 1},
        {"-1 is the full chain", 64, 64, 4, mips, -1, true, 0, 64, 64, 64, 64, 7},
        {"-1 without mips is 1", 64, 64, 4, 0, -1, true, 0, 64, 64, 64, 64, 1},
        {"16385 is too wide", 16385, 4, 4, 0, 1, false, 1, 0, 0, 0, 0, 0},
        {"negative sizes fail", -1, 4, 4, 0, 1, false, 1, 0, 0, 0, 0, 0},
        {"16384 is allowed", 16384, 1, 4, 0, 1, true, 0, 16384, 1, 16384, 1, 1},
        {"format 37 is not a format", 4, 4, 37, 0, 1, false, 1, 0, 0, 0, 0, 0},
        {"a 4 GiB level fails silently", 16384, 16384, 20, mips, -1, false, 0, 0, 0, 0, 0, 0},
    };
    for (const TextureProfile profile : {TextureProfile::Full, TextureProfile::Restricted}) {
        MakeDevice(profile);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (profile == TextureProfile::Full ? " (full)" : " (restricted)"));
            Texture2D* texture = MakeTexture();
            ReportCapture reports;
            EXPECT_EQ(texture->InitTexture(c.width, c.height, c.format, c.flags, 1, c.mipCount), c.result);
            EXPECT_EQ(reports.Count(), c.reports);
            // A failed creation leaves no block, and the expected sizes of such rows are 0, so the
            // checks below are skipped.
            if (!c.result) {
                EXPECT_EQ(texture->GetPixelData(), nullptr);
                NativeObject::Destroy(texture);
                continue;
            }
            const bool full = profile == TextureProfile::Full;
            EXPECT_EQ(texture->GetGLWidth(), full ? c.fullWidth : c.restrictedWidth);
            EXPECT_EQ(texture->GetGLHeight(), full ? c.fullHeight : c.restrictedHeight);
            EXPECT_EQ(texture->GetMipmapCount(), c.mipCountAfter);
            ASSERT_NE(texture->GetPixelData(), nullptr);
            EXPECT_EQ(texture->GetPixelData()->GetMipCount(), c.mipCountAfter);
            // The texel size follows the size on the device: 1/128 for the 100 wide texture on the
            // restricted profile.
            EXPECT_FLOAT_EQ(texture->GetTexelWidth(), 1.0f / float(texture->GetGLWidth()));
            NativeObject::Destroy(texture);
        }
    }
}

TEST_F(Texture2DTest, AFormatMarkedUnsupportedIsReportedByNumber)
{
    device->answers.unsupportedTextureFormats = uint64_t(1) << 17;
    device->ReportCapabilities();
    Texture2D* texture = MakeTexture();
    ReportCapture reports;
    EXPECT_FALSE(texture->InitTexture(4, 4, 17, 0, 1, 1));
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.CountContaining({"17"}), 1u);
    // Format 6 and 23 are not checked: the table is consulted for the others only.
    device->answers.unsupportedTextureFormats = (uint64_t(1) << 6) | (uint64_t(1) << 23);
    device->ReportCapabilities();
    // Bit 6 is set and creation still succeeds. This is the texture that was refused above, so a
    // failed InitTexture can be followed by another.
    EXPECT_TRUE(texture->InitTexture(4, 4, 6, 0, 1, 1));
}

TEST_F(Texture2DTest, PixelBlocksTakeTheLabelFillAndSlackOfTheirTexture)
{
    struct Case {
        MemoryLabel objectLabel;
        TextureFormatCode format;
        uint32_t flags;
        MemoryLabel dataLabel;
        uint32_t slack;
        bool filled;
    };
    // The bytes take the texture's own label, except that LabelCoreRecords gives Label19. The
    // slack is one pixel, 4 bytes for format 4 and 2 for format 7, and nothing for the compressed
    // format 10.
    const Case cases[] = {
        {Label22, 4, 0, Label22, 4, true},
        {LabelCoreRecords, 4, 0, Label19, 4, true},
        {LabelCoreRecords, 7, Texture2D::CreateUnfilled, Label19, 2, false},
        {LabelCoreRecords, 10, 0, Label19, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format);
        Texture2D* texture = MakeTexture(c.objectLabel);
        ASSERT_TRUE(texture->InitTexture(8, 8, c.format, c.flags, 1, 1));
        const TextureImageData* block = texture->GetPixelData();
        EXPECT_EQ(block->GetDataLabel(), c.dataLabel);
        EXPECT_EQ(block->Label(), Label19);
        EXPECT_EQ(block->GetAllocatedBytes(), block->GetImageSize() + c.slack);
        // Unfilled bytes have no defined value, so they are not compared. With a fill the loop
        // runs to the allocated size, slack included: for format 4 that is 8 x 8 x 4 = 256 bytes
        // plus 4.
        if (c.filled) {
            for (uint32_t index = 0; index < block->GetAllocatedBytes(); ++index)
                ASSERT_EQ(block->GetData()[index], 0xCD) << index;
        }
        NativeObject::Destroy(texture);
    }
}

TEST_F(Texture2DTest, ConstructionTakesTwoIdsAndTheCleanUpDeletesAndFreesBoth)
{
    const size_t before = device->calls.size();
    Texture2D* texture = MakeFilled(4, 4, 4);
    EXPECT_EQ(device->CountOf(112), 2u);
    const uint32_t id = texture->GetTextureId();
    const uint32_t unscaled = texture->GetUnscaledTextureIdField();
    EXPECT_NE(id, 0u);
    EXPECT_NE(unscaled, id);
    texture->UploadTexture();
    ASSERT_TRUE(texture->IsUploaded());
    // Registered by hand, so that the look-up of this id after the clean-up has an entry whose
    // removal it can show.
    Texture::RegisterTextureId(unscaled, texture);
    EXPECT_EQ(Texture::FindById(id), texture);
    NativeObject::Destroy(texture);
    const std::vector<RecordingGraphicsDevice::Call> deletes = CallsOf(SlotDeleteTexture, before);
    ASSERT_EQ(deletes.size(), 1u) << "only the uploaded id has storage";
    EXPECT_EQ(deletes[0].arguments, std::to_string(id));
    const std::vector<RecordingGraphicsDevice::Call> frees = CallsOf(SlotFreeTextureId, before);
    // Both ids were taken at construction and both go back, the unscaled one first, whether or not
    // they got storage.
    ASSERT_EQ(frees.size(), 2u);
    EXPECT_EQ(frees[0].arguments, std::to_string(unscaled));
    EXPECT_EQ(frees[1].arguments, std::to_string(id));
    EXPECT_EQ(Texture::FindById(id), nullptr);
    EXPECT_EQ(Texture::FindById(unscaled), nullptr);
}

TEST_F(Texture2DTest, WithoutADeviceIdsComeFromTheCounterAndNothingIsUploaded)
{
    DestroyDevice();
    Texture2D* texture = MakeFilled(4, 4, 4);
    EXPECT_NE(texture->GetTextureId(), 0u);
    EXPECT_NE(texture->GetUnscaledTextureIdField(), texture->GetTextureId());
    texture->ApplySettings();
    texture->UploadTexture();
    EXPECT_FALSE(texture->IsUploaded());
    EXPECT_NE(texture->GetPixelData(), nullptr);
    EXPECT_EQ(texture->GetNativeTexturePtr(), 0u);
    NativeObject::Destroy(texture);
}

TEST_F(Texture2DTest, NativeTexturesAreRecordedAsGivenAndHaveNoPixelBlock)
{
    Texture2D* texture = MakeTexture();
    // The last argument is the native texture. It makes InitTexture go without a pixel block and
    // set CreateNativeTexture in the flags.
    ASSERT_TRUE(texture->InitTexture(4, 4, 4, 0, 1, 1, 0x1234));
    EXPECT_EQ(texture->GetPixelData(), nullptr);
    EXPECT_NE(texture->GetCreationFlags() & Texture2D::CreateNativeTexture, 0u);
    EXPECT_EQ(texture->GetNativeTexturePtr(), 0x1234u);
    NativeObject::Destroy(texture);
    EXPECT_EQ(device->CountOf(115), 1u) << "the clean-up detaches it";
}

TEST_F(Texture2DTest, LevelViewsOfThePixelBlockAndTheWritableCopy)
{
    Texture2D* texture = MakeFilled(8, 8, 4, Texture2D::CreateMipmapped);
    TextureImageData* shared = texture->GetPixelData();
    ASSERT_NE(shared, nullptr);
    ImageReference level;
    ASSERT_TRUE(shared->GetImage(level, 0, 1));
    EXPECT_EQ(level.width, 4);
    EXPECT_EQ(level.height, 4);
    EXPECT_EQ(level.rowBytes, 16);
    EXPECT_EQ(level.data, shared->GetData() + 8 * 8 * 4);
    ASSERT_TRUE(shared->GetImage(level, 0, 3));
    EXPECT_EQ(level.width, 1);
    // Indices outside the block view nothing.
    for (const auto& [image, mip] : {std::pair{1, 0}, {-1, 0}, {0, 4}, {0, -1}, {0, 40}})
        EXPECT_FALSE(shared->GetImage(level, image, mip)) << image << " " << mip;

    // Another holder keeps the bytes it saw; the writable view is of a private copy.
    shared->Retain();
    ImageReference writable;
    // The count is 2 here, so the texture moves to a copy and lets go of the shared block, whose
    // count falls back to the 1 held by the test.
    ASSERT_TRUE(texture->GetWritableImage(writable, 0, 0));
    EXPECT_NE(texture->GetPixelData(), shared);
    EXPECT_EQ(shared->RefCount(), 1);
    writable.data[0] = 0x11;
    EXPECT_EQ(shared->GetData()[0], 0);
    shared->Release();
    NativeObject::Destroy(texture);

    Texture2D* compressed = MakeFilled(8, 8, 10);
    // Pixels of a compressed format have no address of their own, so no writable view is given.
    EXPECT_FALSE(compressed->GetWritableImage(writable, 0, 0));
    NativeObject::Destroy(compressed);
}
