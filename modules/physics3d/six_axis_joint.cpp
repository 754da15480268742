/*
 * Keeps the settings of a joint with three linear and three angular axes and mirrors them into an
 * SDK joint. Setters store a value, many of them clamping it first, and then push: limits, drives
 * and motions through ApplySettings, targets through two smaller pushes, and changes of frame
 * through the base class or Create. The pushes do nothing while the joint is not live, so the
 * fields are the lasting state and Create hands them all over later. Loaded values bypass the
 * setters and are clamped in CheckConsistency instead.
 */
#include "modules/physics3d/six_axis_joint.h"

#include <algorithm>
#include <cmath>

#include "math/vector_operations.h"
#include "modules/physics3d/physics3d_module.h"
#include "objects/entity.h"
#include "objects/native_class_registration.h"
#include "objects/transform/transform.h"

namespace {

using PhysicsSdk::SixAxisDof;
using PhysicsSdk::SixAxisMotion;

bool IsFinite(const Quaternionf& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// Clamps by component, so one excessive component does not change the other two.
Vector3f ClampEach(const Vector3f& v)
{
    return Vector3f{JointClamp(v.x, JointConstants::LowestValue, JointConstants::HighestValue),
                    JointClamp(v.y, JointConstants::LowestValue, JointConstants::HighestValue),
                    JointClamp(v.z, JointConstants::LowestValue, JointConstants::HighestValue)};
}

PhysicsSdk::DriveSettings ToSdk(const AxisDrive3D& drive)
{
    PhysicsSdk::DriveSettings settings;
    settings.stiffness = drive.spring;
    settings.damping = drive.damper;
    settings.forceLimit = drive.maxForce;
    settings.flags = 0;
    return settings;
}

// A limit of exactly 0 skips the clamp because ApplySettings reads it as a request to lock the
// limited linear axes; moving it to LinearLimitMin could turn that lock into a little play.
void ClampLinear(JointLimit& limit)
{
    JointLimits::ClampBounceAndContact(limit);
    if (limit.limit != 0.0f)
        limit.limit = JointClamp(limit.limit, SixAxisJoint::LinearLimitMin, JointConstants::HighestValue);
}

}  // namespace

void SixAxisJoint::RegisterClass()
{
    // The registered name is ConfigurableJoint, which differs from the C++ class name.
    RegisterNativeClass<SixAxisJoint, Joint3D>("ConfigurableJoint", {.flags = 256});
}

void SixAxisJoint::Reset()
{
    Joint3D::Reset();
    // Every axis starts Free, so the default limits below restrain nothing until a motion is set
    // to Limited.
    for (int32_t& motion : motions)
        motion = Free;
    linearLimitSoftness = twistLimitSoftness = swingLimitSoftness = JointLimitSpring{};
    linearLimit = twistLimitLow = twistLimitHigh = swingLimit1 = swingLimit2 = JointLimit{};
    driveX = driveY = driveZ = driveSwing = driveTwist = driveSlerp = AxisDrive3D{};
    projectionKind = 0;
    projectionDistance = JointConstants::ContactDistanceCap;
    projectionAngle = JointConstants::HalfTurnDegrees;
    rotationDriveKind = 0;
    axesInWorldSpace = 0;
    bodiesSwapped = 0;
    targetPosition = Vector3f{0.0f, 0.0f, 0.0f};
    targetRotation = Quaternionf::Identity();
    targetVelocity = Vector3f{0.0f, 0.0f, 0.0f};
    targetAngularVelocity = Vector3f{0.0f, 0.0f, 0.0f};
    secondaryAxis = Vector3f{0.0f, 1.0f, 0.0f};
}

// Applies the setters' clamps to all fields at once, for values that did not come through a
// setter. It changes fields and leaves the SDK joint to a later ApplySettings.
void SixAxisJoint::CheckConsistency()
{
    Joint3D::CheckConsistency();
    ClampLinear(linearLimit);
    // The low limit is treated first, against the high limit as stored; the high limit is then
    // checked against the low one that results.
    JointLimits::ClampTwistLow(twistLimitLow, twistLimitHigh);
    JointLimits::ClampTwistHigh(twistLimitHigh, twistLimitLow);
    JointLimits::ClampSwing(swingLimit1, SwingLimitMin);
    JointLimits::ClampSwing(swingLimit2, SwingLimitMin);
    JointLimits::ClampSpring(linearLimitSoftness);
    JointLimits::ClampSpring(twistLimitSoftness);
    JointLimits::ClampSpring(swingLimitSoftness);
    for (AxisDrive3D* drive : {&driveX, &driveY, &driveZ, &driveTwist, &driveSwing, &driveSlerp})
        JointLimits::ClampDrive(*drive);
    projectionDistance = JointClamp(projectionDistance, 0.0f, JointConstants::HighestValue);
    projectionAngle = JointClamp(projectionAngle, 0.0f, JointConstants::HalfTurnDegrees);
    targetPosition = ClampEach(targetPosition);
    targetVelocity = ClampEach(targetVelocity);
    targetAngularVelocity = ClampEach(targetAngularVelocity);
    // A rotation cannot be mended one component at a time without becoming a different rotation,
    // so a single NaN or infinity discards the whole value.
    if (!IsFinite(targetRotation))
        targetRotation = Quaternionf::Identity();
}

void SixAxisJoint::OnLoaded(LoadMode mode)
{
    // Clamping comes before the base class's load step, so whatever that step does with the fields
    // sees values in range.
    CheckConsistency();
    Joint3D::OnLoaded(mode);
}

AxisDrive3D* SixAxisJoint::DriveSlot(int32_t index)
{
    return const_cast<AxisDrive3D*>(static_cast<const SixAxisJoint*>(this)->DriveSlot(index));
}

// Indices 0 to 2 are the linear drives, 3 twist and 4 swing; any other index, not just 5, yields
// the slerp drive. The result is therefore never null, and callers must check the range
// themselves.
const AxisDrive3D* SixAxisJoint::DriveSlot(int32_t index) const
{
    switch (index) {
    case 0: return &driveX;
    case 1: return &driveY;
    case 2: return &driveZ;
    case 3: return &driveTwist;
    case 4: return &driveSwing;
    default: return &driveSlerp;
    }
}

// ---- Frames ------------------------------------------------------------------------------------

void SixAxisJoint::CalculateGlobalFrames(Vector3f& anchorOut, Vector3f& axisOut, Vector3f& secondaryOut)
{
    // Works on copies, so the stored axes stay as the user set them. An axis that is not finite or
    // is too short to give a direction is replaced by the x axis.
    Vector3f a = axis;
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(a.z) ||
        SqrMagnitude(a) < JointConstants::AxisEpsilon)
        a = Vector3f{1.0f, 0.0f, 0.0f};
    // Zeroing a bad secondary axis keeps NaN and infinity out of OrthoNormalize, where they could
    // spread into the frame.
    Vector3f s = secondaryAxis;
    if (!std::isfinite(s.x) || !std::isfinite(s.y) || !std::isfinite(s.z))
        s = Vector3f{0.0f, 0.0f, 0.0f};
    // Makes both unit length and perpendicular, with the primary axis keeping its direction: (2,
    // 0, 0) and (1, 1, 0) become (1, 0, 0) and (0, 1, 0).
    OrthoNormalize(a, s);
    Entity* entity = GetEntity();
    Transform* own = entity != nullptr ? entity->GetTransform() : nullptr;
    // The anchor is local to the entity even when the axes are given in world space;
    // axesInWorldSpace affects directions alone.
    anchorOut = own != nullptr ? own->TransformPoint(anchor) : anchor;
    if (axesInWorldSpace != 0 || own == nullptr) {
        axisOut = a;
        secondaryOut = s;
        return;
    }
    axisOut = own->TransformDirection(a);
    secondaryOut = own->TransformDirection(s);
}

