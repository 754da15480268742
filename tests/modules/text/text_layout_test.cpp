/*
 * Lays out short texts with TextLayout and compares the quads, index lists, cursors, lines and
 * extents with values worked out by hand. GridFont makes a font of round metrics, and Lay runs one
 * layout from construction to destruction, copying its output into a Result that the tests can
 * read afterwards. Lay makes the grid font only when a test has not set a font before, so a test
 * that needs other glyphs prepares them first. Positions in the output grow downwards from the top
 * of the first line, while the font's own metrics grow upwards from the baseline.
 */
#include "modules/text/text_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/log/report.h"
#include "tests/modules/text/font_test_support.h"
#include "tests/support/report_capture.h"

// The layout over a static font whose glyphs are made by hand, so every position is known:
// size 10, ascent 8, descent -2, line spacing 12; letters 6 wide ('W' 10), a space 3, a quad
// from 8 above the baseline to 2 below it; the pair (A, V) kerns by -2.
namespace {

constexpr float Ascent = 8.0f;
constexpr float Descent = -2.0f;
constexpr float LineSpacing = 12.0f;
constexpr float Letter = 6.0f;
constexpr float SpaceWidth = 3.0f;

// Settings without a height limit to stop at.
TextLayoutSettings Unbounded()
{
    // The width of 0 does not make lines wrap: "AB" stays on one line under it.
    TextLayoutSettings settings;
    settings.extents = Vector2f(0.0f, 1e6f);
    return settings;
}

class TextLayoutTest : public FontTest {
protected:
    void TearDown() override
    {
        // A test holds one font, made by GridFont or assigned directly, and it is destroyed before
        // the base fixture is torn down.
        if (font != nullptr)
            NativeObject::Destroy(font);
        FontTest::TearDown();
    }

    // The hand-made font; glyph scale is the pixel scale its glyphs are asked for with.
    Font& GridFont(float glyphScale = 1.0f, float glyphX = 0.0f)
    {
        // Call this at most once a test: it replaces font, and TearDown destroys only the one held
        // last.
        font = MakeFont(10);
        font->SetLineSpacing(LineSpacing);
        DynamicFont& data = font->Data();
        data.ascent = Ascent;
        data.descent = Descent;
        auto add = [&](uint32_t code, float advance, float width) {
            GlyphRecord record;
            record.index = code;
            record.size = 10;
            record.scale = glyphScale;
            record.advance = advance;
            // The rectangle starts at the top, 8 above the baseline, and its negative height of
            // -10 takes it down to -2.
            record.vert = Rectf(glyphX, Ascent, width, -(Ascent - Descent));
            // Gives u from 0.25 to 0.375 and v from 0.5 to 0.75, four different values, so a
            // swapped corner shows up in the tests.
            record.uv = Rectf(0.25f, 0.5f, 0.125f, 0.25f);
            data.characters.PushBack(record);
        };
        add(' ', SpaceWidth, 0.0f);
        for (uint32_t code = 'A'; code <= 'Z'; ++code)
            add(code, code == 'W' ? 10.0f : Letter, code == 'W' ? 10.0f : Letter);
        data.kerningPairs.push_back(KerningPair{uint16_t('A'), uint16_t('V'), -2.0f});
        // The records were pushed straight into the array, so the lookup has to be rebuilt before
        // glyphs can be found by their code.
        data.RebuildCharacterLookup();
        return *font;
    }

    // Holds copies of the layout's output, so it stays valid after the layout is destructed.
    struct Result {
        bool fits = false;
        uint32_t flags = 0;
        std::vector<UIMeshVertex> vertices;
        int32_t vertexCount = 0;
        std::vector<std::vector<uint16_t>> indices;
        std::vector<Vector2f> cursors;
        std::vector<TextLineRecord> lines;
        Rectf extents;
        int32_t materialCount = 0;
    };

