// Moving systems through time: simulate-with-time after a restart (the skipped stretch, the
// start delay, the nothing-left case and times too large to step), pre-warm, the closed-form
// pass, the sub-emitter lifetime chain, and culling with its catch-up through a renderer that
// reports its visibility.

#include <cmath>
#include <vector>

#include "objects/object_destruction.h"
#include "render/pipeline/renderer_scene.h"
#include "tests/modules/particles/particle_system_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Drives whole particle systems through simulated or elapsed time and checks the clock, particle
// count, play state and registration that result. SystemWith builds a shapeless system with a
// fixed seed, so counts follow from rate times lifetime and positions from speed times age. Some
// tests jump with SimulateWithTime or a pre-warmed Play; the culling tests let AdvanceSeconds pass
// on the time manager while the system is culled and then show it again. Settings are written
// before the system is started or simulated, and particle streams are read only up to
// ParticleCount.
class ParticleSimulateTest : public ParticleSystemTest {
protected:
    // A system with a fixed seed, constant lifetime and rate.
    ParticleSystem* SystemWith(float duration, bool looping, float lifetime, float rate = 10.0f)
    {
        ParticleSystem* system = MakeSystem();
        // Emitted along the emitter's axis from its origin: no shape.
        system->shape.enabled = 0;
        MainModule& main = system->GetMain();
        main.duration = duration;
        main.looping = looping ? 1 : 0;
        // The drawn seed is switched off so that the fixed one holds; the repeatability test
        // compares two runs float for float and depends on it.
        main.autoRandomSeed = 0;
        main.randomSeed = 77;
        system->initial->lifetime.SetScalar(lifetime);
        system->emission.rateOverTime.SetScalar(rate);
        return system;
    }
    static std::vector<float> Stream(const ParticleStream& stream, uint32_t count)
    {
        // Returns a copy, so the values outlive a later simulation that rewrites the stream. The
        // count must not exceed the particles the stream holds.
        return std::vector<float>(stream.Floats(), stream.Floats() + count);
    }
    // Frames of half a second on the time manager until `seconds` have passed.
    void AdvanceSeconds(float seconds)
    {
        // Rounds to whole half-second frames: 12.5 s gives 25 frames and 1.5 s gives 3. A time
        // that is no multiple of 0.5 is moved to the nearest one.
        for (int i = 0; i < int(std::lround(seconds * 2.0f)); ++i)
            AdvanceFrame(2);
    }
    static void LinkChild(ParticleSystem& parent, ParticleSystem& child, SubEmitterKind kind)
    {
        // The link is made by instance id and appended, so repeated calls for one parent gather
        // several children. The module is enabled here as well, so callers need only name the pair
        // and the kind.
        parent.subEmitters->enabled = 1;
        SubEmitterEntry entry;
        entry.emitter.instanceId = child.GetInstanceId();
        entry.kind = int32_t(kind);
        parent.subEmitters->entries.PushBack(entry);
    }
};

