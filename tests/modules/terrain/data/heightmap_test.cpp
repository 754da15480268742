// The heightmap: sizes from requests, sample quantisation, interpolation, patch errors and
// bounds, delayed refreshes, load validation, clipped rectangles, heights across terrain edges
// and the physics height field kept in step with the samples.

#include "modules/terrain/data/heightmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/services/height_field_user.h"
#include "modules/terrain/data/terrain_change_flags.h"
#include "tests/modules/terrain/data/recording_physics.h"
#include "tests/support/report_capture.h"

namespace {

// A stored sample s reads back as s / N, so tests write k / N to get exactly the integer k into
// the map.
constexpr float N = Heightmap::SampleNormaliser;

class RecordingOwner : public TerrainDataOwner {
public:
    void NotifyUsers(uint32_t changeMask) override { masks.push_back(changeMask); }
    void NotifyTreeInstanceChanged(int32_t) override {}
    int32_t OwnerInstanceId() const override { return 42; }
    const char* OwnerName() const override { return "Hills"; }
    std::vector<uint32_t> masks;
};

// Stores the force argument of each refresh, so the length of calls is the number of refreshes.
class RecordingUser : public HeightFieldUser {
public:
    void RefreshShape(bool force) override { calls.push_back(force); }
    std::vector<bool> calls;
};

// A 33 x 33 map (levels 1) of zeros.
struct SmallMap {
    // Must precede map, which takes its address and notifies it from SetResolution inside the
    // constructor.
    RecordingOwner owner;
    Heightmap map{&owner};
    SmallMap()
    {
        map.SetResolution(33);
        // Forgets the mask sent by SetResolution, so tests can compare masks with exactly what
        // they caused.
        owner.masks.clear();
    }
    void Set(int32_t x, int32_t z, float normalised) { map.SetHeights(x, z, 1, 1, &normalised, false); }
};

TEST(HeightmapSizes, ResolutionFollowsTheRequestByPowersOfTwo)
{
    // The rule is not the nearest size: 50 goes down to 33 although 65 is closer, and 600 goes up
    // to 1025 although 513 is closer. Requests that are too small or negative end at 33, huge ones
    // at 8193.
    const struct {
        int32_t requested;
        int32_t resolution;
    } cases[] = {{0, 33},    {17, 33},     {33, 33},     {50, 33},      {51, 65},       {65, 65},
                 {513, 513}, {600, 1025},  {4097, 4097}, {-5, 33},      {1 << 30, 8193}};
    for (const auto& c : cases)
        EXPECT_EQ(Heightmap::ResolutionForRequest(c.requested), c.resolution) << c.requested;
}

TEST(HeightmapSizes, SetResolutionZeroesEverythingAndCountsPatchesOverEveryLevel)
{
    RecordingOwner owner;
    Heightmap map(&owner);
    map.SetResolution(65);
    ASSERT_EQ(map.GetWidth(), 65);
    ASSERT_EQ(map.GetLevels(), 2);
    // A side of 65 is 4 patches of 16 cells plus the closing sample: 16 patches at level 0, 4 at
    // level 1 and 1 at level 2. Bounds take two floats per patch, hence 42 below.
    EXPECT_EQ(map.GetPatchCount(), (64 - 1) / 3);  // (4^3 - 1) / 3 = 21
    EXPECT_EQ(map.Samples().Size(), 65u * 65u);
    EXPECT_EQ(map.PatchErrors().Size(), 21u);
    EXPECT_EQ(map.PatchBoundsArray().Size(), 42u);
    for (int16_t s : map.Samples())
        ASSERT_EQ(s, 0);
    for (float e : map.PatchErrors())
        ASSERT_EQ(e, 0.0f);
    for (float b : map.PatchBoundsArray())
        ASSERT_EQ(b, 0.0f);
    EXPECT_EQ(owner.masks, std::vector<uint32_t>{TerrainChangeFlags::HeightsChanged});
    // The root patch is last.
    EXPECT_EQ(map.PatchIndex(0, 0, 2), 20);
    // Levels are stored finest first, each row by row: level 1 starts after the 16 patches of
    // level 0, and patch (1, 1) of its 2 x 2 is entry 1 * 2 + 1 = 3.
    EXPECT_EQ(map.PatchIndex(1, 1, 1), 16 + 3);
}

TEST(HeightmapSamples, SetHeightsQuantisesClampsAndReadsBackNormalised)
{
    // Values round to the nearest sample, so 100.4 gives 100 and 100.6 gives 101. Anything below
    // zero and NaN become 0, and values too large, infinity included, stop at 32766.
    const struct {
        float normalised;
        int16_t stored;
    } cases[] = {{32765.5f / N, 32766}, {2.0f, 32766},  {-0.25f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0},
                 {100.4f / N, 100},     {100.6f / N, 101}, {std::numeric_limits<float>::infinity(), 32766}};
    SmallMap m;
    for (const auto& c : cases) {
        m.Set(3, 4, c.normalised);
        // Samples are stored x first, at x * 33 + z, so x 3, z 4 is entry 103.
        EXPECT_EQ(m.map.Samples()[3 * 33 + 4], c.stored) << c.normalised;
        float back = -1.0f;
        m.map.GetHeights(3, 4, 1, 1, &back);
        EXPECT_EQ(back, float(c.stored) / N);
    }
}

TEST(HeightmapSamples, InterpolationReadsTheLastSampleAndAgreesOnTheDiagonal)
{
    SmallMap m;
    m.map.SetSize(Vector3f(32.0f, 100.0f, 32.0f));
    m.Set(32, 32, 0.5f);
    // At u = v = 1 there is no cell beyond the last sample, so the lookup has to stay inside the
    // last cell.
    EXPECT_FLOAT_EQ(m.map.GetInterpolatedHeight(1.0f, 1.0f), m.map.GetHeight(32, 32));
    // A cell with four different corners; on its diagonal tx = tz both formulas give the
    // straight line between (ix, iz) and (ix + 1, iz + 1).
    m.Set(10, 10, 0.1f);
    m.Set(11, 10, 0.7f);
    m.Set(10, 11, 0.3f);
    m.Set(11, 11, 0.2f);
    // With 32 cells a side this point is in cell 10, a quarter of the way across on both axes.
    float u = (10.0f + 0.25f) / 32.0f;
    float h00 = m.map.GetHeight(10, 10), h11 = m.map.GetHeight(11, 11);
    EXPECT_NEAR(m.map.GetInterpolatedHeight(u, u), h00 + (h11 - h00) * 0.25f, 1e-3f);
    // The nudge is 0.000032 of a cell. The steepest edge here rises about 60 units per cell, so
    // the height may move by about 0.002, which the wider tolerance below allows for.
    float nudged = m.map.GetInterpolatedHeight(u + 1e-6f, u);  // the other triangle, next to it
    EXPECT_NEAR(nudged, h00 + (h11 - h00) * 0.25f, 1e-2f);
    // Outside the map and not finite: held on the edge, never out of bounds.
    EXPECT_FLOAT_EQ(m.map.GetInterpolatedHeight(std::numeric_limits<float>::quiet_NaN(), -3.0f), m.map.GetHeight(0, 0));
}

// Many points at once give the single query's bits: inside cells, on the last row and column
// (whose far corners are held), outside the map and not finite, on maps of every shape the
// lanes read two samples a column from, on a map too small for them and on an unfilled one.
TEST(HeightmapSamples, HeightsOfManyPointsAreTheSingleQuerysBits)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // us[i] and vs[i] form one point, so an edge case added to one list needs its partner at the
    // same position in the other.
    std::vector<float> us = {0.0f, 1.0f, 1.0f, 0.0f, 0.5f, 0.999999f, -2.0f, 3.0f, nan, 0.25f, 1.0f, 0.0f};
    std::vector<float> vs = {0.0f, 1.0f, 0.0f, 1.0f, 0.5f, 1.0f, 0.3f, nan, 0.7f, -0.0f, 0.99999994f, 0.6f};
    // A fixed seed gives the same points on every run, so a failure can be repeated.
    uint32_t state = 5u;
    for (int i = 0; i < 300; ++i) {
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits convert to float exactly; scaling spreads the points over -0.1 to 1.1,
        // so some fall outside the map on either side.
        us.push_back(float(state >> 8) / 16777216.0f * 1.2f - 0.1f);
        state = state * 1664525u + 1013904223u;
        vs.push_back(float(state >> 8) / 16777216.0f * 1.2f - 0.1f);
    }
    // Resolution 0 skips the set-up below and leaves the map without samples; both queries must
    // still agree there.
    for (const int32_t resolution : {0, 33, 65}) {
        RecordingOwner owner;
        Heightmap map(&owner);
        if (resolution != 0) {
            map.SetResolution(resolution);
            map.SetSize(Vector3f(50.0f, 37.0f, 20.0f));
            std::vector<float> heights(size_t(resolution) * size_t(resolution));
            for (size_t i = 0; i < heights.size(); ++i)
                heights[i] = float((i * 7919u) % 1000u) / 999.0f;
            map.SetHeights(0, 0, resolution, resolution, heights.data(), false);
        }
        std::vector<float> out(us.size());
        map.GetInterpolatedHeights(us.data(), vs.data(), out.data(), uint32_t(us.size()));
        for (size_t i = 0; i < us.size(); ++i) {
            const float expected = map.GetInterpolatedHeight(us[i], vs[i]);
            // Comparing bytes tells -0 from 0 and lets a NaN match an identical NaN, neither of
            // which == would do.
            EXPECT_EQ(std::memcmp(&out[i], &expected, sizeof(float)), 0) << resolution << ": " << us[i] << ", " << vs[i];
        }
    }
}

