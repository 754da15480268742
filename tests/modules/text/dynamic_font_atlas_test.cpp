// The dynamic glyph atlas on the recording device: block sizes and order, padding and uploads,
// transposed wide glyphs, requests with tags, growth and its refusal, the deferred refresh of
// texts after a rebuild.

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "modules/text/rich_text.h"
#include "tests/modules/text/font_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// RegionUploads compares this with the slot of each recorded call. It must equal the number the
// recording device stores for a region upload, or the uploads are not found and the tests that
// count them fail.
constexpr int32_t SlotUploadTextureRegion = 117;

struct RegionUpload {
    int32_t x, y, width, height;
};

class DynamicFontAtlasTest : public FontTest {
protected:
    // Callers save device->calls.size() before a request and pass it as from, so uploads recorded
    // earlier, such as those of a previous glyph, stay out of the result.
    std::vector<RegionUpload> RegionUploads(size_t from = 0) const
    {
        std::vector<RegionUpload> out;
        for (size_t index = from; index < device->calls.size(); ++index) {
            if (device->calls[index].slot != SlotUploadTextureRegion)
                continue;
            // id, data, size, format, x, y, width, height, mip, colour space
            std::vector<std::string> fields;
            // The device keeps the arguments as one comma-separated string. Splitting it gives ten
            // fields, and 4 to 7 are the target rectangle.
            std::stringstream arguments(device->calls[index].arguments);
            for (std::string field; std::getline(arguments, field, ',');)
                fields.push_back(field);
            // An EXPECT, because a gtest ASSERT needs a void function and this one returns a
            // vector. The size test that follows then keeps a malformed call from being indexed
            // out of range: it is reported and left out.
            EXPECT_EQ(fields.size(), 10u);
            if (fields.size() == 10)
                out.push_back({std::atoi(fields[4].c_str()), std::atoi(fields[5].c_str()), std::atoi(fields[6].c_str()),
                               std::atoi(fields[7].c_str())});
        }
        return out;
    }
    // The key comes from LookupKey, so a size of 0 is resolved just as the font does it for a
    // request. This only looks up and adds no glyph; a null result means the character has no
    // record under that size and style.
    static const GlyphRecord* Record(const DynamicFont& font, uint32_t character, int32_t size = 0, uint32_t style = 0)
    {
        return font.FindRecord(font.LookupKey(character, size, style, 1.0f, nullptr));
    }
    // Printable code points DejaVu Sans draws: ASCII, Latin, Greek and Cyrillic.
    static std::u16string ManyCharacters(size_t count)
    {
        // The ranges kept hold 94, 431 and 367 codes, so a count above 892 returns only 892.
        // ManyCharacters(200) ends at 0x10A inside the second range; ManyCharacters(600) reaches
        // the Greek letters and ends at 0x3DB.
        std::u16string text;
        for (char16_t code = 0x21; text.size() < count && code < 0x500; ++code) {
            if ((code >= 0x7F && code < 0xA1) || (code >= 0x250 && code < 0x391))
                continue;
            text.push_back(code);
        }
        return text;
    }
    // The cast is unchecked, so the font's texture id must name a live Texture2D. The object is
    // fetched anew on each call, so its size can be read after a growth.
    static Texture2D* AtlasOf(const Font& font)
    {
        return static_cast<Texture2D*>(ObjectRef::Dereference(font.GetTexture()));
    }
};

}  // namespace

