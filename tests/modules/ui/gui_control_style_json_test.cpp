// The JSON forms of the GUI style records: the member order of the style form, a style
// through text and back, arrays of styles and insets, and tolerant reading.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/ui/gui_control_style_json.h"

namespace {

// Gives most members a value that is not their default. `richText` and `stretchWidth` are 0 where
// a new style has 1, and an inset and an id are negative, so a member that is skipped or loses its
// sign shows up in the comparison.
GUIControlStyle MakeStyle()
{
    GUIControlStyle style;
    style.name = "button";
    style.hover.background.instanceId = 12;
    style.hover.textColor = ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f);
    style.onFocused.background.instanceId = -6;
    style.padding = EdgeInsets{1, 2, 3, 4};
    style.overflow = EdgeInsets{-1, 0, 0, 5};
    style.font.instanceId = 40;
    style.alignment = 4;
    style.wordWrap = 1;
    style.richText = 0;
    style.clipping = 1;
    style.imagePosition = 2;
    style.contentOffset = Vector2f(1.5f, -2.0f);
    // Set only to show that the form leaves it out: `ExpectSameForm` does not compare it, and the
    // round trip expects it to come back as a default.
    style.clipOffset = Vector2f(9.0f, 9.0f);
    style.fixedWidth = 64.0f;
    style.fixedHeight = 32.0f;
    style.fontSize = 14;
    style.fontStyle = 2;
    style.stretchWidth = 0;
    style.stretchHeight = 1;
    return style;
}

// Compares the members that the JSON form carries. A member added to the form needs a line here,
// or the round trip will not notice its loss.
void ExpectSameForm(const GUIControlStyle& read, const GUIControlStyle& written)
{
    EXPECT_EQ(read.name, written.name);
    // Walks the states as an array from `normal`, which relies on the eight of them standing one
    // after another in the record. The index is printed on failure to tell which state differs.
    const GUIControlStyleState* readStates = &read.normal;
    const GUIControlStyleState* writtenStates = &written.normal;
    for (int index = 0; index < 8; ++index) {
        EXPECT_EQ(readStates[index].background.instanceId, writtenStates[index].background.instanceId) << index;
        EXPECT_EQ(readStates[index].textColor, writtenStates[index].textColor) << index;
    }
    EXPECT_EQ(read.border, written.border);
    EXPECT_EQ(read.margin, written.margin);
    EXPECT_EQ(read.padding, written.padding);
    EXPECT_EQ(read.overflow, written.overflow);
    EXPECT_EQ(read.font.instanceId, written.font.instanceId);
    EXPECT_EQ(read.alignment, written.alignment);
    EXPECT_EQ(read.wordWrap, written.wordWrap);
    EXPECT_EQ(read.richText, written.richText);
    EXPECT_EQ(read.clipping, written.clipping);
    EXPECT_EQ(read.imagePosition, written.imagePosition);
    EXPECT_EQ(read.contentOffset, written.contentOffset);
    EXPECT_EQ(read.fixedWidth, written.fixedWidth);
    EXPECT_EQ(read.fixedHeight, written.fixedHeight);
    EXPECT_EQ(read.fontSize, written.fontSize);
    EXPECT_EQ(read.fontStyle, written.fontStyle);
    EXPECT_EQ(read.stretchWidth, written.stretchWidth);
    EXPECT_EQ(read.stretchHeight, written.stretchHeight);
}

TEST(GUIControlStyleJsonTest, StyleMembersStandInTheFormsOrder)
{
    JsonWrite writer(0);
    TransferGUIControlStyle(writer, MakeStyle(), "style");
    const JsonValue& style = writer.Root()["style"];
    std::vector<std::string> names;
    // Walks the members as stored, because looking them up by name would not show their order.
    for (auto member = style.MemberBegin(); member != style.MemberEnd(); ++member)
        names.emplace_back(member->name.GetString());
    // Name, eight states, four insets, the font and twelve further settings make 26 names. The
    // comparison is exact, so a new, missing or moved member fails it.
    const std::vector<std::string> expected = {
        "name",     "normal",   "hover",    "active",    "focused",       "onNormal",      "onHover",
        "onActive", "onFocused", "border",  "margin",    "padding",       "overflow",      "font",
        "fontSize", "fontStyle", "alignment", "wordWrap", "richText",     "clipping",      "imagePosition",
        "contentOffset", "fixedWidth", "fixedHeight", "stretchWidth", "stretchHeight"};
    EXPECT_EQ(names, expected);
    // The record holds a number here, but the form writes a JSON boolean.
    EXPECT_TRUE(style["wordWrap"].IsBool());
    EXPECT_EQ(style["hover"]["background"]["instanceID"].GetInt(), 12);
    // Insets are given as left, right, top, bottom, so the fourth value of the padding is the
    // bottom.
    EXPECT_EQ(style["padding"]["bottom"].GetInt(), 4);
}

