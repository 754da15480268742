// The collision module's settings (validation order, the component's read, the animated
// properties) and its plane test: the touch distance, parallel and behind particles, one hit
// per particle, missing planes, an empty range and the event switch.

#include <cmath>

#include "modules/particles/modules/animated_property_list.h"
#include "serialize/field_tree.h"
#include "tests/modules/particles/collision_test_support.h"
#include "tests/serialize/transfers/stored_form_walk.h"

namespace {

// Checks the collision module from its settings to its plane test. The first tests store
// out-of-range settings and look at what validation, a stream read or an animated write leaves
// behind. The later ones place planes in the module's slots, put particles beside them and run a
// frame, reading the outcome from the velocities, the event list and the plane list held in the
// state. BuildPlanes has to run before PlanesToLocal, and ReleasePlanes gives the list back.
TEST_F(ParticleCollisionTest, ValidationClampsInItsOrder)
{
    struct Case {
        const char* what;
        // Each case pairs a function that spoils the settings with one that judges them after
        // validation. The lambdas capture nothing, which is what lets them convert to plain
        // function pointers.
        void (*store)(ParticleCollision&);
        bool (*holds)(const ParticleCollision&);
    };
    const Case cases[] = {
        {"min above max becomes max", [](ParticleCollision& c) { c.minKillSpeed = 9.0f; c.maxKillSpeed = 4.0f; },
         [](const ParticleCollision& c) { return c.minKillSpeed == 4.0f && c.maxKillSpeed == 4.0f; }},
        // The max is clamped first, so the min follows it to 0.
        {"negative max", [](ParticleCollision& c) { c.minKillSpeed = 3.0f; c.maxKillSpeed = -1.0f; },
         [](const ParticleCollision& c) { return c.minKillSpeed == 0.0f && c.maxKillSpeed == 0.0f; }},
        {"min has no lower bound", [](ParticleCollision& c) { c.minKillSpeed = -5.0f; },
         [](const ParticleCollision& c) { return c.minKillSpeed == -5.0f; }},
        {"shapes -3", [](ParticleCollision& c) { c.maxCollisionShapes = -3; },
         [](const ParticleCollision& c) { return c.maxCollisionShapes == 0; }},
        {"radius scale 0", [](ParticleCollision& c) { c.radiusScale = 0.0f; },
         [](const ParticleCollision& c) { return c.radiusScale == ParticleCollision::MinRadiusScale; }},
        {"curves", [](ParticleCollision& c) { c.dampen.scalar = -1.0f; c.bounce.scalar = 50.0f; c.lifetimeLoss.scalar = 3.0f; },
         [](const ParticleCollision& c) {
             // All three scalars are clamped in one pass: -1 rises to 0, 50 drops to MaxBounce and
             // 3 drops to 1. Two of the curves must also come out optimized.
             return c.dampen.scalar == 0.0f && c.bounce.scalar == ParticleCollision::MaxBounce &&
                    c.lifetimeLoss.scalar == 1.0f && c.dampen.isOptimized && c.bounce.isOptimized;
         }},
    };
    for (const Case& c : cases) {
        // A new module per case keeps one case's settings from leaking into the next.
        ParticleCollision module;
        c.store(module);
        module.Validate();
        EXPECT_TRUE(c.holds(module)) << c.what;
    }
}

// The component's stream read runs the validation; the stored shape count is kept unclamped
// above, and only the query is capped (see the world tests).
TEST_F(ParticleCollisionTest, TheComponentsReadValidatesAndKeepsPlanes)
{
    Transform* plane = PlaneAt(Vector3f(0, 0, 0));
    // The reversed pair shows whether the read validates: the copy must hold a minimum of 2, not
    // the stored 8.
    Module().minKillSpeed = 8.0f;
    Module().maxKillSpeed = 2.0f;
    Module().maxCollisionShapes = 1000000;
    Module().planes[3].instanceId = plane->GetInstanceId();
    // The field tree describes the layout of the stored bytes, which the swapped variant needs in
    // order to reverse each value at its own width.
    FieldTree tree(LabelTempThread);
    FieldTree::BuildForObject(*system, tree, 0);
    const std::vector<uint8_t> bytes = Write(*system);
    // The same data is read in both byte orders and must give the same settings.
    for (const bool swapped : {false, true}) {
        ParticleSystem* copy = MakeSystem("copy");
        ASSERT_TRUE(ReadStream(*copy, swapped ? StoredFormWalk::Swapped(tree, bytes) : bytes, swapped));
        EXPECT_EQ(copy->collision->minKillSpeed, 2.0f);
        EXPECT_EQ(copy->collision->maxCollisionShapes, 1000000);
        EXPECT_EQ(copy->collision->planes[3].instanceId, plane->GetInstanceId());
        EXPECT_EQ(copy->collision->enabled, 1);
    }
}

TEST_F(ParticleCollisionTest, AnimatedProperties)
{
    ParticlePropertyAccessor& properties = ParticleCollision::PropertyAccessor();
    Module().collideWithDynamic = 0;
    Module().acceptStartOverlaps = 0;
    // Half a unit turns these flags on, and they then read back as exactly 1; truncation would
    // have left them at 0.
    properties.Set(*system, 5, 0.5f);
    properties.Set(*system, 6, 0.5f);
    EXPECT_EQ(Module().collideWithDynamic, 1);
    EXPECT_EQ(Module().acceptStartOverlaps, 1);
    EXPECT_EQ(properties.Get(*system, 5), 1.0f);
    properties.Set(*system, 1, 7.0f);
    EXPECT_EQ(Module().bounce.scalar, 7.0f) << "a property write is not clamped";
    EXPECT_TRUE(Module().bounce.isOptimized);
    // Index 8 is not a property: the write is ignored and the read gives 0, as it does for a
    // negative index.
    properties.Set(*system, 8, 3.0f);
    EXPECT_EQ(properties.Get(*system, 8), 0.0f);
    EXPECT_EQ(properties.Get(*system, -1), 0.0f);
}

// One particle against the floor plane y = 0 (radius 0.5).
TEST_F(ParticleCollisionTest, PlaneTouchTable)
{
    Module().planes[0].instanceId = PlaneAt(Vector3f(0, 0, 0))->GetInstanceId();
    struct Case {
        const char* what;
        Vector3f position;
        Vector3f velocity;
        bool collides;
        Vector3f contact;
    };
    // With radius 0.5 a centre at height 0.5 just touches and counts as a hit, while 0.75 is too
    // far. Movement along the plane never hits, even at 0.25. A particle at -2 is already through,
    // and its contact is put back at 0.5, one radius in front.
    const Case cases[] = {
        {"exactly r in front", {0, 0.5f, 0}, {0, -1, 0}, true, {0, 0.5f, 0}},
        {"parallel inside r", {0, 0.25f, 0}, {1, 0, 0}, false, {}},
        {"far in front", {0, 0.75f, 0}, {0, -1, 0}, false, {}},
        {"behind the plane", {0, -2.0f, 0}, {0, -1, 0}, true, {0, 0.5f, 0}},
    };
    for (const Case& c : cases) {
        Fill({c.position}, {c.velocity});
        // Emptied by hand so that the count below belongs to this case alone.
        Data().collisionEvents.Clear();
        Module().sendCollisionEvents = 1;
        Frame();
        ASSERT_EQ(Data().collisionEvents.Count(), c.collides ? 1u : 0u) << c.what;
        if (!c.collides) {
            // Zero tolerance: a particle that hits nothing must keep its position to the last bit.
            ExpectNear3(Position(0), c.position, 0.0f, c.what);
            continue;
        }
        const ParticleCollisionEvent& event = Data().collisionEvents[0];
        ExpectNear3(Vector3f(event.intersection[0], event.intersection[1], event.intersection[2]), c.contact, 1e-6f,
                    c.what);
        EXPECT_EQ(event.normal[1], 1.0f) << c.what;
        // The full bounce sends it back up.
        EXPECT_GT(Velocity(0).y, 0.0f) << c.what;
    }
}

TEST_F(ParticleCollisionTest, OnlyTheFirstPlaneInSlotOrderHits)
{
    Transform* floor = PlaneAt(Vector3f(0, 0, 0));
    // A wall x = 0 facing +x: up turned onto +x.
    Transform* wall = PlaneAt(Vector3f(0, 0, 0), Quaternionf::FromToRotation(Vector3f(0, 1, 0), Vector3f(1, 0, 0)));
    // The wall takes the lower slot, so it is tested before the floor; the empty slots before and
    // between them are skipped.
    Module().planes[1].instanceId = wall->GetInstanceId();
    Module().planes[4].instanceId = floor->GetInstanceId();
    Module().sendCollisionEvents = 1;
    // At 0.25 from both planes and moving towards both, the particle would hit either one alone,
    // so a single event shows that the search stopped at the first.
    Fill({Vector3f(0.25f, 0.25f, 0)}, {Vector3f(-1, -1, 0)});
    Frame();
    ASSERT_EQ(Data().collisionEvents.Count(), 1u);
    EXPECT_EQ(Data().collisionEvents[0].colliderId, wall->GetInstanceId());
    // For a plane, collider and target are the same id, that of its transform.
    EXPECT_EQ(Data().collisionEvents[0].targetId, wall->GetInstanceId());
}

TEST_F(ParticleCollisionTest, NoResolvingPlaneAllocatesNoListAndHitsNothing)
{
    // An id that no object answers to, so the slot is filled but yields no plane.
    Module().planes[2].instanceId = 123456789;
    Fill({Vector3f(0, -1, 0)}, {Vector3f(0, -1, 0)});
    Module().BuildPlanes(system->GetMain(), State());
    EXPECT_EQ(State().planes, nullptr);
    EXPECT_EQ(State().planeCount, 0u);
    // The update has to cope with a null list; a floor here would have turned the velocity round.
    Module().Update(system->GetMain(), State(), Data(), 0, Step);
    ExpectNear3(Velocity(0), Vector3f(0, -1, 0), 0.0f);
}

TEST_F(ParticleCollisionTest, AnEmptyRangeChangesNothingNotEvenTheEventFlag)
{
    Module().planes[0].instanceId = PlaneAt(Vector3f(0, 0, 0))->GetInstanceId();
    Fill({Vector3f(0, -1, 0), Vector3f(1, -1, 0), Vector3f(2, -1, 0), Vector3f(3, -1, 0)},
         std::vector<Vector3f>(4, Vector3f(0, -1, 0)));
    Data().SetCollisionEventsEnabled(true);
    Module().sendCollisionEvents = 0;
    // Starting at index 4 of four particles leaves nothing to process. From 0, all four would
    // bounce, as they lie behind the floor.
    Frame(4);
    // The flag stays on although the module's switch is off, because the setting is only carried
    // over when there are particles to process.
    EXPECT_TRUE(Data().recordCollisionEvents);
    ExpectNear3(Velocity(3), Vector3f(0, -1, 0), 0.0f);
}

TEST_F(ParticleCollisionTest, TurningEventsOffEmptiesTheListAtTheNextUpdate)
{
    Module().planes[0].instanceId = PlaneAt(Vector3f(0, 0, 0))->GetInstanceId();
    Module().sendCollisionEvents = 1;
    Fill({Vector3f(0, 0.2f, 0)}, {Vector3f(0, -1, 0)});
    Frame();
    ASSERT_EQ(Data().collisionEvents.Count(), 1u);
    // The event from the first frame is still in the list here, so the next update has something
    // to remove.
    Module().sendCollisionEvents = 0;
    // Far above the plane: no hit, yet the list is emptied.
    Fill({Vector3f(0, 50, 0)}, {Vector3f(0, -1, 0)});
    Frame();
    EXPECT_EQ(Data().collisionEvents.Count(), 0u);
    EXPECT_FALSE(Data().recordCollisionEvents);
}

// A system simulating in local space, moved 10 up: its planes come into its space.
TEST_F(ParticleCollisionTest, PlanesComeIntoASimulationSpaceOnce)
{
    Module().planes[0].instanceId = PlaneAt(Vector3f(0, 10, 0))->GetInstanceId();
    system->GetEntity()->GetTransform()->SetPosition(Vector3f(0, 10, 0));
    // The matrices must be recomputed after the move, or the conversion below would still use the
    // old position.
    system->ComputeMatrices();
    Module().BuildPlanes(system->GetMain(), State());
    ASSERT_EQ(State().planeCount, 1u);
    // A plane facing up at height 10 satisfies y - 10 = 0, hence the distance of -10 in world
    // space.
    EXPECT_NEAR(State().planes[0].distance, -10.0f, 1e-5f);
    Module().PlanesToLocal(system->GetMain(), State());
    // Seen from a system that also sits at height 10, the plane passes through the origin, so the
    // distance becomes 0 while the normal still points up.
    EXPECT_NEAR(State().planes[0].distance, 0.0f, 1e-5f);
    EXPECT_NEAR(State().planes[0].normal.y, 1.0f, 1e-6f);
    // The list made by BuildPlanes has to be released explicitly, which also resets the pointer.
    ParticleCollision::ReleasePlanes(State());
    EXPECT_EQ(State().planes, nullptr);
}

}  // namespace
