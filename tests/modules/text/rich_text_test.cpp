/*
 * Feeds literal UTF-16 texts to the rich-text parser and compares what comes back at three depths:
 * the list of tags of a whole text, the recognition of one tag name, and the reading of one value.
 * The nesting test cuts the parsed tags down to place, length and bits, so that a table row can
 * state them briefly; the later tests look at the colours, sizes, materials and image rectangles
 * of the full tags. No state passes from one test to another.
 */
#include "modules/text/rich_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The part of a tag that the nesting table compares. Start and length count UTF-16 units of the
// text, with the angle brackets included.
struct Span {
    int32_t start;
    int32_t length;
    int32_t tagBits;
    bool operator==(const Span&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Span& span)
{
    // Manipulators stick to a stream, so std::dec has to follow the hexadecimal bits; without it
    // the numbers printed next would come out in hexadecimal too.
    return out << "{" << span.start << ", " << span.length << ", 0x" << std::hex << span.tagBits << std::dec << "}";
}

std::vector<RichTextTag> Parse(std::u16string_view text)
{
    // The list is local to this call, so its tags are copied into a vector that outlives it.
    RichTextTagList list(LabelTempThread);
    RichText::ParseTags(text, list);
    return std::vector<RichTextTag>(list.begin(), list.end());
}

std::vector<Span> SpansOf(std::u16string_view text)
{
    std::vector<Span> spans;
    for (const RichTextTag& tag : Parse(text))
        spans.push_back({tag.start, tag.length, tag.tagBits});
    return spans;
}

// Shortens the table: a closing record carries the bit of its kind together with this one, so "2 |
// C" is the end of an italic stretch.
constexpr int32_t C = RichTextClosingBit;

TEST(RichTextTags, RecordsCoverEachTagAndTextsThatDoNotNestKeepNone)
{
    struct Case {
        const char* what;
        std::u16string text;
        std::vector<Span> spans;
    };
    // In the first row "a" is unit 0, <b> covers units 1 to 3, "b" is 4, <i> covers 5 to 7, and so
    // on in text order. In a<b=x>c</b> the opening record has length 3 and so covers "<b=", while
    // </b> still starts at 7. An image yields two records at one start, the closing one of length
    // 0. One unmatched or crossing tag empties the whole list, even where another pair is sound.
    const Case cases[] = {
        {"bold and italic nest", u"a<b>b<i>c</i></b>", {{1, 3, 1}, {5, 3, 2}, {9, 4, 2 | C}, {13, 4, 1 | C}}},
        {"upper-case names", u"<B>x</B>", {{0, 3, 1}, {4, 4, 1 | C}}},
        {"a unit's low byte is its letter", u"<\u0142>x</b>", {{0, 3, 1}, {4, 4, 1 | C}}},
        {"bold ends at its '='", u"a<b=x>c</b>", {{1, 3, 1}, {7, 4, 1 | C}}},
        {"nested tags of one kind", u"<b><b>x</b></b>", {{0, 3, 1}, {3, 3, 1}, {7, 4, 1 | C}, {11, 4, 1 | C}}},
        {"an image closes itself", u"x<quad>y", {{1, 6, 32}, {1, 0, 32 | C}}},
        {"an image with attributes up to its '>'", u"<quad x=1>", {{0, 10, 32}, {0, 0, 32 | C}}},
        {"values run to the '>'", u"<size=12>a</size>", {{0, 9, 8}, {10, 7, 8 | C}}},
        {"unknown names are text", u"<u>a</u><>", {}},
        {"crossing tags", u"<b><i>x</b></i>", {}},
        {"a tag left open", u"<b>x", {}},
        {"a closing tag without its opening", u"x</i>", {}},
        {"a closing image", u"<quad></quad>", {}},
        {"an attribute name as a tag", u"<x>a</x>", {}},
        {"a closing name before '=' is no tag", u"<b>x</b=>", {}},
        {"a name at the end of the text", u"<b", {}},
    };
    for (const Case& entry : cases)
        EXPECT_EQ(SpansOf(entry.text), entry.spans) << entry.what;
}

TEST(RichTextTags, ParseTagAcceptsANameOnlyBeforeItsEnd)
{
    struct Case {
        std::u16string text;
        int32_t index;
        uint32_t position;  // after the call
        bool closing;
    };
    // On success the position rests on the character that ended the name: 2 is the '>' of <b>, 6
    // the '=' of <color=red>. A refused name gives -1 and leaves the position at 0. A space ends
    // "quad" but not "size", and '=' does not end a closing name.
    const Case cases[] = {
        {u"<b>", 0, 2, false},          {u"</I>", 1, 3, true},        {u"<color=red>", 2, 6, false},
        {u"<quad x=0>", 5, 5, false},   {u"<size x>", -1, 0, false},  {u"</b=>", -1, 0, false},
        {u"<b", -1, 0, false},          {u"<", -1, 0, false},         {u"b>", -1, 0, false},
        {u"<width>", 8, 6, false},      {u"<height=1>", 9, 7, false}, {u"<bold>", -1, 0, false},
    };
    for (const Case& entry : cases) {
        uint32_t position = 0;
        // Starts as true so that the rows expecting false show that the call writes the flag, also
        // when it refuses the name.
        bool closing = true;
        EXPECT_EQ(RichText::ParseTag(entry.text, position, closing), entry.index) << std::string(entry.text.begin(), entry.text.end());
        EXPECT_EQ(position, entry.position);
        EXPECT_EQ(closing, entry.closing);
    }
}

TEST(RichTextTags, ValuesLoseMatchingQuotesOnlyAroundSomething)
{
    struct Case {
        std::u16string text;
        bool stopAtSpace;
        std::string value;
        uint32_t position;
    };
    // The position ends on the character that stopped the value, or at the end of the text. For
    // "=a b>" that is the space at 2 when spaces stop it and the '>' at 4 when they do not. A pair
    // of quotes around nothing stays as the value itself, and without '=' at the position nothing
    // is consumed. The unit 0141 gives its low byte 41, the letter A.
    const Case cases[] = {
        {u"=\"\">", false, "\"\"", 3},  {u"='a'>", false, "a", 4},    {u"=\"a b\">", false, "a b", 6},
        {u"='a\">", false, "'a\"", 4},  {u"=a b>", true, "a", 2},      {u"=a b>", false, "a b", 4},
        {u"x=1>", false, "", 0},        {u"=", false, "", 1},          {u"=\u0141>", false, "A", 2},
    };
    for (const Case& entry : cases) {
        uint32_t position = 0;
        const CoreString value = RichText::ParseValue(entry.text, position, entry.stopAtSpace);
        EXPECT_EQ(std::string(value.begin(), value.end()), entry.value) << entry.value;
        EXPECT_EQ(position, entry.position) << entry.value;
    }
}

TEST(RichTextTags, ColourSizeAndMaterialValuesFallBackWhenTheyDoNotRead)
{
    // The colour a tag keeps when it sets none or its value does not read.
    const ColorRGBA32 white{255, 255, 255, 255};
    struct Case {
        std::u16string text;
        ColorRGBA32 colour;
        int32_t size;
        int32_t material;
    };
    // Short colours double each digit, so #F00A gives an alpha of AA, which is 170. Five digits or
    // a trailing space make the whole colour unreadable. Sizes are more lenient: leading spaces
    // are skipped, reading stops at the first character that is no digit, and a number beyond the
    // range of int32_t ends at its nearest limit.
    const Case cases[] = {
        {u"<color=#ff0000>x</color>", {255, 0, 0, 255}, 0, 0},
        {u"<color=#ff0000 >x</color>", white, 0, 0},
        {u"<color=#F00A>x</color>", {255, 0, 0, 170}, 0, 0},
        {u"<color=\"#00ff00\">x</color>", {0, 255, 0, 255}, 0, 0},
        {u"<color=#ff00f>x</color>", white, 0, 0},
        // A zero low byte inside the value does not cut it short into a valid colour.
        {u"<color=#ff0000\u0100junk>x</color>", white, 0, 0},
        {u"<size=  -12px>x</size>", white, -12, 0},
        {u"<size=px>x</size>", white, 0, 0},
        {u"<size=99999999999>x</size>", white, std::numeric_limits<int32_t>::max(), 0},
        {u"<size=-99999999999>x</size>", white, std::numeric_limits<int32_t>::min(), 0},
        {u"<material=3>x</material>", white, 0, 3},
        {u"<material='9'>x</material>", white, 0, 9},
    };
    for (const Case& entry : cases) {
        const std::vector<RichTextTag> tags = Parse(entry.text);
        // Stops the test before an index into an empty list; a sound pair gives the opening tag
        // first and the closing one second.
        ASSERT_EQ(tags.size(), 2u);
        EXPECT_EQ(tags[0].colour, entry.colour) << tags[0].start;
        EXPECT_EQ(tags[0].size, entry.size);
        EXPECT_EQ(tags[0].material, entry.material);
    }
}

TEST(RichTextTags, AnImageReadsItsAttributesAndKeepsTheFullRectangleByDefault)
{
    const std::vector<RichTextTag> plain = Parse(u"<quad>");
    ASSERT_EQ(plain.size(), 2u);
    for (const RichTextTag& tag : plain) {
        EXPECT_EQ(tag.imageRect[0], 0.0f);
        EXPECT_EQ(tag.imageRect[1], 0.0f);
        EXPECT_EQ(tag.imageRect[2], 1.0f);
        EXPECT_EQ(tag.imageRect[3], 1.0f);
    }

    const std::vector<RichTextTag> set =
        Parse(u"<quad color=#00ff00 x=0.5 y=.25 WIDTH=2e-1 height=abc size=20 material=3 b=1>");
    ASSERT_EQ(set.size(), 2u);
    // The image's own 32 is joined by 4, 8 and 16 for colour, size and material. The attribute b=1
    // adds no bold bit, and the rectangle's attributes add no bit either.
    EXPECT_EQ(set[0].tagBits, 32 | 4 | 8 | 16);
    EXPECT_EQ(set[1].tagBits, 32 | 4 | 8 | 16 | C);
    EXPECT_EQ(set[1].length, 0);
    EXPECT_EQ(set[0].colour, (ColorRGBA32{0, 255, 0, 255}));
    EXPECT_EQ(set[0].size, 20);
    EXPECT_EQ(set[0].material, 3);
    EXPECT_EQ(set[0].imageRect[0], 0.5f);
    EXPECT_EQ(set[0].imageRect[1], 0.25f);
    EXPECT_EQ(set[0].imageRect[2], 0.2f);
    EXPECT_EQ(set[0].imageRect[3], 1.0f);  // not a number: the default stays
    // The closing record repeats the image's values, so a reader may take them from either of the
    // two.
    EXPECT_EQ(set[1].imageRect[0], 0.5f);

    // Attributes stop at a space; a value without '>' runs to the end of the text.
    const std::vector<RichTextTag> open = Parse(u"<quad x=-1.5e+1 y=+2");
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(open[0].imageRect[0], -15.0f);
    EXPECT_EQ(open[0].imageRect[1], 2.0f);
    // The text has 20 units; the length counts one more, for the place where the '>' would stand.
    EXPECT_EQ(open[0].length, 21);
}

}  // namespace
