// GeneratedTexture on the recording device: the generator's pixel formats, result uploads that
// keep or replace the device texture, the placeholder, stored pixels (and stored pixels that do
// not fit their size), stored pixels read again from the object's file when the device texture
// comes back, read-back into images of other formats and sizes, and the copy made for a
// material that re-binds the material's texture property after its first result.

#include "graphics/generated/generated_texture.h"

#include <gtest/gtest.h>

#include <vector>

#include "graphics/generated/generated_material.h"
#include "graphics/shaders/shader_name_table.h"
#include "graphics/shaders/shader_system.h"
#include "platform/generator/generator_library.h"
#include "serialize/object_copy.h"
#include "tests/graphics/texture/texture_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Checks a texture whose pixels come from a generator result, from its own stored pixels or from a
// placeholder, and how it moves between these states. The fixtures run on a recording device: a
// test notes the length of the call list, acts, and then looks only at the calls made after that
// point. Results are built with bytes the fixture owns, since an image carries just a pointer to
// them. Shader tables must exist before a material's texture property can be looked up by name, so
// the fixture makes them when they are absent. A second fixture writes a texture into an object
// file, for the case where dropped pixels have to be read again.
class GeneratedTextureTest : public TextureTest {
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        // Noted before anything is made, so that TearDown removes the tables only if this fixture
        // made them and leaves those that were already there.
        hadTables = ShaderNameTable::Exists();
        if (!hadTables)
            InitShaderSystem();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the base fixture goes first, while the shader tables still exist.
        TextureTest::TearDown();
        if (!hadTables)
            CleanupShaderSystem();
    }
    static GeneratedTexture* MakeGenerated()
    {
        return static_cast<GeneratedTexture*>(
            ProduceObject(&GeneratedTexture::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    }
    // A result of every level its size and format need, filled with fill.
    GeneratorImage Result(uint16_t width, uint16_t height, uint8_t generatorFormat, uint8_t mipCount, uint8_t fill)
    {
        const TextureFormatCode format = GeneratorFormatToTextureFormat(generatorFormat);
        // A mip count of 0 stands for the full chain, so the buffer must hold every level: 8 x 8
        // gives 8, 4, 2 and 1, four levels and 340 bytes at four bytes a pixel.
        const int32_t levels = mipCount != 0 ? mipCount : Texture::MipCountForSize(width, height, 1);
        buffers.emplace_back(Texture::TotalSizeInBytes(width, height, format, levels), fill);
        GeneratorImage image;
        // Stays valid when a later result makes the outer vector grow: moving an inner vector
        // keeps its heap storage where it is.
        image.pixels = buffers.back().data();
        image.width = width;
        image.height = height;
        image.format = generatorFormat;
        // Passed on as given, not as the computed level count, so a 0 reaches the upload and the
        // texture has to work out the chain itself.
        image.mipCount = mipCount;
        return image;
    }
    // Owns the bytes of each result until the test ends; a GeneratorImage must not outlive them.
    std::vector<std::vector<uint8_t>> buffers;
    bool hadTables = false;
};

TEST_F(GeneratedTextureTest, GeneratorFormatsMapToTextureFormatsAndUnknownOnesReportAndBecomeFormat4)
{
    struct Case {
        int32_t generatorFormat;
        TextureFormatCode textureFormat;
        bool reported;
    };
    // Generator format 0 maps to 4 as well, so the returned format alone cannot tell a known
    // format from the fallback; the report can. The values 3, -1 and 255 cover a gap, a negative
    // and a large number.
    const Case cases[] = {{0, 4, false}, {1, 10, false}, {7, 33, false}, {11, 34, false},
                          {17, 12, false}, {3, 4, true},   {-1, 4, true},  {255, 4, true}};
    for (const Case& each : cases) {
        // A new capture for each case, so that a report counts only for the format that caused it.
        ReportCapture reports;
        EXPECT_EQ(GeneratorFormatToTextureFormat(each.generatorFormat), each.textureFormat) << each.generatorFormat;
        EXPECT_EQ(reports.CountContaining({"generator format"}), each.reported ? 1u : 0u) << each.generatorFormat;
    }
}

TEST_F(GeneratedTextureTest, AResultKeepsItsDeviceTextureUntilSizeOrFormatChanges)
{
    GeneratedTexture* texture = MakeGenerated();
    const size_t from = device->calls.size();

    // Mip count 0: the full chain of 8 x 8.
    texture->UploadResult(Result(8, 8, 0, 0, 10));
    // The last two members are the level count and the texture format: four levels from the mip
    // count of 0, and generator format 0 turned into 4.
    EXPECT_EQ(texture->UploadedSize(), (TextureSize4{8, 8, 4, 4}));
    EXPECT_TRUE(texture->HasContent());
    EXPECT_EQ(texture->Record().uploadState, OutputUploadState::GeneratorResult);
    EXPECT_NE(texture->Record().flags & GeneratedTexture::DeviceTextureFlag, 0u);
    ASSERT_EQ(CallsOf(SlotUploadTexture, from).size(), 1u);
    EXPECT_TRUE(CallsOf(SlotDeleteTexture, from).empty()) << "nothing was on the device yet";

    const size_t second = device->calls.size();
    texture->UploadResult(Result(8, 8, 0, 0, 20));
    EXPECT_EQ(CallsOf(SlotUploadTexture, second).size(), 1u);
    EXPECT_TRUE(CallsOf(SlotDeleteTexture, second).empty()) << "same size and format: the texture is reused";

    const size_t third = device->calls.size();
    // Generator format 17 becomes texture format 12. The level count drops from 4 to 1 as well,
    // while width and height stay the same.
    texture->UploadResult(Result(8, 8, 17, 1, 30));
    EXPECT_EQ(CallsOf(SlotDeleteTexture, third).size(), 1u) << "another format: made again";
    EXPECT_EQ(texture->UploadedSize(), (TextureSize4{8, 8, 1, 12}));

    const size_t fourth = device->calls.size();
    texture->ReleaseGpuTexture();
    EXPECT_EQ(CallsOf(SlotDeleteTexture, fourth).size(), 1u);
    // Releasing also forgets where the pixels came from, so the record does not claim content that
    // is no longer on the device.
    EXPECT_EQ(texture->Record().uploadState, OutputUploadState::None);
}

// Loading uploads the stored pixels once and drops them; pixels that do not fit their stored
// size never reach the device: one error, and the placeholder shows instead.
TEST_F(GeneratedTextureTest, StoredPixelsUploadOnceAndPixelsThatDoNotFitTheirSizeShowThePlaceholder)
{
    struct Case {
        const char* name;
        uint32_t byteCount;
        TextureSize4 size;
        int32_t uploadState;
        size_t errors;
    };
    // At four bytes a pixel 4 x 4 needs 64 bytes, and its full chain 64 + 16 + 4 = 84, written as
    // mip count 0. The failing rows have one byte too few, a size that would need 64,000,000
    // bytes, and a format of 0.
    const Case cases[] = {
        {"fits", 64, {4, 4, 1, 4}, OutputUploadState::StoredPixels, 0},
        {"full chain", 84, {4, 4, 0, 4}, OutputUploadState::StoredPixels, 0},
        {"one byte short", 63, {4, 4, 1, 4}, OutputUploadState::Placeholder, 1},
        {"size beyond the bytes", 64, {4000, 4000, 1, 4}, OutputUploadState::Placeholder, 1},
        {"no format", 64, {4, 4, 1, 0}, OutputUploadState::Placeholder, 1},
    };
    for (const Case& each : cases) {
        ReportCapture reports;
        GeneratedTexture* texture = MakeGenerated();
        const std::vector<uint8_t> pixels(each.byteCount, 7);
        texture->SetStoredPixels(pixels.data(), each.byteCount, each.size);
        const size_t from = device->calls.size();
        texture->OnLoaded(LoadMode::AfterRead);
        EXPECT_EQ(texture->Record().uploadState, each.uploadState) << each.name;
        // Holds for the failing rows too: pixels that do not fit are dropped, not kept for another
        // try.
        EXPECT_TRUE(texture->StoredPixels().Empty()) << each.name;
        // One upload in the failing rows as well, because the placeholder itself goes to the
        // device.
        EXPECT_EQ(CallsOf(SlotUploadTexture, from).size(), 1u) << each.name;
        EXPECT_EQ(reports.CountContaining({"do not match its stored size"}), each.errors) << each.name;
        if (each.uploadState == OutputUploadState::StoredPixels) {
            EXPECT_EQ(texture->UploadedSize().width, 4) << each.name;
        }

        // With the stored pixels gone, a second load must leave the texture as it is, whether it
        // shows its own pixels or the placeholder.
        const size_t again = device->calls.size();
        texture->OnLoaded(LoadMode::AfterRead);
        EXPECT_TRUE(CallsOf(SlotUploadTexture, again).empty()) << each.name << ": uploaded once";
    }
}

TEST_F(GeneratedTextureTest, ReadBackNeedsAColourOutputOfAMaterialThatKeepsReadableOutputs)
{
    GeneratedMaterial* material = static_cast<GeneratedMaterial*>(
        ProduceObject(&GeneratedMaterial::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    material->SetName("Bricks");
    GeneratedTexture* texture = MakeGenerated();
    // The owner link is how the read-back finds the material's flags, and the name "Bricks" that
    // the report must contain.
    texture->SetOwnerIfUnset(*material);
    texture->EditRecord().kind = 1;
    const std::vector<uint8_t> pixels{1, 2, 3, 4, 5, 6, 7, 8};
    texture->SetStoredPixels(pixels.data(), uint32_t(pixels.size()), TextureSize4{2, 1, 1, 4});
    // Starts as zeros, so the later comparison with the pixels can only hold if the read filled
    // it.
    std::vector<uint8_t> buffer(8, 0);

    {
        ReportCapture reports;
        EXPECT_FALSE(texture->ReadPixels(buffer.data())) << "the material keeps no readable outputs";
        EXPECT_EQ(reports.CountContaining({"Bricks", "readable outputs"}), 1u);
    }
    // Nothing but this flag changes between the refused read and the one that succeeds.
    material->State().flags |= GeneratorStateFlags::ReadableOutputs;
    ASSERT_TRUE(texture->ReadPixels(buffer.data()));
    EXPECT_EQ(buffer, pixels);

    // The readable flag is still set, so this refusal comes from the output kind alone.
    texture->EditRecord().kind = 0;
    ReportCapture reports;
    EXPECT_FALSE(texture->ReadPixels(buffer.data()));
    EXPECT_EQ(reports.CountContaining({"only colour outputs"}), 1u);
}

TEST_F(GeneratedTextureTest, ReadImageFillsImagesOfItsOwnShapeDirectlyAndConvertsOrScalesIntoOthers)
{
    // This texture is given no owner, and the reads below still succeed: reading into an image
    // does not ask for a material with readable outputs.
    GeneratedTexture* texture = MakeGenerated();
    texture->EditRecord().kind = 1;
    const std::vector<uint8_t> pixels{1, 2, 3, 4, 5, 6, 7, 8};
    texture->SetStoredPixels(pixels.data(), uint32_t(pixels.size()), TextureSize4{2, 1, 1, 4});
    struct Case {
        const char* name;
        int64_t width;
        ImageFormat format;
        int32_t mode;
        std::vector<uint8_t> expected;
    };
    // Two RGBA pixels go in. RGB24 drops the fourth byte of each, leaving 6 bytes; at width 4 the
    // nearest source columns are 0, 0, 1, 1, so each pixel appears twice in 16 bytes.
    const Case cases[] = {
        {"its own shape", 2, ImageFormat::RGBA32, 0, pixels},
        {"three channels", 2, ImageFormat::RGB24, 0, {1, 2, 3, 5, 6, 7}},
        {"twice as wide, nearest", 4, ImageFormat::RGBA32, 1, {1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8, 5, 6, 7, 8}},
    };
    for (const Case& each : cases) {
        ImageBuffer image;
        ASSERT_TRUE(image.Allocate(each.width, 1, each.format)) << each.name;
        ASSERT_TRUE(texture->ReadImage(image, each.mode)) << each.name;
        EXPECT_EQ(std::vector<uint8_t>(image.Data(), image.Data() + each.expected.size()), each.expected) << each.name;
    }

    // The image below has the texture's own shape, which was readable above, so only the kind can
    // make the read fail.
    texture->EditRecord().kind = 0;
    ImageBuffer image;
    ASSERT_TRUE(image.Allocate(2, 1, ImageFormat::RGBA32));
    ReportCapture reports;
    EXPECT_FALSE(texture->ReadImage(image, 0));
    EXPECT_EQ(reports.CountContaining({"could not be read into an image"}), 1u);
}

// The copy for a material takes the source's record and name and its owner; its first result
// upload points the owner's texture property that showed the source at the copy.
TEST_F(GeneratedTextureTest, ACopyForAMaterialRebindsTheMaterialsPropertyAfterItsFirstResult)
{
    GeneratedMaterial* material = static_cast<GeneratedMaterial*>(
        ProduceObject(&GeneratedMaterial::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    material->Reset();
    GeneratedTexture* source = MakeGenerated();
    source->SetName("Albedo");
    source->EditRecord().outputKey = 3;
    // The upper 32 bits hold the archive id, which is why the copy is expected to return 10.
    source->EditRecord().idPair = (uint64_t(10) << 32) | 2;
    // Set on the source to show that the copy does not take over the flags unchanged: it must come
    // out without this one and with the rebind flag instead.
    source->EditRecord().flags = GeneratedTexture::ClonedFlag;
    const ShaderPropertyId property = ShaderPropertyNameToID("_MainTex");
    Material& base = *material;
    // The property refers to the source by instance id; this is the reference that the copy's
    // first upload has to find and replace.
    base.EditSavedProperties().textures[property].texture = ObjectRef{source->GetInstanceId()};

    GeneratedTexture* copy = GeneratedTexture::CloneForMaterial(*source, material);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->GetName(), "Albedo");
    EXPECT_EQ(copy->GetOwner(), material);
    // Unlike the output key and the archive id, the texture id is not carried over: the copy gets
    // its own, and remembers the source's as the one it replaces.
    EXPECT_EQ(copy->Record().textureId, uint32_t(copy->GetInstanceId()));
    EXPECT_EQ(copy->Record().outputKey, 3);
    EXPECT_EQ(copy->Record().ArchiveId(), 10u);
    EXPECT_EQ(copy->ReplacedTextureId(), source->GetTextureId());
    EXPECT_NE(copy->Record().flags & GeneratedTexture::RebindOwnerFlag, 0u);
    EXPECT_EQ(copy->Record().flags & GeneratedTexture::ClonedFlag, 0u);
    // Cloning alone leaves the property on the source, so the material keeps a texture with
    // content until the copy has a result.
    EXPECT_EQ(base.GetTexture(property), source);

    copy->UploadResult(Result(4, 4, 0, 1, 9));
    EXPECT_EQ(base.GetTexture(property), copy);
    // The rebind is requested for one upload only; once done, the flag is cleared.
    EXPECT_EQ(copy->Record().flags & GeneratedTexture::RebindOwnerFlag, 0u);
}


// A generated texture read from an object file lets its stored pixels go at the first upload;
// when its device texture is released and brought back, the pixels are read again from the
// file rather than lost to the placeholder.
class GeneratedTextureFileTest : public TextureStoreTest {
protected:
    // Writes a 4 x 4 texture with 64 stored bytes as object 1 of a new file and returns the path.
    // The object in memory is destroyed once its bytes are written, so a later load has to build
    // the texture from the file.
    std::string WriteGeneratedTextureFile(const char* name)
    {
        auto* texture = static_cast<GeneratedTexture*>(
            ProduceObject(&GeneratedTexture::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        texture->SetName("Stored");
        texture->EditRecord().kind = 1;
        const std::vector<uint8_t> pixels(64, 0x5A);
        texture->SetStoredPixels(pixels.data(), uint32_t(pixels.size()), TextureSize4{4, 4, 1, 4});
        DynamicArray<uint8_t> written(LabelTempThread);
        EXPECT_TRUE(WriteObjectToBuffer(written, *texture, 0));
        NativeObject::Destroy(texture);

        ObjectFileLayout layout(17, false);
        layout.fieldTrees = false;
        ObjectFileType type;
        // The stored class id is what leads the loader to build a GeneratedTexture from the bytes.
        type.classId = GeneratedTexture::PersistentId;
        layout.types = {type};
        layout.AddObject(1, 0, std::vector<uint8_t>(written.begin(), written.end()));
        const std::vector<uint8_t> bytes = layout.Build();
        const std::string path = folder + "/" + name;
        EXPECT_TRUE(FileSystem::WriteAllBytes(bytes.data(), bytes.size(), path.c_str()));
        return path;
    }
};

TEST_F(GeneratedTextureFileTest, StoredPixelsLetGoAtTheFirstUploadAreReadAgainFromTheFileWhenTheTextureComesBack)
{
    const std::string path = WriteGeneratedTextureFile("generated.bin");
    NativeObject* object = store->LoadByInstanceId(store->InstanceIdOf(path, 1));
    ASSERT_NE(object, nullptr);
    ASSERT_TRUE(object->IsDerivedFrom(GeneratedTexture::typeRecord));
    auto* texture = static_cast<GeneratedTexture*>(object);
    // The load has already uploaded the pixels and let them go, so from here on the file is their
    // only source.
    EXPECT_EQ(texture->Record().uploadState, OutputUploadState::StoredPixels);
    EXPECT_TRUE(texture->StoredPixels().Empty());

    // Takes away the device texture while the object stays loaded.
    texture->UnloadFromGfxDevice(false);
    size_t from = device->calls.size();
    texture->ReloadToGfxDevice();
    EXPECT_EQ(texture->Record().uploadState, OutputUploadState::StoredPixels) << "not the placeholder";
    EXPECT_EQ(CallsOf(SlotUploadTexture, from).size(), 1u);
    EXPECT_EQ(texture->UploadedSize().width, 4);
    // The pixels read again are let go like the first ones, so another release would need the file
    // once more.
    EXPECT_TRUE(texture->StoredPixels().Empty());

    // Once the file no longer holds the object, the placeholder stands in.
    store->Files().Slot(store->FileIndexForPath(path, false))->MarkDeleted(1);
    // The object itself is still in memory; only its entry in the file is marked deleted, so the
    // reload finds no pixels to read.
    texture->UnloadFromGfxDevice(false);
    ReportCapture reports;
    texture->ReloadToGfxDevice();
    EXPECT_EQ(texture->Record().uploadState, OutputUploadState::Placeholder);
}

}  // namespace