TEST_F(ParticleSimulateTest, ARestartSimulatesOnlyTheStretchThatCanStillHoldParticles)
{
    // Non-looping, lifetimes 2: past duration + lifetime nothing is left.
    {
        ReportCapture reports;
        ParticleSystem* system = SystemWith(5.0f, false, 2.0f);
        // 10 s lies past 5 + 2 = 7 s, when the last particle emitted has died, so the restart ends
        // stopped and empty. The zero reports below show that this is an ordinary outcome and not
        // an error.
        system->SimulateWithTime(10.0f, ParticleSystem::SimulateFixedStep | ParticleSystem::SimulateRestart);
        EXPECT_TRUE(system->ScriptIsStopped());
        EXPECT_EQ(system->ParticleCount(), 0u);
        EXPECT_EQ(reports.Count(), 0u);
    }
    // Duration 20: only the last 2 s and the remainder of the fixed delta are stepped.
    {
        ParticleSystem* system = SystemWith(20.0f, false, 2.0f);
        system->Play(false);
        const float dtF = time->GetFixedDeltaTime();
        // The remainder goes into the stepped stretch so that the rest of the time is a whole
        // number of fixed steps. With a delta of 0.03, 10 s leaves about 0.01: s becomes 2.01 and
        // the clock starts at 7.99.
        const float r = std::fmod(10.0f, dtF);
        float s = 0.0f;
        // Prepare moves the system's clock to the start of the stretch and hands back its length
        // through s; the two always add up to the 10 s asked for.
        ASSERT_TRUE(system->PrepareSimulateFromTime(s, 10.0f));
        EXPECT_FLOAT_EQ(s, 2.0f + r);
        EXPECT_FLOAT_EQ(system->GetState().time, 8.0f - r);

        system->SimulateWithTime(10.0f, ParticleSystem::SimulateFixedStep | ParticleSystem::SimulateRestart);
        // A simulation that leaves something to show ends paused and unregistered, unlike the
        // stopped state of the run-out case above.
        EXPECT_TRUE(system->IsPaused());
        EXPECT_FALSE(system->IsRegistered());
        // The clock is built up by repeated float additions, hence a tolerance of two fixed steps
        // and not an exact match.
        EXPECT_NEAR(system->GetState().time, 10.0f, 2.0f * dtF);
        // Rate 10 over the last two seconds.
        EXPECT_NEAR(double(system->ParticleCount()), 20.0, 1.0);
        const ParticleData& data = system->GetData();
        for (uint32_t i = 0; i < system->ParticleCount(); ++i)
            EXPECT_LE(data.ageFraction.Floats()[i], 1.0f);
    }
}

TEST_F(ParticleSimulateTest, TheStartDelayAbsorbsASimulationShorterThanIt)
{
    ParticleSystem* system = SystemWith(5.0f, false, 2.0f);
    system->GetMain().startDelay.SetScalar(1.0f);
    system->SimulateWithTime(0.4f, ParticleSystem::SimulateFixedStep | ParticleSystem::SimulateRestart);
    // The delay is paid first: 1.0 - 0.4 = 0.6 is left. Nothing remains for the system itself, so
    // its clock below is still exactly zero.
    EXPECT_NEAR(system->GetState().startDelayRemaining, 0.6f, 1.0e-5f);
    EXPECT_EQ(system->ParticleCount(), 0u);
    EXPECT_EQ(system->GetState().time, 0.0f);
}

TEST_F(ParticleSimulateTest, ATimeTooLargeToStepReportsOnceAndLeavesTheSystemStoppedAndCleared)
{
    // Floats between 2048 and 4096 lie about 0.000244 apart, so adding 0.0001, less than half that
    // gap, rounds back to the same value. The clock would never advance at this step size.
    time->SetFixedDeltaTime(0.0001f);
    // The duration of 5000 keeps 4000 s inside the system's life; with a short one the run-out
    // case would answer first and nothing would be reported.
    ParticleSystem* system = SystemWith(5000.0f, false, 2.0f);
    ReportCapture reports;
    // The skipped stretch starts near 4000 s, where adding 0.1 ms changes nothing.
    system->SimulateWithTime(4000.0f, ParticleSystem::SimulateFixedStep | ParticleSystem::SimulateRestart);
    // Asserted, since the first report is indexed below. Exactly one is wanted, however many steps
    // the stretch would have taken.
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.CountContaining({"particles"}), 1u);
    EXPECT_EQ(reports.Reports()[0].context, system->GetInstanceId());
    // The failed simulation does not end paused like a successful one: the system is stopped and
    // holds no half-simulated particles.
    EXPECT_TRUE(system->ScriptIsStopped());
    EXPECT_EQ(system->ParticleCount(), 0u);
}

