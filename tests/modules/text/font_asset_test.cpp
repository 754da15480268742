// The font asset: glyph lookups of static and dynamic fonts, its stored form in both byte orders,
// and the older stored forms read by name (the line spacing of version 1, the descent before
// version 5, the legacy grid).

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "core/containers/common_string_block.h"
#include "tests/modules/text/font_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/serialize/transfers/transfer_test_support.h"
#include "tests/support/report_capture.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_property_id.h"
#include "tools/object_file_image.h"

namespace {

class FontAssetTest : public FontTest {};

// Only the index, the left uv edge and the advance vary, which is enough to tell records apart.
// The negative heights follow the font's own convention for uv and quads.
GlyphRecord Glyph(uint32_t index, float u, float advance)
{
    GlyphRecord record;
    record.index = index;
    record.uv = Rectf(u, 0.5f, 0.25f, -0.5f);
    record.vert = Rectf(1.0f, 2.0f, 3.0f, -4.0f);
    record.advance = advance;
    return record;
}

}  // namespace

TEST_F(FontAssetTest, StaticLookupsFollowTheKeyRules)
{
    Font* font = MakeFont(16);
    DynamicFont& data = font->Data();
    data.firstCharacter = 32;
    // A record stores the character code less firstCharacter, so A is kept as 33 and found again
    // as 65.
    data.characters.PushBack(Glyph(65 - 32, 0.25f, 9.0f));
    // At position 1 the record gets index 1 and answers for character 1 + 32 = 33, as the fifth
    // case checks.
    data.characters.PushBack(Glyph(0xFFFFFFFFu, 0.5f, 5.0f));  // takes its position as index
    // Stored advances are multiplied on lookup: 9 becomes 18 and 5 becomes 10 in the table below.
    data.advanceScale = 2.0f;
    font->OnLoaded(LoadMode::AfterRead);

    struct Case {
        uint32_t character;
        int32_t size;
        uint32_t style;
        bool found;
        uint32_t flags;
        float advance;
    };
    // Size and style are treated differently. A wrong size finds nothing and says so in the flags,
    // while a wrong style falls back to the record of style 0 and still counts as found.
    const Case cases[] = {
        {65, 16, 0, true, 0, 18.0f},                          // its own size
        {65, 0, 0, true, 0, 18.0f},                           // 0: the font's size
        {65, 12, 0, false, GlyphQueryFlag::SizeIgnored, 0},   // another size: absent
        {65, 16, 1, true, GlyphQueryFlag::StyleIgnored, 18},  // another style: style 0
        {33, 16, 0, true, 0, 10.0f},                          // the record at position 1
        {66, 16, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        uint32_t flags = 0;
        Rectf uv, vert;
        // Starts as true, so the check below proves that the lookup writes false on a miss as well
        // as on a hit.
        bool flipped = true;
        EXPECT_EQ(data.GetCharacterInfo(c.character, c.size, c.style, 1.0f, uv, vert, flipped, &flags), c.found)
            << c.character << " " << c.size;
        EXPECT_EQ(flags, c.flags) << c.character << " " << c.size;
        EXPECT_FALSE(flipped);
        if (!c.found) {
            EXPECT_EQ(uv, Rectf{});
        }
        EXPECT_EQ(data.GetCharacterAdvance(c.character, c.size, c.style, 1.0f, nullptr), c.advance);
    }
    EXPECT_TRUE(data.HasCharacter(65, 0, 0));
    EXPECT_FALSE(data.HasCharacter(66, 0, 0));
}

TEST_F(FontAssetTest, SizesClampToFiveHundredAndCaseModesFoldTheLowByte)
{
    // The font's own size is the upper limit, so a request for 700 clamps to 500 and matches the
    // records; at another font size it would be absent.
    Font* font = MakeFont(500);
    DynamicFont& data = font->Data();
    data.characters.PushBack(Glyph('A', 0.0f, 7.0f));
    data.characters.PushBack(Glyph('b', 0.0f, 8.0f));
    font->OnLoaded(LoadMode::AfterRead);
    EXPECT_EQ(data.LookupKey('A', 700, 0, 1.0f, nullptr).size, 500);
    EXPECT_EQ(data.GetCharacterAdvance('A', 700, 0, 1.0f, nullptr), 7.0f);

    data.caseMode = FontCaseMode::Upper;
    // Upper case turns 97 into 65 before the lookup, so a lower-case a finds the record of A.
    EXPECT_EQ(data.LookupKey(97, 0, 0, 1.0f, nullptr).index, 65u);
    EXPECT_EQ(data.GetCharacterAdvance('a', 0, 0, 1.0f, nullptr), 7.0f);
    // Only the low byte counts, taken as a signed byte.
    EXPECT_EQ(data.LookupKey(0x141, 0, 0, 1.0f, nullptr).index, 65u);
    // 0xE9 as a signed byte is -23, which widens to 0xFFFFFFE9. Such a key is not the plain code
    // 233.
    EXPECT_EQ(data.LookupKey(0xE9, 0, 0, 1.0f, nullptr).index, uint32_t(int32_t(int8_t(0xE9))));
    data.caseMode = FontCaseMode::Lower;
    EXPECT_EQ(data.GetCharacterAdvance('B', 0, 0, 1.0f, nullptr), 8.0f);

    // In dynamic mode the answer comes from the code alone: 32 and above count as present even
    // though no record was added for them, and 31 does not.
    data.caseMode = FontCaseMode::Dynamic;
    EXPECT_TRUE(data.HasCharacter(32, 0, 0));
    EXPECT_FALSE(data.HasCharacter(31, 0, 0));
    EXPECT_TRUE(data.HasCharacter(0x4E00, 0, 0));
}

TEST_F(FontAssetTest, SettingNamesOfAStaticFontIsRefused)
{
    Font* font = MakeFont();
    font->Data().fontNames = {"Kept"};
    ReportCapture reports;
    // Names belong to dynamic fonts. On a static one the call is reported and the old list stays
    // whole.
    font->Data().SetFontNames({"Other"});
    EXPECT_EQ(reports.CountContaining({"not dynamic"}), 1u);
    ASSERT_EQ(font->Data().fontNames.size(), 1u);
    EXPECT_EQ(font->Data().fontNames[0], "Kept");
}

// ===== Stored form ================================================================================

namespace {

// The values are exact in binary floating point, so the tests can compare with plain equality. The
// size of 16.75 shows that reading cuts off the fraction: rounding would give 17. Case mode 1
// keeps the font static, which the glyph records need to survive reading.
struct StoredFont {
    float lineSpacing = 18.5f;
    float fontSize = 16.75f;
    int32_t firstCharacter = 32;
    float advanceScale = 1.5f;
    int32_t spacing = 2;
    int32_t padding = 3;
    int32_t caseMode = 1;
    std::vector<GlyphRecord> glyphs = {Glyph(1, 0.25f, 6.0f), Glyph(2, 0.5f, 7.0f)};
    std::vector<KerningPair> kerning = {{65, 86, -1.5f}};
    float pixelScale = 0.25f;
    std::vector<uint8_t> data = {1, 2, 3, 4, 5};
    float ascent = 12.0f;
    float descent = -3.0f;
    uint32_t defaultStyle = 2;
    std::vector<std::string> names = {"Serif", "Sans Bold"};
    int32_t renderingMode = 2;
};

// Builds the expected bytes field by field without the font's own transfer code, so reading and
// writing are each checked against an independent layout. The order of the calls is the stored
// order; moving one shifts the fields after it.
std::vector<uint8_t> Image(bool bigEndian, const StoredFont& s)
{
    ByteImage image(bigEndian);
    // Floats go out as their 32-bit patterns, so the image's byte order applies to them as it does
    // to integers.
    const auto f = [&](float value) { image.U32(std::bit_cast<uint32_t>(value)); };
    const auto text = [&](const std::string& value) {
        image.U32(uint32_t(value.size())).Text(value.c_str());
        // Pads to a multiple of four. The outer remainder turns 4 into 0 when the length already
        // fits: 11 characters take 1 zero, 12 take none.
        image.Zeros((4 - value.size() % 4) % 4);
    };
    text("Stored font");
    f(s.lineSpacing);
    // An empty reference is twelve zero bytes, a 32-bit and a 64-bit part.
    image.U32(0).U64(0);  // material
    f(s.fontSize);
    image.U32(0).U64(0);  // texture
    image.U32(uint32_t(s.firstCharacter));
    f(s.advanceScale);
    image.U32(uint32_t(s.spacing)).U32(uint32_t(s.padding)).U32(uint32_t(s.caseMode));
    image.U32(uint32_t(s.glyphs.size()));
    for (const GlyphRecord& g : s.glyphs) {
        image.U32(g.index);
        for (const float v : {g.uv.x, g.uv.y, g.uv.width, g.uv.height, g.vert.x, g.vert.y, g.vert.width, g.vert.height})
            f(v);
        f(g.advance);
        // The flag is one byte and three zeros fill the word, so a glyph takes 4 + 32 + 4 + 4 = 44
        // bytes.
        image.U8(g.flipped).Zeros(3);
    }
    image.U32(uint32_t(s.kerning.size()));
    for (const KerningPair& pair : s.kerning) {
        image.U16(pair.first).U16(pair.second);
        f(pair.amount);
    }
    f(s.pixelScale);
    image.U32(uint32_t(s.data.size()));
    for (const uint8_t byte : s.data)
        image.U8(byte);
    // The five default bytes need three zeros, or the ascent would be read from the wrong place.
    image.Zeros((4 - s.data.size() % 4) % 4);
    f(s.ascent);
    f(s.descent);
    image.U32(s.defaultStyle);
    image.U32(uint32_t(s.names.size()));
    for (const std::string& name : s.names)
        text(name);
    image.U32(0);  // fallbacks
    image.U32(uint32_t(s.renderingMode));
    return image.bytes;
}

}  // namespace

TEST_F(FontAssetTest, TheStoredFormReadsInBothByteOrdersAndWritesBackTheSame)
{
    const StoredFont stored;
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        Font* font = MakeFont();
        const std::vector<uint8_t> bytes = Image(swapped, stored);
        BoundReader reader(bytes);
        if (swapped)
            font->TransferReadSwapped(reader.transfer);
        else
            font->TransferRead(reader.transfer);
        // Ending exactly at the last byte shows that no field was skipped or read twice, which the
        // value checks alone might miss.
        EXPECT_EQ(reader.End(), uint32_t(bytes.size()));
        const DynamicFont& data = font->Data();
        EXPECT_STREQ(font->GetName(), "Stored font");
        EXPECT_EQ(font->GetLineSpacing(), 18.5f);
        EXPECT_EQ(font->GetFontSize(), 16);
        EXPECT_EQ(data.firstCharacter, 32);
        EXPECT_EQ(data.advanceScale, 1.5f);
        EXPECT_EQ(data.characterSpacing, 2);
        EXPECT_EQ(data.characterPadding, 3);
        ASSERT_EQ(data.characters.Size(), 2u);
        EXPECT_EQ(data.characters[1].index, 2u);
        EXPECT_EQ(data.characters[1].uv, stored.glyphs[1].uv);
        EXPECT_EQ(data.characters[1].vert, stored.glyphs[1].vert);
        EXPECT_EQ(data.characters[1].advance, 7.0f);
        ASSERT_EQ(data.kerningPairs.size(), 1u);
        EXPECT_EQ(data.kerningPairs[0].second, 86);
        EXPECT_EQ(data.kerningPairs[0].amount, -1.5f);
        EXPECT_EQ(data.pixelScale, 0.25f);
        ASSERT_EQ(data.fontData.Size(), 5u);
        EXPECT_EQ(data.fontData[4], 5);
        EXPECT_EQ(data.ascent, 12.0f);
        EXPECT_EQ(data.descent, -3.0f);
        EXPECT_EQ(data.defaultStyle, 2u);
        ASSERT_EQ(data.fontNames.size(), 2u);
        EXPECT_EQ(data.fontNames[1], "Sans Bold");
        EXPECT_EQ(data.renderingMode, 2);

        BoundWriter writer;
        font->TransferWrite(writer.transfer);
        StoredFont written = stored;
        written.fontSize = 16.0f;  // the integer size
        // Writing uses the native order whichever order was read, so both rounds compare with the
        // unswapped image.
        EXPECT_EQ(writer.Complete(), Image(false, written));
        NativeObject::Destroy(font);
    }
}

