// The six-axis, twist-swing and spring joints, and the hinge's spring mode: what each hands the
// SDK's joint, how the bodies move under it, and the older stored forms.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "modules/physics3d/collider.h"
#include "modules/physics3d/hinge_joint_3d.h"
#include "modules/physics3d/physics3d_module.h"
#include "modules/physics3d/rigid_body_3d.h"
#include "modules/physics3d/six_axis_joint.h"
#include "modules/physics3d/spring_joint_3d.h"
#include "modules/physics3d/twist_swing_joint_3d.h"
#include "tests/modules/physics3d/physics3d_fixture.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/listed_record_store.h"

namespace {

using PhysicsSdk::SixAxisDof;
using PhysicsSdk::SixAxisMotion;

// The joints take their angles in degrees and the SDK gives them back in radians, so the expected
// values are converted with this.
constexpr float Pi = 3.14159265358979f;

// Each test makes a joint on a body of its own, changes it through the component's setters and
// reads the result back from the SDK joint. Most checks need no step, because a setter on a live
// joint reaches the SDK at once; steps run only where motion or pairing is looked at.
class JointKindsTest : public Physics3DFixture {
protected:
    // The class name and T must stand for the same component; nothing here compares them. The
    // Rigidbody in the list is needed because a joint on an entity without one makes no SDK joint.
    template <class T>
    T* MakeJoint(const char* className, const Vector3f& position = {0.0f, 0.0f, 0.0f})
    {
        Entity* entity = MakeEntity("Jointed", position, {"Rigidbody", "BoxCollider", className});
        return Get<T>(entity);
    }
    // Reads what the SDK holds, not the component's stored setting, which can differ: a limited
    // axis with a zero limit is Locked here. The joint must be live and of the six-axis kind.
    static SixAxisMotion Motion(const Joint3D& joint, SixAxisDof dof)
    {
        return PhysicsSdk::GetSixAxisMotion(joint.GetSdkJoint(), dof);
    }
    static RigidBody3D* BodyOf(const Joint3D& joint) { return Get<RigidBody3D>(joint.GetEntity()); }
    void Step(int count)
    {
        for (int i = 0; i < count; ++i)
            manager->Simulate();
    }
};

// Limit records as version 1 stored them, softness inside.
struct VersionOneLimit {
    static constexpr const char* TypeName = "SoftJointLimit";
    static constexpr int32_t Version = 0;
    // Four floats of four bytes each.
    static constexpr uint32_t MinimumStreamSize = 16;
    float limit = 0.0f, bounciness = 0.0f, spring = 0.0f, damper = 0.0f;
    // Values are stored under these names, so they must match the names the joints look up when
    // they read older data.
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Float("limit", limit);
        visitor.Float("bounciness", bounciness);
        visitor.Float("spring", spring);
        visitor.Float("damper", damper);
    }
};
struct VersionOneDrive {
    static constexpr const char* TypeName = "JointDrive";
    // This version makes the reader replace the stored force limit; the 5 below is there to show
    // that it is not taken over.
    static constexpr int32_t Version = 1;
    static constexpr uint32_t MinimumStreamSize = 12;
    float spring = 3.0f, damper = 4.0f, maxForce = 5.0f;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Float("positionSpring", spring);
        visitor.Float("positionDamper", damper);
        visitor.Float("maximumForce", maxForce);
    }
};
struct VersionOneSixAxis {
    // The softness values are crossed on purpose: low has the larger damper (3 against 1), high
    // the larger spring (20 against 10). The joint keeps one softness for both, and the expected
    // 20 and 3 cannot come from a single record.
    VersionOneLimit low{-30.0f, 0.0f, 10.0f, 3.0f};
    VersionOneLimit high{40.0f, 0.5f, 20.0f, 1.0f};
    VersionOneDrive drive;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Record("m_LowAngularXLimit", low);
        visitor.Record("m_HighAngularXLimit", high);
        visitor.Record("m_XDrive", drive);
    }
};
struct VersionOneTwistSwing {
    // Crossed in the same way: the expected spring 8 is in the second record and the expected
    // damper 2 in the first.
    VersionOneLimit swing1{30.0f, 0.0f, 5.0f, 2.0f};
    VersionOneLimit swing2{45.0f, 0.0f, 8.0f, 1.0f};
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Record("m_Swing1Limit", swing1);
        visitor.Record("m_Swing2Limit", swing2);
    }
};

