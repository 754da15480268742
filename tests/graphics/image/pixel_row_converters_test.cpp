// The row converters: the channel rules of each family, the hub links and the two-step routes.

#include "graphics/image/pixel_row_converters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "graphics/image/image_blit.h"

namespace {

using namespace PixelRowConverters;

// Runs one row function over a prepared source and returns the bytes it wrote. The caller passes
// the destination size, which must hold count pixels of the target format. The function pointer is
// called unchecked, so a test must know that the converter exists or assert it first.
std::vector<uint8_t> Convert(PixelRowFunction function, const std::vector<uint8_t>& source, uint32_t count,
                         size_t destinationBytes)
{
    // The 0xEE fill makes a byte the converter skips show up as a mismatch, where a zero fill
    // could hide it behind an expected 0.
    std::vector<uint8_t> destination(destinationBytes, 0xEE);
    PixelRowJob job;
    job.source = source.data();
    job.destination = destination.data();
    job.count = count;
    function(job);
    return destination;
}

// Lays a 16-bit pixel out low byte first, so 0x8421 becomes {0x21, 0x84}.
std::vector<uint8_t> Word(uint16_t value)
{
    return {uint8_t(value), uint8_t(value >> 8)};
}

TEST(PixelRowConverters, ByteFamilyChannelRules)
{
    struct Case {
        TextureFormatCode from;
        std::vector<uint8_t> source;
        TextureFormatCode to;
        std::vector<uint8_t> expected;
    };
    // Narrow channels widen by repeating their top bits and wide ones narrow by dropping low bits.
    // Format 7 at 0x8421 holds 16, 33 and 1, which widen to 0x84, 0x86 and 0x08. In the other
    // direction 0x22, 0x33, 0x44 shift down to 4, 12 and 8, packed as 0x2188. A source without
    // alpha yields full alpha, while format 1 carries only alpha and yields zero colour.
    const Case cases[] = {
        {7, Word(0x8421), 3, {0x84, 0x86, 0x08}},
        {7, Word(0x8421), 2, Word(0xF880)},
        {2, Word(0x8421), 5, {0x88, 0x44, 0x22, 0x11}},
        {2, Word(0x8421), 3, {0x44, 0x22, 0x11}},
        {2, Word(0x8421), 7, Word(0x4102)},
        {3, {0x11, 0x22, 0x33}, 7, Word(0x1106)},
        {3, {0x11, 0x22, 0x33}, 2, Word(0xF123)},
        {3, {0x11, 0x22, 0x33}, 5, {0xFF, 0x11, 0x22, 0x33}},
        {5, {0x11, 0x22, 0x33, 0x44}, 7, Word(0x2188)},
        {5, {0x11, 0x22, 0x33, 0x44}, 2, Word(0x1234)},
        {5, {0x11, 0x22, 0x33, 0x44}, 13, Word(0x2341)},
        {5, {0x11, 0x22, 0x33, 0x44}, 4, {0x22, 0x33, 0x44, 0x11}},
        {5, {0x11, 0x22, 0x33, 0x44}, 1000, {0x11, 0x44, 0x33, 0x22}},
        {5, {0x11, 0x22, 0x33, 0x44}, 14, {0x44, 0x33, 0x22, 0x11}},
        {5, {0x11, 0x22, 0x33, 0x44}, 1, {0x11}},
        {GreyFormat, {0x9C}, 7, Word(0x9CF3)},
        {GreyFormat, {0x9C}, 2, Word(0xF999)},
        {1, {0x7F}, 5, {0x7F, 0, 0, 0}},
        {13, Word(0x1234), 5, {0x44, 0x11, 0x22, 0x33}},
        {8, {0x33, 0x22, 0x11}, 5, {0xFF, 0x11, 0x22, 0x33}},
        {2, Word(0x8421), 14, {0x11, 0x22, 0x44, 0x88}},
    };
    for (const Case& c : cases) {
        const PixelRowFunction function = ByteConverter(c.from, c.to);
        // A pair without a direct converter returns null, so the test has to stop here before
        // Convert calls it.
        ASSERT_NE(function, nullptr) << c.from << " -> " << c.to;
        EXPECT_EQ(Convert(function, c.source, 1, c.expected.size()), c.expected) << c.from << " -> " << c.to;
    }
    // Grey keeps equal channels close to themselves and black and white exact.
    EXPECT_EQ(Convert(ByteConverter(5, GreyFormat), {255, 0, 0, 0}, 1, 1)[0], 0);
    // White comes out as 254, one below the top of the range, while black stays at 0.
    EXPECT_EQ(Convert(ByteConverter(5, GreyFormat), {255, 255, 255, 255}, 1, 1)[0], 254);
}

// Every pair without a direct converter goes through ARGB32 in two steps; the result equals
// converting through format 5 by hand, and the direct converters agree with that route too.
TEST(PixelRowConverters, EveryBytePairMatchesTheRouteThroughTheHub)
{
    // Each format here other than 5 needs a direct converter both to and from 5, since the
    // hand-made route below calls those pointers without checking them. GreyFormat is not in the
    // list.
    const TextureFormatCode members[] = {5, 1000, 14, 4, 3, 8, 7, 2, 13, 1};
    // The fixed seed gives the same bytes on every run, so a failing pair can be reproduced.
    std::mt19937 random(7);
    // 37 is no multiple of 4 or 8, so a converter that works in such groups also has to handle
    // leftover pixels.
    constexpr uint32_t Count = 37;
    for (TextureFormatCode from : members) {
        std::vector<uint8_t> source(Count * ByteFamilyPixelBytes(from));
        for (uint8_t& byte : source)
            byte = uint8_t(random());
        // A source already in format 5 serves as the hub row itself, because no conversion is
        // needed.
        const std::vector<uint8_t> hub = from == 5 ? source : Convert(ByteConverter(from, 5), source, Count, Count * 4);
        for (TextureFormatCode to : members) {
            if (from == to)
                continue;
            const size_t bytes = Count * ByteFamilyPixelBytes(to);
            const std::vector<uint8_t> byHand =
                to == 5 ? hub : Convert(ByteConverter(5, to), hub, Count, bytes);
            RowConversionPlan plan = RowConversionPlan::ForByteFormats(from, to);
            // The plan must be complete before ConvertRow runs, and Release comes only after the
            // row is done.
            ASSERT_TRUE(plan.IsComplete()) << from << " -> " << to;
            std::vector<uint8_t> planned(bytes, 0xEE);
            PixelRowJob job;
            job.source = source.data();
            job.destination = planned.data();
            job.count = Count;
            plan.ConvertRow(job);
            plan.Release();
            // The comparison is byte for byte, so a direct converter may not round differently
            // from the route through format 5. The message says which kind of route failed.
            EXPECT_EQ(planned, byHand) << from << " -> " << to << (ByteConverter(from, to) ? " direct" : " two-step");
        }
    }
}

TEST(PixelRowConverters, FloatFamilyAndHubRules)
{
    auto floats = [](std::initializer_list<float> values) {
        std::vector<uint8_t> bytes(values.size() * 4);
        std::memcpy(bytes.data(), values.begin(), bytes.size());
        return bytes;
    };
    // Takes raw half-precision bit patterns: 0x3400 is 0.25, 0x3800 is 0.5, 0x3C00 is 1.0 and
    // 0x4000 is 2.0.
    auto halves = [](std::initializer_list<uint16_t> values) {
        std::vector<uint8_t> bytes(values.size() * 2);
        std::memcpy(bytes.data(), values.begin(), bytes.size());
        return bytes;
    };
    // Channels the source lacks are filled with 1.0, colour as well as alpha. Going to a format
    // with fewer channels drops the extra ones, as the 23 to 18 case shows.
    EXPECT_EQ(Convert(FloatConverter(18, 17), floats({0.25f}), 1, 8), halves({0x3400, 0x3C00, 0x3C00, 0x3C00}));
    EXPECT_EQ(Convert(FloatConverter(18, 19), floats({0.25f}), 1, 8), floats({0.25f, 1.0f}));
    EXPECT_EQ(Convert(FloatConverter(20, 6), floats({1, 2, 3, 4}), 1, 16), floats({4, 1, 2, 3}));
    EXPECT_EQ(Convert(FloatConverter(6, 17), floats({4, 1, 2, 3}), 1, 8), halves({0x3C00, 0x4000, 0x4200, 0x4400}));
    EXPECT_EQ(Convert(FloatConverter(16, 23), halves({0x3800, 0x3400}), 1, 12), floats({0.5f, 0.25f, 1.0f}));
    EXPECT_EQ(Convert(FloatConverter(23, 18), floats({7, 8, 9}), 1, 4), floats({7}));
    // The float rows round to the nearest half where the pixel writes truncate.
    EXPECT_EQ(Convert(FloatConverter(18, 15), floats({1.0f + 1.0f / 2048.0f}), 1, 2), halves({0x3C01}));
    // All ordered pairs of two different float formats have a direct converter; only a format
    // paired with itself gives null.
    for (TextureFormatCode from : {20, 6, 23, 19, 18, 17, 16, 15})
        for (TextureFormatCode to : {20, 6, 23, 19, 18, 17, 16, 15})
            EXPECT_EQ(FloatConverter(from, to) != nullptr, from != to) << from << " -> " << to;

    // Out of the float family: clamped, x 255 + 0.5, truncated; missing channels opaque.
    EXPECT_EQ(Convert(ToByteHub(20), floats({2.0f, -1.0f, 0.5f, 1.0f}), 1, 4),
              Convert(ToByteHub(20), floats({1.0f, 0.0f, 0.5f, 1.0f}), 1, 4));
    // 0.5 x 255 + 0.5 is 128 exactly. Alpha moves from last place in format 20 to first in the hub
    // row.
    EXPECT_EQ(Convert(ToByteHub(20), floats({1.0f, 0.0f, 0.5f, 1.0f}), 1, 4), (std::vector<uint8_t>{255, 255, 0, 128}));
    EXPECT_EQ(Convert(ToByteHub(18), floats({0.5f}), 1, 4), (std::vector<uint8_t>{255, 128, 255, 255}));
    EXPECT_EQ(Convert(ToByteHub(19), floats({0.0f, 1.0f}), 1, 4), (std::vector<uint8_t>{255, 0, 255, 255}));
    // 51 / 255 is 0.2, and the result must match that float bit for bit.
    EXPECT_EQ(Convert(FromByteHub(6), {255, 0, 51, 255}, 1, 16), floats({1.0f, 0.0f, 0.2f, 1.0f}));
    EXPECT_EQ(Convert(FromByteHub(15), {0, 255, 0, 0}, 1, 2), halves({0x3C00}));
}

TEST(PixelRowConverters, OutsideTheFamiliesThereIsNoFunction)
{
    // Format 21 is one that image views accept, yet it has no row converter, so a valid image is
    // no promise of a conversion.
    for (TextureFormatCode format : {0, 10, 21, 34, 9999}) {
        EXPECT_EQ(ByteConverter(format, 5), nullptr);
        EXPECT_EQ(ByteConverter(5, format), nullptr);
        EXPECT_EQ(FloatConverter(format, 20), nullptr);
        EXPECT_EQ(ToByteHub(format), nullptr);
    }
    // One unsupported end, source or destination, is enough to leave a plan incomplete.
    EXPECT_FALSE(RowConversionPlan::ForByteFormats(10, 4).IsComplete());
    EXPECT_FALSE(RowConversionPlan::FromFloatToByte(20, 21).IsComplete());
}

// The vector forms of the hot converters against the channel rules, on rows whose lengths
// leave every tail size.
TEST(PixelRowConverters, VectorConvertersMatchThePerPixelRule)
{
    std::mt19937 random(11);
    // All targets here take 4 bytes per pixel, which is why the output is sized and stepped by
    // count * 4 whatever the source is.
    const std::pair<TextureFormatCode, TextureFormatCode> pairs[] = {{5, 4}, {4, 5}, {5, 14}, {14, 5}, {5, 1000},
                                                                     {1000, 5}, {7, 5}, {4, 14}, {14, 4}};
    for (const auto& [from, to] : pairs) {
        // The lengths fall below, on and just above 4 and 8, and 33 leaves one pixel after four
        // groups of eight.
        for (uint32_t count : {1u, 3u, 4u, 7u, 8u, 9u, 33u}) {
            std::vector<uint8_t> source(count * ByteFamilyPixelBytes(from));
            for (uint8_t& byte : source)
                byte = uint8_t(random());
            const std::vector<uint8_t> converted = Convert(ByteConverter(from, to), source, count, count * 4);
            for (uint32_t i = 0; i < count; ++i) {
                const uint8_t* s = source.data() + i * ByteFamilyPixelBytes(from);
                const uint8_t* d = converted.data() + i * 4;
                // The expected value is worked out here with plain per-pixel code, independent of
                // the converters under test.
                uint8_t a, r, g, b;  // the ARGB quad of the source pixel
                switch (from) {
                case 5: a = s[0], r = s[1], g = s[2], b = s[3]; break;
                case 4: r = s[0], g = s[1], b = s[2], a = s[3]; break;
                case 14: b = s[0], g = s[1], r = s[2], a = s[3]; break;
                case 1000: a = s[0], b = s[1], g = s[2], r = s[3]; break;
                // Only format 7 gets here. Repeating the top bits maps 31 and 63 both to 255,
                // where a bare shift would stop at 248 and 252.
                default: {
                    const uint32_t w = uint32_t(s[0] | s[1] << 8);
                    a = 255, r = uint8_t((w >> 11) << 3 | (w >> 11) >> 2);
                    g = uint8_t((w >> 5 & 63) << 2 | (w >> 5 & 63) >> 4), b = uint8_t((w & 31) << 3 | (w & 31) >> 2);
                }
                }
                std::vector<uint8_t> expected;
                switch (to) {
                case 5: expected = {a, r, g, b}; break;
                case 4: expected = {r, g, b, a}; break;
                case 14: expected = {b, g, r, a}; break;
                default: expected = {a, b, g, r}; break;
                }
                ASSERT_EQ(std::vector<uint8_t>(d, d + 4), expected) << from << " -> " << to << " pixel " << i;
            }
        }
    }
}

}  // namespace
