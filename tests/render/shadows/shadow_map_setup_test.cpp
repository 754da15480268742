// Shadow map sizes by light kind, resolution and device limits (the custom resolution clamp
// with its warning), the cascade splits, and the render job counts.

#include <gtest/gtest.h>

#include "render/shadows/shadow_culling_context.h"
#include "render/shadows/shadow_map_setup.h"
#include "tests/support/report_capture.h"

namespace {

// Plain integers, since the functions under test take the light kind as int32_t. The size test
// also passes 3, a kind with no constant here.
constexpr int32_t Spot = 0;
constexpr int32_t Directional = 1;
constexpr int32_t Point = 2;

// Sets just the pixel size, the part of the context that these size tests vary; everything else
// keeps its default.
ShadowCullingContext ContextOf(float width, float height)
{
    ShadowCullingContext context;
    context.pixelWidth = width;
    context.pixelHeight = height;
    return context;
}

TEST(ShadowMapSetupTest, NextPowerOfTwoKeepsZeroAndPowers)
{
    // The last row rounds up to 1 << 31, the highest power of two that 32 bits can hold. Zero has
    // to stay zero instead of becoming 1.
    const uint32_t cases[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {1000, 1024}, {1024, 1024}, {100000, 131072},
                                 {(1u << 30) + 1, 1u << 31}};
    for (const auto& c : cases)
        EXPECT_EQ(NextPowerOfTwo(c[0]), c[1]) << c[0];
}

TEST(ShadowMapSetupTest, SizesFollowTheKindTheShiftAndTheLimits)
{
    const ShadowCullingContext screen = ContextOf(1280, 720);
    // The first value is measured against LargerMapsThreshold and decides whether spot and point
    // lights may use larger maps. The second caps ordinary textures and the third cube maps, as
    // the rows using tiny show: 1024 for directional, 256 for point.
    const ShadowMapLimits small{0, 16384, 16384};
    const ShadowMapLimits large{ShadowMapConstants::LargerMapsThreshold, 16384, 16384};
    const ShadowMapLimits tiny{ShadowMapConstants::LargerMapsThreshold, 1024, 256};
    struct Case {
        const char* name;
        int32_t kind;
        Vector2f fraction;
        int32_t shift;
        const ShadowMapLimits* limits;
        int32_t size;
    };
    // Every step of the shift halves the size: 2048 becomes 1024 at shift 1. At shift 10 it would
    // be 2, so the floor of 32 takes over; spot and point lights have a lower floor, 16.
    const Case cases[] = {
        {"directional, full", Directional, {1, 1}, 0, &small, 2048},
        {"directional, shifted", Directional, {1, 1}, 1, &small, 1024},
        {"directional, device limit", Directional, {1, 1}, 0, &tiny, 1024},
        {"directional, floor", Directional, {1, 1}, 10, &small, 32},
        {"spot, half the screen", Spot, {0.5f, 0.5f}, 0, &small, 1024},
        {"spot, larger maps", Spot, {1, 1}, 0, &large, 2048},
        {"spot, floor", Spot, {0.001f, 0.001f}, 0, &small, 16},
        {"point, limit 512", Point, {1, 1}, 0, &small, 512},
        {"point, larger maps", Point, {1, 1}, 0, &large, 1024},
        {"point, cube size", Point, {1, 1}, 0, &tiny, 256},
        {"point, floor", Point, {0.001f, 0.001f}, 3, &small, 16},
        {"area", 3, {1, 1}, 0, &small, ShadowMapConstants::OtherKindSize},
    };
    // The -1 stands for no custom resolution, so the size comes from the screen, the fraction and
    // the shift.
    for (const Case& c : cases)
        EXPECT_EQ(ComputeShadowMapSize(screen, c.kind, c.fraction, c.shift, -1, *c.limits), c.size) << c.name;
}

// A custom resolution replaces the computed size: 1000 rounds up to 1024 even though the first
// call passes a shift of 3, and rounding up alone raises no warning.
TEST(ShadowMapSetupTest, ACustomResolutionIsItsPowerOfTwoWithinTheDeviceAndWarnsWhenClamped)
{
    const ShadowCullingContext screen = ContextOf(1280, 720);
    const ShadowMapLimits device{0, 16384, 8192};
    ReportCapture capture;
    EXPECT_EQ(ComputeShadowMapSize(screen, Directional, {1, 1}, 3, 1000, device, "Sun", 7), 1024);
    // 1000 rounds to 1024, which exceeds the 512 limit, so the result is clamped and the first
    // report appears.
    EXPECT_EQ(ComputeShadowMapSize(screen, Spot, {1, 1}, 0, 1000, ShadowMapLimits{0, 512, 512}, "Lamp", 8), 512);
    EXPECT_EQ(capture.Count(), 1u);
    EXPECT_EQ(ComputeShadowMapSize(screen, Directional, {1, 1}, 0, 100000, device, "Sun", 7), 16384);
    // 100000 rounds to 131072. The directional light above is cut to the texture limit, 16384,
    // while the point light is cut to the cube limit, 8192.
    EXPECT_EQ(ComputeShadowMapSize(screen, Point, {1, 1}, 0, 100000, device, "Bulb", 9), 8192);
    // An assertion, not an expectation, because the lines below read the last report and need one
    // to exist.
    ASSERT_EQ(capture.Count(), 3u);
    EXPECT_NE(capture.Reports().back().text.find("Bulb"), std::string::npos);
    EXPECT_EQ(capture.Reports().back().context, 9);
}

TEST(ShadowMapSetupTest, ResolutionLevelsAndCascadeCountsAreClamped)
{
    // -1 on the light means that the quality level in the second argument applies; any other value
    // wins over it. Whichever is chosen is clamped to 0 to 3, so 7 gives 3 and a quality of -5
    // gives 0.
    EXPECT_EQ(GetLightShadowResolution(-1, 2), 2);
    EXPECT_EQ(GetLightShadowResolution(1, 3), 1);
    EXPECT_EQ(GetLightShadowResolution(7, 0), 3);
    EXPECT_EQ(GetLightShadowResolution(-1, -5), 0);
    for (int32_t count : {1, 2, 4})
        EXPECT_EQ(SanitizeCascadeCount(count), count);
    // Unsupported counts fall back to a single cascade instead of the nearest supported one: 3
    // gives 1, not 2.
    for (int32_t count : {0, 3, 5, -1, 1000})
        EXPECT_EQ(SanitizeCascadeCount(count), 1) << count;
}

// Four cascades have five boundaries, so both arrays need count + 1 elements. A boundary is near +
// fraction * (far - near): with 1 and 41, the fraction 0.25 gives 1 + 10 = 11.
TEST(ShadowMapSetupTest, CascadeSplitsFollowTheQualityFractions)
{
    float fractions[5] = {};
    float distances[5] = {};
    ComputeCascadeSplits(fractions, 4, 1.0f, 41.0f, distances, 0.5f, Vector3f(0.1f, 0.25f, 0.5f));
    const float expected[5] = {1.0f, 5.0f, 11.0f, 21.0f, 41.0f};
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(distances[i], expected[i]) << i;
    EXPECT_FLOAT_EQ(fractions[4], 1.0f);

    // Two cascades take their split from the single fraction and not from the vector: a third of
    // 30 is 10.
    ComputeCascadeSplits(fractions, 2, 0.0f, 30.0f, distances, 1.0f / 3.0f, Vector3f());
    EXPECT_FLOAT_EQ(distances[1], 10.0f);
    EXPECT_FLOAT_EQ(distances[2], 30.0f);

    // Splits out of order or out of range never give a negative slice.
    ComputeCascadeSplits(fractions, 4, 0.0f, 10.0f, distances, 0.0f, Vector3f(0.6f, 0.2f, 7.0f));
    for (int32_t i = 1; i <= 4; ++i)
        EXPECT_GE(distances[i], distances[i - 1]) << i;
    EXPECT_FLOAT_EQ(distances[4], 10.0f);
}

// The point rows give 1, 2, 3 or 6 jobs, numbers that divide the six faces evenly: 800 casters on
// 4 workers get 3 jobs, not 4. Other lights go up to 8 jobs in these rows, and even zero casters
// yield one job.
TEST(ShadowMapSetupTest, RenderJobCounts)
{
    struct Case {
        bool point;
        int32_t casters;
        int32_t workers;
        int32_t jobs;
    };
    const Case cases[] = {
        {true, 300, 4, 2}, {true, 800, 8, 6}, {true, 800, 4, 3}, {true, 200, 8, 1}, {true, 300, 1, 1},
        {true, 500, 2, 2}, {false, 100, 8, 1}, {false, 1000, 4, 4}, {false, 1000, 16, 8}, {false, 0, 4, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetShadowRenderJobCount(c.point, c.casters, c.workers), c.jobs)
            << c.point << " " << c.casters << " " << c.workers;
}

}  // namespace

namespace {

TEST(ShadowMapSetupTest, LayoutsFollowTheLightKindAndTheDevicesFormats)
{
    struct Case {
        const char* name;
        int32_t kind;
        int32_t cascades;
        ShadowFormatCaps caps;
        bool made;
        int32_t format;
        int32_t height;
        uint8_t cube;
    };
    // Read by position, the caps are the shadow flag, the cube flag, native comparison, entry 62,
    // then 76, 74 and 77. Format 0 needs both the cube flag and entry 62; with either missing, the
    // last three are tried in that order. The shadow flag is required for point lights, while a
    // spot light gets a map without it.
    const Case cases[] = {
        {"point, cube flag and entry 62", Point, 1, {1, 1, 0, 1, 1, 1, 1}, true, 0, 512, 1},
        {"point, entry 62 without the flag", Point, 1, {1, 0, 0, 1, 0, 1, 1}, true, 12, 512, 1},
        {"point, flag without entry 62", Point, 1, {1, 1, 0, 0, 1, 1, 1}, true, 14, 512, 1},
        {"point, 76 first", Point, 1, {1, 0, 0, 0, 1, 1, 1}, true, 14, 512, 1},
        {"point, then 74", Point, 1, {1, 0, 0, 0, 0, 1, 1}, true, 12, 512, 1},
        {"point, then 77", Point, 1, {1, 0, 0, 0, 0, 0, 1}, true, 15, 512, 1},
        {"point, no cube format", Point, 1, {1, 0, 1, 0, 0, 0, 0}, false, 0, 0, 0},
        {"point, no shadow flag", Point, 1, {0, 1, 1, 1, 1, 1, 1}, false, 0, 0, 0},
        {"spot, native comparison", Spot, 1, {0, 0, 1, 0, 0, 0, 0}, true, 3, 512, 0},
        {"spot, no native comparison", Spot, 1, {1, 1, 0, 1, 1, 1, 1}, true, 1, 512, 0},
        {"directional, two cascades", Directional, 2, {0, 0, 1, 0, 0, 0, 0}, true, 3, 256, 0},
        {"directional, four cascades", Directional, 4, {0, 0, 1, 0, 0, 0, 0}, true, 3, 512, 0},
    };
    for (const Case& c : cases) {
        ShadowMapLayout layout;
        ASSERT_EQ(ChooseShadowMapLayout(c.kind, 512, c.cascades, c.caps, layout), c.made) << c.name;
        // A refused layout has no contents to compare, so the format, height and cube values in
        // those rows are mere fillers.
        if (!c.made)
            continue;
        EXPECT_EQ(layout.width, 512) << c.name;
        EXPECT_EQ(layout.height, c.height) << c.name;
        EXPECT_EQ(layout.format, c.format) << c.name;
        EXPECT_EQ(layout.cube, c.cube) << c.name;
    }
}

}  // namespace
