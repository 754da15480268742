/*
 * Follows a rigid body component and the engine body it owns through activation, changes of body
 * type, constraints, one-step moves and storing. Many checks read the component and the engine
 * body side by side, because the two may differ on purpose: during a move the engine body carries
 * a temporary velocity while the component reports the saved one. The component speaks degrees and
 * the engine radians.
 */
#include "modules/physics2d/rigid_body2d.h"

#include <gtest/gtest.h>

#include <cmath>

#include "modules/physics2d/engine/joint_constraint2d.h"
#include "serialize/object_copy.h"
#include "tests/modules/physics2d/physics2d_components_test_support.h"
#include "tests/support/report_capture.h"

namespace {

using RigidBody2DTest = Physics2DComponentsTest;

TEST_F(RigidBody2DTest, AnInactiveEntityGetsItsBodyWhenActivated)
{
    // The entity is created inactive, so the component exists without an engine body. Activating
    // makes the body and deactivating removes it again, so the pointer from GetBody must not be
    // kept across either.
    Entity* entity = Entity::CreateWithComponentsAndFlags("asleep", false, 0, {"Transform", "RigidBody2D"});
    RigidBody2D* body = Get<RigidBody2D>(entity);
    EXPECT_EQ(body->GetBody(), nullptr);
    entity->Activate();
    ASSERT_NE(body->GetBody(), nullptr);
    EXPECT_EQ(body->GetBody()->owner, static_cast<BodyOwner2D*>(body));
    EXPECT_EQ(body->GetBody()->type, BodyKind2D::Dynamic);
    entity->SetActive(false);
    EXPECT_EQ(body->GetBody(), nullptr);
}

TEST_F(RigidBody2DTest, DynamicToStaticStopsTheBodyKeepsItsPoseAndRebuildsItsContacts)
{
    // The centres are 0.99 apart, so two boxes one unit high overlap by 0.01 and touch from the
    // first step.
    Entity* ground = Make("ground", {0, -1.0f, 0}, {"RigidBody2D", "BoxCollider2D"});
    Get<RigidBody2D>(ground)->SetBodyType(BodyType2D::Kinematic);
    // Without full contacts a kinematic body would not keep a pair with a static one, and the last
    // part of this test needs that pair.
    Get<RigidBody2D>(ground)->SetKinematicFullContacts(true);
    Entity* box = Make("box", {0, -0.01f, 0}, {"RigidBody2D", "BoxCollider2D"});
    RigidBody2D* rigidBody = Get<RigidBody2D>(box);
    // The pair begins in the first step and reaches Stay in the second.
    Step(2);
    const ContactPair2D* pair = Physics2DWorld::GetContacts()->Find(*Get<Collider2D>(box), *Get<Collider2D>(ground));
    ASSERT_NE(pair, nullptr);
    ASSERT_EQ(pair->state, ContactPairState2D::Stay);
    rigidBody->SetVelocity(Vector2f(3.0f, 0.0f));
    const Vector2f before = rigidBody->GetPosition();

    rigidBody->SetBodyType(BodyType2D::Static);
    EXPECT_EQ(rigidBody->GetBody()->type, BodyKind2D::Static);
    EXPECT_EQ(rigidBody->GetBody()->linearVelocity, Vector2f());
    EXPECT_EQ(rigidBody->GetPosition(), before);
    EXPECT_EQ(Get<Collider2D>(box)->GetAttachedRigidbody(false), rigidBody);
    // The pair is looked up again after the type change and after the step, because the old
    // pointer may no longer be valid once the contacts are rebuilt.
    pair = Physics2DWorld::GetContacts()->Find(*Get<Collider2D>(box), *Get<Collider2D>(ground));
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->state, ContactPairState2D::ShapesRebuilt);
    // Static against a kinematic body with full contacts still touches: the pair stays.
    Step();
    pair = Physics2DWorld::GetContacts()->Find(*Get<Collider2D>(box), *Get<Collider2D>(ground));
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->state, ContactPairState2D::Stay);
}