// The value is stored unchecked, since CalculateGlobalFrames handles bad or skewed axes each time
// it runs. The anchor does not depend on it, so an update of the rotations is enough.
void SixAxisJoint::SetSecondaryAxis(const Vector3f& value)
{
    secondaryAxis = value;
    UpdateFramesIfLive(FrameRotations);
}

// ---- Settings ----------------------------------------------------------------------------------

void SixAxisJoint::SetMotion(int32_t dof, int32_t motion)
{
    // dof indexes motions directly: 0 to 2 are linear x, y and z, 3 is twist, 4 is the first swing
    // and 5 the second. Other values are ignored.
    if (dof < 0 || dof >= 6)
        return;
    motions[dof] = motion;
    ApplySettings();
}

void SixAxisJoint::SetLinearLimit(const JointLimit& value)
{
    linearLimit = value;
    ClampLinear(linearLimit);
    ApplySettings();
}

void SixAxisJoint::SetTwistLimitLow(const JointLimit& value)
{
    twistLimitLow = value;
    // The clamp also receives the current high limit, so when both ends move, the order of the two
    // setter calls can matter.
    JointLimits::ClampTwistLow(twistLimitLow, twistLimitHigh);
    ApplySettings();
}

void SixAxisJoint::SetTwistLimitHigh(const JointLimit& value)
{
    twistLimitHigh = value;
    JointLimits::ClampTwistHigh(twistLimitHigh, twistLimitLow);
    ApplySettings();
}

