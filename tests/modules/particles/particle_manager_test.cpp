// The particle manager's frame step: the two batches and their completion, registration
// during the step, sub-steps, the do-nothing frames, the collision budget and the held
// geometry handle.

#include <cmath>
#include <optional>

#include "core/services/module_interface_slots.h"
#include "core/services/particles_interface.h"
#include "core/threads/job_queue.h"
#include "runtime/quality_settings.h"
#include "graphics/graphics_device_access.h"
#include "graphics/null_graphics_device.h"
#include "graphics/recording_graphics_device.h"
#include "tests/modules/particles/particle_system_test_support.h"

namespace {

// Drives the particle manager through whole frames and checks what is finished at which point. A
// test usually builds playing systems, advances the clock, calls FrameUpdate to start the jobs and
// then SyncBeforeAccess to complete them before it reads particle data. Some tests call a single
// step, such as a system's Update or the budget distribution, directly. The fixture supplies a job
// queue when the process has none and completes pending jobs before anything they use is torn
// down.
class ParticleManagerTest : public ParticleSystemTest {
protected:
    void SetUp() override
    {
        ParticleSystemTest::SetUp();
        // Remembered so that TearDown destroys the queue only if this fixture made it; one that
        // was already there is left for its owner.
        ownQueue = JobQueue::Get() == nullptr;
        if (ownQueue)
            JobQueue::CreateMain("particles test", 3);
    }
    void TearDown() override
    {
        // Jobs may still be writing to the systems, so they are completed before the base class
        // tears down, and the queue goes last.
        if (ParticleManager::Get() != nullptr)
            Manager().SyncBeforeAccess(true);
        ParticleSystemTest::TearDown();
        if (ownQueue)
            DestroyMainJobQueue();
    }

    // A playing system with one particle at the origin moving along x, living 100 s.
    ParticleSystem* PlayingSystem(const char* name)
    {
        ParticleSystem* system = MakeSystem(name);
        system->Play();
        WriteParticles(*system, {{0, 0, 0}}, {{1, 0, 0}}, {100.0f});
        return system;
    }
    // Reads the stream directly and completes nothing, so a caller must know that the jobs of this
    // system are done.
    static float X(ParticleSystem& system) { return system.GetData().position[0].Floats()[0]; }

