// Cube map arrays: the creation checks, the new buffer and its faces, pixel access by face,
// cube and mip, the upload (and the buffer a non-readable array drops), and the stored form
// with its size checks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/texture/cubemap_array.h"
#include "tests/graphics/texture/texture_test_support.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Drives CubemapArray through creation, pixel access, upload and storage against a device that
// records its calls. Init or a transfer fills the buffer, the pixel calls work on it, and an
// upload sends it and drops it when the array is not readable. MakeArray supplies empty arrays
// that each test destroys itself, and Written turns an array into bytes that the storage tests
// read back, compare or patch. This constant picks the cube array uploads out of the recorded
// calls.
constexpr int32_t SlotUploadTextureCubeArray = 118;

class CubemapArrayTest : public TextureTest {
protected:
    // The cast is valid because the type record passed in is that of CubemapArray.
    static CubemapArray* MakeArray()
    {
        return static_cast<CubemapArray*>(
            ProduceObject(&CubemapArray::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    }
    // Each call uses a new writer, so the results of two calls can be compared byte for byte.
    static std::vector<uint8_t> Written(CubemapArray& array)
    {
        BoundWriter writer;
        array.TransferWrite(writer.transfer);
        return writer.Complete();
    }
};

}  // namespace

TEST_F(CubemapArrayTest, InitMakesSquareFacesWithTheirChainsOf0xFFBytes)
{
    CubemapArray* array = MakeArray();
    ASSERT_TRUE(array->Init(64, 32, 2, 4, true));
    EXPECT_EQ(array->GetDataWidth(), 64);
    EXPECT_EQ(array->GetDataHeight(), 64) << "faces are width x width";
    EXPECT_EQ(array->GetMipmapCount(), 7);
    // Two cubes of six faces. Each face carries its own full mip chain, which is why the data size
    // is the face size times 12.
    EXPECT_EQ(array->GetImageCount(), 12);
    EXPECT_EQ(array->GetFaceBytes(), TextureFormat::FullChainSizeInBytes(64, 64, 4));
    EXPECT_EQ(array->GetDataSize(), array->GetFaceBytes() * 12u);
    for (uint32_t index = 0; index < array->GetDataSize(); ++index)
        ASSERT_EQ(array->GetData()[index], 0xFF) << index;
    EXPECT_EQ(array->GetDimension(), TextureDimension::CubeArray);
    NativeObject::Destroy(array);
}

TEST_F(CubemapArrayTest, InitRefusesWhatTheDeviceOrTheSizesForbidAndAllocatesNothing)
{
    struct Case {
        const char* what;
        int32_t width, height, cubes;
        bool deviceSupport;
        const char* fragment;
    };
    // The slice limit is 2048: 341 cubes.
    const Case cases[] = {
        {"no device support", 64, 64, 1, false, "no cube map arrays"},
        {"width 48", 48, 48, 1, true, "power of two"},
        {"width 0", 0, 64, 1, true, "width 0 lies outside 1 to 16384"},
        {"height above the cube size", 64, 32768, 1, true, "height 32768"},
        {"342 cubes", 64, 64, 342, true, "342 cubes lie outside 1 to 341"},
        {"2^31 bytes or more", 8192, 8192, 6, true, "more than 2147483647"},
    };
    // The limit of 341 cubes is 2048 / 6 rounded down: 341 cubes need 2046 slices and 342 need
    // 2052. The height is checked although the faces take their size from the width. In the last
    // case 36 faces of 8192 x 8192 at four bytes a pixel make 9663676416 bytes, which 32-bit
    // arithmetic would wrap to 1073741824 and let through.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Support is set and published again for each case, because the first one turns it off.
        device->answers.supportsCubeArrayTextures = c.deviceSupport;
        device->ReportCapabilities();
        CubemapArray* array = MakeArray();
        // The capture starts after the set-up, so it counts what Init reports. One report means
        // that the first failed check ends the call.
        ReportCapture reports;
        EXPECT_FALSE(array->Init(c.width, c.height, c.cubes, 4, false));
        EXPECT_EQ(reports.Count(), 1u);
        EXPECT_EQ(reports.CountContaining({c.fragment}), 1u) << reports.Reports()[0].text;
        EXPECT_EQ(array->GetData(), nullptr);
        NativeObject::Destroy(array);
    }
}

