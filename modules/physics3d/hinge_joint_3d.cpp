/*
 * Drives a hinge through one of two SDK joint kinds and keeps the stored settings and the SDK
 * joint in step. Setters store first and push only while the joint is live, so earlier values wait
 * for the next creation. useSixAxisMode says which kind is wanted, HoldsSixAxis which one exists;
 * when a switch calls for the other kind, RecreateAndApply rebuilds the joint and pushes the
 * settings again. Create goes the same way, then stores the rotation that GetAngle measures from.
 */
#include "modules/physics3d/hinge_joint_3d.h"

#include <algorithm>
#include <cmath>

#include "modules/physics3d/physics3d_module.h"
#include "modules/physics3d/rigid_body_3d.h"
#include "objects/native_class_registration.h"

namespace {

constexpr float Pi = 3.14159265358979f;
constexpr float HingeAngleEpsilon = 1e-12f;
constexpr float HingeAngleTinyW = 1e-7f;
constexpr float HingeAngleHalfTurn = Pi;

float Radians(float degrees) { return degrees / 360.0f * 2.0f * Pi; }
float Degrees(float radians) { return radians * 360.0f / (2.0f * Pi); }

// NaN becomes the lower bound.
float Clamp(float value, float low, float high)
{
    return value >= low ? (value <= high ? value : high) : low;
}

float ClampTwist(float degrees) { return Clamp(degrees, HingeJoint3D::TwistLimitMin, HingeJoint3D::AngleMax); }

Quaternionf FromSdk(const PhysicsSdk::Quat& q) { return Quaternionf(q.x, q.y, q.z, q.w); }
Vector3f FromSdk(const PhysicsSdk::Vec3& v) { return Vector3f{v.x, v.y, v.z}; }

void ClampLimits(HingeLimits& limits)
{
    limits.min = Clamp(limits.min, JointConstants::LowestValue, JointConstants::HighestValue);
    limits.max = Clamp(limits.max, JointConstants::LowestValue, JointConstants::HighestValue);
    // Clamping first has removed NaN, so the comparison is meaningful; min 30 and max -10 come out
    // as -10 and 30.
    if (limits.min > limits.max)
        std::swap(limits.min, limits.max);
    limits.bounciness = Clamp(limits.bounciness, 0.0f, JointConstants::HighestValue);
    limits.minBounceSpeed = Clamp(limits.minBounceSpeed, 0.0f, JointConstants::HighestValue);
    limits.contactDistance = Clamp(limits.contactDistance, 0.0f, JointConstants::HighestValue);
}

void ClampMotor(HingeMotor& motor)
{
    motor.targetVelocity = Clamp(motor.targetVelocity, JointConstants::LowestValue, JointConstants::HighestValue);
    motor.force = Clamp(motor.force, 0.0f, JointConstants::HighestValue);
}

void ClampSpring(SpringDamper3D& spring)
{
    spring.spring = Clamp(spring.spring, 0.0f, JointConstants::HighestValue);
    spring.damper = Clamp(spring.damper, 0.0f, JointConstants::HighestValue);
    spring.targetPosition = Clamp(spring.targetPosition, HingeJoint3D::TargetPositionMin, HingeJoint3D::HalfTurnDegrees);
}

}  // namespace

void HingeJoint3D::RegisterClass()
{
    RegisterNativeClass<HingeJoint3D, Joint3D>("HingeJoint", {.flags = 256});
}

void HingeJoint3D::CheckConsistency()
{
    Joint3D::CheckConsistency();
    ClampLimits(limits);
    ClampMotor(motor);
    ClampSpring(spring);
}

void HingeJoint3D::OnLoaded(LoadMode mode)
{
    // Comes before the base call, which may create the SDK joint at once from these fields.
    CheckConsistency();
    Joint3D::OnLoaded(mode);
}

// ---- Settings ----------------------------------------------------------------------------------

void HingeJoint3D::SetLimits(const HingeLimits& value)
{
    limits = value;
    ClampLimits(limits);
    if (!IsLive())
        return;
    // The order matters: on a six-axis joint ApplyLimits sets the twist to limited or locked even
    // when limits are off, and ApplyLimitsFlag then frees it again.
    ApplyLimits();
    ApplyLimitsFlag();
}

void HingeJoint3D::SetMotor(const HingeMotor& value)
{
    motor = value;
    ClampMotor(motor);
    if (IsLive() && !HoldsSixAxis())
        ApplyMotor();
}

void HingeJoint3D::SetSpring(const SpringDamper3D& value)
{
    spring = value;
    ClampSpring(spring);
    if (IsLive() && HoldsSixAxis())
        ApplySpring();
}

