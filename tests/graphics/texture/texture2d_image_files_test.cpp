// Texture2D from PNG and JPEG bytes: which decoder runs, the formats the texture takes, the
// compressed road with its mips, the pixel budget and the placeholder of undecodable bytes.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "graphics/image/image_decoder.h"
#include "graphics/image/image_encoding.h"
#include "tests/graphics/image/image_file_writer.h"
#include "tests/graphics/texture/texture_test_support.h"
#include "tests/support/report_capture.h"

namespace {

class Texture2DImageFilesTest : public TextureTest {
protected:
    // A PNG of side x side pixels of one RGBA colour.
    static std::vector<uint8_t> SolidPng(int32_t side, std::vector<uint8_t> rgba)
    {
        // The shape keeps its defaults apart from the sides, and the rows carry four bytes a
        // pixel, so rgba has to hold exactly four values.
        ImageFileWriter::PngShape shape;
        shape.width = side;
        shape.height = side;
        std::vector<uint8_t> row;
        for (int32_t x = 0; x < side; ++x)
            row.insert(row.end(), rgba.begin(), rgba.end());
        return ImageFileWriter::WritePng(shape, std::vector<std::vector<uint8_t>>(size_t(side), row));
    }
    static std::vector<uint8_t> Level0(const Texture2D& texture)
    {
        const TextureImageData* block = texture.GetPixelData();
        return {block->GetData(), block->GetData() + block->LevelSize(0)};
    }
};

}  // namespace

TEST_F(Texture2DImageFilesTest, TheFirstByteChoosesTheDecoderAndFailuresLeaveThePlaceholder)
{
    const std::vector<uint8_t> png = SolidPng(1, {10, 20, 30, 40});
    std::vector<uint8_t> jpegLookalike = png;
    jpegLookalike[0] = 0xFF;  // a PNG body behind a JPEG first byte: not tried as PNG
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t side;
        TextureFormatCode format;
        size_t warnings;
    };
    // A load that works gives the picture's own side of 1 and format 5. The failures give 8 x 8 in
    // format 3 and exactly one report, so a second decoder tried after the first would show if it
    // succeeded or reported anything of its own.
    const Case cases[] = {
        {"0x89 goes straight to PNG", png, 1, 5, 0},
        {"empty bytes", {}, 8, 3, 1},
        {"0xFF that fails as JPEG", jpegLookalike, 8, 3, 1},
        {"neither first byte", {0x42, 0x4D, 0, 0}, 8, 3, 1},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        ReportCapture reports;
        Texture2D* texture = MakeTexture();
        // LoadImage returns true even for the rows that fail to decode, because the texture ends
        // up with a usable picture either way. Callers cannot tell a bad file from this result.
        EXPECT_TRUE(texture->LoadImage(item.bytes.data(), uint32_t(item.bytes.size()), 0, false));
        ASSERT_NE(texture->GetPixelData(), nullptr);
        EXPECT_EQ(texture->GetDataWidth(), item.side);
        EXPECT_EQ(texture->GetDataHeight(), item.side);
        EXPECT_EQ(texture->GetPixelData()->GetFormat(), item.format);
        EXPECT_EQ(reports.CountContaining({"placeholder"}), item.warnings);
        EXPECT_EQ(reports.Count(), item.warnings);
        if (item.warnings != 0) {
            EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Warning);
        }
        NativeObject::DestroyWithoutStore(texture);
    }
}

