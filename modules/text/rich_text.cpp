/*
 * Finds markup tags in UTF-16 text and turns them into records that name their place, their kind
 * and their values. ParseTags walks the text once; at each unit ParseTag tries to recognise a tag,
 * then ParseValue reads its value, or ParseTagAttributes reads an image's list. These helpers
 * share a position that each one moves forward, so their order matters. At the end TagsBalanced
 * accepts or rejects the list as a whole.
 */
#include "modules/text/rich_text.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

namespace {

// The order must follow RichTextName: an index into this table is cast to the enum and also gives
// the tag's bit, 1 << index.
constexpr const char* Names[RichTextNameCount] = {"b", "i", "color", "size", "material", "quad", "x", "y", "width", "height"};

constexpr char16_t Open = u'<';
constexpr char16_t Close = u'>';
constexpr char16_t Equals = u'=';
constexpr char16_t Slash = u'/';
constexpr char16_t Space = u' ';

char FoldedLowByte(char16_t unit)
{
    // The high byte is dropped, so a unit such as 0x0142 is read as 0x42, 'B', and folds to 'b'.
    const char byte = static_cast<char>(unit & 0xFF);
    return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
}

// The name's length when it is spelled at position, else 0.
uint32_t MatchName(std::u16string_view text, uint32_t position, int32_t index)
{
    // Only a prefix is tested: "colors" still returns 5 for "color", so callers must check the
    // unit that follows.
    const char* name = Names[index];
    const auto length = static_cast<uint32_t>(std::strlen(name));
    for (uint32_t offset = 0; offset < length; ++offset) {
        if (position + offset >= text.size() || FoldedLowByte(text[position + offset]) != name[offset])
            return 0;
    }
    return length;
}

// The range from tab to carriage return also takes in line feed, vertical tab and form feed.
bool IsWhiteSpace(char byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }

// Leading white space, a sign, then the digits up to the first other byte; 0 without a digit.
// A number beyond 32 bits stops at the nearest limit.
int32_t DecimalInteger(const CoreString& value)
{
    // For example " -7" gives -7, "12px" gives 12 and "px" gives 0.
    size_t at = 0;
    while (at < value.size() && IsWhiteSpace(value[at]))
        ++at;
    bool negative = false;
    if (at < value.size() && (value[at] == '+' || value[at] == '-'))
        negative = value[at++] == '-';
    int64_t magnitude = 0;
    // One more than the largest int32_t, so that the magnitude of the smallest one can be held:
    // "-2147483648" survives, while "2147483648" is cut to 2147483647 below.
    constexpr int64_t Limit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    for (; at < value.size() && value[at] >= '0' && value[at] <= '9'; ++at)
        magnitude = std::min<int64_t>(magnitude * 10 + (value[at] - '0'), Limit);
    const int64_t signedValue = negative ? -magnitude : std::min<int64_t>(magnitude, Limit - 1);
    return static_cast<int32_t>(signedValue);
}

// Leading white space, then one decimal number (sign, digits, fraction, exponent) read from
// the start of the value; false, with field untouched, when none is there or it does not fit.
bool ReadDecimalFloat(const CoreString& value, float& field)
{
    const char* first = value.data();
    const char* last = first + value.size();
    while (first != last && IsWhiteSpace(*first))
        ++first;
    // std::from_chars does not accept a leading plus, so it is skipped by hand.
    if (first != last && *first == '+')
        ++first;
    const char* digits = first != last && *first == '-' ? first + 1 : first;
    // Requires a digit, or a point followed by a digit, because std::from_chars would also accept
    // words such as "inf" and "nan".
    const bool startsANumber =
        digits != last && ((*digits >= '0' && *digits <= '9') ||
                           (*digits == '.' && digits + 1 != last && digits[1] >= '0' && digits[1] <= '9'));
    if (!startsANumber)
        return false;
    float read = 0.0f;
    // Reading ends at the first byte that does not belong to the number, so "0.5px" gives 0.5.
    const std::from_chars_result result = std::from_chars(first, last, read, std::chars_format::general);
    if (result.ec != std::errc())
        return false;
    field = read;
    return true;
}

// A colour text holds no zero byte: one would end the text early and let a longer value read
// as a shorter valid one.
ColorRGBA32 ColourOf(const CoreString& value)
{
    ColorRGBA32 colour{255, 255, 255, 255};
    if (value.find('\0') == CoreString::npos && !ParseColor(value.c_str(), colour))
        colour = ColorRGBA32{255, 255, 255, 255};
    return colour;
}

}  // namespace

