// The trails module: recording by distance, expiry by the point lifetime, a ratio of 0, rings
// that double instead of dropping points, dead particles, the vertex count and the read's
// clamps.

#include <gtest/gtest.h>

#include "modules/particles/modules/main_module.h"
#include "modules/particles/modules/trails_module.h"
#include "modules/particles/particle_constants.h"
#include "modules/particles/particle_data.h"
#include "modules/particles/particle_system_state.h"

namespace {

// The fixture runs the trail update on hand-filled particle data without a ParticleSystem. Nothing
// ages or moves a particle unless a test writes it, so each test can work out when a point is
// recorded and when it expires.
class TrailsModuleTest : public ::testing::Test {
protected:
    // n particles at the origin, lifetime 1 s, age 0, with the rings of the component.
    void Particles(uint32_t n)
    {
        data.Reserve(n);
        data.Resize(n);
        // The lanes up to the next multiple of four are filled too: with n = 1, lanes 0 to 3 are
        // written, so the padding holds defined values.
        for (uint32_t i = 0; i < ParticleData::Pad4(n); ++i) {
            for (int axis = 0; axis < 3; ++axis)
                data.position[axis].Floats()[i] = 0.0f;
            data.ageFraction.Floats()[i] = 0.0f;
            data.inverseStartLifetime.Floats()[i] = 1.0f;
            data.randomSeed.Words()[i] = 1u + i;
            data.size[0].Floats()[i] = 1.0f;
        }
        data.EnablePointHistory();
    }
    void MoveX(uint32_t i, float x) { data.position[0].Floats()[i] = x; }
    // Starts at particle 0 and passes dt on; the particles' age fractions stay as the test left
    // them.
    void Step(float dt) { trails.Update(main, state, data, 0, dt); }
    uint32_t Points(uint32_t i) const { return data.pointHistory.used[i]; }

    ParticleData data;
    MainModule main;
    ParticleSystemState state;
    ParticleTrails trails;
};

TEST_F(TrailsModuleTest, AStillParticleRecordsOnePointUntilItMovesFartherThanTheMinimumDistance)
{
    Particles(1);
    trails.minVertexDistance = 0.5f;
    Step(0.01f);
    Step(0.01f);
    EXPECT_EQ(Points(0), 1u);
    // A move of exactly the minimum distance records nothing; the comparison is strict, so 0.5 is
    // refused and 0.51 accepted.
    MoveX(0, 0.5f);
    Step(0.01f);
    EXPECT_EQ(Points(0), 1u);
    MoveX(0, 0.51f);
    Step(0.01f);
    EXPECT_EQ(Points(0), 2u);
    // The w of a point is the trail clock when it was recorded: four steps of 0.01 s give 0.04.
    // Point 0 is the oldest, so index 1 is the new one.
    EXPECT_FLOAT_EQ(data.pointHistory.Point(0, 1).w, 0.04f);
}

TEST_F(TrailsModuleTest, PointsExpireAfterTheirLifetimeEvenWithARatioOfZero)
{
    Particles(1);
    trails.minVertexDistance = 0.0f;
    // Point lifetime: 0.5 of the particle's 1 s.
    trails.trailLifetime.SetScalar(0.5f);
    for (int k = 0; k < 3; ++k) {
        MoveX(0, float(k + 1));
        Step(0.1f);
    }
    ASSERT_EQ(Points(0), 3u);
    // A ratio of 0 stops new points: the jump to x = 10 would otherwise be recorded, as the
    // minimum distance is 0. Expiry must go on without it.
    trails.ratio = 0.0f;
    MoveX(0, 10.0f);
    Step(0.35f);  // clock 0.65: the point of 0.1 is past 0.6, the one of 0.2 not
    EXPECT_EQ(Points(0), 2u);
    Step(0.2f);  // clock 0.85: all three past
    EXPECT_EQ(Points(0), 0u);
}

TEST_F(TrailsModuleTest, AFifthPointDoublesEveryRingAndKeepsAllPoints)
{
    Particles(2);
    trails.minVertexDistance = 0.0f;
    // With a lifetime of 1 s and only 0.05 s played, nothing expires, so a count below five could
    // only mean a dropped point.
    trails.trailLifetime.SetScalar(1.0f);
    for (int k = 0; k < 5; ++k) {
        MoveX(0, float(k + 1));
        MoveX(1, float(-k - 1));
        Step(0.01f);
    }
    EXPECT_EQ(data.pointHistory.pointsPerParticle, 8u);
    for (uint32_t i = 0; i < 2; ++i) {
        ASSERT_EQ(Points(i), 5u);
        for (uint32_t j = 0; j < 5; ++j)
            EXPECT_EQ(data.pointHistory.Point(i, j).x, i == 0 ? float(j + 1) : -float(j + 1));
    }
}

TEST_F(TrailsModuleTest, ADeadParticleRecordsNoPointWhileItsPointsKeepExpiring)
{
    Particles(1);
    trails.minVertexDistance = 0.0f;
    trails.dieWithParticles = 0;
    trails.trailLifetime.SetScalar(0.2f);
    MoveX(0, 1.0f);
    Step(0.1f);
    ASSERT_EQ(Points(0), 1u);
    // The point of clock 0.1 lives until 0.3. At 0.15 the move to x = 2 adds none because the
    // particle is dead; at 0.35 the old point is gone.
    data.ageFraction.Floats()[0] = kParticleEndOfLife;
    MoveX(0, 2.0f);
    Step(0.05f);
    EXPECT_EQ(Points(0), 1u);
    Step(0.2f);
    EXPECT_EQ(Points(0), 0u);
}

TEST_F(TrailsModuleTest, TheVertexCountIsTwoPerPointPlusFourPerParticleWithPoints)
{
    Particles(3);
    trails.minVertexDistance = 0.0f;
    for (uint32_t i = 1; i < 3; ++i)
        for (uint32_t k = 0; k < (i == 1 ? 1u : 3u); ++k) {
            // Advances the ring by hand as a recorded point would, wrapping the head. Particle 0
            // keeps no points and adds nothing: (2 * 1 + 4) + (2 * 3 + 4) = 16.
            PointHistory& history = data.pointHistory;
            history.head[i] = int32_t((uint32_t(history.head[i]) + 1) % history.pointsPerParticle);
            ++history.used[i];
        }
    EXPECT_EQ(trails.CountVertices(data), 16u);
    EXPECT_EQ(trails.vertexCount, 16u);
}

TEST_F(TrailsModuleTest, TheReadClampsTheShareLifetimeDistanceAndWidth)
{
    // The ratio is too high and the other three are negative, so both ends of the clamping are
    // covered.
    trails.ratio = 3.0f;
    trails.trailLifetime.scalar = -1.0f;
    trails.minVertexDistance = -2.0f;
    trails.widthOverTrail.scalar = -4.0f;
    trails.Validate();
    EXPECT_EQ(trails.ratio, 1.0f);
    EXPECT_EQ(trails.trailLifetime.scalar, 0.0f);
    EXPECT_EQ(trails.minVertexDistance, 0.0f);
    EXPECT_EQ(trails.widthOverTrail.scalar, 0.0f);
    EXPECT_EQ(trails.widthOverTrail.isOptimized, trails.widthOverTrail.RebuildOptimized());
}

}  // namespace
