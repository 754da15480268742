// The 2D joint components on the engine: the ground body and the anchors, self connection,
// breaking under load, the kinds' mapping onto engine joints and their settings, and the older
// stored forms.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "modules/physics2d/distance_joint_components2d.h"
#include "modules/physics2d/engine/axis_joints2d.h"
#include "modules/physics2d/engine/point_joints2d.h"
#include "modules/physics2d/fixed_friction_joint_components2d.h"
#include "modules/physics2d/hinge_joint_component2d.h"
#include "modules/physics2d/relative_target_joint_components2d.h"
#include "modules/physics2d/slider_joint_component2d.h"
#include "modules/physics2d/wheel_joint_component2d.h"
#include "serialize/remap_transfer.h"
#include "tests/modules/physics2d/physics2d_components_test_support.h"
#include "tests/serialize/transfers/transfer_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Converts between the degrees the components take and report and the radians the engine joints
// hold.
constexpr float Pi = 3.14159265f;

// Builds on the shared physics fixture, so the tests work on real components and inspect the
// engine joints behind them through GetJoint.
class Joints2DTest : public Physics2DComponentsTest {
protected:
    // A dynamic box at position with the joint kind, and optionally a second body.
    template <class Kind>
    Kind* Jointed(const char* name, const Vector3f& position, const char* kind)
    {
        // The kind string and the template argument must name the same class: the string decides
        // which component is added, the template which one is looked up. RigidBody2D is listed
        // ahead of the joint that needs it.
        Entity* entity = Make(name, position, {"RigidBody2D", "BoxCollider2D", kind});
        return Get<Kind>(entity);
    }
    // Connected bodies are referred to by the instance id of the RigidBody2D component, not of the
    // entity, so the entity passed in must have one.
    static ObjectRef RefOf(Entity* entity) { return ObjectRef{Get<RigidBody2D>(entity)->GetInstanceId()}; }
};

TEST_F(Joints2DTest, WithoutAConnectedBodyAJointHoldsTheGroundAtAWorldPoint)
{
    auto* hinge = Jointed<HingeJointComponent2D>("door", {2, 3, 0}, "HingeJointComponent2D");
    // The anchor is in the box's own space: with the box at (2, 3), the local point (1, 0) is the
    // world point (3, 3), which the connected anchor must match below.
    hinge->SetAnchor(Vector2f(1.0f, 0.0f));
    ASSERT_NE(hinge->GetJoint(), nullptr);
    // The hinge's own body is the engine joint's first body and the ground its second. The signs
    // of angles and speeds in the later tests follow from this order.
    EXPECT_EQ(hinge->GetJoint()->bodyA, Get<RigidBody2D>(hinge->GetEntity())->GetBody());
    EXPECT_EQ(hinge->GetJoint()->bodyB, Physics2DWorld::GetGroundBody());
    EXPECT_NEAR(hinge->GetConnectedAnchor().x, 3.0f, 1e-5f);
    EXPECT_NEAR(hinge->GetConnectedAnchor().y, 3.0f, 1e-5f);

    // Gravity swings the box about the world point; the anchor stays on it.
    Step(30);
    const Body2D* body = Get<RigidBody2D>(hinge->GetEntity())->GetBody();
    // The pivot is worked out from the body's transform instead of asked of the joint, so a joint
    // that merely repeats its stored anchor can't pass. The tolerance is wider than before the
    // steps because the solver holds the point only approximately.
    const Vector2f pivot = body->transform.Apply(Vector2f(1.0f, 0.0f));
    EXPECT_NEAR(pivot.x, 3.0f, 0.02f);
    EXPECT_NEAR(pivot.y, 3.0f, 0.02f);
}