TEST(HeightmapSamples, TheNormalOfATiltedPlaneIsExact)
{
    RecordingOwner owner;
    Heightmap map(&owner);
    map.SetResolution(33);
    map.SetSize(Vector3f(32.0f, N / 100.0f, 32.0f));  // one sample step of height 1 per 100 samples
    // Rectangles passed to SetHeights are ordered z * width + x, the transpose of the x * 33 + z
    // order inside Samples().
    std::vector<float> values(33 * 33);
    for (int32_t z = 0; z < 33; ++z)
        for (int32_t x = 0; x < 33; ++x)
            values[z * 33 + x] = float(x * 100) / N;  // height rises by 1 world unit per sample along x
    map.SetHeights(0, 0, 33, 33, values.data(), false);
    // The middle of the map is sample 16, well away from the borders. A rise of 1 per unit along x
    // gives the direction (-1, 1, 0), which normalises to the values below and leans 45 degrees.
    Vector3f n = map.GetInterpolatedNormal(0.5f, 0.5f);
    EXPECT_NEAR(n.x, -1.0f / std::sqrt(2.0f), 1e-4f);
    EXPECT_NEAR(n.y, 1.0f / std::sqrt(2.0f), 1e-4f);
    EXPECT_NEAR(n.z, 0.0f, 1e-5f);
    EXPECT_NEAR(map.GetSteepness(0.5f, 0.5f), 45.0f, 1e-2f);
}