TEST_F(Texture2DImageFilesTest, APngBecomesArgbOrDxt5WhereTheDeviceTakesIt)
{
    const std::vector<uint8_t> png = SolidPng(1, {10, 20, 30, 40});
    Texture2D* plain = MakeTexture();
    ASSERT_TRUE(plain->LoadImage(png.data(), uint32_t(png.size()), 0, false));
    // Format 5 puts alpha first, so the pixel 10, 20, 30, 40 is stored as 40, 10, 20, 30.
    EXPECT_EQ(Level0(*plain), (std::vector<uint8_t>{40, 10, 20, 30}));

    Texture2D* compressed = MakeTexture();
    ASSERT_TRUE(compressed->LoadImage(png.data(), uint32_t(png.size()), 1, false));
    EXPECT_EQ(compressed->GetPixelData()->GetFormat(), 12);

    // The mask has one bit for each format code, so bit 12 rules out format 12 alone. Compression
    // is still asked for below, but the load falls back to format 5 without failing.
    device->answers.unsupportedTextureFormats = uint64_t(1) << 12;
    device->ReportCapabilities();
    Texture2D* withoutDxt5 = MakeTexture();
    ASSERT_TRUE(withoutDxt5->LoadImage(png.data(), uint32_t(png.size()), 1, false));
    EXPECT_EQ(withoutDxt5->GetPixelData()->GetFormat(), 5);
    for (Texture2D* texture : {plain, compressed, withoutDxt5})
        NativeObject::DestroyWithoutStore(texture);
}

TEST_F(Texture2DImageFilesTest, CompressingAMipmappedTextureFillsEveryLevelFromTheDecodedChain)
{
    const std::vector<uint8_t> png = SolidPng(8, {255, 0, 0, 255});
    Texture2D* texture = MakeTexture();
    // The start is 2 x 2 with mips. Loading takes the size from the picture and keeps the wish for
    // mips, so the result has the levels 8, 4, 2 and 1, four in all.
    ASSERT_TRUE(texture->InitTexture(2, 2, 4, Texture2D::CreateMipmapped, 1, -1));
    ASSERT_TRUE(texture->LoadImage(png.data(), uint32_t(png.size()), 1, false));
    ASSERT_EQ(texture->GetPixelData()->GetFormat(), 12);
    ASSERT_EQ(texture->GetMipmapCount(), 4);
    for (int32_t level = 0; level < 4; ++level) {
        SCOPED_TRACE(level);
        // 64 pixels hold level 0, the largest level, so the same buffer is big enough for the
        // smaller ones.
        ColorRGBA32 pixels[64];
        ASSERT_TRUE(texture->ReadPixelsRGBA32(level, pixels, 64));
        // Pure red with full alpha survives the compression exactly, since 255 and 0 are the ends
        // of the range in the block's end colours. Equality can be asked for here; most other
        // colours would need a tolerance.
        EXPECT_EQ(pixels[0].r, 255);
        EXPECT_EQ(pixels[0].g, 0);
        EXPECT_EQ(pixels[0].a, 255);
    }
    NativeObject::DestroyWithoutStore(texture);
}

TEST_F(Texture2DImageFilesTest, APictureOverThePixelBudgetIsRefusedBeforeItIsMade)
{
    const std::vector<uint8_t> png = SolidPng(4, {1, 2, 3, 4});
    ReportCapture reports;
    Texture2D* texture = MakeTexture();
    // The picture has 4 x 4 = 16 pixels. A budget of 15 is one too few and leaves the 8 x 8
    // placeholder, while 16 is just enough: the budget itself is still allowed.
    EXPECT_TRUE(texture->LoadImage(png.data(), uint32_t(png.size()), 0, false, 15));
    EXPECT_EQ(texture->GetDataWidth(), 8);
    EXPECT_EQ(reports.CountContaining({"more pixels than allowed"}), 1u);
    EXPECT_TRUE(texture->LoadImage(png.data(), uint32_t(png.size()), 0, false, 16));
    EXPECT_EQ(texture->GetDataWidth(), 4);
    NativeObject::DestroyWithoutStore(texture);
}