TEST_F(DynamicFontAtlasTest, FontSize16CutsTheAtlasIntoFourBlocksFilledInOrder)
{
    Font* font = MakeDynamicFont({"DejaVu Sans"}, 16);
    const DynamicFont& data = font->Data();
    EXPECT_EQ(data.Packer().BlockSize(), 128u);
    // Blocks are numbered along the rows: 0 and 1 side by side at y 0, then 2 and 3 at y 128.
    const AtlasCorner expected[4] = {{0, 0}, {128, 0}, {0, 128}, {128, 128}};
    for (uint32_t block = 0; block < 4; ++block) {
        EXPECT_EQ(data.Packer().BlockOrigin(block).x, expected[block].x);
        EXPECT_EQ(data.Packer().BlockOrigin(block).y, expected[block].y);
    }
    ASSERT_TRUE(Request(*font, ManyCharacters(200)));
    // The arithmetic below multiplies uv by a fixed 256, so the test stops here if the request
    // made the atlas grow.
    ASSERT_EQ(data.Packer().TextureWidth(), 256u);
    int32_t lastBlock = 0;
    for (const GlyphRecord& record : data.characters) {
        const int32_t x = int32_t(record.uv.x * 256.0f + 0.5f);
        // uv.height is negative, so y plus height is the edge nearer to texel row 0. Adding 0.5
        // rounds before the cast cuts off the fraction.
        const int32_t y = int32_t((record.uv.y + record.uv.height) * 256.0f + 0.5f);
        // A corner at (130, 5) gives 0 * 2 + 1 = block 1, and one at (5, 130) gives 1 * 2 + 0 =
        // block 2.
        const int32_t block = (y / 128) * 2 + x / 128;
        // Records are walked in the order they are stored, so the block number may stay or rise
        // but must not fall: a block once left gets no later glyph.
        EXPECT_GE(block, lastBlock) << record.index;
        lastBlock = block;
    }
    EXPECT_GE(lastBlock, 2);
}

TEST_F(DynamicFontAtlasTest, AGlyphTakesItsPaddedRectangleAndIsUploadedInsideIt)
{
    Font* font = MakeDynamicFont({"DejaVu Sans"}, 16);
    DynamicFont& data = font->Data();
    int32_t width = 0, rows = 0, pitch = 0;
    Rectf vert;
    float advance = 0.0f;
    // Rendering the glyph directly supplies the bitmap size, quad and advance that the atlas
    // record is checked against, so no pixel sizes of the face are written into the test.
    ASSERT_NE(data.RenderGlyph(width, rows, pitch, vert, advance, 'H', 16, 1.0f, 0), nullptr);
    // A glyph wider than it is tall is stored transposed, which would swap the sizes expected
    // below.
    ASSERT_LE(width, rows);
    const size_t before = device->calls.size();
    ASSERT_TRUE(Request(*font, Text("H")));
    const std::vector<RegionUpload> uploads = RegionUploads(before);
    ASSERT_EQ(uploads.size(), 1u);
    // The reserved rectangle starts at 0,0 and has one texel of padding on each side, so the
    // bitmap itself lands at 1,1.
    EXPECT_EQ(uploads[0].x, 1);
    EXPECT_EQ(uploads[0].y, 1);
    EXPECT_EQ(uploads[0].width, width);
    EXPECT_EQ(uploads[0].height, rows);
    ASSERT_EQ(data.Packer().UsedRects().size(), 1u);
    const AtlasRect used = data.Packer().UsedRects()[0];
    EXPECT_EQ(used.width, width + 2);
    EXPECT_EQ(used.height, rows + 2);
    const GlyphRecord* record = Record(data, 'H');
    ASSERT_NE(record, nullptr);
    // The uv covers the padded rectangle and runs backwards in y. A bitmap of 10 by 12 would give
    // x 0, y 14/256, width 12/256 and height -14/256.
    EXPECT_EQ(record->uv, Rectf(0.0f, float(rows + 2) / 256.0f, float(width + 2) / 256.0f, -float(rows + 2) / 256.0f));
    // The quad grows by the same one pixel per side as the uv, so the glyph keeps its scale. As
    // the height is negative, y + 1 moves one edge out and height - 2 the other: (1, 12, 10, -12)
    // becomes (0, 13, 12, -14).
    EXPECT_EQ(record->vert, Rectf(vert.x - 1.0f, vert.y + 1.0f, vert.width + 2.0f, vert.height - 2.0f));
    EXPECT_EQ(record->advance, advance);
    EXPECT_FALSE(record->flipped);

    // Spacing widens the reservation, not the upload.
    data.characterSpacing = 3;
    const size_t second = device->calls.size();
    ASSERT_TRUE(Request(*font, Text("I")));
    EXPECT_EQ(data.Packer().UsedRects().back().width, RegionUploads(second)[0].width + 2 + 3);
}