TEST_F(CubemapArrayTest, PixelAccessChecksFaceCubeMipAndCount)
{
    CubemapArray* array = MakeArray();
    ASSERT_TRUE(array->Init(64, 64, 2, 4, true));
    const ColorRGBA32 one{1, 2, 3, 4};
    ASSERT_TRUE(array->SetPixels32(1, &one, 3, 1, 6)) << "mip 6 is 1 x 1";
    // Faces lie one after another, each with its whole chain, so face 3 of cube 1 is the tenth.
    // Nine faces of 21844 bytes and the 21840 bytes of mips 0 to 5 give offset 218436.
    const uint32_t offset = (3u + 6u) * array->GetFaceBytes() + TextureFormat::TotalSizeInBytes(64, 64, 4, 6);
    EXPECT_EQ(array->GetData()[offset], 1);
    ColorRGBA32 back{};
    EXPECT_TRUE(array->GetPixels32(1, &back, 3, 1, 6)) << "a buffer of one colour holds it";
    EXPECT_EQ(back.g, 2);

    // Mip 4 of a 64-wide face is 4 x 4 and takes 16 colours. The seventeenth is there so that the
    // case with a count of 17 has real memory behind it.
    std::vector<ColorRGBA32> colours(4 * 4 + 1, ColorRGBA32{9, 9, 9, 9});
    struct Case {
        const char* what;
        int32_t count, face, element, mip;
        const char* fragment;
    };
    const Case cases[] = {
        {"face 6", 16, 6, 0, 4, "face 6"},
        {"face -1", 16, -1, 0, 4, "face -1"},
        {"cube 2 of 2", 16, 0, 2, 4, "cube 2 lies outside its 2 cubes"},
        {"mip 7 of 7", 16, 0, 0, 7, "mip 7 lies outside its 7 mip levels"},
        {"s x s + 1 colours", 17, 0, 0, 4, "17 colours do not match"},
    };
    // Taken after the valid write above, so the comparison below shows that a refused call leaves
    // the buffer as it was.
    const std::vector<uint8_t> before(array->GetData(), array->GetData() + array->GetDataSize());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReportCapture reports;
        EXPECT_FALSE(array->SetPixels32(c.count, colours.data(), c.face, c.element, c.mip));
        EXPECT_EQ(reports.Count(), 1u);
        EXPECT_EQ(reports.CountContaining({c.fragment}), 1u) << reports.Reports()[0].text;
    }
    EXPECT_EQ(std::vector<uint8_t>(array->GetData(), array->GetData() + array->GetDataSize()), before)
        << "nothing written";
    std::vector<ColorRGBAf> floats(17, ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f});
    // The float call accepts a count of 17 for 16 texels, while SetPixels32 refuses the same count
    // in the table above.
    EXPECT_TRUE(array->SetPixels(17, floats.data(), 0, 0, 4)) << "more float colours than s x s write the level";
    ReportCapture reports;
    // Reading needs room for the whole level: 15 colours are fewer than the 16 of mip 4, so the
    // call is refused instead of filling part of the buffer.
    EXPECT_FALSE(array->GetPixels32(15, colours.data(), 0, 0, 4));
    EXPECT_EQ(reports.CountContaining({"15 colours cannot hold"}), 1u);
    NativeObject::Destroy(array);
}

TEST_F(CubemapArrayTest, TheUploadSendsEveryFaceAndANonReadableArrayLosesItsBuffer)
{
    CubemapArray* array = MakeArray();
    ASSERT_TRUE(array->Init(4, 4, 1, 4, false));
    array->SetReadable(false);
    // Calls recorded before this point are left out of the count.
    const size_t from = device->calls.size();
    array->Apply(false);
    const auto uploads = CallsOf(SlotUploadTextureCubeArray, from);
    ASSERT_EQ(uploads.size(), 1u);
    // A single call carries all six faces. The 64 equals the bytes of one 4 x 4 face at four bytes
    // a pixel, not the 384 of the whole array.
    EXPECT_EQ(uploads[0].arguments, std::to_string(array->GetTextureId()) + ", ptr, 64, 4, 1, 4, 1, 0, 0");
    EXPECT_TRUE(array->IsUploaded());
    EXPECT_EQ(array->GetData(), nullptr);
    ColorRGBA32 colour{};
    ReportCapture reports;
    // With the buffer gone, a read has to fail with a report.
    EXPECT_FALSE(array->GetPixels32(1, &colour, 0, 0, 0));
    EXPECT_EQ(reports.CountContaining({"not readable"}), 1u);
    NativeObject::Destroy(array);
}

