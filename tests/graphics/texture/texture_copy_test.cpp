// Texture copies: the refusals of whole, element and region copies (one table), what each
// copy mirrors in CPU pixels, and what goes to the device.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "graphics/texture/texture2d.h"
#include "graphics/texture/texture2d_array.h"
#include "graphics/texture/texture3d.h"
#include "graphics/texture/texture_copy.h"
#include "graphics/texture/texture_image_data.h"
#include "tests/graphics/texture/texture_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// The numbers under which the recording device logs the three kinds of copy. CallsOf filters the
// log by them.
constexpr int32_t SlotCopyTextureRegion = 124;
constexpr int32_t SlotCopyTextureElement = 125;
constexpr int32_t SlotCopyTexture = 126;

class TextureCopyTest : public TextureTest {
protected:
    // Fills every slice and level with a running byte pattern. The period of 251 is prime, so it
    // does not line up with slice or level sizes, and bytes at matching places in two slices
    // differ: in a 4 x 4 mipmapped array, slice 0 starts with 0 and slice 1 with 84.
    static Texture2DArray* MakeArray(int32_t side, int32_t depth, bool mipmapped)
    {
        auto* array = static_cast<Texture2DArray*>(
            ProduceObject(&Texture2DArray::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        EXPECT_TRUE(array->Create(side, side, depth, 4, mipmapped));
        for (uint32_t index = 0; index < array->GetDataSize(); ++index)
            array->GetData()[index] = uint8_t(index % 251);
        return array;
    }
    // Takes a copy of the CPU pixels, so a snapshot stays as it was when the texture changes
    // later. The texture must still hold its pixels, since the block is used without a null check.
    static std::vector<uint8_t> Bytes(const Texture2D& texture)
    {
        const TextureImageData* block = texture.GetPixelData();
        return {block->GetData(), block->GetData() + block->GetImageSize()};
    }
};

}  // namespace

TEST_F(TextureCopyTest, RefusedCopiesReportOnceChangeNothingAndNeverReachTheDevice)
{
    // The texture a is the reference and b matches it. Each of the others departs from it in one
    // respect that a copy must refuse: width, mip count, or the kind of texture.
    Texture2D* a = MakeFilled(16, 16, 4);
    Texture2D* b = MakeFilled(16, 16, 4);
    Texture2D* wide = MakeFilled(32, 16, 4);
    Texture2D* mipmapped = MakeFilled(16, 16, 4, Texture2D::CreateMipmapped);
    Texture2DArray* array = MakeArray(16, 2, false);
    Texture3D* volume =
        static_cast<Texture3D*>(ProduceObject(&Texture3D::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    ASSERT_TRUE(volume->Create(16, 16, 2, 4, false));
    // The copy is kept as a function so that it runs inside the loop, after that case's capture
    // has been set up and its place in the device log noted.
    struct Case {
        const char* what;
        std::function<bool()> copy;
        const char* fragment;
    };
    // The region cases miss by a single pixel: 8 + 9 = 17 in a source 16 wide, and 13 + 4 = 17 in
    // the destination. Mip 1 of a 16 x 16 texture is 8 x 8, so it cannot go into a 16 x 16 level.
    // An array of depth 2 has elements 0 and 1 only.
    const Case cases[] = {
        {"null source", [&] { return CopyTexture(nullptr, b); }, "source texture is null"},
        {"null destination", [&] { return CopyTexture(a, nullptr); }, "destination texture is null"},
        {"dimensions differ", [&] { return CopyTexture(a, volume); }, "dimension 2 differs from the destination's 3"},
        {"sizes differ", [&] { return CopyTexture(a, wide); }, "16 x 16 with 1 images differs"},
        {"mip counts differ", [&] { return CopyTexture(a, mipmapped); }, "1 mip levels differ from the destination's 5"},
        {"onto itself", [&] { return CopyTexture(a, a); }, "onto itself"},
        {"element onto itself", [&] { return CopyTextureElement(array, 1, 0, array, 1, 0); }, "element 1 mip 0"},
        {"source mip out of range", [&] { return CopyTextureElement(a, 0, 1, b, 0, 0); }, "source mip 1 lies outside 0 to 0"},
        {"destination element out of range", [&] { return CopyTextureElement(a, 0, 0, array, 2, 0); },
         "destination element 2 lies outside 0 to 1"},
        {"level sizes differ", [&] { return CopyTextureElement(mipmapped, 0, 1, b, 0, 0); },
         "8 x 8 differs from the destination level of 16 x 16"},
        {"negative region", [&] { return CopyTextureRegion(a, 0, 0, -1, 0, 4, 4, b, 0, 0, 0, 0); }, "negative"},
        {"region one pixel past the source", [&] { return CopyTextureRegion(a, 0, 0, 8, 0, 9, 4, b, 0, 0, 0, 0); },
         "outside mip 0 of the source"},
        {"region one pixel past the destination", [&] { return CopyTextureRegion(wide, 0, 0, 0, 0, 4, 4, b, 0, 0, 13, 0); },
         "outside mip 0 of the destination"},
        {"a position that would wrap", [&] { return CopyTextureRegion(a, 0, 0, 0, 0, 2147483647, 4, b, 0, 0, 0, 0); },
         "outside mip 0 of the source"},
    };
    // The region cases all write towards b, so one comparison after the loop covers them together.
    const std::vector<uint8_t> before = Bytes(*b);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The log keeps growing through the test. Its length now marks where this case's calls
        // would begin.
        const size_t from = device->calls.size();
        ReportCapture reports;
        EXPECT_FALSE(c.copy());
        EXPECT_EQ(reports.Count(), 1u);
        // The text of the first report is printed when the fragment is not found; the count is
        // tested first so that an empty list is not indexed.
        EXPECT_EQ(reports.CountContaining({c.fragment}), 1u) << (reports.Count() ? reports.Reports()[0].text : "");
        for (const int32_t slot : {SlotCopyTexture, SlotCopyTextureElement, SlotCopyTextureRegion})
            EXPECT_TRUE(CallsOf(slot, from).empty());
    }
    EXPECT_EQ(Bytes(*b), before);
    for (NativeObject* object : std::initializer_list<NativeObject*>{a, b, wide, mipmapped, array, volume})
        NativeObject::Destroy(object);
}

TEST_F(TextureCopyTest, AWholeCopyMirrorsThePixelsOnlyWhenBothTexturesKeepThem)
{
    Texture2D* source = MakeFilled(8, 8, 4);
    Texture2D* destination = MakeTexture();
    // Same size, format and mip count as the source, which a whole copy demands, but without the
    // source's pattern.
    ASSERT_TRUE(destination->InitTexture(8, 8, 4, 0, 1, -1));
    size_t from = device->calls.size();
    ASSERT_TRUE(CopyTexture(source, destination));
    EXPECT_EQ(Bytes(*destination), Bytes(*source));
    const auto copies = CallsOf(SlotCopyTexture, from);
    ASSERT_EQ(copies.size(), 1u);
    // The device is given the two texture ids, source first.
    EXPECT_EQ(copies[0].arguments,
              std::to_string(source->GetTextureId()) + ", " + std::to_string(destination->GetTextureId()));

    // A readable array into a non-readable one of the same size: the device only.
    Texture2DArray* readable = MakeArray(8, 2, false);
    Texture2DArray* uploaded = MakeArray(8, 2, false);
    // The order matters: the upload drops the CPU pixels only if the array has already been made
    // non-readable. The assertion below confirms that this state was reached before the copy is
    // tried.
    uploaded->SetReadable(false);
    uploaded->UploadTexture();
    ASSERT_EQ(uploaded->GetData(), nullptr);
    from = device->calls.size();
    ReportCapture reports;
    // Missing CPU pixels on one side are no error: the copy succeeds without a report, and the
    // destination does not get pixels back.
    EXPECT_TRUE(CopyTexture(readable, uploaded));
    EXPECT_EQ(reports.Count(), 0u);
    EXPECT_EQ(CallsOf(SlotCopyTexture, from).size(), 1u);
    EXPECT_EQ(uploaded->GetData(), nullptr);
    for (Texture* texture : std::initializer_list<Texture*>{source, destination, readable, uploaded})
        NativeObject::Destroy(texture);
}

TEST_F(TextureCopyTest, ElementZeroOfAnArrayCopiesIntoElementOneOfItself)
{
    // Each slice holds levels of 64, 16 and 4 bytes, so slice 1 starts at byte 84.
    Texture2DArray* array = MakeArray(4, 2, true);
    const uint32_t slice = array->GetSliceSize();
    const size_t from = device->calls.size();
    // Source and destination are the same array, which is allowed because the elements differ; the
    // same element and mip on both sides would be refused.
    ASSERT_TRUE(CopyTextureElement(array, 0, 1, array, 1, 1));
    // Level 1 (2 x 2, 16 bytes at 64) of slice 0 now stands in slice 1.
    for (uint32_t index = 0; index < 16; ++index)
        EXPECT_EQ(array->GetData()[slice + 64 + index], array->GetData()[64 + index]) << index;
    // The fill pattern puts 84 and 0 here. Equal values would mean that more than the requested
    // level had been copied.
    EXPECT_NE(array->GetData()[slice], array->GetData()[0]) << "level 0 of slice 1 stays";
    const auto copies = CallsOf(SlotCopyTextureElement, from);
    ASSERT_EQ(copies.size(), 1u);
    const std::string id = std::to_string(array->GetTextureId());
    EXPECT_EQ(copies[0].arguments, id + ", 0, 1, 3, " + id + ", 1, 1, 3");
    NativeObject::Destroy(array);
}

TEST_F(TextureCopyTest, ARegionReachingTheMipEdgeIsCopiedAndCompressedPixelsOnlyWarn)
{
    Texture2D* source = MakeFilled(16, 16, 4);
    Texture2D* destination = MakeTexture();
    ASSERT_TRUE(destination->InitTexture(16, 16, 4, 0, 1, -1));
    size_t from = device->calls.size();
    // Copies 4 x 3 pixels from (12, 2) to (0, 13). The source columns end at 12 + 4 = 16 and the
    // destination rows at 13 + 3 = 16, so both touch the edge exactly, the largest reach that is
    // accepted.
    ASSERT_TRUE(CopyTextureRegion(source, 0, 0, 12, 2, 4, 3, destination, 0, 0, 0, 13));
    const uint8_t* in = source->GetPixelData()->GetData();
    const uint8_t* out = destination->GetPixelData()->GetData();
    // An offset is (row * 16 + column) * 4. The first pixel goes from (12, 2) to (0, 13), and the
    // last, checked below by its third byte, from (15, 4) to (3, 15).
    EXPECT_EQ(out[(13 * 16 + 0) * 4], in[(2 * 16 + 12) * 4]);
    EXPECT_EQ(out[(15 * 16 + 3) * 4 + 2], in[(4 * 16 + 15) * 4 + 2]);
    // The test never filled the destination, so outside the region it still has the 0xCD bytes it
    // was initialised with.
    EXPECT_EQ(out[(12 * 16 + 0) * 4], 0xCD) << "the row above the region is untouched";
    const auto copies = CallsOf(SlotCopyTextureRegion, from);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].arguments, std::to_string(source->GetTextureId()) + ", 0, 0, 1, 12, 2, 4, 3, " +
                                       std::to_string(destination->GetTextureId()) + ", 0, 0, 1, 0, 13");

