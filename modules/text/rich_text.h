#pragma once
// Rich-text tags: markup between '<' and '>' that switches bold and italic, sets the colour,
// size and material of what follows, and inserts an image quad. The tags stay in the text (the
// layout gives each tag unit an empty quad), so a tag record names its place by code units.
//
// Names are matched without regard to ASCII letter case on the low 8 bits of each unit. A tag
// name is accepted before '>', before '=' (opening tags only) and, for the image quad, before a
// space. Values run to '>' (the image's attributes also stop at a space); a value wrapped in
// matching quotes longer than the two quotes loses them. A text whose tags do not nest (a
// closing tag that is not the innermost open one, a tag left open, a closing image, an
// attribute name used as a tag) keeps no tags at all: it is laid out as plain text.

#include <cstdint>
#include <string_view>

#include "core/containers/core_string.h"
#include "core/containers/dynamic_array.h"
#include "math/color.h"

// The ten names: the first six are tags (the colour, size and material also image attributes),
// the last four only image attributes.
enum class RichTextName : int32_t {
    Bold = 0,
    Italic = 1,
    Colour = 2,
    Size = 3,
    Material = 4,
    Image = 5,
    ImageX = 6,
    ImageY = 7,
    ImageWidth = 8,
    ImageHeight = 9,
};
constexpr int32_t RichTextNameCount = 10;
constexpr int32_t RichTextClosingBit = 0x8000;

// One parsed tag. tagBits is 1 << name for the six tags (0 for an attribute name used as a
// tag) with RichTextClosingBit on a closing tag; an image also adds a closing record of length
// 0 right after itself.
struct RichTextTag {
    int32_t start = 0;   // the '<'
    int32_t length = 0;  // from the '<' up to and including where parsing stopped
    int32_t spare = 0;   // unused, always 0: the record keeps the 44-byte layout of its users
    ColorRGBA32 colour{255, 255, 255, 255};
    int32_t size = 0;
    int32_t material = 0;
    float imageRect[4] = {0.0f, 0.0f, 1.0f, 1.0f};  // x, y, width, height in texture space
    int32_t tagBits = 0;
};
static_assert(sizeof(RichTextTag) == 44, "the tag record is 44 bytes and holds no pointers");

using RichTextTagList = DynamicArray<RichTextTag>;

namespace RichText {
// The names as this engine spells them, lower case, by RichTextName.
const char* NameText(RichTextName name);

// Fills tags (emptied first) with the text's tags in text order; empty when they do not nest.
void ParseTags(std::u16string_view text, RichTextTagList& tags);
// At a '<': the name's index with position moved past the name and closing set, or -1 with
// position unchanged.
int32_t ParseTag(std::u16string_view text, uint32_t& position, bool& closing);
// An attribute name followed by '=': its index with position moved to the '=', or -1.
int32_t ParseAttributeName(std::u16string_view text, uint32_t& position);
// At a '=': the value's low bytes up to '>' (or a space when stopAtSpace), position left
// there; empty when position is not at a '='.
CoreString ParseValue(std::u16string_view text, uint32_t& position, bool stopAtSpace);
// The image's attributes, from after its name to the '>' or the end of the text.
void ParseTagAttributes(std::u16string_view text, uint32_t& position, RichTextTag& tag);
// Whether every closing record closes the innermost open one and nothing stays open.
bool TagsBalanced(const RichTextTagList& tags);
}  // namespace RichText