TEST_F(ParticleSimulateTest, PrewarmStartsALoopingSystemWithParticlesOfEveryAge)
{
    ParticleSystem* system = SystemWith(5.0f, true, 2.0f);
    // Must be set before Play, which is where the pre-warm happens; no frame is advanced in this
    // test.
    system->GetMain().prewarm = 1;
    system->Play(true);
    EXPECT_TRUE(system->GetState().IsPlaying());
    // Pre-warm leaves the system playing and registered, where SimulateWithTime would leave it
    // paused and unregistered.
    EXPECT_TRUE(system->IsRegistered());
    const uint32_t count = system->ParticleCount();
    EXPECT_NEAR(double(count), 20.0, 1.0);
    const std::vector<float> ages = Stream(system->GetData().ageFraction, count);
    // Guards the dereferences below, which need at least one element.
    ASSERT_FALSE(ages.empty());
    // At 10 particles a second one is born every 0.1 s, which is 0.05 of the 2 s lifetime. A full
    // lifetime of pre-warm therefore leaves a particle below 0.1 and another above 0.9.
    EXPECT_LT(*std::min_element(ages.begin(), ages.end()), 0.1f);
    EXPECT_GT(*std::max_element(ages.begin(), ages.end()), 0.9f);
}

TEST_F(ParticleSimulateTest, AProceduralSimulationFromARestartIsRepeatable)
{
    ParticleSystem* system = SystemWith(5.0f, false, 2.0f, 50.0f);
    system->initial->speed.SetScalar(3.0f);
    system->initial->gravityScale.SetScalar(1.0f);
    // Asserted first, because the checks below are about the closed-form pass and would say
    // nothing of it if the system had to be stepped.
    ASSERT_TRUE(system->ComputeProceduralMode());
    const uint32_t restart = ParticleSystem::SimulateFixedStep | ParticleSystem::SimulateRestart;
    system->SimulateWithTime(3.0f, restart);
    EXPECT_FALSE(system->GetState().pendingBatches.Empty());
    const uint32_t count = system->ParticleCount();
    // 50 particles a second living 2 s give 100 alive; the tolerance covers those being born or
    // dying right at the ends.
    EXPECT_NEAR(double(count), 100.0, 2.0);
    const ParticleData& data = system->GetData();
    // Copies are needed here: data refers to the system's own streams, which the second simulation
    // fills again.
    std::vector<std::vector<float>> first;
    for (const ParticleStream* stream : {&data.position[0], &data.position[1], &data.position[2], &data.velocity[2],
                                         &data.ageFraction})
        first.push_back(Stream(*stream, count));

    system->SimulateWithTime(3.0f, restart);
    // Has to hold before the streams are compared, because count is also used to read the second
    // run's data.
    ASSERT_EQ(system->ParticleCount(), count);
    size_t k = 0;
    // The list must keep the order of the one above, since k pairs each stream with its stored
    // copy. The comparison is exact: the same seed and the same time must give identical floats.
    for (const ParticleStream* stream : {&data.position[0], &data.position[1], &data.position[2], &data.velocity[2],
                                         &data.ageFraction})
        EXPECT_EQ(Stream(*stream, count), first[k++]);
    // Every particle lies where speed and gravity took it at its age.
    float gravity[4];
    system->initial->GetGravity(gravity);
    for (uint32_t i = 0; i < count; ++i) {
        // The stream holds age as a share of the lifetime, so it is scaled by the 2 s given to
        // SystemWith: 0.25 means 0.5 s, and z is then 3 * 0.5 = 1.5.
        const float age = data.ageFraction.Floats()[i] * 2.0f;
        // Speed acts along z and gravity is checked along y, so each axis shows one influence
        // alone.
        EXPECT_NEAR(data.velocity[1].Floats()[i], gravity[1] * age, 1.0e-3f) << i;
        EXPECT_NEAR(data.position[2].Floats()[i], 3.0f * age, 1.0e-3f) << i;
    }
}

