/*
 * Keeps a joint's twist and swing limits in degrees and writes them, in radians, to a six-axis SDK
 * joint. Each limit setter stores the value, clamps it and calls a push, which does nothing while
 * the joint is not live; Create later runs the stored values through the same setters. The two
 * twist limits share one SDK record and the two swing limits another, so a push reads the record,
 * changes some fields and writes it back. Where both limits of a pair write the same field, the
 * later push wins, which makes the order of calls in Create matter.
 */
#include "modules/physics3d/twist_swing_joint_3d.h"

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

}  // namespace

void TwistSwingJoint3D::RegisterClass()
{
    // The registered name differs from the C++ class name, so a lookup by name has to use this
    // one.
    RegisterNativeClass<TwistSwingJoint3D, Joint3D>("CharacterJoint", {.flags = 256});
}

void TwistSwingJoint3D::Reset()
{
    Joint3D::Reset();
    twistLimitSoftness = swingLimitSoftness = JointLimitSpring{};
    // The default twist range is -20 to 70 degrees, and each swing gets 40. Only fields are
    // written here, with no push to the SDK joint.
    twistLimitLow = JointLimit{DefaultLowTwist, 0.0f, 0.0f};
    twistLimitHigh = JointLimit{DefaultHighTwist, 0.0f, 0.0f};
    swingLimit1 = JointLimit{DefaultSwing, 0.0f, 0.0f};
    swingLimit2 = JointLimit{DefaultSwing, 0.0f, 0.0f};
    projectionDistance = JointConstants::ContactDistanceCap;
    projectionAngle = JointConstants::HalfTurnDegrees;
}

void TwistSwingJoint3D::CheckConsistency()
{
    Joint3D::CheckConsistency();
    // The low limit is clamped against the high one as stored, then the high against the low just
    // clamped, so swapping these lines can change the result for bad data.
    JointLimits::ClampTwistLow(twistLimitLow, twistLimitHigh);
    JointLimits::ClampTwistHigh(twistLimitHigh, twistLimitLow);
    JointLimits::ClampSwing(swingLimit1, SwingLimitMin);
    JointLimits::ClampSwing(swingLimit2, SwingLimitMin);
    JointLimits::ClampSpring(twistLimitSoftness);
    JointLimits::ClampSpring(swingLimitSoftness);
    projectionDistance = JointClamp(projectionDistance, 0.0f, JointConstants::HighestValue);
    projectionAngle = JointClamp(projectionAngle, 0.0f, JointConstants::HalfTurnDegrees);
}

void TwistSwingJoint3D::OnLoaded(LoadMode mode)
{
    // Loaded values are clamped before the base class continues, so its load step sees them
    // already corrected.
    CheckConsistency();
    Joint3D::OnLoaded(mode);
}

// ---- Frames ------------------------------------------------------------------------------------

void TwistSwingJoint3D::CalculateGlobalFrames(Vector3f& anchorOut, Vector3f& axisOut, Vector3f& secondaryOut)
{
    Vector3f a = axis;
    // An axis that is not finite, or whose squared length is below the epsilon, has no usable
    // direction, so x stands in for it.
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(a.z) ||
        SqrMagnitude(a) < JointConstants::AxisEpsilon)
        a = Vector3f{1.0f, 0.0f, 0.0f};
    Vector3f s = swingAxis;
    // Zeroing a non-finite swing axis keeps NaN and infinity out of OrthoNormalize, where they
    // could spread to the main axis as well.
    if (!std::isfinite(s.x) || !std::isfinite(s.y) || !std::isfinite(s.z))
        s = Vector3f{0.0f, 0.0f, 0.0f};
    // This works on local copies, so the axis and swingAxis fields keep the values they were
    // given.
    OrthoNormalize(a, s);
    Entity* entity = GetEntity();
    Transform* own = entity != nullptr ? entity->GetTransform() : nullptr;
    // Without a transform the results stay in local space.
    if (own == nullptr) {
        anchorOut = anchor;
        axisOut = a;
        secondaryOut = s;
        return;
    }
    anchorOut = own->TransformPoint(anchor);
    axisOut = own->TransformDirection(a);
    secondaryOut = own->TransformDirection(s);
}

void TwistSwingJoint3D::SetSecondaryAxis(const Vector3f& value)
{
    // The value is stored unchecked, since CalculateGlobalFrames repairs its own copy. The anchor
    // does not depend on it, so only the rotations are updated.
    swingAxis = value;
    UpdateFramesIfLive(FrameRotations);
}

// ---- Settings ----------------------------------------------------------------------------------

void TwistSwingJoint3D::SetTwistLimitLow(const JointLimit& value)
{
    twistLimitLow = value;
    // The new value is clamped against the high limit held at this moment. To move a range from
    // -20..70 to 80..100, set the high limit first.
    JointLimits::ClampTwistLow(twistLimitLow, twistLimitHigh);
    PushTwistLow();
}

