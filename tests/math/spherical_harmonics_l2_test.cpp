/*
 * Lighting stored as nine spherical harmonics coefficients for each of three colour channels is
 * checked, from single additions up to reflected light. The early tests fix the memory layout and
 * the arithmetic, the middle ones the order and signs of the basis functions, and the last one
 * adds a directional light and reads it back by summing coefficient times basis value.
 */
#include "math/spherical_harmonics_l2.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

SphericalHarmonicsL2 Numbered()
{
    // The values 1 to 27 are distinct and nonzero, so a skipped or misplaced coefficient shows.
    // They and their small multiples are exact in a float, which allows exact comparison.
    SphericalHarmonicsL2 harmonics;
    for (int i = 0; i < 27; ++i)
        harmonics.sh[i] = float(i + 1);
    return harmonics;
}

// The light a white diffuse surface with this normal reflects, per channel.
float Reflected(const SphericalHarmonicsL2& harmonics, int channel, float x, float y, float z)
{
    SphericalHarmonicsBasis basis;
    SphericalHarmonicsL2::EvaluateBasis({{x, y, z, 0.0f}}, basis);
    float sum = 0.0f;
    for (int k = 0; k < 9; ++k)
        sum += harmonics.Coefficient(channel, k) * basis.values[k];
    return sum;
}

TEST(SphericalHarmonicsL2Test, AmbientGoesToTheFirstCoefficientOfEachChannel)
{
    // Starting from nonzero values makes the zeros below prove that Clear reached all 27 entries.
    SphericalHarmonicsL2 harmonics = Numbered();
    harmonics.Clear();
    harmonics.AddAmbient({1.0f, 0.0f, 0.0f});
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(harmonics.sh[i], i == 0 ? 1.0f : 0.0f) << i;

    harmonics.AddAmbient({0.0f, 2.0f, 3.0f});
    EXPECT_EQ(harmonics.sh[9], 2.0f);   // green starts at 9: channel-major
    EXPECT_EQ(harmonics.sh[18], 3.0f);  // blue at 18
}

TEST(SphericalHarmonicsL2Test, AddAndAddWeightedCoverAll27Coefficients)
{
    SphericalHarmonicsL2 harmonics = Numbered();
    harmonics.AddWeighted(Numbered(), 0.0f);
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(harmonics.sh[i], float(i + 1)) << i;

    // The weight scales only the argument: 1 + 2 = 3 times the numbers here, then 4 times after
    // the plain Add.
    harmonics.AddWeighted(Numbered(), 2.0f);
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(harmonics.sh[i], 3.0f * float(i + 1)) << i;

    harmonics.Add(Numbered());
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(harmonics.sh[i], 4.0f * float(i + 1)) << i;
}

TEST(SphericalHarmonicsL2Test, BasisOfUpIsZonal)
{
    SphericalHarmonicsBasis basis;
    SphericalHarmonicsL2::EvaluateBasis({{0.0f, 0.0f, 1.0f, 0.0f}}, basis);
    // Along z only the functions that are symmetric about that axis survive, at indices 0, 2 and
    // 6. A result of -0.0f still compares equal to 0.0f.
    for (int k = 0; k < 9; ++k) {
        if (k == 0 || k == 2 || k == 6)
            EXPECT_NE(basis.values[k], 0.0f) << k;
        else
            EXPECT_EQ(basis.values[k], 0.0f) << k;
    }
    EXPECT_FLOAT_EQ(basis.values[2], 0.488603f);
    EXPECT_FLOAT_EQ(basis.values[6], 0.630784f);
    // The basis holds 12 floats for nine functions, and the last three repeat entry 8.
    for (int k = 9; k < 12; ++k)
        EXPECT_EQ(basis.values[k], basis.values[8]);
}

TEST(SphericalHarmonicsL2Test, BasisSignsFollowCondonShortley)
{
    SphericalHarmonicsBasis basis;
    const float s = 1.0f / std::sqrt(3.0f);
    SphericalHarmonicsL2::EvaluateBasis({{s, s, s, 0.0f}}, basis);
    // With equal components each product of two is 1 / 3, while 3z² - 1 and x² - y² vanish, so
    // entries 6 and 8 are 0. The negative signs fall on entries 1, 3, 5 and 7.
    const float expected[9] = {0.282095f, -0.488603f * s, 0.488603f * s, -0.488603f * s, 1.092548f / 3.0f,
                               -1.092548f / 3.0f, 0.0f, -1.092548f / 3.0f, 0.0f};
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(basis.values[k], expected[k], 1e-6f) << k;
}

TEST(SphericalHarmonicsL2Test, ScaledBasisGoesToEachChannelByItsColour)
{
    SphericalHarmonicsBasis basis;
    // The three spare entries are filled too: if they spilled past a channel's nine coefficients,
    // they would spoil the start of the next channel.
    for (int k = 0; k < 12; ++k)
        basis.values[k] = float(k + 1);
    SphericalHarmonicsL2 harmonics;
    harmonics.Clear();
    harmonics.AddScaledBasis(basis, {1.0f, 10.0f, 0.0f});
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(harmonics.Coefficient(0, k), float(k + 1));
        EXPECT_EQ(harmonics.Coefficient(1, k), 10.0f * float(k + 1));
        EXPECT_EQ(harmonics.Coefficient(2, k), 0.0f);
    }
}

TEST(SphericalHarmonicsL2Test, DirectionalLightLightsTheFacingSide)
{
    SphericalHarmonicsL2 harmonics;
    harmonics.Clear();
    harmonics.AddDirectionalLight({0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.5f});

    // The three bands add 1/4, 1/2 and 5/16 when facing the light, which is 1.0625 before dividing
    // by pi. Sideways they give 1/4 + 0 - 5/32 = 0.09375, and facing away 1/4 - 1/2 + 5/16 =
    // 0.0625.
    const float facing = Reflected(harmonics, 0, 0.0f, 0.0f, 1.0f);
    const float side = Reflected(harmonics, 0, 1.0f, 0.0f, 0.0f);
    const float away = Reflected(harmonics, 0, 0.0f, 0.0f, -1.0f);
    // A white diffuse surface facing a unit light reflects 1 / pi; band 2 overshoots a little.
    EXPECT_NEAR(facing, 1.0625f / 3.14159265f, 1e-4f);
    EXPECT_GT(facing, side);
    EXPECT_GT(side, away);
    EXPECT_LT(std::fabs(away), 0.1f * facing);
    // Symmetric around the light's axis, and scaled per channel by the colour.
    EXPECT_NEAR(side, Reflected(harmonics, 0, 0.0f, -1.0f, 0.0f), 1e-6f);
    EXPECT_NEAR(Reflected(harmonics, 2, 0.0f, 0.0f, 1.0f), 0.5f * facing, 1e-6f);
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(harmonics.Coefficient(1, k), 0.0f);
}

}  // namespace