void HingeJoint3D::SetLimitsOn(bool value)
{
    limitsOn = value ? 1 : 0;
    if (IsLive())
        ApplyLimitsFlag();
}

void HingeJoint3D::SetMotorOn(bool value)
{
    motorOn = value ? 1 : 0;
    useSixAxisMode = springOn != 0 && motorOn == 0 ? 1 : 0;
    if (!IsLive())
        return;
    const bool sixAxis = HoldsSixAxis();
    // The two values cannot both be 1 here, so equal values mean motor and spring are off, and the
    // existing joint stays whatever its kind. With the spring on, turning the motor on gives 1 and
    // 0 against a six-axis joint, so a revolute one replaces it.
    if (motorOn != useSixAxisMode && sixAxis != (useSixAxisMode != 0)) {
        RecreateAndApply();
    } else if (!sixAxis) {
        const uint32_t flags = PhysicsSdk::GetRevoluteFlags(sdkJoint);
        PhysicsSdk::SetRevoluteFlags(sdkJoint, motorOn != 0 ? flags | PhysicsSdk::RevoluteDriveEnabled
                                                            : flags & ~PhysicsSdk::RevoluteDriveEnabled);
        WakeBodies();
    }
}

void HingeJoint3D::SetSpringOn(bool value)
{
    springOn = value ? 1 : 0;
    useSixAxisMode = springOn != 0 && motorOn == 0 ? 1 : 0;
    if (!IsLive())
        return;
    const bool sixAxis = HoldsSixAxis();
    // With the motor on, nothing is pushed, as the wanted kind is still revolute. With the motor
    // off, turning the spring off keeps the six-axis joint, and ApplySpring sends a drive without
    // the spring's values.
    if (motorOn != useSixAxisMode && sixAxis != (useSixAxisMode != 0))
        RecreateAndApply();
    else if (sixAxis)
        ApplySpring();
}

bool HingeJoint3D::HoldsSixAxis() const
{
    return sdkJoint != nullptr && PhysicsSdk::GetJointKind(sdkJoint) == PhysicsSdk::JointKind::SixAxis;
}

// ---- Pushes ------------------------------------------------------------------------------------
// The SDK measures the angle the other way round: every angle and speed handed over is negated.

void HingeJoint3D::ApplyTwistMotion()
{
    // Negating turns the range round, so max gives the lower end: inside the twist bounds, min -10
    // and max 45 become -45 and 10 degrees, about -0.785 and 0.175 radians.
    const float lower = Radians(ClampTwist(-limits.max));
    const float upper = Radians(ClampTwist(-limits.min));
    // Equal ends lock the twist instead of limiting it; this also happens when both limits lie
    // past the same end of the clamped range.
    PhysicsSdk::SetSixAxisMotion(sdkJoint, PhysicsSdk::SixAxisDof::Twist,
                                 lower != upper ? PhysicsSdk::SixAxisMotion::Limited : PhysicsSdk::SixAxisMotion::Locked);
}

void HingeJoint3D::ApplyLimitsFlag()
{
    if (HoldsSixAxis()) {
        if (limitsOn != 0)
            ApplyTwistMotion();
        else
            PhysicsSdk::SetSixAxisMotion(sdkJoint, PhysicsSdk::SixAxisDof::Twist, PhysicsSdk::SixAxisMotion::Free);
    } else {
        const uint32_t flags = PhysicsSdk::GetRevoluteFlags(sdkJoint);
        PhysicsSdk::SetRevoluteFlags(sdkJoint, limitsOn != 0 ? flags | PhysicsSdk::RevoluteLimitEnabled
                                                             : flags & ~PhysicsSdk::RevoluteLimitEnabled);
    }
    WakeBodies();
}

void HingeJoint3D::ApplyLimits()
{
    const float lower = Radians(ClampTwist(-limits.max));
    const float upper = Radians(ClampTwist(-limits.min));
    const float range = upper - lower;
    const float contact = LimitContactDistance(limits.contactDistance, range, limits.bounciness, range);
    if (HoldsSixAxis()) {
        ApplyTwistMotion();
        PhysicsSdk::AngularLimitPair pair;
        pair.lower = lower;
        pair.upper = upper;
        pair.restitution = limits.bounciness;
        pair.bounceThreshold = limits.minBounceSpeed;
        pair.contactDistance = contact;
        PhysicsSdk::SetSixAxisTwistLimit(sdkJoint, pair);
    } else {
        PhysicsSdk::RevoluteLimit limit;
        limit.lower = lower;
        limit.upper = upper;
        limit.restitution = limits.bounciness;
        limit.bounceThreshold = limits.minBounceSpeed;
        limit.contactDistance = contact;
        PhysicsSdk::SetRevoluteLimit(sdkJoint, limit);
    }
    WakeBodies();
}

