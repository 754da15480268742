// Colour packing, channel scaling and parsing (the transfers of the packed colour:
// tests/serialize/transfers/color_transfer_test.cpp).

#include "math/color.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Lists the channels in r, g, b, a order, so a mismatch can be compared and printed as plain
// bytes.
std::vector<uint8_t> Bytes(ColorRGBA32 color) { return {color.r, color.g, color.b, color.a}; }

}  // namespace

TEST(ParseColor, HexTextsOfEveryLengthAndTheFailures)
{
    struct Case {
        const char* text;
        bool parsed;
        std::vector<uint8_t> bytes;
    };
    const std::vector<uint8_t> white{0xFF, 0xFF, 0xFF, 0xFF};
    // With 3 or 4 digits each one is doubled, so f0a reads as FF 00 AA. Without alpha digits,
    // alpha is FF.
    const Case cases[] = {
        {"#f0a", true, {0xFF, 0x00, 0xAA, 0xFF}},
        {"#F0A8", true, {0xFF, 0x00, 0xAA, 0x88}},
        {"#12345678", true, {0x12, 0x34, 0x56, 0x78}},
        {"#a1B2c3", true, {0xA1, 0xB2, 0xC3, 0xFF}},
        {"#12345", false, white},
        {"#1234567", false, white},
        {"#gg0000", false, white},
        {"#12345678a", false, white},
        {"#123456789abcdef", false, white},
        {"#", false, white},
        {"", false, white},
        {nullptr, false, white},
        {"notacolour", false, white},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text == nullptr ? "(null)" : c.text);
        // Starts from a colour no case expects, which shows that a failed parse writes white
        // rather than leaving the output alone.
        ColorRGBA32 out(1, 2, 3, 4);
        EXPECT_EQ(ParseColor(c.text, out), c.parsed);
        EXPECT_EQ(Bytes(out), c.bytes);
    }
}

TEST(ParseColor, NamesMatchInAnyLetterCaseAndOnlyWhole)
{
    for (const char* text : {"red", "RED", "rEd"}) {
        ColorRGBA32 out;
        EXPECT_TRUE(ParseColor(text, out)) << text;
        EXPECT_EQ(Bytes(out), (std::vector<uint8_t>{0xFF, 0x00, 0x00, 0xFF})) << text;
    }
    ColorRGBA32 out;
    EXPECT_TRUE(ParseColor("LightBlue", out));
    EXPECT_EQ(Bytes(out), (std::vector<uint8_t>{0xAD, 0xD8, 0xE6, 0xFF}));
    EXPECT_FALSE(ParseColor("reddish", out));
    EXPECT_FALSE(ParseColor("re", out));
    EXPECT_EQ(Bytes(out), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(FloatToIntRounded, ClampsScalesAndRoundsHalfUp)
{
    // 0.5 * 255 = 127.5 rounds up to 128, while 0.499 stays below the half and gives 0.
    const std::pair<float, uint8_t> cases[] = {
        {-0.5f, 0}, {0.0f, 0}, {0.5f, 128}, {1.0f, 255}, {1.7f, 255}, {1.0f / 255.0f, 1}, {0.499f / 255.0f, 0},
    };
    for (const auto& [x, expected] : cases)
        EXPECT_EQ(FloatToIntRounded(x), expected) << x;
    EXPECT_EQ(FloatToIntRounded(std::numeric_limits<float>::quiet_NaN()), 0);

    const ColorRGBA32 packed = PackColor(ColorRGBAf(1.0f, 0.5f, -1.0f, 0.25f));
    // Red sits in the lowest byte and alpha in the highest. 0.25 * 255 = 63.75 rounds to 64, and
    // -1 clamps to 0.
    EXPECT_EQ(packed.Word(), 0xFFu | 128u << 8 | 0u << 16 | 64u << 24);
}

// The arguments are the packed word, a factor, the channel mask and its shift. The factor is
// relative to 510, and the result holds only the chosen channel, still in its place. For 0x80 * 2
// = 256, 255 * 256 / 510 = 128; for 200 * 2000 / 510 the quotient is 784, cut to 255.
TEST(ScalePackedChannel, ScalesOneChannelInPlaceAndSaturates)
{
    // Premultiplying green (0x80) by alpha 0xFF with factor 2: 0x80 * 510 / 510.
    EXPECT_EQ(ScalePackedChannel(0xFF00801Fu, 0xFF * 2, 0x0000FF00u, 8), 0x8000u);
    // Half the alpha halves the channel (integer division).
    EXPECT_EQ(ScalePackedChannel(0x000000FFu, 0x80 * 2, 0xFFu, 0), 0x80u);
    // A factor above 510 saturates at 255.
    EXPECT_EQ(ScalePackedChannel(0xC8000000u, 2000, 0xFF000000u, 24), 0xFF000000u);
    // The product is taken without 32-bit overflow.
    EXPECT_EQ(ScalePackedChannel(0x00FF0000u, 0xFFFFFFFFu, 0x00FF0000u, 16), 0x00FF0000u);
}