// Degrees for twist and swing limits, a distance for linear ones.
JointLimit Limit(float value, float bounciness = 0.0f) { return JointLimit{value, bounciness, 0.0f}; }

}  // namespace

// Motions, limits and drives depend on each other, so the order of calls matters: each block
// starts from what the earlier ones left in the joint.
TEST_F(JointKindsTest, SixAxisMotionsLimitsAndTargetsReachTheSdk)
{
    SixAxisJoint* joint = MakeJoint<SixAxisJoint>("ConfigurableJoint");
    ASSERT_TRUE(joint->IsLive());
    EXPECT_EQ(PhysicsSdk::GetJointKind(joint->GetSdkJoint()), PhysicsSdk::JointKind::SixAxis);
    // The casts rely on the order X, Y, Z, Twist, Swing1, Swing2, which the indices given to
    // SetMotion below share: 0 is X, 3 the twist and 4 the first swing.
    for (int dof = 0; dof < 6; ++dof)
        EXPECT_EQ(Motion(*joint, SixAxisDof(dof)), SixAxisMotion::Free) << "the reset state constrains nothing";

    // A limited linear axis with a zero linear limit is locked; a non-zero one stays limited.
    joint->SetMotion(0, SixAxisJoint::Limited);
    EXPECT_EQ(Motion(*joint, SixAxisDof::X), SixAxisMotion::Locked);
    // Only the limit changes here; the motion must be worked out again from it without another
    // SetMotion.
    joint->SetLinearLimit(Limit(0.5f));
    EXPECT_EQ(Motion(*joint, SixAxisDof::X), SixAxisMotion::Limited);
    EXPECT_FLOAT_EQ(PhysicsSdk::GetSixAxisLinearLimit(joint->GetSdkJoint()).value, 0.5f);

    // A zero swing limit locks a limited swing and gives a free one the zero-swing angle.
    joint->SetMotion(4, SixAxisJoint::Limited);
    EXPECT_EQ(Motion(*joint, SixAxisDof::Swing1), SixAxisMotion::Locked);
    EXPECT_EQ(Motion(*joint, SixAxisDof::Swing2), SixAxisMotion::Free);
    // The SDK keeps both swings in one limit: zAngle belongs to the second swing, which is still
    // free with a zero limit, and yAngle to the first.
    EXPECT_FLOAT_EQ(PhysicsSdk::GetSixAxisSwingLimit(joint->GetSdkJoint()).zAngle, SixAxisJoint::ZeroSwingAngle);
    joint->SetSwingLimit1(Limit(30.0f));
    EXPECT_EQ(Motion(*joint, SixAxisDof::Swing1), SixAxisMotion::Limited);
    EXPECT_NEAR(PhysicsSdk::GetSixAxisSwingLimit(joint->GetSdkJoint()).yAngle, Pi / 6.0f, 1e-5f);

    // Equal twist limits lock a limited twist; a low limit above the high one is stored as it.
    joint->SetMotion(3, SixAxisJoint::Limited);
    // Both twist limits are still zero, hence equal.
    EXPECT_EQ(Motion(*joint, SixAxisDof::Twist), SixAxisMotion::Locked);
    joint->SetTwistLimitHigh(Limit(40.0f));
    joint->SetTwistLimitLow(Limit(-20.0f));
    EXPECT_EQ(Motion(*joint, SixAxisDof::Twist), SixAxisMotion::Limited);
    // 90 is above the high limit of 40, so 40 is stored; the two are then equal and the twist goes
    // from limited to locked.
    joint->SetTwistLimitLow(Limit(90.0f));
    EXPECT_EQ(joint->GetTwistLimitLow().limit, 40.0f);
    EXPECT_EQ(Motion(*joint, SixAxisDof::Twist), SixAxisMotion::Locked);

    // A target rotation holding an infinity is the identity, stored and handed over.
    joint->SetTargetRotation(Quaternionf(0.0f, std::numeric_limits<float>::infinity(), 0.0f, 1.0f));
    EXPECT_EQ(joint->GetTargetRotation(), Quaternionf::Identity());
    EXPECT_EQ(PhysicsSdk::GetSixAxisDrivePose(joint->GetSdkJoint()).q.w, 1.0f);

    // The slerp mode hands over the slerp drive and leaves the twist drive as the SDK holds it.
    joint->SetDrive(3, AxisDrive3D{7.0f, 1.0f, 100.0f});
    EXPECT_EQ(PhysicsSdk::GetSixAxisDrive(joint->GetSdkJoint(), PhysicsSdk::SixAxisDrive::Twist).stiffness, 7.0f);
    joint->SetRotationDriveKind(1);
    joint->SetDrive(5, AxisDrive3D{9.0f, 2.0f, 50.0f});
    // Stored in the component while the slerp mode is on, so the SDK's twist drive must still read
    // 7 and not 1.
    joint->SetDrive(3, AxisDrive3D{1.0f, 0.0f, 10.0f});
    EXPECT_EQ(PhysicsSdk::GetSixAxisDrive(joint->GetSdkJoint(), PhysicsSdk::SixAxisDrive::Slerp).stiffness, 9.0f);
    EXPECT_EQ(PhysicsSdk::GetSixAxisDrive(joint->GetSdkJoint(), PhysicsSdk::SixAxisDrive::Twist).stiffness, 7.0f);

    joint->SetProjectionKind(1);
    EXPECT_EQ(PhysicsSdk::GetJointFlags(joint->GetSdkJoint()) & PhysicsSdk::ConstraintProjection,
              PhysicsSdk::ConstraintProjection);
}

