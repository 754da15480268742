// Sub-emission: the children a parent lists, the contexts it prepares for them, the records
// its particles write at birth, collision and death, the record array's bound, and the
// spawn of records into the children with their frames, spaces and catch-up.

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "math/matrix3x3.h"
#include "modules/particles/sub_emission.h"
#include "modules/particles/sub_emission_plan.h"
#include "tests/modules/particles/particle_system_test_support.h"

// One record spawned into a child on its own: its frame built from matrices, its particles
// made by SpawnBatch and caught up in fixed steps, as the spawn does for a single record.
struct ParticleSystemTestAccess {
    // The look rotation of a spawn frame along v, built from scalars and matrices.
    static Matrix3x3 SpawnLook(const Vector3f& v)
    {
        const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        const Vector3f forward = length > kSubEmissionEpsilon ? v / length : Vector3f(0, 0, 0);
        const Vector3f axis(kSubEmissionFixedAxis[0], kSubEmissionFixedAxis[1], kSubEmissionFixedAxis[2]);
        const float b = std::fabs(Dot(forward, axis));
        const Vector3f up = Vector3f(0, 0, 1) * b + axis * (1.0f - b);
        Matrix3x3 look;
        if (!Matrix3x3::LookRotation(forward, up, look))
            look.SetIdentity();
        return look;
    }
    static void SpawnOneRecord(ParticleSystem& child, const SubEmissionRecord& record, float fixedDelta)
    {
        ParticleSystemState& state = child.GetState();
        Vector3f v(record.velocity[0], record.velocity[1], record.velocity[2]);
        Matrix3x3 look = SpawnLook(v);
        look.MultiplyAssign(state.emitterRotation);
        Matrix4x4f frame = Matrix4x4f::FromMatrix3x3(look);
        for (int i = 0; i < 3; ++i)
            frame.Get(i, 3) = record.position[i];
        if (!child.GetMain().IsWorldSpace()) {
            const Matrix4x4f placed = frame;
            Matrix4x4f::MultiplyAffine(state.worldToLocal, placed, frame);
            const Matrix4x4f& m = state.worldToLocal;
            v = Vector3f(m.Get(0, 0) * v.x + m.Get(0, 1) * v.y + m.Get(0, 2) * v.z,
                         m.Get(1, 0) * v.x + m.Get(1, 1) * v.y + m.Get(1, 2) * v.z,
                         m.Get(2, 0) * v.x + m.Get(2, 1) * v.y + m.Get(2, 2) * v.z);
        }
        const MainModule& main = child.GetMain();
        const float t1 = main.looping != 0 ? std::fmod(record.time, main.duration) : record.time;
        child.initial->SetParentValues(record.color, record.size, record.rotation, record.rotationAxis);
        uint32_t n = uint32_t(record.count);
        uint32_t realStart = 0;
        const uint32_t alignedStart = child.ReserveSpawn(n, realStart);
        const EmissionState ownEmission = state.emissionState;
        const Vector3f ownVelocity = state.emitterVelocity;
        state.emissionState = record.emissionState;
        state.emitterVelocity = v;
        child.SpawnBatch(frame, alignedStart, record.step, t1, uint32_t(record.rateCount), 0.0f, n,
                         !InitialModule::HasParentAxis(record.rotationAxis));
        state.emissionState = ownEmission;
        state.emitterVelocity = ownVelocity;
        child.initial->ResetParentValues();
        const float dt[4] = {fixedDelta, fixedDelta, fixedDelta, fixedDelta};
        for (float p = record.progress; p >= fixedDelta; p -= fixedDelta) {
            child.RunPass1(alignedStart, child.data->ParticleCount(), dt);
            child.Integrate(alignedStart, fixedDelta);
            child.RunPass2(alignedStart, fixedDelta);
        }
        n = child.data->ParticleCount() - alignedStart;
        child.FinishSpawn(alignedStart, realStart, n);
    }
};

