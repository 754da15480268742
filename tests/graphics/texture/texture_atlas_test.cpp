// Atlas packing: the atlas size and format chosen for a set of textures, the rectangles, one
// slot for repeats, shrinking when nothing fits, and the copies (compressed blocks as they are,
// DXT1 widened beside DXT5, pixels blitted otherwise).

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "graphics/texture/texture_atlas.h"
#include "math/rect.h"
#include "tests/graphics/texture/texture_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Size and format of one texture to be packed, as MakeFilled takes them.
struct SourceTexture {
    int32_t width;
    int32_t height;
    TextureFormatCode format;
};

class TextureAtlasTest : public TextureTest {
protected:
    // Makes one filled texture for each entry, in the same order, and notes them all for clean-up.
    // The returned vector does not own them.
    std::vector<Texture2D*> Make(const std::vector<SourceTexture>& sources)
    {
        std::vector<Texture2D*> out;
        for (const SourceTexture& source : sources)
            out.push_back(MakeFilled(source.width, source.height, source.format));
        made.insert(made.end(), out.begin(), out.end());
        return out;
    }
    // Returns a texture without size or pixels. PackTextures gives it both, along with its format.
    Texture2D* Atlas()
    {
        made.push_back(MakeTexture());
        return made.back();
    }
    // Destroys every source and atlas in one place, so the tests must not destroy any of them
    // themselves, or it would happen twice.
    void BeforeStop() override
    {
        for (Texture2D* texture : made)
            NativeObject::DestroyWithoutStore(texture);
    }
    std::vector<Texture2D*> made;
};

}  // namespace

TEST_F(TextureAtlasTest, TheAtlasSizeAndFormatFollowTheSources)
{
    struct Case {
        const char* name;
        std::vector<SourceTexture> sources;
        int32_t maximumSize;
        // Bit n stands for format n, so uint64_t(1) << 2 takes format 2 away.
        uint64_t unsupportedFormats;
        int32_t width;
        int32_t height;
        TextureFormatCode format;
    };
    // The areas explain the smaller sizes. One 8 x 8 and two 4 x 4 cover 96 pixels, too many for 8
    // x 8, so the atlas is 16 x 8. Three 4 x 4 cover 48 and fit in 8 x 8.
    const Case cases[] = {
        {"two 64 x 64 start at 128 x 64", {{64, 64, 4}, {64, 64, 4}}, 2048, 0, 128, 64, 5},
        {"all DXT1 stays DXT1", {{8, 8, 10}, {4, 4, 10}, {4, 4, 10}}, 2048, 0, 16, 8, 10},
        {"one DXT5 among DXT1 makes DXT5", {{4, 4, 10}, {4, 4, 12}, {4, 4, 10}}, 2048, 0, 8, 8, 12},
        {"halving to fit makes it uncompressed", {{4096, 16, 10}}, 1024, 0, 1024, 1024, 5},
        {"all 13 becomes 2 where 2 is supported", {{8, 8, 13}, {8, 8, 13}}, 2048, 0, 16, 8, 2},
        {"all 13 stays 13 without 2", {{8, 8, 13}, {8, 8, 13}}, 2048, uint64_t(1) << 2, 16, 8, 13},
        {"a 16-bit mix of 2 and 13 without either falls back to 5", {{8, 8, 2}, {8, 8, 13}}, 2048,
         (uint64_t(1) << 2) | (uint64_t(1) << 13), 16, 8, 5},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        // Lifts the previous case's limits before the sources are made, since they may use the
        // very formats that this case then takes away. The case's own mask is set only for the
        // packing.
        device->answers.unsupportedTextureFormats = 0;
        device->ReportCapabilities();
        const std::vector<Texture2D*> sources = Make(item.sources);
        device->answers.unsupportedTextureFormats = item.unsupportedFormats;
        device->ReportCapabilities();
        Texture2D* atlas = Atlas();
        std::vector<Rectf> rectangles(sources.size());
        ASSERT_TRUE(Texture2D::PackTextures(*atlas, item.maximumSize, int32_t(sources.size()), sources.data(),
                                            rectangles.data(), 0, false, false));
        EXPECT_EQ(atlas->GetDataWidth(), item.width);
        EXPECT_EQ(atlas->GetDataHeight(), item.height);
        EXPECT_EQ(atlas->GetPixelData()->GetFormat(), item.format);
    }
}