TEST_F(JointKindsTest, SwappedBodiesPutTheOwnFrameOnSlotOne)
{
    SixAxisJoint* joint = MakeJoint<SixAxisJoint>("ConfigurableJoint", {0.0f, 2.0f, 0.0f});
    joint->SetBodiesSwapped(true);
    PhysicsSdk::Actor* actors[2] = {nullptr, nullptr};
    PhysicsSdk::GetJointActors(joint->GetSdkJoint(), actors[0], actors[1]);
    // A null actor stands for the world, which takes slot 0 when the bodies are swapped and
    // nothing is connected.
    EXPECT_EQ(actors[0], nullptr);
    EXPECT_EQ(actors[1], BodyOf(*joint)->GetActor());
    joint->SetAnchor(Vector3f{0.0f, 0.5f, 0.0f});
    EXPECT_NEAR(PhysicsSdk::GetJointLocalPose(joint->GetSdkJoint(), 1).p.y, 0.5f, 1e-5f) << "the own body's frame";
    // The anchor's world position, worked out by the joint: the body's height 2 plus 0.5.
    EXPECT_NEAR(PhysicsSdk::GetJointLocalPose(joint->GetSdkJoint(), 0).p.y, 2.5f, 1e-5f) << "the world's frame";
}

// Locked linear axes hold a body against gravity where it stood; freed ones let it fall, and a
// twist drive turns it towards its target.
TEST_F(JointKindsTest, SixAxisMotionsAndDrivesMoveTheBody)
{
    // The three bodies stand five units apart, so their unit boxes cannot touch and each moves
    // under its own joint alone.
    SixAxisJoint* held = MakeJoint<SixAxisJoint>("ConfigurableJoint", {0.0f, 5.0f, 0.0f});
    for (int dof = 0; dof < 3; ++dof)
        held->SetMotion(dof, SixAxisJoint::Locked);
    SixAxisJoint* free = MakeJoint<SixAxisJoint>("ConfigurableJoint", {5.0f, 5.0f, 0.0f});
    SixAxisJoint* turned = MakeJoint<SixAxisJoint>("ConfigurableJoint", {-5.0f, 5.0f, 0.0f});
    // Its linear axes are left free, so with gravity it would fall while it turns.
    BodyOf(*turned)->SetUseGravity(false);
    // A quaternion holds the sine and cosine of half the angle, so a quarter turn uses Pi / 4. The
    // constructor takes x, y, z, then w.
    const float s = std::sin(Pi / 4.0f);
    turned->SetTargetRotation(Quaternionf(s, 0.0f, 0.0f, std::cos(Pi / 4.0f)));  // a quarter turn about x
    turned->SetDrive(3, AxisDrive3D{200.0f, 20.0f, JointConstants::MaxBreakValue});
    Step(100);
    EXPECT_NEAR(BodyOf(*held)->GetPosition().y, 5.0f, 0.02f);
    // Falling from 5 to 0 takes about one second (the root of 2 * 5 / 9.81), which the 100 steps
    // must cover.
    EXPECT_LT(BodyOf(*free)->GetPosition().y, 0.0f);
    // The drive target is the world's frame relative to the body's: the body turns the other way.
    const Quaternionf q = BodyOf(*turned)->GetRotation();
    // Twice the arctangent gives the angle back from its half; x is negated because the body turns
    // about the negative axis. A full quarter turn has -x and w equal, so 2 * Pi / 4.
    EXPECT_NEAR(2.0f * std::atan2(-q.x, q.w), Pi / 2.0f, 0.1f);
}

