// Collision messages after the step: the records the SDK's reports leave, their dispatch order,
// and the scene of a ball falling through a trigger onto the ground.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "modules/physics3d/box_shape_collider.h"
#include "modules/physics3d/sphere_shape_collider.h"
#include "tests/modules/physics3d/physics3d_event_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// Checks contact handling from both ends: hand-built pair reports go through the manager's contact
// callback and an explicit dispatch, while other tests let real simulation steps produce the
// messages. Entities carry an EventRecorder, and the assertions read what those recorders logged.
// TakeLog hands over the lines gathered so far, so each call sees only what came after the
// previous one. Report needs both entities to have a collider whose shape already exists, and its
// records produce messages only once DispatchCollisions runs.
class CollisionEventsTest : public Physics3DEventFixture {
protected:
    // The SDK's report of one pair between the two entities' colliders.
    void Report(Entity* a, Entity* b, uint32_t events, uint32_t headerFlags = 0, uint32_t pairFlags = 0)
    {
        // Both structs are locals that end with this call, so whatever the later dispatch needs
        // has to be taken from them during OnContact.
        PhysicsSdk::ContactPairHeader header;
        PhysicsSdk::ContactPair pair;
        pair.shapes[0] = Get<Collider>(a)->GetShape();
        pair.shapes[1] = Get<Collider>(b)->GetShape();
        // Taking the actors from the shapes themselves keeps the header consistent with the pair
        // it describes.
        header.actors[0] = PhysicsSdk::GetActor(pair.shapes[0]);
        header.actors[1] = PhysicsSdk::GetActor(pair.shapes[1]);
        header.flags = headerFlags;
        pair.events = events;
        pair.flags = pairFlags;
        manager->OnContact(header, &pair, 1);
    }
};

}  // namespace

TEST_F(CollisionEventsTest, EventsGoInTheOrderFoundLostPersistsEachToATheBAndStaticSidesToTheirColliders)
{
    Entity* ball = MakeEntity("Ball", {0.0f, 5.0f, 0.0f}, {"Rigidbody", "SphereCollider", "EventRecorder"});
    Entity* ground = MakeEntity("Ground", {0.0f, 0.0f, 0.0f}, {"BoxCollider", "EventRecorder"});
    Entity* other = MakeEntity("Other", {5.0f, 5.0f, 0.0f}, {"Rigidbody", "SphereCollider", "EventRecorder"});

    // Three event bits in one report give three kinds of message, each sent to both sides, which
    // makes six lines. The next report carries 0x08 alone and adds just two stays, for eight in
    // total.
    Report(ball, ground, 0x04 | 0x08 | 0x10);
    Report(other, ball, 0x08);
    // Reports about a removed actor or shape leave no record.
    Report(ball, ground, 0x04, PhysicsSdk::HeaderRemovedActor1);
    // The header flags are passed as zero so that the shape's removal mark alone has to suppress
    // the record.
    Report(ball, ground, 0x04, 0, PhysicsSdk::PairRemovedShape0);
    manager->DispatchCollisions();
    EXPECT_EQ(TakeLog(), (Lines{"Ball CollisionEnter Ground", "Ground CollisionEnter Ball", "Ball CollisionExit Ground",
                                "Ground CollisionExit Ball", "Ball CollisionStay Ground", "Ground CollisionStay Ball",
                                "Other CollisionStay Ball", "Ball CollisionStay Other"}));
    manager->DispatchCollisions();
    EXPECT_TRUE(TakeLog().empty()) << "the records went with the dispatch";
}

