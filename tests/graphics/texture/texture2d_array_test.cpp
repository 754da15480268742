// 2D array textures: the creation checks, the new buffer, pixel access by slice and level,
// the upload (and the buffer a non-readable array drops), and the stored form with its size
// checks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/texture/texture2d_array.h"
#include "tests/graphics/texture/texture_test_support.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Takes 2D array textures through creation, pixel access, upload and storage, and checks the bytes
// in the buffer, the calls the device logs and the reports raised. The buffer holds whole slices
// one after another, each with its full mip chain, and the offsets and sizes expected here follow
// from that layout. The storage tests write an array to bytes and read those bytes, intact or
// patched, into other arrays. Device support has to be reported before Create, because creation
// depends on it.
constexpr int32_t SlotUploadTexture2DArray = 121;

class Texture2DArrayTest : public TextureTest {
protected:
    static Texture2DArray* MakeArray()
    {
        return static_cast<Texture2DArray*>(
            ProduceObject(&Texture2DArray::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    }
    static std::vector<uint8_t> Bytes(const Texture2DArray& array)
    {
        return {array.GetData(), array.GetData() + array.GetDataSize()};
    }
    static std::vector<uint8_t> Written(Texture2DArray& array)
    {
        BoundWriter writer;
        array.TransferWrite(writer.transfer);
        return writer.Complete();
    }
};

}  // namespace

TEST_F(Texture2DArrayTest, CreationRefusesWhatTheDeviceOrTheSizesForbidAndChangesNothing)
{
    struct Case {
        const char* what;
        int32_t width, height, depth;
        TextureFormatCode format;
        bool deviceSupport;
        const char* fragment;
    };
    // Each row breaks one rule and keeps to the others, so the one report must name that rule.
    // 32768 is a power of two and gets as far as the range check. In the last row every side is
    // within its limit, but 8192 x 8192 x 10 is 671088640 pixels, which at 4 bytes or more each is
    // over 2147483647 bytes.
    const Case cases[] = {
        {"no device support", 16, 16, 2, 4, false, "no 2D array"},
        {"width 96", 96, 16, 2, 4, true, "power of two"},
        {"width 0 passes the power-of-two test", 0, 16, 2, 4, true, "width 0 lies outside 1 to 16384"},
        {"height above the maximum", 16, 32768, 2, 4, true, "height 32768"},
        {"unknown format", 16, 16, 2, 9999, true, "9999 is not a texture format"},
        {"depth 0", 16, 16, 0, 4, true, "depth 0 lies outside 1 to 2048"},
        {"depth above the slice limit", 16, 16, 2049, 4, true, "depth 2049"},
        {"above 2147483647 bytes", 8192, 8192, 10, 20, true, "more than 2147483647"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device->answers.supports2DArrayTextures = true;
        device->ReportCapabilities();
        Texture2DArray* array = MakeArray();
        // A valid 4 x 4 array of one slice, 4 x 4 x 4 = 64 bytes, comes first so that the refused
        // call has something to damage. It needs the support switched on, which is why the row's
        // own answer is reported only afterwards.
        ASSERT_TRUE(array->Create(4, 4, 1, 4, false));
        device->answers.supports2DArrayTextures = c.deviceSupport;
        device->ReportCapabilities();
        ReportCapture reports;
        EXPECT_FALSE(array->Create(c.width, c.height, c.depth, c.format, false));
        EXPECT_EQ(reports.Count(), 1u);
        EXPECT_EQ(reports.CountContaining({c.fragment}), 1u) << reports.Reports()[0].text;
        EXPECT_EQ(array->GetDataWidth(), 4) << "the texture is unchanged";
        EXPECT_EQ(array->GetDataSize(), 64u);
        NativeObject::Destroy(array);
    }
}

TEST_F(Texture2DArrayTest, ANewArrayReadsBackEveryByteAs0xFFWithItsSlicesAndLevels)
{
    Texture2DArray* array = MakeArray();
    ASSERT_TRUE(array->Create(8, 4, 3, 4, true));
    EXPECT_EQ(array->GetMipmapCount(), 4);
    // The levels are 8 x 4, 4 x 2, 2 x 1 and 1 x 1, so a slice takes 43 pixels of 4 bytes, 172
    // bytes, and the three slices take 516.
    EXPECT_EQ(array->GetSliceSize(), (32u + 8u + 2u + 1u) * 4u);
    EXPECT_EQ(array->GetDataSize(), array->GetSliceSize() * 3u);
    EXPECT_EQ(Bytes(*array), std::vector<uint8_t>(array->GetDataSize(), 0xFF));
    EXPECT_EQ(array->GetDimension(), TextureDimension::Tex2DArray);
    EXPECT_EQ(array->GetImageCount(), 3);
    NativeObject::Destroy(array);
}

TEST_F(Texture2DArrayTest, PixelsGoToTheirSliceAndLevelAndOutOfRangeArgumentsAreReported)
{
    Texture2DArray* array = MakeArray();
    ASSERT_TRUE(array->Create(4, 4, 2, 4, true));
    // Level 1 of slice 1 is 2 x 2.
    const std::vector<ColorRGBA32> colours = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    ASSERT_TRUE(array->SetPixels32(4, colours.data(), 1, 1));
    std::vector<ColorRGBA32> back(4);
    ASSERT_TRUE(array->GetPixels32(4, back.data(), 1, 1));
    for (size_t index = 0; index < 4; ++index)
        EXPECT_EQ(back[index].r, colours[index].r);
    // A slice is (16 + 4 + 1) x 4 = 84 bytes and its level 0 is 64, so level 1 of slice 1 starts
    // at byte 148. Byte 147 is the last one of level 0, where a write that starts too early would
    // show.
    const uint32_t levelOffset = array->GetSliceSize() + 16u * 4u;
    EXPECT_EQ(array->GetData()[levelOffset], 1);
    EXPECT_EQ(array->GetData()[levelOffset - 1], 0xFF) << "level 0 of slice 1 is untouched";

    struct Case {
        const char* what;
        int32_t count, slice, level;
        const char* fragment;
    };
    // Level 1 has exactly 4 colours, so in each row only the named argument is wrong. Slices and
    // levels count from 0, so index 2 of 2 and index 3 of 3 are the first ones refused.
    const Case refusals[] = {
        {"a buffer one colour short", 3, 1, 1, "buffer of 3 colours"},
        {"slice 2 of 2", 4, 2, 1, "slice 2 lies outside its 2 slices"},
        {"slice -1", 4, -1, 1, "slice -1"},
        {"level 3 of 3", 4, 0, 3, "level 3 lies outside its 3 mip levels"},
    };
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.what);
        ReportCapture reports;
        EXPECT_FALSE(array->GetPixels32(c.count, back.data(), c.slice, c.level));
        EXPECT_EQ(reports.CountContaining({c.fragment}), 1u);
        EXPECT_EQ(reports.Count(), 1u);
    }
    ReportCapture reports;
    // The count has to match the level exactly: 5 colours for a level of 4 are refused just as 3
    // are.
    EXPECT_FALSE(array->SetPixels32(5, colours.data(), 1, 1)) << "one colour too many";
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_FALSE(array->GetPixels32(0, back.data(), 0, 0)) << "no colours: refused quietly";
    // The count is still 1 from the call before, which shows that the empty request added no
    // report.
    EXPECT_EQ(reports.Count(), 1u);
    NativeObject::Destroy(array);
}

