/*
 * Keeps the settings of a hinge and mirrors them into the engine's pivot joint while one exists.
 * CreateJoint copies the stored values into a spec, turning degrees into radians, and the base
 * makes the joint from it. After that each setter writes its field first and then the live pivot,
 * reached through Pivot. The angle, speed, torque and limit state are read from the pivot on
 * request.
 */
#include "modules/physics2d/hinge_joint_component2d.h"

#include <algorithm>

#include "modules/physics2d/engine/axis_joints2d.h"
#include "objects/native_class_registration.h"

namespace {

// Below this a motor-torque query's step counts as zero.
constexpr float SmallestStep = 0.000001f;

}  // namespace

void HingeJointComponent2D::RegisterClass()
{
    RegisterNativeClass<HingeJointComponent2D, AnchoredJointComponent2D>("HingeJointComponent2D",
                                                                         {.flags = ClassFlagFlag2});
}

HingeJointComponent2D::HingeJointComponent2D(MemoryLabel label, CreateMode mode) : AnchoredJointComponent2D(label, mode) {}

void HingeJointComponent2D::Reset()
{
    AnchoredJointComponent2D::Reset();
    motor = MotorSettings2D{};
    limits = AngleLimits2D{};
    useMotor = 0;
    useLimits = 0;
}

void HingeJointComponent2D::CheckConsistency()
{
    AnchoredJointComponent2D::CheckConsistency();
    motor.Clamp();
    // Each limit is clamped alone; a reversed pair stays reversed.
    limits.min = ClampSigned2D(limits.min);
    limits.max = ClampSigned2D(limits.max);
}

// Null covers both no joint and a joint of another kind, so callers need one test, and settings
// made without a pivot are just stored.
PivotJoint2D* HingeJointComponent2D::Pivot() const
{
    return joint != nullptr && joint->type == JointKind2D::Pivot ? static_cast<PivotJoint2D*>(joint) : nullptr;
}

void HingeJointComponent2D::CreateJoint()
{
    // Asked first because the two body calls below create missing engine bodies, which an inactive
    // entity should not cause.
    if (!MayCreate())
        return;
    Body2D* own = OwnEngineBody();
    Body2D* other = OtherEngineBody();
    if (own == nullptr || other == nullptr)
        return;
    PivotSpec2D setup;
    setup.limitOn = useLimits != 0;
    // Sorted on the way to the engine only: stored limits of 90 and -45 arrive as about -0.785 and
    // 1.571.
    setup.minAngle = std::min(limits.min, limits.max) * DegreesToRadians2D;
    setup.maxAngle = std::max(limits.min, limits.max) * DegreesToRadians2D;
    setup.driveOn = useMotor != 0;
    setup.driveSpeed = motor.motorSpeed * DegreesToRadians2D;
    setup.driveTorqueLimit = motor.maxMotorTorque;
    setup.restAngle = restAngle.For(*own, *other);
    ComputeAnchors(setup.anchorA, setup.anchorB);
    CreateEngineJoint(setup);
}

void HingeJointComponent2D::DestroyJoint(bool forgetState)
{
    const PivotJoint2D* pivot = Pivot();
    // Has to come before the base call, which destroys the joint and with it the rest angle read
    // here.
    restAngle.BeforeDestroy(forgetState, pivot != nullptr, pivot != nullptr ? pivot->restAngle : 0.0f);
    AnchoredJointComponent2D::DestroyJoint(forgetState);
}

void HingeJointComponent2D::SetUseMotor(bool on)
{
    useMotor = on ? 1 : 0;
    if (PivotJoint2D* pivot = Pivot())
        pivot->SetDriveOn(on);
}

void HingeJointComponent2D::SetUseLimits(bool on)
{
    useLimits = on ? 1 : 0;
    if (PivotJoint2D* pivot = Pivot())
        pivot->SetLimitOn(on);
}

void HingeJointComponent2D::SetMotor(const MotorSettings2D& value)
{
    motor = value;
    motor.Clamp();
    useMotor = 1;
    if (PivotJoint2D* pivot = Pivot()) {
        pivot->SetDriveOn(true);
        pivot->SetDriveSpeed(motor.motorSpeed * DegreesToRadians2D);
        pivot->SetDriveTorqueLimit(motor.maxMotorTorque);
    }
}

void HingeJointComponent2D::SetLimits(const AngleLimits2D& value)
{
    limits.min = ClampSigned2D(value.min);
    limits.max = ClampSigned2D(value.max);
    useLimits = 1;
    if (PivotJoint2D* pivot = Pivot()) {
        pivot->SetLimitOn(true);
        pivot->SetRange(std::min(limits.min, limits.max) * DegreesToRadians2D,
                        std::max(limits.min, limits.max) * DegreesToRadians2D);
    }
}

void HingeJointComponent2D::OnLoaded(LoadMode mode)
{
    AnchoredJointComponent2D::OnLoaded(mode);
    if (!HasAnyLoadBit(mode, LoadMode::FieldsAnimated))
        return;
    // SetMotor and SetLimits switch their features on, so the loaded flags are kept aside and put
    // back last. A loaded useMotor of 0 becomes 1 in SetMotor and 0 again in SetUseMotor.
    const bool motorOn = useMotor != 0;
    const bool limitsOn = useLimits != 0;
    SetMotor(motor);
    SetLimits(limits);
    SetUseMotor(motorOn);
    SetUseLimits(limitsOn);
}

int32_t HingeJointComponent2D::GetLimitState() const
{
    const PivotJoint2D* pivot = Pivot();
    return pivot != nullptr ? static_cast<int32_t>(pivot->limitState) : 0;
}

float HingeJointComponent2D::GetReferenceAngle() const
{
    const PivotJoint2D* pivot = Pivot();
    return pivot != nullptr ? pivot->restAngle * RadiansToDegrees2D : 0.0f;
}

float HingeJointComponent2D::GetJointAngle() const
{
    const PivotJoint2D* pivot = Pivot();
    return pivot != nullptr ? pivot->CurrentAngle() * RadiansToDegrees2D : 0.0f;
}

float HingeJointComponent2D::GetJointSpeed() const
{
    const PivotJoint2D* pivot = Pivot();
    return pivot != nullptr ? pivot->CurrentSpeed() * RadiansToDegrees2D : 0.0f;
}

float HingeJointComponent2D::GetMotorTorque(float timeStep) const
{
    const PivotJoint2D* pivot = Pivot();
    // A step of 0.02 passes on a rate of 50; a NaN, negative or tiny step gives zero and skips the
    // division.
    return pivot != nullptr && timeStep >= SmallestStep ? pivot->DriveTorque(1.0f / timeStep) : 0.0f;
}
