/*
 * Builds the engine's suspension joint from stored anchors, spring and motor values, and keeps the
 * two in step afterwards. Motor changes go straight to a live joint, while a suspension change
 * rebuilds it. With no joint the setters only store, and the next creation picks the values up.
 * Angles and motor speed are held in degrees and converted wherever they enter the engine.
 */
#include "modules/physics2d/wheel_joint_component2d.h"

#include <cmath>

#include "modules/physics2d/engine/axis_joints2d.h"
#include "modules/physics2d/rigid_body2d.h"
#include "objects/entity.h"
#include "objects/native_class_registration.h"

namespace {

// Lower bound on the time step, which GetMotorTorque divides by.
constexpr float SmallestStep = 0.000001f;

}  // namespace

void WheelJointComponent2D::RegisterClass()
{
    RegisterNativeClass<WheelJointComponent2D, AnchoredJointComponent2D>("WheelJointComponent2D",
                                                                         {.flags = ClassFlagFlag2});
}

WheelJointComponent2D::WheelJointComponent2D(MemoryLabel label, CreateMode mode) : AnchoredJointComponent2D(label, mode) {}

void WheelJointComponent2D::Reset()
{
    AnchoredJointComponent2D::Reset();
    suspension = SuspensionSettings2D{};
    motor = MotorSettings2D{};
    useMotor = 0;
}

void WheelJointComponent2D::CheckConsistency()
{
    AnchoredJointComponent2D::CheckConsistency();
    suspension.Clamp();
    motor.Clamp();
}

SuspensionJoint2D* WheelJointComponent2D::Suspension() const
{
    // The kind is checked before the cast, so callers need to handle only a null result.
    return joint != nullptr && joint->type == JointKind2D::Suspension ? static_cast<SuspensionJoint2D*>(joint) : nullptr;
}

void WheelJointComponent2D::CreateJoint()
{
    RigidBody2D* connected = GetConnectedRigidBody();
    Entity* entity = GetEntity();
    // Both entities have to be active; otherwise the method returns with no joint made.
    if (connected == nullptr || connected->GetEntity() == nullptr || !connected->GetEntity()->IsActive() ||
        entity == nullptr || !entity->IsActive())
        return;
    SuspensionSpec2D setup;
    const Vector2f scaleA = LossyScale2D(this);
    const Vector2f scaleB = LossyScale2D(connected);
    setup.anchorA = Vector2f(anchor.x * scaleA.x, anchor.y * scaleA.y);
    setup.anchorB = Vector2f(connectedAnchor.x * scaleB.x, connectedAnchor.y * scaleB.y);
    const float radians = suspension.angle * DegreesToRadians2D;
    // An angle of 0 gives the axis (1, 0), and 90 gives (0, 1).
    setup.axisA = Vector2f(std::cos(radians), std::sin(radians));
    setup.driveOn = useMotor != 0;
    setup.driveTorqueLimit = motor.maxMotorTorque;
    // A motor speed of 360 degrees per second becomes about 6.28 radians.
    setup.driveSpeed = motor.motorSpeed * DegreesToRadians2D;
    setup.frequency = suspension.frequency;
    setup.springDamping = suspension.dampingRatio;
    CreateEngineJoint(setup);
}

void WheelJointComponent2D::SetSuspension(const SuspensionSettings2D& value)
{
    suspension = value;
    suspension.Clamp();
    // Without a joint there is nothing to rebuild, and this setter does not try to create one.
    if (joint != nullptr)
        Recreate(false);
}

void WheelJointComponent2D::SetUseMotor(bool on)
{
    useMotor = on ? 1 : 0;
    if (SuspensionJoint2D* wheel = Suspension())
        wheel->SetDriveOn(on);
}

void WheelJointComponent2D::SetMotor(const MotorSettings2D& value)
{
    motor = value;
    useMotor = 1;
    if (SuspensionJoint2D* wheel = Suspension()) {
        wheel->SetDriveOn(true);
        wheel->SetDriveSpeed(motor.motorSpeed * DegreesToRadians2D);
        wheel->SetDriveTorqueLimit(motor.maxMotorTorque);
    }
}

void WheelJointComponent2D::OnLoaded(LoadMode mode)
{
    AnchoredJointComponent2D::OnLoaded(mode);
    if (!HasAnyLoadBit(mode, LoadMode::FieldsAnimated))
        return;
    // SetMotor switches the motor on, so the flag is saved first and put back afterwards; without
    // this, animating any field would start a motor that was off.
    const bool motorOn = useMotor != 0;
    motor.Clamp();
    SetMotor(motor);
    SetUseMotor(motorOn);
}

float WheelJointComponent2D::GetJointTranslation() const
{
    const SuspensionJoint2D* wheel = Suspension();
    return wheel != nullptr ? wheel->CurrentTranslation() : 0.0f;
}

float WheelJointComponent2D::GetMotorTorque(float timeStep) const
{
    const SuspensionJoint2D* wheel = Suspension();
    // The engine takes the inverse step: 0.02 is passed as 50. Zero, negative and NaN steps fail
    // the comparison and give zero.
    return wheel != nullptr && timeStep >= SmallestStep ? wheel->DriveTorque(1.0f / timeStep) : 0.0f;
}
