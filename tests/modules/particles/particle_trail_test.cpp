// The trail strip geometry: vertices per ribbon and their v, u by texture mode, a dying
// world-space particle's head, colours without the particle's, a trail of no length, and an
// entry smaller than the store's points.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "modules/particles/modules/trails_module.h"
#include "modules/particles/particle_data.h"
#include "modules/particles/render/particle_trail.h"

namespace {

class ParticleTrailTest : public ::testing::Test {
protected:
    // n particles at (i, 0, 0) with the given numbers of points along -y.
    void Particles(const std::vector<uint32_t>& pointCounts)
    {
        const uint32_t n = uint32_t(pointCounts.size());
        data.Reserve(n);
        data.Resize(n);
        for (uint32_t i = 0; i < ParticleData::Pad4(n); ++i) {
            data.position[0].Floats()[i] = float(i);
            data.position[1].Floats()[i] = 0.0f;
            data.position[2].Floats()[i] = 0.0f;
            data.ageFraction.Floats()[i] = 0.5f;
            data.inverseStartLifetime.Floats()[i] = 1.0f;
            data.size[0].Floats()[i] = 1.0f;
            data.color.Words()[i] = 0xFF0000FFu;
        }
        data.EnablePointHistory();
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t k = 0; k < pointCounts[i]; ++k)
                Record(i, Vector4f(float(i), -float(k + 1), 0.0f, 0.0f));
    }
    void Record(uint32_t i, const Vector4f& p)
    {
        PointHistory& history = data.pointHistory;
        history.head[i] = int32_t((uint32_t(history.head[i]) + 1) % history.pointsPerParticle);
        history.points[i * history.pointsPerParticle + uint32_t(history.head[i])] = p;
        ++history.used[i];
    }
    // Runs the job over the store into `vertexCount` vertices (padded with a marker).
    std::vector<LineVertex> Run(uint32_t vertexCount, bool worldSpace = false)
    {
        std::vector<LineVertex> out(vertexCount + 4, LineVertex{-9.0f, -9.0f, -9.0f, ColorRGBA32(), -9.0f, -9.0f});
        ParticleTrailJobData* block = ParticleTrailGeometryJob::AllocateJobData(1);
        EXPECT_NE(block, nullptr);
        block->header.requests[0] = DynamicGeometryRequest{out.data(), nullptr, vertexCount, 0, 24};
        ParticleTrailDrawData& draw = block->draws[0];
        // The job drops one reference: the store keeps the test's.
        data.refCount.fetch_add(1);
        draw.share.data = &data;
        draw.share.trail = &trails;
        draw.sizeAffectsWidth = true;
        draw.inheritParticleColor = trails.inheritParticleColor != 0;
        draw.worldSpaceTrails = worldSpace;
        ParticleTrailGeometryJob::Run(block, 0);
        ParticleTrailGeometryJob::Free(block);
        EXPECT_EQ(data.refCount.load(), 1);
        return out;
    }

    ParticleData data;
    ParticleTrails trails;
};

TEST_F(ParticleTrailTest, OnePointWritesSixVerticesWithVOneThenZeroPerPair)
{
    static_assert(sizeof(LineVertex) == 24);
    Particles({0, 1, 3});
    EXPECT_EQ(trails.CountVertices(data), 16u);
    const std::vector<LineVertex> out = Run(16);
    const float v[6] = {1, 1, 0, 1, 0, 0};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(out[k].v, v[k]) << k;
    // The head pair sits about the particle at x = 1, the point pair about (1, -1).
    EXPECT_FLOAT_EQ((out[1].x + out[2].x) * 0.5f, 1.0f);
    EXPECT_FLOAT_EQ((out[3].y + out[4].y) * 0.5f, -1.0f);
    // Width 1: the pair is one unit apart, across the trail.
    EXPECT_FLOAT_EQ(std::fabs(out[1].x - out[2].x), 1.0f);
    EXPECT_EQ(out[15].v, 0.0f);
    EXPECT_EQ(out[16].u, -9.0f);
}