TEST(HeightmapPatches, AFlatMapHasNoErrorAndMinimumBoxes)
{
    SmallMap m;
    // A level other than zero shows that the minimum box height depends on the range within a
    // patch and not on the height itself.
    std::vector<float> values(33 * 33, 0.25f);
    m.map.SetHeights(0, 0, 33, 33, values.data(), false);
    for (float e : m.map.PatchErrors())
        EXPECT_EQ(e, 0.0f);
    // Levels 0 and 1 are all that a 33 map has: four patches, then the root.
    for (int32_t level = 0; level <= 1; ++level) {
        int32_t n = Heightmap::PatchesPerSide(1, level);
        for (int32_t pz = 0; pz < n; ++pz)
            for (int32_t px = 0; px < n; ++px)
                EXPECT_EQ(m.map.GetPatchBounds(px, pz, level).extents.y, Heightmap::MinimumBoxHalfHeight);
    }
}

TEST(HeightmapPatches, ARaisedOddSampleIsTheErrorOfEveryLevelAboveTheFinest)
{
    RecordingOwner owner;
    Heightmap map(&owner);
    map.SetResolution(65);  // levels 2
    // A whole number of sample steps, so quantisation adds nothing to the expected error.
    const float k = 1234.0f;
    float value = k / N;
    // Both 21 and 37 are odd, so no grid of step 2 or 4 contains this sample. The coarser surfaces
    // pass through zeros around it and miss it by its full height.
    map.SetHeights(21, 37, 1, 1, &value, false);
    // The first 16 entries are level 0, which uses every sample and so cannot deviate from them.
    for (int32_t index = 0; index < 16; ++index)
        EXPECT_EQ(map.PatchErrors()[uint32_t(index)], 0.0f);
    // Level-1 patches span 32 cells: 21 / 32 = 0 and 37 / 32 = 1.
    EXPECT_FLOAT_EQ(map.GetPatchError(0, 1, 1), k / N);  // level-1 patch holding x 21, z 37
    EXPECT_EQ(map.GetPatchError(0, 0, 1), 0.0f);
    EXPECT_FLOAT_EQ(map.GetPatchError(0, 0, 2), k / N);
    // Level-0 patches span 16 cells: 21 / 16 = 1 and 37 / 16 = 2. The box reaches from 0 to k / N,
    // so its centre is at half that.
    AABB box = map.GetPatchBounds(1, 2, 0);
    EXPECT_FLOAT_EQ(box.center.y * 2.0f, k / N);
}