TEST_F(FontAssetTest, ADynamicFontWritesNoGlyphsAndDropsTheStoredOnes)
{
    StoredFont stored;
    stored.caseMode = FontCaseMode::Dynamic;
    Font* font = MakeFont();
    BoundReader reader(Image(false, stored));
    // The reader must still step over the two stored records to reach the later fields; only the
    // result is thrown away.
    font->TransferRead(reader.transfer);
    EXPECT_EQ(font->Data().characters.Size(), 0u);
    EXPECT_EQ(font->Data().renderingMode, 2);  // the fields after them still read
    BoundWriter writer;
    font->TransferWrite(writer.transfer);
    // The expected image has a glyph count of zero, while kerning, font data and names are still
    // written.
    stored.glyphs.clear();
    stored.fontSize = 16.0f;
    EXPECT_EQ(writer.Complete(), Image(false, stored));
}

TEST_F(FontAssetTest, OlderFormsReadByNameConvertLineSpacingDescentAndTheLegacyGrid)
{
    // Version 1: lines one pixel tighter, no descent.
    {
        Font* font = MakeFont();
        StoredFormWriter form("Font", 1, LabelTempThread);
        form.Text("name", "old");
        form.Float("lineSpacing", 10.0f);
        form.Float("ascent", 14.0f);
        form.Finish();
        ASSERT_TRUE(TransferTestSupport::ReadWrittenForm(*font, form));
        // The version 1 value of 10 gains one pixel. The descent is taken from the corrected
        // spacing, 14 - 11 = 3; from the stored value it would come out as 4.
        EXPECT_EQ(font->GetLineSpacing(), 11.0f);
        EXPECT_EQ(font->Data().descent, 14.0f - 11.0f);
    }
    // Version 3: descent from ascent and line spacing, and a grid of 16 x 8 cells.
    Font* font = MakeFont();
    StoredFormWriter form("Font", 3, LabelTempThread);
    form.Text("name", "grid");
    form.Float("lineSpacing", 20.0f);
    form.Int("firstCharacter", 32);
    form.Float("ascent", 16.0f);
    form.Float("descent", 99.0f);  // not read at this version
    form.Bool("gridFont", 1);
    // The flag before this is a single byte, so the integers after it start at the next aligned
    // position.
    form.Align();
    form.Int("columns", 16);
    form.Int("rows", 8);
    // The widths are keyed by character code, not by cell: 49 and 35 less the first character 32
    // give cells 17 and 3.
    form.Sequence("perCharacterWidths", CommonString::Vector, 2, [](StoredFormWriter& writer, uint32_t index) {
        writer.Begin(CommonString::Data, "pair");
        writer.Int("first", index == 0 ? 32 + 17 : 32 + 3);
        writer.Float("second", index == 0 ? 0.5f : 0.75f);
        writer.End();
    });
    form.Finish();
    ASSERT_TRUE(TransferTestSupport::ReadWrittenForm(*font, form));
    DynamicFont& data = font->Data();
    // 16 - 20 = -4. The stored 99 has no effect, as the descent of this version is derived.
    EXPECT_EQ(data.descent, 16.0f - 20.0f);
    ASSERT_EQ(data.characters.Size(), 128u);
    EXPECT_EQ(data.characters[17].index, 17u);
    EXPECT_FLOAT_EQ(data.characters[17].uv.x, 1.0f / 16.0f);
    // Cell 17 is column 1 of row 1. Rows count down from the top while v runs upward, so the lower
    // edge of the second row of eight is 1 - 2/8 = 0.75.
    EXPECT_FLOAT_EQ(data.characters[17].uv.y, 1.0f - 2.0f / 8.0f);
    EXPECT_FLOAT_EQ(data.characters[17].uv.width, 1.0f / 16.0f);
    EXPECT_FLOAT_EQ(data.characters[17].uv.height, 1.0f / 8.0f);
    EXPECT_EQ(data.characters[17].advance, 0.5f);
    EXPECT_EQ(data.characters[3].advance, 0.75f);
    EXPECT_EQ(data.characters[4].advance, 1.0f);  // one cell
    // Until OnLoaded settles the scale, the field holds the negated column count, so the grid's
    // width is still known when the texture can be looked at.
    EXPECT_EQ(data.pixelScale, -16.0f);

    // Without a texture the grid's scale is 1: each cell one unit square.
    font->OnLoaded(LoadMode::AfterRead);
    EXPECT_EQ(data.pixelScale, 1.0f);
    EXPECT_EQ(data.characters[17].vert, Rectf(0.0f, 0.0f, 1.0f, -1.0f));
    EXPECT_TRUE(data.HasCharacter(32 + 17, 0, 0));
}

