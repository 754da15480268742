// The collision module's world test through stand-in physics interfaces: the budgeted
// windows, the filler lanes, the cache's use and keys, the spaces of a local system, the
// shape cap and the 2D interface.

#include <cstring>

#include "tests/modules/particles/collision_test_support.h"

namespace {

class ParticleWorldCollisionTest : public ParticleCollisionTest {
protected:
    void SetUp() override
    {
        ParticleCollisionTest::SetUp();
        Module().collisionType = ParticleCollision::World;
    }
    // One update with the budget the manager would hand out.
    void WorldFrame(int32_t budget, uint32_t firstIndex = 0)
    {
        State().collisionBudget = (budget + 3) & ~3;
        Module().Update(system->GetMain(), State(), Data(), firstIndex, Step);
    }
    static std::vector<int32_t> LaneIndices(const FakeWorldCall& call)
    {
        std::vector<int32_t> out;
        for (const ParticleQueryBlock& block : call.blocks)
            out.insert(out.end(), block.indices, block.indices + 4);
        return out;
    }
    static std::vector<int32_t> Range(int32_t from, int32_t to)
    {
        std::vector<int32_t> out;
        for (int32_t i = from; i < to; ++i)
            out.push_back(i);
        return out;
    }
    FakeParticleQuery3D physics;
};

TEST_F(ParticleWorldCollisionTest, BudgetedWindowsWalkThroughTheParticles)
{
    Module().quality = 1;
    // High above the floor: no hits, only the windows matter.
    FillRow(20, 100.0f, Vector3f(0, -1, 0));
    const std::vector<int32_t> expected[] = {Range(0, 8), Range(8, 16), Range(16, 20), Range(0, 8)};
    const uint32_t storedStarts[] = {8, 16, 24, 8};
    for (uint32_t frame = 0; frame < 4; ++frame) {
        WorldFrame(8);
        ASSERT_EQ(physics.world.calls.size(), frame + 1);
        EXPECT_EQ(LaneIndices(physics.world.calls[frame]), expected[frame]) << "frame " << frame;
        EXPECT_EQ(State().queryWindowStart, storedStarts[frame]) << "frame " << frame;
        EXPECT_FALSE(physics.world.calls[frame].includeDynamic) << "quality 1 queries static colliders only";
    }
    EXPECT_EQ(State().collisionBudget, 0);
}

TEST_F(ParticleWorldCollisionTest, FillerLanesRepeatLaneZeroUnderTheEndIndex)
{
    physics.world.hitEveryLane = true;
    Module().collideWithDynamic = 1;
    FillRow(10, 1.0f, Vector3f(0, -1, 0));
    WorldFrame(10);
    ASSERT_EQ(physics.world.calls.size(), 1u);
    const FakeWorldCall& call = physics.world.calls[0];
    ASSERT_EQ(call.blocks.size(), 3u);
    EXPECT_EQ(call.endIndex, 10u);
    EXPECT_TRUE(call.includeDynamic);
    const ParticleQueryBlock& last = call.blocks[2];
    EXPECT_EQ(last.indices[0], 8);
    EXPECT_EQ(last.indices[1], 9);
    for (int lane : {2, 3}) {
        EXPECT_EQ(last.indices[lane], 10);
        EXPECT_EQ(last.startX[lane], last.startX[0]);
        EXPECT_EQ(last.endY[lane], last.endY[0]);
        EXPECT_EQ(last.radius[lane], last.radius[0]);
    }
    // Without the cache every particle is swept from where it was to where it is.
    EXPECT_FLOAT_EQ(call.blocks[0].startY[1], 1.0f + Step);
    EXPECT_FLOAT_EQ(call.blocks[0].endY[1], 1.0f);
    EXPECT_FLOAT_EQ(call.blocks[0].radius[1], 0.5f);
    // Every real lane hit once; the fillers gave nothing.
    Module().sendCollisionEvents = 1;
    WorldFrame(10);
    EXPECT_EQ(Data().collisionEvents.Count(), 10u);
}

TEST_F(ParticleWorldCollisionTest, QualityZeroLeavesTheCacheAlone)
{
    FillRow(4, 0.3f, Vector3f(0, -1, 0));
    WorldFrame(4);
    EXPECT_EQ(physics.world.calls.size(), 1u);
    EXPECT_GT(Velocity(0).y, 0.0f) << "the floor's hit was answered";
    EXPECT_EQ(Module().cellCache.Size(), 0u);
}

TEST_F(ParticleWorldCollisionTest, TheCacheModeCastsAFixedLengthAndAStillParticleNotAtAll)
{
    Module().quality = 1;
    Module().cellSize = 2.0f;
    Fill({Vector3f(0, 10, 0), Vector3f(5, 10, 0)}, {Vector3f(0, -1, 0), Vector3f(0, 0, 0)});
    WorldFrame(4);
    const ParticleQueryBlock& block = physics.world.calls.at(0).blocks.at(0);
    // The length is the larger cell edge, the vertical one: 2 x 2.
    EXPECT_FLOAT_EQ(block.startY[0] - block.endY[0], 2.0f * CellResultCache::VerticalFactor);
    EXPECT_EQ(block.startX[1], block.endX[1]);
    EXPECT_EQ(block.startY[1], block.endY[1]);
    EXPECT_EQ(block.startZ[1], block.endZ[1]);
}

TEST_F(ParticleWorldCollisionTest, ParticlesOfOneCellAndDirectionShareAnEntry)
{
    Module().quality = 1;
    Module().cellSize = 10.0f;
    physics.world.hitEveryLane = true;
    Fill({Vector3f(1, 1, 1), Vector3f(2, 1, 1), Vector3f(3, 1, 1), Vector3f(4, 1, 1), Vector3f(5, 1, 1)},
         {Vector3f(1, 0.1f, 0), Vector3f(2, -0.1f, 0), Vector3f(1, 0, 0.5f), Vector3f(3, 0, 0), Vector3f(-1, 0, 0)});
    WorldFrame(4);
    EXPECT_EQ(Module().cellCache.Size(), 1u) << "the four +x particles under one key";
    WorldFrame(4);
    EXPECT_EQ(Module().cellCache.Size(), 2u) << "the -x particle under another";
}

// The cached test finds, for each particle of its range, the record that a lookup of the
// particle's own step finds, in particle order and bit for bit: over many particles sharing
// and missing cells, from an offset start, to an end that leaves a group of four after the
// groups of eight, with animated velocities added.
TEST_F(ParticleWorldCollisionTest, CachedRecordsAreThoseEachParticlesOwnLookupFinds)
{
    constexpr uint32_t Count = 35;
    constexpr float CellSize = 0.5f;
    uint32_t seed = 12345u;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    std::vector<Vector3f> positions, velocities;
    for (uint32_t i = 0; i < Count; ++i) {
        positions.push_back(Vector3f(next() * 2.0f - 1.0f, next() * 2.0f, next() * 2.0f - 1.0f));
        velocities.push_back(Vector3f(next() * 6.0f - 3.0f, next() * 6.0f - 3.0f, next() * 6.0f - 3.0f));
    }
    Fill(positions, velocities);
    ParticleData& data = Data();
    for (uint32_t i = 0; i < ParticleData::Pad4(Count); ++i)
        for (int axis = 0; axis < 3; ++axis)
            data.animatedVelocity[axis].Floats()[i] = i % 3 == 0 ? next() - 0.5f : 0.0f;
    auto stepOf = [&](uint32_t i, Vector3f& previous, Vector3f& motion) {
        float p[3], q[3];
        for (int axis = 0; axis < 3; ++axis) {
            p[axis] = data.position[axis].Floats()[i];
            q[axis] = p[axis] - (data.velocity[axis].Floats()[i] + data.animatedVelocity[axis].Floats()[i]) * Step;
        }
        previous = Vector3f(q[0], q[1], q[2]);
        motion = Vector3f(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
    };
    CellResultCache cache;
    for (uint32_t i = 0; i < Count; i += 4) {
        Vector3f previous, motion;
        stepOf(i, previous, motion);
        cache.Insert(previous, motion, Vector3f(float(i), 1, 2), Vector3f(3, float(i), 4), i, i + 100, CellSize);
    }
    MainModule main;
    main.simulationSpace = MainModule::WorldSpace;
    ParticleCollisionParams params{};
    params.cache = &cache;
    params.cellSize = CellSize;
    constexpr uint32_t From = 3;
    DynamicArray<ParticleCollisionRecord> records(LabelTempThread);
    ParticleCollision::TestCached(records, main, State(), data, params, From, Count, Step);

    std::vector<ParticleCollisionRecord> expected;
    for (uint32_t i = From; i < Count; ++i) {
        Vector3f previous, motion, a, b;
        uint32_t wordA = 0, wordB = 0;
        stepOf(i, previous, motion);
        if (cache.Lookup(previous, motion, CellSize, a, b, wordA, wordB))
            expected.push_back(ParticleCollisionRecord{i,
                                                       {previous.x, previous.y, previous.z},
                                                       {motion.x, motion.y, motion.z},
                                                       {a.x, a.y, a.z},
                                                       {b.x, b.y, b.z},
                                                       int32_t(wordA),
                                                       int32_t(wordB)});
    }
    ASSERT_GT(expected.size(), Count / 4 - 1) << "the particles that filled the cache find their own records";
    ASSERT_LT(expected.size(), Count - From) << "some particles find nothing";
    ASSERT_EQ(records.Size(), expected.size());
    EXPECT_EQ(std::memcmp(records.Data(), expected.data(), expected.size() * sizeof expected[0]), 0);
}

// The cached plane is a candidate only: the third particle, outside the window, takes the
// floor its neighbour found, and only while its own step crosses it.
TEST_F(ParticleWorldCollisionTest, CachedPlanesServeParticlesOutsideTheWindow)
{
    Module().quality = 1;
    Module().cellSize = 100.0f;
    Module().sendCollisionEvents = 1;
    Fill({Vector3f(0, 0.45f, 0), Vector3f(1, 0.45f, 0), Vector3f(2, 0.45f, 0), Vector3f(3, 0.45f, 0),
          Vector3f(4, 0.62f, 0)},
         std::vector<Vector3f>(5, Vector3f(0, -1, 0)));
    WorldFrame(4);
    EXPECT_EQ(Module().cellCache.Size(), 1u);
    // Particle 4 is at 0.62 and was at 0.72: its step does not reach the floor's rest at 0.5.
    EXPECT_EQ(Velocity(4).y, -1.0f);
    EXPECT_EQ(Data().collisionEvents.Count(), 4u);
    Data().position[1].Floats()[4] = 0.45f;
    WorldFrame(0);
    EXPECT_GT(Velocity(4).y, 0.0f) << "now its step crosses the cached plane";
}

// Local to world is a move of 100 along x and a scale of 2. Particle i at local (i, 0.2, 0)
// was at (i, 0.3, 0): in world space from (100 + 2i, 0.6, 0), resting on the floor at 0.5.
TEST_F(ParticleWorldCollisionTest, ALocalSystemGetsItsRecordsInItsOwnSpace)
{
    Module().quality = 1;
    Module().cellSize = 1.0f;
    Module().sendCollisionEvents = 1;
    Transform* transform = system->GetEntity()->GetTransform();
    transform->SetPosition(Vector3f(100, 0, 0));
    transform->SetLocalScale(Vector3f(2, 2, 2));
    system->GetMain().scalingMode = MainModule::HierarchyScaling;
    system->ComputeMatrices();
    FillRow(4, 0.2f, Vector3f(0, -1, 0));
    WorldFrame(4);
    const ParticleQueryBlock& block = physics.world.calls.at(0).blocks.at(0);
    EXPECT_FLOAT_EQ(block.startX[1], 102.0f) << "the query is in world space";
    EXPECT_FLOAT_EQ(block.startY[1], 0.6f);
    // The contact came back as local (i, 0.25, 0) with the unscaled normal: the step crosses
    // it halfway, and the mirrored particle ends at 0.3 moving up.
    for (uint32_t i = 0; i < 4; ++i) {
        ExpectNear3(Position(i), Vector3f(float(i), 0.3f, 0), 1e-5f, "position");
        ExpectNear3(Velocity(i), Vector3f(0, 1, 0), 1e-5f, "velocity");
    }
    // Events are in world space, the normal and velocity turned by the 3x3 part alone.
    ASSERT_EQ(Data().collisionEvents.Count(), 4u);
    for (uint32_t k = 0; k < 4; ++k) {
        const ParticleCollisionEvent& event = Data().collisionEvents[k];
        EXPECT_NEAR(event.intersection[1], 0.5f, 1e-5f);
        EXPECT_FLOAT_EQ(event.normal[1], 2.0f);
        EXPECT_FLOAT_EQ(event.velocity[1], -2.0f);
    }
    // The key was made from the world-space start; the entry holds the local plane.
    Vector3f normal, point;
    uint32_t collider = 0, body = 0;
    ASSERT_TRUE(Module().cellCache.Lookup(Vector3f(block.startX[0], block.startY[0], block.startZ[0]),
                                          Vector3f(0, -1, 0), 1.0f, normal, point, collider, body));
    EXPECT_FLOAT_EQ(normal.y, 1.0f);
    EXPECT_NEAR(point.y, 0.25f, 1e-6f);
    EXPECT_EQ(collider, 7u);
    EXPECT_EQ(body, 9u);
}

TEST_F(ParticleWorldCollisionTest, TheQueryIsGivenAtMostTheShapeCap)
{
    Module().maxCollisionShapes = 2000000000;
    Module().acceptStartOverlaps = 1;
    FillRow(4, 5.0f, Vector3f(0, -1, 0));
    WorldFrame(4);
    EXPECT_EQ(physics.world.calls.at(0).maxCandidates, ParticleCollision::MaxQueriedShapes);
    EXPECT_FALSE(physics.world.calls.at(0).distanceMode) << "start overlaps are accepted";
    EXPECT_EQ(Module().maxCollisionShapes, 2000000000);
}

TEST_F(ParticleWorldCollisionTest, TheTwoDimensionalModeAsksThe2DInterfaceOnly)
{
    FakeParticlePhysics2D physics2D;
    Module().collisionMode = ParticleCollision::Mode2D;
    Module().collidesWith = LayerMask(0x30u);
    FillRow(3, 0.3f, Vector3f(0, -1, 0));
    WorldFrame(3);
    EXPECT_TRUE(physics.world.calls.empty());
    ASSERT_EQ(physics2D.world.calls.size(), 1u);
    EXPECT_EQ(physics2D.world.calls[0].layerMask, 0x30u);
    EXPECT_GT(Velocity(2).y, 0.0f);
    // A mode neither 0 nor 1 queries nothing.
    Module().collisionMode = 5;
    WorldFrame(3);
    EXPECT_EQ(physics2D.world.calls.size(), 1u);
}

// The manager's physics batch runs the update jobs of eight colliding systems at once, each
// calling the interface under its lock: every system ends as one updated alone on this thread.
TEST_F(ParticleWorldCollisionTest, EightSystemsInOneBatchAgreeWithASerialUpdate)
{
    system->collision->enabled = 0;
    const auto prepare = [](ParticleSystem& s) {
        s.emission.enabled = 0;
        s.collision->enabled = 1;
        s.collision->collisionType = ParticleCollision::World;
        s.collision->sendCollisionEvents = 1;
        std::vector<Vector3f> positions;
        for (uint32_t i = 0; i < 64; ++i)
            positions.push_back(Vector3f(float(i % 8), 0.2f + 0.05f * float(i / 8), 0.0f));
        WriteParticles(s, positions, std::vector<Vector3f>(64, Vector3f(0.5f, -3.0f, 0.0f)),
                       std::vector<float>(64, 10.0f));
        for (uint32_t i = 0; i < 64; ++i)
            s.GetData().size[0].Floats()[i] = 1.0f;
        s.GetState().playState = ParticleSystemState::Playing;
    };
    std::vector<ParticleSystem*> batch;
    for (int k = 0; k < 8; ++k) {
        batch.push_back(MakeSystem("batched"));
        prepare(*batch.back());
        batch.back()->Register();
    }
    AdvanceFrame(30);
    Manager().FrameUpdate();
    Manager().SyncBeforeAccess(true);
    ParticleSystem* alone = MakeSystem("alone");
    prepare(*alone);
    const float delta = batch[0]->frameDeltaTime;
    alone->PreUpdate(delta);
    alone->Update(delta, 0, 64);
    const ParticleData& expected = alone->GetData();
    EXPECT_GT(expected.collisionEvents.Count(), 0u);
    for (ParticleSystem* s : batch) {
        const ParticleData& data = s->GetData();
        ASSERT_EQ(data.ParticleCount(), expected.ParticleCount());
        EXPECT_EQ(data.collisionEvents.Count(), expected.collisionEvents.Count());
        for (uint32_t i = 0; i < 64; ++i)
            for (int axis = 0; axis < 3; ++axis) {
                EXPECT_EQ(data.position[axis].Floats()[i], expected.position[axis].Floats()[i]);
                EXPECT_EQ(data.velocity[axis].Floats()[i], expected.velocity[axis].Floats()[i]);
            }
    }
}

}  // namespace