// The velocity over lifetime has its closed form: a procedural simulation moves every
// particle by the velocity's integral over its age, beside its start speed.
TEST_F(ParticleSimulateTest, AProceduralSimulationCarriesParticlesByTheirVelocityOverLifetime)
{
    ParticleSystem* system = SystemWith(5.0f, false, 2.0f, 50.0f);
    system->initial->speed.SetScalar(3.0f);
    system->velocityByAge->enabled = 1;
    // A constant velocity integrates to 1.5 * age: after 1 s a particle is 1.5 up in y and, from
    // its start speed, 3 along z.
    system->velocityByAge->velocityY.SetScalar(1.5f);
    ASSERT_TRUE(system->ComputeProceduralMode());
    system->SimulateWithTime(3.0f, ParticleSystem::SimulateFixedStep | ParticleSystem::SimulateRestart);
    ASSERT_FALSE(system->GetState().pendingBatches.Empty());
    const ParticleData& data = system->GetData();
    const uint32_t count = system->ParticleCount();
    // About 100 particles are due. Without this bound the loop below would pass on an empty
    // system.
    ASSERT_GT(count, 90u);
    for (uint32_t i = 0; i < count; ++i) {
        const float age = data.ageFraction.Floats()[i] * 2.0f;
        EXPECT_NEAR(data.position[1].Floats()[i], 1.5f * age, 1.0e-3f) << i;
        EXPECT_NEAR(data.position[2].Floats()[i], 3.0f * age, 1.0e-3f) << i;
    }
}

// A start speed that varies is read per particle: between two constants by the particle's
// own random value, along a curve at its batch's emission time (3 s minus its age, to within
// the 0.1 s sub-steps the backlog is first taken in).
TEST_F(ParticleSimulateTest, AProceduralSimulationReadsAVaryingStartSpeedPerParticle)
{
    for (const int16_t mode : {int16_t(MinMaxCurve::TwoConstants), int16_t(MinMaxCurve::Curve)}) {
        ParticleSystem* system = SystemWith(5.0f, false, 2.0f, 50.0f);
        MinMaxCurve& speed = system->initial->speed;
        // The curves may come with keys of their own, so both are emptied before this test's keys
        // are added.
        speed.minCurve.keys.Resize(0);
        speed.maxCurve.keys.Resize(0);
        if (mode == MinMaxCurve::TwoConstants) {
            speed.minCurve.keys.PushBack(Keyframe(0.0f, 2.0f));
            speed.maxCurve.keys.PushBack(Keyframe(0.0f, 4.0f));
            speed.mode = MinMaxCurve::TwoConstants;
            // The scalar multiplies the keys, so 1 leaves the range at 2 to 4.
            speed.SetScalar(1.0f);
        } else {
            // Unit slopes between (0, 0) and (1, 1) make the curve a straight line, so its value
            // equals the share of the duration that has passed; the scalar of 10 below turns that
            // into a speed.
            speed.maxCurve.keys.PushBack(Keyframe(0.0f, 0.0f, 1.0f, 1.0f));
            speed.maxCurve.keys.PushBack(Keyframe(1.0f, 1.0f, 1.0f, 1.0f));
            speed.mode = MinMaxCurve::Curve;
            speed.SetScalar(10.0f);
        }
        ASSERT_TRUE(system->ComputeProceduralMode());
        system->SimulateWithTime(3.0f, ParticleSystem::SimulateFixedStep | ParticleSystem::SimulateRestart);
        ASSERT_FALSE(system->GetState().pendingBatches.Empty());
        const ParticleData& data = system->GetData();
        const uint32_t count = system->ParticleCount();
        ASSERT_GT(count, 90u) << mode;
        float slowest = 1.0e9f;
        float fastest = -1.0e9f;
        for (uint32_t i = 0; i < count; ++i) {
            // Neither gravity nor velocity over lifetime is set up here, so the velocity along z
            // is still the start speed the particle was given.
            const float s = data.velocity[2].Floats()[i];
            const float age = data.ageFraction.Floats()[i] * 2.0f;
            slowest = std::fmin(slowest, s);
            fastest = std::fmax(fastest, s);
            if (mode == MinMaxCurve::Curve) {
                // A particle aged 1 s was emitted at 2 s, so its speed is 10 * 2 / 5 = 4. A
                // sub-step of 0.1 s shifts that by at most 10 * 0.1 / 5 = 0.2, which the tolerance
                // of 0.25 covers.
                EXPECT_NEAR(s, 10.0f * (3.0f - age) / 5.0f, 0.25f) << i;
            }
            // Uses the particle's own speed, so a position computed from one shared speed would
            // fail here.
            EXPECT_NEAR(data.position[2].Floats()[i], s * age, 1.0e-3f) << mode << " " << i;
        }
        if (mode == MinMaxCurve::TwoConstants) {
            EXPECT_GE(slowest, 2.0f);
            EXPECT_LE(fastest, 4.0f);
            // A single value drawn for the whole system would also stay within 2 and 4; the spread
            // shows that the draws differ between particles.
            EXPECT_GT(fastest - slowest, 1.0f);
        }
        // Removes this mode's system before the loop builds the next one.
        DestroyEntityHierarchy(system->GetEntity());
    }
}

