// Joints: frames, break limits, the connected body, breaking through the step, and the hinge.

#include <gtest/gtest.h>

#include <cmath>

#include "modules/physics3d/fixed_joint_3d.h"
#include "modules/physics3d/hinge_joint_3d.h"
#include "objects/object_destruction.h"
#include "tests/modules/physics3d/physics3d_event_fixture.h"
#include "tests/support/report_capture.h"

namespace {

constexpr float Pi = 3.14159265358979f;

class Joint3DTest : public Physics3DEventFixture {
protected:
    Entity* MakeJointed(const char* name, const Vector3f& position, const char* jointClass)
    {
        Entity* entity = MakeEntity(name, position, {"Rigidbody", "BoxCollider", jointClass, "EventRecorder"});
        return entity;
    }
    static PhysicsSdk::Pose Frame(const Joint3D& joint, int slot)
    {
        return PhysicsSdk::GetJointLocalPose(joint.GetSdkJoint(), slot);
    }
    static bool Same(const PhysicsSdk::Pose& a, const PhysicsSdk::Pose& b)
    {
        const float d = std::fabs(a.p.x - b.p.x) + std::fabs(a.p.y - b.p.y) + std::fabs(a.p.z - b.p.z) +
                        std::fabs(a.q.x - b.q.x) + std::fabs(a.q.y - b.q.y) + std::fabs(a.q.z - b.q.z) +
                        std::fabs(a.q.w - b.q.w);
        return d < 1e-5f;
    }
    static bool SameRotation(const PhysicsSdk::Pose& a, const PhysicsSdk::Pose& b)
    {
        PhysicsSdk::Pose c = b;
        c.p = a.p;
        return Same(a, c);
    }
    static bool SamePosition(const PhysicsSdk::Pose& a, const PhysicsSdk::Pose& b)
    {
        PhysicsSdk::Pose c = b;
        c.q = a.q;
        return Same(a, c);
    }
};

}  // namespace

TEST_F(Joint3DTest, FramesFollowAnchorAndAxisAndTheWorldAnchorIsAutoConfigured)
{
    Entity* entity = MakeJointed("Hung", {1.0f, 2.0f, 3.0f}, "HingeJoint");
    HingeJoint3D* joint = Get<HingeJoint3D>(entity);
    ASSERT_TRUE(joint->IsLive());
    joint->SetAnchor(Vector3f{0.0f, 0.5f, 0.0f});
    EXPECT_NEAR(joint->GetConnectedAnchor().y, 2.5f, 1e-5f) << "the anchor's world position";
    EXPECT_NEAR(joint->GetConnectedAnchor().x, 1.0f, 1e-5f);

    // Only the anchor: both positions move, both rotations stay.
    const PhysicsSdk::Pose own = Frame(*joint, 0);
    const PhysicsSdk::Pose world = Frame(*joint, 1);
    joint->SetAnchor(Vector3f{0.0f, 0.0f, 0.5f});
    EXPECT_TRUE(SameRotation(Frame(*joint, 0), own));
    EXPECT_TRUE(SameRotation(Frame(*joint, 1), world));
    EXPECT_FALSE(SamePosition(Frame(*joint, 0), own));
    EXPECT_FALSE(SamePosition(Frame(*joint, 1), world));
    // Only the axis: the opposite.
    const PhysicsSdk::Pose own2 = Frame(*joint, 0);
    const PhysicsSdk::Pose world2 = Frame(*joint, 1);
    joint->SetAxis(Vector3f{0.0f, 1.0f, 0.0f});
    EXPECT_TRUE(SamePosition(Frame(*joint, 0), own2));
    EXPECT_TRUE(SamePosition(Frame(*joint, 1), world2));
    EXPECT_FALSE(SameRotation(Frame(*joint, 0), own2));

    // A zero (or non-finite) axis gives the frames of the x axis.
    joint->SetAxis(Vector3f{1.0f, 0.0f, 0.0f});
    const PhysicsSdk::Pose xFrame = Frame(*joint, 0);
    joint->SetAxis(Vector3f{0.0f, 0.0f, 0.0f});
    EXPECT_TRUE(Same(Frame(*joint, 0), xFrame));
    joint->SetAxis(Vector3f{NAN, 0.0f, 0.0f});
    EXPECT_TRUE(Same(Frame(*joint, 0), xFrame));

    // A release and a new creation recompute both frames from the stored settings.
    entity->SetActive(false);
    EXPECT_EQ(joint->GetSdkJoint(), nullptr);
    joint->SetAnchor(Vector3f{0.25f, 0.0f, 0.0f});
    entity->SetActive(true);
    ASSERT_TRUE(joint->IsLive());
    EXPECT_NEAR(Frame(*joint, 0).p.x, 0.25f, 1e-5f);
}

