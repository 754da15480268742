// The sample normal cache answers what the heightmap answers, bit for bit, inside its window,
// on the window's edges, past them and at the map's own edges, and on an empty map.

#include "modules/terrain/data/sample_normal_cache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "modules/terrain/data/heightmap.h"
#include "modules/terrain/data/terrain_change_flags.h"

namespace {

class SilentOwner : public TerrainDataOwner {
public:
    void NotifyUsers(uint32_t) override {}
    void NotifyTreeInstanceChanged(int32_t) override {}
    int32_t OwnerInstanceId() const override { return 7; }
    const char* OwnerName() const override { return "Rough"; }
};

bool SameBits(const Vector3f& a, const Vector3f& b) { return std::memcmp(&a, &b, sizeof(Vector3f)) == 0; }

TEST(SampleNormalCacheTest, AnswersEqualTheHeightmapsInsideOnAndPastTheWindow)
{
    SilentOwner owner;
    Heightmap map(&owner);
    map.SetResolution(33);
    map.SetSize(Vector3f(40.0f, 9.0f, 30.0f));
    std::vector<float> heights(33 * 33);
    for (int32_t z = 0; z < 33; ++z)
        for (int32_t x = 0; x < 33; ++x)
            heights[size_t(z) * 33 + size_t(x)] = 0.5f + 0.4f * std::sin(float(x) * 0.7f) * std::cos(float(z * z) * 0.05f);
    map.SetHeights(0, 0, 33, 33, heights.data(), false);

    // The window of the second of four patches across, the third of four down.
    SampleNormalCache cache(map, 0.25f, 0.5f, 0.5f, 0.75f);
    const float points[][2] = {
        {0.25f, 0.5f},     {0.5f, 0.75f},  {0.37f, 0.61f}, {0.3f, 0.7f},    // inside and on the corners
        {0.2f, 0.6f},      {0.45f, 0.9f},  {0.0f, 0.0f},   {1.0f, 1.0f},    // past the window, map corners
        {-3.0f, 0.6f},     {0.4f, 7.0f},   {0.37f, 0.61f}, {0.499f, 0.51f}, // outside the map, asked again
        {std::nanf(""), 0.6f}};
    for (const auto& p : points) {
        EXPECT_TRUE(SameBits(cache.GetInterpolatedNormal(p[0], p[1]), map.GetInterpolatedNormal(p[0], p[1])))
            << p[0] << ", " << p[1];
    }

    // A window over the whole map reaches the far edge, where a cell's far corner is held.
    SampleNormalCache whole(map, 0.0f, 1.0f, 0.0f, 1.0f);
    for (const auto& p : points)
        EXPECT_TRUE(SameBits(whole.GetInterpolatedNormal(p[0], p[1]), map.GetInterpolatedNormal(p[0], p[1])));
}

// Many points at once give the heightmap's bits, from a window worked out whole (interior runs
// and the map's edge rows and columns) and from one left to single answers, for points inside,
// past the window and outside the map, in groups that mix them.
TEST(SampleNormalCacheTest, ManyPointsAtOnceGiveTheHeightmapsBits)
{
    SilentOwner owner;
    Heightmap map(&owner);
    map.SetResolution(65);
    map.SetSize(Vector3f(70.0f, 23.0f, 41.0f));
    std::vector<float> heights(65 * 65);
    for (size_t i = 0; i < heights.size(); ++i)
        heights[i] = float((i * 104729u) % 997u) / 996.0f;
    map.SetHeights(0, 0, 65, 65, heights.data(), false);
    std::vector<float> us, vs;
    uint32_t state = 3u;
    for (int i = 0; i < 400; ++i) {
        state = state * 1664525u + 1013904223u;
        us.push_back(float(state >> 8) / 16777216.0f * 1.2f - 0.1f);
        state = state * 1664525u + 1013904223u;
        vs.push_back(float(state >> 8) / 16777216.0f * 1.2f - 0.1f);
    }
    us.push_back(std::nanf(""));
    vs.push_back(1.0f);
    struct Window {
        float u0, u1, v0, v1;
        uint32_t expected;
    };
    const Window windows[] = {{0.0f, 1.0f, 0.0f, 1.0f, 100000u}, {0.3f, 0.55f, 0.1f, 0.9f, 100000u},
                              {0.0f, 1.0f, 0.0f, 1.0f, 0u}};
    for (const Window& w : windows) {
        SampleNormalCache cache(map, w.u0, w.u1, w.v0, w.v1, w.expected);
        std::vector<float> x(us.size()), y(us.size()), z(us.size());
        cache.GetInterpolatedNormals(us.data(), vs.data(), x.data(), y.data(), z.data(), uint32_t(us.size()));
        for (size_t i = 0; i < us.size(); ++i)
            EXPECT_TRUE(SameBits(Vector3f(x[i], y[i], z[i]), map.GetInterpolatedNormal(us[i], vs[i])))
                << w.u0 << ".." << w.u1 << ": " << us[i] << ", " << vs[i];
    }
}

TEST(SampleNormalCacheTest, AnEmptyMapStandsStraightUp)
{
    SilentOwner owner;
    Heightmap map(&owner);
    SampleNormalCache cache(map, 0.0f, 1.0f, 0.0f, 1.0f);
    const Vector3f n = cache.GetInterpolatedNormal(0.5f, 0.5f);
    EXPECT_TRUE(SameBits(n, Vector3f(0.0f, 1.0f, 0.0f)));
}

}  // namespace
