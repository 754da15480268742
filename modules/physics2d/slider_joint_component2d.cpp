/*
 * Lets two bodies slide against each other along one axis, with an optional motor and optional
 * limits, by driving an engine track joint from stored settings. CreateJoint builds the joint from
 * the fields. Motor and limit setters store first and then update a live joint, so they also work
 * before one exists, while a new angle re-creates it. The rest angle passes from DestroyJoint to
 * the next CreateJoint through restAngle. Readings taken from the joint are 0 while there is none.
 */
#include "modules/physics2d/slider_joint_component2d.h"

#include <algorithm>
#include <cmath>

#include "modules/physics2d/engine/axis_joints2d.h"
#include "objects/native_class_registration.h"

namespace {

constexpr float SmallestStep = 0.000001f;

}  // namespace

void SliderJointComponent2D::RegisterClass()
{
    RegisterNativeClass<SliderJointComponent2D, AnchoredJointComponent2D>("SliderJointComponent2D",
                                                                          {.flags = ClassFlagFlag2});
}

SliderJointComponent2D::SliderJointComponent2D(MemoryLabel label, CreateMode mode) : AnchoredJointComponent2D(label, mode)
{
    autoConfigureConnectedAnchor = 0;
}

void SliderJointComponent2D::Reset()
{
    AnchoredJointComponent2D::Reset();
    // Written after the base reset, so that the slider's own default stands whatever the base
    // leaves there.
    autoConfigureConnectedAnchor = 0;
    angle = 0.0f;
    motor = MotorSettings2D{};
    translationLimits = TranslationLimits2D{};
    useMotor = 0;
    useLimits = 0;
    autoConfigureAngle = 1;
}

void SliderJointComponent2D::CheckConsistency()
{
    AnchoredJointComponent2D::CheckConsistency();
    angle = ClampSigned2D(angle);
    motor.Clamp();
    translationLimits.Clamp();
}

TrackJoint2D* SliderJointComponent2D::Track() const
{
    // The type is checked before the cast, so callers get either a real track joint or null.
    return joint != nullptr && joint->type == JointKind2D::Track ? static_cast<TrackJoint2D*>(joint) : nullptr;
}

void SliderJointComponent2D::CreateJoint()
{
    if (!MayCreate())
        return;
    Body2D* own = OwnEngineBody();
    Body2D* other = OtherEngineBody();
    if (own == nullptr || other == nullptr)
        return;
    TrackSpec2D setup;
    // Frozen anchors also freeze the axis: the stored angle is then used as it is, even with
    // automatic configuration on.
    const bool measure = autoConfigureAngle != 0 && !anchorsFrozen;
    ComputeAnchors(setup.anchorA, setup.anchorB);
    if (measure) {
        const Vector2f along = other->transform.Apply(setup.anchorB) - own->transform.Apply(setup.anchorA);
        // The axis points from this body's anchor to the other's: anchors at (1, 1) and (1, 3)
        // give 90 degrees. Coinciding anchors give 0. The result overwrites the stored angle.
        angle = ClampSigned2D(std::atan2(along.y, along.x) * RadiansToDegrees2D);
    }
    const float radians = angle * DegreesToRadians2D;
    setup.axisA = Vector2f(std::cos(radians), std::sin(radians));
    setup.restAngle = restAngle.For(*own, *other);
    setup.limitOn = useLimits != 0;
    // The fields may hold the limits in either order, so 5 and 2 become the range 2 to 5.
    setup.minPosition = std::min(translationLimits.min, translationLimits.max);
    setup.maxPosition = std::max(translationLimits.min, translationLimits.max);
    setup.driveOn = useMotor != 0;
    setup.driveForceLimit = motor.maxMotorTorque;
    setup.driveSpeed = motor.motorSpeed;
    CreateEngineJoint(setup);
}

void SliderJointComponent2D::DestroyJoint(bool forgetState)
{
    const TrackJoint2D* track = Track();
    // The live angle must be read before the base call destroys the joint that holds it.
    restAngle.BeforeDestroy(forgetState, track != nullptr, track != nullptr ? track->restAngle : 0.0f);
    AnchoredJointComponent2D::DestroyJoint(forgetState);
}

void SliderJointComponent2D::SetAngle(float degrees)
{
    angle = ClampSigned2D(degrees);
    if (joint != nullptr)
        Recreate(true);
}

void SliderJointComponent2D::SetUseMotor(bool on)
{
    useMotor = on ? 1 : 0;
    if (TrackJoint2D* track = Track())
        track->SetDriveOn(on);
}

void SliderJointComponent2D::SetUseLimits(bool on)
{
    useLimits = on ? 1 : 0;
    if (TrackJoint2D* track = Track())
        track->SetLimitOn(on);
}

void SliderJointComponent2D::SetMotor(const MotorSettings2D& value)
{
    motor = value;
    motor.Clamp();
    // Setting a motor also switches it on, and SetLimits does the same for the limits.
    useMotor = 1;
    if (TrackJoint2D* track = Track()) {
        track->SetDriveOn(true);
        track->SetDriveSpeed(motor.motorSpeed);
        track->SetDriveForceLimit(motor.maxMotorTorque);
    }
}

void SliderJointComponent2D::SetLimits(const TranslationLimits2D& value)
{
    translationLimits = value;
    translationLimits.Clamp();
    useLimits = 1;
    if (TrackJoint2D* track = Track()) {
        track->SetLimitOn(true);
        track->SetRange(translationLimits.min, translationLimits.max);
    }
}

void SliderJointComponent2D::OnLoaded(LoadMode mode)
{
    AnchoredJointComponent2D::OnLoaded(mode);
    if (!HasAnyLoadBit(mode, LoadMode::FieldsAnimated))
        return;
    // Both switches are remembered first, because SetMotor and SetLimits turn them on. Without the
    // two calls at the end, a slider loaded with its motor off would start driving.
    const bool motorOn = useMotor != 0;
    const bool limitsOn = useLimits != 0;
    SetMotor(motor);
    SetLimits(translationLimits);
    SetUseMotor(motorOn);
    SetUseLimits(limitsOn);
}

int32_t SliderJointComponent2D::GetLimitState() const
{
    const TrackJoint2D* track = Track();
    return track != nullptr ? static_cast<int32_t>(track->limitState) : 0;
}

float SliderJointComponent2D::GetReferenceAngle() const
{
    const TrackJoint2D* track = Track();
    return track != nullptr ? track->restAngle * RadiansToDegrees2D : 0.0f;
}

float SliderJointComponent2D::GetJointTranslation() const
{
    const TrackJoint2D* track = Track();
    if (track == nullptr)
        return 0.0f;
    const Vector2f pA = track->bodyA->transform.Apply(track->anchorA);
    const Vector2f pB = track->bodyB->transform.Apply(track->anchorB);
    // Projecting onto the axis drops any sideways offset: anchors at (1, 0) and (4, 2) with a
    // world axis of (1, 0) give 3.
    return Dot2D(pB - pA, track->bodyA->transform.rotation.Apply(track->axisA));
}

float SliderJointComponent2D::GetJointSpeed() const
{
    const TrackJoint2D* track = Track();
    return track != nullptr ? track->CurrentSpeed() : 0.0f;
}

float SliderJointComponent2D::GetMotorForce(float timeStep) const
{
    const TrackJoint2D* track = Track();
    // The joint takes the inverse step, 50 for a step of 0.02. The lower bound keeps zero,
    // negative and tiny steps out of the division.
    return track != nullptr && timeStep >= SmallestStep ? track->DriveForce(1.0f / timeStep) : 0.0f;
}
