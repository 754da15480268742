// The scene lighting snapshot over a small fake probe set: two cells (one outer, with three
// probes), four probes whose coefficient array holds three (or all four), a secondary array of
// two and the probes' light occlusion; the probe blends, the occlusion, and the seven shader
// vectors.

#include "render/pipeline/scene_lighting_context.h"

#include <gtest/gtest.h>

namespace {

// Coefficient k is base + k, so all 27 differ and a mixed-up index changes the result.
SphericalHarmonicsL2 Filled(float base)
{
    SphericalHarmonicsL2 sh{};
    for (int32_t k = 0; k < 27; ++k)
        sh.sh[k] = base + float(k);
    return sh;
}

// The fake walk: cell 1 for points with x > 0, else cell 0; fixed weights.
bool FakeWalk(const LightProbeSetView&, const Vector3f& position, int32_t, ProbeInterpolation& out)
{
    // Reads neither the set nor the starting cell and succeeds for any point, so a failed search
    // in the tests must come from the context itself.
    out.tetrahedron = position.x > 0.0f ? 1 : 0;
    const float weights[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    for (int32_t index = 0; index < 4; ++index)
        out.weights[index] = weights[index];
    out.extra = 0.5f;
    return true;
}

// The set points into the fixture's own arrays. A test changes the set's counts or pointers and
// calls Capture() again to get a context that reflects them.
class SceneLightingContextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        coefficients[0] = Filled(100.0f);
        coefficients[1] = Filled(200.0f);
        coefficients[2] = Filled(300.0f);
        coefficients[3] = Filled(400.0f);
        secondary[0] = Filled(1.0f);
        secondary[1] = Filled(2.0f);
        set.probeCount = 4;
        set.tetrahedra = cells;
        set.tetrahedronCount = 2;
        set.coefficients = coefficients;
        // One less than the array holds, so probe 3 has no coefficients by count. The memory is
        // there, which lets a test raise the count to 4.
        set.coefficientCount = 3;
        set.occlusion = occlusion;
        set.occlusionCount = 4;
        set.secondaryCoefficients = secondary;
        set.secondaryCount = 2;
        set.walk = &FakeWalk;
        ambient = Filled(-50.0f);
    }
    SceneLightingContext Capture() const { return SceneLightingContext::Capture(ambient, 0.5f, &set); }

    // The -1 in the fourth place marks the second cell as an outer one with three probes.
    ProbeTetrahedron cells[2] = {{{0, 1, 2, 3}}, {{0, 1, 2, -1}}};
    SphericalHarmonicsL2 coefficients[4]{};
    SphericalHarmonicsL2 secondary[2]{};
    // Each record pairs a light's number with that probe's occlusion: probes 0, 1 and 3 belong to
    // light 7, probe 2 to light 8.
    ProbeOcclusionRecord occlusion[4] = {{7, 0.0f}, {7, 0.5f}, {8, 0.25f}, {7, 1.0f}};
    LightProbeSetView set;
    SphericalHarmonicsL2 ambient{};
};

TEST_F(SceneLightingContextTest, CaptureFlagsAndTheTetrahedronSearch)
{
    const SceneLightingContext context = Capture();
    EXPECT_EQ(context.flags, SceneLightingFlag::HasProbes | SceneLightingFlag::HasTetrahedra);
    // -50 + 26: the last coefficient shows that the whole ambient was copied.
    EXPECT_EQ(context.ambient.sh[26], -24.0f);
    EXPECT_EQ(context.coefficientCount, 3u);

    ProbeInterpolation at;
    EXPECT_TRUE(context.FindProbeTetrahedron(Vector3f{1, 0, 0}, 99, at));
    EXPECT_EQ(at.tetrahedron, 1);
    EXPECT_EQ(at.extra, 0.5f);

    set.tetrahedronCount = 0;
    const SceneLightingContext withoutCells = Capture();
    EXPECT_EQ(withoutCells.flags, SceneLightingFlag::HasProbes);
    // FakeWalk would have returned true, so false shows that it is not asked when there are no
    // cells. The result is reset too, from the earlier cell 1 to -1.
    EXPECT_FALSE(withoutCells.FindProbeTetrahedron(Vector3f{}, 0, at));
    EXPECT_EQ(at.tetrahedron, -1);
    const SceneLightingContext none = SceneLightingContext::Capture(ambient, 0.5f, nullptr);
    EXPECT_EQ(none.flags, 0);
    EXPECT_EQ(none.coefficients, nullptr);

    InitProbeInterpolation(3, at);
    EXPECT_EQ(at.tetrahedron, 3);
    // Starts from the values an earlier search left behind, so a zero sum shows that the weights
    // and the extra value were cleared.
    EXPECT_EQ(at.weights[0] + at.weights[1] + at.weights[2] + at.weights[3] + at.extra, 0.0f);
}