TEST_F(ParticleSimulateTest, TheSubEmitterLifetimeChainSumsAlongChildrenAndStopsAtACycle)
{
    ParticleSystem* a = SystemWith(5.0f, true, 1.0f);
    ParticleSystem* b = SystemWith(5.0f, true, 2.0f);
    ParticleSystem* c = SystemWith(5.0f, true, 4.0f);
    // A system linked only to itself is the shortest cycle; it gives a sum of 0, not the system's
    // own lifetime.
    LinkChild(*a, *a, SubEmitterKind::Birth);
    EXPECT_EQ(a->LongestLifetimeWithSubEmitters(1.0f), 0.0f);
    LinkChild(*a, *b, SubEmitterKind::Death);
    // Closes a longer cycle, a to b and back to a. The return to a adds nothing, so the sum is 1 +
    // 2 = 3.
    LinkChild(*b, *a, SubEmitterKind::Birth);
    EXPECT_EQ(a->LongestLifetimeWithSubEmitters(1.0f), 3.0f);
    // With c under b the chain is 1 + 2 + 4 = 7; the kind of link differs at each step and does
    // not matter to the sum.
    LinkChild(*b, *c, SubEmitterKind::Collision);
    EXPECT_EQ(a->LongestLifetimeWithSubEmitters(1.0f), 7.0f);
    // The chain widens what a restart simulates.
    float s = 0.0f;
    a->Play(false);
    // Without children a restart of a would step its own 1 s lifetime and the remainder; here the
    // stretch must reach back the full 7 s.
    ASSERT_TRUE(a->PrepareSimulateFromTime(s, 10.0f));
    EXPECT_NEAR(s, 7.0f + std::fmod(10.0f, time->GetFixedDeltaTime()), 1.0e-4f);
}

TEST_F(ParticleSimulateTest, ACulledLoopingSystemCatchesUpTheWrappedTimeWhenShown)
{
    ParticleSystem* system = SystemWith(5.0f, true, 2.0f);
    system->Play();
    ParticleRenderer* renderer = system->GetRenderer();
    ASSERT_NE(renderer, nullptr);
    // Outside any scene the renderer's reports do not cull.
    system->OnRendererInvisible();
    EXPECT_FALSE(system->IsCulled());
    // Any index from 0 up counts as being in a scene. It is set by hand here, without entering the
    // renderer in one, and put back to -1 below.
    renderer->SetSceneIndex(0);
    system->OnRendererInvisible();
    ASSERT_TRUE(system->IsCulled());
    EXPECT_FALSE(system->IsRegistered());
    const float before = system->GetState().time;
    AdvanceSeconds(12.5f);
    // The system has not been stepped since it was culled, yet a loop still counts as alive
    // however long it stays hidden.
    EXPECT_TRUE(system->ScriptIsAlive());
    system->OnRendererVisible();
    renderer->SetSceneIndex(-1);
    EXPECT_FALSE(system->IsCulled());
    // 12.5 s is two whole loops of 5 s and 2.5 s more, so only 2.5 is added to the clock and the
    // sum is wrapped: from 4 it would come to 1.5.
    EXPECT_NEAR(system->GetState().time, std::fmod(before + 2.5f, 5.0f), 0.03f);
    EXPECT_TRUE(system->GetState().IsPlaying());
    EXPECT_TRUE(system->IsRegistered());
    EXPECT_GT(system->ParticleCount(), 0u);
}