const char* RichText::NameText(RichTextName name)
{
    const auto index = static_cast<int32_t>(name);
    // A value outside the enum gives an empty string instead of an index past the table.
    return index >= 0 && index < RichTextNameCount ? Names[index] : "";
}

int32_t RichText::ParseTag(std::u16string_view text, uint32_t& position, bool& closing)
{
    closing = false;
    if (position + 1 >= text.size() || text[position] != Open)
        return -1;
    const bool isClosing = text[position + 1] == Slash;
    // In "</b>" at position 0 the name starts at 2, in "<b>" at 1.
    const uint32_t nameStart = position + 1 + (isClosing ? 1 : 0);
    for (int32_t index = 0; index < RichTextNameCount; ++index) {
        const uint32_t length = MatchName(text, nameStart, index);
        // A name that ends the text is no tag: some unit must follow to decide whether it is
        // accepted.
        if (length == 0 || nameStart + length >= text.size())
            continue;
        const char16_t after = text[nameStart + length];
        // So "<color=red>" and "<quad x=1>" pass, while "</color=red>" and "<b >" stay plain text.
        const bool accepted = (after == Equals && !isClosing) ||
                              (after == Space && index == static_cast<int32_t>(RichTextName::Image)) ||
                              after == Close;
        if (!accepted)
            continue;
        position = nameStart + length;
        closing = isClosing;
        return index;
    }
    return -1;
}

int32_t RichText::ParseAttributeName(std::u16string_view text, uint32_t& position)
{
    for (int32_t index = 0; index < RichTextNameCount; ++index) {
        const uint32_t length = MatchName(text, position, index);
        // Requiring the '=' guarantees that a ParseValue call at the new position consumes at
        // least one unit.
        if (length != 0 && position + length < text.size() && text[position + length] == Equals) {
            position += length;
            return index;
        }
    }
    return -1;
}

CoreString RichText::ParseValue(std::u16string_view text, uint32_t& position, bool stopAtSpace)
{
    CoreString value;
    // A tag without a value, such as "<size>", ends up here; DecimalInteger then makes 0 of the
    // empty string.
    if (position >= text.size() || text[position] != Equals)
        return value;
    ++position;
    // Stops on the terminator without consuming it, so callers still see the '>' when they compute
    // a length or test for the end.
    while (position < text.size() && text[position] != Close && !(stopAtSpace && text[position] == Space))
        value.push_back(static_cast<char>(text[position++] & 0xFF));
    // "'red'" becomes "red"; a value that is nothing but two quotes keeps them.
    if (value.size() > 2 && value.front() == value.back() && (value.front() == '\'' || value.front() == '"'))
        value = value.substr(1, value.size() - 2);
    return value;
}

