// The SSE2 packed interpolation against its scalar definition.

#include "math/curves/packed_color_lerp.h"

#include <gtest/gtest.h>

#include "tests/math/curves/gradient_reference.h"

TEST(LerpPackedColor4, MatchesTheScalarFormulaForEveryWeight)
{
    // The pairs cover full-range rising and falling channels, mixed directions, a channel with
    // equal ends (alpha 7 to 7) and channels one step apart, where rounding errors show most
    // easily.
    const ColorRGBA32 pairs[][2] = {
        {ColorRGBA32(0, 0, 0, 0), ColorRGBA32(255, 255, 255, 255)},
        {ColorRGBA32(255, 255, 255, 255), ColorRGBA32(0, 0, 0, 0)},
        {ColorRGBA32(10, 200, 128, 7), ColorRGBA32(250, 3, 129, 7)},
        {ColorRGBA32(1, 254, 77, 180), ColorRGBA32(0, 255, 76, 181)},
    };
    for (const auto& pair : pairs) {
        // Sixteen weights are tested per call. Since 17 * index leaves the same remainder as index
        // when divided by 4, red meets the weights 0, 4, 8 and so on, green 1, 5, 9, and the four
        // channels together cover all 256 values.
        for (int32_t base = 0; base < 256; base += 4) {
            uint8_t weights[16];
            for (int32_t index = 0; index < 16; ++index)
                weights[index] = static_cast<uint8_t>((base + index * 17) & 0xFF);
            ColorRGBA32 out[4];
            LerpPackedColor4(out, pair[0], pair[1], weights);
            for (int32_t lane = 0; lane < 4; ++lane) {
                // Every channel of every output colour has its own weight: byte 4 * lane +
                // channel. Lane 2's blue therefore uses weights[10].
                const ColorRGBA32 expected(GradientReference::LerpChannel(pair[0].r, pair[1].r, weights[4 * lane]),
                                           GradientReference::LerpChannel(pair[0].g, pair[1].g, weights[4 * lane + 1]),
                                           GradientReference::LerpChannel(pair[0].b, pair[1].b, weights[4 * lane + 2]),
                                           GradientReference::LerpChannel(pair[0].a, pair[1].a, weights[4 * lane + 3]));
                EXPECT_EQ(out[lane].Word(), expected.Word()) << "base " << base << " lane " << lane;
            }
        }
    }
}

TEST(LerpPackedColor4, StaysBetweenTheTwoColoursAndStartsExactly)
{
    // The steps 5, 3 and 15 all divide 255, so both extremes of each range are included.
    for (int32_t c0 = 0; c0 < 256; c0 += 5) {
        for (int32_t c1 = 0; c1 < 256; c1 += 3) {
            for (int32_t weight = 0; weight < 256; weight += 15) {
                // Only the scalar definition is checked here; the test above ties the packed
                // version to it.
                const uint8_t result = GradientReference::LerpChannel(uint8_t(c0), uint8_t(c1), uint8_t(weight));
                EXPECT_GE(result, std::min(c0, c1));
                EXPECT_LE(result, std::max(c0, c1));
            }
            EXPECT_EQ(GradientReference::LerpChannel(uint8_t(c0), uint8_t(c1), 0), c0);
        }
    }
}
