#include "math/perlin_noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

TEST(PerlinNoiseTest, ZeroOnTheLatticeAndPeriodicIn256)
{
    for (float x : {0.0f, 1.0f, -3.0f, 255.0f, 1000.0f})
        for (float y : {0.0f, 7.0f, -200.0f})
            EXPECT_EQ(PerlinNoise::Noise2(x, y), 0.0f) << x << ", " << y;
    for (int i = 0; i < 200; ++i) {
        const float x = 0.37f * float(i) - 20.0f;
        const float y = 0.11f * float(i) + 3.3f;
        EXPECT_NEAR(PerlinNoise::Noise2(x, y), PerlinNoise::Noise2(x + 256.0f, y - 512.0f), 1e-4f) << i;
    }
}

TEST(PerlinNoiseTest, ContinuousAcrossCellsAndNotConstant)
{
    float previous = PerlinNoise::Noise2(0.0f, 0.5f);
    float largest = 0.0f;
    for (int i = 1; i <= 4000; ++i) {
        const float value = PerlinNoise::Noise2(float(i) * 0.001f, 0.5f);
        EXPECT_LT(std::fabs(value - previous), 0.01f) << i;
        EXPECT_LE(std::fabs(value), 1.0f);
        largest = std::max(largest, std::fabs(value));
        previous = value;
    }
    EXPECT_GT(largest, 0.1f);
}

TEST(PerlinNoiseTest, HugeAndNonFiniteCoordinatesStayInsideTheTable)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    for (float x : {1e30f, -1e30f, nan, infinity, -infinity}) {
        const float value = PerlinNoise::Noise2(x, 0.25f);
        EXPECT_TRUE(std::isnan(value) || std::fabs(value) <= 1.0f) << x;
    }
}

}  // namespace