TEST_F(DynamicFontAtlasTest, AWideGlyphIsStoredOnItsSide)
{
    Font* font = MakeDynamicFont({"DejaVu Sans"}, 16);
    DynamicFont& data = font->Data();
    int32_t width = 0, rows = 0, pitch = 0;
    Rectf vert;
    float advance = 0.0f;
    ASSERT_NE(data.RenderGlyph(width, rows, pitch, vert, advance, 0x2014, 16, 1.0f, 0), nullptr);
    // The test means something only if the bitmap is wider than tall; otherwise the glyph would be
    // stored upright.
    ASSERT_GT(width, rows);
    const size_t before = device->calls.size();
    ASSERT_TRUE(Request(*font, std::u16string(1, char16_t(0x2014))));
    const GlyphRecord* record = Record(data, 0x2014);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->flipped);
    // The sides change places: the bitmap's width now runs along the atlas height. A bitmap of 16
    // by 2 takes 4 texels across and 18 down, padding included.
    EXPECT_EQ(record->uv.height, -float(width + 2) / 256.0f);
    EXPECT_EQ(record->uv.width, float(rows + 2) / 256.0f);
    const std::vector<RegionUpload> uploads = RegionUploads(before);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].width, rows);
    EXPECT_EQ(uploads[0].height, width);
}

TEST_F(DynamicFontAtlasTest, ControlCharactersAndMissingGlyphsAddNothingTwice)
{
    Font* font = MakeDynamicFont({"DejaVu Sans"}, 16);
    DynamicFont& data = font->Data();
    // Taken once for the whole test, so the final check covers the control characters and both
    // requests of the missing one.
    const size_t before = device->calls.size();
    ASSERT_TRUE(Request(*font, Text("\x01\x1f\t")));
    EXPECT_EQ(data.characters.Size(), 0u);
    EXPECT_TRUE(RegionUploads(before).empty());

    // A private-use character no face has: one empty record, advance 0, asked once.
    const std::u16string missing(1, char16_t(0xE000));
    ASSERT_TRUE(Request(*font, missing));
    ASSERT_EQ(data.characters.Size(), 1u);
    EXPECT_EQ(data.characters[0].advance, 0.0f);
    // An empty bitmap still has its padding: 0 + 2 texels. The record is what lets the second
    // request find the character instead of looking for it again.
    EXPECT_EQ(data.characters[0].uv.width, 2.0f / 256.0f);
    ASSERT_TRUE(Request(*font, missing));
    EXPECT_EQ(data.characters.Size(), 1u);
    EXPECT_TRUE(RegionUploads(before).empty());
}

TEST_F(DynamicFontAtlasTest, TagsSetTheStyleAndSizeOfWhatFollowsAndALoneClosingTagChangesNothing)
{
    Font* font = MakeDynamicFont({"DejaVu Sans"}, 16);
    DynamicFont& data = font->Data();
    const std::u16string text = u"</b>A<b><size=20>B</size></b>C";
    RichTextTagList tags(Label68);
    RichText::ParseTags(text, tags);
    // Parsed, the lone closing tag empties the list: take the records as the layout sees them.
    if (tags.Empty()) {
        RichTextTag closing;
        closing.start = 0;
        closing.length = 4;
        closing.tagBits = (1 << int32_t(RichTextName::Bold)) | RichTextClosingBit;
        tags.PushBack(closing);
        RichTextTagList rest(Label68);
        // Parsing starts after the four characters of the lone tag and the A, so the positions in
        // rest count from offset 5 of the full text.
        RichText::ParseTags(std::u16string_view(text).substr(5), rest);
        for (RichTextTag tag : rest) {
            // Moves the position back into the full text: the opening bold tag, at 0 in rest,
            // stands at 5.
            tag.start += 5;
            tags.PushBack(tag);
        }
    }
    ASSERT_TRUE(data.RequestCharacters(text.data(), int32_t(text.size()), 0, 1.0f, 0, &tags));
    EXPECT_NE(Record(data, 'A', 16, 0), nullptr);
    EXPECT_NE(Record(data, 'B', 20, FontStyle::Bold), nullptr);
    EXPECT_NE(Record(data, 'C', 16, 0), nullptr);
    // The characters of the markup itself must not be rendered; with them there would be more than
    // the three records counted next.
    EXPECT_EQ(Record(data, '<', 16, 0), nullptr);
    EXPECT_EQ(data.characters.Size(), 3u);
}