TEST_F(Joints2DTest, AJointToItsOwnBodyIsRefusedWithAWarningNamingTheEntity)
{
    auto* hinge = Jointed<HingeJointComponent2D>("selfish", {0, 0, 0}, "HingeJointComponent2D");
    // Capturing starts after the hinge exists, so the count covers only what SetConnectedBody
    // reports.
    ReportCapture reports;
    hinge->SetConnectedBody(RefOf(hinge->GetEntity()));
    // A refused self connection leaves no engine joint at all; it doesn't fall back to holding the
    // ground.
    EXPECT_EQ(hinge->GetJoint(), nullptr);
    EXPECT_EQ(reports.CountContaining({"selfish", "itself"}), 1u);
}

TEST_F(Joints2DTest, TheTargetKindRefusesConnectedBodySettersWithTheClassName)
{
    auto* target = Jointed<TargetJointComponent2D>("pulled", {0, 0, 0}, "TargetJointComponent2D");
    Entity* other = Make("other", {5, 0, 0}, {"RigidBody2D"});
    ReportCapture reports;
    target->SetConnectedBody(RefOf(other));
    target->SetEnableCollision(false);
    // Both setters are refused, with one report each, and the state stays as it was: id 0 means no
    // connected body, and collision remains enabled.
    EXPECT_EQ(target->GetConnectedBody().instanceId, 0);
    EXPECT_TRUE(target->GetEnableCollision());
    EXPECT_EQ(reports.CountContaining({"TargetJointComponent2D"}), 2u);
    // Its engine joint pulls its own body as the second body.
    ASSERT_NE(target->GetJoint(), nullptr);
    EXPECT_EQ(target->GetJoint()->bodyB, Get<RigidBody2D>(target->GetEntity())->GetBody());
}

TEST_F(Joints2DTest, AJointBreaksUnderLoadAndTheHandlerSeesItBeforeItGoes)
{
    // The torque limit is infinite in all three cases, so the force limit alone decides. At 0 the
    // weight is already too much, while 1000 is more than the box loads the joint with in two
    // steps.
    struct Case {
        float breakForce;
        float breakTorque;
        bool breaks;
    };
    // A box hanging from the ground by a hinge at its corner: its weight pulls the joint and
    // turns it one way.
    const Case cases[] = {
        {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), false},
        {0.0f, std::numeric_limits<float>::infinity(), true},
        {1000.0f, std::numeric_limits<float>::infinity(), false},
    };
    for (const Case& c : cases) {
        auto* hinge = Jointed<HingeJointComponent2D>("hanging", {0, 0, 0}, "HingeJointComponent2D");
        hinge->SetAnchor(Vector2f(0.5f, 0.5f));
        hinge->SetBreakForce(c.breakForce);
        hinge->SetBreakTorque(c.breakTorque);
        // Id and entity are read before stepping because a break destroys the component, after
        // which the hinge pointer must not be used.
        const int32_t id = hinge->GetInstanceId();
        Entity* entity = hinge->GetEntity();
        Step(2);
        // A reference that no longer resolves shows that the component itself is gone, not just
        // its engine joint.
        EXPECT_EQ(ObjectRef{id}.Dereference() == nullptr, c.breaks) << c.breakForce;
        // The entity outlives its broken joint. It is removed so that the next pass, which builds
        // its box at the same spot, doesn't start overlapping this one.
        DestroyObjectChecked(entity, false);
    }
}