void TwistSwingJoint3D::SetTwistLimitHigh(const JointLimit& value)
{
    twistLimitHigh = value;
    JointLimits::ClampTwistHigh(twistLimitHigh, twistLimitLow);
    PushTwistHigh();
}

void TwistSwingJoint3D::SetSwingLimit1(const JointLimit& value)
{
    swingLimit1 = value;
    JointLimits::ClampSwing(swingLimit1, SwingLimitMin);
    PushSwing(true);
}

void TwistSwingJoint3D::SetSwingLimit2(const JointLimit& value)
{
    swingLimit2 = value;
    JointLimits::ClampSwing(swingLimit2, SwingLimitMin);
    PushSwing(false);
}

void TwistSwingJoint3D::SetTwistLimitSoftness(const JointLimitSpring& value)
{
    twistLimitSoftness = value;
    JointLimits::ClampSpring(twistLimitSoftness);
    PushTwistSoftness();
}

void TwistSwingJoint3D::SetSwingLimitSoftness(const JointLimitSpring& value)
{
    swingLimitSoftness = value;
    JointLimits::ClampSpring(swingLimitSoftness);
    PushSwingSoftness();
}

void TwistSwingJoint3D::SetProjectionOn(bool value)
{
    projectionOn = value ? 1 : 0;
    PushProjection();
}

void TwistSwingJoint3D::SetProjectionDistance(float value)
{
    projectionDistance = JointClamp(value, 0.0f, JointConstants::MaxBreakValue);
    PushProjection();
}

void TwistSwingJoint3D::SetProjectionAngle(float value)
{
    projectionAngle = JointClamp(value, 0.0f, JointConstants::HalfTurnDegrees);
    PushProjection();
}

// ---- Pushes: each reads the SDK's record and changes only its own fields ------------------------

void TwistSwingJoint3D::PushTwistLow()
{
    if (!IsLive())
        return;
    PhysicsSdk::AngularLimitPair pair = PhysicsSdk::GetSixAxisTwistLimit(sdkJoint);
    // Only the lower end changes; the upper is whatever the SDK record holds. Restitution is one
    // value for both ends, so it now comes from the low limit.
    pair.lower = JointRadians(twistLimitLow.limit);
    pair.restitution = twistLimitLow.bounciness;
    // The width is in radians: limits of -20 and 70 degrees give 90 degrees, about 1.571.
    pair.contactDistance =
        LimitContactDistance(twistLimitLow.contactDistance, pair.upper - pair.lower, pair.restitution);
    // The motion goes back to Limited on every push, so a twist locked earlier opens again once
    // its ends differ. Equal ends leave no range, and the twist is then locked.
    PhysicsSdk::SetSixAxisMotion(sdkJoint, SixAxisDof::Twist, SixAxisMotion::Limited);
    PhysicsSdk::SetSixAxisTwistLimit(sdkJoint, pair);
    if (pair.upper == pair.lower)
        PhysicsSdk::SetSixAxisMotion(sdkJoint, SixAxisDof::Twist, SixAxisMotion::Locked);
}

void TwistSwingJoint3D::PushTwistHigh()
{
    if (!IsLive())
        return;
    PhysicsSdk::AngularLimitPair pair = PhysicsSdk::GetSixAxisTwistLimit(sdkJoint);
    pair.upper = JointRadians(twistLimitHigh.limit);
    pair.restitution = twistLimitHigh.bounciness;
    pair.contactDistance =
        LimitContactDistance(twistLimitHigh.contactDistance, pair.upper - pair.lower, pair.restitution);
    PhysicsSdk::SetSixAxisMotion(sdkJoint, SixAxisDof::Twist, SixAxisMotion::Limited);
    PhysicsSdk::SetSixAxisTwistLimit(sdkJoint, pair);
    if (pair.upper == pair.lower)
        PhysicsSdk::SetSixAxisMotion(sdkJoint, SixAxisDof::Twist, SixAxisMotion::Locked);
}

