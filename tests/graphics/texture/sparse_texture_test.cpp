// Sparse textures: creation limits, the tile ranges and tile sizes per level, and the tile
// updates the device receives (raw, converted and emptied).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/texture/sparse_texture.h"
#include "tests/graphics/texture/texture_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Drives SparseTexture against a device that logs its calls: a test sets what the device will
// answer, creates textures, and compares the logged calls and the captured reports with what it
// expects. The slot numbers pick one kind of call out of the log, and an index taken from
// device->calls.size() just before a step limits the search to later calls. A refused request has
// to show up twice, as a report and as the lack of a device call. The tests destroy the textures
// they make.
constexpr int32_t SlotCreateSparseTexture = 127;
constexpr int32_t SlotUpdateSparseTile = 128;
constexpr int32_t SlotDeleteSparseTexture = 138;

class SparseTextureTest : public TextureTest {
protected:
    static SparseTexture* MakeSparse()
    {
        return static_cast<SparseTexture*>(
            ProduceObject(&SparseTexture::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    }
};

}  // namespace

TEST_F(SparseTextureTest, CreationTakesSidesUpTo16384OnADeviceThatHasThem)
{
    struct Case {
        const char* what;
        int32_t width, height;
        TextureFormatCode format;
        bool deviceSupport;
        bool created;
    };
    const Case cases[] = {
        {"16384 wide", 16384, 64, 4, true, true},
        {"16385 wide", 16385, 64, 4, true, false},
        {"0 high", 64, 0, 4, true, false},
        {"unknown format", 64, 64, 9999, true, false},
        {"no device support", 64, 64, 4, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The answer is set first so that the capability report after it carries this row's value.
        // Each row sets it again, so none inherits the support of the row before.
        device->answers.supportsSparseTextures = c.deviceSupport;
        device->ReportCapabilities();
        SparseTexture* texture = MakeSparse();
        const size_t from = device->calls.size();
        ReportCapture reports;
        EXPECT_EQ(texture->Create(c.width, c.height, c.format, -1, true), c.created);
        EXPECT_EQ(reports.Count(), c.created ? 0u : 1u);
        if (!c.created) {
            EXPECT_EQ(reports.Reports()[0].context, 0) << "creation errors carry no context";
        }
        EXPECT_EQ(CallsOf(SlotCreateSparseTexture, from).size(), c.created ? 1u : 0u);
        EXPECT_EQ(texture->IsCreated(), c.created);
        NativeObject::Destroy(texture);
        // A refused texture has nothing on the device, so destroying it must not send a delete.
        EXPECT_EQ(CallsOf(SlotDeleteSparseTexture, from).size(), c.created ? 1u : 0u);
    }
}

TEST_F(SparseTextureTest, TilesAreCheckedAgainstTheirRangeAndShrinkWithTheLevel)
{
    device->answers.sparseTileWidth = device->answers.sparseTileHeight = 128;
    SparseTexture* texture = MakeSparse();
    // 1000 / 128 rounds up to 8 columns and 600 / 128 to 5 rows, so tiles run from 0 to 7 and from
    // 0 to 4. The mip count -1 gives the full chain: 1000 halves nine times down to 1, which makes
    // 10 levels.
    ASSERT_TRUE(texture->Create(1000, 600, 4, -1, true));
    EXPECT_EQ(texture->GetTileWidth(), 128);
    EXPECT_EQ(texture->GetMipmapCount(), 10);
    std::vector<ColorRGBA32> pixels(128 * 128, ColorRGBA32{1, 2, 3, 4});
    size_t from = device->calls.size();
    ReportCapture reports;
    // The last tile reaches past the 1000 x 600 picture, yet a whole tile is passed and sent: 128
    // x 128 x 4 = 65536 bytes in rows of 512.
    texture->UpdateTile(7, 4, 0, pixels.data(), int32_t(pixels.size()));
    EXPECT_EQ(reports.Count(), 0u);
    ASSERT_EQ(CallsOf(SlotUpdateSparseTile, from).size(), 1u);
    EXPECT_EQ(CallsOf(SlotUpdateSparseTile, from)[0].arguments,
              std::to_string(texture->GetTextureId()) + ", 7, 4, 0, ptr, 65536, 512");
    from = device->calls.size();
    // One step past each limit in turn: column 8, row 5, level 10, one colour short and one byte
    // short. UpdateTile counts colours, UpdateTileRaw counts bytes.
    texture->UpdateTile(8, 0, 0, pixels.data(), int32_t(pixels.size()));
    texture->UpdateTile(0, 5, 0, pixels.data(), int32_t(pixels.size()));
    texture->UpdateTile(0, 0, 10, pixels.data(), int32_t(pixels.size()));
    texture->UpdateTile(0, 0, 0, pixels.data(), 128 * 128 - 1);
    texture->UpdateTileRaw(0, 0, 0, pixels.data(), 128 * 128 * 4 - 1);
    EXPECT_EQ(reports.Count(), 5u);
    EXPECT_EQ(reports.CountContaining({"tile x 8 lies outside 0 to 7"}), 1u);
    EXPECT_TRUE(CallsOf(SlotUpdateSparseTile, from).empty());

    int32_t width = 0;
    int32_t height = 0;
    SparseTexture* square = MakeSparse();
    ASSERT_TRUE(square->Create(256, 256, 4, -1, true));
    // Level 3 is 256 >> 3 = 32 wide, less than a tile, so the tile shrinks to the level. Level 1
    // is 128 wide and still holds one full tile.
    square->GetTileSizeAtMip(3, width, height);
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 32);
    square->GetTileSizeAtMip(1, width, height);
    EXPECT_EQ(width, 128);
    NativeObject::Destroy(texture);
    NativeObject::Destroy(square);
}

TEST_F(SparseTextureTest, TilesOfOtherFormatsAreConvertedAndUnloadingSendsNoData)
{
    device->answers.sparseTileWidth = device->answers.sparseTileHeight = 4;
    SparseTexture* texture = MakeSparse();
    ASSERT_TRUE(texture->Create(8, 8, 3, 2, false));
    EXPECT_EQ(texture->GetMipmapCount(), 2) << "the request, within the chain";
    std::vector<ColorRGBA32> pixels(16, ColorRGBA32{10, 20, 30, 40});
    const size_t from = device->calls.size();
    texture->UpdateTile(1, 1, 0, pixels.data(), 16);
    texture->UnloadTile(1, 0, 1);
    const auto updates = CallsOf(SlotUpdateSparseTile, from);
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0].arguments, std::to_string(texture->GetTextureId()) + ", 1, 1, 0, ptr, 48, 12")
        << "4 x 4 pixels of 3 bytes";
    const auto* converted = static_cast<const uint8_t*>(updates[0].pointers[0]);
    // A different pointer shows that the 4-byte colours were converted into a separate buffer and
    // not sent as they are.
    EXPECT_NE(converted, static_cast<const void*>(pixels.data()));
    // Unloading goes through the same device call with a null pointer and 0 bytes; the row size
    // stays at 12.
    EXPECT_EQ(updates[1].arguments, std::to_string(texture->GetTextureId()) + ", 1, 0, 1, null, 0, 12");

    SparseTexture* compressed = MakeSparse();
    ASSERT_TRUE(compressed->Create(8, 8, 10, 1, false));
    ReportCapture reports;
    compressed->UpdateTile(0, 0, 0, pixels.data(), 16);
    EXPECT_EQ(reports.CountContaining({"raw tiles only"}), 1u);
    NativeObject::Destroy(texture);
    NativeObject::Destroy(compressed);
}
