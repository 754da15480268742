#include "math/perlin_noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

TEST(PerlinNoiseTest, ZeroOnTheLatticeAndPeriodicIn256)
{
    for (float x : {0.0f, 1.0f, -3.0f, 255.0f, 1000.0f, -4096.0f})
        for (float y : {0.0f, 7.0f, -200.0f, 65536.0f})
            EXPECT_EQ(PerlinNoise::Noise2(x, y), 0.0f) << x << ", " << y;
    // The period holds where no mirror lies between the two points.
    for (int i = 0; i < 200; ++i) {
        const float x = 0.37f * float(i) + 0.2f;
        const float y = 0.11f * float(i) + 3.3f;
        EXPECT_NEAR(PerlinNoise::Noise2(x, y), PerlinNoise::Noise2(x + 256.0f, y + 512.0f), 1e-4f) << i;
    }
}

// The plane is mirrored about both axes, so the value carries no sign of either coordinate; a
// lookup that hashed the signed cell would give four unrelated values.
TEST(PerlinNoiseTest, EqualUnderSignFlipsOfEitherCoordinate)
{
    struct Point {
        float x, y;
    };
    const Point points[] = {{0.3f, 0.7f}, {1.5f, 2.25f}, {17.125f, 0.5f}, {200.9f, 45.45f}, {0.01f, 300.6f}};
    float largest = 0.0f;
    for (const Point& p : points) {
        const float value = PerlinNoise::Noise2(p.x, p.y);
        largest = std::max(largest, std::fabs(value));
        EXPECT_EQ(PerlinNoise::Noise2(-p.x, p.y), value) << p.x << ", " << p.y;
        EXPECT_EQ(PerlinNoise::Noise2(p.x, -p.y), value) << p.x << ", " << p.y;
        EXPECT_EQ(PerlinNoise::Noise2(-p.x, -p.y), value) << p.x << ", " << p.y;
    }
    EXPECT_GT(largest, 0.05f);
}

// Across a grid line the values meet and so do the slopes (the fade's first derivative is 0
// there), along either axis. At the mirror on 0 only the values meet: the slope turns over.
TEST(PerlinNoiseTest, ValueAndSlopeContinuousAcrossGridLines)
{
    const float step = 1.0f / 1024.0f;
    struct Crossing {
        float line, other;
        bool alongX;
        bool mirror;
    };
    const Crossing crossings[] = {{1.0f, 0.3f, true, false},  {7.0f, 2.6f, true, false},  {255.0f, 0.9f, true, false},
                                  {3.0f, 0.45f, false, false}, {42.0f, 8.8f, false, false}, {0.0f, 0.35f, true, true},
                                  {0.0f, 5.6f, false, true}};
    for (const Crossing& c : crossings) {
        auto at = [&](float t) {
            return c.alongX ? PerlinNoise::Noise2(c.line + t, c.other) : PerlinNoise::Noise2(c.other, c.line + t);
        };
        const float before = at(-step), on = at(0.0f), after = at(step);
        EXPECT_NEAR(before, on, 4.0f * step) << c.line;
        EXPECT_NEAR(after, on, 4.0f * step) << c.line;
        if (c.mirror)
            continue;
        const float slopeBefore = (on - at(-2.0f * step)) / (2.0f * step);
        const float slopeAfter = (at(2.0f * step) - on) / (2.0f * step);
        EXPECT_NEAR(slopeBefore, slopeAfter, 0.05f) << c.line << ", " << c.other;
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

namespace {

// The lanes form gives Noise2's bits for every point: fractional, on the lattice, mirrored,
// near and past the 32-bit cell limit, not finite, and in groups that mix those with ordinary
// points, for counts that leave a tail.
TEST(PerlinNoiseTest, TheLanesFormGivesNoise2sBitsEverywhere)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> xs = {0.0f,   -0.0f, 1.0f,         0.5f,          -0.25f,        255.999f, 256.0f,      -1e-30f,
                             3.7e6f, 1e9f,  2147483520.0f, 2147483648.0f, 3e9f,          1e30f,    inf,         nan,
                             -inf,   7.25f, 123.456f,     -98.7654f,     0.99999994f,   1e-40f,   16777215.0f, 8.5f};
    std::vector<float> ys = xs;
    std::reverse(ys.begin(), ys.end());
    uint32_t state = 12345u;
    for (int i = 0; i < 4000; ++i) {
        state = state * 1664525u + 1013904223u;
        const float scale = (i % 3 == 0) ? 3.0f : (i % 3 == 1 ? 300.0f : 1e5f);
        xs.push_back((float(state >> 8) / 16777216.0f - 0.5f) * scale);
        state = state * 1664525u + 1013904223u;
        ys.push_back((float(state >> 8) / 16777216.0f - 0.5f) * scale);
    }
    for (const size_t count : {xs.size(), xs.size() - 3, size_t(5), size_t(0)}) {
        std::vector<float> out(count + 1, -7.0f);
        PerlinNoise::Noise2Lanes(xs.data(), ys.data(), out.data(), uint32_t(count));
        for (size_t i = 0; i < count; ++i) {
            const float expected = PerlinNoise::Noise2(xs[i], ys[i]);
            EXPECT_EQ(std::memcmp(&out[i], &expected, sizeof(float)), 0) << xs[i] << ", " << ys[i];
        }
        EXPECT_EQ(out[count], -7.0f);
    }
}

}  // namespace