TEST_F(Joints2DTest, HingeLimitsReachTheEngineSortedInRadiansAndKeepTheirRestAngle)
{
    auto* hinge = Jointed<HingeJointComponent2D>("hinge", {0, 0, 0}, "HingeJointComponent2D");
    // The limits are given the wrong way round on purpose. The engine joint gets them sorted, -30
    // degrees as about -0.5236 and 30 as 0.5236, while the component returns them as they were
    // set.
    hinge->SetLimits(AngleLimits2D{30.0f, -30.0f});
    auto* pivot = static_cast<PivotJoint2D*>(hinge->GetJoint());
    ASSERT_NE(pivot, nullptr);
    EXPECT_TRUE(pivot->limitOn);
    EXPECT_NEAR(pivot->minAngle, -Pi / 6.0f, 1e-5f);
    EXPECT_NEAR(pivot->maxAngle, Pi / 6.0f, 1e-5f);
    EXPECT_EQ(hinge->GetLimits().min, 30.0f);
    EXPECT_EQ(hinge->GetLimits().max, -30.0f);

    // Turned after creation, a re-creation for a new anchor keeps the first rest angle; a
    // new connected body measures it afresh.
    Body2D* body = Get<RigidBody2D>(hinge->GetEntity())->GetBody();
    // The engine body is turned directly, by half a radian, so the pose now differs from the one
    // the joint was created in.
    body->SetTransform(body->transform.position, 0.5f);
    hinge->SetAnchor(Vector2f(0.1f, 0.0f));
    EXPECT_NEAR(hinge->GetReferenceAngle(), 0.0f, 1e-4f);
    // An empty reference still means the ground, yet setting it counts as a new connection. The
    // angle is the ground's relative to the box, 0 - 0.5 radians, or about -28.65 degrees.
    hinge->SetConnectedBody(ObjectRef{});
    EXPECT_NEAR(hinge->GetReferenceAngle(), -0.5f * 180.0f / Pi, 1e-3f);
}

TEST_F(Joints2DTest, EachKindBuildsItsEngineJointFromItsSettings)
{
    settings->SetGravity(Vector2f());
    // Slider: reversed translation limits are stored raised.
    auto* slider = Jointed<SliderJointComponent2D>("slider", {0, 0, 0}, "SliderJointComponent2D");
    // The maximum of 2 lies below the minimum of 5 and is raised to 5. The hinge differs: it keeps
    // reversed limits as given and sorts them only for the engine.
    slider->SetLimits(TranslationLimits2D{5.0f, 2.0f});
    EXPECT_EQ(slider->GetLimits().max, 5.0f);
    ASSERT_NE(slider->GetJoint(), nullptr);
    EXPECT_EQ(slider->GetJoint()->type, JointKind2D::Track);

    // Distance: coinciding anchors give the shortest distance; the maximum-only switch swaps
    // the engine kind and keeps the distance.
    auto* distance = Jointed<DistanceJointComponent2D>("rope", {0, 0, 0}, "DistanceJointComponent2D");
    // The connected anchor is placed on the joint's own anchor, so the measured distance would be
    // 0. It is held at the minimum instead.
    distance->SetAutoConfigureConnectedAnchor(true);
    EXPECT_NEAR(distance->GetDistance(), JointMinimumDistance2D, 1e-7f);
    // Automatic distance is switched off first, so that 2.5 stands as a set value and isn't
    // replaced by a measured one.
    distance->SetAutoConfigureDistance(false);
    distance->SetDistance(2.5f);
    distance->SetMaxDistanceOnly(true);
    ASSERT_NE(distance->GetJoint(), nullptr);
    EXPECT_EQ(distance->GetJoint()->type, JointKind2D::Tether);
    EXPECT_EQ(static_cast<TetherJoint2D*>(distance->GetJoint())->tetherLength, 2.5f);
    distance->SetMaxDistanceOnly(false);
    // The joint is fetched again after the switch, since the engine object is now of another kind
    // and a pointer from before must not be reused.
    EXPECT_EQ(distance->GetJoint()->type, JointKind2D::Length);
    EXPECT_EQ(static_cast<LengthJoint2D*>(distance->GetJoint())->length, 2.5f);

    // Wheel: nothing without a connected body, and its getters answer 0.
    auto* wheel = Jointed<WheelJointComponent2D>("wheel", {0, 0, 0}, "WheelJointComponent2D");
    EXPECT_EQ(wheel->GetJoint(), nullptr);
    EXPECT_EQ(wheel->GetJointTranslation(), 0.0f);
    EXPECT_EQ(wheel->GetMotorTorque(0.02f), 0.0f);
    Entity* car = Make("car", {0, 2, 0}, {"RigidBody2D", "BoxCollider2D"});
    wheel->SetConnectedBody(RefOf(car));
    ASSERT_NE(wheel->GetJoint(), nullptr);
    EXPECT_EQ(wheel->GetJoint()->type, JointKind2D::Suspension);

    // Relative: bodies a quarter turn apart store 90 degrees and give the engine pi / 2.
    auto* relative = Jointed<RelativeJointComponent2D>("follower", {0, 0, 0}, "RelativeJointComponent2D");
    Entity* leader = Make("leader", {3, 0, 0}, {"RigidBody2D"});
    // A quaternion holds the sine and cosine of half the angle, so pi / 4 here makes a turn of pi
    // / 2 about z. It is applied before connecting, because the offsets are measured from the
    // poses at that time.
    leader->GetTransform()->SetRotation(Quaternionf(0.0f, 0.0f, std::sin(Pi / 4.0f), std::cos(Pi / 4.0f)));
    relative->SetConnectedBody(RefOf(leader));
    ASSERT_NE(relative->GetJoint(), nullptr);
    EXPECT_NEAR(relative->GetAngularOffset(), 90.0f, 1e-3f);
    EXPECT_NEAR(static_cast<OffsetJoint2D*>(relative->GetJoint())->TargetAngle(), Pi / 2.0f, 1e-5f);
    EXPECT_NEAR(relative->GetLinearOffset().x, 3.0f, 1e-5f);

    // Fixed and friction map onto glue and brake.
    auto* fixed = Jointed<FixedJointComponent2D>("glued", {0, 0, 0}, "FixedJointComponent2D");
    auto* friction = Jointed<FrictionJointComponent2D>("braked", {0, 0, 0}, "FrictionJointComponent2D");
    ASSERT_NE(fixed->GetJoint(), nullptr);
    ASSERT_NE(friction->GetJoint(), nullptr);
    EXPECT_EQ(fixed->GetJoint()->type, JointKind2D::Glue);
    EXPECT_EQ(friction->GetJoint()->type, JointKind2D::Brake);
    // A negative torque limit is held at 0, and the value reaches the engine joint that already
    // exists.
    friction->SetMaxTorque(-3.0f);
    EXPECT_EQ(static_cast<BrakeJoint2D*>(friction->GetJoint())->torqueLimit, 0.0f);
}