// The scene's notifications reach the system through its renderer: unseen for a frame it is
// culled, seen again it catches up. Seen or not, the renderer is in the scene only beside a
// system.
TEST_F(ParticleSimulateTest, TheScenesVisibilityNotificationsCullAndCatchUpTheSystem)
{
    RendererScene* scene = RendererScene::Get();
    ASSERT_NE(scene, nullptr);
    ParticleSystem* system = SystemWith(5.0f, true, 2.0f);
    system->Play();
    ParticleRenderer* renderer = system->GetRenderer();
    ASSERT_NE(renderer, nullptr);
    // The renderer gets its scene index in this update; before it there may be no valid entry to
    // mark visible.
    Renderer::ProcessPendingUpdates(true);
    const int32_t entry = renderer->GetSceneIndex();
    ASSERT_GE(entry, 0);

    scene->MarkVisibleAndNotify(&entry, 1, nullptr, 0);
    EXPECT_TRUE(renderer->IsVisible());
    EXPECT_FALSE(system->IsCulled());
    // The frame after the last one seen: became-invisible, and the system is culled.
    scene->UpdateVisibilityStates();
    EXPECT_FALSE(system->IsCulled());
    // It takes two updates: the first closes the frame in which the renderer was marked and leaves
    // the system alone, the second finds a frame without a mark.
    scene->UpdateVisibilityStates();
    EXPECT_FALSE(renderer->IsVisible());
    ASSERT_TRUE(system->IsCulled());
    EXPECT_FALSE(system->IsRegistered());

    AdvanceSeconds(1.5f);
    // Marking the entry again is enough to bring the system back: unculled and registered within
    // this call, without waiting for a frame.
    scene->MarkVisibleAndNotify(&entry, 1, nullptr, 0);
    EXPECT_TRUE(renderer->IsVisible());
    EXPECT_FALSE(system->IsCulled());
    EXPECT_TRUE(system->IsRegistered());
    EXPECT_GT(system->ParticleCount(), 0u);

    // Without its system the renderer leaves the scene at its next update.
    Entity* bare = Entity::CreateWithComponents("bare", {"Transform", "ParticleRenderer"});
    auto* alone = static_cast<ParticleRenderer*>(bare->QueryComponentByTypeRange(ParticleRenderer::typeRecord));
    ASSERT_NE(alone, nullptr);
    // Queues the renderer so that the next call visits it.
    alone->SetPendingUpdate(true);
    Renderer::ProcessPendingUpdates(true);
    EXPECT_EQ(alone->GetSceneIndex(), -1);
    EXPECT_FALSE(alone->GetDrawable());
    // The renderer with a system went through the same update and keeps its place, so the missing
    // system is what made the difference.
    EXPECT_GE(renderer->GetSceneIndex(), 0);
    DestroyEntityHierarchy(bare);
}