    bool ownQueue = false;
};

TEST_F(ParticleManagerTest, ThePhysicsBatchIsCompleteWhenTheFrameStepReturnsTheOtherAfterTheSync)
{
    ParticleSystem* colliding = PlayingSystem("colliding");
    colliding->collision->enabled = 1;
    ParticleSystem* other = PlayingSystem("other");
    AdvanceFrame(10);
    Manager().FrameUpdate();
    // Read before any sync on purpose. At 1 unit per second over the frame's 0.1 s, the particle
    // must already be at 0.1.
    EXPECT_NEAR(X(*colliding), 0.1f, 1e-6f);
    // The system without collision is in the other batch, which still counts as pending until the
    // sync.
    EXPECT_TRUE(Manager().IsDirty());
    Manager().SyncBeforeAccess(false);
    EXPECT_FALSE(Manager().IsDirty());
    EXPECT_NEAR(X(*other), 0.1f, 1e-6f);
    EXPECT_EQ(colliding->frameDeltaTime, time->GetActiveDelta());
}

TEST_F(ParticleManagerTest, AnInactiveSystemLeavesAndTheOneMovedIntoItsSlotIsStillPrepared)
{
    ParticleSystem* first = PlayingSystem("first");
    ParticleSystem* last = PlayingSystem("last");
    ASSERT_EQ(first->GetManagerIndex(), 0);
    ASSERT_EQ(last->GetManagerIndex(), 1);
    last->GetEntity()->GetTransform()->SetPosition(Vector3f(5.0f, 0.0f, 0.0f));
    // Deactivating the entity would unregister the system itself; only the step sees this one.
    first->GetEntity()->SetActive(false);
    first->Register();
    // Re-registering appends. Taking the last system out and adding it again puts it behind the
    // inactive one, so the removal at slot 0 has something to move into its place.
    last->Unregister();
    last->Register();
    ASSERT_EQ(Manager().SystemCount(), 2u);
    ASSERT_EQ(Manager().SystemAt(0), first);
    AdvanceFrame(10);
    Manager().FrameUpdate();
    Manager().SyncBeforeAccess(false);
    EXPECT_FALSE(first->IsRegistered());
    EXPECT_EQ(last->GetManagerIndex(), 0);
    // The moved system has its matrix only if slot 0 is visited again after the swap; stepping on
    // to slot 1 would skip it.
    EXPECT_EQ(last->GetState().localToWorld.Get(0, 3), 5.0f);
}

TEST_F(ParticleManagerTest, ALongFrameIsSplitIntoEqualSubSteps)
{
    time->SetMaximumParticleDelta(0.03f);
    ASSERT_EQ(time->GetMaximumParticleDeltaTime(), 0.03f);
    const float step = ParticleSystem::ComputeSubStep(0.1f, 0);
    // 0.1 / 0.03 is 3.33, rounded up to 4 steps of 0.025. Equal steps avoid three long ones with a
    // short remainder.
    EXPECT_NEAR(step, 0.025f, 1e-7f);
    EXPECT_EQ(std::lround(0.1f / step), 4);
    EXPECT_EQ(ParticleSystem::ComputeSubStep(0.02f, 0), 0.02f);
    // With 1 as the second argument the step is the fixed delta, whatever the frame length.
    EXPECT_EQ(ParticleSystem::ComputeSubStep(0.1f, 1), time->GetFixedDeltaTime());

    // The four steps together move a particle as far as the whole frame, and age it as much.
    ParticleSystem* system = PlayingSystem("split");
    AdvanceFrame(10);
    Manager().FrameUpdate();
    Manager().SyncBeforeAccess(false);
    EXPECT_NEAR(X(*system), 0.1f, 1e-6f);
    // 0.1 s of a 100 s life is an age of 0.001.
    EXPECT_NEAR(system->GetData().ageFraction.Floats()[0], 0.001f, 1e-7f);
    EXPECT_NEAR(system->GetState().time, 0.1f, 1e-6f);
    EXPECT_NEAR(system->GetState().timeAccumulator, 0.0f, 1e-6f);
}

TEST_F(ParticleManagerTest, NegativeSpeedZeroDeltaOrANonPlayingEngineSimulatesNothing)
{
    ParticleSystem* system = PlayingSystem("still");
    system->GetMain().simulationSpeed = -1.0f;
    AdvanceFrame(10);
    Manager().FrameUpdate();
    Manager().SyncBeforeAccess(false);
    EXPECT_EQ(X(*system), 0.0f);

    // Normal speed again, so that the flag alone must stop the next frame.
    system->GetMain().simulationSpeed = 1.0f;
    SetGlobalFlag(false);
    Manager().FrameUpdate();
    EXPECT_FALSE(Manager().IsDirty());
    // The flag is global, so it is set back before anything else runs.
    SetGlobalFlag(true);
    EXPECT_EQ(X(*system), 0.0f);

    // Called on the system itself, so the zero and negative deltas are tested without the
    // manager's own checks in front.
    system->Update(0.0f, 0, 0);
    EXPECT_EQ(X(*system), 0.0f);
    system->Update(-0.5f, 0, 0);
    EXPECT_EQ(X(*system), 0.0f);
}

TEST_F(ParticleManagerTest, TheCollisionBudgetIsSharedInTwoRounds)
{
    QualitySettings* quality =
        static_cast<QualitySettings*>(ProduceObject(&QualitySettings::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    ASSERT_NE(quality, nullptr);
    // Reset comes before the level is used: the budget is written into the current level, which
    // has to exist.
    quality->Reset();
    SetGlobalManager(QualitySettings::Slot, quality);
    ASSERT_NE(quality->CurrentLevel(), nullptr);
    quality->CurrentLevel()->particleBudget = 100;
    ParticleSystem* systems[3];
    const uint32_t counts[3] = {10, 50, 200};
    for (int i = 0; i < 3; ++i) {
        systems[i] = MakeSystem("colliding");
        systems[i]->Register();
        // Sets just the particle count; the budget is shared out by counts, so the contents do not
        // matter.
        systems[i]->GetData().Resize(counts[i]);
        systems[i]->collision->enabled = 1;
        systems[i]->collision->collisionType = ParticleCollision::World;
        systems[i]->collision->quality = 1;
    }
    Manager().DistributeCollisionBudget();
    EXPECT_EQ(systems[0]->collisionBudget, 10);
    EXPECT_EQ(systems[1]->collisionBudget, 50);
    // The first two need 10 and 50 and get them in full; the largest gets the remaining 40 of its
    // 200, and the sum is exactly the budget of 100.
    EXPECT_EQ(systems[2]->collisionBudget, 40);

    // Quality 0 queries every particle every frame; quality 2 is granted every fifth frame.
    systems[0]->collision->quality = 0;
    systems[1]->collision->quality = 2;
    systems[2]->collision->enabled = 0;
    std::vector<int32_t> granted;
    for (int frame = 0; frame < 10; ++frame) {
        Manager().DistributeCollisionBudget();
        EXPECT_EQ(systems[0]->collisionBudget, 10);
        // The grant is written again on each call, so a system with collision switched off does
        // not keep its earlier 40.
        EXPECT_EQ(systems[2]->collisionBudget, 0);
        if (systems[1]->collisionBudget > 0)
            granted.push_back(frame);
    }
    // Four calls pass without a grant and the fifth gives one, so with frames counted from 0 it
    // falls on 4 and 9.
    EXPECT_EQ(granted, (std::vector<int32_t>{4, 9}));
}

TEST_F(ParticleManagerTest, TheHeldGeometryHandleGoesBackBeforeTheNextUpdate)
{
    RecordingGraphicsDevice* device = CreateRecordingGraphicsDevice();
    SetRealGraphicsDevice(device);
    PlayingSystem("drawn");
    Manager().SetHeldObject(77);
    AdvanceFrame(10);
    Manager().FrameUpdate();
    EXPECT_EQ(Manager().GetHeldObject(), 0u);
    // The device has recorded the hand-back once; the count must stay at one after the sync, as
    // the handle is already cleared.
    EXPECT_EQ(device->CountOf(72), 1u);
    Manager().SyncBeforeAccess(true);
    EXPECT_EQ(device->CountOf(72), 1u);
    // Detached before it is destroyed, so that the global device does not point at freed memory.
    SetRealGraphicsDevice(nullptr);
    DestroyGraphicsDevice(device);
}

TEST_F(ParticleManagerTest, StopEmittingOnlyLeavesTheListAtTheFirstFrameEndAfterTheLastParticleDies)
{
    ParticleSystem* system = MakeSystem("fading");
    system->Play();
    WriteParticles(*system, {{0, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 0}}, {0.15f, 0.35f});
    system->Stop(true);
    int32_t framesRegistered = 0;
    // The bound of six frames ends the loop even if the system never leaves the list.
    for (int frame = 0; frame < 6 && system->IsRegistered(); ++frame) {
        AdvanceFrame(10);
        Manager().FrameUpdate();
        Manager().EndFrame();
        ++framesRegistered;
    }
    EXPECT_FALSE(system->IsRegistered());
    // Frames last 0.1 s. The second particle, with 0.35 s to live, is still there after three
    // frames and dies in the fourth, whose EndFrame takes the system out.
    EXPECT_EQ(framesRegistered, 4);
    EXPECT_EQ(system->GetState().playState, ParticleSystemState::Stopped);
}

}  // namespace

namespace {

TEST_F(ParticleManagerTest, PlaybackTimeWaitsOutTheStartDelayWrapsOnceAndEndsACycle)
{
    // A start delay of 0.5 s over steps of 0.3 s: the clock starts once the delay ran out,
    // with the part of the step after it.
    time->SetMaximumParticleDelta(1.0f);
    ParticleSystem* delayed = MakeSystem("delayed");
    delayed->GetMain().startDelay.SetScalar(0.5f);
    delayed->Play();
    std::vector<float> times;
    for (int step = 0; step < 3; ++step) {
        delayed->Update(0.3f, 0, 0);
        times.push_back(delayed->GetState().time);
    }
    EXPECT_EQ(times[0], 0.0f);
    // The first step uses 0.3 of the delay and leaves 0.2; the second spends that and passes its
    // remaining 0.1 to the clock.
    EXPECT_NEAR(times[1], 0.1f, 1e-6f);
    EXPECT_NEAR(times[2], 0.4f, 1e-6f);

    // A looping system past its duration twice in one step wraps once.
    ParticleSystemState state;
    MainModule main;
    main.duration = 1.0f;
    state.time = 0.5f;
    ParticleSystem::AdvancePlaybackTime(state, main, 2.0f);
    // 0.5 + 2 = 2.5, less one duration of 1 is 1.5. The time may therefore stay beyond the
    // duration after a long step.
    EXPECT_FLOAT_EQ(state.time, 1.5f);
    EXPECT_EQ(state.loopCount, 1);
    main.looping = 0;
    ParticleSystem::AdvancePlaybackTime(state, main, 2.0f);
    // Without looping the time stops at the duration: 1.5 + 2 is held at 1.
    EXPECT_EQ(state.time, 1.0f);
    EXPECT_FLOAT_EQ(ParticleSystem::WrapTimeToDuration(main, 2.5f), 2.5f);
    main.looping = 1;
    // This function takes the full remainder, 2.5 to 0.5, where the playback step above subtracts
    // one duration; without looping it returns the time unchanged.
    EXPECT_FLOAT_EQ(ParticleSystem::WrapTimeToDuration(main, 2.5f), 0.5f);

    // A non-looping system with no particles is stopped within the update that ends its cycle.
    ParticleSystem* once = MakeSystem("once");
    once->GetMain().looping = 0;
    once->GetMain().duration = 0.5f;
    once->emission.enabled = 0;
    once->Play();
    once->Update(0.3f, 0, 0);
    EXPECT_TRUE(once->GetState().IsPlaying());
    // The clock passes 0.5 here, at 0.6. Emission is off, so no particle keeps the system alive
    // beyond its cycle.
    once->Update(0.3f, 0, 0);
    EXPECT_EQ(once->GetState().playState, ParticleSystemState::Stopped);
    EXPECT_TRUE(once->GetState().emissionStopped);
    EXPECT_TRUE(once->GetState().needsRestart);
}

TEST_F(ParticleManagerTest, TheStoreFollowsTheEnabledModules)
{
    ParticleSystem* system = PlayingSystem("streams");
    ParticleData& data = system->GetData();
    data.EnableRotation3D();
    data.EnableSize3D();
    system->GetState().keepSize3D = true;
    system->angularVelocityBySpeed->enabled = 1;
    system->trail->enabled = 1;
    system->lights->enabled = 1;
    system->ConfigureStreams();
    EXPECT_TRUE(data.hasAngularVelocity);
    EXPECT_TRUE(data.hasPointHistory);
    EXPECT_TRUE(data.hasLightBits);
    EXPECT_TRUE(data.hasSize3D);
    // Both 3D streams were switched on by hand. Size stays because the state asks to keep it;
    // rotation goes because no enabled module needs it.
    EXPECT_FALSE(data.hasRotation3D);
    system->trail->enabled = 0;
    ParticleRenderer* renderer = system->GetRenderer();
    ASSERT_NE(renderer, nullptr);
    renderer->settings.renderMode = ParticleRenderer::Meshes;
    system->ConfigureStreams();
    EXPECT_FALSE(data.hasPointHistory);
    EXPECT_TRUE(data.hasRotationAxis);
    // The shape's alignment turns particles about three axes.
    system->shape.alignToDirection = 1;
    system->ConfigureStreams();
    EXPECT_TRUE(data.hasRotation3D);
    // The alignment option is still set, but it counts only while the shape module is enabled.
    system->shape.enabled = 0;
    system->ConfigureStreams();
    EXPECT_FALSE(data.hasRotation3D);
}

}  // namespace

namespace {

TEST_F(ParticleManagerTest, TheSyncRunsThePostUpdateOnceWhenJobsRanEvenIfTheDeltaNowReadsZero)
{
    ParticleSystem* system = PlayingSystem("late");
    AdvanceFrame(10);
    Manager().FrameUpdate();
    // Used as a marker: the post-update clears this flag, so its value after a sync tells whether
    // one ran. It is set after the step, so the sync must be what clears it.
    system->GetState().sendTransformChanged = true;
    // The clock stops before the sync: the frame's jobs ran, so their post-update still runs.
    time->SetTimeScale(0.0f);
    AdvanceFrame(10);
    ASSERT_EQ(time->GetActiveDelta(), 0.0f);
    Manager().SyncBeforeAccess(false);
    EXPECT_FALSE(system->GetState().sendTransformChanged);
    EXPECT_FALSE(Manager().IsDirty());
    // A frame whose step did nothing runs no post-update.
    Manager().FrameUpdate();
    // Set again after a step with zero delta; this time it must survive the sync.
    system->GetState().sendTransformChanged = true;
    Manager().SyncBeforeAccess(false);
    EXPECT_TRUE(system->GetState().sendTransformChanged);
    time->SetTimeScale(1.0f);
}

}  // namespace

namespace {

TEST_F(ParticleManagerTest, TheModuleInterfaceCompletesThePendingJobsForReaders)
{
    // The slot is process-wide: it is emptied again however the test ends.
    struct Installed {
        Installed() { ParticlesModule::OnInitialise(); }
        ~Installed() { ParticlesModule::OnShutdown(); }
    };
    // The optional lets the test shut the module down early with reset, while a failed ASSERT,
    // which returns from the test, still runs the destructor.
    std::optional<Installed> installed(std::in_place);
    ParticlesInterface* particles = GetParticlesInterface();
    ASSERT_NE(particles, nullptr);
    ParticleSystem* system = PlayingSystem("read");
    AdvanceFrame(10);
    Manager().FrameUpdate();
    particles->SyncForRead();
    EXPECT_FALSE(Manager().IsDirty());
    EXPECT_NEAR(X(*system), 0.1f, 1e-6f);
    // Runs the shutdown now, so the emptied slot can be checked; the optional is then empty and
    // does not shut down a second time.
    installed.reset();
    EXPECT_EQ(GetParticlesInterface(), nullptr);
}

}  // namespace