void HingeJoint3D::ApplyMotor()
{
    // Needs a revolute joint, which the callers check. The values go over even with the motor off,
    // since a separate flag enables the drive; 90 degrees per second becomes about -1.571 radians
    // per second.
    PhysicsSdk::SetRevoluteDrive(sdkJoint, Radians(-motor.targetVelocity), motor.force);
    const uint32_t flags = PhysicsSdk::GetRevoluteFlags(sdkJoint);
    PhysicsSdk::SetRevoluteFlags(sdkJoint, motor.spinFree != 0 ? flags | PhysicsSdk::RevoluteDriveFreeSpin
                                                               : flags & ~PhysicsSdk::RevoluteDriveFreeSpin);
    WakeBodies();
}

void HingeJoint3D::ApplySpring()
{
    PhysicsSdk::DriveSettings drive;
    drive.forceLimit = JointConstants::MaxBreakValue;
    // Outside six-axis mode the drive keeps its default stiffness and damping, which is how a
    // spring that was turned off leaves a kept six-axis joint.
    if (useSixAxisMode != 0) {
        drive.stiffness = spring.spring;
        drive.damping = spring.damper;
        // A quaternion holds half the angle: a target of 90 degrees gives half = -0.785 and the
        // rotation (-0.707, 0, 0, 0.707) about the twist axis x.
        const float half = 0.5f * Radians(-spring.targetPosition);
        PhysicsSdk::Pose target;
        target.q = PhysicsSdk::Quat{std::sin(half), 0.0f, 0.0f, std::cos(half)};
        PhysicsSdk::SetSixAxisDrivePose(sdkJoint, target);
    }
    PhysicsSdk::SetSixAxisDrive(sdkJoint, PhysicsSdk::SixAxisDrive::Twist, drive);
    WakeBodies();
}

// Expects a joint just made for the current mode, so the motor's enable flag is set when needed
// but not cleared. motorOn excludes six-axis mode, which keeps the revolute calls valid.
void HingeJoint3D::ApplyAll(const PhysicsSdk::Pose& frame0, const PhysicsSdk::Pose& frame1)
{
    ApplyLimitsFlag();
    if (limitsOn != 0)
        ApplyLimits();
    if (useSixAxisMode != 0)
        ApplySpring();
    if (motorOn != 0) {
        PhysicsSdk::SetRevoluteFlags(sdkJoint, PhysicsSdk::GetRevoluteFlags(sdkJoint) | PhysicsSdk::RevoluteDriveEnabled);
        WakeBodies();
    }
    if (!HoldsSixAxis())
        ApplyMotor();
    PhysicsSdk::SetJointLocalPose(sdkJoint, 0, frame0);
    PhysicsSdk::SetJointLocalPose(sdkJoint, 1, frame1);
    WakeBodies();
}

// ---- Creation ----------------------------------------------------------------------------------

void HingeJoint3D::RecreateSdkJoint()
{
    PhysicsSdk::Actor* old[2] = {nullptr, nullptr};
    if (sdkJoint != nullptr) {
        PhysicsSdk::GetJointActors(sdkJoint, old[0], old[1]);
        PhysicsSdk::ReleaseJoint(sdkJoint);
        // Cleared before the own actor is looked up, so the early return leaves no pointer to a
        // released joint.
        sdkJoint = nullptr;
    }
    PhysicsSdk::Actor* own = OwnActorForCreation();
    if (own == nullptr)
        return;
    PhysicsSdk::Actor* other = ConnectedActor();
    const PhysicsSdk::JointKind kind = useSixAxisMode != 0 ? PhysicsSdk::JointKind::SixAxis
                                                           : PhysicsSdk::JointKind::Revolute;
    sdkJoint = PhysicsSdk::CreateJoint(Physics3D::GetSdk(), kind, own, PhysicsSdk::Pose{}, other, PhysicsSdk::Pose{});
    if (sdkJoint == nullptr)
        return;
    if (useSixAxisMode != 0) {
        using PhysicsSdk::SixAxisDof;
        using PhysicsSdk::SixAxisMotion;
        // Locking the three positions and the two swings leaves the twist as the one possible
        // motion, which makes the six-axis joint act as a hinge.
        for (const SixAxisDof dof : {SixAxisDof::X, SixAxisDof::Y, SixAxisDof::Z})
            PhysicsSdk::SetSixAxisMotion(sdkJoint, dof, SixAxisMotion::Locked);
        PhysicsSdk::SetSixAxisMotion(sdkJoint, SixAxisDof::Twist,
                                     limitsOn != 0 ? SixAxisMotion::Limited : SixAxisMotion::Free);
        PhysicsSdk::SetSixAxisMotion(sdkJoint, SixAxisDof::Swing1, SixAxisMotion::Locked);
        PhysicsSdk::SetSixAxisMotion(sdkJoint, SixAxisDof::Swing2, SixAxisMotion::Locked);
    }
    // The kept frames suit only the same pair of bodies. On a first creation old[0] is null, so
    // the frames are marked dirty and FinishSetup computes them.
    if (own != old[0] || other != old[1])
        framesDirty = 1;
    WakeBodies();
}