TEST_F(FontAssetTest, ALegacyGridScalesToItsTextureAndAnAbsurdGridIsRefused)
{
    Font* font = MakeFont();
    Texture2D* texture = static_cast<Texture2D*>(ProduceObject(&Texture2D::typeRecord, 0, Label50, CreateMode::Normal));
    // 64 by 32 pixels over 16 by 8 cells makes square cells of four pixels, so both directions
    // scale alike.
    ASSERT_TRUE(texture->InitTexture(64, 32, 1, 0, 1, 1));
    // The texture must be set before OnLoaded, which turns the grid's cell units into pixels;
    // without it the scale would be 1.
    font->SetTextureReference(texture->GetInstanceId());
    font->SetLineSpacing(2.0f);
    font->Data().AppendLegacyGrid(16, 8, {});
    font->OnLoaded(LoadMode::AfterRead);
    // 16 cells over 64 pixels: four pixels a cell.
    EXPECT_FLOAT_EQ(font->Data().pixelScale, 0.25f);
    EXPECT_EQ(font->Data().characters[5].vert, Rectf(0.0f, 0.0f, 4.0f, -4.0f));
    EXPECT_EQ(font->Data().characters[5].advance, 4.0f);
    // The line spacing is converted with the glyphs: 2 cells at 4 pixels make 8.
    EXPECT_EQ(font->GetLineSpacing(), 8.0f);

    Font* absurd = MakeFont();
    ReportCapture reports;
    // 2^20 by 2^20 cells are 2^40, which becomes 0 when cut to 32 bits. The refusal must therefore
    // not rest on a 32-bit product, and it leaves no records behind.
    absurd->Data().AppendLegacyGrid(1 << 20, 1 << 20, {});
    absurd->Data().AppendLegacyGrid(0, 8, {});
    EXPECT_EQ(reports.CountContaining({"glyph grid"}), 2u);
    EXPECT_EQ(absurd->Data().characters.Size(), 0u);
}