void SixAxisJoint::SetSwingLimit1(const JointLimit& value)
{
    swingLimit1 = value;
    JointLimits::ClampSwing(swingLimit1, SwingLimitMin);
    ApplySettings();
}

void SixAxisJoint::SetSwingLimit2(const JointLimit& value)
{
    swingLimit2 = value;
    JointLimits::ClampSwing(swingLimit2, SwingLimitMin);
    ApplySettings();
}

void SixAxisJoint::SetLinearLimitSoftness(const JointLimitSpring& value)
{
    linearLimitSoftness = value;
    JointLimits::ClampSpring(linearLimitSoftness);
    ApplySettings();
}

void SixAxisJoint::SetTwistLimitSoftness(const JointLimitSpring& value)
{
    twistLimitSoftness = value;
    JointLimits::ClampSpring(twistLimitSoftness);
    ApplySettings();
}

void SixAxisJoint::SetSwingLimitSoftness(const JointLimitSpring& value)
{
    swingLimitSoftness = value;
    JointLimits::ClampSpring(swingLimitSoftness);
    ApplySettings();
}

void SixAxisJoint::SetDrive(int32_t index, const AxisDrive3D& value)
{
    // This test must precede DriveSlot: an index such as 9 would otherwise land in its default
    // case and overwrite the slerp drive.
    if (index < 0 || index >= 6)
        return;
    AxisDrive3D& drive = *DriveSlot(index);
    drive = value;
    JointLimits::ClampDrive(drive);
    ApplySettings();
}

void SixAxisJoint::SetRotationDriveKind(int32_t value)
{
    rotationDriveKind = value;
    ApplySettings();
}

void SixAxisJoint::SetProjectionKind(int32_t value)
{
    projectionKind = value;
    ApplySettings();
}

void SixAxisJoint::SetProjectionDistance(float value)
{
    projectionDistance = JointClamp(value, 0.0f, JointConstants::HighestValue);
    ApplySettings();
}

void SixAxisJoint::SetProjectionAngle(float value)
{
    projectionAngle = JointClamp(value, 0.0f, JointConstants::HalfTurnDegrees);
    ApplySettings();
}

void SixAxisJoint::SetTargetPosition(const Vector3f& value)
{
    targetPosition = ClampEach(value);
    PushTargetPose();
}

void SixAxisJoint::SetTargetRotation(const Quaternionf& value)
{
    // A rotation that is not finite becomes identity, as in CheckConsistency.
    targetRotation = IsFinite(value) ? value : Quaternionf::Identity();
    PushTargetPose();
}

void SixAxisJoint::SetTargetVelocity(const Vector3f& value)
{
    targetVelocity = ClampEach(value);
    PushTargetVelocities();
}

void SixAxisJoint::SetTargetAngularVelocity(const Vector3f& value)
{
    targetAngularVelocity = ClampEach(value);
    PushTargetVelocities();
}

// World or local axes change the joint's frames, which ApplySettings does not touch, so the setter
// goes through Create. With an inactive entity just the flag is stored, to be used by the next
// Create.
void SixAxisJoint::SetAxesInWorldSpace(bool value)
{
    axesInWorldSpace = value ? 1 : 0;
    Entity* entity = GetEntity();
    if (entity != nullptr && entity->IsActive())
        Create();
}

void SixAxisJoint::SetBodiesSwapped(bool value)
{
    // Create passes this flag to FinishSetup, so an active joint has to run through Create for it
    // to take effect.
    bodiesSwapped = value ? 1 : 0;
    Entity* entity = GetEntity();
    if (entity != nullptr && entity->IsActive())
        Create();
}

// ---- Pushes ------------------------------------------------------------------------------------

void SixAxisJoint::PushTargetPose()
{
    if (!IsLive())
        return;
    PhysicsSdk::Pose pose = PhysicsSdk::GetSixAxisDrivePose(sdkJoint);
    pose.p = PhysicsSdk::Vec3{targetPosition.x, targetPosition.y, targetPosition.z};
    pose.q = PhysicsSdk::Quat{targetRotation.x, targetRotation.y, targetRotation.z, targetRotation.w};
    PhysicsSdk::SetSixAxisDrivePose(sdkJoint, pose);
    // A sleeping body is not simulated, so without the wake a resting pair could ignore the new
    // target.
    WakeBodies();
}