// A new SDK joint of the mode's kind with the old joint's frames, set up as after creation.
void HingeJoint3D::RecreateAndApply()
{
    PhysicsSdk::Pose frame0, frame1;
    if (sdkJoint != nullptr) {
        frame0 = PhysicsSdk::GetJointLocalPose(sdkJoint, 0);
        frame1 = PhysicsSdk::GetJointLocalPose(sdkJoint, 1);
    }
    RecreateSdkJoint();
    if (sdkJoint == nullptr)
        return;
    ApplyAll(frame0, frame1);
    FinishSetup(false);
}

void HingeJoint3D::Create()
{
    useSixAxisMode = springOn != 0 && motorOn == 0 ? 1 : 0;
    RecreateAndApply();
    if (sdkJoint == nullptr)
        return;
    const Quaternionf own = ActorRotation(0);
    const Quaternionf other = ActorRotation(1);
    // Stored only here, so a rebuild started by SetMotorOn or SetSpringOn keeps the zero of the
    // angle.
    referenceRotation = other * Conjugate(own);
}

Quaternionf HingeJoint3D::ActorRotation(int32_t slot) const
{
    PhysicsSdk::Actor* actors[2] = {nullptr, nullptr};
    if (sdkJoint != nullptr)
        PhysicsSdk::GetJointActors(sdkJoint, actors[0], actors[1]);
    return actors[slot] != nullptr ? Normalize(FromSdk(PhysicsSdk::GetGlobalPose(actors[slot]).q))
                                   : Quaternionf::Identity();
}

float HingeJoint3D::GetAngle() const
{
    if (sdkJoint == nullptr)
        return 0.0f;
    const Quaternionf own = ActorRotation(0);
    // In the creation pose the product cancels to identity, giving 0; otherwise it is the turn of
    // the own body relative to the other since then.
    const Quaternionf q = (own * Conjugate(ActorRotation(1))) * referenceRotation;
    const Vector3f v{q.x, q.y, q.z};
    float angle = 0.0f;
    Vector3f u{1.0f, 0.0f, 0.0f};
    if (!(SqrMagnitude(v) < HingeAngleEpsilon)) {
        const float length = Magnitude(v);
        u = v / length;
        // Near a half turn w is almost 0 and the angle is set to pi directly; elsewhere atan2 with
        // a positive length gives an angle between 0 and 360 degrees.
        angle = std::fabs(q.w) < HingeAngleTinyW ? HingeAngleHalfTurn : 2.0f * std::atan2(length, q.w);
    }
    angle = Degrees(angle);
    const Vector3f worldAxis = Quaternionf::RotateVector(own, axis);
    // A rotation axis opposite to the hinge axis means the turn runs backwards: 30 degrees against
    // the axis becomes 330 here, then -30 after the wrap below.
    if (Dot(u, worldAxis) < 0.0f)
        angle = 360.0f - angle;
    if (angle > HalfTurnDegrees)
        angle -= 360.0f;
    return angle;
}

float HingeJoint3D::GetVelocity() const
{
    if (sdkJoint == nullptr)
        return 0.0f;
    PhysicsSdk::Actor* actors[2] = {nullptr, nullptr};
    PhysicsSdk::GetJointActors(sdkJoint, actors[0], actors[1]);
    const Vector3f own = actors[0] != nullptr ? FromSdk(PhysicsSdk::GetAngularVelocity(actors[0])) : Vector3f{};
    const Vector3f other = actors[1] != nullptr ? FromSdk(PhysicsSdk::GetAngularVelocity(actors[1])) : Vector3f{};
    const Vector3f worldAxis = Quaternionf::RotateVector(ActorRotation(0), axis);
    // The minus makes the sign agree with GetAngle: an own body turning at 1 radian per second
    // about the axis, against a still one, reads about 57.3.
    return -Degrees(Dot(other - own, worldAxis));
}
