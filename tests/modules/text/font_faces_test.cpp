// The face search of dynamic fonts over a fixture font folder, the faces of an embedded font
// file, and the rasterising of glyphs with synthetic bold and italic.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "modules/text/font_library.h"
#include "tests/modules/text/font_test_support.h"
#include "tests/support/report_capture.h"

namespace {

namespace fs = std::filesystem;

// The stream is read unformatted, so no byte is skipped. A file that can't be opened gives an
// empty vector, not an error.
std::vector<uint8_t> FileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Stores a copy of the bytes as the font's embedded file. The storage is resized first because the
// copy writes through its iterators and doesn't grow it.
void SetFontData(DynamicFont& font, const std::vector<uint8_t>& bytes)
{
    font.fontData.Resize(uint32_t(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), font.fontData.begin());
}

// The cases rely on this mix: DejaVu Sans has a regular, a bold and an oblique face but no bold
// oblique one, while DejaVu Sans Mono has a regular face only.
class FontFacesTest : public FontTest {
protected:
    std::vector<std::string> FixtureFaces() const override
    {
        return {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf", "DejaVuSansMono.ttf"};
    }
    // Tells whether the key has an entry, not whether a face opened: a key cached with a null face
    // counts too.
    static bool HasKey(const DynamicFont& font, const char* name, uint32_t style)
    {
        return font.Faces().count(FontKey{name, style}) != 0;
    }
};

class RegularOnlyFacesTest : public FontFacesTest {
protected:
    std::vector<std::string> FixtureFaces() const override { return {"DejaVuSans.ttf"}; }
};

}  // namespace

TEST_F(FontFacesTest, ANameWithAStyleSuffixIsTriedWholeThenAsItsFamilyInThatStyle)
{
    Font* font = MakeDynamicFont({"DejaVu Sans Bold"});
    DynamicFont& data = font->Data();
    // The request is for style 0, so the bold result can only come from the suffix of the name.
    FT_Face face = data.FindFaceForCharacter(0, 'A');
    ASSERT_NE(face, nullptr);
    EXPECT_NE(face->style_flags & FT_STYLE_FLAG_BOLD, 0);
    // The whole name is no system face and leaves nothing behind; the family's bold face opened.
    EXPECT_FALSE(HasKey(data, "DejaVu Sans Bold", 0));
    EXPECT_TRUE(HasKey(data, "DejaVu Sans", 1));
}

TEST_F(FontFacesTest, AFaceWithoutTheGlyphIsPassedOverForTheNextName)
{
    Font* font = MakeDynamicFont({"DejaVu Sans Mono", "DejaVu Sans"});
    DynamicFont& data = font->Data();
    FT_Face mono = data.FindFace(FontKey{"DejaVu Sans Mono", 0});
    FT_Face sans = data.FindFace(FontKey{"DejaVu Sans", 0});
    ASSERT_NE(mono, nullptr);
    ASSERT_NE(sans, nullptr);
    // Looks for a character to tell the two faces apart instead of fixing one. FT_Get_Char_Index
    // gives 0 for a character the face lacks, and onlyInSans stays 0 until a match, so the
    // assertion after the loop catches a search that found nothing.
    uint32_t onlyInSans = 0;
    for (uint32_t code = 0x100; code < 0x3000 && onlyInSans == 0; ++code) {
        if (FT_Get_Char_Index(sans, code) != 0 && FT_Get_Char_Index(mono, code) == 0)
            onlyInSans = code;
    }
    ASSERT_NE(onlyInSans, 0u);
    EXPECT_EQ(data.FindFaceForCharacter(0, 'A'), mono);
    EXPECT_EQ(data.FindFaceForCharacter(0, onlyInSans), sans);
    // A styled request without a styled face with the glyph falls to the regular face.
    EXPECT_EQ(data.FindFaceWithGlyph(FontKey{"DejaVu Sans Mono", 2}, 'A'), mono);
    // No face anywhere has it.
    EXPECT_EQ(data.FindFaceForCharacter(0, 0x10FFFD), nullptr);
}

TEST_F(FontFacesTest, AFailedFaceStaysCachedAndEndsTheSearchOfItsKey)
{
    // The path leads into the fixture folder, the only system font folder during the test, so the
    // file overwritten below is a copy.
    const SystemFontFile file = SystemFontRegistry::FindFile(FontKey{"DejaVu Sans", 0});
    ASSERT_FALSE(file.path.empty());
    const fs::path path(file.path.c_str());
    const std::vector<uint8_t> bytes = FileBytes(path);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "not a font";

    Font* font = MakeDynamicFont({"DejaVu Sans"});
    DynamicFont& data = font->Data();
    Font* fallback = MakeDynamicFont({"DejaVu Sans"});
    // The temporary stream closes at the end of the statement, so the whole file is on disk before
    // the lookups that follow.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                                   std::streamsize(bytes.size()));
    // The file is already restored here. The null is the failure remembered from the loading in
    // MakeDynamicFont, which ran while the file held no font.
    EXPECT_EQ(data.FindFace(FontKey{"DejaVu Sans", 0}), nullptr);
    EXPECT_TRUE(HasKey(data, "DejaVu Sans", 0));
    // The file is whole again, and a fallback font opens it; the cached failure still ends the
    // search of the key without asking the fallback.
    SystemFontRegistry::Destroy();
    Font* opener = MakeDynamicFont({"DejaVu Sans"});
    // Proves that the key can be opened again, so the null from data below is due to its cached
    // entry and not to the file.
    ASSERT_NE(opener->Data().FindFace(FontKey{"DejaVu Sans", 0}), nullptr);
    data.fallbackFonts.PushBack(ObjectRef{opener->GetInstanceId()});
    EXPECT_EQ(data.FindFace(FontKey{"DejaVu Sans", 0}), nullptr);
    (void)fallback;
}

TEST_F(FontFacesTest, FallbackFontsLendTheirOpenFaces)
{
    Font* lender = MakeDynamicFont({"DejaVu Sans Mono"});
    FT_Face face = lender->Data().FindFace(FontKey{"DejaVu Sans Mono", 0});
    ASSERT_NE(face, nullptr);
    Font* font = MakeDynamicFont({"Nothing Like It"});
    // A null reference stands first in the list: the search has to step over it and go on to the
    // lender.
    font->Data().fallbackFonts.PushBack(ObjectRef{0});
    font->Data().fallbackFonts.PushBack(ObjectRef{lender->GetInstanceId()});
    EXPECT_EQ(font->Data().FindFace(FontKey{"DejaVu Sans Mono", 0}), face);
    // The borrowed face gets no entry in the borrower's own faces; it stays with the lender.
    EXPECT_FALSE(HasKey(font->Data(), "DejaVu Sans Mono", 0));
}

TEST_F(FontFacesTest, AnEmbeddedBoldFaceAnswersForItsFamilyBoldAndRegular)
{
    // A static font is made so that the mode, the names and the bytes are all in place before
    // SetupFaces is called by hand; MakeDynamicFont would load the font before the bytes were
    // stored.
    Font* font = MakeFont(16);
    DynamicFont& data = font->Data();
    data.caseMode = FontCaseMode::Dynamic;
    data.fontNames = {"Wanted"};
    SetFontData(data, FileBytes(FontTestFiles::DejaVu / "DejaVuSans-Bold.ttf"));
    ReportCapture reports;
    data.SetupFaces();
    EXPECT_EQ(reports.Count(), 0u);
    // The embedded face's family name is put in front of the names already there, so it is tried
    // before "Wanted".
    ASSERT_EQ(data.fontNames.size(), 2u);
    EXPECT_EQ(data.fontNames[0], "DejaVu Sans");
    EXPECT_EQ(data.fontNames[1], "Wanted");
    ASSERT_TRUE(HasKey(data, "DejaVu Sans", 1));
    ASSERT_TRUE(HasKey(data, "DejaVu Sans", 0));
    EXPECT_NE(data.Faces().at(FontKey{"DejaVu Sans", 0}), nullptr);
    // One bold file answers for both styles, but through two separate face objects.
    EXPECT_NE(data.Faces().at(FontKey{"DejaVu Sans", 0}), data.Faces().at(FontKey{"DejaVu Sans", 1}));
    // The metrics come from the embedded face at the font's size.
    EXPECT_GT(data.ascent, 10.0f);
    EXPECT_LT(data.ascent, 20.0f);
    EXPECT_GT(font->GetLineSpacing(), data.ascent);
    // The faces read their own copy: the stored bytes may go.
    data.fontData.ClearAndFree();
    EXPECT_NE(data.FindFaceForCharacter(1, 'A'), nullptr);
}

TEST_F(FontFacesTest, AnEmbeddedFileTheLibraryRefusesIsReportedAndTheNamesServe)
{
    Font* font = MakeFont(16);
    DynamicFont& data = font->Data();
    font->SetName("Broken");
    data.caseMode = FontCaseMode::Dynamic;
    data.fontNames = {"DejaVu Sans"};
    // 100 bytes hold the 12-byte font header and five whole 16-byte table records, 92 bytes in
    // all, and part of a sixth. The file begins like a font but none of its tables are there.
    std::vector<uint8_t> truncated = FileBytes(FontTestFiles::DejaVu / "DejaVuSans.ttf");
    truncated.resize(100);
    SetFontData(data, truncated);
    ReportCapture reports;
    data.SetupFaces();
    EXPECT_EQ(reports.CountContaining({"Broken", "embedded font file"}), 1u);
    EXPECT_NE(data.FindFaceForCharacter(0, 'A'), nullptr);
    // With the embedded file refused, the metrics have to come from the face found by name.
    EXPECT_GT(data.ascent, 0.0f);
}

TEST_F(FontFacesTest, ADynamicFontReadWithoutNamesTakesTheFirstDefaultName)
{
    // The capture has to exist before the font, because the report is made while MakeDynamicFont
    // loads it.
    ReportCapture reports;
    Font* font = MakeDynamicFont({});
    EXPECT_EQ(reports.CountContaining({"names no font"}), 1u);
    ASSERT_EQ(font->Data().fontNames.size(), 1u);
    EXPECT_EQ(font->Data().fontNames[0], DefaultFontFamilyNames[0]);
}

// ===== Rasterising ================================================================================

namespace {

// Gathers the output arguments of RenderGlyph, so that results can be compared after later
// renders. The pixels are not owned here, and the tests only compare the pointer with null.
struct Rendered {
    const uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t rows = 0;
    int32_t pitch = 0;
    Rectf vert;
    float advance = 0.0f;
};

Rendered Render(DynamicFont& font, uint32_t character, int32_t size, float scale, uint32_t style)
{
    Rendered out;
    out.pixels = font.RenderGlyph(out.width, out.rows, out.pitch, out.vert, out.advance, character, size, scale, style);
    return out;
}

// Reads back the matrix last set on the face, so it tells about a glyph only when called after
// that glyph's render and before another one on the same face.
FT_Matrix TransformOf(FT_Face face)
{
    FT_Matrix matrix{};
    FT_Vector delta{};
    FT_Get_Transform(face, &matrix, &delta);
    return matrix;
}

}  // namespace

TEST_F(FontFacesTest, SyntheticBoldAndItalicApplyOnlyWhereTheFaceLacksThem)
{
    // The expected matrix entries are 16.16 fixed point, where 0x10000 is 1. So 0x14000 widens by
    // 1.25, and 0x4000 shears by 0.25: a point 12 units above the baseline moves 3 to the right.
    struct Case {
        const char* name;
        uint32_t style;
        FT_Fixed xx;
        FT_Fixed xy;
    };
    // DejaVu Sans has a bold and an oblique face here, but no bold oblique one.
    const Case cases[] = {
        {"DejaVu Sans Mono", 1, 0x14000, 0},  // bold on a regular face: widened
        {"DejaVu Sans", 1, 0x10000, 0},       // on the bold face: as it is
        {"DejaVu Sans Mono", 2, 0x10000, 0x4000},
        {"DejaVu Sans", 2, 0x10000, 0},  // the oblique face: no shear
        {"DejaVu Sans", 0, 0x10000, 0},
    };
    for (const Case& c : cases) {
        Font* font = MakeDynamicFont({c.name});
        const Rendered glyph = Render(font->Data(), 'H', 16, 1.0f, c.style);
        ASSERT_NE(glyph.pixels, nullptr) << c.name << " " << c.style;
        // The same style and character lead to the face the render has just used. For DejaVu Sans
        // Mono that is the regular face, whatever the style.
        FT_Face face = font->Data().FindFaceForCharacter(c.style, 'H');
        const FT_Matrix matrix = TransformOf(face);
        EXPECT_EQ(matrix.xx, c.xx) << c.name << " " << c.style;
        EXPECT_EQ(matrix.xy, c.xy) << c.name << " " << c.style;
        EXPECT_EQ(matrix.yx, 0);
        EXPECT_EQ(matrix.yy, 0x10000);
    }
}

TEST_F(RegularOnlyFacesTest, BoldForAFamilyWithOnlyARegularFaceWidensTheRegularGlyph)
{
    Font* font = MakeDynamicFont({"DejaVu Sans"});
    DynamicFont& data = font->Data();
    const Rendered regular = Render(data, 'H', 32, 1.0f, 0);
    const Rendered bold = Render(data, 'H', 32, 1.0f, FontStyle::Bold);
    // Asking for bold leaves no bold entry behind when the family has no such face.
    EXPECT_TRUE(data.Faces().count(FontKey{"DejaVu Sans", 1}) == 0);
    EXPECT_GT(bold.width, regular.width);
    // The bold matrix stretches x only, so the height stays that of the regular glyph.
    EXPECT_EQ(bold.rows, regular.rows);
}

TEST_F(FontFacesTest, ScaleMultipliesThePixelSizeAndDividesThePlacement)
{
    Font* font = MakeDynamicFont({"DejaVu Sans"});
    DynamicFont& data = font->Data();
    const Rendered scaled = Render(data, 'g', 12, 2.0f, 0);
    ASSERT_NE(scaled.pixels, nullptr);
    // The size is checked before the second render, which sets 24 pixels as well and would hide a
    // wrong size from the first.
    FT_Face face = data.FindFaceForCharacter(0, 'g');
    // 12 x 2 pixels: a character height of 1536 in 26.6 at 72 dpi.
    EXPECT_EQ(face->size->metrics.y_ppem, 24);
    const Rendered full = Render(data, 'g', 24, 1.0f, 0);
    EXPECT_EQ(scaled.width, full.width);
    EXPECT_EQ(scaled.rows, full.rows);
    EXPECT_FLOAT_EQ(scaled.vert.x, full.vert.x / 2.0f);
    EXPECT_FLOAT_EQ(scaled.vert.y, full.vert.y / 2.0f);
    EXPECT_FLOAT_EQ(scaled.vert.width, float(full.width) / 2.0f);
    // The height is negative: the rectangle starts at the glyph's top edge and runs downwards.
    EXPECT_FLOAT_EQ(scaled.vert.height, -float(full.rows) / 2.0f);
    // The advance is rounded to a whole number after the division, halves upwards: a full advance
    // of 15 would give 7.5 and then 8.
    EXPECT_EQ(scaled.advance, std::floor(full.advance / 2.0f + 0.5f));
    EXPECT_EQ(full.advance, float(int32_t(full.advance)));
}

TEST_F(FontFacesTest, ASpaceHasNoPixelsButAnAdvanceAndBadRequestsGiveNothing)
{
    Font* font = MakeDynamicFont({"DejaVu Sans"});
    DynamicFont& data = font->Data();
    const Rendered space = Render(data, ' ', 16, 1.0f, 0);
    EXPECT_EQ(space.pixels, nullptr);
    // The product is tested because a bitmap is empty as soon as either side is 0.
    EXPECT_EQ(space.width * space.rows, 0);
    EXPECT_GT(space.advance, 0.0f);

    // The three bad requests are a character no face has, a scale of zero and a negative scale.
    // Unlike the space, they give no advance either.
    for (const Rendered& nothing :
         {Render(data, 0x10FFFD, 16, 1.0f, 0), Render(data, 'A', 16, 0.0f, 0), Render(data, 'A', 16, -1.0f, 0)}) {
        EXPECT_EQ(nothing.pixels, nullptr);
        EXPECT_EQ(nothing.width, 0);
        EXPECT_EQ(nothing.advance, 0.0f);
    }

    // An unknown rendering mode: one error, and glyphs load without hinting.
    data.renderingMode = 7;
    ReportCapture reports;
    EXPECT_NE(Render(data, 'A', 16, 1.0f, 0).pixels, nullptr);
    EXPECT_EQ(reports.CountContaining({"rendering mode 7"}), 1u);
}

TEST_F(FontFacesTest, AMonochromeBitmapComesBackInTwoLevelsOf0And255)
{
    // Two rows of 10 one-bit pixels.
    uint8_t bits[4] = {0b10110000, 0b01000000, 0b00000001, 0b11000000};
    FT_Bitmap mono;
    FT_Bitmap_Init(&mono);
    mono.rows = 2;
    mono.width = 10;
    // Ten one-bit pixels take two bytes a row, the highest bit leftmost, and the last six bits are
    // padding. The first row, 10110000 01, becomes 255, 0, 255, 255, four zeros, then 0 and 255.
    mono.pitch = 2;
    // The buffer is the local array, so this bitmap must not be handed to FT_Bitmap_Done, which
    // would try to free it.
    mono.buffer = bits;
    mono.num_grays = 2;
    mono.pixel_mode = FT_PIXEL_MODE_MONO;
    const FT_Bitmap* grey = FontLibrary::GreyBitmap(mono);
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(grey->pixel_mode, FT_PIXEL_MODE_GRAY);
    EXPECT_EQ(grey->pitch % 4, 0);
    const uint8_t expected[2][10] = {{255, 0, 255, 255, 0, 0, 0, 0, 0, 255}, {0, 0, 0, 0, 0, 0, 0, 255, 255, 255}};
    // Rows are found through the pitch, not the width: with a pitch that is a multiple of 4, ten
    // pixels take at least 12 bytes.
    for (int32_t row = 0; row < 2; ++row)
        for (int32_t column = 0; column < 10; ++column)
            EXPECT_EQ(grey->buffer[row * grey->pitch + column], expected[row][column]) << row << " " << column;
}