// The patch rule evaluated sample by sample: the bilinear surface of the level's grid cell
// (the cell before on the patch's far row and column), largest difference over N.
float ReferencePatchError(const Heightmap& map, int32_t px, int32_t pz, int32_t level)
{
    if (level == 0)
        return 0.0f;
    // Distance in samples between neighbouring grid points of this level; a patch is 16 such steps
    // wide.
    const int32_t s = 1 << level;
    const int16_t* samples = map.Samples().Data();
    auto at = [&](int32_t x, int32_t z) { return float(samples[size_t(x) * size_t(map.GetHeight()) + size_t(z)]); };
    float largest = 0.0f;
    // The end is included because neighbouring patches share their border samples.
    for (int32_t x = 16 * s * px; x <= 16 * s * (px + 1); ++x) {
        for (int32_t z = 16 * s * pz; z <= 16 * s * (pz + 1); ++z) {
            int32_t x0 = x - x % s, z0 = z - z % s;
            // On the far border x % s is 0, so x0 would start a cell outside the patch, and at the
            // map's edge x0 + s would read past the samples. Stepping back keeps the cell inside:
            // with s = 2 and px = 0, x = 32 uses x0 = 30 and a = 1.
            if (x == 16 * s * (px + 1))
                x0 = x - s;
            if (z == 16 * s * (pz + 1))
                z0 = z - s;
            // Doubles keep the reference's own rounding well below the 1e-6 tolerance it is
            // compared with.
            const double a = double(x - x0) / s, b = double(z - z0) / s;
            const double surface = at(x0, z0) * (1 - a) * (1 - b) + at(x0 + s, z0) * a * (1 - b) +
                                   at(x0, z0 + s) * (1 - a) * b + at(x0 + s, z0 + s) * a * b;
            largest = std::max(largest, float(std::fabs(at(x, z) - surface)));
        }
    }
    return largest / N;
}

TEST(HeightmapPatches, TheRowSweepAgreesWithThePatchRuleOnRoughMaps)
{
    RecordingOwner owner;
    Heightmap map(&owner);
    map.SetResolution(257);  // levels 4
    const int32_t side = map.GetWidth();
    std::vector<float> values(size_t(side) * size_t(side));
    uint32_t state = 12345;
    for (float& value : values) {
        state = state * 1664525u + 1013904223u;
        value = float(state >> 8) / float(1u << 24);
    }
    // Compares every patch error of every level with the reference, then the stored minimum and
    // maximum of each level-0 patch with a direct scan. It runs after each kind of write, so
    // patches a partial update should have touched but did not show up too.
    auto check = [&](const char* what) {
        SCOPED_TRACE(what);
        for (int32_t level = 0; level <= map.GetLevels(); ++level) {
            const int32_t n = 1 << (map.GetLevels() - level);
            for (int32_t pz = 0; pz < n; ++pz)
                for (int32_t px = 0; px < n; ++px)
                    ASSERT_NEAR(map.GetPatchError(px, pz, level), ReferencePatchError(map, px, pz, level), 1e-6f)
                        << "level " << level << " patch " << px << ", " << pz;
        }
        const int16_t* samples = map.Samples().Data();
        for (int32_t pz = 0; pz < 16; ++pz) {
            for (int32_t px = 0; px < 16; ++px) {
                // Both start values lie outside the 16-bit range, so the first sample replaces
                // them.
                int32_t low = 1 << 20, high = -(1 << 20);
                for (int32_t x = 16 * px; x <= 16 * px + 16; ++x)
                    for (int32_t z = 16 * pz; z <= 16 * pz + 16; ++z) {
                        low = std::min<int32_t>(low, samples[size_t(x) * size_t(side) + size_t(z)]);
                        high = std::max<int32_t>(high, samples[size_t(x) * size_t(side) + size_t(z)]);
                    }
                // Bounds are stored as pairs, minimum then maximum, hence the factor 2.
                const uint32_t index = 2 * uint32_t(pz * 16 + px);
                // Exact equality is possible because both sides divide the same integer by N.
                ASSERT_EQ(map.PatchBoundsArray()[index], float(low) / N) << px << ", " << pz;
                ASSERT_EQ(map.PatchBoundsArray()[index + 1], float(high) / N) << px << ", " << pz;
            }
        }
    };
    map.SetHeights(0, 0, side, side, values.data(), false);
    check("whole map");
    // A block in the middle: only the patches it reaches are swept again.
    std::vector<float> bump(40 * 23, 0.9f);
    // Covers x 70 to 92 and z 131 to 170, so it crosses level-0 patch borders at x 80, z 144 and z
    // 160 and has to refresh patches on both sides of them.
    map.SetHeights(70, 131, 23, 40, bump.data(), false);
    check("partial block");
    map.SetHeights(3, 200, 23, 40, bump.data(), true);
    DynamicArray<int32_t> refreshed(Label68);
    // Has to come before the check: until then the errors of the patches reached hold the pending
    // mark instead of a value.
    map.ApplyDelayedPatchErrors(refreshed);
    check("delayed block");
}