TEST_F(Texture2DImageFilesTest, AJpegTextureHoldsWhatLibjpegTurboDecodesBottomRowFirst)
{
    const int32_t width = 12, height = 5;
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = uint8_t(i * 13);
    const std::vector<uint8_t> file = ImageFileWriter::WriteJpeg(width, height, rgb, 85, false);
    int32_t directWidth = 0, directHeight = 0;
    // JPEG loses detail, so the texture is compared with a direct decode of the same file and not
    // with the values that went in.
    const std::vector<uint8_t> direct = ImageFileWriter::DecodeJpegDirectly(file, directWidth, directHeight);
    Texture2D* texture = MakeTexture();
    ASSERT_TRUE(texture->LoadImage(file.data(), uint32_t(file.size()), 0, true));
    ASSERT_EQ(texture->GetPixelData()->GetFormat(), 3);
    const std::vector<uint8_t> pixels = Level0(*texture);
    // The decoder puts the top row first, the texture the bottom one. With 36 bytes a row, texture
    // row 0 has to equal bytes 144 to 179 of the direct decode, its row 4.
    for (int32_t row = 0; row < height; ++row)
        EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + row * width * 3, pixels.begin() + (row + 1) * width * 3),
                  std::vector<uint8_t>(direct.begin() + (height - 1 - row) * width * 3,
                                       direct.begin() + (height - row) * width * 3))
            << "texture row " << row;
    // The pixels could still be read above: without an upload, the flag changes what the texture
    // reports but does not remove the block.
    EXPECT_FALSE(texture->IsReadable()) << "the make-unreadable flag";
    NativeObject::DestroyWithoutStore(texture);
}

TEST_F(Texture2DImageFilesTest, EncodedPixelsLoadBackIntoAnEqualTexture)
{
    Texture2D* source = MakeFilled(5, 3, 4);
    DynamicArray<uint8_t> png(LabelNewDelete);
    ASSERT_TRUE(source->EncodeToPNG(png));
    Texture2D* loaded = Texture2D::CreateFromImageData(png.Data(), png.Size(), false);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetPixelData()->GetFormat(), 5);
    const std::vector<uint8_t> rgba = Level0(*source);
    const std::vector<uint8_t> argb = Level0(*loaded);
    ASSERT_EQ(argb.size(), rgba.size());
    // The source stores R, G, B, A and the loaded texture A, R, G, B, so the bytes are put back in
    // order before comparing. Pixel i matches pixel i, which means that the row flips of encoding
    // and loading cancel out.
    for (size_t i = 0; i < rgba.size(); i += 4)
        EXPECT_EQ((std::vector<uint8_t>{argb[i + 1], argb[i + 2], argb[i + 3], argb[i]}),
                  (std::vector<uint8_t>{rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]}))
            << "pixel " << i / 4;

    DynamicArray<uint8_t> jpeg(LabelNewDelete);
    EXPECT_TRUE(source->EncodeToJPG(jpeg, 75));
    Texture2D* compressed = MakeFilled(4, 4, 10);
    ReportCapture reports;
    DynamicArray<uint8_t> refused(LabelNewDelete);
    // Format 10 is stored in compressed blocks, which the encoder does not take. The call returns
    // false with one report.
    EXPECT_FALSE(compressed->EncodeToPNG(refused));
    EXPECT_EQ(reports.CountContaining({"compressed"}), 1u);
    for (Texture2D* texture : {source, loaded, compressed})
        NativeObject::DestroyWithoutStore(texture);
}

TEST_F(Texture2DImageFilesTest, LoadImageAndApplyUploadsTheDecodedTexture)
{
    const std::vector<uint8_t> png = SolidPng(2, {9, 9, 9, 9});
    Texture2D* texture = MakeTexture();
    // The log covers everything since the fixture was set up, so the number of uploads is taken
    // first and the load has to add exactly one.
    const size_t before = CallsOf(SlotUploadTexture).size();
    ASSERT_TRUE(texture->LoadImageAndApply(png.data(), uint32_t(png.size()), 0, false));
    EXPECT_EQ(CallsOf(SlotUploadTexture).size(), before + 1);
    EXPECT_TRUE(texture->IsUploaded());
    NativeObject::DestroyWithoutStore(texture);
}

