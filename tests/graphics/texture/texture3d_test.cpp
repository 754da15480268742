// 3D textures: the creation checks, level offsets and the new buffer, pixel access of a level
// seen as stacked slices, the upload, and the stored form with its size checks and the old
// mipmap field.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/texture/texture3d.h"
#include "tests/graphics/texture/texture_test_support.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/serialize/transfers/transfer_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// CallsOf picks recorded calls by this number. With a wrong value the checks for no upload would
// pass without proving anything; only the check for exactly one upload would fail.
constexpr int32_t SlotUploadTexture3D = 122;

class Texture3DTest : public TextureTest {
protected:
    // Builds the volume through the general object factory, without pixels until Create or a read
    // supplies them. Each test destroys the volumes it makes.
    static Texture3D* MakeVolume()
    {
        return static_cast<Texture3D*>(ProduceObject(&Texture3D::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    }
    // Returns the stored bytes of a volume. The tests read them back, compare them with a second
    // writing, or damage single fields in them.
    static std::vector<uint8_t> Written(Texture3D& volume)
    {
        BoundWriter writer;
        volume.TransferWrite(writer.transfer);
        return writer.Complete();
    }
};

}  // namespace

TEST_F(Texture3DTest, CreationRefusesBadSizesAndFormatsInOrderAndChangesNothing)
{
    struct Case {
        const char* what;
        int32_t width, height, depth;
        TextureFormatCode format;
        const char* fragment;
    };
    // Each row passes the checks that come before the one it names, which pins their order. In the
    // last row every side is allowed, but 2048 * 2048 * 2048 * 4 is 34359738368 bytes; in 32 bits
    // that product would wrap to 0 and slip under the limit.
    const Case cases[] = {
        {"2049 fails the power-of-two test first", 2049, 2049, 2049, 4, "not a power of two"},
        {"depth 0", 4, 4, 0, 4, "not a power of two"},
        {"unknown format", 4, 4, 4, 9999, "9999 is not a texture format"},
        {"block-compressed", 4, 4, 4, 10, "block-compressed"},
        {"4096 passes 2048", 4096, 4, 4, 4, "passes 2048"},
        {"2048 cubed in 4 bytes passes the byte limit", 2048, 2048, 2048, 4, "more than 2147483647"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Texture3D* volume = MakeVolume();
        // A valid volume of 2 * 2 * 2 * 4 = 32 bytes comes first, so that a refused Create has
        // something it could wrongly change.
        ASSERT_TRUE(volume->Create(2, 2, 2, 4, false));
        ReportCapture reports;
        EXPECT_FALSE(volume->Create(c.width, c.height, c.depth, c.format, false));
        // One report only: the checks stop at the first that fails, even for 2049, which also
        // passes the size limit.
        EXPECT_EQ(reports.Count(), 1u);
        EXPECT_EQ(reports.CountContaining({c.fragment}), 1u) << reports.Reports()[0].text;
        EXPECT_EQ(volume->GetDataSize(), 32u) << "the texture is unchanged";
        NativeObject::Destroy(volume);
    }
}

TEST_F(Texture3DTest, ANewVolumeHoldsEveryLevelOf0xCDWithOnePixelOfSlack)
{
    Texture3D* volume = MakeVolume();
    ASSERT_TRUE(volume->Create(8, 4, 2, 4, true));
    // The largest side sets the length of the chain: 8, 4, 2, 1. The shorter sides stay at 1 once
    // they reach it.
    EXPECT_EQ(volume->GetMipmapCount(), 4);
    // 8x4x2, 4x2x1, 2x1x1, 1x1x1 pixels of 4 bytes.
    EXPECT_EQ(Texture3D::LevelOffset(8, 4, 2, 4, 1), 256u);
    // The offset of a level is the sum of all the levels before it, here 296 bytes.
    EXPECT_EQ(Texture3D::LevelOffset(8, 4, 2, 4, 3), 256u + 32u + 8u);
    EXPECT_EQ(volume->GetDataSize(), 256u + 32u + 8u + 4u);
    // Runs 4 bytes past the data size, to 304. The slack pixel is allocated and filled but not
    // counted by GetDataSize.
    for (uint32_t index = 0; index < volume->GetDataSize() + 4u; ++index)
        ASSERT_EQ(volume->GetData()[index], 0xCD) << index;
    EXPECT_EQ(volume->GetDimension(), TextureDimension::Tex3D);
    NativeObject::Destroy(volume);
}

TEST_F(Texture3DTest, ALevelIsReadAndWrittenAsItsSlicesStackedAndCountsAreChecked)
{
    Texture3D* volume = MakeVolume();
    ASSERT_TRUE(volume->Create(4, 4, 4, 4, true));
    // Level 1: 2 x 2 x 2 = 8 pixels, seen as 2 x 4.
    std::vector<ColorRGBA32> colours(8);
    // Red and green both follow the index but differ by 10, so a swapped channel shows up as well
    // as a misplaced pixel.
    for (size_t index = 0; index < colours.size(); ++index)
        colours[index] = ColorRGBA32{uint8_t(index), uint8_t(index + 10), 0, 255};
    ASSERT_TRUE(volume->SetPixels32(8, colours.data(), 1));
    // Level 0 takes 4 * 4 * 4 * 4 = 256 bytes, so pixel 7 of level 1 starts at byte 256 + 28 =
    // 284. Its first byte is red, which was set to 7.
    EXPECT_EQ(volume->GetData()[Texture3D::LevelOffset(4, 4, 4, 4, 1) + 4 * 7], 7) << "the last pixel of the level";
    std::vector<ColorRGBA32> back(8);
    ASSERT_TRUE(volume->GetPixels32(8, back.data(), 1));
    EXPECT_EQ(back[5].g, 15);

    ReportCapture reports;
    EXPECT_FALSE(volume->SetPixels32(7, colours.data(), 1)) << "one colour short";
    EXPECT_FALSE(volume->GetPixels32(7, back.data(), 1)) << "a buffer one colour short";
    // Levels count from 0, so a chain of 3 ends at level 2.
    EXPECT_FALSE(volume->GetPixels32(8, back.data(), 3)) << "level 3 of 3";
    EXPECT_EQ(reports.Count(), 3u);
    EXPECT_EQ(reports.CountContaining({"level 3 lies outside its 3 mip levels"}), 1u);
    NativeObject::Destroy(volume);
}

TEST_F(Texture3DTest, TheUploadSendsTheWholeVolumeWhereTheDeviceHasThem)
{
    Texture3D* volume = MakeVolume();
    ASSERT_TRUE(volume->Create(2, 2, 2, 4, false));
    // Changing the answers is followed each time by ReportCapabilities, so that the texture code
    // works from the new value.
    device->answers.supports3DTextures = false;
    device->ReportCapabilities();
    size_t from = device->calls.size();
    volume->Apply(false);
    EXPECT_TRUE(CallsOf(SlotUploadTexture3D, from).empty());
    EXPECT_FALSE(volume->IsUploaded());

    device->answers.supports3DTextures = true;
    device->ReportCapabilities();
    // Set before Apply, because the upload frees the buffer of a volume that is not readable. The
    // buffer is still there at this point: the refused upload above did not drop it.
    volume->SetReadable(false);
    from = device->calls.size();
    volume->Apply(false);
    const auto uploads = CallsOf(SlotUploadTexture3D, from);
    ASSERT_EQ(uploads.size(), 1u);
    // The arguments after the pointer are 32 bytes, the sides 2, 2 and 2, format 4 and one level.
    EXPECT_EQ(uploads[0].arguments, std::to_string(volume->GetTextureId()) + ", ptr, 32, 2, 2, 2, 4, 1, 0");
    EXPECT_EQ(volume->GetData(), nullptr) << "not readable";
    from = device->calls.size();
    volume->OnLoaded(LoadMode::MadeByCode);
    EXPECT_TRUE(CallsOf(SlotUploadTexture3D, from).empty()) << "no buffer: nothing to send";
    NativeObject::Destroy(volume);
}

TEST_F(Texture3DTest, TheStoredFormReadsBackAndAVersion1MipmapFieldGivesTheFullChain)
{
    Texture3D* source = MakeVolume();
    source->SetName("volume");
    ASSERT_TRUE(source->Create(4, 2, 2, 3, true));
    // Neighbouring bytes differ by 5, and the pattern repeats only after 256 bytes, so data
    // shifted by a few bytes would not compare equal.
    for (uint32_t index = 0; index < source->GetDataSize(); ++index)
        source->GetData()[index] = uint8_t(index * 5 + 3);
    const std::vector<uint8_t> written = Written(*source);

    Texture3D* native = MakeVolume();
    BoundReader reader(written);
    native->TransferRead(reader.transfer);
    // The reader must stop exactly at the end. A field read with the wrong size would leave it
    // short or past it.
    EXPECT_EQ(reader.End(), written.size());
    StoredForm form;
    StoreObject(form, *source);
    Texture3D* named = MakeVolume();
    BoundByName context(form);
    named->TransferByName(context.transfer);
    // The bound read and the read by name are held to the same results, so the two forms cannot
    // drift apart unnoticed.
    for (Texture3D* read : {native, named}) {
        EXPECT_STREQ(read->GetName(), "volume");
        EXPECT_EQ(read->GetDepth(), 2);
        EXPECT_EQ(read->GetMipmapCount(), 3);
        ASSERT_EQ(read->GetDataSize(), source->GetDataSize());
        EXPECT_EQ(std::vector<uint8_t>(read->GetData(), read->GetData() + read->GetDataSize()),
                  std::vector<uint8_t>(source->GetData(), source->GetData() + source->GetDataSize()));
    }
    // Writing the copy again must give the same bytes, which also covers fields that have no check
    // of their own above.
    EXPECT_EQ(Written(*native), written);

    // Version 1 stored a bool mipmap where mipCount stands now.
    StoredFormWriter old("Texture3D", 1, LabelTempThread);
    old.Text("name", "old");
    old.Int("width", 4);
    old.Int("height", 2);
    old.Int("depth", 2);
    old.Int("format", 4);
    // Only a yes or no is stored, so the count has to be worked out from the sizes: 4 x 2 x 2
    // gives 4, 2, 1, which is 3 levels.
    old.Bool("mipmap", 1);
    old.Finish();
    Texture3D* upgraded = MakeVolume();
    EXPECT_TRUE(TransferTestSupport::ReadWrittenForm(*upgraded, old));
    EXPECT_EQ(upgraded->GetMipmapCount(), 3);
    EXPECT_EQ(upgraded->GetData(), nullptr) << "no image data stored";
    for (Texture3D* volume : {source, native, named, upgraded})
        NativeObject::Destroy(volume);
}

TEST_F(Texture3DTest, StoredSizesThatDoNotMatchTheBytesGiveOneErrorAndNoBuffer)
{
    Texture3D* source = MakeVolume();
    ASSERT_TRUE(source->Create(4, 4, 4, 4, false));
    const std::vector<uint8_t> good = Written(*source);
    // Offsets after the empty name: width 4, height 8, depth 12, format 16, mipCount 20.
    struct Case {
        const char* what;
        // Byte position of the one field that the case overwrites. The empty name takes the first
        // 4 bytes, so the width starts at 4.
        size_t offset;
        uint32_t value;
    };
    // The stored data is 4 * 4 * 4 * 4 = 256 bytes. Depth 8 would need 512, and format 20, at 16
    // bytes a pixel, would need 1024.
    const Case cases[] = {
        {"depth 8", 12, 8},
        {"depth 3 is no power of two", 12, 3},
        {"width 4096", 4, 4096},
        {"compressed format", 16, 10},
        {"format 5 has 4 bytes too but 20 has 16", 16, 20},
        {"mip count 4 above the chain of 3", 20, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good;
        // Writes the value with its low byte first, as the stored form has it: 4096 becomes 0, 16,
        // 0, 0.
        for (int index = 0; index < 4; ++index)
            bytes[c.offset + size_t(index)] = uint8_t(c.value >> (8 * index));
        Texture3D* volume = MakeVolume();
        ReportCapture reports;
        BoundReader reader(bytes);
        volume->TransferRead(reader.transfer);
        // A refused volume is still read to its end, so whatever follows it in a stream would be
        // found at the right place.
        EXPECT_EQ(reader.End(), bytes.size());
        EXPECT_EQ(reports.Count(), 1u);
        EXPECT_EQ(volume->GetData(), nullptr);
        NativeObject::Destroy(volume);
    }
    NativeObject::Destroy(source);
}