TEST_F(Joints2DTest, AMotorisedHingeReachesItsSpeedAndALimitedSliderStopsAtItsEnd)
{
    // Without gravity the motor is all that turns the hinged box, and the slider's motion comes
    // only from the velocity it is given.
    settings->SetGravity(Vector2f());
    auto* hinge = Jointed<HingeJointComponent2D>("wheel", {0, 0, 0}, "HingeJointComponent2D");
    hinge->SetMotor(MotorSettings2D{90.0f, 10000.0f});
    Step(20);
    // The joint speed is the second body's (the ground's) relative to the first.
    EXPECT_NEAR(hinge->GetJointSpeed(), 90.0f, 0.5f);
    // The ground can't turn, so the box must: a joint speed of 90 is 0 - (-90), which leaves the
    // box at -90 degrees per second.
    EXPECT_NEAR(Get<RigidBody2D>(hinge->GetEntity())->GetAngularVelocity(), -90.0f, 0.5f);

    // Placed five units up, clear of the spinning box at the origin, so the two don't collide.
    auto* slider = Jointed<SliderJointComponent2D>("carriage", {0, 5, 0}, "SliderJointComponent2D");
    // Automatic angle goes off before the angle is set, so the axis stays at 0 degrees, along x.
    slider->SetAutoConfigureAngle(false);
    slider->SetAutoConfigureConnectedAnchor(true);
    slider->SetAngle(0.0f);
    slider->SetLimits(TranslationLimits2D{-1.0f, 1.0f});
    Get<RigidBody2D>(slider->GetEntity())->SetVelocity(Vector2f(-5.0f, 0.0f));
    Step(60);
    // Only the size is checked, since the sign depends on which body the translation is measured
    // from. The box heads left at 5 units per second and must be held one unit from its start.
    EXPECT_NEAR(std::fabs(slider->GetJointTranslation()), 1.0f, 0.01f);
    // The slider leaves movement along its axis only, so the height must not change.
    EXPECT_NEAR(Get<RigidBody2D>(slider->GetEntity())->GetPosition().y, 5.0f, 0.01f);
}

