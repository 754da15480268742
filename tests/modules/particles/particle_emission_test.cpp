// Emission into the store: the 4-aligned writes and the gap they leave, the maximum count,
// the spread of the rate particles over their interval, start speeds, particles that die in
// their own birth step, a moving emitter's trail, the registration estimate, the frame step's
// start delay and end of cycle, and the animatable settings of the two modules.

#include <cmath>
#include <vector>

#include "core/threads/job_queue.h"
#include "modules/particles/modules/animated_property_list.h"
#include "tests/modules/particles/particle_system_test_support.h"

namespace {

// Exercises how a particle system adds particles: the low-level reserve and finish pair, direct
// emission calls with hand-set emission state, whole updates, and the settings that drive them.
// Most tests take a system from SystemWith, whose own emission is off, so that each particle
// beyond the marked ones comes from the call being tested. They then read the store's streams
// directly and compare them with values worked out by hand. The tests of whole frames need a main
// job queue; they create one if none exists and destroy it again at the end.
class ParticleEmissionTest : public ParticleSystemTest {
protected:
    // A playing system that emits only when asked, with n particles marked by x = index.
    ParticleSystem* SystemWith(uint32_t n)
    {
        ParticleSystem* system = MakeSystem();
        system->emission.enabled = 0;
        // Emitted along the emitter's axis from its origin: no shape.
        system->shape.enabled = 0;
        system->Play();
        std::vector<Vector3f> positions, velocities;
        std::vector<float> lifetimes;
        for (uint32_t i = 0; i < n; ++i) {
            positions.push_back(Vector3f(float(i), 0.0f, 0.0f));
            velocities.push_back(Vector3f(0.0f, 0.0f, 0.0f));
            lifetimes.push_back(100.0f);
        }
        WriteParticles(*system, positions, velocities, lifetimes);
        return system;
    }
    static float X(ParticleSystem& system, uint32_t i) { return system.GetData().position[0].Floats()[i]; }
};

// ReserveSpawn hands out room beginning at a multiple of four, and FinishSpawn closes the hole
// this leaves by moving particles from the tail into it. With 5 alive and 6 added, slots 8 to 13
// are written and the reserved count is 14 rounded up to 16. The hole is slots 5 to 7, so the last
// three particles, 11 to 13, move there and 8 to 10 stay in place. With 8 alive there is no hole
// and nothing moves.
TEST_F(ParticleEmissionTest, NewParticlesAreWrittenFromAFourAlignedStartAndMovedIntoTheGap)
{
    struct Case {
        uint32_t alive;
        uint32_t added;
        uint32_t alignedStart;
        uint32_t reservedCount;
        std::vector<float> movedDown;  // x of the particles from `alive` on after the spawn
    };
    for (const Case& c : {Case{5, 6, 8, 16, {111, 112, 113, 108, 109, 110}}, Case{8, 3, 8, 12, {108, 109, 110}}}) {
        ParticleSystem* system = SystemWith(c.alive);
        uint32_t n = c.added;
        uint32_t realStart = 0;
        EXPECT_EQ(system->ReserveSpawn(n, realStart), c.alignedStart);
        EXPECT_EQ(realStart, c.alive);
        EXPECT_EQ(system->ParticleCount(), c.reservedCount);
        // Each new particle is marked with 100 plus the slot it was written to, so the final order
        // shows which slot it came from.
        for (uint32_t i = 0; i < n; ++i)
            system->GetData().position[0].Floats()[c.alignedStart + i] = 100.0f + float(c.alignedStart + i);
        // Until this call the count still includes the hole and the padding; afterwards it is
        // exactly the old particles plus the new ones.
        system->FinishSpawn(c.alignedStart, realStart, n);
        ASSERT_EQ(system->ParticleCount(), c.alive + c.added);
        for (uint32_t i = 0; i < c.alive; ++i)
            EXPECT_EQ(X(*system, i), float(i));
        for (uint32_t i = 0; i < c.added; ++i)
            EXPECT_EQ(X(*system, c.alive + i), c.movedDown[i]) << c.alive << " alive, particle " << c.alive + i;
    }
}

TEST_F(ParticleEmissionTest, TheMaximumCountCapsEveryEmission)
{
    ParticleSystem* system = SystemWith(9);
    system->initial->maxParticleCount = 10;
    // Five are asked for with nine alive under a maximum of ten, so one is added and the other
    // four are dropped.
    system->EmitParticles(0.0f, 0.1f, 0.1f, 0, 5, 0.0f);
    EXPECT_EQ(system->ParticleCount(), 10u);

    // Lowered below the count: nothing is added and the first four stay.
    ParticleSystem* lowered = SystemWith(9);
    lowered->initial->maxParticleCount = 4;
    // The emission itself cuts the store from nine to four; lowering the setting does not need a
    // separate trim.
    lowered->EmitParticles(0.0f, 0.1f, 0.1f, 0, 3, 0.0f);
    ASSERT_EQ(lowered->ParticleCount(), 4u);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(X(*lowered, i), float(i));
    // One place is now free below the maximum of four, so a request for three adds a single
    // particle.
    lowered->GetData().Resize(3);
    lowered->EmitParticles(0.0f, 0.1f, 0.1f, 0, 3, 0.0f);
    EXPECT_EQ(lowered->ParticleCount(), 4u);
}

TEST_F(ParticleEmissionTest, RateParticlesSpreadOverTheIntervalAndBurstsAreBornAtItsEnd)
{
    ParticleSystem* system = SystemWith(0);
    system->initial->lifetime.SetScalar(10.0f);
    EmissionState& emission = system->GetState().emissionState;
    // The accumulator is counted in particles, not seconds: rate particle i is (0.5 + i) x 0.25 s
    // old at the end of the interval, which gives 0.125, 0.375 and 0.625.
    emission.accumulator = 0.5f;
    emission.spacing = 0.25f;
    // The fourth argument is how many particles come from the rate and the fifth is the total, so
    // the last two of these five are burst particles with age zero.
    system->EmitParticles(0.0f, 1.0f, 1.0f, 3, 5, 0.0f);
    ASSERT_EQ(system->ParticleCount(), 5u);
    // The store keeps age as a fraction of the lifetime; multiplying by the 10 s lifetime turns it
    // back into seconds.
    const float* ages = system->GetData().ageFraction.Floats();
    const float expected[5] = {0.125f, 0.375f, 0.625f, 0.0f, 0.0f};
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_NEAR(ages[i] * 10.0f, expected[i], 1e-4f) << i;
    // Each moved along its direction (local z at the default speed) for its own time.
    EXPECT_NEAR(system->GetData().position[2].Floats()[1], 0.375f * InitialModule::DefaultScalar, 1e-4f);

    // A lifetime shorter than the time simulated at birth dies at once and is not counted.
    ParticleSystem* brief = SystemWith(0);
    brief->initial->lifetime.SetScalar(0.1f);
    brief->GetState().emissionState.spacing = 0.25f;
    // The accumulator starts at zero here, so the four ages are 0, 0.25, 0.5 and 0.75 s. Against a
    // lifetime of 0.1 s the first alone survives its birth.
    brief->EmitParticles(0.0f, 1.0f, 1.0f, 4, 4, 0.0f);
    EXPECT_EQ(brief->ParticleCount(), 1u);
}

TEST_F(ParticleEmissionTest, StartSpeedsBetweenTwoConstantsAreFixedPerParticle)
{
    ParticleSystem* system = SystemWith(0);
    MinMaxCurve& speed = system->initial->speed;
    speed.mode = MinMaxCurve::TwoConstants;
    speed.minCurve.keys.Resize(0);
    speed.minCurve.keys.PushBack(Keyframe(0.0f, 2.0f));
    speed.maxCurve.keys.Resize(0);
    speed.maxCurve.keys.PushBack(Keyframe(0.0f, 4.0f));
    speed.SetScalar(1.0f);
    // A zero interval with no rate particles gives 40 burst particles that have not aged or moved,
    // so their velocity is the plain start speed.
    system->EmitParticles(0.0f, 0.0f, 0.0f, 0, 40, 0.0f);
    ParticleData& data = system->GetData();
    ASSERT_EQ(data.ParticleCount(), 40u);
    std::vector<float> first;
    for (uint32_t i = 0; i < 40; ++i) {
        const float s = data.velocity[2].Floats()[i];
        EXPECT_GE(s, 2.0f);
        EXPECT_LE(s, 4.0f);
        first.push_back(s);
        // Overwritten with a speed outside the 2 to 4 range, so that a second application that
        // changed nothing would be noticed.
        data.velocity[2].Floats()[i] = 1.0f;
    }
    // The exact comparison below requires the speed to depend on something kept with the particle.
    // A fresh random draw on each call would give other values.
    system->ApplyStartSpeed(0, 0.0f, true);
    for (uint32_t i = 0; i < 40; ++i)
        EXPECT_EQ(data.velocity[2].Floats()[i], first[i]);
}

TEST_F(ParticleEmissionTest, AMovingWorldSpaceEmitterLeavesItsParticlesAlongItsPath)
{
    ParticleSystem* system = SystemWith(0);
    system->GetMain().simulationSpace = MainModule::WorldSpace;
    // With no speed of their own, the particles show just the place where the emitter was when
    // each was born.
    system->initial->speed.SetScalar(0.0f);
    ParticleSystemState& state = system->GetState();
    state.emitterVelocity = Vector3f(10.0f, 0.0f, 0.0f);
    state.emissionMatrix.SetIdentity();
    // The matrix holds the emitter's position at the end of the interval. Particle i was born i x
    // 0.25 s earlier, when an emitter moving at 10 units per second was 2.5 x i further back: 10,
    // 7.5, 5 and 2.5.
    state.emissionMatrix.Get(0, 3) = 10.0f;
    state.emissionState.spacing = 0.25f;
    system->EmitParticles(0.0f, 1.0f, 1.0f, 4, 4, 0.0f);
    ASSERT_EQ(system->ParticleCount(), 4u);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_NEAR(X(*system, i), 10.0f - 2.5f * float(i), 1e-4f);
}

TEST_F(ParticleEmissionTest, RegistrationReservesTheEstimatedPeak)
{
    ParticleSystem* system = MakeSystem();
    system->initial->lifetime.SetScalar(2.5f);
    system->emission.burstCount = 3;
    // The bursts at 0 and 3 s are further apart than the 2.5 s lifetime, so they cannot be alive
    // together. The fullest window holds 7 + 100 = 107, not the sum of all three, 112.
    const float times[3] = {0.0f, 1.0f, 3.0f};
    const int32_t counts[3] = {5, 7, 100};
    for (int i = 0; i < 3; ++i) {
        system->emission.burstTime[i] = times[i];
        system->emission.burstMaxCount[i] = counts[i];
    }
    // ceil(10 x 2.5) and the bursts at 1 and 3 s, which one lifetime spans.
    EXPECT_EQ(system->EstimateMaxParticles(), 25u + 107u);
    system->Play();
    // Playing reserves more than the bare estimate: 132 particles lead to a capacity of 160.
    EXPECT_EQ(system->GetData().Capacity(), 160u);

    ParticleSystem* large = MakeSystem("large");
    // A rate this high makes the estimate huge, so the reserve is held to a fixed size, or to the
    // maximum count when that is smaller, as with 100 below.
    large->emission.rateOverTime.SetScalar(1.0e6f);
    large->initial->maxParticleCount = 1000000;
    EXPECT_EQ(large->RegistrationReserve(), ParticleSystem::LargeEstimateReserve);
    large->initial->maxParticleCount = 100;
    EXPECT_EQ(large->RegistrationReserve(), 100u);
}

TEST_F(ParticleEmissionTest, TheStartDelayHoldsEmissionBackWithinTheStep)
{
    // Above the 0.3 s passed to each update, so that this limit does not shorten the steps.
    time->SetMaximumParticleDelta(1.0f);
    ParticleSystem* system = MakeSystem();
    system->emission.rateOverTime.SetScalar(100.0f);
    system->GetMain().startDelay.SetScalar(0.5f);
    system->Play();
    system->Update(0.3f, 0, 0);
    EXPECT_EQ(system->ParticleCount(), 0u);
    // This step runs from 0.3 to 0.6 s and the delay ends at 0.5 s. The remaining 0.1 s at 100 per
    // second gives 10 particles; counting the whole step would give 30.
    system->Update(0.3f, 0, 0);
    EXPECT_EQ(system->ParticleCount(), 10u);
}

TEST_F(ParticleEmissionTest, ANonLoopingSystemStopsEmittingAtItsEndAndLeavesOnceEmpty)
{
    // Remembered so that the test destroys the queue at the end if it created it, and leaves one
    // that was already there alone.
    const bool ownQueue = JobQueue::Get() == nullptr;
    if (ownQueue)
        JobQueue::CreateMain("particles test", 2);
    ParticleSystem* system = MakeSystem();
    system->GetMain().looping = 0;
    system->GetMain().duration = 1.0f;
    // Emitted every 0.1 s up to 0.9 s, the last particle dies at 1.5 s.
    system->initial->lifetime.SetScalar(0.6f);
    system->Play();
    uint32_t countBefore = 0;
    // Starts at one, and the two times at -1, so that a system that does not stop or unregister
    // fails the checks after the loop.
    uint32_t countWhenLeft = 1;
    double stoppedAt = -1.0;
    double unregisteredAt = -1.0;
    double elapsed = 0.0;
    // 150 frames are 2.5 s, well past the expected 1.5 s, and keep the loop finite if the system
    // does not leave.
    for (int frame = 0; frame < 150 && unregisteredAt < 0.0; ++frame) {
        AdvanceFrame(60);
        elapsed += 1.0 / 60.0;
        Manager().FrameUpdate();
        Manager().EndFrame();
        if (stoppedAt < 0.0 && system->GetState().emissionStopped)
            stoppedAt = elapsed;
        if (!system->IsRegistered()) {
            unregisteredAt = elapsed;
            countWhenLeft = system->ParticleCount();
        } else {
            // Keeps the count of the last frame in which the system was still registered. It must
            // be above zero, or the system stayed on after it was already empty.
            countBefore = system->ParticleCount();
        }
    }
    if (ownQueue)
        DestroyMainJobQueue();
    // One and a half frames of tolerance, since both moments are seen at frame ends only.
    EXPECT_NEAR(stoppedAt, 1.0, 1.5 / 60.0);
    EXPECT_NEAR(unregisteredAt, 1.5, 1.5 / 60.0);
    // The first frame end without particles unregisters it.
    EXPECT_GT(countBefore, 0u);
    EXPECT_EQ(countWhenLeft, 0u);
}

TEST_F(ParticleEmissionTest, TheModulesAnimatableSettingsReadAndWriteByIndex)
{
    ParticleSystem* system = MakeSystem();
    AnimatedPropertyList list;
    ParticlePropertyAccessor* accessors[2] = {&InitialModule::PropertyAccessor(), &EmissionModule::PropertyAccessor()};
    list.Build(accessors, 2);
    // The initial module gives 21 settings, indices 0 to 20, and the emission module 15, indices 0
    // to 14.
    ASSERT_EQ(list.Records().Size(), 36u);
    int bools = 0;
    for (const AnimatedPropertyRecord& record : list.Records())
        bools += record.typeCode == 100001 ? 1 : 0;
    EXPECT_EQ(bools, 1);

    ParticlePropertyAccessor& emission = EmissionModule::PropertyAccessor();
    for (int32_t index = 0; index < EmissionModule::PropertyCount; ++index) {
        // 3.9 tells truncation from rounding: a whole-number setting reads back 3, not 4, while
        // the float settings, the four burst times among them, keep the fraction.
        emission.Set(*system, index, 3.9f);
        const float expected = index <= 1 || (index >= 10 && index <= 13) ? 3.9f : 3.0f;
        EXPECT_EQ(emission.Get(*system, index), expected) << index;
    }
    EXPECT_EQ(system->emission.burstMinCount[3], 3);
    EXPECT_EQ(system->emission.burstTime[0], 3.9f);
    // The burst count is limited to the number of bursts the module can hold, so 9 is stored as
    // MaxBursts.
    emission.Set(*system, 14, 9.0f);
    EXPECT_EQ(system->emission.burstCount, EmissionModule::MaxBursts);
    // One past the last index: the write has no effect to read back, and the read gives zero.
    emission.Set(*system, 15, 1.0f);
    EXPECT_EQ(emission.Get(*system, 15), 0.0f);

    ParticlePropertyAccessor& initial = InitialModule::PropertyAccessor();
    initial.Set(*system, 0, 0.0f);
    EXPECT_EQ(system->GetMain().looping, 0u);
    EXPECT_EQ(initial.Get(*system, 0), 0.0f);
    initial.Set(*system, 1, 2.5f);
    initial.Set(*system, 2, 0.75f);
    initial.Set(*system, 3, 4.0f);
    initial.Set(*system, 12, 300.0f);
    initial.Set(*system, 19, 2.0f);
    initial.Set(*system, 20, -1.0f);
    EXPECT_EQ(system->GetMain().simulationSpeed, 2.5f);
    EXPECT_EQ(system->GetMain().startDelay.scalar, 0.75f);
    EXPECT_EQ(system->initial->lifetime.scalar, 4.0f);
    // This setting is kept in eight bits and wraps instead of clamping: 300 reads back as 44.
    EXPECT_EQ(initial.Get(*system, 12), float(300 & 0xFF));
    // Stored as given: a chance above one is not clamped on this path.
    EXPECT_EQ(system->initial->flipChance, 2.0f);
    EXPECT_EQ(initial.Get(*system, 20), -1.0f);
    EXPECT_EQ(initial.Get(*system, 21), 0.0f);
}

TEST_F(ParticleEmissionTest, EverySettingWaitsForThePendingJobs)
{
    const bool ownQueue = JobQueue::Get() == nullptr;
    if (ownQueue)
        JobQueue::CreateMain("particles test", 2);
    ParticleSystem* system = MakeSystem();
    system->Play();
    ParticlePropertyAccessor& initial = InitialModule::PropertyAccessor();
    // The main settings among them too: the update job reads them while it runs.
    for (int32_t index : {0, 1, 2, 3, 19}) {
        AdvanceFrame(60);
        Manager().FrameUpdate();
        // Without pending jobs the check after the write would pass even if the setter did not
        // wait.
        ASSERT_TRUE(Manager().IsDirty());
        initial.Set(*system, index, 1.0f);
        EXPECT_FALSE(Manager().IsDirty()) << index;
        // Also finishes the jobs when a setter failed to wait, so that one failing index does not
        // disturb the next.
        Manager().SyncBeforeAccess(true);
    }
    if (ownQueue)
        DestroyMainJobQueue();
}

}  // namespace