TEST_F(SceneLightingContextTest, BlendsWeighTheCellsProbes)
{
    ProbeInterpolation at;
    at.weights[0] = 0.1f;
    at.weights[1] = 0.2f;
    at.weights[2] = 0.3f;
    at.weights[3] = 0.4f;
    SphericalHarmonicsL2 out{};
    struct Case {
        const char* name;
        int32_t cell;
        uint32_t coefficientCount;
        bool secondary;
        // Coefficient 0 of the blend: weights 0.1 to 0.4 of the primary 100, 200, 300 and 400,
        // plus half the secondary 1 and 2 of probes 0 and 1. No weight is scaled up for a
        // probe that adds nothing.
        float first;
    };
    // The terms are 0.1 * 100 = 10, 0.2 * 200 = 40, 0.3 * 300 = 90 and 0.4 * 400 = 160. The
    // secondary adds 0.1 * 1 / 2 = 0.05 and 0.2 * 2 / 2 = 0.2.
    const Case cases[] = {
        {"four probes", 0, 4, true, 10 + 40 + 90 + 160 + 0.05f + 0.2f},
        {"the fourth probe past the coefficients adds nothing", 0, 3, true, 10 + 40 + 90 + 0.05f + 0.2f},
        {"an outer cell blends three", 1, 4, true, 10 + 40 + 90 + 0.05f + 0.2f},
        {"no secondary array: the primary alone", 0, 4, false, 10 + 40 + 90 + 160},
        {"no cell: zero", -1, 4, true, 0},
        {"a cell past the set: zero", 2, 4, true, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        set.coefficientCount = test.coefficientCount;
        set.secondaryCoefficients = test.secondary ? secondary : nullptr;
        // Taken after the set has been changed for the case, since the counts are copied into the
        // context.
        const SceneLightingContext context = Capture();
        at.tetrahedron = test.cell;
        // `out` still holds the previous blend, so the cases that expect zero also check that it
        // is overwritten.
        BlendProbeSH(context, at, out);
        EXPECT_NEAR(out.sh[0], test.first, 1e-3f);
    }
    // The last case left the count at 4.
    set.coefficientCount = 3;
    set.secondaryCoefficients = secondary;
    SceneLightingContext context = Capture();
    GetSingleProbeSH(context, 1, out);
    // Probe 1 alone at full weight: its primary 200 plus half of its secondary 2.
    EXPECT_NEAR(out.sh[0], 200 + 1.0f, 1e-4f);
    GetSingleProbeSH(context, 9, out);
    EXPECT_EQ(out.sh[0], 0.0f);
    at.tetrahedron = 0;
    GetProbeSHOrAmbient(context, at, out);
    EXPECT_NEAR(out.sh[0], 10 + 40 + 90 + 0.05f + 0.2f, 1e-3f);
    // `at` still names cell 0, but a set without cells makes the ambient take over.
    set.tetrahedronCount = 0;
    context = Capture();
    GetProbeSHOrAmbient(context, at, out);
    EXPECT_EQ(out.sh[0], -50.0f);
}

TEST_F(SceneLightingContextTest, OcclusionCountsOnlyTheLightsOwnProbes)
{
    ProbeInterpolation at;
    at.tetrahedron = 0;
    at.weights[0] = 0.25f;
    at.weights[1] = 0.25f;
    at.weights[2] = 0.25f;
    at.weights[3] = 0.25f;
    const int32_t light = 7;
    const int32_t other = 9;
    SceneLightingContext context = Capture();
    // Probes 0, 1 and 3 belong to light 7 (0, 0.5, 1); probe 2 to light 8 counts 1.
    EXPECT_FLOAT_EQ(BlendProbeOcclusion(context, at, &light), 0.25f * (0.0f + 0.5f + 1.0f + 1.0f));
    // No probe belongs to light 9, so all four count 1. A null light, a cell past the set and a
    // set without records end at 1 as well.
    EXPECT_FLOAT_EQ(BlendProbeOcclusion(context, at, &other), 1.0f);
    EXPECT_FLOAT_EQ(BlendProbeOcclusion(context, at, nullptr), 1.0f);
    at.tetrahedron = 5;
    EXPECT_FLOAT_EQ(BlendProbeOcclusion(context, at, &light), 1.0f);
    EXPECT_FLOAT_EQ(GetSingleProbeOcclusion(context, 1, &light), 0.5f);
    EXPECT_FLOAT_EQ(GetSingleProbeOcclusion(context, 2, &light), 1.0f);
    EXPECT_FLOAT_EQ(GetSingleProbeOcclusion(context, 1, nullptr), 1.0f);
    set.occlusionCount = 0;
    context = Capture();
    at.tetrahedron = 0;
    EXPECT_FLOAT_EQ(BlendProbeOcclusion(context, at, &light), 1.0f);
}

TEST(SHToShaderVectors, FollowsTheShaderLayout)
{
    SphericalHarmonicsL2 c{};
    // Coefficient k holds k + 1, so each expected number tells which coefficient was read.
    for (int32_t k = 0; k < 27; ++k)
        c.sh[k] = float(k + 1);
    float vectors[7][4];
    SHToShaderVectors(c, vectors);
    for (int32_t channel = 0; channel < 3; ++channel) {
        SCOPED_TRACE(channel);
        // A channel owns nine coefficients in a row, so the three bases are 1, 10 and 19.
        const float base = float(channel * 9 + 1);  // coefficient 0 of the channel
        // Channel 0 gives 4, 2, 3 and 1 - 7 = -6: the last place holds the constant term less
        // coefficient 6.
        const float linear[4] = {base + 3, base + 1, base + 2, base - (base + 6)};
        const float quadratic[4] = {base + 4, base + 5, ShaderSHQuadraticZFactor * (base + 6), base + 7};
        for (int32_t axis = 0; axis < 4; ++axis) {
            EXPECT_EQ(vectors[channel][axis], linear[axis]);
            EXPECT_EQ(vectors[3 + channel][axis], quadratic[axis]);
        }
    }
    // The last vector gathers coefficient 8 of each channel, 9, 18 and 27, with a fixed 1 behind
    // them.
    EXPECT_EQ(vectors[6][0], 9.0f);
    EXPECT_EQ(vectors[6][1], 18.0f);
    EXPECT_EQ(vectors[6][2], 27.0f);
    EXPECT_EQ(vectors[6][3], 1.0f);
}

}  // namespace