void SixAxisJoint::PushTargetVelocities()
{
    if (!IsLive())
        return;
    // The SDK call takes both velocities together, so changing one sends the other again from its
    // field.
    const PhysicsSdk::Vec3 linear{targetVelocity.x, targetVelocity.y, targetVelocity.z};
    const PhysicsSdk::Vec3 angular{targetAngularVelocity.x, targetAngularVelocity.y, targetAngularVelocity.z};
    PhysicsSdk::SetSixAxisDriveVelocity(sdkJoint, linear, angular);
    WakeBodies();
}

// Sends all settings except the frames. The order matters: the stored motions go first, and the
// limit sections then override some of them with Locked. The fields themselves keep Limited, so
// when a zero limit is later raised, the next call frees the axis up to the new limit without
// another SetMotion.
void SixAxisJoint::ApplySettings()
{
    if (!IsLive())
        return;
    PhysicsSdk::Joint* joint = sdkJoint;
    const SixAxisDof order[6] = {SixAxisDof::X,      SixAxisDof::Y,      SixAxisDof::Z,
                                 SixAxisDof::Swing1, SixAxisDof::Swing2, SixAxisDof::Twist};
    for (const SixAxisDof dof : order)
        PhysicsSdk::SetSixAxisMotion(joint, dof, SixAxisMotion(motions[int(dof)]));

    // A zero linear limit locks the limited linear axes.
    if (linearLimit.limit == 0.0f) {
        // Axes that are Free or already Locked keep their motion. With motions Limited, Free,
        // Limited and a zero limit, x and z are locked and y still moves.
        for (int i = 0; i < 3; ++i)
            if (motions[i] == Limited)
                PhysicsSdk::SetSixAxisMotion(joint, SixAxisDof(i), SixAxisMotion::Locked);
    } else {
        PhysicsSdk::LinearLimit limit;
        limit.restitution = linearLimit.bounciness;
        limit.bounceThreshold = 0.0f;
        limit.stiffness = linearLimitSoftness.spring;
        limit.damping = linearLimitSoftness.damper;
        limit.value = linearLimit.limit;
        // A stored distance of zero or less means automatic, which for linear limits is
        // LinearContactDistance.
        float c = linearLimit.contactDistance > 0.0f ? linearLimit.contactDistance : JointConstants::ContactDistanceAuto;
        if (c == JointConstants::ContactDistanceAuto)
            c = LinearContactDistance;
        // Any bounciness replaces the distance chosen above, even an explicit one, by
        // BouncyContactDistance. The minimum applies just to limits that do not bounce.
        if (limit.restitution > 0.0f)
            c = JointConstants::BouncyContactDistance;
        else if (c < JointConstants::MinContactDistance)
            c = JointConstants::MinContactDistance;
        limit.contactDistance = c;
        PhysicsSdk::SetSixAxisLinearLimit(joint, limit);
    }

    PhysicsSdk::LimitCone cone;
    // A zero angle is not passed to the cone; ZeroSwingAngle takes its place, and the axis is
    // locked below if its motion is Limited. With limits of 30 and 0 degrees, yAngle is about
    // 0.524 radians and zAngle is ZeroSwingAngle.
    cone.yAngle = swingLimit1.limit == 0.0f ? ZeroSwingAngle : JointRadians(swingLimit1.limit);
    cone.zAngle = swingLimit2.limit == 0.0f ? ZeroSwingAngle : JointRadians(swingLimit2.limit);
    // One cone serves both swings and has room for one bounciness and one contact distance. Both
    // come from swingLimit1, so swingLimit2 contributes its angle alone.
    cone.restitution = swingLimit1.bounciness;
    cone.bounceThreshold = AngularBounceThreshold;
    cone.stiffness = swingLimitSoftness.spring;
    cone.damping = swingLimitSoftness.damper;
    // The narrower of the two angles is used, so the contact distance is worked out against the
    // tighter side of the cone.
    cone.contactDistance =
        LimitContactDistance(swingLimit1.contactDistance, std::min(cone.yAngle, cone.zAngle), cone.restitution);
    PhysicsSdk::SetSixAxisSwingLimit(joint, cone);
    // This has to follow the loop that sets the motions, which would otherwise put Limited back.
    // Each swing is judged by its own limit, so one can lock while the other still moves.
    if (swingLimit1.limit == 0.0f && motions[4] == Limited)
        PhysicsSdk::SetSixAxisMotion(joint, SixAxisDof::Swing1, SixAxisMotion::Locked);
    if (swingLimit2.limit == 0.0f && motions[5] == Limited)
        PhysicsSdk::SetSixAxisMotion(joint, SixAxisDof::Swing2, SixAxisMotion::Locked);

    PhysicsSdk::AngularLimitPair twist;
    twist.lower = JointRadians(twistLimitLow.limit);
    twist.upper = JointRadians(twistLimitHigh.limit);
    // As with the cone, the pair holds one bounciness and one contact distance, and the low limit
    // supplies them.
    twist.restitution = twistLimitLow.bounciness;
    twist.bounceThreshold = AngularBounceThreshold;
    twist.stiffness = twistLimitSoftness.spring;
    twist.damping = twistLimitSoftness.damper;
    // The full width between the limits, in radians: -20 and 70 degrees give 90 degrees, about
    // 1.571.
    const float range = twist.upper - twist.lower;
    twist.contactDistance = LimitContactDistance(twistLimitLow.contactDistance, range, twist.restitution, range);
    PhysicsSdk::SetSixAxisTwistLimit(joint, twist);
    // Equal limits leave no width to move in, so a Limited twist is locked. The stored degrees are
    // compared, which avoids any rounding from the conversion to radians.
    if (twistLimitLow.limit == twistLimitHigh.limit && motions[3] == Limited)
        PhysicsSdk::SetSixAxisMotion(joint, SixAxisDof::Twist, SixAxisMotion::Locked);

    PhysicsSdk::SetSixAxisDrive(joint, PhysicsSdk::SixAxisDrive::X, ToSdk(driveX));
    PhysicsSdk::SetSixAxisDrive(joint, PhysicsSdk::SixAxisDrive::Y, ToSdk(driveY));
    PhysicsSdk::SetSixAxisDrive(joint, PhysicsSdk::SixAxisDrive::Z, ToSdk(driveZ));
    // Rotation is driven in one of two ways: any nonzero kind sends the slerp drive, and 0 sends
    // the separate twist and swing drives.
    if (rotationDriveKind != 0) {
        PhysicsSdk::SetSixAxisDrive(joint, PhysicsSdk::SixAxisDrive::Slerp, ToSdk(driveSlerp));
    } else {
        PhysicsSdk::SetSixAxisDrive(joint, PhysicsSdk::SixAxisDrive::Twist, ToSdk(driveTwist));
        PhysicsSdk::SetSixAxisDrive(joint, PhysicsSdk::SixAxisDrive::Swing, ToSdk(driveSwing));
    }

    PhysicsSdk::Pose pose;
    pose.q = PhysicsSdk::Quat{targetRotation.x, targetRotation.y, targetRotation.z, targetRotation.w};
    pose.p = PhysicsSdk::Vec3{targetPosition.x, targetPosition.y, targetPosition.z};
    PhysicsSdk::SetSixAxisDrivePose(joint, pose);
    PhysicsSdk::SetSixAxisDriveVelocity(joint, PhysicsSdk::Vec3{targetVelocity.x, targetVelocity.y, targetVelocity.z},
                                        PhysicsSdk::Vec3{targetAngularVelocity.x, targetAngularVelocity.y,
                                                         targetAngularVelocity.z});

    // The tolerances are sent whether or not projection is on. Kind 1 alone turns it on and every
    // other value turns it off; the remaining joint flags are read back and kept.
    PhysicsSdk::SetProjectionTolerances(joint, projectionDistance, JointRadians(projectionAngle));
    const uint32_t flags = PhysicsSdk::GetJointFlags(joint);
    PhysicsSdk::SetJointFlags(joint, projectionKind == 1 ? flags | PhysicsSdk::ConstraintProjection
                                                         : flags & ~PhysicsSdk::ConstraintProjection);
}

// ---- Creation ----------------------------------------------------------------------------------

void SixAxisJoint::Create()
{
    if (sdkJoint != nullptr && !IsLive())
        ReleaseSdkJoint();
    if (sdkJoint == nullptr) {
        PhysicsSdk::Actor* own = OwnActorForCreation();
        // Without an actor of its own the joint cannot be built; the fields stay as they are and a
        // later call can try again.
        if (own == nullptr)
            return;
        // Default poses are passed for both frames, so the anchor and axes play no part in this
        // call.
        sdkJoint = PhysicsSdk::CreateJoint(Physics3D::GetSdk(), PhysicsSdk::JointKind::SixAxis, own,
                                           PhysicsSdk::Pose{}, ConnectedActor(), PhysicsSdk::Pose{});
        if (sdkJoint == nullptr)
            return;
    }
    // Also delivers what setters stored while no joint was live. The settings go in before
    // FinishSetup, which receives the choice of swapped bodies.
    ApplySettings();
    FinishSetup(bodiesSwapped != 0);
}