TEST_F(JointKindsTest, TwistSwingLimitsProjectionAndDefaults)
{
    TwistSwingJoint3D* joint = MakeJoint<TwistSwingJoint3D>("CharacterJoint");
    ASSERT_TRUE(joint->IsLive());
    EXPECT_EQ(joint->GetTwistLimitLow().limit, TwistSwingJoint3D::DefaultLowTwist);
    EXPECT_EQ(joint->GetSwingLimit2().limit, TwistSwingJoint3D::DefaultSwing);
    // The linear axes are fixed, so the body can only turn about its anchor.
    for (const SixAxisDof dof : {SixAxisDof::X, SixAxisDof::Y, SixAxisDof::Z})
        EXPECT_EQ(Motion(*joint, dof), SixAxisMotion::Locked);
    for (const SixAxisDof dof : {SixAxisDof::Twist, SixAxisDof::Swing1, SixAxisDof::Swing2})
        EXPECT_EQ(Motion(*joint, dof), SixAxisMotion::Limited);
    const PhysicsSdk::AngularLimitPair twist = PhysicsSdk::GetSixAxisTwistLimit(joint->GetSdkJoint());
    EXPECT_NEAR(twist.lower, -20.0f * Pi / 180.0f, 1e-5f);
    EXPECT_NEAR(twist.upper, 70.0f * Pi / 180.0f, 1e-5f);

    joint->SetTwistLimitLow(Limit(100.0f));
    EXPECT_EQ(joint->GetTwistLimitLow().limit, 70.0f) << "stored as the high limit";
    // The low limit was cut to 70, equal to the high one, which leaves the twist no range.
    EXPECT_EQ(Motion(*joint, SixAxisDof::Twist), SixAxisMotion::Locked);
    joint->SetSwingLimit1(Limit(0.0f));
    EXPECT_EQ(Motion(*joint, SixAxisDof::Swing1), SixAxisMotion::Locked);
    EXPECT_FLOAT_EQ(PhysicsSdk::GetSixAxisSwingLimit(joint->GetSdkJoint()).yAngle, TwistSwingJoint3D::ZeroSwingAngle);

    // Hung from its anchor half a unit up, the body swings within its limits but stays that
    // far from the anchor, which stays in place.
    TwistSwingJoint3D* limb = MakeJoint<TwistSwingJoint3D>("CharacterJoint", {5.0f, 5.0f, 0.0f});
    // The sideways 0.3 puts the anchor off the body's vertical, so gravity makes it swing. In the
    // world the anchor is at (5.3, 5.5, 0), and its distance from the centre is the root of 0.09 +
    // 0.25, about 0.58.
    limb->SetAnchor(Vector3f{0.3f, 0.5f, 0.0f});
    Step(100);
    const float reach = Magnitude(BodyOf(*limb)->GetPosition() - Vector3f{5.3f, 5.5f, 0.0f});
    EXPECT_NEAR(reach, std::sqrt(0.34f), 0.03f);

    joint->SetProjectionOn(true);
    // An infinite distance is cut to the largest finite value allowed. It also leaves a value far
    // from the default, so the check after Reset shows a real change.
    joint->SetProjectionDistance(std::numeric_limits<float>::infinity());
    EXPECT_EQ(joint->GetProjectionDistance(), JointConstants::MaxBreakValue);
    joint->Reset();
    EXPECT_TRUE(joint->GetProjectionOn()) << "reset keeps projection on";
    EXPECT_EQ(joint->GetProjectionDistance(), JointConstants::ContactDistanceCap);
}