TEST(HeightmapPatches, DelayedHeightsArePendingUntilAppliedOnce)
{
    SmallMap m;
    float value = 0.5f;
    m.map.SetHeights(20, 20, 1, 1, &value, true);
    EXPECT_EQ(m.owner.masks, std::vector<uint32_t>{TerrainChangeFlags::DelayedHeightsChanged});
    std::vector<int32_t> pending;
    // Collected in index order, which is also the order in which ApplyDelayedPatchErrors must list
    // the patches it refreshed.
    for (uint32_t i = 0; i < m.map.PatchErrors().Size(); ++i)
        if (m.map.PatchErrors()[i] == Heightmap::PendingErrorMark)
            pending.push_back(int32_t(i));
    ASSERT_FALSE(pending.empty());
    // Bounds are never delayed.
    EXPECT_FLOAT_EQ(m.map.GetPatchBounds(0, 0, 1).center.y * 2.0f, 0.5f);
    // On the step-2 grid the surface falls from 0.5 at x 20 to 0 at x 22, so at x 21 it is 0.25
    // above the stored 0. That is the error expected below.
    DynamicArray<int32_t> refreshed(Label68);
    m.map.ApplyDelayedPatchErrors(refreshed);
    EXPECT_EQ(std::vector<int32_t>(refreshed.begin(), refreshed.end()), pending);
    // The raised sample is a corner of the coarser grid: its neighbours between corners miss by half.
    EXPECT_FLOAT_EQ(m.map.GetPatchError(0, 0, 1), 0.25f);
    // No marks are left, so the second call finds nothing to do and also empties the list filled
    // by the first.
    m.map.ApplyDelayedPatchErrors(refreshed);
    EXPECT_EQ(refreshed.Size(), 0u);
}

TEST(HeightmapLoad, ValidationCorrectsSizesKeepsGoodPatchesAndRecomputesBadOnes)
{
    RecordingOwner owner;
    Heightmap map(&owner);
    // Sizes follow from the levels alone: 16 * 2 + 1 = 33 replaces the deliberately wrong 10 and
    // 99 set here.
    map.StoredLevels() = 1;
    map.StoredWidth() = 10;
    map.StoredHeight() = 99;
    map.Samples().ResizeZeroFilled(33 * 33, Label62);
    // An odd position, so once errors are recomputed the root patch, entry 4, must show 500 / N.
    map.Samples()[17 * 33 + 17] = 500;
    map.PatchErrors().ResizeZeroFilled(5, Label62);
    map.PatchBoundsArray().ResizeZeroFilled(10, Label62);
    // No computation from these samples could give 7, so finding it afterwards proves that the
    // stored errors were not recomputed.
    map.PatchErrors()[4] = 7.0f;  // stored, right counts: kept as it is
    map.ValidateAfterLoad();
    EXPECT_EQ(map.GetWidth(), 33);
    EXPECT_EQ(map.GetHeight(), 33);
    EXPECT_EQ(map.PatchErrors()[4], 7.0f);

    map.PatchErrors().Resize(3);  // wrong count: every patch recomputed
    map.ValidateAfterLoad();
    EXPECT_EQ(map.PatchErrors().Size(), 5u);
    EXPECT_FLOAT_EQ(map.PatchErrors()[4], 500.0f / N);

    map.Samples().Resize(12);  // wrong sample count: zeros
    map.ValidateAfterLoad();
    EXPECT_EQ(map.Samples().Size(), 33u * 33u);
    EXPECT_EQ(map.Samples()[17 * 33 + 17], 0);
}