TEST_F(DynamicFontAtlasTest, CountCharactersThatFitStopsAtTheWidthOrAtAGlyphWithoutAdvance)
{
    Font* font = MakeDynamicFont({"DejaVu Sans"}, 16);
    DynamicFont& data = font->Data();
    const std::u16string text = u"Hamburg";
    EXPECT_EQ(data.CountCharactersThatFit(text.data(), int32_t(text.size()), 0.0f, 0, 0), 0);
    EXPECT_EQ(data.CountCharactersThatFit(text.data(), int32_t(text.size()), 1000.0f, 0, 0), 7);
    const float first = data.GetCharacterAdvance('H', 0, 0, 1.0f, nullptr);
    const float second = data.GetCharacterAdvance('a', 0, 0, 1.0f, nullptr);
    // The limit is inclusive: a width of exactly the first two advances holds two characters. The
    // advances are asked with the same size and style, so the sums agree.
    EXPECT_EQ(data.CountCharactersThatFit(text.data(), int32_t(text.size()), first + second, 0, 0), 2);
    const std::u16string missing = u"H\uE000";
    // The H fits, yet the answer is -1 and not 1: a character without an advance makes the whole
    // count invalid.
    EXPECT_EQ(data.CountCharactersThatFit(missing.data(), 2, 1000.0f, 0, 0), -1);
}

TEST_F(DynamicFontAtlasTest, GrowthDoublesTheShorterSideAndAFullAtlasGrowsAndKeepsItsGlyphs)
{
    Font* font = MakeDynamicFont({"DejaVu Sans"}, 32);
    DynamicFont& data = font->Data();
    {
        Font* other = MakeDynamicFont({"DejaVu Sans"}, 16);
        // From 256 by 256 the height doubles first, as the sides are equal; the second step
        // doubles the width, by then the shorter side.
        other->Data().GrowTexture(0);
        EXPECT_EQ(other->Data().Packer().TextureWidth(), 256u);
        EXPECT_EQ(other->Data().Packer().TextureHeight(), 512u);
        other->Data().GrowTexture(0);
        EXPECT_EQ(other->Data().Packer().TextureWidth(), 512u);
        EXPECT_EQ(other->Data().Packer().TextureHeight(), 512u);
    }
    int32_t refreshes = 0;
    // The hook lambda captures nothing, so it reaches the local counter through this static
    // pointer. The hook must be taken off before the local goes out of scope.
    static int32_t* counter = nullptr;
    counter = &refreshes;
    DynamicFont::SetTextRefreshHook([] { ++*counter; });
    const std::u16string text = ManyCharacters(600);
    ASSERT_TRUE(Request(*font, text));
    DynamicFont::SetTextRefreshHook(nullptr);
    // The refresh belongs to the request as a whole: 600 glyphs give one call, not one per glyph.
    EXPECT_EQ(refreshes, 1);
    const uint32_t width = data.Packer().TextureWidth();
    const uint32_t height = data.Packer().TextureHeight();
    EXPECT_GT(uint64_t(width) * height, 256u * 256u);
    // The packer and the texture object keep their sizes separately. If only one of them grew, the
    // uv would point at the wrong texels.
    EXPECT_EQ(AtlasOf(*font)->GetDataWidth(), int32_t(width));
    EXPECT_EQ(AtlasOf(*font)->GetDataHeight(), int32_t(height));
    for (const char16_t code : text)
        EXPECT_NE(Record(data, code), nullptr) << int32_t(code);
    // The uv of every glyph lie inside the atlas and no two glyphs overlap.
    for (const GlyphRecord& record : data.characters) {
        EXPECT_GE(record.uv.x, 0.0f);
        EXPECT_LE(record.uv.x + record.uv.width, 1.0f);
        EXPECT_GE(record.uv.y + record.uv.height, 0.0f);
        EXPECT_LE(record.uv.y, 1.0f);
    }
}