TEST_F(JointKindsTest, OlderDataKeptEachLimitsSoftnessInsideIt)
{
    VersionOneSixAxis older;
    StoredForm stored;
    // The last argument is the version the record is stored under, which makes the joint read its
    // limits in the older form.
    StoreListedRecord(stored, older, "ConfigurableJoint", 1);
    SixAxisJoint* joint = MakeJoint<SixAxisJoint>("ConfigurableJoint");
    {
        BoundByName reader(stored);
        joint->TransferByName(reader.transfer);
    }
    EXPECT_EQ(joint->GetTwistLimitSoftness().spring, 20.0f);
    EXPECT_EQ(joint->GetTwistLimitSoftness().damper, 3.0f);
    EXPECT_EQ(joint->GetTwistLimitLow().limit, -30.0f);
    EXPECT_EQ(joint->GetTwistLimitHigh().bounciness, 0.5f);
    // The older record has no such field, so it must stay zero and not pick up one of the softness
    // values.
    EXPECT_EQ(joint->GetTwistLimitHigh().contactDistance, 0.0f);
    EXPECT_EQ(joint->GetDrive(0).spring, 3.0f);
    // The stored 5 is dropped in favour of the largest value.
    EXPECT_EQ(joint->GetDrive(0).maxForce, JointConstants::MaxBreakValue) << "a version-1 drive's force limit";

    VersionOneTwistSwing olderLimb;
    StoredForm limbStored;
    StoreListedRecord(limbStored, olderLimb, "CharacterJoint", 1);
    TwistSwingJoint3D* limb = MakeJoint<TwistSwingJoint3D>("CharacterJoint");
    {
        BoundByName reader(limbStored);
        limb->TransferByName(reader.transfer);
    }
    EXPECT_EQ(limb->GetSwingLimitSoftness().spring, 8.0f);
    EXPECT_EQ(limb->GetSwingLimitSoftness().damper, 2.0f);
    EXPECT_EQ(limb->GetSwingLimit2().limit, 45.0f);

    // Current data keeps its drives' force limits.
    joint->SetDrive(1, AxisDrive3D{1.0f, 2.0f, 6.0f});
    StoredForm current;
    StoreObject(current, *joint);
    SixAxisJoint* copy = MakeJoint<SixAxisJoint>("ConfigurableJoint");
    {
        BoundByName reader(current);
        copy->TransferByName(reader.transfer);
    }
    EXPECT_EQ(copy->GetDrive(1).maxForce, 6.0f);
    // Read from the older limits first, then stored and read again in the current form: the
    // softness survives both.
    EXPECT_EQ(copy->GetTwistLimitSoftness().spring, 20.0f);
}

