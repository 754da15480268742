// The native side of the particle script API: single, batched and counted emission, the
// replacement and reads of all particles with the caller's buffer length, the start colour,
// and the settings with their side effects.

#include <cmath>
#include <vector>

#include "core/threads/job_queue.h"
#include "tests/modules/particles/particle_system_test_support.h"

namespace {

// Drives a particle system through the calls a script would make and reads the outcome back as
// plain records. Each test takes a fresh system from MakeSystem, and several switch its emission
// module off so that just the explicit calls add particles. Record builds an input and Read copies
// one stored particle out of the streams, so the checks see what the system kept rather than what
// was passed in. Where time matters, a test steps it by hand: AdvanceFrame, then FrameUpdate, then
// EndFrame.
class ParticleScriptOperationsTest : public ParticleSystemTest {
protected:
    // Velocity, rotation and seed stay zero unless a test sets them. The three sizes are equal
    // because unequal ones would switch the system to three-axis sizes.
    static ParticleRecord Record(const Vector3f& position, float remaining, float start)
    {
        ParticleRecord record{};
        record.position[0] = position.x;
        record.position[1] = position.y;
        record.position[2] = position.z;
        for (float& size : record.size)
            size = 1.0f;
        record.color = 0xFFFFFFFFu;
        record.remainingLifetime = remaining;
        record.startLifetime = start;
        return record;
    }
    static ParticleRecord Read(ParticleSystem& system, uint32_t i)
    {
        ParticleRecord record{};
        system.GetData().GetParticles(&record, 1, i);
        return record;
    }
};

TEST_F(ParticleScriptOperationsTest, EmitParticleClampsTheLifetimeAndPlaysAStoppedSystemOut)
{
    ParticleSystem* system = MakeSystem();
    system->emission.enabled = 0;
    // No lifetime remains, so nothing is stored and the system is not listed, yet the call still
    // suspends procedural mode.
    system->EmitParticle(Record(Vector3f(1, 2, 3), 0.0f, 1.0f));
    EXPECT_EQ(system->ParticleCount(), 0u);
    EXPECT_FALSE(system->IsRegistered());
    EXPECT_TRUE(system->GetState().proceduralSuspended);

    // The remaining lifetime may not exceed the start lifetime: 5.0 over a start of 0.1 is stored
    // as 0.1.
    system->EmitParticle(Record(Vector3f(1, 2, 3), 5.0f, 0.1f));
    ASSERT_EQ(system->ParticleCount(), 1u);
    EXPECT_FLOAT_EQ(Read(*system, 0).remainingLifetime, 0.1f);
    EXPECT_FLOAT_EQ(Read(*system, 0).position[1], 2.0f);
    EXPECT_TRUE(system->GetState().IsPlaying());
    // Playing and emission-stopped hold together: the system runs just to age out the particle it
    // was handed.
    EXPECT_TRUE(system->GetState().emissionStopped);
    EXPECT_TRUE(system->IsRegistered());
    // Leaves as soon as the system is unlisted. The bound of 20 frames turns a system that stays
    // listed into a failed check instead of an endless loop.
    for (int frame = 0; frame < 20 && system->IsRegistered(); ++frame) {
        AdvanceFrame(30);
        Manager().FrameUpdate();
        Manager().EndFrame();
    }
    EXPECT_FALSE(system->IsRegistered());
    EXPECT_TRUE(system->ScriptIsStopped());
}

TEST_F(ParticleScriptOperationsTest, EmitWithParametersTakesTheSuppliedGroupsAndTheRestFromTheStartValues)
{
    ParticleSystem* system = MakeSystem();
    system->emission.enabled = 0;
    // Speed 4, lifetime 3 and size 0.5 all differ from the record's 0, 1 and 1, so each result
    // shows which source it came from.
    system->initial->speed.SetScalar(4.0f);
    system->initial->lifetime.SetScalar(3.0f);
    system->initial->sizeX.SetScalar(0.5f);
    ParticleEmitParameters parameters{};
    parameters.particle = Record(Vector3f(7, 8, 9), 1.0f, 1.0f);
    // The position is the one group flagged as supplied, so the lifetime and size in the record
    // must be ignored.
    parameters.positionSupplied = 1;
    ASSERT_EQ(system->EmitWithParameters(parameters, 6), 6u);
    ASSERT_EQ(system->ParticleCount(), 6u);
    for (uint32_t i = 0; i < 6; ++i) {
        const ParticleRecord record = Read(*system, i);
        EXPECT_EQ(record.position[0], 7.0f);
        EXPECT_EQ(record.position[2], 9.0f);
        // The start speed points along the emitter's z axis here, so all of the 4.0 lands in z.
        EXPECT_FLOAT_EQ(record.velocity[2], 4.0f);
        EXPECT_FLOAT_EQ(record.startLifetime, 3.0f);
        EXPECT_FLOAT_EQ(record.size[0], 0.5f);
    }

    // A huge n is capped by the maximum count before anything is built for it.
    system->initial->maxParticleCount = 10;
    // Six particles live and the maximum is 10, so four of the requested 0x7FFFFFFF are made and
    // the return value reports those four.
    EXPECT_EQ(system->EmitWithParameters(parameters, 0x7FFFFFFFu), 4u);
    EXPECT_EQ(system->ParticleCount(), 10u);
}

TEST_F(ParticleScriptOperationsTest, TheShapePlacesParticlesWithoutASuppliedPositionOrWhenAskedTo)
{
    ParticleSystem* system = MakeSystem();
    system->emission.enabled = 0;
    system->initial->speed.SetScalar(3.0f);
    // On a sphere surface of radius 2 the random point varies, but its distance from the centre is
    // always 2, which gives an exact value to check.
    system->shape.type = int32_t(ParticleShapeType::SphereSurface);
    system->shape.radius = 2.0f;
    struct Case {
        const char* what;
        uint8_t positionSupplied;
        uint8_t shapeApplied;
        // A negative value marks the case without a supplied position, which is measured from the
        // origin and expects the radius.
        float distance;  // from the supplied position (7, 8, 9)
    };
    const Vector3f supplied(7, 8, 9);
    for (const Case& c : {Case{"no position", 0, 0, -1.0f}, Case{"a position", 1, 0, 0.0f},
                          Case{"a position the shape moves", 1, 1, 2.0f}}) {
        // Drops the previous case's particles, so that indices 0 to 4 are this case's own and the
        // maximum count is not approached.
        system->GetData().Resize(0);
        ParticleEmitParameters parameters{};
        parameters.particle = Record(supplied, 1.0f, 1.0f);
        parameters.positionSupplied = c.positionSupplied;
        parameters.shapeAppliedToPosition = c.shapeApplied;
        ASSERT_EQ(system->EmitWithParameters(parameters, 5), 5u) << c.what;
        for (uint32_t i = 0; i < 5; ++i) {
            const ParticleRecord record = Read(*system, i);
            const Vector3f p(record.position[0], record.position[1], record.position[2]);
            const Vector3f v(record.velocity[0], record.velocity[1], record.velocity[2]);
            // Without a supplied position the shape places around the emitter's origin.
            const float distance = c.distance < 0.0f ? Magnitude(p) : Magnitude(p - supplied);
            EXPECT_NEAR(distance, c.distance < 0.0f ? 2.0f : c.distance, 1e-4f) << c.what << " " << i;
            // The speed is the same in all three cases: the shape may change the direction but not
            // the magnitude.
            EXPECT_NEAR(Magnitude(v), 3.0f, 1e-4f) << c.what << " " << i;
        }
    }
}

TEST_F(ParticleScriptOperationsTest, ASuppliedVelocitySkipsTheStartSpeedButInheritsTheEmitterInWorldSpace)
{
    ParticleSystem* system = MakeSystem();
    system->emission.enabled = 0;
    system->GetMain().simulationSpace = MainModule::WorldSpace;
    system->inheritVelocity->enabled = 1;
    system->inheritVelocity->inheritMode = InheritVelocityModule::InitialMode;
    system->inheritVelocity->velocityCurve.SetScalar(1.0f);
    system->Play();
    // Written by hand after Play with no frame run in between, so the emission inherits exactly
    // this velocity.
    system->GetState().emitterVelocity = Vector3f(0.0f, 2.0f, 0.0f);
    // Emitted along the supplied velocity from the supplied origin: no shape.
    system->shape.enabled = 0;
    ParticleEmitParameters parameters{};
    parameters.particle = Record(Vector3f(0, 0, 0), 1.0f, 1.0f);
    parameters.particle.velocity[0] = 1.0f;
    parameters.velocitySupplied = 1;
    ASSERT_EQ(system->EmitWithParameters(parameters, 1), 1u);
    const ParticleRecord record = Read(*system, 0);
    // x is the supplied 1, y is the inherited 2 times the curve's 1.0, and a start speed along the
    // emitter's axis would show up in z.
    EXPECT_FLOAT_EQ(record.velocity[0], 1.0f);
    EXPECT_FLOAT_EQ(record.velocity[1], 2.0f);
    EXPECT_FLOAT_EQ(record.velocity[2], 0.0f);
}

TEST_F(ParticleScriptOperationsTest, SetParticlesReplacesEverythingWithinTheBufferAndKeepsThePlayState)
{
    ParticleSystem* system = MakeSystem();
    std::vector<ParticleRecord> records = {Record(Vector3f(1, 0, 0), 1.0f, 1.0f), Record(Vector3f(2, 0, 0), 1.0f, 1.0f),
                                           Record(Vector3f(3, 0, 0), 1.0f, 1.0f)};
    // One uneven record is enough to make the sizes three-axis for the whole system, since the
    // streams are shared by all particles.
    records[1].size[1] = 2.0f;
    // The buffer length comes before the count, so asking for 100 out of 3 records takes 3.
    EXPECT_EQ(system->SetParticles(records.data(), 3, 100), 3u);
    EXPECT_EQ(system->GetState().playState, uint32_t(ParticleSystemState::Stopped));
    EXPECT_TRUE(system->GetData().hasSize3D);
    EXPECT_TRUE(system->GetState().keepSize3D);
    EXPECT_EQ(Read(*system, 1).size[1], 2.0f);
    // The sizes stay three-axis through updates, until the next restart.
    system->ConfigureStreams();
    EXPECT_TRUE(system->GetData().hasSize3D);
    // The restart drops the request to keep three-axis sizes, and the next ConfigureStreams then
    // removes them.
    system->Stop();
    system->Play();
    system->ConfigureStreams();
    EXPECT_FALSE(system->GetData().hasSize3D);

    // Reads stop at the caller's length and the live count.
    EXPECT_EQ(system->SetParticles(records.data(), 2, 3), 2u);
    std::vector<ParticleRecord> out(5);
    // Two particles live: a length of 1 limits the first read, the live count limits the second,
    // and a null buffer reads nothing.
    EXPECT_EQ(system->GetParticles(out.data(), 1, 5), 1u);
    EXPECT_EQ(system->GetParticles(out.data(), 5, 5), 2u);
    EXPECT_EQ(out[1].position[0], 2.0f);
    EXPECT_EQ(system->GetParticles(nullptr, 5, 5), 0u);
}

TEST_F(ParticleScriptOperationsTest, EmitCountPlacesParticlesAtTheEmittersCurrentPositionBetweenFrames)
{
    ParticleSystem* system = MakeSystem();
    system->emission.enabled = 0;
    // Emitted along the emitter's axis from its origin: no shape.
    system->shape.enabled = 0;
    system->GetMain().simulationSpace = MainModule::WorldSpace;
    system->Play();
    // Stores the matrix at the origin before the move, so the emission below has an outdated
    // matrix it must not place particles by.
    system->ComputeMatrices();
    system->GetEntity()->GetTransform()->SetPosition(Vector3f(4.0f, 0.0f, 0.0f));
    system->EmitCount(5);
    ASSERT_EQ(system->ParticleCount(), 5u);
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(Read(*system, i).position[0], 4.0f) << i;
    // The next update still measures the emitter's motion from where the last one left it.
    EXPECT_FLOAT_EQ(system->GetState().localToWorld.Get(0, 3), 0.0f);
    system->EmitCount(0);
    EXPECT_EQ(system->ParticleCount(), 5u);
}

TEST_F(ParticleScriptOperationsTest, TheSettersApplyTheirSideEffects)
{
    ParticleSystem* system = MakeSystem();
    // Out-of-range channels clamp, 1.2 to 255 and -1.0 to 0, and 0.5 * 255 = 127.5 rounds up to
    // 128.
    const float color[4] = {1.2f, 0.5f, -1.0f, 1.0f};
    system->SetStartColorBytes(color);
    const ColorRGBA32& stored = system->initial->startColor.maxColor;
    EXPECT_EQ(stored.r, 255);
    EXPECT_EQ(stored.g, 128);
    EXPECT_EQ(stored.b, 0);
    EXPECT_EQ(stored.a, 255);

    // Switched on first, so the check below shows that setting a seed turns automatic seeding off.
    system->GetMain().autoRandomSeed = 1;
    system->SetRandomSeed(42);
    EXPECT_EQ(system->GetMain().randomSeed, 42);
    EXPECT_EQ(system->GetMain().autoRandomSeed, 0);

    struct Setter {
        const char* name;
        void (ParticleSystem::*set)(float);
        bool suspends;
    };
    for (const Setter& setter : {Setter{"lifetime", &ParticleSystem::SetStartLifetime, true},
                                 Setter{"speed", &ParticleSystem::SetStartSpeed, true},
                                 Setter{"gravity", &ParticleSystem::SetGravityScale, true},
                                 Setter{"size", &ParticleSystem::SetStartSize, false},
                                 Setter{"delay", &ParticleSystem::SetStartDelay, false}}) {
        // Cleared for each setter, or the flag left by an earlier one would hide a setter that
        // does not suspend.
        system->GetState().proceduralSuspended = false;
        (system->*setter.set)(2.0f);
        EXPECT_EQ(system->GetState().proceduralSuspended, setter.suspends) << setter.name;
    }
    EXPECT_EQ(system->initial->lifetime.scalar, 2.0f);

    // NaN compares false with every number, so a clamp holds it to the minimum only if its
    // comparison is arranged for that.
    for (const float bad : {0.0f, -3.0f, std::nanf("")}) {
        system->SetDuration(bad);
        EXPECT_EQ(system->GetMain().duration, MainModule::MinDuration) << bad;
    }
    system->SetDuration(1.0e9f);
    EXPECT_EQ(system->GetMain().duration, MainModule::MaxDuration);

    int32_t x = 0, y = 0;
    system->spriteFrame->tilesX = 4;
    system->spriteFrame->tilesY = 2;
    // While the module is disabled the counts are 1 by 1, whatever tiles are stored.
    system->GetSpriteFrameCounts(x, y);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 1);
    system->spriteFrame->enabled = 1;
    system->GetSpriteFrameCounts(x, y);
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 2);
}