TEST_F(ParticleSimulateTest, ANonLoopingSystemWhoseParticlesDiedWhileCulledIsStoppedWhenShown)
{
    ParticleSystem* system = SystemWith(1.0f, false, 0.5f);
    system->Play();
    system->Cull();
    // Emission ends at 1 s and the last particle dies by 1.5 s, so 3 s is well past the end.
    AdvanceSeconds(3.0f);
    // Asked while still culled: the answer comes from the time gone by, since no step has been
    // taken to clear the particles.
    EXPECT_TRUE(system->ScriptIsStopped());
    EXPECT_FALSE(system->ScriptIsAlive());
    system->OnRendererVisible();
    EXPECT_FALSE(system->IsCulled());
    // Being shown does not restart a system that has run out: it loses its culled mark but ends
    // stopped and unregistered.
    EXPECT_EQ(system->GetState().playState, uint32_t(ParticleSystemState::Stopped));
    EXPECT_FALSE(system->IsRegistered());
}

TEST_F(ParticleSimulateTest, PlayWhileCulledRefreshesTheBoundsAndStaysUnregistered)
{
    ParticleSystem* system = SystemWith(5.0f, true, 2.0f);
    system->GetEntity()->GetTransform()->SetPosition(Vector3f(10.0f, 0.0f, 0.0f));
    system->Play();
    system->Cull();
    // Plants bounds at the origin, so a centre at x = 10 can only come from the second Play
    // recomputing them.
    system->GetRenderer()->SetBounds(AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)));
    system->Play();
    EXPECT_TRUE(system->IsCulled());
    EXPECT_FALSE(system->IsRegistered());
    EXPECT_NEAR(system->GetRenderer()->GetBounds().center.x, 10.0f, 1.0e-3f);
}

TEST_F(ParticleSimulateTest, TheAliveTestsFollowLoopingStopTimeAndCullTime)
{
    // The clock values are the system's state and `at` is the moment asked about. While emitting,
    // a system that does not loop is dead once at - cullTime + time passes duration + lifetime;
    // once stopped, it is dead when at - stopTime passes the lifetime. In the last row the first
    // rule gives 6.1 - 3 + 1 = 4.1, still alive, so a false there shows that the stop rule wins.
    struct Case {
        bool looping;
        bool emissionStopped;
        double stopTime;
        double cullTime;
        float time;
        double at;
        bool aliveAt;
    };
    // Duration 5, lifetime 2.
    const Case cases[] = {
        {true, false, 0.0, 0.0, 0.0f, 100.0, true},   // a loop never runs out
        {false, false, 0.0, 3.0, 1.0f, 8.9, true},    // 8.9 - 3 + 1 = 6.9 <= 7
        {false, false, 0.0, 3.0, 1.0f, 9.1, false},   // 7.1 > 7
        {true, true, 4.0, 0.0, 0.0f, 5.9, true},      // stopped 1.9 s ago
        {true, true, 4.0, 0.0, 0.0f, 6.1, false},     // the last particle died
        {false, true, 4.0, 3.0, 1.0f, 6.1, false},
    };
    ParticleSystem* system = SystemWith(5.0f, true, 2.0f);
    for (const Case& c : cases) {
        // One system serves all rows, so each row must write every field the test depends on or it
        // would inherit the previous row's.
        system->GetMain().looping = c.looping ? 1 : 0;
        ParticleSystemState& state = system->GetState();
        state.emissionStopped = c.emissionStopped;
        state.stopTime = c.stopTime;
        state.cullTime = c.cullTime;
        state.time = c.time;
        EXPECT_EQ(system->IsAliveAt(c.at), c.aliveAt) << c.looping << " " << c.emissionStopped << " " << c.at;
    }
    // IsAlive applies the tests only while culled, at the frame time.
    ParticleSystemState& state = system->GetState();
    state.emissionStopped = true;
    // Stopped 3 s ago with a lifetime of 2 s, the time test says dead. Unculled, IsAlive still
    // answers true from the play state; setting culled alone turns the answer to false.
    state.stopTime = time->GetFrameTime() - 3.0;
    state.playState = ParticleSystemState::Playing;
    state.culled = false;
    EXPECT_TRUE(system->IsAlive());
    EXPECT_FALSE(system->IsEmitting());
    state.culled = true;
    EXPECT_FALSE(system->IsAlive());
    state.culled = false;
}

}  // namespace