namespace {

class ParticleSubEmissionTest : public ParticleSystemTest {
protected:
    // A parent that emits nothing on its own, with a fixed seed.
    ParticleSystem* Parent()
    {
        ParticleSystem* system = MakeSystem("parent");
        system->emission.enabled = 0;
        // Emitted along the emitter's axis from its origin: no shape.
        system->shape.enabled = 0;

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
        // Emitted along the emitter's axis from its origin: no shape.
        system->shape.enabled = 0;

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
    // Within a kind the children come by instance id.
    const bool loopingFirst = looping->GetInstanceId() < once->GetInstanceId();
    const SubEmitterContext& loopingContext = contexts[loopingFirst ? 0 : 1];
    const SubEmitterContext& onceContext = contexts[loopingFirst ? 1 : 0];
    EXPECT_EQ(loopingContext.child, looping);
    EXPECT_EQ(loopingContext.words[SubEmitterContext::ChildEmissionEnd], kSubEmitterInfiniteTime);
    EXPECT_EQ(onceContext.child, once);
    EXPECT_EQ(onceContext.words[SubEmitterContext::ChildEmissionEnd], 3.0f);
    EXPECT_EQ(onceContext.words[SubEmitterContext::ChildLifetime], 2.5f);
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

// The child's shape places the particles of a record by the record's spawn frame: a
// hemisphere of radius 2 puts every particle 2 from the record's position, on the side the
// frame's z axis points to, moving outwards at the start speed; a record without an axis of
// its own takes the shape's (about the shape's z axis cross the direction), one with an axis
// keeps it. (Frames of turned local children are checked bit for bit against frames built
// from matrices in RecordsSpawnedTogetherEqualTheRecordsSpawnedOneAtATime.)
TEST_F(ParticleSubEmissionTest, TheChildsShapePlacesTheParticlesByTheSpawnFrame)
{
    const float s = std::sqrt(0.5f);
    struct Case {
        const char* name;
        bool worldSpace;
        Vector3f childPosition;
        Quaternionf childRotation;
        Vector3f recordVelocity;
        Vector3f centre;  // the record's position in the child's simulation space
        Vector3f side;    // the spawn frame's z axis there
    };
    const Case cases[] = {
        {"moving along x", true, Vector3f(0, 0, 0), Quaternionf::Identity(), Vector3f(2, 0, 0), Vector3f(1, 2, 3),
         Vector3f(1, 0, 0)},
        {"at rest, child turned about y", true, Vector3f(0, 0, 0), Quaternionf(0, s, 0, s), Vector3f(0, 0, 0),
         Vector3f(1, 2, 3), Vector3f(1, 0, 0)},
        {"at rest, local child moved", false, Vector3f(5, 0, 0), Quaternionf::Identity(), Vector3f(0, 0, 0),
         Vector3f(-4, 2, 3), Vector3f(0, 0, 1)},
    };
    const uint32_t n = 16;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleSystem* parent = Parent();
        ParticleSystem* child = Child(c.worldSpace);
        child->shape.enabled = 1;
        child->shape.type = int32_t(ParticleShapeType::HemisphereSurface);
        child->shape.radius = 2.0f;
        child->GetData().EnableRotationAxis();
        child->GetEntity()->GetTransform()->SetPosition(c.childPosition);
        child->GetEntity()->GetTransform()->SetLocalRotation(c.childRotation);
        child->ComputeMatrices();
        Link(*parent, *child, SubEmitterKind::Birth);
        SubEmissionRecord withAxis = Record(n, Vector3f(1, 2, 3), c.recordVelocity, 0.0f);
        withAxis.rotationAxis[1] = 1.0f;
        SpawnRecords(*parent, {Record(n, Vector3f(1, 2, 3), c.recordVelocity, 0.0f), withAxis});
        ASSERT_EQ(child->ParticleCount(), 2 * n);
        float nearestToAxis = 1.0f;
        for (uint32_t i = 0; i < 2 * n; ++i) {
            const Vector3f offset = Position(*child, i) - c.centre;
            EXPECT_NEAR(Magnitude(offset), 2.0f, 1e-4f) << "particle " << i;
            EXPECT_GE(Dot(offset, c.side), -1e-4f) << "particle " << i;
            const Vector3f v = Velocity(*child, i);
            const Vector3f outwards = offset * 2.5f;  // start speed 5 over radius 2
            EXPECT_NEAR(v.x, outwards.x, 1e-3f) << "particle " << i;
            EXPECT_NEAR(v.y, outwards.y, 1e-3f) << "particle " << i;
            EXPECT_NEAR(v.z, outwards.z, 1e-3f) << "particle " << i;
            nearestToAxis = std::min(nearestToAxis, Dot(offset, c.side) / 2.0f);
            const ParticleData& data = child->GetData();
            const Vector3f axis(data.rotationAxis[0].Floats()[i], data.rotationAxis[1].Floats()[i],
                                data.rotationAxis[2].Floats()[i]);
            if (i < n) {
                EXPECT_NEAR(Magnitude(axis), 1.0f, 1e-4f) << "particle " << i;
                EXPECT_EQ(axis.z, 0.0f) << "the shape's axis, not the default, particle " << i;
            } else {
                EXPECT_EQ(axis, Vector3f(0, 1, 0)) << "the record's axis, particle " << i;
            }
        }
        EXPECT_LT(nearestToAxis, 0.9f) << "the particles spread over the hemisphere";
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

TEST_F(ParticleSubEmissionTest, ADeathRecordFiredWhileRecordsSpawnIsSpawnedInTheSameFrame)
{
    // A system that is its own death child: the particle its record spawns dies in the
    // record's catch-up steps, and the death record that fires then joins this frame's spawn.
    time->SetFixedDeltaTime(0.02f);
    ParticleSystem* system = Parent();
    system->initial->lifetime.SetScalar(0.03f);
    system->emission.burstCount = 1;
    system->emission.burstMinCount[0] = 1;
    system->emission.burstMaxCount[0] = 1;
    Link(*system, *system, SubEmitterKind::Death);
    SpawnRecords(*system, {Record(1, Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0.05f)});
    EXPECT_EQ(system->ParticleCount(), 1u);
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

// The look columns, four records at a time, are bit for bit the scalar look rotation the
// spawn frame is built from: along the velocity normalised when it is long enough, with the
// fixed axis blended towards the default axis as up, the identity when it is refused.
TEST_F(ParticleSubEmissionTest, TheLookColumnsAreThoseOfTheScalarLookRotation)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Vector3f velocities[] = {
        Vector3f(0, 0, 0),          Vector3f(2, 0, 0),       Vector3f(0, 3, 0),    Vector3f(0, -0.5f, 0),
        Vector3f(1e-6f, 0, 0),      Vector3f(0.3f, -1.7f, 2.9f), Vector3f(-4, 1e-3f, 0.25f), Vector3f(0, 0, -7),
        Vector3f(nan, 1, 0),        Vector3f(1e30f, 1e30f, 0), Vector3f(0.001f, 1, 0.001f),
    };
    const uint32_t n = uint32_t(std::size(velocities));
    std::vector<SubEmissionRecord> records(n);
    for (uint32_t i = 0; i < n; ++i)
        records[i] = Record(1, Vector3f(0, 0, 0), velocities[i], 0.0f);
    std::vector<float[3][3]> columns(n);
    SubEmissionLookColumns(records.data(), n, columns.data());
    for (uint32_t i = 0; i < n; ++i) {
        const Matrix3x3 look = ParticleSystemTestAccess::SpawnLook(velocities[i]);
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row) {
                const float expected = look.Get(row, column);
                EXPECT_EQ(std::memcmp(&columns[i][column][row], &expected, sizeof(float)), 0)
                    << "velocity " << i << " column " << column << " row " << row << ": " << columns[i][column][row]
                    << " against " << expected;
            }
    }
}

// Records spawned together leave the child exactly as the records spawned one at a time, each
// through its own spawn frame (the look rotation along its velocity turned by the child's
// rotation, into the child's space) and SpawnBatch: the same particles in the same order
// with the same values and light bits, whether the counts leave gaps below the 4-aligned
// starts, particles die in their own sub-step, records need catch-up steps, the child's
// maximum cuts the records short, or the child is local, turned and moved.
TEST_F(ParticleSubEmissionTest, RecordsSpawnedTogetherEqualTheRecordsSpawnedOneAtATime)
{
    const float fixedDelta = 0.02f;
    time->SetFixedDeltaTime(fixedDelta);
    struct Case {
        const char* name;
        bool worldSpace;
        int32_t maxCount;
        bool lights;
        bool shape;
    };
    const Case cases[] = {
        {"world", true, 1000, false, false},
        {"local, turned and moved", false, 1000, false, false},
        {"cut short by the maximum", true, 23, false, false},
        {"lit every other particle", true, 1000, true, false},
        {"placed by the child's cone", true, 1000, false, true},
        {"placed by the child's cone, local, turned and moved", false, 1000, false, true},
    };
    const float s = std::sqrt(0.5f);
    const int32_t counts[] = {3, 5, 1, 4, 7, 2, 6, 3, 1, 9};
    std::vector<SubEmissionRecord> records;
    for (uint32_t i = 0; i < std::size(counts); ++i) {
        const Vector3f velocity = i % 3 == 0   ? Vector3f(0, 0, 0)
                                  : i % 3 == 1 ? Vector3f(0, 2, 0)
                                               : Vector3f(1, -2, 0.5f);
        // Every fourth record is old enough for two catch-up steps.
        SubEmissionRecord record = Record(counts[i], Vector3f(float(i), 1, -2), velocity, i % 4 == 3 ? 0.05f : 0.0f);
        record.emissionState.Reset(100 + i);
        // Spread over a step of 2 s: the later particles of a record outlive their lifetime
        // of 1 s within their own sub-step.
        record.emissionState.spacing = 0.2f;
        record.rateCount = counts[i];
        record.step = 2.0f;
        record.time = 0.7f * float(i);
        record.color = 0x80FF40C0u + i;
        record.size[1] = 2.0f;
        // Every other record hands its axis down; the shape gives the others theirs.
        if (i % 2 == 1)
            record.rotationAxis[0] = 1.0f;
        records.push_back(record);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleSystem* parents[2];
        ParticleSystem* children[2];
        for (int k = 0; k < 2; ++k) {
            parents[k] = Parent();
            // Room for every record: the estimate counts the parent's particles.
            Fill(*parents[k], 20);
            ParticleSystem& child = *(children[k] = Child(c.worldSpace));
            child.GetMain().autoRandomSeed = 0;
            child.GetMain().randomSeed = 9;
            child.initial->maxParticleCount = c.maxCount;
            child.initial->speed.SetScalar(3.0f);
            child.GetEntity()->GetTransform()->SetPosition(Vector3f(5, 0, -1));
            child.GetEntity()->GetTransform()->SetLocalRotation(Quaternionf(0, s, 0, s));
            if (c.lights) {
                child.lights->enabled = 1;
                child.lights->spawnRatio = 0.5f;
                child.lights->randomSelection = 0;
            }
            child.shape.enabled = c.shape ? 1 : 0;
            child.ConfigureStreams();
            child.GetData().EnableRotationAxis();
            child.ReseedModules();
            child.ComputeMatrices();
            Link(*parents[k], child, SubEmitterKind::Birth);
        }
        SpawnRecords(*parents[0], records);
        parents[1]->PreUpdate(fixedDelta, true);
        for (const SubEmissionRecord& record : records)
            ParticleSystemTestAccess::SpawnOneRecord(*children[1], record, fixedDelta);
        parents[1]->GetState().FreeSubEmitters();

        ParticleData& together = children[0]->GetData();
        ParticleData& oneAtATime = children[1]->GetData();
        const uint32_t count = oneAtATime.ParticleCount();
        ASSERT_EQ(together.ParticleCount(), count);
        EXPECT_LT(count, 41u) << "no particle died in its sub-step";
        EXPECT_LE(count, uint32_t(c.maxCount));
        ParticleStream* a[ParticleData::MaxStreams];
        ParticleStream* b[ParticleData::MaxStreams];
        const uint32_t streams = together.PresentStreams(a);
        ASSERT_EQ(oneAtATime.PresentStreams(b), streams);
        for (uint32_t k = 0; k < streams; ++k)
            for (uint32_t i = 0; i < count; ++i)
                EXPECT_EQ(a[k]->Words()[i], b[k]->Words()[i]) << "stream " << k << " particle " << i;
        ASSERT_EQ(together.hasLightBits, c.lights);
        uint32_t lit = 0;
        for (uint32_t i = 0; c.lights && i < count; ++i) {
            EXPECT_EQ(together.lightBits[i], oneAtATime.lightBits[i]) << "particle " << i;
            lit += together.lightBits[i] ? 1u : 0u;
        }
        if (c.lights) {
            EXPECT_NEAR(double(lit), double(count) / 2.0, 1.0);
        }
    }
}

// Records spawned a block at a time equal the records spawned one at a time, however the
// records fall into blocks and runs: one record, a block but one, a whole block, a block and
// one, several blocks; counts that leave gaps below the 4-aligned starts; two children whose
// records interleave, so that runs end mid-block; start values read per particle and per axis.
TEST_F(ParticleSubEmissionTest, RecordsSpawnedInBlocksEqualTheRecordsSpawnedOneAtATime)
{
    const float fixedDelta = 0.02f;
    time->SetFixedDeltaTime(fixedDelta);
    struct Case {
        const char* name;
        uint32_t records;
        // Which child each record goes to, repeated over the records.
        const char* children;
    };
    const Case cases[] = {
        {"one record", 1, "a"},
        {"seven records", 7, "a"},
        {"eight records", 8, "a"},
        {"nine records", 9, "a"},
        {"seventeen records, two children in turn", 17, "ab"},
        {"twenty records, runs of three and one", 20, "aaab"},
        {"twelve records, runs of two", 12, "aabb"},
    };
    const int32_t counts[] = {3, 5, 1, 4, 7, 2, 6, 9, 1, 8, 3};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SubEmissionRecord> records;
        for (uint32_t i = 0; i < c.records; ++i) {
            const Vector3f velocity = i % 3 == 0 ? Vector3f(0, 0, 0) : Vector3f(float(i % 5) - 2.0f, 1.5f, 0.25f * float(i));
            SubEmissionRecord record = Record(counts[i % std::size(counts)], Vector3f(float(i), 1, -2), velocity, 0.0f);
            record.emissionState.Reset(200 + i);
            record.emissionState.spacing = 0.15f;
            record.rateCount = record.count;
            record.step = 0.5f;
            record.time = 0.3f * float(i);
            record.color = 0x90C0FF70u - 3u * i;
            record.size[0] = 1.0f + 0.1f * float(i);
            record.size[2] = 0.5f;
            record.rotation[0] = 0.2f * float(i);
            record.rotation[2] = -0.1f * float(i);
            if (i % 2 == 0)
                record.rotationAxis[1] = 1.0f;
            record.subEmitter = c.children[i % std::strlen(c.children)] - 'a';
            records.push_back(record);
        }
        ParticleSystem* parents[2];
        ParticleSystem* children[2][2];
        for (int k = 0; k < 2; ++k) {
            parents[k] = Parent();
            Fill(*parents[k], 40);
            for (int j = 0; j < 2; ++j) {
                ParticleSystem& child = *(children[k][j] = Child(j == 0));
                child.GetMain().autoRandomSeed = 0;
                child.GetMain().randomSeed = 11 + uint32_t(j);
                child.initial->maxParticleCount = 1000;
                child.initial->lifetime.mode = MinMaxCurve::TwoConstants;
                child.initial->lifetime.SetScalar(1.5f);
                child.initial->speed.mode = MinMaxCurve::TwoConstants;
                child.initial->speed.SetScalar(3.0f);
                child.initial->sizePerAxis = 1;
                child.initial->rotationPerAxis = 1;
                child.initial->flipChance = 0.5f;
                child.GetEntity()->GetTransform()->SetPosition(Vector3f(1, 2, 3));
                child.ConfigureStreams();
                child.GetData().EnableRotationAxis();
                child.GetData().EnableSize3D();
                child.GetData().EnableRotation3D();
                child.ReseedModules();
                child.ComputeMatrices();
                Link(*parents[k], child, SubEmitterKind::Birth);
            }
        }
        SpawnRecords(*parents[0], records);
        parents[1]->PreUpdate(fixedDelta, true);
        // A record's context is its child in the parent's resolved order (by instance id).
        for (const SubEmissionRecord& record : records)
            ParticleSystemTestAccess::SpawnOneRecord(
                *parents[1]->GetState().subEmitterContexts[record.subEmitter].child, record, fixedDelta);
        parents[1]->GetState().FreeSubEmitters();

        for (int j = 0; j < 2; ++j) {
            SCOPED_TRACE(j == 0 ? "first child" : "second child");
            ParticleData& together = children[0][j]->GetData();
            ParticleData& oneAtATime = children[1][j]->GetData();
            const uint32_t count = oneAtATime.ParticleCount();
            ASSERT_EQ(together.ParticleCount(), count);
            ASSERT_TRUE(together.hasSize3D && together.hasRotation3D);
            ParticleStream* a[ParticleData::MaxStreams];
            ParticleStream* b[ParticleData::MaxStreams];
            const uint32_t streams = together.PresentStreams(a);
            ASSERT_EQ(oneAtATime.PresentStreams(b), streams);
            for (uint32_t k = 0; k < streams; ++k)
                for (uint32_t i = 0; i < count; ++i)
                    ASSERT_EQ(a[k]->Words()[i], b[k]->Words()[i]) << "stream " << k << " particle " << i;
        }
        EXPECT_GT(children[0][0]->ParticleCount() + children[0][1]->ParticleCount(), c.records);
    }
}

}  // namespace
