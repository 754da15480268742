/*
 * Lays out short texts with a real dynamic font and checks the generator by its outputs: the flags
 * it returns, the font size it settled on, its vertices, lines and characters. Expected widths are
 * measured first with the same font, since glyph metrics depend on the font file. One generator is
 * often populated several times in a row, which also shows what a later call replaces and what it
 * leaves alone.
 */
#include "modules/text/script_text_generator.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/modules/text/font_test_support.h"

namespace {

class ScriptTextGeneratorTest : public FontTest {
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        font = MakeDynamicFont({"DejaVu Sans"}, 16, 1024, 1024);
    }
    void TearDown() override
    {
        // The font is destroyed while the base fixture is still set up.
        NativeObject::Destroy(font);
        FontTest::TearDown();
    }

    // The width of one line of the text at the size, laid out without limits.
    float WidthAt(const char* text, int32_t size)
    {
        ScriptTextGenerator generator;
        ScriptTextSettings settings;
        settings.fontSize = size;
        // With both directions free to overflow, the extents neither wrap nor cut the line being
        // measured.
        settings.horizontalOverflow = settings.verticalOverflow = ScriptTextGenerator::OverflowMode;
        // Together with the pivot (0, 1) this anchor starts the line at x = 0, so the greatest x
        // of a vertex is the width itself.
        settings.anchor = 0;
        settings.pivot = Vector2f(0.0f, 1.0f);
        // An expectation and not an assertion, because the fatal kind returns without a value and
        // this function has to give a float.
        EXPECT_EQ(generator.Populate(text, &font->Data(), settings), 0u);
        float right = 0.0f;
        for (int32_t index = 0; index < generator.GetVertexCount(); ++index)
            right = std::max(right, generator.GetVertices()[uint32_t(index)].position.x);
        return right;
    }

    Font* font = nullptr;
};

TEST_F(ScriptTextGeneratorTest, BestFitFindsTheLargestSizeThatFitsBetweenItsBounds)
{
    const char* word = "Fitting";
    const float fits23 = WidthAt(word, 23);
    // Makes sure the test can tell the sizes apart: 24 must be wider than 23 by more than 0.5, so
    // that the limit set below, 0.25 above the width at 23, lets 23 in and keeps 24 out.
    ASSERT_GT(WidthAt(word, 24), fits23 + 0.5f);
    ScriptTextGenerator generator;
    ScriptTextSettings settings;
    settings.bestFit = true;
    settings.minimumSize = 10;
    settings.maximumSize = 40;
    settings.fontSize = 16;
    // The width is the one limit that counts here: the height is generous and may overflow as
    // well.
    settings.extents = Vector2f(fits23 + 0.25f, 1000.0f);
    settings.verticalOverflow = ScriptTextGenerator::OverflowMode;
    EXPECT_EQ(generator.Populate(word, &font->Data(), settings), 0u);
    EXPECT_EQ(generator.GetFontSizeUsed(), 23);
    EXPECT_TRUE(generator.IsValid());

    const struct {
        int32_t minimum, maximum, overflow, expected;
    } cases[] = {
        {30, 20, 0, 30},                                 // a minimum above the maximum acts alone
        {10, 40, ScriptTextGenerator::OverflowMode, 16},  // both directions overflow: no best fit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minimum);
        // A fresh copy for each row, so the overflow set by one row does not leak into the next.
        // An overflow of 0 in the table means that the setting is left alone.
        ScriptTextSettings other = settings;
        other.minimumSize = c.minimum;
        other.maximumSize = c.maximum;
        if (c.overflow != 0)
            other.horizontalOverflow = c.overflow;
        generator.Populate(word, &font->Data(), other);
        EXPECT_EQ(generator.GetFontSizeUsed(), c.expected);
    }
}

TEST_F(ScriptTextGeneratorTest, AScaleFactorScalesTheSizesAndTheExtents)
{
    ScriptTextGenerator generator;
    ScriptTextSettings settings;
    settings.fontSize = 12;
    settings.scaleFactor = 2.0f;
    settings.extents = Vector2f(100.0f, 50.0f);
    settings.horizontalOverflow = settings.verticalOverflow = ScriptTextGenerator::OverflowMode;
    generator.Populate("Scaled", &font->Data(), settings);
    // 12 x 2 is 24, and the extents of 100 by 50 double in the same way to 200 by 100.
    EXPECT_EQ(generator.GetFontSizeUsed(), 24);
    EXPECT_NEAR(generator.GetExtents().x, 200.0f, 0.01f);
    EXPECT_NEAR(generator.GetExtents().y, 100.0f, 0.01f);
    settings.fontSize = 400;
    generator.Populate("Scaled", &font->Data(), settings);
    // 400 x 2 would be 800, so the limit acts on the scaled size and not on the one asked for.
    EXPECT_EQ(generator.GetFontSizeUsed(), 500) << "capped";
}

TEST_F(ScriptTextGeneratorTest, TheLowerRightAnchorWithPivotOneZeroPutsTheTextsCornerAtTheOrigin)
{
    ScriptTextGenerator generator;
    ScriptTextSettings settings;
    settings.anchor = 8;
    settings.pivot = Vector2f(1.0f, 0.0f);
    settings.extents = Vector2f(300.0f, 200.0f);
    generator.Populate("Two\nlines", &font->Data(), settings);
    ASSERT_TRUE(generator.IsValid());
    // Both searches start far outside the text. Starting the right edge at 0 would hide a text
    // that ends well to the left of the origin, since the expected edge is 0 itself.
    float right = -1e9f;
    float bottom = 1e9f;
    for (const UIMeshVertex& vertex : generator.GetVertices()) {
        right = std::max(right, vertex.position.x);
        bottom = std::min(bottom, vertex.position.y);
    }
    EXPECT_NEAR(right, 0.0f, 1.5f) << "the right edge of the lines";
    EXPECT_NEAR(bottom, 0.0f, 3.0f) << "glyph quads reach a little past the line metrics";
    ASSERT_EQ(generator.GetLines().Size(), 2u);
    EXPECT_GT(generator.GetLines()[0].top, generator.GetLines()[1].top) << "the first line is higher";
    // Three letters, the line break and five letters make 9; one more entry stands for the end of
    // the text.
    EXPECT_EQ(generator.GetCharacters().Size(), 10u);
}

TEST_F(ScriptTextGeneratorTest, AShorterTextLeavesNoStaleVerticesAndNoFontGivesFlagFour)
{
    ScriptTextGenerator generator;
    ScriptTextSettings settings;
    settings.horizontalOverflow = settings.verticalOverflow = ScriptTextGenerator::OverflowMode;
    generator.Populate("A longer text", &font->Data(), settings);
    // 13 characters, spaces included, and the end entry make 14, with 4 vertices each. "Hi" gives
    // 3 x 4 = 12 in the same way.
    EXPECT_EQ(generator.GetVertices().Size(), 56u);
    generator.Populate("Hi", &font->Data(), settings);
    EXPECT_EQ(generator.GetVertexCount(), 12);
    EXPECT_EQ(generator.GetVertices().Size(), 12u);
    EXPECT_EQ(generator.GetVertices()[0].normal.z, -1.0f) << "new vertices start as the default vertex";

    EXPECT_EQ(generator.Populate("Hi", nullptr, settings), ScriptTextGenerator::NoFontFlag);
    // Validity and contents part here: after a failed call the counts still describe the previous
    // text, so a caller has to ask this first.
    EXPECT_FALSE(generator.IsValid());
    EXPECT_EQ(generator.GetVertexCount(), 12) << "the outputs stay as they were";
}

}  // namespace
