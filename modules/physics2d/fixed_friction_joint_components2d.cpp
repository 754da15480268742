/*
 * Connects two joint components to the engine's glue and brake joints. The component's fields hold
 * the clamped settings; CreateJoint copies them into a spec, and the setters also write them to
 * the live joint if there is one. When animated fields are loaded, OnLoaded passes them through
 * those same setters. The fixed joint also carries its rest angle across destruction and
 * re-creation.
 */
#include "modules/physics2d/fixed_friction_joint_components2d.h"

#include "modules/physics2d/engine/axis_joints2d.h"
#include "modules/physics2d/engine/point_joints2d.h"
#include "objects/native_class_registration.h"

// ---- Fixed --------------------------------------------------------------------------------------

void FixedJointComponent2D::RegisterClass()
{
    RegisterNativeClass<FixedJointComponent2D, AnchoredJointComponent2D>("FixedJointComponent2D",
                                                                         {.flags = ClassFlagFlag2});
}

void FixedJointComponent2D::Reset()
{
    AnchoredJointComponent2D::Reset();
    dampingRatio = 0.0f;
    frequency = 0.0f;
}

void FixedJointComponent2D::CheckConsistency()
{
    AnchoredJointComponent2D::CheckConsistency();
    dampingRatio = ClampUnit2D(dampingRatio);
    frequency = ClampPositive2D(frequency);
}

// Null when there is no joint or it is of another kind; the type test is what makes the
// static_cast valid. Callers must handle null.
GlueJoint2D* FixedJointComponent2D::Glue() const
{
    return joint != nullptr && joint->type == JointKind2D::Glue ? static_cast<GlueJoint2D*>(joint) : nullptr;
}

void FixedJointComponent2D::CreateJoint()
{
    if (!MayCreate())
        return;
    // The rest angle is worked out from both engine bodies, so they must exist before the spec can
    // be filled.
    Body2D* own = OwnEngineBody();
    Body2D* other = OtherEngineBody();
    if (own == nullptr || other == nullptr)
        return;
    GlueSpec2D setup;
    ComputeAnchors(setup.anchorA, setup.anchorB);
    setup.restAngle = restAngle.For(*own, *other);
    setup.frequency = frequency;
    setup.springDamping = dampingRatio;
    CreateEngineJoint(setup);
}

void FixedJointComponent2D::DestroyJoint(bool forgetState)
{
    // The current angle must be read before the base class destroys the joint. Without a glue
    // joint, restAngle is told so and gets 0.
    const GlueJoint2D* glue = Glue();
    restAngle.BeforeDestroy(forgetState, glue != nullptr, glue != nullptr ? glue->restAngle : 0.0f);
    AnchoredJointComponent2D::DestroyJoint(forgetState);
}

void FixedJointComponent2D::OnLoaded(LoadMode mode)
{
    AnchoredJointComponent2D::OnLoaded(mode);
    if (!HasAnyLoadBit(mode, LoadMode::FieldsAnimated))
        return;
    // Animation writes the fields directly, past the setters, so they are clamped again and then
    // pushed to the joint.
    CheckConsistency();
    SetDampingRatio(dampingRatio);
    SetFrequency(frequency);
}

void FixedJointComponent2D::SetDampingRatio(float value)
{
    // The field is stored even without a joint, and CreateJoint picks it up later.
    dampingRatio = ClampUnit2D(value);
    if (GlueJoint2D* glue = Glue())
        glue->springDamping = dampingRatio;
}

void FixedJointComponent2D::SetFrequency(float value)
{
    frequency = ClampPositive2D(value);
    if (GlueJoint2D* glue = Glue())
        glue->frequency = frequency;
}

float FixedJointComponent2D::GetReferenceAngle() const
{
    const GlueJoint2D* glue = Glue();
    // The engine keeps radians, so a rest angle of pi/2 is reported as 90. Without a joint the
    // answer is 0.
    return glue != nullptr ? glue->restAngle * RadiansToDegrees2D : 0.0f;
}

// ---- Friction ---------------------------------------------------------------------------------------

void FrictionJointComponent2D::RegisterClass()
{
    RegisterNativeClass<FrictionJointComponent2D, AnchoredJointComponent2D>("FrictionJointComponent2D",
                                                                            {.flags = ClassFlagFlag2});
}

void FrictionJointComponent2D::Reset()
{
    AnchoredJointComponent2D::Reset();
    maxForce = 1.0f;
    maxTorque = 1.0f;
}

void FrictionJointComponent2D::CheckConsistency()
{
    AnchoredJointComponent2D::CheckConsistency();
    maxForce = ClampPositive2D(maxForce);
    maxTorque = ClampPositive2D(maxTorque);
}

// The same guarded cast as Glue, for the brake kind.
BrakeJoint2D* FrictionJointComponent2D::Brake() const
{
    return joint != nullptr && joint->type == JointKind2D::Brake ? static_cast<BrakeJoint2D*>(joint) : nullptr;
}

void FrictionJointComponent2D::CreateJoint()
{
    if (!MayCreate())
        return;
    // No bodies are fetched here, unlike in the fixed joint, because this spec needs no angle
    // between them.
    BrakeSpec2D setup;
    ComputeAnchors(setup.anchorA, setup.anchorB);
    setup.forceLimit = maxForce;
    setup.torqueLimit = maxTorque;
    CreateEngineJoint(setup);
}

void FrictionJointComponent2D::OnLoaded(LoadMode mode)
{
    AnchoredJointComponent2D::OnLoaded(mode);
    if (!HasAnyLoadBit(mode, LoadMode::FieldsAnimated))
        return;
    // Clamping comes first, so the joint never receives a raw animated value.
    CheckConsistency();
    SetMaxForce(maxForce);
    SetMaxTorque(maxTorque);
}

void FrictionJointComponent2D::SetMaxForce(float value)
{
    maxForce = ClampPositive2D(value);
    // The limit goes through the joint's own setter, whereas the glue settings are written
    // straight to its fields.
    if (BrakeJoint2D* brake = Brake())
        brake->SetForceLimit(maxForce);
}

void FrictionJointComponent2D::SetMaxTorque(float value)
{
    maxTorque = ClampPositive2D(value);
    if (BrakeJoint2D* brake = Brake())
        brake->SetTorqueLimit(maxTorque);
}