TEST_F(JointKindsTest, SpringJointOrdersItsDistancesAndPullsTheBodyBack)
{
    SpringJoint3D* joint = MakeJoint<SpringJoint3D>("SpringJoint", {0.0f, 5.0f, 0.0f});
    ASSERT_TRUE(joint->IsLive());
    EXPECT_EQ(PhysicsSdk::GetJointKind(joint->GetSdkJoint()), PhysicsSdk::JointKind::Distance);
    const uint32_t needed = PhysicsSdk::DistanceMaxEnabled | PhysicsSdk::DistanceMinEnabled |
                            PhysicsSdk::DistanceSpringEnabled;
    // Masked, since other flags may be set as well.
    EXPECT_EQ(PhysicsSdk::GetDistanceSettings(joint->GetSdkJoint()).flags & needed, needed);
    joint->SetMinDistance(5.0f);
    // The maximum is now below the minimum; the SDK must get the pair sorted, 3 to 5.
    joint->SetMaxDistance(3.0f);
    PhysicsSdk::DistanceSettings settings = PhysicsSdk::GetDistanceSettings(joint->GetSdkJoint());
    EXPECT_EQ(settings.minDistance, 3.0f);
    EXPECT_EQ(settings.maxDistance, 5.0f);
    // Deactivating releases the SDK joint and activating creates a new one, so this checks the
    // sorting on creation as well as in the setters.
    joint->GetEntity()->SetActive(false);
    joint->GetEntity()->SetActive(true);
    settings = PhysicsSdk::GetDistanceSettings(joint->GetSdkJoint());
    EXPECT_EQ(settings.minDistance, 3.0f) << "however it is created";
    EXPECT_EQ(settings.maxDistance, 5.0f);

    // Hung 1 below its anchor point in the world with a stiff spring: it swings about that
    // point and neither falls away nor shoots off.
    SpringJoint3D* hung = MakeJoint<SpringJoint3D>("SpringJoint", {10.0f, 5.0f, 0.0f});
    // Comes before the anchor is set: in automatic mode the joint works out the connected anchor
    // itself from its own anchor's world position.
    hung->SetAutoConnectedAnchor(false);
    hung->SetConnectedAnchor(Vector3f{10.0f, 6.0f, 0.0f});
    // Equal distances leave no slack, so the spring acts as soon as the body is nearer or farther
    // than 1. At rest it gives by the weight divided by 2000, about 0.005 for each unit of mass,
    // well inside the tolerance.
    hung->SetMaxDistance(1.0f);
    hung->SetMinDistance(1.0f);
    hung->SetSpring(2000.0f);
    hung->SetDamper(50.0f);
    Step(150);
    const Vector3f p = BodyOf(*hung)->GetPosition();
    const float distance = Magnitude(p - Vector3f{10.0f, 6.0f, 0.0f});
    EXPECT_NEAR(distance, 1.0f, 0.1f);
    EXPECT_LT(p.y, 6.0f);
}