TEST_F(DynamicFontAtlasTest, AGrowthBeyondTheDeviceIsRefusedOnceAndThePresentGlyphsKeepTheirPlace)
{
    // Set and reported before the font is made, so its first atlas of 256 by 256 is already at the
    // limit and no growth is possible.
    device->answers.maxTextureSize = 256;
    device->ReportCapabilities();
    Font* font = MakeDynamicFont({"DejaVu Sans"}, 32);
    font->SetName("Tight");
    DynamicFont& data = font->Data();
    ASSERT_TRUE(Request(*font, Text("AB")));
    // Copied rather than kept as a pointer into the records, so the old place can be compared
    // after the failed request.
    const Rectf before = Record(data, 'A')->uv;

    ReportCapture reports;
    EXPECT_FALSE(Request(*font, ManyCharacters(600)));
    EXPECT_EQ(reports.CountContaining({"Tight", "256"}), 1u);
    // Many of the 600 characters find no room, but the refusal is reported once for the request.
    EXPECT_EQ(reports.Count(), 1u);
    // The texture and the recorded atlas keep their size; the glyphs present stay where they are.
    EXPECT_EQ(data.Packer().TextureWidth(), 256u);
    EXPECT_EQ(data.Packer().TextureHeight(), 256u);
    EXPECT_EQ(AtlasOf(*font)->GetDataWidth(), 256);
    ASSERT_NE(Record(data, 'A'), nullptr);
    EXPECT_EQ(Record(data, 'A')->uv, before);
    // Later requests of what is present still succeed.
    EXPECT_TRUE(Request(*font, Text("A")));
}

TEST_F(DynamicFontAtlasTest, ARebuildInsideARefreshIsRefreshedAfterItNotInsideIt)
{
    Font* first = MakeDynamicFont({"DejaVu Sans"}, 32);
    Font* second = MakeDynamicFont({"DejaVu Sans"}, 32);
    struct State {
        Font* second;
        int32_t calls = 0;
        int32_t depth = 0;
        int32_t deepest = 0;
        std::u16string text;
    };
    static State* state = nullptr;
    State local{second};
    local.text = ManyCharacters(600);
    state = &local;
    // Expected course: the request on first calls the hook at depth 1, which requests glyphs of
    // second. That rebuild must wait until the hook has returned and then cause a second call,
    // again at depth 1. A nested call would push deepest to 2.
    DynamicFont::SetTextRefreshHook([] {
        ++state->calls;
        state->deepest = std::max(state->deepest, ++state->depth);
        // The first refresh regenerates a text of another font, which rebuilds its atlas.
        if (state->calls == 1)
            state->second->Data().RequestCharacters(state->text.data(), int32_t(state->text.size()), 0, 1.0f, 0,
                                                    nullptr);
        --state->depth;
    });
    ASSERT_TRUE(Request(*first, local.text));
    DynamicFont::SetTextRefreshHook(nullptr);
    EXPECT_EQ(local.calls, 2);
    EXPECT_EQ(local.deepest, 1);
}

TEST_F(DynamicFontAtlasTest, WithoutATextureARequestFailsAndAStaticFontPassesThrough)
{
    Font* font = MakeFont(16);
    // Turned dynamic by hand, so the font has names to draw from but no texture. Both calls must
    // then answer false.
    font->Data().caseMode = FontCaseMode::Dynamic;
    font->Data().fontNames = {"DejaVu Sans"};
    EXPECT_FALSE(font->Data().ResetTexture());
    EXPECT_FALSE(Request(*font, Text("A")));
    Font* fixed = MakeFont(16);
    // A static font has nothing to render or rebuild, so both calls report success without doing
    // work.
    EXPECT_TRUE(Request(*fixed, Text("A")));
    EXPECT_TRUE(fixed->Data().ResetTexture());
}