TEST_F(Texture2DArrayTest, TheUploadSendsEverySliceAndANonReadableArrayDropsItsBuffer)
{
    Texture2DArray* array = MakeArray();
    ASSERT_TRUE(array->Create(4, 4, 2, 4, false));
    // The flag is cleared before Apply because the buffer is dropped as part of the upload; until
    // then the pixels are still needed.
    array->SetReadable(false);
    const size_t from = device->calls.size();
    array->Apply(false);
    const auto uploads = CallsOf(SlotUploadTexture2DArray, from);
    ASSERT_EQ(uploads.size(), 1u);
    // The 64 is the size of one slice, 4 x 4 x 4 bytes, while the whole buffer holds 128. The
    // number of slices goes along as the 2 after width and height.
    EXPECT_EQ(uploads[0].arguments, std::to_string(array->GetTextureId()) + ", ptr, 64, 4, 4, 2, 4, 1, 0, 0");
    EXPECT_EQ(CallsOf(SlotSetTextureName, from).size(), 1u);
    EXPECT_TRUE(array->IsUploaded());
    EXPECT_EQ(array->GetData(), nullptr);
    EXPECT_EQ(Texture::FindById(array->GetTextureId()), array);

    std::vector<ColorRGBAf> out(16);
    ReportCapture reports;
    EXPECT_FALSE(array->GetPixels(16, out.data(), 0, 0));
    EXPECT_EQ(reports.CountContaining({"keeps no pixels"}), 1u);

    const size_t before = device->calls.size();
    array->OnLoaded(LoadMode::MadeByCode);
    array->OnLoaded(LoadMode::InPlace);
    EXPECT_TRUE(CallsOf(SlotUploadTexture2DArray, before).empty()) << "modes 0 and 4 without a buffer upload nothing";
    NativeObject::Destroy(array);
    EXPECT_EQ(CallsOf(SlotDeleteTexture, before).size(), 1u);
}