void RichText::ParseTagAttributes(std::u16string_view text, uint32_t& position, RichTextTag& tag)
{
    // Every turn must move position or the loop would not end: a known attribute steps over its
    // '=' in ParseValue, the default case steps one unit.
    while (position < text.size() && text[position] != Close) {
        const int32_t name = ParseAttributeName(text, position);
        switch (static_cast<RichTextName>(name)) {
        case RichTextName::Colour:
            // The attribute's bit joins the image's own: a quad with a size carries 0x20 | 0x8 =
            // 0x28.
            tag.tagBits |= 1 << name;
            tag.colour = ColourOf(ParseValue(text, position, true));
            break;
        case RichTextName::Size:
            tag.tagBits |= 1 << name;
            tag.size = DecimalInteger(ParseValue(text, position, true));
            break;
        case RichTextName::Material:
            tag.tagBits |= 1 << name;
            tag.material = DecimalInteger(ParseValue(text, position, true));
            break;
        case RichTextName::ImageX:
        case RichTextName::ImageY:
        case RichTextName::ImageWidth:
        case RichTextName::ImageHeight:
            // ImageX to ImageHeight map to indexes 0 to 3; a value that cannot be read leaves that
            // entry's default.
            ReadDecimalFloat(ParseValue(text, position, true),
                             tag.imageRect[name - static_cast<int32_t>(RichTextName::ImageX)]);
            break;
        default:
            // Not a name, or one that carries nothing here: move on from the unit (or its '=').
            ++position;
            break;
        }
    }
}

bool RichText::TagsBalanced(const RichTextTagList& tags)
{
    // Nesting is bounded by the tag count; the open tags' bits are kept in order.
    DynamicArray<int32_t> open(LabelTempThread);
    for (const RichTextTag& tag : tags) {
        if ((tag.tagBits & RichTextClosingBit) == 0) {
            // If the stack cannot grow, nesting cannot be checked, and the text is treated as
            // unbalanced.
            if (!open.PushBack(tag.tagBits))
                return false;
            continue;
        }
        // A closing attribute name (no tag bit of its own) closes nothing.
        const int32_t closed = tag.tagBits & ~RichTextClosingBit;
        // In "<b><i></b></i>" the first closing tag has bit 1 while the innermost open one has 2,
        // so the check fails. An opening tag with no bit pushes 0, which nothing can close.
        if (closed == 0 || open.Empty() || open[open.Size() - 1] != closed)
            return false;
        open.Resize(open.Size() - 1);
    }
    return open.Empty();
}

void RichText::ParseTags(std::u16string_view whole, RichTextTagList& tags)
{
    tags.Resize(0);
    // Records count units in 32 bits: a longer text keeps the tags of its first 2^31 - 1 units.
    const std::u16string_view text = whole.substr(0, std::numeric_limits<int32_t>::max());
    for (uint32_t start = 0; start < text.size();) {
        uint32_t position = start;
        bool closing = false;
        const int32_t name = ParseTag(text, position, closing);
        if (name < 0) {
            // Only one unit is skipped, so a '<' right after a failed one is still tried.
            ++start;
            continue;
        }
        RichTextTag tag;
        tag.start = static_cast<int32_t>(start);
        tag.tagBits = name <= static_cast<int32_t>(RichTextName::Image) ? 1 << name : 0;
        if (closing) {
            tag.tagBits |= RichTextClosingBit;
        } else {
            switch (static_cast<RichTextName>(name)) {
            case RichTextName::Colour:
                // Here the value may contain spaces, since a tag other than the image has no
                // further attributes.
                tag.colour = ColourOf(ParseValue(text, position, false));
                break;
            case RichTextName::Size:
                tag.size = DecimalInteger(ParseValue(text, position, false));
                break;
            case RichTextName::Material:
                tag.material = DecimalInteger(ParseValue(text, position, false));
                break;
            case RichTextName::Image:
                ParseTagAttributes(text, position, tag);
                break;
            default:
                break;
            }
        }
        // Counts the unit at position as well: "<b>" at 4 leaves position on 6, which gives a
        // length of 3.
        tag.length = static_cast<int32_t>(position - start + 1);
        tags.PushBack(tag);
        if (name == static_cast<int32_t>(RichTextName::Image)) {
            // Copied after the attributes were read, so its bits equal the opening record's and
            // TagsBalanced can match the pair.
            RichTextTag selfClosing = tag;
            selfClosing.tagBits |= RichTextClosingBit;
            selfClosing.length = 0;
            tags.PushBack(selfClosing);
        }
        start = position + 1;
    }
    // One misplaced tag drops the whole list, including tags that were well formed.
    if (!TagsBalanced(tags))
        tags.Resize(0);
}