TEST_F(Joint3DTest, BreakLimitsConnectedBodyAndBodiesThatAreMissing)
{
    ReportCapture reports;
    Entity* entity = MakeJointed("Jointed", {0.0f, 0.0f, 0.0f}, "FixedJoint");
    FixedJoint3D* joint = Get<FixedJoint3D>(entity);
    float force = 0.0f, torque = 0.0f;
    PhysicsSdk::GetJointBreakForce(joint->GetSdkJoint(), force, torque);
    EXPECT_EQ(force, JointConstants::MaxBreakValue) << "never the unbreakable value itself";
    EXPECT_EQ(torque, JointConstants::MaxBreakValue);
    for (const float value : {0.0f, -5.0f, 12.5f}) {
        joint->SetBreakForce(value);
        PhysicsSdk::GetJointBreakForce(joint->GetSdkJoint(), force, torque);
        EXPECT_EQ(force, value);
    }

    // Its own body: reported once, the old connection kept.
    Entity* other = MakeEntity("Other", {3.0f, 0.0f, 0.0f}, {"Rigidbody", "BoxCollider"});
    joint->SetConnectedBody(ObjectRef{Get<RigidBody3D>(other)->GetInstanceId()});
    joint->SetConnectedBody(ObjectRef{Get<RigidBody3D>(entity)->GetInstanceId()});
    EXPECT_EQ(reports.CountContaining({"own rigid body"}), 1u);
    EXPECT_EQ(joint->GetConnectedBodyRef().instanceId, Get<RigidBody3D>(other)->GetInstanceId());
    PhysicsSdk::Actor* a0 = nullptr;
    PhysicsSdk::Actor* a1 = nullptr;
    PhysicsSdk::GetJointActors(joint->GetSdkJoint(), a0, a1);
    EXPECT_EQ(a1, Get<RigidBody3D>(other)->GetActor());

    // An inactive connected body leaves the joint holding against the world.
    other->SetActive(false);
    joint->SetConnectedBody(joint->GetConnectedBodyRef());
    PhysicsSdk::GetJointActors(joint->GetSdkJoint(), a0, a1);
    EXPECT_EQ(a1, nullptr);

    // Without a rigid body: one report and no SDK joint.
    joint->ReleaseSdkJoint();
    DestroyObjectChecked(Get<RigidBody3D>(entity), true);
    reports.Clear();
    joint->Create();
    EXPECT_EQ(joint->GetSdkJoint(), nullptr);
    EXPECT_EQ(reports.CountContaining({"no rigid body"}), 1u);
    joint->SetBreakForce(3.0f);
    EXPECT_EQ(joint->GetBreakForce(), 3.0f) << "setters only store";
}

// A joint destroyed while live takes its SDK joint with it: the step must not report a break
// about the freed component (AddressSanitizer watches).
TEST_F(Joint3DTest, AJointDestroyedWhileLiveLeavesNothingBehind)
{
    Entity* entity = MakeJointed("Heavy", {0.0f, 5.0f, 0.0f}, "FixedJoint");
    Get<FixedJoint3D>(entity)->SetBreakForce(0.001f);
    DestroyObjectChecked(Get<FixedJoint3D>(entity), true);
    manager->Simulate();
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_EQ(PhysicsSdk::GetActorUserData(Get<RigidBody3D>(entity)->GetActor()), Get<RigidBody3D>(entity));
}

