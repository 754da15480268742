/*
 * Turns stored joint settings into live engine joints for two kinds of component. CreateJoint
 * copies the fields into a spec and hands it to CreateEngineJoint; from then on the setters store
 * a value first and pass it to the joint only if one is live, so the fields can be edited with or
 * without a joint. Both kinds reach the joint through a checked cast that gives null when there is
 * nothing to write to. Angles are kept in degrees in the component and in radians in the engine,
 * and are converted at each crossing.
 */
#include "modules/physics2d/relative_target_joint_components2d.h"

#include <cmath>

#include "modules/physics2d/anchored_joint_component2d.h"
#include "modules/physics2d/engine/point_joints2d.h"
#include "objects/entity.h"
#include "objects/native_class_registration.h"
#include "objects/transform/transform.h"

// ---- Relative -----------------------------------------------------------------------------------

void RelativeJointComponent2D::RegisterClass()
{
    RegisterNativeClass<RelativeJointComponent2D, JointComponent2D>("RelativeJointComponent2D",
                                                                    {.flags = ClassFlagFlag2});
}

void RelativeJointComponent2D::Reset()
{
    JointComponent2D::Reset();
    maxForce = JointDefaultForce2D;
    maxTorque = JointDefaultForce2D;
    correctionScale = RelativeDefaultCorrection2D;
    linearOffset = Vector2f();
    angularOffset = 0.0f;
    autoConfigureOffset = 1;
}

// Runs after a read and again when animated fields arrive, as both write the fields without
// passing through the setters. A non-finite angle becomes zero, since a NaN handed to the joint
// would spread into the body's pose.
void RelativeJointComponent2D::CheckConsistency()
{
    JointComponent2D::CheckConsistency();
    maxForce = ClampPositive2D(maxForce);
    maxTorque = ClampPositive2D(maxTorque);
    correctionScale = ClampUnit2D(correctionScale);
    linearOffset = FiniteOrZero2D(linearOffset);
    if (!std::isfinite(angularOffset))
        angularOffset = 0.0f;
}

// The kind test is what makes the static_cast valid. Null covers both no joint and a joint of
// another kind, so callers need this one check only.
OffsetJoint2D* RelativeJointComponent2D::Offset() const
{
    return joint != nullptr && joint->type == JointKind2D::Offset ? static_cast<OffsetJoint2D*>(joint) : nullptr;
}

void RelativeJointComponent2D::CreateJoint()
{
    if (!MayCreate())
        return;
    Body2D* own = OwnEngineBody();
    Body2D* other = OtherEngineBody();
    if (own == nullptr || other == nullptr)
        return;
    // Once anchorsFrozen is set, the stored offsets are used as they stand, so creating the joint
    // again does not take the bodies' momentary poses as the new goal.
    if (autoConfigureOffset != 0 && !anchorsFrozen) {
        // The offset is expressed in the own body's frame. With the own body at (1, 0) turned by
        // 90 degrees and the other at (1, 2), the world difference (0, 2) becomes (2, 0).
        linearOffset = own->transform.rotation.ApplyInverse(other->transform.position - own->transform.position);
        // A difference of 1 radian between the two bodies is stored as about 57.3 degrees.
        angularOffset = (other->sweep.a - own->sweep.a) * RadiansToDegrees2D;
    }
    OffsetSpec2D setup;
    setup.targetOffset = linearOffset;
    setup.targetAngle = angularOffset * DegreesToRadians2D;
    setup.forceLimit = maxForce;
    setup.torqueLimit = maxTorque;
    setup.correction = correctionScale;
    CreateEngineJoint(setup);
}

void RelativeJointComponent2D::SetMaxForce(float value)
{
    maxForce = ClampPositive2D(value);
    if (OffsetJoint2D* offset = Offset())
        offset->SetForceLimit(maxForce);
}

void RelativeJointComponent2D::SetMaxTorque(float value)
{
    maxTorque = ClampPositive2D(value);
    if (OffsetJoint2D* offset = Offset())
        offset->SetTorqueLimit(maxTorque);
}

void RelativeJointComponent2D::SetCorrectionScale(float value)
{
    correctionScale = ClampUnit2D(value);
    if (OffsetJoint2D* offset = Offset())
        offset->SetCorrection(correctionScale);
}

void RelativeJointComponent2D::SetLinearOffset(const Vector2f& value)
{
    linearOffset = value;
    if (OffsetJoint2D* offset = Offset())
        offset->SetTargetOffset(linearOffset);
}

void RelativeJointComponent2D::SetAngularOffset(float degrees)
{
    angularOffset = degrees;
    if (OffsetJoint2D* offset = Offset())
        offset->SetTargetAngle(angularOffset * DegreesToRadians2D);
}

// While a joint lives its own value is returned; the stored field answers only when there is none.
Vector2f RelativeJointComponent2D::GetLinearOffset() const
{
    const OffsetJoint2D* offset = Offset();
    return offset != nullptr ? offset->TargetOffset() : linearOffset;
}

float RelativeJointComponent2D::GetAngularOffset() const
{
    const OffsetJoint2D* offset = Offset();
    return offset != nullptr ? offset->TargetAngle() * RadiansToDegrees2D : angularOffset;
}

// Solves the offset relation for the own body: its angle is the other's angle less the target
// angle, and its position is the other's position less the offset turned by that angle. With the
// other body at (5, 0), both angles zero and an offset of (2, 0), the result is (3, 0).
Vector2f RelativeJointComponent2D::GetTarget() const
{
    const OffsetJoint2D* offset = Offset();
    if (offset == nullptr)
        return Vector2f();
    const Body2D* other = offset->bodyB;
    const Rotation2D turn(other->sweep.a - offset->TargetAngle());
    const Vector2f back = turn.Apply(Vector2f(-offset->TargetOffset().x, -offset->TargetOffset().y));
    return other->transform.position + back;
}

