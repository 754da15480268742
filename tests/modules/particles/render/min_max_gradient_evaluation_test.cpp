/*
 * Checks how MinMaxGradient turns a time and a random value per lane into colours, mode by mode.
 * Expected values come from three sources: an integer blend written out here in Lerped, a direct
 * evaluation of one gradient, and the four-lane result that the single-value call has to
 * reproduce. Flat and Ramp set just keys 0 and 1 of a gradient, so a test controls the two end
 * colours and leaves the other fields as constructed. Comparisons are exact, on whole colour words
 * or channels, except where a test checks order between lanes.
 */
#include "modules/particles/min_max_gradient.h"

#include <gtest/gtest.h>

namespace {

void Flat(Gradient& gradient, ColorRGBA32 color)
{
    gradient.key[0] = color;
    gradient.key[1] = color;
}

void Ramp(Gradient& gradient, ColorRGBA32 from, ColorRGBA32 to)
{
    gradient.key[0] = from;
    gradient.key[1] = to;
}

// The weight w counts in 256ths and 128 is added to round to nearest. Lerped(10, 250, 128) is 240
// * 128 + 128 = 30848, shifted to 120, giving 130. For a falling channel, Lerped(200, 100, 128) is
// -12672, which floors to -50 and gives 150; division truncating toward zero would give 151.
uint8_t Lerped(uint8_t lo, uint8_t hi, uint32_t w)
{
    // Floor division of the signed step, as the arithmetic shift gives.
    const int32_t step = ((int32_t(hi) - int32_t(lo)) * int32_t(w) + 128) >> 8;
    return uint8_t(int32_t(lo) + step);
}

TEST(MinMaxGradientEvaluationTest, ColoursBlendByTheRandomWeight)
{
    MinMaxGradient gradient;
    gradient.minColor = ColorRGBA32(10, 200, 0, 255);
    gradient.maxColor = ColorRGBA32(250, 100, 128, 0);
    gradient.mode = MinMaxGradient::Color;
    ColorRGBA32 out[4];
    // Random values differ between lanes, so a lane that blended by them would miss maxColor.
    gradient.Evaluate4Blend(out, _mm_set1_ps(0.3f), _mm_setr_ps(0, 0.2f, 0.5f, 0.9f));
    for (const ColorRGBA32& c : out)
        EXPECT_EQ(c.Word(), gradient.maxColor.Word());

    gradient.mode = MinMaxGradient::TwoColors;
    gradient.Evaluate4Blend(out, _mm_set1_ps(0.3f), _mm_setr_ps(0.0f, 0.5f, 0.999f, 0.25f));
    EXPECT_EQ(out[0].Word(), gradient.minColor.Word()) << "random 0 gives the lower colour exactly";
    // The conversion to an integer truncates the scaled random value, so the expected weight must
    // be cut the same way before it enters Lerped.
    const uint32_t w = uint32_t(MinMaxGradient::WeightScale * 0.999f);
    EXPECT_EQ(out[2].r, Lerped(10, 250, w));
    EXPECT_EQ(out[2].g, Lerped(200, 100, w));
    EXPECT_EQ(out[2].b, Lerped(0, 128, w));
    EXPECT_EQ(out[2].a, Lerped(255, 0, w));
    EXPECT_EQ(out[1].r, Lerped(10, 250, 128));
}

TEST(MinMaxGradientEvaluationTest, TwoGradientsFallFromABrighterLowerTowardTheUpper)
{
    MinMaxGradient gradient;
    gradient.mode = MinMaxGradient::TwoGradients;
    Flat(gradient.minGradient, ColorRGBA32(200, 200, 200, 255));
    Flat(gradient.maxGradient, ColorRGBA32(50, 50, 50, 255));
    ColorRGBA32 out[4];
    gradient.Evaluate4Blend(out, _mm_set1_ps(0.5f), _mm_setr_ps(0.0f, 0.3f, 0.6f, 0.99f));
    EXPECT_EQ(out[0].r, 200);
    // A falling blend has a negative step, so each larger random value must give a strictly darker
    // lane that stays at or above 50. Alpha is 255 at both ends, so its step is (0 + 128) >> 8 = 0
    // and it must not drift.
    for (int lane = 1; lane < 4; ++lane) {
        EXPECT_LT(out[lane].r, out[lane - 1].r) << lane;
        EXPECT_GE(out[lane].r, 50) << lane;
        EXPECT_EQ(out[lane].a, 255) << lane;
    }
    EXPECT_EQ(out[3].r, Lerped(200, 50, uint32_t(MinMaxGradient::WeightScale * 0.99f)));
}

TEST(MinMaxGradientEvaluationTest, RandomColourReadsOnlyTheUpperGradientAtTheRandomValue)
{
    MinMaxGradient gradient;
    gradient.mode = MinMaxGradient::RandomColor;
    Ramp(gradient.maxGradient, ColorRGBA32(0, 0, 0, 255), ColorRGBA32(255, 255, 255, 255));
    Flat(gradient.minGradient, ColorRGBA32(9, 9, 9, 9));
    ColorRGBA32 a[4];
    ColorRGBA32 b[4];
    const __m128 randoms = _mm_setr_ps(0.1f, 0.4f, 0.7f, 0.95f);
    gradient.Evaluate4Blend(a, _mm_setr_ps(0, 0.2f, 0.9f, 1), randoms);
    // Both the lower gradient and the times change between the two calls, so equal results show
    // that neither is read.
    Flat(gradient.minGradient, ColorRGBA32(1, 2, 3, 4));
    gradient.Evaluate4Blend(b, _mm_set1_ps(0.5f), randoms);
    ColorRGBA32 direct[4];
    const float randomLanes[4] = {0.1f, 0.4f, 0.7f, 0.95f};
    gradient.maxGradient.EvaluateBlend4(direct, randomLanes);
    for (int lane = 0; lane < 4; ++lane) {
        EXPECT_EQ(a[lane].Word(), b[lane].Word()) << lane;
        EXPECT_EQ(a[lane].Word(), direct[lane].Word()) << lane;
    }
    gradient.mode = 77;  // any other value is the random colour too
    gradient.Evaluate4Blend(b, _mm_set1_ps(0.5f), randoms);
    EXPECT_EQ(b[2].Word(), a[2].Word());
}

TEST(MinMaxGradientEvaluationTest, OneValueMatchesLaneZeroOfTheMemberItsModesPick)
{
    const ColorRGBA32 red(255, 0, 0, 255);
    const ColorRGBA32 blue(0, 0, 255, 128);
    for (uint16_t mode : {0, 1, 2, 3, 4}) {
        for (int32_t maxMode : {0, 1}) {
            for (int32_t minMode : {0, 1}) {
                MinMaxGradient gradient;
                gradient.mode = mode;
                gradient.minColor = blue;
                gradient.maxColor = red;
                Ramp(gradient.maxGradient, red, blue);
                // The two ramps differ at both ends, so evaluating the wrong gradient changes the
                // colour.
                Ramp(gradient.minGradient, blue, ColorRGBA32(0, 255, 0, 255));
                gradient.maxGradient.mode = maxMode;
                gradient.minGradient.mode = minMode;
                ColorRGBA32 one;
                gradient.EvaluateOne(&one, 0.37f, 0.61f);
                ColorRGBA32 four[4];
                const __m128 t = _mm_set1_ps(0.37f);
                const __m128 r = _mm_set1_ps(0.61f);
                // The lower gradient's mode is tested first, then the upper one's, which gives one
                // of four members. EvaluateOne has to make the same choice by itself.
                if (minMode != 0)
                    maxMode != 0 ? gradient.Evaluate4BothFixed(four, t, r) : gradient.Evaluate4MinFixed(four, t, r);
                else
                    maxMode != 0 ? gradient.Evaluate4MaxFixed(four, t, r) : gradient.Evaluate4Blend(four, t, r);
                EXPECT_EQ(one.Word(), four[0].Word()) << mode << " " << maxMode << " " << minMode;
            }
        }
    }
}

}  // namespace