TEST_F(JointKindsTest, TheHingeSpringRunsOnTheSixAxisJointUntilTheMotorComesOn)
{
    HingeJoint3D* hinge = MakeJoint<HingeJoint3D>("HingeJoint", {0.0f, 3.0f, 0.0f});
    // Leaves the spring as the only thing that turns the body.
    BodyOf(*hinge)->SetUseGravity(false);
    // Set before the SDK joint is replaced, so that the check on the revolute joint shows it was
    // carried over.
    hinge->SetBreakForce(1000.0f);
    hinge->SetSpring(SpringDamper3D{100.0f, 10.0f, 60.0f});
    hinge->SetSpringOn(true);
    // Fetched after the spring comes on, because changing the mode can replace the SDK joint. It
    // serves through the limit changes below, but must not be used once the motor is on.
    PhysicsSdk::Joint* sdk = hinge->GetSdkJoint();
    ASSERT_EQ(PhysicsSdk::GetJointKind(sdk), PhysicsSdk::JointKind::SixAxis);
    EXPECT_EQ(PhysicsSdk::GetSixAxisDrive(sdk, PhysicsSdk::SixAxisDrive::Twist).stiffness, 100.0f);
    // With the swings locked only the twist is left, which is the hinge's own turn.
    EXPECT_EQ(PhysicsSdk::GetSixAxisMotion(sdk, SixAxisDof::Swing1), SixAxisMotion::Locked);
    Step(150);
    EXPECT_NEAR(hinge->GetAngle(), 60.0f, 3.0f) << "the spring turns the body to its target angle";
    // Equal limits lock the twist of the six-axis joint.
    HingeLimits limits;
    limits.min = limits.max = 10.0f;
    hinge->SetLimits(limits);
    hinge->SetLimitsOn(true);
    EXPECT_EQ(PhysicsSdk::GetSixAxisMotion(sdk, SixAxisDof::Twist), SixAxisMotion::Locked);
    hinge->SetLimitsOn(false);
    EXPECT_EQ(PhysicsSdk::GetSixAxisMotion(sdk, SixAxisDof::Twist), SixAxisMotion::Free);

    // The motor on: a revolute joint with the same frames, limits, flags and back pointer.
    const PhysicsSdk::Pose frame0 = PhysicsSdk::GetJointLocalPose(sdk, 0);
    hinge->SetMotorOn(true);
    PhysicsSdk::Joint* revolute = hinge->GetSdkJoint();
    ASSERT_EQ(PhysicsSdk::GetJointKind(revolute), PhysicsSdk::JointKind::Revolute);
    EXPECT_EQ(PhysicsSdk::GetJointLocalPose(revolute, 0).q.w, frame0.q.w);
    EXPECT_EQ(PhysicsSdk::GetJointLocalPose(revolute, 0).p.x, frame0.p.x);
    float force = 0.0f, torque = 0.0f;
    PhysicsSdk::GetJointBreakForce(revolute, force, torque);
    EXPECT_EQ(force, 1000.0f);
    // The user data leads from an SDK joint back to its component, so a replacement joint needs it
    // too.
    EXPECT_EQ(PhysicsSdk::GetJointUserData(revolute), hinge);

    // Spring off with the motor off again: the six-axis joint comes back only through the
    // spring; turning it off clears the drive but keeps the joint.
    hinge->SetMotorOn(false);
    // The spring was left on under the motor, so switching the motor off is enough to bring the
    // six-axis joint back.
    ASSERT_EQ(PhysicsSdk::GetJointKind(hinge->GetSdkJoint()), PhysicsSdk::JointKind::SixAxis);
    hinge->SetSpringOn(false);
    ASSERT_EQ(PhysicsSdk::GetJointKind(hinge->GetSdkJoint()), PhysicsSdk::JointKind::SixAxis);
    EXPECT_EQ(PhysicsSdk::GetSixAxisDrive(hinge->GetSdkJoint(), PhysicsSdk::SixAxisDrive::Twist).stiffness, 0.0f);
}

// Jointed bodies pair in the simulation only when the joint lets them collide.
TEST_F(JointKindsTest, JointedBodiesPairOnlyWhenTheirJointLetsThemCollide)
{
    SpringJoint3D* joint = MakeJoint<SpringJoint3D>("SpringJoint", {0.0f, 5.0f, 0.0f});
    // Centres half a unit apart make the unit boxes overlap, so only the joint can keep them from
    // pairing; without gravity they also stay close.
    Entity* other = MakeEntity("Other", {0.5f, 5.0f, 0.0f}, {"Rigidbody", "BoxCollider"});
    for (Entity* entity : {joint->GetEntity(), other})
        Get<RigidBody3D>(entity)->SetUseGravity(false);
    joint->SetConnectedBody(ObjectRef{Get<RigidBody3D>(other)->GetInstanceId()});
    const PhysicsSdk::Shape* own = Get<Collider>(joint->GetEntity())->GetShape();
    const PhysicsSdk::Shape* theirs = Get<Collider>(other)->GetShape();
    // The pair flags are read after a step, as pairs are made by the simulation; the same goes for
    // the change below.
    manager->Simulate();
    EXPECT_EQ(PhysicsSdk::GetPairFlags(Physics3D::GetScene(), own, theirs), 0u);
    joint->SetBodiesCollide(true);
    manager->Simulate();
    EXPECT_NE(PhysicsSdk::GetPairFlags(Physics3D::GetScene(), own, theirs), 0u);
}