    // Runs one layout in the order it needs: Construct, Prepare, Run, the getters, then Destruct.
    // The checks inside are EXPECT and not ASSERT because an ASSERT can only be used in a function
    // that returns void.
    Result Lay(const std::u16string& text, TextLayoutSettings settings = Unbounded())
    {
        if (font == nullptr)
            GridFont();
        DynamicArray<UIMeshVertex> vertices(Label68);
        // One quad for each code unit and one for the end of the text: "AB" takes 4 * 2 + 4 = 12
        // vertices.
        EXPECT_TRUE(vertices.ResizeZeroFilled(uint32_t(4 * text.size() + 4), Label68));
        TextLayout layout;
        layout.Construct(text, *font, settings, vertices);
        EXPECT_TRUE(layout.Prepare());
        Result result;
        result.fits = layout.Run(result.flags);
        result.vertexCount = layout.GetVertexCount();
        // This copies the whole array, while vertexCount is the number the layout reports as used.
        // The two can differ when a line is dropped, so tests read vertexCount for the size.
        result.vertices.assign(vertices.begin(), vertices.end());
        for (int32_t material = 0; material < TextLayout::MaterialListCount; ++material)
            result.indices.emplace_back(layout.GetIndices(material).begin(), layout.GetIndices(material).end());
        result.cursors.assign(layout.GetCursorPositions().begin(), layout.GetCursorPositions().end());
        result.lines.assign(layout.GetLines().begin(), layout.GetLines().end());
        result.extents = layout.GetExtents();
        result.materialCount = layout.GetMaterialCount();
        layout.Destruct();
        return result;
    }

    // The x of a character's top-left corner.
    static float Left(const Result& result, int32_t character) { return result.vertices[size_t(4 * character)].position.x; }

