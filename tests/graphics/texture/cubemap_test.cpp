// Cube maps: the creation checks, mip chains, the upload as a cube (and its stop on an
// inconsistent block), edge smoothing and the stored face sources.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/texture/cubemap.h"
#include "tests/graphics/texture/texture_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Exercises Cubemap through three kinds of evidence: its pixel block, the reports it raises and
// the device calls recorded by the fixture. Tests that compare pixels start from a cube with a
// known byte pattern, copy its bytes, run one operation and compare the copy with the block
// afterwards. Upload tests note the length of the call list first and look only at what follows.
// The last two tests feed hand-built serialized bytes through loading instead of creating the cube
// in memory.
class CubemapTest : public TextureStoreTest {
protected:
    static Cubemap* MakeCube()
    {
        return static_cast<Cubemap*>(ProduceObject(&Cubemap::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    }
    // A cube of six faces, each filled with the face's own bytes.
    static Cubemap* MakeFilledCube(int32_t side, TextureFormatCode format, bool mipmapped)
    {
        Cubemap* cube = MakeCube();
        // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning
        // void. A failed creation therefore goes on to the loop, whose null check skips the fill.
        EXPECT_TRUE(cube->InitTexture(side, side, format, mipmapped ? Texture2D::CreateMipmapped : 0, 1, -1));
        TextureImageData* block = cube->GetPixelData();
        // The image size covers one face with its mips, so six of them span the block. The second
        // term tells faces apart: an 8 x 8 face of 256 bytes repeats the first term exactly, and
        // without it byte 256 would equal byte 0 instead of being 11.
        for (uint32_t index = 0; block != nullptr && index < block->GetImageSize() * 6u; ++index)
            block->GetData()[index] = uint8_t(index * 37 + index / block->GetImageSize() * 11);
        return cube;
    }
    // Returns a copy, so it keeps the old contents while the block is changed in place. The block
    // must exist.
    static std::vector<uint8_t> Bytes(const Cubemap& cube)
    {
        const TextureImageData* block = cube.GetPixelData();
        return {block->GetData(), block->GetData() + block->GetImageSize() * 6u};
    }
};

}  // namespace

TEST_F(CubemapTest, CreationChecksSquareAndPowerOfTwoFaces)
{
    struct Case {
        int32_t width;
        int32_t height;
        const char* error;
    };
    // Each bad size breaks one rule only: 64 and 32 are both powers of two, and 48 x 48 is square.
    const Case cases[] = {{64, 32, "square"}, {48, 48, "power of two"}, {64, 64, nullptr}};
    for (const Case& item : cases) {
        SCOPED_TRACE(testing::Message() << item.width << " x " << item.height);
        ReportCapture reports;
        Cubemap* cube = MakeCube();
        const bool made = cube->InitTexture(item.width, item.height, 4, 0, 1, 1);
        if (item.error != nullptr) {
            EXPECT_FALSE(made);
            EXPECT_EQ(reports.CountContaining({item.error}), 1u);
            EXPECT_EQ(cube->GetPixelData(), nullptr);
        } else {
            ASSERT_TRUE(made);
            EXPECT_EQ(reports.Count(), 0u);
            ASSERT_NE(cube->GetPixelData(), nullptr);
            EXPECT_EQ(cube->GetPixelData()->GetImageCount(), 6);
            EXPECT_EQ(cube->GetPixelData()->GetWidth(), 64);
            EXPECT_EQ(cube->GetPixelData()->GetHeight(), 64);
        }
        NativeObject::DestroyWithoutStore(cube);
    }
}

TEST_F(CubemapTest, RebuildingTheMipMapsOfACompressedCubeReportsAndLeavesThePixels)
{
    Cubemap* cube = MakeFilledCube(16, 10, true);
    const std::vector<uint8_t> before = Bytes(*cube);
    // Capturing starts after the cube is made, so only the rebuild's reports are counted.
    ReportCapture reports;
    cube->RebuildMipMap();
    EXPECT_EQ(reports.CountContaining({"compressed"}), 1u);
    EXPECT_EQ(Bytes(*cube), before);
}

TEST_F(CubemapTest, TheUploadSendsSixFacesAsACubeAndClampsTheWrapMode)
{
    Cubemap* cube = MakeFilledCube(8, 4, false);
    // Set to repeat beforehand, so that the clamp seen after the upload can only come from the
    // upload.
    cube->SetWrapMode(TextureSettings::WrapRepeat);
    EXPECT_EQ(cube->GetDimension(), TextureDimension::Cube);
    const size_t from = device->calls.size();
    cube->UploadTexture();
    const std::vector<RecordingGraphicsDevice::Call> uploads = CallsOf(SlotUploadTexture, from);
    ASSERT_EQ(uploads.size(), 1u);
    // One call carries all the faces: 8 * 8 texels * 4 bytes * 6 faces = 1536.
    EXPECT_EQ(uploads[0].arguments, std::to_string(cube->GetTextureId()) + ", 4, ptr, 1536, 8, 8, 4, 1, 1, 0, 0");
    EXPECT_EQ(cube->GetSettings().wrapMode, TextureSettings::WrapClamp);
    EXPECT_TRUE(cube->IsUploaded());
}

TEST_F(CubemapTest, AnInconsistentBlockIsReportedAndNotUploaded)
{
    Cubemap* cube = MakeCube();
    // Made through the 2D texture's creation: one image, not six.
    ASSERT_TRUE(static_cast<Texture2D*>(cube)->InitTexture(8, 8, 4, 0, 1, 1));
    ReportCapture reports;
    const size_t from = device->calls.size();
    cube->UploadTexture();
    EXPECT_EQ(reports.CountContaining({"inconsistent"}), 1u);
    EXPECT_TRUE(CallsOf(SlotUploadTexture, from).empty());
    EXPECT_FALSE(cube->IsUploaded());
}

TEST_F(CubemapTest, SmoothingWithWidthZeroOrWithoutMipsChangesNothingAndOtherwiseJoinsTheFaces)
{
    Cubemap* plain = MakeFilledCube(8, 4, false);
    std::vector<uint8_t> before = Bytes(*plain);
    // The width is nonzero here, so only the missing mips can stop the smoothing.
    plain->SmoothEdges(4);
    EXPECT_EQ(Bytes(*plain), before) << "no mips";

    Cubemap* mipmapped = MakeFilledCube(8, 4, true);
    before = Bytes(*mipmapped);
    mipmapped->SmoothEdges(0);
    EXPECT_EQ(Bytes(*mipmapped), before) << "width 0";
    // The same cube does change at width 2, which shows that the width of 0 was what held it back
    // before.
    mipmapped->SmoothEdges(2);
    EXPECT_NE(Bytes(*mipmapped), before);
}

TEST_F(CubemapTest, AStoredCubeWithThreeFaceSourcesReadsThemBack)
{
    StoredTexture stored;
    stored.width = stored.height = 4;
    stored.imageSize = 64;
    stored.imageCount = 6;
    stored.pixels.assign(64 * 6, 9);
    std::vector<uint8_t> bytes = stored.Build(false);
    // Appends 32 bits, lowest byte first: 3 becomes 03 00 00 00.
    auto wide = [&](uint32_t value) {
        for (int index = 0; index < 4; ++index)
            bytes.push_back(uint8_t(value >> (8 * index)));
    };
    // The face sources follow the texture's own fields: a count, then 12 bytes for each reference,
    // 40 bytes in all.
    wide(3);
    for (int reference = 0; reference < 3; ++reference) {
        wide(0);  // file index: this file
        wide(0);  // local id, 64 bits: none
        wide(0);
    }
    ObjectFileLayout layout(17, false);
    layout.fieldTrees = false;
    ObjectFileType type;
    type.classId = Cubemap::PersistentId;
    layout.types = {type};
    layout.AddObject(1, 0, bytes);
    const std::vector<uint8_t> file = layout.Build();
    const std::string path = folder + "/cube.assets";
    ASSERT_TRUE(FileSystem::WriteAllBytes(file.data(), file.size(), path.c_str()));
    NativeObject* object = store->LoadByInstanceId(store->InstanceIdOf(path, 1));
    ASSERT_NE(object, nullptr);
    // Checked before the static_cast below, which does not verify the type itself.
    ASSERT_TRUE(object->IsDerivedFrom(Cubemap::typeRecord));
    Cubemap* cube = static_cast<Cubemap*>(object);
    // References to nothing still count as entries.
    EXPECT_EQ(cube->GetFaceSources().Size(), 3u);
    EXPECT_TRUE(cube->IsUploaded()) << "six stored faces upload on load";
}

TEST_F(CubemapTest, AReadableCubeStoredWithoutBytesAtTheLargestSizeGetsOneErrorAndAllocatesNothing)
{
    // Six images of the full 16384-texel chain would be gigabytes of fill for 38 bytes of input.
    StoredTexture stored;
    stored.width = stored.height = 16384;
    // 16384 is 2 to the 14th, so the chain down to 1 x 1 has 15 levels.
    stored.mipCount = 15;
    // One chain is 1431655764 bytes and still fits the signed 32-bit field, but six come to
    // 8589934584, more than 32 bits can hold.
    stored.imageSize = int32_t(TextureFormat::FullChainSizeInBytes64(16384, 16384, 4));
    stored.imageCount = 6;
    stored.readable = 1;
    std::vector<uint8_t> bytes = stored.Build(false);
    for (int index = 0; index < 4; ++index)
        bytes.push_back(0);  // no face sources
    Cubemap* cube = MakeCube();
    ReportCapture reports;
    BoundReader reader(bytes);
    cube->TransferRead(reader.transfer);
    // The input is consumed to its end despite the error, so data after this object would still be
    // read from the right place.
    EXPECT_EQ(reader.End(), bytes.size());
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(cube->GetPixelData(), nullptr);
    NativeObject::Destroy(cube);
}