TEST_F(Texture2DImageFilesTest, ARuntimeTextureIsRegisteredUnderItsLabelWithoutPixels)
{
    // A texture made this way has an id and a label but no pixel block, so code that receives one
    // must check GetPixelData before using it.
    Texture2D* texture = Texture2D::CreateRuntime(LoadMode::MadeByCode, Label50);
    ASSERT_NE(texture, nullptr);
    EXPECT_LT(texture->GetInstanceId(), 0) << "a run-time id";
    EXPECT_EQ(InstanceIdMap::Get()->Find(texture->GetInstanceId()), texture);
    EXPECT_EQ(texture->GetMemoryLabel(), Label50);
    EXPECT_EQ(texture->GetPixelData(), nullptr);
    NativeObject::DestroyWithoutStore(texture);
}

TEST_F(Texture2DImageFilesTest, RegisterAndApplyGivesAnUnregisteredTextureAnIdAndUploadsIt)
{
    const std::vector<uint8_t> png = SolidPng(2, {9, 9, 9, 9});
    // Made by the class factory alone: no id yet.
    auto* loose = static_cast<Texture2D*>(Texture2D::typeRecord.factory(LabelCoreRecords, CreateMode::ForLoading));
    ASSERT_NE(loose, nullptr);
    ASSERT_EQ(loose->GetInstanceId(), 0);
    // Decoding works without an id; it is the upload below that comes together with the
    // registration.
    ASSERT_TRUE(loose->LoadImage(png.data(), uint32_t(png.size()), 0, false));
    const size_t before = CallsOf(SlotUploadTexture).size();
    loose->RegisterAndApply();
    EXPECT_LT(loose->GetInstanceId(), 0);
    EXPECT_EQ(InstanceIdMap::Get()->Find(loose->GetInstanceId()), loose);
    EXPECT_TRUE(loose->IsUploaded());
    EXPECT_GE(CallsOf(SlotUploadTexture).size(), before + 1);

    // One with an id keeps it: a second id would put it into the map twice.
    Texture2D* registered = MakeTexture();
    ASSERT_TRUE(registered->LoadImage(png.data(), uint32_t(png.size()), 0, false));
    const int32_t id = registered->GetInstanceId();
    // The map's size is compared as well as the id, since an extra entry under another key would
    // leave the id of the texture itself unchanged.
    const uint32_t mapSize = InstanceIdMap::Get()->Size();
    registered->RegisterAndApply();
    EXPECT_EQ(registered->GetInstanceId(), id);
    EXPECT_EQ(InstanceIdMap::Get()->Size(), mapSize);
    EXPECT_TRUE(registered->IsUploaded());
    NativeObject::DestroyWithoutStore(registered);
    NativeObject::DestroyWithoutStore(loose);
}