TEST(HeightmapLoad, LevelsOutsideTheRangeBecomeAFlatSmallMapWithOneError)
{
    // The largest side, 8193, is 16 * 2^9 + 1, so 10 is the first level count too high. A value
    // like 40 cannot even be used to shift a 32-bit size, so the range has to be checked before
    // any size is derived.
    for (int32_t levels : {0, -3, 10, 40}) {
        RecordingOwner owner;
        Heightmap map(&owner);
        map.StoredLevels() = levels;
        map.Samples().ResizeZeroFilled(7, Label62);
        ReportCapture reports;
        map.ValidateAfterLoad();
        EXPECT_EQ(map.GetWidth(), 33) << levels;
        EXPECT_EQ(map.Samples().Size(), 33u * 33u);
        EXPECT_EQ(map.PatchErrors().Size(), 5u);
        ASSERT_EQ(reports.Count(), 1u);
        // The single report has to name the owner and the rejected level count, and carry the
        // owner's instance id as its context.
        EXPECT_EQ(reports.CountContaining({"Hills", std::to_string(levels).c_str()}), 1u);
        EXPECT_EQ(reports.Reports()[0].context, 42);
    }
}

TEST(HeightmapRectangles, RectanglesAreClippedToTheMap)
{
    SmallMap m;
    std::vector<float> values(4 * 4, 0.5f);
    // Negative base: only the inside corner is written, nothing before the array.
    m.map.SetHeights(-2, -2, 4, 4, values.data(), false);
    // The rectangle covers -2 to 1 on both axes, so samples 0 and 1 are written and 2 is not. 0.5
    // is stored as 16383.
    EXPECT_EQ(m.map.Samples()[0], 16383);
    EXPECT_EQ(m.map.Samples()[1 * 33 + 1], 16383);
    EXPECT_EQ(m.map.Samples()[2 * 33 + 0], 0);
    // z past the end does not wrap into the next column.
    m.map.SetHeights(5, 31, 1, 4, values.data(), false);
    // Of z 31 to 34 the last two are outside. Unclipped, z 33 would be entry 5 * 33 + 33, which is
    // entry 0 of column 6.
    EXPECT_EQ(m.map.Samples()[5 * 33 + 32], 16383);
    EXPECT_EQ(m.map.Samples()[6 * 33 + 0], 0);
    EXPECT_EQ(m.map.Samples()[6 * 33 + 1], 0);
    // Reading: entries outside stay as they were.
    std::vector<float> out(9, -1.0f);
    m.map.GetHeights(-1, -1, 3, 3, out.data());
    EXPECT_EQ(out[0], -1.0f);
    // The 3 x 3 read starts at -1, so its middle entry is sample (0, 0).
    EXPECT_EQ(out[4], 16383.0f / N);
    // A rectangle wholly outside changes and announces nothing.
    m.owner.masks.clear();
    m.map.SetHeights(40, 0, 2, 2, values.data(), false);
    EXPECT_TRUE(m.owner.masks.empty());
}

// A 257 x 257 map holding every 16-bit sample once (an odd multiplier permutes them), read
// through rectangles that cover whole 8 x 8 tiles, partial ones at every edge, single rows and
// columns, and parts outside the map: each entry inside is float(sample) / N bit for bit, and
// every other entry, up to a guard past the caller's rectangle, keeps its fill.
TEST(HeightmapRectangles, ReadsGiveEverySampleItsBitsAndWriteOnlyTheirPart)
{
    RecordingOwner owner;
    Heightmap map(&owner);
    map.SetResolution(257);
    ASSERT_EQ(map.GetWidth(), 257);
    const int32_t side = map.GetWidth();
    for (uint32_t k = 0; k < map.Samples().Size(); ++k)
        map.Samples()[k] = int16_t(uint16_t(k * 40503u));
    // Among these, 20 x 13 from (-3, -5) loses its first three columns and five rows, 20 x 20 from
    // (250, 251) keeps 7 columns and 6 rows, the zero-wide case writes nothing and the one at x
    // 300 lies wholly outside.
    const struct {
        int32_t x, z, xCount, zCount;
    } cases[] = {{0, 0, 257, 257}, {0, 0, 8, 8},      {3, 5, 17, 9},     {1, 2, 255, 254},  {0, 100, 257, 1},
                 {100, 0, 1, 257}, {-3, -5, 20, 13},  {250, 251, 20, 20}, {-1, 7, 259, 3},  {5, 5, 0, 4},
                 {300, 0, 4, 4},   {9, 240, 7, 40}};
    constexpr int32_t Guard = 16;
    // No 16-bit sample divided by N comes near -7, so an entry holding it was certainly not
    // written.
    const float fill = -7.0f;
    for (const auto& c : cases) {
        std::vector<float> out(size_t(c.xCount) * size_t(c.zCount) + Guard, fill);
        map.GetHeights(c.x, c.z, c.xCount, c.zCount, out.data());
        int32_t wrong = 0;
        for (int32_t j = 0; j < c.zCount; ++j) {
            for (int32_t i = 0; i < c.xCount; ++i) {
                const int32_t x = c.x + i, z = c.z + j;
                const bool inside = x >= 0 && x < side && z >= 0 && z < side;
                const float expected = inside ? float(map.Samples()[uint32_t(x * side + z)]) / N : fill;
                const float got = out[size_t(j) * size_t(c.xCount) + size_t(i)];
                // The counter limits the output to the first three mismatches of each rectangle.
                if (std::memcmp(&got, &expected, sizeof(float)) != 0 && ++wrong <= 3)
                    ADD_FAILURE() << "(" << x << ", " << z << ") in " << c.x << "," << c.z << " " << c.xCount
                                  << "x" << c.zCount << ": " << got << " for " << expected;
            }
        }
        for (int32_t g = 0; g < Guard; ++g)
            EXPECT_EQ(out[size_t(c.xCount) * size_t(c.zCount) + size_t(g)], fill) << c.x << "," << c.z;
    }
}