TEST_F(CubemapArrayTest, TheStoredFormReadsBackAndAnEmptyImageIsNeverUploaded)
{
    CubemapArray* source = MakeArray();
    source->SetName("cubes");
    ASSERT_TRUE(source->Init(4, 4, 2, 5, true));
    // As 11 is odd, any 256 bytes in a row are all different, so data that moved by a face or a
    // mip level would show up in the comparison.
    for (uint32_t index = 0; index < source->GetDataSize(); ++index)
        source->GetData()[index] = uint8_t(index * 11 + 7);
    const std::vector<uint8_t> written = Written(*source);
    CubemapArray* native = MakeArray();
    BoundReader reader(written);
    native->TransferRead(reader.transfer);
    // The reader must end exactly at the last byte written, or an object stored after this one
    // would be read from the wrong place.
    EXPECT_EQ(reader.End(), written.size());
    StoredForm form;
    StoreObject(form, *source);
    CubemapArray* named = MakeArray();
    BoundByName context(form);
    named->TransferByName(context.transfer);
    for (CubemapArray* read : {native, named}) {
        EXPECT_STREQ(read->GetName(), "cubes");
        EXPECT_EQ(read->GetCubeCount(), 2);
        EXPECT_EQ(read->GetMipmapCount(), 3);
        EXPECT_EQ(read->GetFaceBytes(), source->GetFaceBytes());
        ASSERT_EQ(read->GetDataSize(), source->GetDataSize());
        EXPECT_EQ(std::vector<uint8_t>(read->GetData(), read->GetData() + read->GetDataSize()),
                  std::vector<uint8_t>(source->GetData(), source->GetData() + source->GetDataSize()));
    }
    // Writing the copy again must give identical bytes, which also covers fields that have no
    // check above.
    EXPECT_EQ(Written(*native), written);

    // Uploaded without being readable, it writes its sizes and no bytes.
    source->SetReadable(false);
    source->UploadTexture();
    const std::vector<uint8_t> empty = Written(*source);
    CubemapArray* emptyRead = MakeArray();
    ReportCapture reports;
    BoundReader emptyReader(empty);
    emptyRead->TransferRead(emptyReader.transfer);
    // A stored image without bytes is a valid state and gives no report, unlike sizes that
    // contradict the bytes present.
    EXPECT_EQ(reports.Count(), 0u);
    EXPECT_EQ(emptyRead->GetFaceBytes(), 0u);
    const size_t from = device->calls.size();
    // There is nothing to send, so loading must not reach the device with an empty buffer.
    emptyRead->OnLoaded(LoadMode::AfterRead);
    EXPECT_TRUE(CallsOf(SlotUploadTextureCubeArray, from).empty());
    for (CubemapArray* array : {source, native, named, emptyRead})
        NativeObject::Destroy(array);
}

TEST_F(CubemapArrayTest, StoredSizesThatDoNotMatchTheBytesGiveOneErrorAndNoBuffer)
{
    CubemapArray* source = MakeArray();
    ASSERT_TRUE(source->Init(4, 4, 1, 4, false));
    const std::vector<uint8_t> good = Written(*source);
    // Offsets after the empty name: width 4, cubeCount 8, format 12, mipCount 16.
    struct Case {
        const char* what;
        size_t offset;
        uint32_t value;
    };
    // The good array has 6 faces of 64 bytes, 384 in all. Claiming five cubes would divide that by
    // 30 and leave 12 bytes a face, so a check for a nonzero result is not enough. The count 2^31
    // - 1 overflows 32 bits once multiplied by 6.
    const Case cases[] = {
        {"two cubes of bytes claimed", 8, 2},
        {"a cube count that would divide to a short face", 8, 5},
        {"cube count 2^31 - 1", 8, 0x7FFFFFFF},
        {"width 8", 4, 8},
        {"width 0", 4, 0},
        {"format 20", 12, 20},
        {"mip count 4 above the chain of 3", 16, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good;
        // The low byte goes first, so 0x7FFFFFFF is stored as FF FF FF 7F.
        for (int index = 0; index < 4; ++index)
            bytes[c.offset + size_t(index)] = uint8_t(c.value >> (8 * index));
        CubemapArray* array = MakeArray();
        ReportCapture reports;
        BoundReader reader(bytes);
        array->TransferRead(reader.transfer);
        // Even a refused array has to consume all its bytes, so that whatever follows in the
        // stream is still read from the right place.
        EXPECT_EQ(reader.End(), bytes.size());
        EXPECT_EQ(reports.Count(), 1u);
        EXPECT_EQ(array->GetData(), nullptr);
        EXPECT_EQ(array->GetFaceBytes(), 0u);
        NativeObject::Destroy(array);
    }
    NativeObject::Destroy(source);
}