TEST_F(Joints2DTest, StoredFormsRepairAnchorsLimitsAndOldAutoConfiguration)
{
    Entity* entity = Entity::CreateWithComponentsAndFlags("old", false, 0, {"Transform", "RigidBody2D",
                                                                              "HingeJointComponent2D"});
    auto* hinge = Get<HingeJointComponent2D>(entity);
    // This version 3 form has no field for the automatic connected anchor. Reading it must leave
    // the switch off, so that the anchors of old data aren't recomputed.
    StoredFormWriter third("HingeJointComponent2D", 3, LabelTempThread);
    third.Float("breakForce", -4.0f);
    third.Begin("anchor", "Vector2f");
    third.Float("x", std::numeric_limits<float>::quiet_NaN());
    third.Float("y", 1.0f);
    third.End();
    third.Finish();
    ASSERT_TRUE(TransferTestSupport::ReadWrittenForm(*hinge, third, FieldList::CopyingBetweenObjects));
    // Stored values get past the setters and their range checks, so the consistency check has to
    // follow the read.
    hinge->CheckConsistency();
    EXPECT_FALSE(hinge->GetAutoConfigureConnectedAnchor());
    // One bad coordinate resets the whole anchor: (NaN, 1) becomes (0, 0) and the valid y is not
    // kept. The break force of -4 is held at 0.
    EXPECT_EQ(hinge->GetAnchor(), Vector2f());
    EXPECT_EQ(hinge->GetBreakForce(), 0.0f);

    Entity::AddComponentsByName(entity, {"TargetJointComponent2D"});
    auto* target = Get<TargetJointComponent2D>(entity);
    StoredFormWriter loaded("TargetJointComponent2D", 4, LabelTempThread);
    // The target kind's setter refuses this value, but a stored form can still carry it. After the
    // consistency check collision must be enabled again.
    loaded.Bool(JointComponent2D::EnableCollisionFieldName, 0);
    loaded.Align();
    loaded.Finish();
    ASSERT_TRUE(TransferTestSupport::ReadWrittenForm(*target, loaded, FieldList::CopyingBetweenObjects));
    target->CheckConsistency();
    EXPECT_TRUE(target->GetEnableCollision());
    EXPECT_EQ(target->GetConnectedBody().instanceId, 0);
}