    Texture2D* dxtSource = MakeTexture();
    Texture2D* dxtDestination = MakeTexture();
    ASSERT_TRUE(dxtSource->InitTexture(16, 16, 10, 0, 1, -1));
    ASSERT_TRUE(dxtDestination->InitTexture(16, 16, 10, 0, 1, -1));
    const std::vector<uint8_t> before = Bytes(*dxtDestination);
    from = device->calls.size();
    ReportCapture reports;
    // Compressed pixels are not mirrored on the CPU side, yet the call returns true and the device
    // performs it. Afterwards the destination's CPU pixels no longer describe what the device
    // holds.
    EXPECT_TRUE(CopyTextureRegion(dxtSource, 0, 0, 0, 0, 8, 8, dxtDestination, 0, 0, 8, 8));
    // Both reports are indexed next, so a smaller count must end the test here.
    ASSERT_EQ(reports.Count(), 2u) << "one warning for each compressed side";
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Warning);
    // The source is warned about first and the destination second, each report carrying its own
    // texture as context.
    EXPECT_EQ(reports.Reports()[1].context, dxtDestination->GetInstanceId());
    EXPECT_EQ(Bytes(*dxtDestination), before);
    EXPECT_EQ(CallsOf(SlotCopyTextureRegion, from).size(), 1u) << "the device still copies";
    for (Texture2D* texture : {source, destination, dxtSource, dxtDestination})
        NativeObject::Destroy(texture);
}