TEST_F(FontAssetTest, AVersionOneGlyphTakesItsQuadWidthAsAdvance)
{
    Font* font = MakeFont();
    StoredFormWriter form("Font", 5, LabelTempThread);
    form.Sequence("characters", CommonString::Vector, 1, [](StoredFormWriter& writer, uint32_t) {
        // The version that matters is the one given to the nested record, 1, not the 5 of the
        // font. No advance is written at that version, so reading takes the quad's width of 6.5.
        writer.Begin(CommonString::Data, GlyphRecord::TypeName, 1);
        writer.UInt("index", 40);
        writer.Begin("uv", "Rectf", 2);
        for (const char* name : {"x", "y", "width", "height"})
            writer.Float(name, 0.125f);
        writer.End();
        writer.Begin("vert", "Rectf", 2);
        writer.Float("x", 0.0f);
        writer.Float("y", 0.0f);
        writer.Float("width", 6.5f);
        writer.Float("height", -8.0f);
        writer.End();
        writer.Bool("flipped", 0);
        writer.Align();
        writer.End();
    });
    form.Finish();
    ASSERT_TRUE(TransferTestSupport::ReadWrittenForm(*font, form));
    ASSERT_EQ(font->Data().characters.Size(), 1u);
    EXPECT_EQ(font->Data().characters[0].advance, 6.5f);
}