TEST_F(TextureAtlasTest, RectanglesAreNormalisedAndRepeatsShareOneSlot)
{
    const std::vector<Texture2D*> sources = Make({{64, 64, 4}, {64, 64, 4}});
    Texture2D* atlas = Atlas();
    // The first texture appears twice, and the last entry is null. Both still have a rectangle in
    // the output, at their own index.
    Texture2D* const inputs[4] = {sources[0], sources[1], sources[0], nullptr};
    // Filled with 9s so that an entry PackTextures failed to write would stand out. The null entry
    // must come back as zeros.
    Rectf rectangles[4] = {{9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}};
    ASSERT_TRUE(Texture2D::PackTextures(*atlas, 2048, 4, inputs, rectangles, 0, false, false));
    EXPECT_EQ(atlas->GetDataWidth(), 128) << "the repeat takes no room of its own";
    // The second texture starts at pixel 64 of 128, hence x = 0.5, and fills the full height of
    // 64.
    EXPECT_EQ(rectangles[1], Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    EXPECT_EQ(rectangles[0], Rectf(0.0f, 0.0f, 0.5f, 1.0f));
    EXPECT_EQ(rectangles[2], rectangles[0]);
    EXPECT_EQ(rectangles[3], Rectf(0.0f, 0.0f, 0.0f, 0.0f));

    // The pixels are blitted into their rectangles: source pixel (3, 5) of the second texture.
    ColorRGBA32 fromSource[1], fromAtlas[1];
    ASSERT_TRUE(sources[1]->GetPixels32(3, 5, 1, 1, 0, fromSource, 0));
    // The x of 64 + 3 is the rectangle's left edge in pixels, 0.5 * 128, plus the position in the
    // source. Both reads give ColorRGBA32, so the pixels compare although source and atlas differ
    // in format.
    ASSERT_TRUE(atlas->GetPixels32(64 + 3, 5, 1, 1, 0, fromAtlas, 0));
    EXPECT_EQ(fromAtlas[0].Word(), fromSource[0].Word());

    // A texture halved to fit reads as its halved size.
    Texture2D* wide = Make({{4096, 16, 10}})[0];
    Rectf halved;
    ASSERT_TRUE(Texture2D::PackTextures(*Atlas(), 1024, 1, &wide, &halved, 0, false, false));
    // Two halvings bring 4096 x 16 down to 1024 x 4. The atlas is 1024 high, so the height is 4 /
    // 1024, which a float holds exactly.
    EXPECT_EQ(halved, Rectf(0.0f, 0.0f, 1.0f, 4.0f / 1024.0f));
}

TEST_F(TextureAtlasTest, TexturesThatCannotFitShrinkByQuartersButSideFourNeverShrinks)
{
    const std::vector<Texture2D*> sources = Make({{8, 8, 4}, {4, 4, 4}});
    Texture2D* atlas = Atlas();
    Rectf rectangles[2];
    // At a maximum of 8 the first texture alone would fill the atlas. At 6 the two need 6 + 4 = 10
    // pixels side by side; at 4 they need 8 and fit.
    ASSERT_TRUE(Texture2D::PackTextures(*atlas, 8, 2, sources.data(), rectangles, 0, false, false));
    EXPECT_EQ(atlas->GetDataWidth(), 8);
    EXPECT_EQ(atlas->GetDataHeight(), 8);
    // 8 shrank to 6 (no room beside it for the 4) and then to 4; the 4 kept its side.
    EXPECT_EQ(rectangles[0].width, 0.5f);
    EXPECT_EQ(rectangles[1].width, 0.5f);
    EXPECT_EQ(rectangles[1].height, 0.5f);
}

TEST_F(TextureAtlasTest, CompressedSourcesAreCopiedBlockForBlock)
{
    const std::vector<Texture2D*> sources = Make({{4, 4, 10}, {4, 4, 12}});
    Texture2D* atlas = Atlas();
    Rectf rectangles[2];
    ASSERT_TRUE(Texture2D::PackTextures(*atlas, 2048, 2, sources.data(), rectangles, 0, false, false));
    ASSERT_EQ(atlas->GetPixelData()->GetFormat(), 12);
    ASSERT_EQ(atlas->GetDataWidth(), 8);
    const uint8_t* atlasBytes = atlas->GetPixelData()->GetData();
    const uint8_t* dxt1 = sources[0]->GetPixelData()->GetData();
    const uint8_t* dxt5 = sources[1]->GetPixelData()->GetData();
    for (int32_t i = 0; i < 2; ++i) {
        // Turns the rectangle into a byte offset: x is 0 or 0.5, the atlas is 2 blocks wide and a
        // DXT5 block has 16 bytes, so the result is 0 or 16. It ignores y and so relies on both
        // textures lying in the first row of blocks.
        const size_t block = size_t(rectangles[i].x * 2) * 16;
        SCOPED_TRACE(i);
        // A DXT1 block is 8 bytes of colour, while a DXT5 block is 8 bytes of alpha and then 8 of
        // colour. The widened block therefore gets an alpha half of 0xFF, which decodes to 255 for
        // all 16 pixels, followed by the source bytes unchanged.
        if (i == 0) {
            EXPECT_EQ(std::vector<uint8_t>(atlasBytes + block, atlasBytes + block + 8), std::vector<uint8_t>(8, 0xFF))
                << "an opaque alpha block";
            EXPECT_EQ(std::vector<uint8_t>(atlasBytes + block + 8, atlasBytes + block + 16),
                      std::vector<uint8_t>(dxt1, dxt1 + 8));
        } else {
            EXPECT_EQ(std::vector<uint8_t>(atlasBytes + block, atlasBytes + block + 16),
                      std::vector<uint8_t>(dxt5, dxt5 + 16));
        }
    }
    // A compressed source without CPU pixels is named and leaves its area empty.
    const std::vector<Texture2D*> more = Make({{4, 4, 10}, {4, 4, 10}});
    // Uploads the texture and drops its pixels, which sets up the case; the next line makes sure
    // of it.
    more[1]->Apply(false, true);
    ASSERT_EQ(more[1]->GetPixelData(), nullptr);
    ReportCapture reports;
    Texture2D* second = Atlas();
    // One source that cannot be copied does not fail the packing: the result is still true, with a
    // single report for that source.
    ASSERT_TRUE(Texture2D::PackTextures(*second, 2048, 2, more.data(), rectangles, 0, true, false));
    EXPECT_EQ(reports.CountContaining({"no pixels on the CPU"}), 1u);
    EXPECT_TRUE(second->IsUploaded()) << "apply uploads the atlas";
}
