// The collision response over hand-made records: the random draws per group, the strict kill
// speeds, the extremes of bounce and dampen, the lifetime loss, the events' filter and order,
// and the crossing test of cached planes.

#include "tests/modules/particles/collision_test_support.h"

namespace {

class CollisionResponseTest : public ParticleCollisionTest {
protected:
    // A hit of particle i on the floor y = 0 at its own x, resting at height 0.5.
    ParticleCollisionRecord FloorRecord(uint32_t i, int32_t colliderId = 5, int32_t bodyId = 6)
    {
        const Vector3f p = Position(i);
        return ParticleCollisionRecord{i, {p.x, p.y, p.z}, {0, -1, 0}, {0, 1, 0}, {p.x, 0.5f, p.z}, colliderId, bodyId};
    }
    void Respond(const std::vector<ParticleCollisionRecord>& hits, CellResultCache* cache = nullptr)
    {
        DynamicArray<ParticleCollisionRecord> records(LabelTempThread);
        for (const ParticleCollisionRecord& record : hits)
            records.PushBack(record);
        ParticleCollisionParams params = Module().MakeParams(State(), 0, Data().ParticleCount());
        params.cache = cache;
        Data().SetCollisionEventsEnabled(Module().sendCollisionEvents != 0);
        ParticleCollision::Respond(records, system->GetMain(), State(), Data(), params, Module().random, Step);
    }
    float Age(uint32_t i) { return Data().ageFraction.Floats()[i]; }
};

TEST_F(CollisionResponseTest, FiveRecordsTakeSixDraws)
{
    FillRow(5, 0.25f, Vector3f(0, -1, 0));
    RandomState4 expected = Module().random;
    uint32_t ignored[4];
    for (int draw = 0; draw < 6; ++draw)
        expected.Next(ignored);
    Respond({FloorRecord(0), FloorRecord(1), FloorRecord(2), FloorRecord(3), FloorRecord(4)});
    for (uint32_t w = 0; w < 16; ++w)
        EXPECT_EQ(Module().random.words[w], expected.words[w]) << "word " << w;
}

// Speeds 2 and 4 bound the range; a killed particle is still mirrored and reported.
TEST_F(CollisionResponseTest, KillSpeedsAreStrict)
{
    Module().minKillSpeed = 2.0f;
    Module().maxKillSpeed = 4.0f;
    Module().sendCollisionEvents = 1;
    struct Case {
        float speed;
        bool killed;
    };
    const Case cases[] = {{2.0f, false}, {4.0f, false}, {1.999f, true}, {4.001f, true}, {3.0f, false}};
    for (const Case& c : cases) {
        Fill({Vector3f(0, 0.25f, 0)}, {Vector3f(0, -c.speed, 0)});
        Respond({FloorRecord(0)});
        EXPECT_EQ(Age(0) > kParticleEndOfLife, c.killed) << "speed " << c.speed;
        EXPECT_FLOAT_EQ(Velocity(0).y, c.speed) << "speed " << c.speed;
        EXPECT_EQ(Data().collisionEvents.Count(), 1u) << "speed " << c.speed;
        Data().collisionEvents.Clear();
    }
}

TEST_F(CollisionResponseTest, BounceAndDampenExtremes)
{
    // An animated part that the stored velocity excludes.
    Fill({Vector3f(0, 0.25f, 0)}, {Vector3f(1, -2, 0)});
    Data().animatedVelocity[0].Floats()[0] = 0.5f;
    Module().dampen.SetScalar(ParticleCollision::ResponseBase);
    Respond({FloorRecord(0)});
    ExpectNear3(Position(0), Vector3f(0, 0.5f, 0), 0.0f, "dampened onto the contact");
    EXPECT_EQ(Velocity(0).x + Data().animatedVelocity[0].Floats()[0], 0.0f);
    EXPECT_EQ(Velocity(0).y, 0.0f);

    // bounce 1 and dampen 0: the mirror image, motion whole.
    Module().dampen.SetScalar(0.0f);
    Module().bounce.SetScalar(ParticleCollision::ResponseBase);
    Fill({Vector3f(0, 0.25f, 0)}, {Vector3f(1, -2, 0)});
    Respond({FloorRecord(0)});
    ExpectNear3(Position(0), Vector3f(0, 0.75f, 0), 1e-6f, "mirrored");
    ExpectNear3(Velocity(0), Vector3f(1, 2, 0), 0.0f, "mirrored");

    // bounce 0.5 halves the motion along the normal only.
    Module().bounce.SetScalar(0.5f);
    Fill({Vector3f(0, 0.25f, 0)}, {Vector3f(1, -2, 0)});
    Respond({FloorRecord(0)});
    ExpectNear3(Velocity(0), Vector3f(1, 1, 0), 1e-6f, "half bounce");
    ExpectNear3(Position(0), Vector3f(0, 0.625f, 0), 1e-6f, "half bounce");
}

TEST_F(CollisionResponseTest, LifetimeLossAgesAndKillsPastTheLimit)
{
    Module().lifetimeLoss.SetScalar(0.25f);
    FillRow(2, 0.25f, Vector3f(0, -1, 0));
    Data().ageFraction.Floats()[1] = 0.8f;
    Respond({FloorRecord(0), FloorRecord(1)});
    EXPECT_FLOAT_EQ(Age(0), 0.25f);
    EXPECT_GT(Age(1), kParticleEndOfLife);
}

TEST_F(CollisionResponseTest, EventsSkipColliderZeroAndAreSortedByBody)
{
    Module().sendCollisionEvents = 1;
    Module().planes[0].instanceId = PlaneAt(Vector3f(0, 0, 0))->GetInstanceId();
    FillRow(4, 0.25f, Vector3f(0, -1, 0));
    Respond({FloorRecord(0, 5, 30), FloorRecord(1, 0, 10), FloorRecord(2, 5, 20), FloorRecord(3, 5, 40)});
    ASSERT_EQ(Data().collisionEvents.Count(), 3u);
    Data().collisionEvents.Sort();
    EXPECT_EQ(Data().collisionEvents[0].targetId, 20);
    EXPECT_EQ(Data().collisionEvents[1].targetId, 30);
    EXPECT_EQ(Data().collisionEvents[2].targetId, 40);
    // The whole update sorts on its own.
    Data().collisionEvents.Clear();
    Module().collisionType = ParticleCollision::Planes;
    Module().BuildPlanes(system->GetMain(), State());
    FillRow(4, 0.25f, Vector3f(0, -1, 0));
    Module().Update(system->GetMain(), State(), Data(), 0, Step);
    ParticleCollision::ReleasePlanes(State());
    EXPECT_EQ(Data().collisionEvents.Count(), 4u);
}

// The approximate mode: a cached floor the step crosses is met on the step; one it does not
// reach, or one the particle leaves, changes nothing, its age included.
TEST_F(CollisionResponseTest, CachedPlanesMustBeCrossedByTheStep)
{
    Module().sendCollisionEvents = 1;
    Module().lifetimeLoss.SetScalar(0.5f);
    CellResultCache cache;
    struct Case {
        const char* what;
        float y;
        Vector3f velocity;
        bool responds;
    };
    const Case cases[] = {
        {"crosses", 0.45f, {0, -1, 0}, true},
        {"short of it", 0.62f, {0, -1, 0}, false},
        {"moving away", 0.45f, {0, 1, 0}, false},
        {"parallel", 0.45f, {1, 0, 0}, false},
    };
    for (const Case& c : cases) {
        Fill({Vector3f(0, c.y, 0)}, {c.velocity});
        Data().collisionEvents.Clear();
        Respond({FloorRecord(0)}, &cache);
        EXPECT_EQ(Data().collisionEvents.Count(), c.responds ? 1u : 0u) << c.what;
        EXPECT_EQ(Age(0), c.responds ? 0.5f : 0.0f) << c.what;
        if (c.responds) {
            // Met halfway through the step, at 0.5: mirrored to 0.55.
            EXPECT_NEAR(Position(0).y, 0.55f, 1e-6f) << c.what;
            EXPECT_NEAR(Data().collisionEvents[0].intersection[1], 0.5f, 1e-6f) << c.what;
        } else {
            ExpectNear3(Position(0), Vector3f(0, c.y, 0), 0.0f, c.what);
            ExpectNear3(Velocity(0), c.velocity, 0.0f, c.what);
        }
    }
}

}  // namespace