TEST_F(CollisionEventsTest, ARealContactCarriesPointsImpulseAndRelativeVelocity)
{
    Entity* ground = MakeEntity("Ground", {0.0f, -0.5f, 0.0f}, {"BoxCollider", "EventRecorder"});
    // A height of 1 centred at y = -0.5 puts the top face at y = 0, the height the contact points
    // are compared with below.
    Get<BoxShapeCollider>(ground)->SetSize(Vector3f{10.0f, 1.0f, 10.0f});
    Entity* ball = MakeEntity("Ball", {0.0f, 0.6f, 0.0f}, {"Rigidbody", "SphereCollider", "EventRecorder"});
    Get<RigidBody3D>(ball)->SetVelocity(Vector3f{0.0f, -5.0f, 0.0f});

    const LoggedMessage* enter = nullptr;
    // The pointer refers into the event log, so stepping stops as soon as it is set; another step
    // could append entries and move them.
    for (int step = 0; step < 20 && enter == nullptr; ++step) {
        manager->Simulate();
        for (const LoggedMessage& m : EventLog())
            if (m.receiver == "Ball" && m.message == "CollisionEnter")
                enter = &m;
    }
    ASSERT_NE(enter, nullptr);
    EXPECT_EQ(enter->argument, "Ground");
    ASSERT_FALSE(enter->record.points.empty());
    for (const ContactPointRecord& point : enter->record.points) {
        // The sign of the normal depends on which side of the pair it is taken from, so only its
        // size along y is checked.
        EXPECT_NEAR(std::fabs(point.normal.y), 1.0f, 1e-3f);
        EXPECT_NEAR(point.point.y, 0.0f, 0.05f);
        EXPECT_LT(point.separation, 0.05f);
    }
    EXPECT_GT(std::fabs(enter->record.impulse.y), 0.0f) << "the solver pushed the ball back";
    EXPECT_EQ(enter->record.impulse.x, 0.0f);
    EXPECT_GT(SqrMagnitude(enter->record.relativeVelocity), 0.0f);
}

// The ball falls through a trigger box onto the static ground: trigger enter on the trigger
// and the ball, trigger exit on both, collision enter with the ground, then a stay every step
// until the ball sleeps, and nothing after.
TEST_F(CollisionEventsTest, ABallFallingThroughATriggerOntoTheGround)
{
    Entity* ground = MakeEntity("Ground", {0.0f, -0.5f, 0.0f}, {"BoxCollider", "EventRecorder"});
    Get<BoxShapeCollider>(ground)->SetSize(Vector3f{10.0f, 1.0f, 10.0f});
    Entity* trigger = MakeEntity("Trigger", {0.0f, 3.0f, 0.0f}, {"BoxCollider", "EventRecorder"});
    Get<Collider>(trigger)->SetTrigger(true);
    Entity* ball = MakeEntity("Ball", {0.0f, 5.0f, 0.0f}, {"Rigidbody", "SphereCollider", "EventRecorder"});
    RigidBody3D* body = Get<RigidBody3D>(ball);

    Lines log;
    int stepsTouching = 0;
    int asleepAt = -1;
    for (int step = 0; step < 1500 && asleepAt < 0; ++step) {
        manager->Simulate();
        for (const std::string& line : TakeLog())
            log.push_back(line);
        // Sleep is tested after the step's lines are taken, so messages from the step in which the
        // ball falls asleep still count.
        if (body->IsSleeping())
            asleepAt = step;
        if (!log.empty() && log.back() == "Ground CollisionStay Ball")
            ++stepsTouching;
    }
    ASSERT_GE(asleepAt, 0) << "the ball never slept";
    // Run on: a sleeping ball gets no stays.
    for (int step = 0; step < 5; ++step)
        manager->Simulate();
    EXPECT_TRUE(TakeLog().empty());

    // The range of eight lines built next would run past the end of a shorter log, so the test
    // must stop here.
    ASSERT_GE(log.size(), 8u);
    EXPECT_EQ((Lines{log.begin(), log.begin() + 8}),
              (Lines{"Trigger TriggerEnter Ball", "Ball TriggerEnter Trigger", "Trigger TriggerExit Ball",
                     "Ball TriggerExit Trigger", "Ball CollisionEnter Ground", "Ground CollisionEnter Ball",
                     "Ball CollisionStay Ground", "Ground CollisionStay Ball"}));
    // Index 6 is the first stay; from there lines come in pairs, ball then ground. The length
    // check inside the loop makes an odd count fail instead of reading past the end.
    for (size_t i = 6; i < log.size(); i += 2) {
        EXPECT_EQ(log[i], "Ball CollisionStay Ground") << i;
        ASSERT_LT(i + 1, log.size());
        EXPECT_EQ(log[i + 1], "Ground CollisionStay Ball") << i;
    }
    EXPECT_GT(stepsTouching, 1);
}