TEST(GUIControlStyleJsonTest, StyleAndArraysRoundTripThroughText)
{
    const GUIControlStyle written = MakeStyle();
    const std::vector<EdgeInsets> insets = {EdgeInsets{1, 2, 3, 4}, EdgeInsets{-5, 0, 7, 0}};
    // The default style after the filled one shows that each element is read into its own record
    // and takes nothing from the one before.
    const std::vector<GUIControlStyle> styles = {written, GUIControlStyle()};
    JsonWrite writer(0);
    TransferGUIControlStyle(writer, written, "style");
    writer.TransferArray(insets, "insets");
    writer.TransferArray(styles, "styles");
    std::string text;
    writer.ToText(text, true);

    // One reader serves the style and both arrays, each found by its name at the root of the same
    // text.
    JsonRead reader(text.c_str(), 0, Label68);
    GUIControlStyle read;
    TransferGUIControlStyle(reader, read, "style");
    ExpectSameForm(read, written);
    EXPECT_EQ(read.clipOffset, Vector2f());  // not part of the form

    std::vector<EdgeInsets> readInsets;
    // The vector starts empty, so its size as well as its values come from the text.
    reader.TransferArray(readInsets, "insets");
    EXPECT_EQ(readInsets, insets);
    std::vector<GUIControlStyle> readStyles;
    reader.TransferArray(readStyles, "styles");
    ASSERT_EQ(readStyles.size(), 2u);
    ExpectSameForm(readStyles[0], written);
    ExpectSameForm(readStyles[1], GUIControlStyle());
}

TEST(GUIControlStyleJsonTest, ReadingIsTolerant)
{
    // Each value has an unexpected type or is incomplete: a word for a flag, text after a number,
    // a number for a name, an object without its id, a colour with one channel and an inset with
    // one side.
    JsonRead reader(R"({"style":{"richText":"TRUE","wordWrap":2,"fontSize":"12px","name":5,)"
                    R"("hover":{"background":{},"textColor":{"r":1}},"margin":{"top":3}}})",
                    0, Label68);
    // Starts from a filled style, so that values which survive can be told from defaults.
    GUIControlStyle style = MakeStyle();
    // Makes sure the 1 expected below comes from the text "TRUE".
    style.richText = 0;
    TransferGUIControlStyle(reader, style, "style");
    EXPECT_EQ(style.richText, 1);
    EXPECT_EQ(style.wordWrap, 1);
    // The leading digits of "12px" are used and the rest is dropped.
    EXPECT_EQ(style.fontSize, 12);
    EXPECT_EQ(style.name, "5");
    // The id was 12 before the read. An empty object resets it to 0, whereas a colour without some
    // channels keeps them, as the next check shows: only red changes, from 0.25 to 1.
    EXPECT_EQ(style.hover.background.instanceId, 0);  // present object without its id
    EXPECT_EQ(style.hover.textColor, ColorRGBAf(1.0f, 0.5f, 0.75f, 1.0f));
    EXPECT_EQ(style.margin, (EdgeInsets{0, 0, 3, 0}));
    EXPECT_EQ(style.onFocused.background.instanceId, -6);  // absent members keep their values
    EXPECT_EQ(style.alignment, 4);

    GUIControlStyleState state;
    state.background.instanceId = 3;
    TransferGUIControlStyleState(reader, state, "absent");
    // When the whole record is absent, the id is not reset either.
    EXPECT_EQ(state.background.instanceId, 3);
}

}  // namespace