// A box hangs from a hinge whose break force is below half its weight: the first step breaks it,
// the entity hears the measured force, the joint goes and the box falls.
TEST_F(Joint3DTest, AnOverloadedHingeBreaksAtTheFirstStepAndTheBoxFalls)
{
    Entity* box = MakeJointed("Box", {0.0f, 5.0f, 0.0f}, "HingeJoint");
    HingeJoint3D* hinge = Get<HingeJoint3D>(box);
    hinge->SetAnchor(Vector3f{0.0f, 0.5f, 0.0f});
    RigidBody3D* body = Get<RigidBody3D>(box);
    const float weight = body->GetMass() * 9.81f;
    hinge->SetBreakForce(0.4f * weight);
    // A second joint breaks in the same step; the first message's handler deactivates the other
    // entity, which is then not told but loses its joint all the same.
    Entity* quiet = MakeJointed("Quiet", {5.0f, 5.0f, 0.0f}, "FixedJoint");
    Get<FixedJoint3D>(quiet)->SetBreakForce(0.4f * weight);
    static Entity* pair[2];
    pair[0] = box;
    pair[1] = quiet;
    PendingAction() = LoggedAction{"JointBreak", [](Component& receiver, MessageData&) {
                                       pair[receiver.GetEntity() == pair[0] ? 1 : 0]->SetActive(false);
                                   }};

    manager->Simulate();
    ASSERT_EQ(manager->GetBrokenJoints().Size(), 0u) << "dispatched within the step";
    ASSERT_EQ(EventLog().size(), 1u);
    EXPECT_EQ(EventLog()[0].message, "JointBreak");
    EXPECT_GT(EventLog()[0].force, 0.4f * weight * 0.5f);
    EXPECT_EQ(Get<HingeJoint3D>(box), nullptr) << "the joint component is destroyed";
    EXPECT_EQ(Get<FixedJoint3D>(quiet), nullptr);
    ASSERT_EQ(EventLog()[0].receiver, "Box") << "breaks are told in the joints' order";
    const float y = body->GetPosition().y;
    for (int i = 0; i < 10; ++i)
        manager->Simulate();
    EXPECT_LT(body->GetPosition().y, y - 0.1f) << "the box falls";
}

TEST_F(Joint3DTest, HingeLimitsAreOrderedAndTheAngleCountsFromCreation)
{
    Entity* entity = MakeJointed("Door", {0.0f, 0.0f, 0.0f}, "HingeJoint");
    HingeJoint3D* hinge = Get<HingeJoint3D>(entity);
    Get<RigidBody3D>(entity)->SetUseGravity(false);
    HingeLimits limits;
    limits.min = 30.0f;
    limits.max = -30.0f;
    hinge->SetLimits(limits);
    hinge->SetLimitsOn(true);
    EXPECT_EQ(hinge->GetLimits().min, -30.0f);
    EXPECT_EQ(hinge->GetLimits().max, 30.0f);
    const PhysicsSdk::RevoluteLimit sdk = PhysicsSdk::GetRevoluteLimit(hinge->GetSdkJoint());
    EXPECT_NEAR(sdk.lower, -Pi / 6.0f, 1e-5f);
    EXPECT_NEAR(sdk.upper, Pi / 6.0f, 1e-5f);
    EXPECT_NE(PhysicsSdk::GetRevoluteFlags(hinge->GetSdkJoint()) & PhysicsSdk::RevoluteLimitEnabled, 0u);

    EXPECT_NEAR(hinge->GetAngle(), 0.0f, 1e-4f);
    // A quarter turn of the body about the joint axis reads 90 one way or the other.
    hinge->SetLimitsOn(false);
    const float s = std::sqrt(0.5f);
    Get<RigidBody3D>(entity)->SetRotation(Quaternionf(s, 0.0f, 0.0f, s));
    EXPECT_NEAR(std::fabs(hinge->GetAngle()), 90.0f, 0.01f);
    Get<RigidBody3D>(entity)->SetRotation(Quaternionf(1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_LE(std::fabs(hinge->GetAngle()), 180.0f);

    // Spring and motor both on: still the revolute joint, driving.
    hinge->SetSpringOn(true);
    hinge->SetMotorOn(true);
    EXPECT_EQ(PhysicsSdk::GetJointKind(hinge->GetSdkJoint()), PhysicsSdk::JointKind::Revolute);
    EXPECT_NE(PhysicsSdk::GetRevoluteFlags(hinge->GetSdkJoint()) & PhysicsSdk::RevoluteDriveEnabled, 0u);
}
