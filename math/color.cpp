/*
 * Turns a text into an opaque named colour or a colour given by hex digits. The first character
 * picks the path: without '#' only the name table is searched, and with it the digits are
 * validated first and then assembled into channels according to their number.
 */
#include "math/color.h"

#include <cstring>

#include "core/text/string_utilities.h"

namespace {

struct NamedColor {
    const char* name;
    ColorRGBA32 color;
};

// The colour names in lookup order, with the values of the web colour keywords; all opaque.
constexpr NamedColor ColorNames[] = {
    {"red", ColorRGBA32(0xFF, 0x00, 0x00, 0xFF)},       {"cyan", ColorRGBA32(0x00, 0xFF, 0xFF, 0xFF)},
    {"blue", ColorRGBA32(0x00, 0x00, 0xFF, 0xFF)},      {"darkblue", ColorRGBA32(0x00, 0x00, 0x8B, 0xFF)},
    {"lightblue", ColorRGBA32(0xAD, 0xD8, 0xE6, 0xFF)}, {"purple", ColorRGBA32(0x80, 0x00, 0x80, 0xFF)},
    {"yellow", ColorRGBA32(0xFF, 0xFF, 0x00, 0xFF)},    {"lime", ColorRGBA32(0x00, 0xFF, 0x00, 0xFF)},
    {"fuchsia", ColorRGBA32(0xFF, 0x00, 0xFF, 0xFF)},   {"white", ColorRGBA32(0xFF, 0xFF, 0xFF, 0xFF)},
    {"silver", ColorRGBA32(0xC0, 0xC0, 0xC0, 0xFF)},    {"grey", ColorRGBA32(0x80, 0x80, 0x80, 0xFF)},
    {"black", ColorRGBA32(0x00, 0x00, 0x00, 0xFF)},     {"orange", ColorRGBA32(0xFF, 0xA5, 0x00, 0xFF)},
    {"brown", ColorRGBA32(0xA5, 0x2A, 0x2A, 0xFF)},     {"maroon", ColorRGBA32(0x80, 0x00, 0x00, 0xFF)},
    {"green", ColorRGBA32(0x00, 0x80, 0x00, 0xFF)},     {"olive", ColorRGBA32(0x80, 0x80, 0x00, 0xFF)},
    {"navy", ColorRGBA32(0x00, 0x00, 0x80, 0xFF)},      {"teal", ColorRGBA32(0x00, 0x80, 0x80, 0xFF)},
    {"aqua", ColorRGBA32(0x00, 0xFF, 0xFF, 0xFF)},      {"magenta", ColorRGBA32(0xFF, 0x00, 0xFF, 0xFF)},
};
static_assert(sizeof(ColorNames) / sizeof(ColorNames[0]) == 22, "the colour-name table holds 22 names");

// The value of a hex digit, or -1 for any other character.
int32_t HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    // Letters continue after 9, so 'b' gives 1 + 10 = 11.
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

bool ParseColor(const char* text, ColorRGBA32& out)
{
    // Set before any check, so that every failing return below leaves opaque white.
    out = ColorRGBA32(0xFF, 0xFF, 0xFF, 0xFF);
    if (text == nullptr)
        text = "";

    if (text[0] != '#') {
        // A linear search in which the whole text must match; hex digits without the '#' are not
        // tried as a number.
        for (const NamedColor& named : ColorNames) {
            if (StringCompareNoCase(text, named.name) == 0) {
                out = named.color;
                return true;
            }
        }
        return false;
    }

    // '#' and at most eight digits; the length is looked at no further than that.
    constexpr size_t MaximumLength = 9;
    // Looking one character past the maximum tells a text that is too long (10) from a full '#'
    // and eight digits (9).
    const size_t length = strnlen(text, MaximumLength + 1);
    if (length > MaximumLength)
        return false;
    int32_t digits[8] = {};
    for (size_t index = 1; index < length; ++index) {
        digits[index - 1] = HexDigit(text[index]);
        // The -1 must be caught here, before the digits are shifted and combined into bytes.
        if (digits[index - 1] < 0)
            return false;
    }

    // At least 0, since text[0] is known to be '#'.
    const size_t digitCount = length - 1;
    // Alpha keeps this 0xFF when only three channels are written below.
    uint8_t channels[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    if (digitCount == 6 || digitCount == 8) {
        // Two digits make a channel, high one first: "1E" gives 1 << 4 | 14 = 30.
        for (size_t channel = 0; channel < digitCount / 2; ++channel)
            channels[channel] = static_cast<uint8_t>(digits[2 * channel] << 4 | digits[2 * channel + 1]);
    } else if (digitCount == 3 || digitCount == 4) {
        // Repeating the digit spans the full range: f gives 255, 8 gives 136 and 0 gives 0.
        for (size_t channel = 0; channel < digitCount; ++channel)
            channels[channel] = static_cast<uint8_t>(digits[channel] << 4 | digits[channel]);
    } else {
        // A lone '#' and counts of 1, 2, 5 or 7 digits end here.
        return false;
    }
    out = ColorRGBA32(channels[0], channels[1], channels[2], channels[3]);
    return true;
}
