// The active colour space and the gamma-to-linear conversion.

#include "math/color_space.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(GammaToLinear, FollowsTheDecodingCurveAndIsExactAtTheEnds)
{
    EXPECT_EQ(GammaToLinear(0.0f), 0.0f);
    EXPECT_EQ(GammaToLinear(1.0f), 1.0f);
    // The straight piece includes its upper end, so this is a plain division and can be compared
    // exactly.
    EXPECT_EQ(GammaToLinear(0.04045f), 0.04045f / 12.92f);
    EXPECT_NEAR(GammaToLinear(0.5f), 0.2140411f, 1e-6f);
    // Continuous where the two pieces meet, and growing above 1.
    EXPECT_NEAR(GammaToLinear(0.04046f), 0.04045f / 12.92f, 1e-6f);
    EXPECT_NEAR(GammaToLinear(0.9999f), 1.0f, 1e-3f);
    EXPECT_GT(GammaToLinear(2.0f), 1.0f);
    // Above 1 the curve is a plain power of 2.2, about 4.59 for an input of 2.
    EXPECT_NEAR(GammaToLinear(2.0f), std::pow(2.0f, 2.2f), 1e-5f);
}

// The active space is global state. This test expects it unset at the start and must put it back
// at the end, or later tests would see converted colours.
TEST(ColorSpace, WithoutProjectSettingsColoursStayInGammaSpace)
{
    EXPECT_EQ(ColorSpace::GetActive(), ColorSpace::NoProjectSettings);
    const ColorRGBAf color(0.5f, 0.25f, 1.0f, 0.5f);
    EXPECT_EQ(GammaToActiveColorSpace(color), color);

    ColorSpace::SetActive(ColorSpace::Gamma);
    EXPECT_EQ(GammaToActiveColorSpace(color), color);

    ColorSpace::SetActive(ColorSpace::Linear);
    const ColorRGBAf linear = GammaToActiveColorSpace(color);
    EXPECT_EQ(linear.r, GammaToLinear(0.5f));
    EXPECT_EQ(linear.g, GammaToLinear(0.25f));
    EXPECT_EQ(linear.b, 1.0f);
    EXPECT_EQ(linear.a, 0.5f);  // alpha is never converted

    ColorSpace::SetActive(ColorSpace::NoProjectSettings);
    EXPECT_EQ(GammaToActiveColorSpace(color), color);
}

TEST(LinearToGamma, InvertsTheDecodingCurveAndIsExactAtTheEnds)
{
    EXPECT_EQ(LinearToGamma(0.0f), 0.0f);
    EXPECT_EQ(LinearToGamma(1.0f), 1.0f);
    EXPECT_EQ(LinearToGamma(0.002f), 0.002f * 12.92f);
    // Round trips cover the straight piece (0.01), the curve and values above 1. The tolerance
    // grows with the input, as float error does.
    for (float c : {0.01f, 0.2f, 0.5f, 0.73f, 0.999f, 1.5f, 3.0f})
        EXPECT_NEAR(LinearToGamma(GammaToLinear(c)), c, 1e-5f * c) << c;
}