// A renderer with a -x neighbour whose heightmap resolves, or not.
class Neighbourhood : public HeightmapNeighbourhood {
public:
    // Indexed by side; null means there is no neighbour there.
    const HeightmapNeighbourhood* Neighbour(Side side) const override { return neighbours[side]; }
    // Returns this renderer's own map, to be asked of the object that Neighbour returned. Null
    // plays a heightmap that does not resolve.
    const Heightmap* NeighbourHeightmap() const override { return map; }
    const HeightmapNeighbourhood* neighbours[4] = {nullptr, nullptr, nullptr, nullptr};
    const Heightmap* map = nullptr;
};

TEST(HeightmapNeighbours, HeightsLeftOfTheEdgeComeFromTheNeighbour)
{
    SmallMap self, left;
    // The left map's column 32 and this map's column 0 are the same edge, so x -1 means left
    // column 31. The differing heights 0.25 and 0.75 would expose a lookup that is off by one.
    left.Set(31, 7, 0.25f);
    left.Set(32, 7, 0.75f);
    self.Set(0, 7, 0.75f);
    Neighbourhood leftRenderer;
    leftRenderer.map = &left.map;
    Neighbourhood renderer;
    renderer.map = &self.map;
    renderer.neighbours[HeightmapNeighbourhood::TowardNegativeX] = &leftRenderer;
    EXPECT_EQ(self.map.GetHeightAcrossNeighbours(-1, 7, &renderer), left.map.GetHeight(31, 7));
    Neighbourhood unresolved;  // terrain data not loaded
    renderer.neighbours[HeightmapNeighbourhood::TowardNegativeX] = &unresolved;
    // Without a usable neighbour the coordinate is held on the map's own edge, here sample (0, 7).
    EXPECT_EQ(self.map.GetHeightAcrossNeighbours(-1, 7, &renderer), self.map.GetHeight(0, 7));
    EXPECT_EQ(self.map.GetHeightAcrossNeighbours(-1, 7, nullptr), self.map.GetHeight(0, 7));
}

TEST(HeightmapPhysics, TheHeightFieldDescribesEverySampleWithTheMaterialByte)
{
    // Created before the map so that the slot stays filled through the map's whole life, its
    // destruction included.
    RecordingPhysics physics;
    SmallMap m;
    m.Set(2, 5, 300.0f / N);
    m.map.SetThickness(2.5f);
    ASSERT_NE(m.map.GetPhysicsShape(), 0u);
    ASSERT_EQ(physics.creates.size(), 1u);
    const RecordingPhysics::Call& call = physics.creates[0];
    EXPECT_EQ(call.desc.rows, 33u);
    EXPECT_EQ(call.desc.columns, 33u);
    EXPECT_EQ(call.desc.format, 1u);
    EXPECT_EQ(call.desc.sampleStride, 4u);
    // The thickness reaches the physics module with its sign reversed.
    EXPECT_EQ(call.desc.thickness, -2.5f);
    EXPECT_EQ(call.desc.flags, 0u);
    // Each word carries the sample in its low 16 bits and the material byte 0x80 in bits 16 to 23.
    // Rows run along x, so the index is the same x * 33 + z as in Samples().
    EXPECT_EQ(call.words[2 * 33 + 5], 300u | 0x80u << 16);
    EXPECT_EQ(call.words[0], 0x80u << 16);
    // Kept: asking again makes nothing.
    m.map.GetPhysicsShape();
    EXPECT_EQ(physics.creates.size(), 1u);
}