TEST_F(ParticleTrailTest, TheTextureModesByIndexGiveUPerPoint)
{
    Particles({4});
    for (const auto& [mode, scale] : {std::pair{ParticleTrails::RepeatPerSegment, 1.0f},
                                      std::pair{ParticleTrails::DistributePerSegment, 0.25f}}) {
        trails.textureMode = mode;
        const std::vector<LineVertex> out = Run(12);
        // Point i's pair: vertices 2i + 1 and 2i + 2 (vertex 0 repeats the first).
        for (uint32_t i = 0; i < 5; ++i) {
            EXPECT_FLOAT_EQ(out[2 * i + 1].u, float(i) * scale) << "mode " << mode;
            EXPECT_FLOAT_EQ(out[2 * i + 2].u, float(i) * scale) << "mode " << mode;
        }
    }
}

TEST_F(ParticleTrailTest, ADyingWorldSpaceParticleKeepsItsHeadOnItsNewestPoint)
{
    Particles({2});
    data.ageFraction.Floats()[0] = 1.5f;
    const std::vector<LineVertex> out = Run(8, true);
    // Newest point (0, -2).
    EXPECT_FLOAT_EQ((out[1].y + out[2].y) * 0.5f, -2.0f);
    EXPECT_FLOAT_EQ((out[1].x + out[2].x) * 0.5f, 0.0f);
    for (const LineVertex& vertex : out)
        EXPECT_FALSE(std::isnan(vertex.x) || std::isnan(vertex.u));
}

TEST_F(ParticleTrailTest, WithoutTheParticlesColourOnlyTheTwoGradientsTint)
{
    Particles({1});
    trails.inheritParticleColor = 0;
    trails.colorOverLifetime.minColor = trails.colorOverLifetime.maxColor = ColorRGBA32(128, 64, 32, 255);
    trails.colorOverTrail.minColor = trails.colorOverTrail.maxColor = ColorRGBA32(255, 255, 255, 127);
    const std::vector<LineVertex> out = Run(6);
    auto tint = [](uint32_t t, uint32_t c) { return uint8_t(((t + 1) * c) >> 8); };
    // Lifetime tint over white, then that colour over the trail's.
    const ColorRGBA32 expected(tint(tint(128, 255), 255), tint(tint(64, 255), 255), tint(tint(32, 255), 255),
                               tint(tint(255, 255), 127));
    EXPECT_EQ(out[0].color, expected);
    trails.inheritParticleColor = 1;
    EXPECT_NE(Run(6)[0].color, expected);
}

TEST_F(ParticleTrailTest, ATrailOfNoLengthPutsEveryPointAtItsStart)
{
    Particles({0});
    data.position[0].Floats()[0] = 3.0f;
    for (int k = 0; k < 3; ++k)
        Record(0, Vector4f(3.0f, 0.0f, 0.0f, 0.0f));
    const std::vector<LineVertex> out = Run(10);
    for (uint32_t k = 0; k < 10; ++k) {
        EXPECT_EQ(out[k].u, 0.0f) << k;
        EXPECT_FALSE(std::isnan(out[k].x)) << k;
    }
}

TEST_F(ParticleTrailTest, AStoreThatGrewAfterTheCountStopsAtTheFirstRibbonPastTheEntry)
{
    Particles({1, 1});
    ASSERT_EQ(trails.CountVertices(data), 12u);
    Record(0, Vector4f(0.0f, -5.0f, 0.0f, 0.0f));
    const std::vector<LineVertex> out = Run(12);
    // The first ribbon now needs 8 vertices, the second 6: only the first fits.
    EXPECT_EQ(out[7].v, 0.0f);
    EXPECT_EQ(out[8].u, -9.0f);
    EXPECT_EQ(out[12].u, -9.0f);
}

}  // namespace
