// Sub-emission: the children a parent lists, the contexts it prepares for them, the records
// its particles write at birth, collision and death, the record array's bound, and the
// spawn of records into the children with their frames, spaces and catch-up.

#include <cmath>
#include <vector>

#include "modules/particles/sub_emission.h"
#include "tests/modules/particles/particle_system_test_support.h"

namespace {

class ParticleSubEmissionTest : public ParticleSystemTest {
protected:
    // A parent that emits nothing on its own, with a fixed seed.
    ParticleSystem* Parent()
    {
        ParticleSystem* system = MakeSystem("parent");
        system->emission.enabled = 0;
        system->GetMain().autoRandomSeed = 0;
        system->GetMain().randomSeed = 5;
        system->subEmitters->enabled = 1;
        return system;
    }
    // A child whose own emission is off; world space unless told otherwise.
    ParticleSystem* Child(bool worldSpace = true)
    {
        ParticleSystem* system = MakeSystem("child");
        system->emission.enabled = 0;
        system->GetMain().simulationSpace = worldSpace ? MainModule::WorldSpace : MainModule::LocalSpace;
        system->initial->lifetime.SetScalar(1.0f);
        return system;
    }
    static void Link(ParticleSystem& parent, ParticleSystem& child, SubEmitterKind kind, int32_t inherit = 0)
    {
        SubEmitterEntry entry;
        entry.emitter.instanceId = child.GetInstanceId();
        entry.kind = int32_t(kind);
        entry.inherit = inherit;
        parent.subEmitters->entries.PushBack(entry);
    }
    // Particles marked by x = index, at rest, long-lived.
    static void Fill(ParticleSystem& system, uint32_t n)
    {
        std::vector<Vector3f> positions, velocities;
        std::vector<float> lifetimes;
        for (uint32_t i = 0; i < n; ++i) {
            positions.push_back(Vector3f(float(i), 0.0f, 0.0f));
            velocities.push_back(Vector3f(0.0f, 0.0f, 0.0f));
            lifetimes.push_back(100.0f);
        }
        WriteParticles(system, positions, velocities, lifetimes);
    }
    // One record of n particles, `progress` seconds old, at a world position and velocity.
    static SubEmissionRecord Record(int32_t n, const Vector3f& position, const Vector3f& velocity, float progress)
    {
        SubEmissionRecord record{};
        record.emissionState.Reset(1);
        const float p[3] = {position.x, position.y, position.z};
        const float v[3] = {velocity.x, velocity.y, velocity.z};
        for (int i = 0; i < 3; ++i) {
            record.position[i] = p[i];
            record.velocity[i] = v[i];
            record.size[i] = 1.0f;
        }
        record.color = 0xFFFFFFFFu;
        record.count = n;
        record.subEmitter = 0;
        record.progress = progress;
        return record;
    }
    // Prepares the parent's frame, puts the records in and spawns them.
    static void SpawnRecords(ParticleSystem& parent, const std::vector<SubEmissionRecord>& records)
    {
        parent.PreUpdate(0.02f, true);
        ParticleSystemState& state = parent.GetState();
        ASSERT_GE(state.subEmissionCapacity, uint32_t(records.size()));
        for (const SubEmissionRecord& record : records)
            state.subEmissions[state.subEmissionCount++] = record;
        parent.PostUpdate();
        EXPECT_EQ(state.subEmitterContexts, nullptr);
        EXPECT_EQ(state.subEmissions, nullptr);
    }
    static Vector3f Position(ParticleSystem& system, uint32_t i)
    {
        const ParticleData& data = system.GetData();
        return Vector3f(data.position[0].Floats()[i], data.position[1].Floats()[i], data.position[2].Floats()[i]);
    }
    static Vector3f Velocity(ParticleSystem& system, uint32_t i)
    {
        const ParticleData& data = system.GetData();
        return Vector3f(data.velocity[0].Floats()[i], data.velocity[1].Floats()[i], data.velocity[2].Floats()[i]);
    }
};

TEST_F(ParticleSubEmissionTest, ContextsComeBirthFirstAndABirthContextHoldsTheChildsEmissionEnd)
{
    ParticleSystem* parent = Parent();
    ParticleSystem* looping = Child();
    ParticleSystem* once = Child();
    ParticleSystem* dying = Child();
    once->GetMain().looping = 0;
    once->GetMain().duration = 3.0f;
    once->initial->lifetime.SetScalar(2.5f);
    Link(*parent, *dying, SubEmitterKind::Death);
    Link(*parent, *looping, SubEmitterKind::Birth);
    Link(*parent, *once, SubEmitterKind::Birth);
    Link(*parent, *once, SubEmitterKind::Birth);  // listed twice: one context

    ASSERT_EQ(parent->PrepareSubEmitterContexts(), 3u);
    const ParticleSystemState& state = parent->GetState();
    EXPECT_EQ(state.subEmitterKindCounts[0], 2u);
    EXPECT_EQ(state.subEmitterKindCounts[2], 1u);
    const SubEmitterContext* contexts = state.subEmitterContexts;
    EXPECT_EQ(contexts[0].child, looping);
    EXPECT_EQ(contexts[0].words[SubEmitterContext::ChildEmissionEnd], kSubEmitterInfiniteTime);
    EXPECT_EQ(contexts[1].child, once);
    EXPECT_EQ(contexts[1].words[SubEmitterContext::ChildEmissionEnd], 3.0f);
    EXPECT_EQ(contexts[1].words[SubEmitterContext::ChildLifetime], 2.5f);
    EXPECT_EQ(contexts[2].child, dying);
    // A child is driven by its parent from now on.
    EXPECT_TRUE(once->GetState().isSubEmitterChild);
    EXPECT_TRUE(once->GetState().emissionStopped);
    EXPECT_TRUE(once->GetState().proceduralSuspended);
    // A destroyed or inactive child no longer resolves.
    dying->GetEntity()->SetActive(false);
    EXPECT_EQ(parent->PrepareSubEmitterContexts(), 2u);
    parent->GetState().FreeSubEmitters();
}

TEST_F(ParticleSubEmissionTest, DeathRecordsFollowTheChildsFirstBurst)
{
    struct Case {
        int32_t bursts;
        int32_t minCount;
        int32_t maxCount;
        uint32_t records;
    };
    for (const Case& c : {Case{0, 3, 3, 0}, Case{1, 0, 0, 0}, Case{1, 2, 5, 1}}) {
        for (int draw = 0; draw < 8; ++draw) {
            ParticleSystem* parent = Parent();
            ParticleSystem* child = Child();
            child->emission.burstCount = c.bursts;
            child->emission.burstMinCount[0] = c.minCount;
            child->emission.burstMaxCount[0] = c.maxCount;
            Link(*parent, *child, SubEmitterKind::Death);
            Fill(*parent, 4);
            parent->PreUpdate(0.02f, true);
            ParticleSystemState& state = parent->GetState();
            EmissionState emission;
            emission.Reset(uint32_t(100 + draw));
            SubEmission::Spawn(emission, parent->GetMain(), state, parent->GetData(), SubEmission::Death, 0, 1, 0.0f,
                               0.0f, 1.0f);
            ASSERT_EQ(state.subEmissionCount, c.records) << c.bursts << " " << c.minCount << " " << c.maxCount;
            if (c.records == 1) {
                EXPECT_GE(state.subEmissions[0].count, c.minCount);
                EXPECT_LE(state.subEmissions[0].count, c.maxCount);
                EXPECT_EQ(state.subEmissions[0].rateCount, 0);
                EXPECT_EQ(state.subEmissions[0].subEmitter, 0);
            }
            state.FreeSubEmitters();
        }
    }
}

TEST_F(ParticleSubEmissionTest, RecordsHoldWorldPositionsAndWhatTheChildInherits)
{
    ParticleSystem* parent = Parent();
    parent->GetEntity()->GetTransform()->SetPosition(Vector3f(10.0f, 0.0f, 0.0f));
    ParticleSystem* child = Child();
    child->emission.burstCount = 1;
    Link(*parent, *child, SubEmitterKind::Collision, InheritColor | InheritSize);
    Fill(*parent, 4);
    parent->GetData().color.Words()[2] = 0x11223344u;
    parent->GetData().size[0].Floats()[2] = 3.0f;
    parent->PreUpdate(0.02f, true);
    ParticleSystemState& state = parent->GetState();
    EmissionState emission;
    emission.Reset(7);
    SubEmission::Spawn(emission, parent->GetMain(), state, parent->GetData(), SubEmission::Collision, 0, 2, 0.0f,
                       0.0f, 1.0f);
    ASSERT_EQ(state.subEmissionCount, 1u);
    const SubEmissionRecord& record = state.subEmissions[0];
    EXPECT_FLOAT_EQ(record.position[0], 12.0f);
    EXPECT_EQ(record.color, 0x11223344u);
    EXPECT_EQ(record.size[1], 3.0f);  // one size copied to all three
    EXPECT_EQ(record.rotation[2], 0.0f);

    // A full array drops the rest without a word.
    state.subEmissionCapacity = 1;
    SubEmission::Spawn(emission, parent->GetMain(), state, parent->GetData(), SubEmission::Collision, 0, 3, 0.0f,
                       0.0f, 1.0f);
    EXPECT_EQ(state.subEmissionCount, 1u);
    state.FreeSubEmitters();
}

TEST_F(ParticleSubEmissionTest, AKilledParticleFiresItsDeathChildrenAndTheLastTakesItsPlace)
{
    ParticleSystem* parent = Parent();
    ParticleSystem* child = Child();
    child->emission.burstCount = 1;
    Link(*parent, *child, SubEmitterKind::Death);
    Fill(*parent, 10);
    parent->PreUpdate(0.02f, true);
    uint32_t count = 10;
    SubEmission::KillWithDeathEmitters(parent->GetMain(), parent->GetState(), parent->GetData(), 3, count);
    EXPECT_EQ(count, 9u);
    EXPECT_EQ(parent->GetData().position[0].Floats()[3], 9.0f);
    ASSERT_EQ(parent->GetState().subEmissionCount, 1u);
    EXPECT_FLOAT_EQ(parent->GetState().subEmissions[0].position[0], 3.0f);
    parent->GetData().Resize(count);
    // The spawn puts the child's burst where the particle died, and starts the stopped child
    // to play its particles out; the frame end stops it once they are gone.
    parent->PostUpdate();
    ASSERT_EQ(child->ParticleCount(), 30u);
    EXPECT_FLOAT_EQ(Position(*child, 0).x, 3.0f);
    EXPECT_TRUE(child->GetState().IsPlaying());
    EXPECT_TRUE(child->GetState().emissionStopped);
    EXPECT_TRUE(child->IsRegistered());
    for (int frame = 0; frame < 40 && child->IsRegistered(); ++frame) {
        AdvanceFrame(30);
        Manager().FrameUpdate();
        Manager().EndFrame();
    }
    EXPECT_FALSE(child->IsRegistered());
    EXPECT_EQ(child->GetState().playState, uint32_t(ParticleSystemState::Stopped));
}

TEST_F(ParticleSubEmissionTest, TheSpawnFrameFollowsTheRecordTheChildsRotationAndSpace)
{
    const float s = std::sqrt(0.5f);
    struct Case {
        bool worldSpace;
        Vector3f childPosition;
        Quaternionf childRotation;
        Vector3f recordVelocity;
        Vector3f position;  // of the new particle, in the child's simulation space
        Vector3f velocity;  // its start velocity (speed 5 along the frame's z)
    };
    const Case cases[] = {
        // At rest: the identity look rotation times the child's quarter turn about y.
        {true, Vector3f(0, 0, 0), Quaternionf(0, s, 0, s), Vector3f(0, 0, 0), Vector3f(1, 2, 3), Vector3f(5, 0, 0)},
        // Moving along x: the frame looks along the motion.
        {true, Vector3f(0, 0, 0), Quaternionf::Identity(), Vector3f(2, 0, 0), Vector3f(1, 2, 3), Vector3f(5, 0, 0)},
        // A local child receives the world position in its own space.
        {false, Vector3f(5, 0, 0), Quaternionf::Identity(), Vector3f(0, 0, 0), Vector3f(-4, 2, 3), Vector3f(0, 0, 5)},
    };
    for (const Case& c : cases) {
        ParticleSystem* parent = Parent();
        ParticleSystem* child = Child(c.worldSpace);
        child->GetEntity()->GetTransform()->SetPosition(c.childPosition);
        child->GetEntity()->GetTransform()->SetLocalRotation(c.childRotation);
        child->ComputeMatrices();
        Link(*parent, *child, SubEmitterKind::Birth);
        SpawnRecords(*parent, {Record(1, Vector3f(1, 2, 3), c.recordVelocity, 0.0f)});
        ASSERT_EQ(child->ParticleCount(), 1u);
        const Vector3f p = Position(*child, 0);
        const Vector3f v = Velocity(*child, 0);
        EXPECT_NEAR(p.x, c.position.x, 1e-4f);
        EXPECT_NEAR(p.y, c.position.y, 1e-4f);
        EXPECT_NEAR(p.z, c.position.z, 1e-4f);
        EXPECT_NEAR(v.x, c.velocity.x, 1e-4f);
        EXPECT_NEAR(v.y, c.velocity.y, 1e-4f);
        EXPECT_NEAR(v.z, c.velocity.z, 1e-4f);
    }
}

TEST_F(ParticleSubEmissionTest, AnOldRecordIsCaughtUpInWholeFixedSteps)
{
    time->SetFixedDeltaTime(0.02f);
    ParticleSystem* parent = Parent();
    ParticleSystem* child = Child();
    Link(*parent, *child, SubEmitterKind::Birth);
    // 0.05 s old: two steps of 0.02 s; the last 0.01 s is not simulated.
    SpawnRecords(*parent, {Record(1, Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0.05f)});
    ASSERT_EQ(child->ParticleCount(), 1u);
    EXPECT_NEAR(Position(*child, 0).z, 5.0f * 0.04f, 1e-5f);
    EXPECT_NEAR(child->GetData().ageFraction.Floats()[0], 0.04f, 1e-5f);
}

TEST_F(ParticleSubEmissionTest, ThreeChildrenAndManyParticlesNeverGetMoreThan1024Records)
{
    ParticleSystem* parent = Parent();
    parent->emission.enabled = 1;
    parent->emission.rateOverTime.SetScalar(100000.0f);
    parent->initial->maxParticleCount = 100000;
    for (int i = 0; i < 3; ++i)
        Link(*parent, *Child(), SubEmitterKind::Death);
    Fill(*parent, 5000);
    parent->PreUpdate(0.1f, false);
    EXPECT_EQ(parent->GetState().subEmissionCapacity, 1024u);
    parent->GetState().FreeSubEmitters();
    // Without emission and particles, five records per child.
    parent->emission.enabled = 0;
    parent->GetData().Resize(0);
    parent->PreUpdate(0.1f, false);
    EXPECT_EQ(parent->GetState().subEmissionCapacity, 15u);
    parent->GetState().FreeSubEmitters();
}

}  // namespace