TEST_F(Texture2DArrayTest, TheStoredFormReadsBackInEveryContext)
{
    Texture2DArray* source = MakeArray();
    source->SetName("slices");
    ASSERT_TRUE(source->Create(4, 2, 3, 5, true));
    // 13 is odd, so the values repeat only after 256 bytes. Slices or levels that came back in the
    // wrong place would therefore differ.
    for (uint32_t index = 0; index < source->GetDataSize(); ++index)
        source->GetData()[index] = uint8_t(index * 13 + 1);
    source->SetSRGBSampling(1);
    const std::vector<uint8_t> written = Written(*source);

    Texture2DArray* native = MakeArray();
    BoundReader reader(written);
    native->TransferRead(reader.transfer);
    // The reader has to end exactly at the last byte; a field read too short or too long would
    // move everything stored after it.
    EXPECT_EQ(reader.End(), written.size());

    StoredForm form;
    StoreObject(form, *source);
    Texture2DArray* named = MakeArray();
    BoundByName context(form);
    named->TransferByName(context.transfer);

    for (Texture2DArray* read : {native, named}) {
        EXPECT_STREQ(read->GetName(), "slices");
        EXPECT_EQ(read->GetDataWidth(), 4);
        EXPECT_EQ(read->GetDataHeight(), 2);
        EXPECT_EQ(read->GetDepth(), 3);
        EXPECT_EQ(read->GetFormat(), 5);
        EXPECT_EQ(read->GetMipmapCount(), 3);
        EXPECT_EQ(read->GetSRGB(), 1);
        EXPECT_EQ(read->GetSliceSize(), source->GetSliceSize());
        EXPECT_EQ(Bytes(*read), Bytes(*source));
        EXPECT_FLOAT_EQ(read->GetTexelHeight(), 0.5f);
    }
    // Writing the copy again must give the same bytes, which also covers stored fields that the
    // getters above do not look at.
    EXPECT_EQ(Written(*native), written);
    for (Texture2DArray* array : {source, native, named})
        NativeObject::Destroy(array);
}

TEST_F(Texture2DArrayTest, StoredSizesThatDoNotMatchTheBytesGiveOneErrorAndNoBuffer)
{
    Texture2DArray* source = MakeArray();
    ASSERT_TRUE(source->Create(4, 4, 2, 4, false));
    const std::vector<uint8_t> good = Written(*source);
    // Offsets after the name "" (4 bytes): width 4, height 8, depth 12, format 16, mipCount 20.
    struct Case {
        const char* what;
        size_t offset;
        uint32_t value;
    };
    // The source holds two slices of 64 bytes, 128 in all, and each row makes the header disagree
    // with them. Depth 3 would need 192 bytes, width 8 would need 256, and two levels would need
    // (16 + 4) x 4 x 2 = 160. Depth 2^31 - 1 times 64 does not fit into 32 bits, so a product that
    // wrapped would not be caught by a plain comparison.
    const Case cases[] = {
        {"depth 3 for two slices of bytes", 12, 3},
        {"depth 2^31 - 1", 12, 0x7FFFFFFF},
        {"width 8", 4, 8},
        {"width -4", 4, 0xFFFFFFFC},
        {"format 20", 16, 20},
        {"unknown format", 16, 9999},
        {"two mip levels", 20, 2},
        {"mip count 0", 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good;
        // The value is stored lowest byte first: 0xFFFFFFFC for width -4 becomes FC FF FF FF at
        // offsets 4 to 7.
        for (int index = 0; index < 4; ++index)
            bytes[c.offset + size_t(index)] = uint8_t(c.value >> (8 * index));
        Texture2DArray* array = MakeArray();
        // The target already owns a buffer, so the null pointer expected below means that the
        // failed read dropped the old pixels too and did not leave them beside the new sizes.
        ASSERT_TRUE(array->Create(2, 2, 1, 4, false));
        ReportCapture reports;
        BoundReader reader(bytes);
        array->TransferRead(reader.transfer);
        EXPECT_EQ(reader.End(), bytes.size()) << "the bytes are skipped";
        EXPECT_EQ(reports.Count(), 1u);
        EXPECT_EQ(array->GetData(), nullptr);
        const size_t from = device->calls.size();
        array->UploadTexture();
        EXPECT_TRUE(CallsOf(SlotUploadTexture2DArray, from).empty());
        NativeObject::Destroy(array);
    }
    NativeObject::Destroy(source);
}
