// The fixed step's effector and joint-break passes, the filter's effector step and root
// motion, through small test kinds of the effector and joint bases.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "modules/physics2d/collision_filter2d.h"
#include "modules/physics2d/effector2d.h"
#include "modules/physics2d/joint_component2d.h"
#include "modules/physics2d/physics2d_messages.h"
#include "objects/message_catalogue.h"
#include "objects/non_object_types.h"
#include "objects/root_motion_message_data.h"
#include "objects/object_destruction.h"
#include "objects/object_ref.h"
#include "runtime/time_manager.h"
#include "tests/modules/physics2d/physics2d_components_test_support.h"

namespace {

// As a break limit this can't be exceeded by any finite force or torque, so it switches that limit
// off.
constexpr float Never = std::numeric_limits<float>::infinity();

class WorldPasses2DTest : public Physics2DComponentsTest {
protected:
    // The break log and the destroy switch are static members of TestJoint2D and outlive a single
    // test. They are reset here so that one test's breaks are not counted in the next.
    void SetUp() override
    {
        Physics2DComponentsTest::SetUp();
        TestJoint2D::breaks.clear();
        TestJoint2D::destroyInHandler = false;
    }
    // Walks a circular list from the node after the head until it comes back to the head. An empty
    // list, whose head links to itself, gives 0. The list must not change during the walk.
    static uint32_t Count(ListNode& head)
    {
        uint32_t count = 0;
        for (ListNode* node = head.Next(); node != &head; node = node->Next())
            ++count;
        return count;
    }
};

TEST_F(WorldPasses2DTest, OnlyActiveEffectorsWithRecordsAreSteppedInListOrder)
{
    Entity* first = Make("first", {0, 0, 0}, {"TestEffector2D"});
    Entity* idle = Make("idle", {0, 0, 0}, {"TestEffector2D"});
    Entity* second = Make("second", {0, 0, 0}, {"TestEffector2D"});
    TestEffector2D* a = Get<TestEffector2D>(first);
    TestEffector2D* b = Get<TestEffector2D>(second);
    a->records = 1;
    b->records = 3;
    // The idle effector is counted too: being active is enough for membership, and the records
    // matter only when the step goes through the list.
    ASSERT_EQ(Count(World().Effectors()), 3u);
    // The list holds link nodes, not effectors, so OwnerOf leads from the node back to its
    // effector. The first one created stands at the front.
    EXPECT_EQ(OwnedLink2D<Effector2D>::OwnerOf(World().Effectors().Next()), a);

    Step();
    EXPECT_EQ(a->steps.size(), 1u);
    EXPECT_EQ(b->steps.size(), 1u);
    EXPECT_TRUE(Get<TestEffector2D>(idle)->steps.empty());
    // The effector is handed the fixed time step, with 0.02 expected when there is no time
    // manager.
    EXPECT_FLOAT_EQ(a->steps[0], TimeManager::Get() != nullptr ? TimeManager::Get()->GetFixedDeltaTime() : 0.02f);

    // Disabled, it leaves the list; destroyed, it is gone from it.
    a->SetEnabled(false);
    // Three members become one: a left by being disabled and idle by being destroyed. In the next
    // step just b gains an entry.
    DestroyObjectChecked(idle, false);
    EXPECT_EQ(Count(World().Effectors()), 1u);
    Step();
    EXPECT_EQ(a->steps.size(), 1u);
    EXPECT_EQ(b->steps.size(), 2u);
}

TEST_F(WorldPasses2DTest, JointsBreakOnAForceLengthOrASignedTorqueAboveTheirLimits)
{
    struct Case {
        float breakForce;
        float breakTorque;
        Vector2f force;
        float torque;
        bool breaks;
    };
    // The limits are strict: a torque of 10 against 10 holds and 11 breaks. Torque keeps its sign,
    // so -50 against 10 holds. Force counts by length: (3, 4) has length 5 and holds at 5, while
    // (3, 4.1) is about 5.08 and breaks. A limit of 0 holds at zero force but not at 0.001.
    // Passing one limit is enough, as the row with force 1 and torque 20 shows.
    const std::vector<Case> cases = {
        {Never, 10.0f, {}, -50.0f, false},     {Never, 10.0f, {}, 11.0f, true},
        {Never, 10.0f, {}, 10.0f, false},      {5.0f, Never, {3.0f, 4.0f}, 0.0f, false},
        {5.0f, Never, {3.0f, 4.1f}, 0.0f, true}, {0.0f, Never, {}, 0.0f, false},
        {0.0f, Never, {0.001f, 0.0f}, 0.0f, true}, {5.0f, 10.0f, {1.0f, 0.0f}, 20.0f, true},
        {Never, 5.0f, {}, -10.0f, false},      {Never, 5.0f, {}, 10.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.breakForce << " " << c.breakTorque << " " << c.torque);
        TestJoint2D::breaks.clear();
        Entity* entity = Make("joint", {0, 0, 0}, {"TestJoint2D"});
        TestJoint2D* joint = Get<TestJoint2D>(entity);
        joint->SetBreakForce(c.breakForce);
        joint->SetBreakTorque(c.breakTorque);
        joint->force = c.force;
        joint->torque = c.torque;
        // The id is taken before the step because a break destroys the joint and leaves the
        // pointer dangling. Looking the id up afterwards tells whether the object still exists.
        const int32_t id = joint->GetInstanceId();
        Step();
        ASSERT_EQ(TestJoint2D::breaks.size(), c.breaks ? 1u : 0u);
        if (c.breaks) {
            // Only the address is compared here, since the joint itself is already gone.
            EXPECT_EQ(TestJoint2D::breaks[0].data, static_cast<const void*>(joint));
            // The handler must have run with the physics callback guard raised. The check after
            // the branches shows that the guard is lowered again once the step is over, with or
            // without a break.
            EXPECT_NE(TestJoint2D::breaks[0].guard & CallbackGuardPhysicsCallbacks, 0u);
            EXPECT_EQ(ObjectRef{id}.Dereference(), nullptr);
            EXPECT_EQ(Count(World().BreakableJoints()), 0u);
        } else {
            EXPECT_EQ(ObjectRef{id}.Dereference(), joint);
        }
        EXPECT_EQ(GetCallbackGuardFlags() & CallbackGuardPhysicsCallbacks, 0u);
        // Removes the entity, and with it any joint that held, so that the next case starts with
        // an empty list of breakable joints.
        DestroyObjectChecked(entity, false);
    }
}

TEST_F(WorldPasses2DTest, BreakableMembershipFollowsTheLimitsAndEveryBreakingJointOfAPassBreaks)
{
    std::vector<TestJoint2D*> joints;
    for (const char* name : {"first", "second", "third"})
        joints.push_back(Get<TestJoint2D>(Make(name, {0, 0, 0}, {"TestJoint2D"})));
    std::vector<int32_t> ids;
    for (TestJoint2D* joint : joints)
        ids.push_back(joint->GetInstanceId());
    // New joints have no limits, so none of them is in the list yet.
    EXPECT_EQ(Count(World().BreakableJoints()), 0u);
    // A negative limit is clamped to 0, which is still a finite limit, so this joint joins the
    // list.
    joints[0]->SetBreakForce(-1.0f);
    EXPECT_EQ(joints[0]->GetBreakForce(), 0.0f);
    joints[1]->SetBreakTorque(2.0f);
    joints[2]->SetBreakTorque(2.0f);
    EXPECT_EQ(Count(World().BreakableJoints()), 3u);
    // Its force limit was never set, so lifting the torque limit leaves it without any and takes
    // it off the list.
    joints[2]->SetBreakTorque(Never);
    EXPECT_EQ(Count(World().BreakableJoints()), 2u);

    // Both limited joints break in one pass, and a handler's own destroy is refused under
    // the guard, so the pass destroys the joint itself.
    joints[0]->force = Vector2f(1.0f, 0.0f);
    joints[1]->torque = 3.0f;
    TestJoint2D::destroyInHandler = true;
    Step();
    // Both breaks must arrive, in list order, although the pass destroys joints, and so shortens
    // the list, while it works through it.
    ASSERT_EQ(TestJoint2D::breaks.size(), 2u);
    EXPECT_EQ(TestJoint2D::breaks[0].data, static_cast<const void*>(joints[0]));
    EXPECT_EQ(TestJoint2D::breaks[1].data, static_cast<const void*>(joints[1]));
    EXPECT_EQ(ObjectRef{ids[0]}.Dereference(), nullptr);
    EXPECT_EQ(ObjectRef{ids[1]}.Dereference(), nullptr);
    EXPECT_EQ(ObjectRef{ids[2]}.Dereference(), joints[2]);
    EXPECT_EQ(Count(World().BreakableJoints()), 0u);
    // Outside the list, the third joint is not reached by the pass and its askedStep stays 0.
    EXPECT_EQ(joints[2]->askedStep, 0.0f);
}

TEST_F(WorldPasses2DTest, AnEffectorsColliderMaskTakesThePlaceOfTheLayerMatrix)
{
    Entity* area = Make("area", {0, 0, 0}, {"BoxCollider2D", "TestEffector2D"});
    Entity* body = Make("body", {0, 0, 0}, {"RigidBody2D", "BoxCollider2D"});
    body->SetLayer(8);
    Collider2D* areaCollider = Get<Collider2D>(area);
    TestEffector2D* effector = Get<TestEffector2D>(area);
    // The collider finds the effector that sits on the same entity.
    ASSERT_EQ(areaCollider->GetEffector(), effector);
    const BodyPart2D& a = *areaCollider->GetParts()[0];
    const BodyPart2D& b = *Get<Collider2D>(body)->GetParts()[0];
    // With layers 0 and 8 ignoring each other, a case that still collides can owe it only to the
    // effector's mask.
    settings->SetIgnoreLayerCollision(0, 8, true);

    struct Case {
        const char* name;
        bool usedByEffector;
        bool useMask;
        uint32_t mask;
        bool rejectAll;
        bool collides;
    };
    // The mask has one bit per layer, tested against the layer of the other collider: 1u << 8
    // accepts the body on layer 8, and its complement accepts every layer but that one.
    const std::vector<Case> cases = {
        {"not used by the effector: the matrix decides", false, true, 0xFFFFFFFFu, false, false},
        {"the mask takes layer 8 over the matrix", true, true, 1u << 8, false, true},
        {"the mask leaves layer 8 out", true, true, ~(1u << 8), false, false},
        {"without the mask the matrix decides", true, false, 0xFFFFFFFFu, false, false},
        {"a kind that rejects every contact", true, true, 0xFFFFFFFFu, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        areaCollider->SetUsedByEffector(c.usedByEffector);
        effector->SetMask(c.useMask, c.mask);
        effector->rejectAll = c.rejectAll;
        // Asked both ways round, because the collider with the effector can be either argument.
        EXPECT_EQ(Physics2D::CollisionFilter2D::ShouldCollide(a, b), c.collides);
        EXPECT_EQ(Physics2D::CollisionFilter2D::ShouldCollide(b, a), c.collides);
    }

    // An ignored pair still wins over the mask, and a collider used by an effector that is
    // gone accepts nothing.
    areaCollider->SetUsedByEffector(true);
    effector->SetMask(true, 0xFFFFFFFFu);
    effector->rejectAll = false;
    World().IgnoreCollision(areaCollider, Get<Collider2D>(body), true);
    EXPECT_FALSE(Physics2D::CollisionFilter2D::ShouldCollide(a, b));
    World().IgnoreCollision(areaCollider, Get<Collider2D>(body), false);
    // Once the ignore is lifted the pair collides again, so the refusal above came from the
    // ignored pair alone.
    EXPECT_TRUE(Physics2D::CollisionFilter2D::ShouldCollide(a, b));
    DestroyObjectChecked(effector, false);
    EXPECT_EQ(areaCollider->GetEffector(), nullptr);
    // The matrix allows the two layers again, so the refusal below comes from the missing
    // effector. The collider is still marked as used by one.
    settings->SetIgnoreLayerCollision(0, 8, false);
    EXPECT_FALSE(Effector2D::CollidersAccept(*areaCollider, *Get<Collider2D>(body)));
}

TEST_F(WorldPasses2DTest, RootMotionMovesKinematicBodiesAndBlendsDynamicOnes)
{
    const float quarter = 0.5f * Physics2DPi;
    // A quaternion holds half the angle: a quarter turn about z has sin and cos of 45 degrees,
    // about 0.7071, in z and w.
    const Quaternionf turned(0.0f, 0.0f, std::sin(0.5f * quarter), std::cos(0.5f * quarter));
    // The message carries a pointer to the caller's record, so a receiver that sets handled is
    // seen here after the send.
    auto send = [](Entity* entity, RootMotionMessageData& motion) {
        MessageData data = MessageData::Pointer(GetNonObjectTypeRecord(NonObjectTypeId::AnimatorRecord), &motion);
        entity->SendMessage(AnimatorBodyMoveMessage, &data);
    };

    Entity* kinematic = Make("kinematic", {1, 1, 0}, {"RigidBody2D"});
    RigidBody2D* moved = Get<RigidBody2D>(kinematic);
    moved->SetBodyType(BodyType2D::Kinematic);
    // The body starts at (1, 1) and the delta is (1, 2), so it must stand at (2, 3), turned by a
    // quarter. This happens within the send, without a step.
    RootMotionMessageData motion{Vector3f(1, 2, 0), turned, 1.0f, 0};
    send(kinematic, motion);
    EXPECT_EQ(motion.handled, 1);
    EXPECT_NEAR(moved->GetBody()->transform.position.x, 2.0f, 1e-5f);
    EXPECT_NEAR(moved->GetBody()->transform.position.y, 3.0f, 1e-5f);
    EXPECT_NEAR(moved->GetBody()->sweep.a, quarter, 1e-5f);
    // A consumed motion is left alone.
    send(kinematic, motion);
    EXPECT_NEAR(moved->GetBody()->transform.position.x, 2.0f, 1e-5f);

    Entity* still = Make("static", {0, 0, 0}, {"RigidBody2D"});
    Get<RigidBody2D>(still)->SetBodyType(BodyType2D::Static);
    RootMotionMessageData ignored{Vector3f(1, 0, 0), Quaternionf(0, 0, 0, 1), 1.0f, 0};
    send(still, ignored);
    // A static body does not take the motion and leaves the record unhandled.
    EXPECT_EQ(ignored.handled, 0);

    Entity* dynamic = Make("dynamic", {0, 0, 0}, {"RigidBody2D"});
    RigidBody2D* blended = Get<RigidBody2D>(dynamic);
    blended->SetVelocity(Vector2f(3, -4));
    const float delta = TimeManager::Get() != nullptr ? TimeManager::Get()->GetActiveDelta() : 0.0f;
    // Turns a distance per frame into a velocity. Without a positive frame time it is 0, and the
    // expected velocity shrinks to (0, -1).
    const float inverse = delta > 0.0f ? 1.0f / delta : 0.0f;
    RootMotionMessageData walk{Vector3f(0.5f, 0.5f, 0), turned, 0.25f, 0};
    send(dynamic, walk);
    EXPECT_EQ(walk.handled, 1);
    const Vector2f velocity = blended->GetBody()->linearVelocity;
    // Sideways the old velocity of 3 is dropped and the delta alone counts. Vertically the weight
    // of 0.25 keeps a quarter of the old -4 and takes three quarters of the delta. With a frame
    // time of 0.02 that gives x = 25 and y = 18.75 - 1 = 17.75.
    EXPECT_NEAR(velocity.x, 0.5f * inverse, 1e-4f);
    EXPECT_NEAR(velocity.y, 0.75f * 0.5f * inverse + 0.25f * -4.0f, 1e-4f);
    const float mass = blended->GetMass();
    // A force against gravity cancels the three quarters of it that the weight leaves out.
    EXPECT_NEAR(blended->GetBody()->force.y, -0.75f * mass * DefaultGravityY2D, 1e-4f);
    // Unlike the kinematic body, which had turned by the end of the send, the dynamic one keeps
    // its turn as a pending move.
    EXPECT_TRUE(blended->Pose().angularMovePending);
}

}  // namespace