void TwistSwingJoint3D::PushSwing(bool first)
{
    if (!IsLive())
        return;
    const JointLimit& limit = first ? swingLimit1 : swingLimit2;
    PhysicsSdk::LimitCone cone = PhysicsSdk::GetSixAxisSwingLimit(sdkJoint);
    // A limit of zero is written as 0.001 radians, so the cone does not receive a zero angle; the
    // Locked motion set at the end is what holds the swing. A limit of 40 degrees becomes about
    // 0.698. The first swing uses the cone's y angle, the second its z angle.
    const float angle = limit.limit == 0.0f ? ZeroSwingAngle : JointRadians(limit.limit);
    (first ? cone.yAngle : cone.zAngle) = angle;
    cone.restitution = limit.bounciness;
    // The narrower of the two angles sets the range: with swings of 40 and 10 degrees, 10 is used
    // whichever limit is being pushed.
    cone.contactDistance = LimitContactDistance(limit.contactDistance, std::min(cone.yAngle, cone.zAngle),
                                                cone.restitution);
    const SixAxisDof dof = first ? SixAxisDof::Swing1 : SixAxisDof::Swing2;
    PhysicsSdk::SetSixAxisMotion(sdkJoint, dof, SixAxisMotion::Limited);
    PhysicsSdk::SetSixAxisSwingLimit(sdkJoint, cone);
    if (limit.limit == 0.0f)
        PhysicsSdk::SetSixAxisMotion(sdkJoint, dof, SixAxisMotion::Locked);
}

void TwistSwingJoint3D::PushTwistSoftness()
{
    if (!IsLive())
        return;
    PhysicsSdk::AngularLimitPair pair = PhysicsSdk::GetSixAxisTwistLimit(sdkJoint);
    pair.stiffness = twistLimitSoftness.spring;
    pair.damping = twistLimitSoftness.damper;
    // The low limit's contact distance is used here. As Create calls this after both twist pushes,
    // it replaces the value derived from the high limit, while the high limit's restitution stays.
    pair.contactDistance =
        LimitContactDistance(twistLimitLow.contactDistance, pair.upper - pair.lower, pair.restitution);
    PhysicsSdk::SetSixAxisTwistLimit(sdkJoint, pair);
}

void TwistSwingJoint3D::PushSwingSoftness()
{
    if (!IsLive())
        return;
    PhysicsSdk::LimitCone cone = PhysicsSdk::GetSixAxisSwingLimit(sdkJoint);
    // Angles, restitution and contact distance stay as the last swing push left them.
    cone.stiffness = swingLimitSoftness.spring;
    cone.damping = swingLimitSoftness.damper;
    PhysicsSdk::SetSixAxisSwingLimit(sdkJoint, cone);
}

void TwistSwingJoint3D::PushProjection()
{
    if (!IsLive())
        return;
    PhysicsSdk::SetProjectionTolerances(sdkJoint, projectionDistance, JointRadians(projectionAngle));
    // The tolerances are handed over even with projection off. The flags are read first so that
    // only the projection bit changes and the joint's other flags survive.
    const uint32_t flags = PhysicsSdk::GetJointFlags(sdkJoint);
    PhysicsSdk::SetJointFlags(sdkJoint, projectionOn != 0 ? flags | PhysicsSdk::ConstraintProjection
                                                          : flags & ~PhysicsSdk::ConstraintProjection);
}

// ---- Creation ----------------------------------------------------------------------------------

void TwistSwingJoint3D::Create()
{
    // A joint that exists but is no longer live is released and built anew, while a live one is
    // kept and only set up again.
    if (sdkJoint != nullptr && !IsLive())
        ReleaseSdkJoint();
    if (sdkJoint == nullptr) {
        PhysicsSdk::Actor* own = OwnActorForCreation();
        // With no actor there is nothing to attach to; the settings wait in their fields for a
        // later Create.
        if (own == nullptr)
            return;
        sdkJoint = PhysicsSdk::CreateJoint(Physics3D::GetSdk(), PhysicsSdk::JointKind::SixAxis, own,
                                           PhysicsSdk::Pose{}, ConnectedActor(), PhysicsSdk::Pose{});
        if (sdkJoint == nullptr)
            return;
    }
    // Locking all three linear axes holds the bodies together at the joint, leaving only rotation.
    for (const SixAxisDof dof : {SixAxisDof::X, SixAxisDof::Y, SixAxisDof::Z})
        PhysicsSdk::SetSixAxisMotion(sdkJoint, dof, SixAxisMotion::Locked);
    // The angular axes start as Limited; the limit setters below lock those whose range is empty.
    for (const SixAxisDof dof : {SixAxisDof::Twist, SixAxisDof::Swing1, SixAxisDof::Swing2})
        PhysicsSdk::SetSixAxisMotion(sdkJoint, dof, SixAxisMotion::Limited);
    PushProjection();
    // The low limit is first paired with the upper end already in the SDK record, so its contact
    // distance, and even a lock, may be provisional. The high limit's push follows with both ends
    // in place and settles them.
    SetTwistLimitLow(twistLimitLow);
    SetTwistLimitHigh(twistLimitHigh);
    SetSwingLimit1(swingLimit1);
    SetSwingLimit2(swingLimit2);
    SetTwistLimitSoftness(twistLimitSoftness);
    SetSwingLimitSoftness(swingLimitSoftness);
    FinishSetup(false);
}