TEST(HeightmapPhysics, SetHeightsModifiesOnlyTheBlockAndRefreshesEveryUser)
{
    RecordingPhysics physics;
    SmallMap m;
    RecordingUser first, second;
    // The shape must exist before the write; otherwise there would be no height field to modify in
    // place.
    m.map.GetPhysicsShape();
    m.map.LinkUser(first);
    m.map.LinkUser(second);
    std::vector<float> values = {1.0f / N, 2.0f / N, 3.0f / N, 4.0f / N, 5.0f / N, 6.0f / N};
    m.map.SetHeights(4, 9, 3, 2, values.data(), false);  // xCount 3, zCount 2
    ASSERT_EQ(physics.modifies.size(), 1u);
    const RecordingPhysics::Call& call = physics.modifies[0];
    // Columns are z and rows are x, so the block at x 4, z 9 starts at column 9, row 4.
    EXPECT_EQ(call.startColumn, 9u);
    EXPECT_EQ(call.startRow, 4u);
    EXPECT_EQ(call.desc.rows, 3u);
    EXPECT_EQ(call.desc.columns, 2u);
    // Row r (x), column c (z) at r * columns + c; values are z-major.
    EXPECT_EQ(call.words[0] & 0xFFFF, 1u);
    // Word 1 is row 0, column 1, that is x 4, z 10, which is values[1 * 3 + 0] = 4. Copying the
    // block without transposing it would put 2 here.
    EXPECT_EQ(call.words[1] & 0xFFFF, 4u);
    EXPECT_EQ(call.words[2] & 0xFFFF, 2u);
    EXPECT_EQ(first.calls, std::vector<bool>{false});
    EXPECT_EQ(second.calls, std::vector<bool>{false});
    // Refreshing must leave the users linked, or the next change would not reach them.
    EXPECT_EQ(m.map.UserCount(), 2u);
}

TEST(HeightmapPhysics, SettersRecreateOnlyWhenSomethingChangesAndNeverWithoutAModule)
{
    {
        // The scope ends this module's life, whose destructor puts the previous one back before
        // the second half of the test.
        RecordingPhysics physics;
        SmallMap m;
        RecordingUser user;
        m.map.GetPhysicsShape();
        m.map.LinkUser(user);
        // Writing the value already held must neither rebuild the shape nor disturb the users.
        m.map.SetThickness(m.map.GetThickness());
        EXPECT_EQ(physics.creates.size(), 1u);
        EXPECT_TRUE(user.calls.empty());
        m.map.SetThickness(4.0f);
        EXPECT_EQ(physics.creates.size(), 2u);
        // A real change replaces the shape: one more create, paired with one release of the old
        // handle.
        EXPECT_EQ(physics.released.size(), 1u);
        EXPECT_EQ(user.calls.size(), 1u);
        // Unlinks the users and releases the last shape, so creates and releases balance at two
        // each.
        m.map.Cleanup();
        EXPECT_FALSE(user.IsLinked());
        EXPECT_EQ(physics.released.size(), 2u);
    }
    SmallMap m;  // empty slot
    EXPECT_EQ(m.map.GetPhysicsShape(), 0u);
    RecordingUser user;
    m.map.LinkUser(user);
    // With no module there is nothing to rebuild, and the linked user must not make this fail.
    m.map.RefreshPhysicsShape();
    EXPECT_EQ(m.map.GetPhysicsShape(), 0u);
}

TEST(HeightmapPhysics, AUserThatRelinksDuringItsRefreshIsCalledOnce)
{
    RecordingPhysics physics;
    SmallMap m;
    struct Relinking : HeightFieldUser {
        Heightmap* map = nullptr;
        int32_t calls = 0;
        void RefreshShape(bool) override
        {
            ++calls;
            map->LinkUser(*this);  // as a collider rebuilding its shape does
        }
    } user;
    // Set before linking, because RefreshShape dereferences it.
    user.map = &m.map;
    m.map.LinkUser(user);
    // Relinking changes the user list while it is being worked through. A loop that simply
    // followed the live list could meet the same user again and not end, so the count must stay at
    // 1.
    m.map.RefreshPhysicsShape();
    EXPECT_EQ(user.calls, 1);
}

}  // namespace