TEST_F(FontAssetTest, AFontMadeFromNamesGetsItsOwnTextureAndMaterialAndFindsItsFaces)
{
    Font* font = Font::CreateDynamicFontFromNames({"DejaVu Sans", "Other"}, 900);
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(font->GetName(), "DejaVu Sans");
    // The requested 900 is clamped to the largest size, the same limit the lookups use.
    EXPECT_EQ(font->GetFontSize(), 500);
    EXPECT_TRUE(font->Data().IsDynamic());
    ASSERT_EQ(font->Data().fontNames.size(), 2u);
    Texture2D* texture = static_cast<Texture2D*>(ObjectRef::Dereference(font->GetTexture()));
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->GetName(), "DejaVu Sans");
    EXPECT_EQ(texture->GetDataWidth(), 256);
    Material* material = Material::FromInstanceId(font->GetMaterial());
    ASSERT_NE(material, nullptr);
    EXPECT_STREQ(material->GetName(), "DejaVu Sans");
    // The font and its material must share one texture object, or text would be drawn from an
    // atlas that receives no glyphs.
    EXPECT_EQ(material->GetTexture(ShaderPropertyNameToID("_MainTex")), texture);
    EXPECT_GT(font->Data().ascent, 0.0f);
    // The faces are found from the names, with no embedded font data given; the positive ascent
    // also comes from a loaded face.
    EXPECT_NE(font->Data().FindFaceForCharacter(0, 'A'), nullptr);
    EXPECT_TRUE(Request(*font, Text("Ab")));

    // Without a texture of its own a font draws with its material's main texture.
    Font* borrowing = MakeFont();
    borrowing->SetMaterialReference(material->GetInstanceId());
    EXPECT_EQ(borrowing->GetTexture(), texture->GetInstanceId());
    Material* bare = static_cast<Material*>(ProduceObject(&Material::typeRecord, 0, Label50, CreateMode::Normal));
    borrowing->SetMaterialReference(bare->GetInstanceId());
    // A material without a main texture gives id 0, so the earlier borrowed texture is not
    // remembered.
    EXPECT_EQ(borrowing->GetTexture(), 0);
}