    Font* font = nullptr;
};

TEST_F(TextLayoutTest, AnEmptyTextIsOneLineWithOneEmptyQuadAndOneCursorAtTheOrigin)
{
    const Result result = Lay(u"");
    EXPECT_TRUE(result.fits);
    // The only quad is the one for the end of the text.
    EXPECT_EQ(result.vertexCount, 4);
    ASSERT_EQ(result.lines.size(), 1u);
    EXPECT_EQ(result.lines[0].firstCharacter, 0);
    // A line record's height is the line spacing, 12, whereas the extents below measure one line
    // as ascent minus descent, 10.
    EXPECT_EQ(result.lines[0].height, 12);
    ASSERT_EQ(result.cursors.size(), 1u);
    EXPECT_EQ(result.cursors[0].x, 0.0f);
    EXPECT_EQ(result.cursors[0].y, 0.0f);
    for (const std::vector<uint16_t>& list : result.indices)
        EXPECT_TRUE(list.empty());
    EXPECT_EQ(result.extents.y, 0.0f);
    EXPECT_EQ(result.extents.height, Ascent - Descent) << "one line high";
}

TEST_F(TextLayoutTest, GlyphQuadsFollowThePenWithTheirCornersUvsAndIndexPattern)
{
    const Result result = Lay(u"AB");
    ASSERT_EQ(result.vertexCount, 12);
    // Character 1: its quad from x 6 to 12, from the line top (0) to 2 below the baseline (8).
    const UIMeshVertex* b = &result.vertices[4];
    // The corners run from top left to top right, bottom right and bottom left, with y growing
    // downwards.
    EXPECT_EQ(b[0].position.x, 6.0f);
    EXPECT_EQ(b[0].position.y, 0.0f);
    EXPECT_EQ(b[1].position.x, 12.0f);
    EXPECT_EQ(b[2].position.y, 10.0f);
    EXPECT_EQ(b[3].position.x, 6.0f);
    // The top right corner takes the far end of both ranges, 0.25 + 0.125 and 0.5 + 0.25; the
    // bottom left takes their start. So v falls as y grows.
    EXPECT_EQ(b[1].uv0.x, 0.375f);
    EXPECT_EQ(b[1].uv0.y, 0.75f);
    EXPECT_EQ(b[3].uv0.x, 0.25f);
    EXPECT_EQ(b[3].uv0.y, 0.5f);
    EXPECT_EQ(b[0].colour, (ColorRGBA32{255, 255, 255, 255}));
    // Each glyph adds 1, 2, 0, 2, 3, 0 on top of four times its index. The end quad has vertices
    // but no indices, so 12 entries cover 'A' and 'B'.
    EXPECT_EQ(result.indices[0], (std::vector<uint16_t>{1, 2, 0, 2, 3, 0, 5, 6, 4, 6, 7, 4}));
    EXPECT_EQ(result.extents.width, 12.0f);
}

TEST_F(TextLayoutTest, ATrailingNewlineGivesAnExtraEmptyLineOneLineSpacingLower)
{
    const Result result = Lay(u"AB\n");
    ASSERT_EQ(result.lines.size(), 2u);
    // Index 3 equals the text's length: the second line begins at the end of the text and holds no
    // character.
    EXPECT_EQ(result.lines[1].firstCharacter, 3);
    // The second baseline is 8 - (-2) + (12 - 10) = 12 below the first.
    EXPECT_EQ(result.cursors[3].y, 12.0f);
    EXPECT_EQ(result.cursors[3].x, 0.0f);
    // The second line starts 12 down and is 10 high, 22 in all.
    EXPECT_EQ(result.extents.height, 12.0f + Ascent - Descent);
}

TEST_F(TextLayoutTest, TagsAreZeroWidthEmptyQuadsSoACharactersVertexIsFourTimesItsIndex)
{
    TextLayoutSettings settings = Unbounded();
    settings.richText = true;
    const Result result = Lay(u"<b>A</b>B", settings);
    // 'A' is code unit 3, 'B' code unit 8.
    EXPECT_EQ(result.indices[0], (std::vector<uint16_t>{13, 14, 12, 14, 15, 12, 33, 34, 32, 34, 35, 32}));
    EXPECT_EQ(Left(result, 3), 0.0f);
    EXPECT_EQ(Left(result, 8), Letter) << "the closing tag moves nothing";
    // Unit 5 is the slash of the closing tag. All four corners lie at x 6, where the pen stands
    // after 'A', so the quad has no width.
    for (int32_t corner = 0; corner < 4; ++corner)
        EXPECT_EQ(result.vertices[size_t(4 * 5 + corner)].position.x, Letter) << "a tag unit sits at the pen";
}

TEST_F(TextLayoutTest, KerningCrossesSpacesAndTagsButAnInlineImageResetsIt)
{
    TextLayoutSettings settings = Unbounded();
    settings.richText = true;
    const std::u16string image = u"<quad width=1 height=1>";
    struct Case {
        std::u16string text;
        int32_t v;          // the code unit of the 'V'
        float expectedLeft;  // its quad's left edge
    };
    // The expected left edges are 6 - 2 = 4, 6 + 3 - 2 = 7 and again 4. In the last text the tag
    // takes units 1 to 3, which puts the 'V' at 4.
    const Case cases[] = {
        {u"AV", 1, Letter - 2.0f},
        {u"A V", 2, Letter + SpaceWidth - 2.0f},
        {u"A<b>V</b>", 4, Letter - 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        const Result result = Lay(c.text, settings);
        EXPECT_EQ(Left(result, c.v), c.expectedLeft);
    }
    const Result imaged = Lay(u"A" + image + u"V", settings);
    const int32_t v = 1 + int32_t(image.size());
    // The image is one font size (10) high and as wide; no pair follows it.
    EXPECT_EQ(Left(imaged, v), Letter + 10.0f);
    // Three quads of six indices: 'A', the image and 'V'.
    ASSERT_EQ(imaged.indices[0].size(), 18u) << "the glyphs and the image quad are drawn";
    // Vertex 4 belongs to the first code unit of the image tag, which carries the image's quad.
    // Its top is at 8 - 10 = -2, above the top of the line.
    EXPECT_EQ(imaged.vertices[4].position.y, Ascent - 10.0f) << "the image stands on the baseline";
}

TEST_F(TextLayoutTest, WrappingMovesWholeWordsAndBreaksAWordWiderThanTheLine)
{
    TextLayoutSettings settings = Unbounded();
    // "AA" and two spaces take 12 + 6 = 18 of the 20; the next letter would reach 24, so the
    // second word moves down whole.
    settings.extents = Vector2f(20.0f, 1000.0f);

    // Two spaces: the next line starts at the word, the wrapped line's width counts the spaces.
    Result twoSpaces = Lay(u"AA  AA", settings);
    EXPECT_TRUE(twoSpaces.fits);
    ASSERT_EQ(twoSpaces.lines.size(), 2u);
    EXPECT_EQ(twoSpaces.lines[1].firstCharacter, 4);
    EXPECT_EQ(Left(twoSpaces, 4), 0.0f);
    EXPECT_EQ(Left(twoSpaces, 5), Letter);
    EXPECT_EQ(twoSpaces.vertices[16].position.y, 12.0f) << "one line lower";
    EXPECT_EQ(twoSpaces.extents.width, 2 * Letter + 2 * SpaceWidth);

    // Right alignment ignores the trailing spaces: the word ends at x = 0.
    settings.alignment = TextAlignment::Right;
    Result right = Lay(u"AA  AA", settings);
    // Vertex 5 is the top right corner of the first word's second 'A', vertex 21 that of the
    // second word's last.
    EXPECT_EQ(right.vertices[4 * 1 + 1].position.x, 0.0f);
    EXPECT_EQ(right.vertices[4 * 5 + 1].position.x, 0.0f);
    // The same settings serve the cases below, so the alignment goes back to the left.
    settings.alignment = TextAlignment::Left;

    // One word of six letters (36) on a line of 20: broken before the fourth letter.
    Result broken = Lay(u"AAAAAA", settings);
    // Three letters reach 18 and a fourth would reach 24. Breaking inside a word counts as not
    // fitting, unlike the wrap at the spaces above.
    EXPECT_FALSE(broken.fits);
    ASSERT_EQ(broken.lines.size(), 2u);
    EXPECT_EQ(broken.lines[1].firstCharacter, 3);
    EXPECT_EQ(Left(broken, 3), 0.0f);
    EXPECT_EQ(Left(broken, 5), 2 * Letter);

    // A glyph wider than the whole line at a line's start has nothing to break before it.
    settings.extents = Vector2f(8.0f, 1000.0f);
    Result wide = Lay(u"W", settings);
    EXPECT_EQ(wide.lines.size(), 1u);
    EXPECT_EQ(Left(wide, 0), 0.0f);
}

TEST_F(TextLayoutTest, CentreAndRightAlignmentPlaceEachLineAroundZeroAndTheExtentsFollow)
{
    // "AB" is 12 wide, so its left edge is at 0, at -6 when centred and at -12 when aligned to the
    // right.
    const struct {
        int32_t alignment;
        float firstLeft;
        float extentsX;
    } cases[] = {
        {TextAlignment::Left, 0.0f, 0.0f},
        {TextAlignment::Centre, -Letter, -Letter},
        {TextAlignment::Right, -2 * Letter, -2 * Letter},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alignment);
        TextLayoutSettings settings = Unbounded();
        settings.alignment = c.alignment;
        const Result result = Lay(u"AB", settings);
        EXPECT_EQ(Left(result, 0), c.firstLeft);
        EXPECT_EQ(result.extents.x, c.extentsX);
        EXPECT_EQ(result.extents.width, 2 * Letter);
    }
}

TEST_F(TextLayoutTest, TabsStopAtMultiplesOfTheTabWidthAndATabSizeOfZeroMovesNothing)
{
    TextLayoutSettings settings = Unbounded();
    // Two spaces of 3 make the stop distance. The pen is already on a stop at 6 and still moves on
    // to the next one.
    settings.tabSize = 2;  // stops every 6
    Result tabbed = Lay(u"A\tA", settings);
    EXPECT_EQ(Left(tabbed, 2), 12.0f) << "the pen at 6 goes to the next stop, 12";
    settings.tabSize = 0;
    Result none = Lay(u"A\tA", settings);
    EXPECT_EQ(Left(none, 2), Letter);
}

TEST_F(TextLayoutTest, PixelCorrectLayoutSnapsToThePixelGrid)
{
    // The glyphs are made for scale 2 to match the pixelScale below, and their quads start 0.3 to
    // the right of the pen. This must come before Lay, which would make the default grid font.
    GridFont(2.0f, 0.3f);
    TextLayoutSettings settings = Unbounded();
    settings.pixelScale = 2.0f;
    const Result loose = Lay(u"A", settings);
    EXPECT_FLOAT_EQ(Left(loose, 0), 0.3f);
    settings.pixelCorrect = true;
    const Result snapped = Lay(u"A", settings);
    // 0.3 units are 0.6 pixels, which round to 1 pixel, or 0.5 units. The right edge follows at
    // 0.5 + 6 = 6.5.
    EXPECT_EQ(Left(snapped, 0), 0.5f) << "halves of a unit at two pixels per unit";
    EXPECT_EQ(snapped.vertices[1].position.x, 6.5f);
}

TEST_F(TextLayoutTest, ALineBelowTheHeightLimitIsDroppedWithItsIndicesUnlessOverflowIsOn)
{
    TextLayoutSettings settings = Unbounded();
    // The first line ends at 10, within 15; the second would end at 12 + 10 = 22.
    settings.extents = Vector2f(0.0f, 15.0f);
    const Result dropped = Lay(u"A\nB", settings);
    EXPECT_FALSE(dropped.fits);
    EXPECT_EQ(dropped.lines.size(), 1u);
    EXPECT_EQ(dropped.vertexCount, 8) << "the first line and its line end";
    EXPECT_EQ(dropped.indices[0].size(), 6u);
    EXPECT_EQ(dropped.cursors.size(), 2u);

    // Overflow keeps the second line and its indices, yet fits still reports that the text went
    // past the limit.
    settings.verticalOverflow = true;
    const Result kept = Lay(u"A\nB", settings);
    EXPECT_FALSE(kept.fits);
    EXPECT_EQ(kept.lines.size(), 2u);
    EXPECT_EQ(kept.indices[0].size(), 12u);
}

TEST_F(TextLayoutTest, BadMaterialIndicesAndOverlongTextsAreReportedAndLaidOutWithinLimits)
{
    TextLayoutSettings settings = Unbounded();
    settings.richText = true;
    {
        ReportCapture reports;
        const Result result = Lay(u"<material=9>A</material><material=2>B</material>", settings);
        EXPECT_EQ(reports.CountContaining({"8"}), 1u);
        EXPECT_EQ(reports.Reports().at(0).mode, ReportMode::Warning);
        // The count is one more than the highest index in use, 2; the rejected 9 does not raise
        // it.
        EXPECT_EQ(result.materialCount, 3);
        EXPECT_EQ(result.indices[0].size(), 6u) << "material 9 draws with material 0";
        EXPECT_EQ(result.indices[2].size(), 6u);
    }
    {
        ReportCapture reports;
        const Result result = Lay(std::u16string(20000, u'A'));
        ASSERT_EQ(reports.Count(), 1u);
        EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Error);
        // The text is cut to MaximumCharacters and still gets its end quad. Indices have 16 bits,
        // so the number of vertices they can address is limited.
        EXPECT_EQ(result.vertexCount, 4 * TextLayout::MaximumCharacters + 4);
        EXPECT_EQ(result.indices[0].size(), size_t(6 * TextLayout::MaximumCharacters));
        EXPECT_LE(result.indices[0].back(), 65535u);
    }
    {
        // A size beyond the integer's range once scaled takes the range's end.
        ReportCapture reports;
        TextLayoutSettings scaled = settings;
        // 2000000000 * 4 is beyond a 32-bit integer.
        scaled.tagSizeScale = 4.0f;
        const Result result = Lay(u"<size=2000000000>A</size>", scaled);
        // The opening tag has 17 code units, the letter 1 and the closing tag 7, which makes 25,
        // plus the end quad.
        EXPECT_EQ(result.vertexCount, 4 * 25 + 4);
    }
}

TEST_F(TextLayoutTest, ADynamicFontLaysOutRealGlyphsWithItsOwnMetrics)
{
    // Setting font here keeps Lay from making the grid font.
    font = MakeDynamicFont({"DejaVu Sans"}, 24);
    TextLayoutSettings settings = Unbounded();
    settings.richText = true;
    const Result result = Lay(u"Hello, <b>world</b>", settings);
    EXPECT_TRUE(result.fits);
    EXPECT_EQ(result.flags, 0u);
    // The space and the tags add no indices.
    EXPECT_EQ(result.indices[0].size(), size_t(6 * 11)) << "ten letters and the comma";
    // Real advances are not known here, so the test asks only that the letters of "Hello" stand in
    // rising order.
    for (int32_t character = 1; character < 5; ++character)
        EXPECT_GT(Left(result, character), Left(result, character - 1));
    EXPECT_GT(result.extents.width, 100.0f);
    EXPECT_GT(result.extents.height, 20.0f);
}

}  // namespace