TEST_F(Joints2DTest, AnimatedFieldsAreWrittenAgainToTheLiveEngineJointOfEveryKind)
{
    settings->SetGravity(Vector2f());
    auto* distance = Jointed<DistanceJointComponent2D>("rope", {0, 0, 0}, "DistanceJointComponent2D");
    auto* spring = Jointed<SpringJointComponent2D>("spring", {0, 0, 0}, "SpringJointComponent2D");
    auto* fixed = Jointed<FixedJointComponent2D>("glued", {0, 0, 0}, "FixedJointComponent2D");
    auto* friction = Jointed<FrictionJointComponent2D>("braked", {0, 0, 0}, "FrictionJointComponent2D");
    auto* target = Jointed<TargetJointComponent2D>("dragged", {0, 0, 0}, "TargetJointComponent2D");
    distance->SetAutoConfigureDistance(false);
    distance->SetDistance(2.0f);
    spring->SetFrequency(3.0f);
    fixed->SetDampingRatio(0.5f);
    friction->SetMaxForce(7.0f);
    target->SetTarget(Vector2f(4.0f, 5.0f));
    // The casts below dereference these joints unchecked, so all five must exist first.
    for (JointComponent2D* joint : std::initializer_list<JointComponent2D*>{distance, spring, fixed, friction, target})
        ASSERT_NE(joint->GetJoint(), nullptr);
    // An animation wrote the fields behind the setters' backs: the engine joints hold other values.
    static_cast<LengthJoint2D*>(distance->GetJoint())->length = 9.0f;
    // The values written here differ from the ones set above, such as 9 against 3, so the checks
    // at the end pass only if loading writes the component's fields to the engine joint.
    static_cast<LengthJoint2D*>(spring->GetJoint())->frequency = 9.0f;
    static_cast<GlueJoint2D*>(fixed->GetJoint())->springDamping = 0.0f;
    static_cast<BrakeJoint2D*>(friction->GetJoint())->SetForceLimit(0.0f);
    static_cast<DragJoint2D*>(target->GetJoint())->targetPoint = Vector2f();
    for (JointComponent2D* joint : std::initializer_list<JointComponent2D*>{distance, spring, fixed, friction, target})
        joint->OnLoaded(LoadMode::FieldsAnimated);
    EXPECT_EQ(static_cast<LengthJoint2D*>(distance->GetJoint())->length, 2.0f);
    EXPECT_EQ(static_cast<LengthJoint2D*>(spring->GetJoint())->frequency, 3.0f);
    EXPECT_EQ(static_cast<GlueJoint2D*>(fixed->GetJoint())->springDamping, 0.5f);
    EXPECT_EQ(static_cast<BrakeJoint2D*>(friction->GetJoint())->forceLimit, 7.0f);
    EXPECT_EQ(static_cast<DragJoint2D*>(target->GetJoint())->targetPoint, Vector2f(4.0f, 5.0f));
}

// A functor that keeps the meta flags each reference was visited under.
struct FlagsSeen final : RemapFunctor {
    // Returning the id unchanged makes the visit read-only: the joint keeps its references and
    // only the flags are recorded.
    int32_t Remap(int32_t instanceId, uint32_t metaFlags) override
    {
        // Visiting order is kept, which the test relies on when it picks the connected body by
        // index.
        flags.push_back(metaFlags);
        return instanceId;
    }
    std::vector<uint32_t> flags;
};

TEST_F(Joints2DTest, TheTargetJointStartsAtItsEntityAndMarksItsUnusedConnectedBodyForTheRemap)
{
    Entity* entity = Make("dragged", {3, -2, 0}, {"RigidBody2D", "TargetJointComponent2D", "HingeJointComponent2D"});
    auto* target = Get<TargetJointComponent2D>(entity);
    // With automatic targeting off, the expected target has to come from the reset. AfterReset
    // follows Reset and takes the entity's x and y, here (3, -2).
    target->SetAutoConfigureTarget(false);
    target->Reset();
    target->AfterReset();
    EXPECT_EQ(target->GetTarget(), Vector2f(3.0f, -2.0f));

    for (JointComponent2D* joint : std::initializer_list<JointComponent2D*>{target, Get<HingeJointComponent2D>(entity)}) {
        RemapTransfer remap(0, false);
        // A new recorder for each joint starts with no flags. It must live until TransferRemap
        // returns, as the transfer is given its address.
        FlagsSeen seen;
        remap.SetFunctor(&seen);
        joint->TransferRemap(remap);
        // The entity reference, then the connected body.
        ASSERT_EQ(seen.flags.size(), 2u);
        // The hinge is the counterexample: it really uses its connected body, so that reference is
        // visited with no flags, while the target joint's carries 1.
        EXPECT_EQ(seen.flags[1], joint == target ? 1u : 0u);
    }
}

}  // namespace