void RelativeJointComponent2D::OnLoaded(LoadMode mode)
{
    JointComponent2D::OnLoaded(mode);
    // Only animated fields need pushing into a joint that already exists; any other load mode ends
    // here after the base class has done its part.
    if (!HasAnyLoadBit(mode, LoadMode::FieldsAnimated))
        return;
    CheckConsistency();
    if (OffsetJoint2D* offset = Offset()) {
        offset->SetForceLimit(maxForce);
        offset->SetTorqueLimit(maxTorque);
        offset->SetCorrection(correctionScale);
        offset->SetTargetOffset(linearOffset);
        offset->SetTargetAngle(angularOffset * DegreesToRadians2D);
    }
}

// ---- Target -----------------------------------------------------------------------------------------

void TargetJointComponent2D::RegisterClass()
{
    RegisterNativeClass<TargetJointComponent2D, JointComponent2D>("TargetJointComponent2D", {.flags = ClassFlagFlag2});
}

void TargetJointComponent2D::Reset()
{
    JointComponent2D::Reset();
    enableCollision = 1;
    anchor = Vector2f();
    target = Vector2f();
    maxForce = JointDefaultForce2D;
    dampingRatio = 1.0f;
    frequency = TargetDefaultFrequency2D;
    autoConfigureTarget = 1;
}

// A missing entity or transform leaves the target at the zero set by Reset. The z coordinate is
// dropped.
void TargetJointComponent2D::AfterReset()
{
    JointComponent2D::AfterReset();
    Entity* entity = GetEntity();
    if (Transform* transform = entity != nullptr ? entity->GetTransform() : nullptr) {
        const Vector3f position = transform->GetPosition();
        target = Vector2f(position.x, position.y);
    }
}

void TargetJointComponent2D::OnLoaded(LoadMode mode)
{
    JointComponent2D::OnLoaded(mode);
    if (!HasAnyLoadBit(mode, LoadMode::FieldsAnimated))
        return;
    CheckConsistency();
    if (DragJoint2D* drag = Drag()) {
        drag->SetTargetPoint(target);
        drag->SetForceLimit(maxForce);
        drag->SetSpringDamping(dampingRatio);
        drag->SetSpringFrequency(frequency);
    }
}

// Whatever was read, the connected body is cleared and collision is switched on, because this
// joint ties the body to the ground and has no second component to name.
void TargetJointComponent2D::CheckConsistency()
{
    JointComponent2D::CheckConsistency();
    connectedBody = ObjectRef{};
    enableCollision = 1;
    anchor = FiniteOrZero2D(anchor);
    target = FiniteOrZero2D(target);
    maxForce = ClampPositive2D(maxForce);
    dampingRatio = ClampUnit2D(dampingRatio);
    frequency = ClampPositive2D(frequency);
}

DragJoint2D* TargetJointComponent2D::Drag() const
{
    return joint != nullptr && joint->type == JointKind2D::Drag ? static_cast<DragJoint2D*>(joint) : nullptr;
}

void TargetJointComponent2D::CreateJoint()
{
    if (!MayCreate())
        return;
    // Both values are forced again here, so the spec is built under the same rule even if the
    // fields changed after the last consistency check.
    connectedBody = ObjectRef{};
    enableCollision = 1;
    // With automatic configuration on and the anchors not frozen, this replaces a target set
    // earlier through SetTarget.
    if (autoConfigureTarget != 0 && !anchorsFrozen) {
        if (Transform* transform = GetEntity()->GetTransform()) {
            const Vector3f position = transform->GetPosition();
            target = Vector2f(position.x, position.y);
        }
    }
    const Vector2f scale = LossyScale2D(this);
    DragSpec2D setup;
    setup.targetPoint = target;
    // The anchor goes in as anchorB because the own body is the joint's second one. It is stored
    // unscaled: an anchor of (1, 0.5) under a scale of (2, 2) becomes (2, 1).
    setup.anchorB = Vector2f(anchor.x * scale.x, anchor.y * scale.y);
    setup.forceLimit = maxForce;
    setup.frequency = frequency;
    setup.springDamping = dampingRatio;
    CreateEngineJoint(setup);
}

void TargetJointComponent2D::SetAnchor(const Vector2f& value)
{
    anchor = value;
    // The scaled anchor is fixed in the spec at creation, so a live joint has to be built anew to
    // take the change.
    if (joint != nullptr)
        Recreate(false);
}

void TargetJointComponent2D::SetTarget(const Vector2f& value)
{
    target = value;
    if (DragJoint2D* drag = Drag())
        drag->SetTargetPoint(target);
}

void TargetJointComponent2D::SetMaxForce(float value)
{
    maxForce = ClampPositive2D(value);
    if (DragJoint2D* drag = Drag())
        drag->SetForceLimit(maxForce);
}

void TargetJointComponent2D::SetDampingRatio(float value)
{
    dampingRatio = ClampUnit2D(value);
    if (DragJoint2D* drag = Drag())
        drag->SetSpringDamping(dampingRatio);
}

void TargetJointComponent2D::SetFrequency(float value)
{
    frequency = ClampPositive2D(value);
    if (DragJoint2D* drag = Drag())
        drag->SetSpringFrequency(frequency);
}