TEST_F(Texture2DImageFilesTest, LoadImageOrKeepLeavesWhatLoadImageLeavesFromEveryStart)
{
    ImageFileWriter::PngShape shape;
    shape.width = 8;
    shape.height = 8;
    // The red value follows the column and the green value the row, so all 64 pixels differ and a
    // swapped or shifted row cannot go unnoticed.
    std::vector<std::vector<uint8_t>> rows(8);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            rows[size_t(y)].insert(rows[size_t(y)].end(), {uint8_t(x * 30), uint8_t(y * 30), uint8_t(x ^ y), 255});
    const std::vector<uint8_t> png = ImageFileWriter::WritePng(shape, rows);
    struct Start {
        const char* name;
        int32_t side;  // 0: a texture never initialised
        TextureFormatCode format;
        uint32_t flags;
        bool uploaded;
        int32_t compressionMode;
    };
    // Loading the 8 x 8 picture gives format 5 uncompressed and, with mode 1, format 12. The
    // starts of side 8 already have the format their load will produce, so their block can be
    // reused; side 2 and the uninitialised texture need a new one.
    const Start starts[] = {
        {"a texture never initialised", 0, 4, 0, false, 0},
        {"another shape with mips", 2, 4, Texture2D::CreateMipmapped, true, 0},
        {"the picture's shape, uploaded", 8, 5, 0, true, 0},
        {"the picture's shape with mips", 8, 5, Texture2D::CreateMipmapped, false, 0},
        {"compressed from another shape with mips", 2, 4, Texture2D::CreateMipmapped, false, 2},
        {"compressed into the picture's shape, uploaded", 8, 12, 0, true, 1},
    };
    for (const Start& start : starts) {
        SCOPED_TRACE(start.name);
        // Both twins go through the same preparation, and then one is loaded by each method.
        // LoadImage serves as the reference, so the loop needs no expected values of its own for
        // sizes, mips or pixels.
        Texture2D* twins[2] = {MakeTexture(), MakeTexture()};
        for (Texture2D* texture : twins) {
            if (start.side != 0) {
                ASSERT_TRUE(texture->InitTexture(start.side, start.side, start.format, start.flags, 1, -1));
            }
            if (start.uploaded)
                texture->Apply(false, false);
        }
        // Taken after Apply and before the load, as either could change the block. It is used only
        // as an address for comparison and must not be read through, since the load may have
        // released what it points to.
        const TextureImageData* keptBlock = twins[1]->GetPixelData();
        ReportCapture reports;
        ASSERT_TRUE(twins[0]->LoadImage(png.data(), uint32_t(png.size()), start.compressionMode, true));
        ASSERT_TRUE(twins[1]->LoadImageOrKeep(png.data(), uint32_t(png.size()), start.compressionMode, true));
        EXPECT_EQ(reports.Count(), 0u);
        const Texture2D& loaded = *twins[0];
        const Texture2D& kept = *twins[1];
        ASSERT_NE(kept.GetPixelData(), nullptr);
        const TextureImageData& block = *kept.GetPixelData();
        EXPECT_EQ(kept.GetDataWidth(), loaded.GetDataWidth());
        EXPECT_EQ(kept.GetDataHeight(), loaded.GetDataHeight());
        EXPECT_EQ(kept.GetGLWidth(), loaded.GetGLWidth());
        EXPECT_EQ(block.GetFormat(), loaded.GetPixelData()->GetFormat());
        EXPECT_EQ(kept.GetMipmapCount(), loaded.GetMipmapCount());
        EXPECT_EQ(block.GetMipCount(), loaded.GetPixelData()->GetMipCount());
        EXPECT_EQ(kept.GetTexelWidth(), loaded.GetTexelWidth());
        EXPECT_EQ(kept.IsUploaded(), loaded.IsUploaded()) << "the device texture kept or dropped alike";
        // Equal pixels alone would not show that the block was reused, so the addresses are
        // compared. For the texture never initialised the old pointer is null, which can't equal
        // the new block.
        EXPECT_EQ(keptBlock == &block, start.side == 8) << "a block of the picture's shape is filled in place";
        EXPECT_FALSE(kept.IsReadable());
        // Uncompressed loads decode level 0 only; compressed ones fill every level they keep.
        const int32_t levels = start.compressionMode != 0 ? block.GetMipCount() : 1;
        for (int32_t level = 0; level < levels; ++level) {
            const TextureImageData& other = *loaded.GetPixelData();
            EXPECT_EQ(std::vector<uint8_t>(block.GetData() + block.LevelOffset(0, level),
                                           block.GetData() + block.LevelOffset(0, level) + block.LevelSize(level)),
                      std::vector<uint8_t>(other.GetData() + other.LevelOffset(0, level),
                                           other.GetData() + other.LevelOffset(0, level) + other.LevelSize(level)))
                << "level " << level;
        }
        for (Texture2D* texture : twins)
            NativeObject::DestroyWithoutStore(texture);
    }
}
