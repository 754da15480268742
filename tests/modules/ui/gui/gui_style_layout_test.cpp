/*
 * Checks the GUI style's layout arithmetic on plain numbers, with no device, font or GUI state.
 * StyleWith supplies a style with an image position and an alignment, and the tests pass it with
 * content sizes to the layout functions and compare the results exactly. Each test builds its own
 * styles, so the tests can run in any order.
 */
#include "modules/ui/gui/gui_style_layout.h"

#include <gtest/gtest.h>

namespace {

using namespace GUIStyleLayout;

GUIControlStyle StyleWith(int32_t imagePosition, int32_t alignment)
{
    GUIControlStyle style;
    style.imagePosition = imagePosition;
    style.alignment = alignment;
    return style;
}

TEST(GUIStyleLayoutTest, StatesWithoutABackgroundFallBackToNormal)
{
    // No background resolves here: every choice ends at normal, or on-normal when it is usable.
    GUIControlStyle style;
    struct Case {
        bool hover, active, on, focus, enabled;
        const GUIControlStyleState* expected;
    };
    // The pointers lead into the local style, so states are told apart by address. ChooseState
    // must return a reference into the style it was given; a copy with equal values would fail.
    const Case cases[] = {
        {true, false, false, false, true, &style.normal},
        {true, true, false, true, true, &style.normal},
        {false, false, true, false, true, &style.normal},
        {true, false, true, false, false, &style.normal},
    };
    for (const Case& c : cases)
        EXPECT_EQ(&ChooseState(style, c.hover, c.active, c.on, c.focus, c.enabled), c.expected);
}

TEST(GUIStyleLayoutTest, AlignmentPlacesContentWithARoundedOrigin)
{
    struct Case {
        int32_t alignment;
        Rectf text;
    };
    const Rectf padded(10, 20, 101, 51);
    // The column is alignment % 3 and the row alignment / 3. Text of 30 x 10 leaves 71 and 41
    // units free, so 8 gives 10 + 71 = 81 and 20 + 41 = 61.
    const Case cases[] = {
        {0, Rectf(10, 20, 30, 10)},
        {4, Rectf(46, 41, 30, 10)},  // 10 + 71 / 2 = 45.5 and 20 + 41 / 2 = 40.5, rounded up
        {8, Rectf(81, 61, 30, 10)},
        {9, Rectf(10, 20, 30, 10)},  // outside 0..8: the upper left
    };
    for (const Case& c : cases) {
        const Placement placed = PlaceContent(StyleWith(TextOnly, c.alignment), padded, Vector2f(), Vector2f(30, 10),
                                              Vector2f());
        EXPECT_TRUE(placed.hasText);
        EXPECT_FALSE(placed.hasImage);
        EXPECT_EQ(placed.textRect, c.text) << c.alignment;
    }
}

TEST(GUIStyleLayoutTest, AnImageLeftOfTheTextShrinksKeepingItsAspectAndNeverGrows)
{
    const GUIControlStyle style = StyleWith(ImageLeft, 0);
    // The text keeps its 20 units and leaves 40 for an image 80 wide, a scale of 0.5. The gap
    // before the text is not taken from the image's share.
    const Placement large = PlaceContent(style, Rectf(0, 0, 60, 20), Vector2f(80, 40), Vector2f(20, 10), Vector2f());
    EXPECT_EQ(large.imageRect, Rectf(0, 0, 40, 20));
    EXPECT_EQ(large.textRect, Rectf(41, 5, 20, 10));  // one unit right of the image, centred
    const Placement small = PlaceContent(style, Rectf(0, 0, 600, 200), Vector2f(8, 4), Vector2f(), Vector2f());
    EXPECT_EQ(small.imageRect, Rectf(0, 0, 8, 4));
    // A non-zero last argument replaces the image's own size, and with it the 2:1 aspect.
    const Placement icon = PlaceContent(style, Rectf(0, 0, 600, 200), Vector2f(8, 4), Vector2f(), Vector2f(16, 16));
    EXPECT_EQ(icon.imageRect, Rectf(0, 0, 16, 16));
}

TEST(GUIStyleLayoutTest, SizesHonourConstraintsPaddingAndFixedSides)
{
    GUIControlStyle style = StyleWith(ImageLeft, 0);
    // An image of 100 x 50 beside text 20 wide, at most 70 wide: the image becomes 50 x 25.
    EXPECT_EQ(CalcSizeWithConstraints(style, Vector2f(20, 10), Vector2f(100, 50), 70, 0, Vector2f(), 12),
              Vector2f(70, 25));
    // Too tall as well, and the height is the tighter limit.
    EXPECT_EQ(CalcSizeWithConstraints(style, Vector2f(20, 10), Vector2f(100, 50), 170, 10, Vector2f(), 12),
              Vector2f(40, 10));
    style.padding = EdgeInsets{1, 2, 3, 4};
    // Empty content still takes one line: 12 + 3 + 4 = 19 high and 1 + 2 = 3 wide. A limit of 0
    // means no limit.
    EXPECT_EQ(CalcSizeWithConstraints(style, Vector2f(), Vector2f(), 0, 0, Vector2f(), 12), Vector2f(3, 19));
    style.fixedWidth = 33;
    // Text that is present counts with its own height, 10 + 7 = 17, not the line height. A fixed
    // side replaces the computed one, padding included.
    EXPECT_EQ(CalcSizeWithConstraints(style, Vector2f(20, 10), Vector2f(), 0, 0, Vector2f(), 12), Vector2f(33, 17));
    style.fixedHeight = 44;
    EXPECT_EQ(CalcSizeWithConstraints(style, Vector2f(20, 10), Vector2f(100, 50), 70, 0, Vector2f(), 12),
              Vector2f(33, 44));

    GUIControlStyle above = StyleWith(ImageAbove, 0);
    EXPECT_EQ(CalcSizeWithConstraints(above, Vector2f(30, 10), Vector2f(100, 50), 50, 0, Vector2f(), 12),
              Vector2f(50, 35));
}

TEST(GUIStyleLayoutTest, LineHeightsCapTheFontSize)
{
    GUIControlStyle style;
    EXPECT_EQ(LineHeight(style, 20.0f, 10), 20.0f);
    style.fontSize = 20;
    EXPECT_EQ(LineHeight(style, 20.0f, 10), 40.0f);
    style.fontSize = 800;
    EXPECT_EQ(LineHeight(style, 20.0f, 10), 1000.0f);  // 500 / 10 of the spacing
    // A base size of 0 gives no ratio to scale by, so the spacing comes back unchanged.
    EXPECT_EQ(LineHeight(style, 20.0f, 0), 20.0f);
}

}  // namespace

namespace {

// This differs from std::round, which takes -2.5 to -3: here -2.5 + 0.5 = -2, and its floor is -2.
TEST(GUIStyleRoundTest, AddsAHalfAndTakesTheFloor)
{
    // Halves round up, never to the even neighbour; the largest fractional floats stay exact.
    const float cases[][2] = {{0.5f, 1.0f},     {0.49f, 0.0f},    {-0.5f, 0.0f},          {-0.51f, -1.0f},
                              {-2.5f, -2.0f},   {1.5f, 2.0f},     {2.5f, 3.0f},           {-3.7f, -4.0f},
                              {45.5f, 46.0f},   {1.0e9f, 1.0e9f}, {-1.0e9f, -1.0e9f},     {8388607.0f, 8388607.0f},
                              {-8388607.0f, -8388607.0f},         {8388606.5f, 8388607.0f}};
    for (const auto& c : cases)
        EXPECT_EQ(GUIStyleLayout::Round(c[0]), c[1]) << c[0];
}

}  // namespace