TEST_F(ParticleScriptOperationsTest, ReseedingReachesTheSystemAndEachListedChild)
{
    ParticleSystem* parent = MakeSystem();
    ParticleSystem* child = MakeSystem();
    parent->GetMain().randomSeed = 1;
    child->GetMain().randomSeed = 2;
    parent->subEmitters->enabled = 1;
    SubEmitterEntry entry;
    entry.emitter.instanceId = child->GetInstanceId();
    parent->subEmitters->entries.PushBack(entry);
    // Each system's particle seeds repeat after a reseed from its own seed.
    auto firstSpawnSeed = [](ParticleSystem& system) {
        ParticleEmitParameters parameters{};
        parameters.particle.remainingLifetime = parameters.particle.startLifetime = 1.0f;
        // Puts the new particle at index 0, where it is read back.
        system.GetData().Resize(0);
        system.EmitWithParameters(parameters, 1);
        ParticleRecord record{};
        system.GetData().GetParticles(&record, 1, 0);
        return record.randomSeed;
    };
    parent->ReseedModules();
    const uint32_t parentFirst = firstSpawnSeed(*parent);
    const uint32_t childFirst = firstSpawnSeed(*child);
    // Draws once more from both systems, so a match after the reseed means the sequences
    // restarted.
    firstSpawnSeed(*parent);
    firstSpawnSeed(*child);
    // Called on the parent alone: the child's repeat shows that the reseed follows the sub-emitter
    // entries.
    parent->ReseedModules();
    EXPECT_EQ(firstSpawnSeed(*parent), parentFirst);
    EXPECT_EQ(firstSpawnSeed(*child), childFirst);
}

}  // namespace
