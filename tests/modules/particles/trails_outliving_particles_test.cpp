// Trails that outlive their particles: with dieWithParticles clear the component keeps a dead
// particle whose trail still holds points, stopped where it died, until its last point has
// expired; with it set the particle goes when it dies.

#include <vector>

#include "tests/modules/particles/particle_system_test_support.h"

namespace {

constexpr float Frame = 0.02f;

class TrailsOutlivingParticlesTest : public ParticleSystemTest {
protected:
    // One particle of lifetime 1 s moving along +x at 1 m/s, its trail points living half of
    // that, recorded every frame.
    ParticleSystem* MakeTrailSystem(bool dieWithParticles)
    {
        ParticleSystem* system = MakeSystem();
        system->emission.enabled = 0;
        ParticleTrails& trails = *system->trail;
        trails.enabled = 1;
        trails.dieWithParticles = dieWithParticles ? 1 : 0;
        trails.minVertexDistance = 0.0f;
        trails.trailLifetime.SetScalar(0.5f);
        WriteParticles(*system, {Vector3f(0, 0, 0)}, {Vector3f(1, 0, 0)}, {1.0f});
        system->GetState().playState = ParticleSystemState::Playing;
        return system;
    }
    static void Play(ParticleSystem& system, int32_t frames)
    {
        for (int32_t k = 0; k < frames; ++k) {
            system.PreUpdate(Frame);
            system.Update(Frame, 0, 0);
            system.PostUpdate();
        }
    }
};

TEST_F(TrailsOutlivingParticlesTest, ADeadParticleStaysStoppedUntilItsTrailHasExpiredOnlyWithoutDieWithParticles)
{
    for (const bool die : {true, false}) {
        ParticleSystem* system = MakeTrailSystem(die);
        ParticleData& data = system->GetData();
        Play(*system, 40);  // 0.8 s: alive, moving
        ASSERT_EQ(data.ParticleCount(), 1u);
        ASSERT_GT(data.pointHistory.used[0], 0u);
        Play(*system, 15);  // 1.1 s: dead
        if (die) {
            EXPECT_EQ(data.ParticleCount(), 0u) << "removed when it died";
            continue;
        }
        ASSERT_EQ(data.ParticleCount(), 1u) << "kept while its trail holds points";
        const float stoppedAt = data.position[0].Floats()[0];
        EXPECT_NEAR(stoppedAt, 1.0f, 2 * Frame);
        Play(*system, 10);  // 1.3 s: the points of 0.8 s on remain
        ASSERT_EQ(data.ParticleCount(), 1u);
        EXPECT_EQ(data.position[0].Floats()[0], stoppedAt) << "stopped where it died";
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_EQ(data.velocity[axis].Floats()[0], 0.0f);
            EXPECT_EQ(data.animatedVelocity[axis].Floats()[0], 0.0f);
        }
        Play(*system, 15);  // 1.6 s: every point, the last of 1 s, has expired
        EXPECT_EQ(data.ParticleCount(), 0u) << "removed with its last point";
    }
}

}  // namespace