TEST_F(RigidBody2DTest, FreezingAnAxisMakesOneSuspensionJointToTheGround)
{
    Entity* entity = Make("slider", {0, 0, 0}, {"RigidBody2D", "BoxCollider2D"});
    RigidBody2D* rigidBody = Get<RigidBody2D>(entity);
    // The joints are counted relative to this number, so the test does not depend on the world
    // starting with none.
    const int32_t before = Engine().jointCount;
    rigidBody->SetConstraints(FreezePositionX2D);
    ASSERT_EQ(Engine().jointCount, before + 1);
    // The newest joint is expected at the head of the engine's list.
    JointConstraint2D* joint = Engine().firstJoint;
    EXPECT_EQ(joint->type, JointKind2D::Suspension);
    EXPECT_EQ(joint->bodyA, Physics2DWorld::GetGroundBody());
    EXPECT_EQ(joint->bodyB, rigidBody->GetBody());
    rigidBody->SetConstraints(FreezePositionX2D);
    EXPECT_EQ(Engine().jointCount, before + 1);
    EXPECT_EQ(Engine().firstJoint, joint) << "the same bits again change nothing";

    // Pushed sideways, the body keeps its x.
    rigidBody->SetVelocity(Vector2f(5.0f, 0.0f));
    // Unhindered, the body would travel 5 * 0.02 * 10 = 1 unit, so staying within 0.01 shows that
    // the joint holds.
    Step(10);
    EXPECT_NEAR(rigidBody->GetPosition().x, 0.0f, 0.01f);

    ReportCapture reports;
    rigidBody->SetBodyType(BodyType2D::Static);
    // A static body cannot move anyway, so the change of type must also remove the joint.
    EXPECT_EQ(Engine().jointCount, before);
}

TEST_F(RigidBody2DTest, MovePositionLastsOneStepAndGivesBackVelocityAndDrag)
{
    // Without gravity the velocity after the step is exactly the one given back.
    settings->SetGravity(Vector2f());
    Entity* entity = Make("mover", {0, 0, 0}, {"RigidBody2D", "BoxCollider2D"});
    RigidBody2D* rigidBody = Get<RigidBody2D>(entity);
    rigidBody->SetLinearDrag(0.5f);
    rigidBody->SetVelocity(Vector2f(0.0f, 2.0f));
    rigidBody->MovePosition(Vector2f(1.0f, 0.0f));
    Body2D* body = rigidBody->GetBody();
    EXPECT_NEAR(body->linearVelocity.x, 50.0f, 1e-3f) << "1 unit over a fixed delta of 0.02";
    // Drag would slow the body and make it miss the target, so it is 0 for the length of the move.
    EXPECT_EQ(body->linearDrag, 0.0f);
    EXPECT_EQ(rigidBody->GetVelocity(), Vector2f(0.0f, 2.0f));
    // A velocity set during the move replaces the saved one and leaves the move alone. The body
    // still arrives at x = 1 and then goes on with (0, 4).
    rigidBody->SetVelocity(Vector2f(0.0f, 4.0f));
    EXPECT_EQ(rigidBody->GetVelocity(), Vector2f(0.0f, 4.0f));
    Step();
    EXPECT_NEAR(rigidBody->GetPosition().x, 1.0f, 1e-3f);
    EXPECT_EQ(body->linearVelocity, Vector2f(0.0f, 4.0f));
    EXPECT_EQ(body->linearDrag, 0.5f);
}

TEST_F(RigidBody2DTest, RotationMovesTakeTheShortWayAndSettersDuringThemAreSavedForAfter)
{
    settings->SetGravity(Vector2f());
    Entity* entity = Make("turner", {0, 0, 0}, {"RigidBody2D", "BoxCollider2D"});
    RigidBody2D* rigidBody = Get<RigidBody2D>(entity);
    rigidBody->SetRotation(170.0f);
    rigidBody->MoveRotation(-170.0f);
    // From 170 to -170 degrees the short way is 20 degrees forward, not 340 back. That is 0.349
    // radians in 0.02 seconds, or about 17.45 radians per second.
    EXPECT_NEAR(rigidBody->GetBody()->angularVelocity, 20.0f * DegreesToRadians2D / 0.02f, 1e-3f);
    rigidBody->SetAngularVelocity(90.0f);
    EXPECT_NEAR(rigidBody->GetAngularVelocity(), 90.0f, 1e-4f);
    Step();
    // The remainder by 360 accepts the angle as 190 or as -170, which are the same direction.
    EXPECT_NEAR(std::remainder(rigidBody->GetRotation() - 190.0f, 360.0f), 0.0f, 0.05f);
    // The 90 degrees per second set during the move, now in radians.
    EXPECT_NEAR(rigidBody->GetBody()->angularVelocity, 0.5f * 3.14159265f, 1e-3f);
}

