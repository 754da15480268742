// The GUI style's text half and drawing on the recording device, with DejaVu Sans from the text
// module: the halved alpha of a disabled GUI, the culling of rects outside the visible clip, text
// placed by the alignment, the sizes of a content, and the selection of a text field.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "graphics/mesh/mesh.h"
#include "graphics/mesh/mesh_vertex_utilities.h"
#include "modules/ui/gui/gui_style_drawing.h"
#include "modules/ui/gui/gui_style_layout.h"
#include "modules/ui/gui/gui_style_text.h"
#include "tests/modules/ui/gui/gui_style_test_support.h"
#include "tests/support/report_capture.h"

namespace {

class GUIStyleTextTest : public GUIStyleTest {
protected:
    // The image is an instance id, such as that of a texture from MakeTexture; 0 leaves the
    // content without an image.
    GUIControlContent Content(const char* text, int32_t image = 0) const
    {
        GUIControlContent content;
        content.text = Text(text);
        content.image = image;
        return content;
    }
    // The translation of the last view matrix set on the device with a non-zero one.
    Vector2f LastViewTranslation() const
    {
        // Elements 12 and 13 of the printed matrix are the x and y translation. Matrices that
        // translate by zero are passed over, so one set after the text does not hide the text's
        // own. If nothing matches, the default vector is returned, so tests should place text away
        // from the origin.
        Vector2f found;
        for (const RecordingGraphicsDevice::Call& call : device->calls) {
            if (std::string(call.name) != "SetViewMatrix")
                continue;
            float m[16] = {};
            if (std::sscanf(call.arguments.c_str(), "[%g %g %g %g %g %g %g %g %g %g %g %g %g %g %g %g]", &m[0], &m[1],
                            &m[2], &m[3], &m[4], &m[5], &m[6], &m[7], &m[8], &m[9], &m[10], &m[11], &m[12], &m[13],
                            &m[14], &m[15]) == 16 &&
                (m[12] != 0.0f || m[13] != 0.0f))
                found = Vector2f(m[12], m[13]);
        }
        return found;
    }
    // The alpha of the vertices of the newest generator's mesh.
    static uint8_t NewestTextAlpha()
    {
        // The last cache entry is taken as the newest, so some text must have been generated
        // before this is called.
        const TextGenerator* generator = TextGeneratorCache::At(TextGeneratorCache::Count() - 1);
        const StridedView colours = generator->GetMesh()->GetColor32View();
        // Byte 3 of a colour is its alpha, and only the first vertex is read.
        return colours.At<uint8_t>(0)[3];
    }
};

TEST_F(GUIStyleTextTest, ADisabledGUIHalvesTheAlphaOfBackgroundTextAndImage)
{
    GUIControlStyle style;
    style.normal.background.instanceId = MakeTexture(8, 8)->GetInstanceId();
    style.hover.background.instanceId = MakeTexture(8, 8)->GetInstanceId();
    style.normal.textColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    const GUIControlContent content = Content("Ab", MakeTexture(4, 4)->GetInstanceId());
    struct Case {
        int32_t enabled;
        uint8_t alpha;
    };
    // Full alpha is 255, and half of it, 127.5, is expected as 128. Both rounds share one style
    // and content, so the second also shows that text generated for the enabled GUI is not reused
    // with its old alpha.
    for (const Case c : {Case{1, 255}, Case{0, 128}}) {
        state->enabled = c.enabled;
        device->draws.clear();
        GUIStyleDrawing::Draw(*state, style, Rectf(0, 0, 100, 30), content, true, false, false, false);
        // Only the background and the image appear among these draws. The text is drawn from a
        // mesh, which is why its alpha is read from the generator below.
        const auto quads = DrawnQuads();
        ASSERT_EQ(quads.size(), 2u) << "background and image";
        for (const auto& quad : quads)
            EXPECT_EQ(quad[0].color.a, c.alpha) << c.enabled;
        EXPECT_EQ(NewestTextAlpha(), c.alpha) << c.enabled;
    }
}

TEST_F(GUIStyleTextTest, RectsWhollyAboveOrBelowTheVisibleClipAreNotDrawn)
{
    state->clipStack.Push(state->Event(), Rectf(0, 100, 200, 100), 0, 0, Vector2f(), false);
    // The cases are built from the visible rect that the stack reports, not from the pushed
    // numbers, so they hold whatever the stack makes of the push.
    const Rectf visible = state->clipStack.VisibleRect();
    GUIControlStyle style;
    style.normal.background.instanceId = MakeTexture(8, 8)->GetInstanceId();
    struct Case {
        float y;
        bool drawn;
    };
    // The drawn rect is 50 high, so y - 51 puts its bottom one unit above the clip and y - 50 puts
    // it exactly on the edge. Touching an edge still counts as visible, so the culling comparisons
    // must be strict.
    const Case cases[] = {
        {visible.y - 51, false},                  // bottom just above the top
        {visible.y - 50, true},                   // bottom on the top edge
        {visible.y + visible.height, true},       // top on the bottom edge
        {visible.y + visible.height + 1, false},  // wholly below
    };
    for (const Case& c : cases) {
        device->draws.clear();
        // Empty text leaves the background as the only thing to draw, so any recorded draw means
        // that the rect was not culled.
        GUIStyleDrawing::Draw(*state, style, Rectf(visible.x, c.y, 40, 50), Content(""), false, false, false, false);
        EXPECT_EQ(!device->draws.empty(), c.drawn) << c.y;
    }
}

TEST_F(GUIStyleTextTest, TextIsPlacedByTheAlignmentAtWholeUnits)
{
    const Rectf rect(10, 20, 201, 41);
    for (int32_t alignment : {0, 4, 8}) {
        GUIControlStyle style;
        style.alignment = alignment;
        const GUIControlContent content = Content("Label");
        // Measured with the same style, rect and content as the draw below, so the expected
        // position follows the font's real metrics and no pixel sizes are written into the test.
        const Vector2f size = GUIStyleText::TextSize(GUIStyleText::Generate(*state, style, rect, content));
        ASSERT_GT(size.x, 0.0f);
        // Alignments 0, 4 and 8 give factors of 0, 0.5 and 1 on both axes, so the diagonal covers
        // each column and each row once.
        const float fx = float(alignment % 3) * 0.5f;
        const float fy = float(alignment / 3) * 0.5f;
        const float x0 = GUIStyleLayout::Round(rect.x + (rect.width - size.x) * fx);
        const float y0 = GUIStyleLayout::Round(rect.y + (rect.height - size.y) * fy);
        // LastViewTranslation searches all recorded calls, so those of the previous alignment have
        // to go first.
        device->calls.clear();
        device->bufferDraws.clear();
        GUIStyleDrawing::Draw(*state, style, rect, content, false, false, false, false);
        EXPECT_FALSE(device->bufferDraws.empty()) << alignment;
        const Vector2f origin = LastViewTranslation();
        // The text's x origin is its anchor, not its left edge: left, middle or right by
        // alignment, while y stays at the top. For text 41 wide at alignment 4, x0 is 10 + 160 / 2
        // = 90 and the origin is Round(90 + 20.5) = 111.
        EXPECT_EQ(origin.x, GUIStyleLayout::Round(x0 + fx * size.x)) << alignment;
        EXPECT_EQ(origin.y, y0) << alignment;
    }
}

TEST_F(GUIStyleTextTest, SizesComeFromTheTextThePaddingAndTheFixedSides)
{
    GUIControlStyle style;
    style.padding = EdgeInsets{2, 3, 4, 5};
    const GUIControlContent hello = Content("Hello");
    const Vector2f text = GUIStyleText::TextSize(GUIStyleText::Generate(*state, style, Rectf(), hello));
    ASSERT_GT(text.x, 0.0f);
    // The padding adds 2 + 3 = 5 to the width and 4 + 5 = 9 to the height; the sums below use the
    // same two numbers.
    EXPECT_EQ(GUIStyleText::CalcSize(*state, style, hello), Vector2f(text.x + 5, text.y + 9));
    const float lineHeight = GUIStyleText::GetLineHeight(style);
    EXPECT_EQ(lineHeight, font->GetLineSpacing());
    // Empty text still gets the height of one line, so an empty field does not collapse to its
    // padding.
    EXPECT_EQ(GUIStyleText::CalcSize(*state, style, Content("")), Vector2f(5, lineHeight + 9));

    GUIControlStyle large = style;
    large.fontSize = 800;
    // The size of 800 is capped at 500 and divided by the font's own 16, a factor of 31.25.
    EXPECT_FLOAT_EQ(GUIStyleText::GetLineHeight(large), font->GetLineSpacing() * 500.0f / 16.0f);

    GUIControlStyle fixed = style;
    fixed.fixedWidth = 70;
    EXPECT_EQ(GUIStyleText::CalcSize(*state, fixed, hello), Vector2f(70, text.y + 9));
    EXPECT_EQ(GUIStyleText::CalcMinMaxWidth(*state, fixed, hello).minimum, 70.0f);
    fixed.fixedHeight = 12;
    // Fixed sides win over the limits: both limits are 10, yet the result is 70 x 12. In the next
    // check the width of 1 is ignored in the same way.
    EXPECT_EQ(GUIStyleText::CalcSizeWithConstraints(*state, fixed, hello, 10, 10), Vector2f(70, 12));
    EXPECT_EQ(GUIStyleText::CalcHeight(*state, fixed, hello, 1), 12.0f);

    GUIControlStyle wrapped = style;
    wrapped.wordWrap = 1;
    const GUIControlContent words = Content("one two three four five six");
    const GUIStyleText::WidthRange range = GUIStyleText::CalcMinMaxWidth(*state, wrapped, words);
    // Measured with the style that does not wrap, which gives the full length of the sentence on
    // one line.
    const float oneLine = GUIStyleText::TextSize(GUIStyleText::Generate(*state, style, Rectf(), words)).x;
    EXPECT_EQ(range.maximum, oneLine + 5);
    EXPECT_EQ(range.minimum, GUIStyleText::MinimumWrapWidth + 5);
    // After 5 units of padding this width leaves 15 to spare, so the words stay on one line and
    // are as high as "Hello" above.
    const float wide = GUIStyleText::CalcHeight(*state, wrapped, words, oneLine + 20);
    const float narrow = GUIStyleText::CalcHeight(*state, wrapped, words, 60);
    EXPECT_EQ(wide, text.y + 9);
    // At a width of 60 the text must take at least one line more; the one unit taken off allows
    // for rounding.
    EXPECT_GT(narrow, wide + lineHeight - 1);
    EXPECT_GT(GUIStyleText::CountCharactersThatFit(style, Text("abcdefghij"), 45), 0);
    EXPECT_LT(GUIStyleText::CountCharactersThatFit(style, Text("abcdefghij"), 45), 10);
}

TEST_F(GUIStyleTextTest, CursorPositionsAndIndicesAgreeAndFollowTheOffsets)
{
    GUIControlStyle style;
    style.contentOffset = Vector2f(3, 0);
    style.clipOffset = Vector2f(2, 1);
    const Rectf rect(10, 20, 200, 30);
    const GUIControlContent content = Content("abcdef");
    const Vector2f first = GUIStyleText::GetCursorPixelPosition(*state, style, rect, content, 0);
    // The rect's corner plus both offsets: 10 + 3 + 2 = 15 and 20 + 0 + 1 = 21.
    EXPECT_EQ(first, Vector2f(15, 21));
    // Index 6 is the position after the last of the six characters, so the end of the text must
    // survive the round trip too.
    for (int32_t index : {0, 3, 6}) {
        const Vector2f at = GUIStyleText::GetCursorPixelPosition(*state, style, rect, content, index);
        // The point is moved slightly right and down so that it falls inside the line and still
        // nearest to the same cursor position.
        EXPECT_EQ(GUIStyleText::GetCursorStringIndex(*state, style, rect, content, at + Vector2f(0.5f, 2)), index);
    }
    // With empty text any point maps to index 0, even one well to the right of the start.
    EXPECT_EQ(GUIStyleText::GetCursorStringIndex(*state, style, rect, Content(""), Vector2f(50, 25)), 0);
}

TEST_F(GUIStyleTextTest, AFocusedFieldDrawsItsSelectionOrItsCursorUnderTheText)
{
    GUIControlStyle style;
    const Rectf rect(10, 20, 200, 30);
    const GUIControlContent content = Content("abcdef");
    const float lineHeight = GUIStyleText::GetLineHeight(style);
    const Vector2f p = GUIStyleText::GetCursorPixelPosition(*state, style, rect, content, 1);
    const Vector2f q = GUIStyleText::GetCursorPixelPosition(*state, style, rect, content, 4);
    struct Case {
        int32_t cursor, selection;
        float left, right;
    };
    // Swapping cursor and selection must give the same span, so the drawing has to order the two
    // indices. When they are equal the span shrinks to a cursor one unit wide.
    const Case cases[] = {{4, 1, p.x, q.x + 1}, {1, 4, p.x, q.x + 1}, {1, 1, p.x, p.x + 1}};
    for (const Case& c : cases) {
        device->draws.clear();
        GUIStyleDrawing::DrawWithTextSelection(*state, style, rect, content, false, false, false, true, false, c.cursor,
                                               c.selection, ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 0, 1, 1));
        const auto quads = DrawnQuads();
        // The style has no background and the text goes through a mesh, so the one quad is the
        // selection or the cursor.
        ASSERT_EQ(quads.size(), 1u) << c.cursor << " " << c.selection;
        // Starting from opposite extremes, the loop finds the quad's bounds whatever the order of
        // its vertices.
        float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
        for (const ImmediateTextureVertex& v : quads[0]) {
            left = std::min(left, v.x);
            right = std::max(right, v.x);
            top = std::min(top, v.y);
            bottom = std::max(bottom, v.y);
        }
        EXPECT_NEAR(left, c.left, 1.0f);
        EXPECT_NEAR(right, c.right, 1.0f);
        EXPECT_NEAR(bottom - top, lineHeight, 1.0f);
    }
    state->enabled = 0;
    device->draws.clear();
    GUIStyleDrawing::DrawWithTextSelection(*state, style, rect, content, false, false, false, true, false, 1, 4,
                                           ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 0, 1, 1));
    EXPECT_TRUE(device->draws.empty()) << "a disabled field draws no selection";
}

TEST_F(GUIStyleTextTest, WithoutAnyFontNoTextIsMadeAndTheMissingFontIsNotReportedAgain)
{
    GUIStyleResources::SetDefaultFont(0);
    const GUIControlStyle style;
    const GUIControlContent content = Content("No font");
    // Created before the first Generate so that the reports of the failed font lookup are
    // captured.
    ReportCapture reports;
    EXPECT_EQ(GUIStyleText::Generate(*state, style, Rectf(0, 0, 100, 20), content), nullptr);
    EXPECT_LE(reports.Count(), 2u) << "the lookup's own report and the GUI's log at most";
    // From here on nothing may be reported: the failed lookup has to be remembered across both the
    // measuring and the drawing below.
    reports.Clear();
    EXPECT_EQ(GUIStyleText::CalcSize(*state, style, content), Vector2f());
    GUIStyleDrawing::Draw(*state, style, Rectf(0, 0, 100, 20), content, false, false, false, false);
    EXPECT_EQ(reports.Count(), 0u) << "a second text does not look the font up again";
}

}  // namespace