TEST_F(RigidBody2DTest, StaticBodiesRefuseMovesWithAWarningAndQueriesWithoutABodyAnswerZero)
{
    Entity* entity = Make("wall", {2, 3, 0}, {"RigidBody2D"});
    RigidBody2D* rigidBody = Get<RigidBody2D>(entity);
    rigidBody->SetBodyType(BodyType2D::Static);
    ReportCapture reports;
    rigidBody->MovePosition(Vector2f(5, 5));
    rigidBody->SetVelocity(Vector2f(1, 0));
    rigidBody->SetAngularVelocity(10.0f);
    // One warning per refused call. The capture begins after the change to static, so a report
    // from that change would not be counted.
    ASSERT_EQ(reports.Count(), 3u);
    for (const auto& report : reports.Reports()) {
        EXPECT_EQ(report.mode, ReportMode::Warning);
        EXPECT_EQ(report.context, rigidBody->GetInstanceId());
        EXPECT_NE(report.text.find("wall"), std::string::npos);
    }
    EXPECT_EQ(rigidBody->GetPosition(), Vector2f(2, 3));

    Entity* loose = Entity::CreateWithComponentsAndFlags("loose", false, 0, {"Transform", "RigidBody2D"});
    // Without an engine body the answer is the zero vector, not the point passed in.
    EXPECT_EQ(Get<RigidBody2D>(loose)->GetPoint(Vector2f(4, 4)), Vector2f());
    EXPECT_EQ(Get<RigidBody2D>(loose)->GetVelocity(), Vector2f());
}

TEST_F(RigidBody2DTest, StoredFieldsRoundTripAndOutOfRangeValuesAreCorrected)
{
    Entity* entity = Make("stored", {0, 0, 0}, {"RigidBody2D"});
    RigidBody2D* rigidBody = Get<RigidBody2D>(entity);
    rigidBody->SetBodyType(BodyType2D::Kinematic);
    rigidBody->SetGravityScale(0.25f);
    rigidBody->SetInterpolation(Interpolation2D::Extrapolate);
    rigidBody->SetConstraints(FreezeRotation2D);
    DynamicArray<uint8_t> bytes(LabelTempThread);
    ASSERT_TRUE(WriteObjectToBuffer(bytes, *rigidBody, FieldList::CopyingBetweenObjects));

    // The target is inactive and has no engine body, so the values checked below are the
    // component's own stored fields.
    Entity* other = Entity::CreateWithComponentsAndFlags("other", false, 0, {"Transform", "RigidBody2D"});
    RigidBody2D* copy = Get<RigidBody2D>(other);
    ASSERT_TRUE(ReadObjectFromBuffer(*copy, bytes, FieldList::CopyingBetweenObjects));
    EXPECT_EQ(copy->GetBodyType(), BodyType2D::Kinematic);
    EXPECT_EQ(copy->GetGravityScale(), 0.25f);
    EXPECT_EQ(copy->GetInterpolation(), Interpolation2D::Extrapolate);
    EXPECT_EQ(copy->GetConstraints(), FreezeRotation2D);

    // The body type is the first word after the (left out) owner reference.
    const int32_t three = 3;
    // 3 is not a valid body type. It is written over the stored word to imitate damaged data, and
    // after AfterRead the type must be Dynamic.
    std::memcpy(bytes.Data(), &three, 4);
    ASSERT_TRUE(ReadObjectFromBuffer(*copy, bytes, FieldList::CopyingBetweenObjects));
    copy->AfterRead();
    EXPECT_EQ(copy->GetBodyType(), BodyType2D::Dynamic);
}

}  // namespace
