/*
 * Turns the distance and spring components' fields into engine joints and keeps live joints in
 * step with later changes. CreateJoint computes the anchors, may measure the distance between
 * them, and passes a filled spec to CreateEngineJoint. The setters clamp into the field first and
 * then write the live joint, if there is one, so the field holds the value for the next creation.
 * The distance component can be backed by two engine kinds and has to recreate its joint to change
 * between them; the spring component uses the length kind only.
 */
#include "modules/physics2d/distance_joint_components2d.h"

#include "modules/physics2d/engine/point_joints2d.h"
#include "objects/native_class_registration.h"

// ---- Distance -----------------------------------------------------------------------------------

void DistanceJointComponent2D::RegisterClass()
{
    RegisterNativeClass<DistanceJointComponent2D, AnchoredJointComponent2D>("DistanceJointComponent2D",
                                                                            {.flags = ClassFlagFlag2});
}

DistanceJointComponent2D::DistanceJointComponent2D(MemoryLabel label, CreateMode mode)
    : AnchoredJointComponent2D(label, mode)
{
    // An inherited member cannot stand in this constructor's initializer list, so it is set here,
    // after the base constructor has run.
    autoConfigureConnectedAnchor = 0;
}

void DistanceJointComponent2D::Reset()
{
    AnchoredJointComponent2D::Reset();
    // Set after the base Reset, so that whatever the base assigns to this field does not last.
    autoConfigureConnectedAnchor = 0;
    distance = 1.0f;
    maxDistanceOnly = 0;
    autoConfigureDistance = 1;
}

void DistanceJointComponent2D::CheckConsistency()
{
    AnchoredJointComponent2D::CheckConsistency();
    distance = ClampDistance2D(distance);
}

void DistanceJointComponent2D::OnLoaded(LoadMode mode)
{
    AnchoredJointComponent2D::OnLoaded(mode);
    // Without a joint there is nothing to update; the fields wait for CreateJoint.
    if (!HasAnyLoadBit(mode, LoadMode::FieldsAnimated) || joint == nullptr)
        return;
    // Clamped before the branch below, since CreateJoint passes on the stored distance as it is
    // when it does not measure one.
    CheckConsistency();
    // An animated maximum-only switch needs the other engine kind.
    const JointKind2D kind = maxDistanceOnly != 0 ? JointKind2D::Tether : JointKind2D::Length;
    // If maxDistanceOnly became 1 while a length joint is live, the kinds differ and the joint is
    // recreated; otherwise the distance is written in place.
    if (joint->type != kind)
        Recreate(false);
    else
        SetDistance(distance);
}

void DistanceJointComponent2D::CreateJoint()
{
    if (!MayCreate())
        return;
    Vector2f anchorA;
    Vector2f anchorB;
    ComputeAnchors(anchorA, anchorB);
    // The measured value replaces the field, so GetDistance reports it afterwards: a stored 1
    // becomes 5 for anchors measured 5 apart. With anchorsFrozen set, the stored distance is kept
    // even when auto-configuring.
    if (autoConfigureDistance != 0 && !anchorsFrozen)
        distance = ClampDistance2D(GetAnchorDistance(anchorA, anchorB));
    if (maxDistanceOnly != 0) {
        TetherSpec2D setup;
        setup.anchorA = anchorA;
        setup.anchorB = anchorB;
        setup.tetherLength = distance;
        CreateEngineJoint(setup);
    } else {
        LengthSpec2D setup;
        setup.anchorA = anchorA;
        setup.anchorB = anchorB;
        setup.length = distance;
        // Frequency 0 asks the length joint for a rigid link; the spring component fills the same
        // spec with its own frequency.
        setup.frequency = 0.0f;
        setup.springDamping = 1.0f;
        CreateEngineJoint(setup);
    }
}

void DistanceJointComponent2D::SetDistance(float value)
{
    // With no live joint the value stays in the field, but a later CreateJoint that measures the
    // distance overwrites it.
    distance = ClampDistance2D(value);
    if (joint == nullptr)
        return;
    // The casts are unchecked, so the engine type decides which one is valid and which member
    // takes the distance.
    if (joint->type == JointKind2D::Tether)
        static_cast<TetherJoint2D*>(joint)->tetherLength = distance;
    else if (joint->type == JointKind2D::Length)
        static_cast<LengthJoint2D*>(joint)->length = distance;
}

void DistanceJointComponent2D::SetMaxDistanceOnly(bool on)
{
    const uint8_t value = on ? 1 : 0;
    const bool changed = value != maxDistanceOnly;
    // Stored before Recreate, because CreateJoint reads this field to choose the engine kind.
    // Setting the same value again leaves the live joint alone.
    maxDistanceOnly = value;
    if (changed && joint != nullptr)
        Recreate(false);
}

// ---- Spring ---------------------------------------------------------------------------------------

void SpringJointComponent2D::RegisterClass()
{
    RegisterNativeClass<SpringJointComponent2D, AnchoredJointComponent2D>("SpringJointComponent2D",
                                                                          {.flags = ClassFlagFlag2});
}

SpringJointComponent2D::SpringJointComponent2D(MemoryLabel label, CreateMode mode) : AnchoredJointComponent2D(label, mode)
{
    autoConfigureConnectedAnchor = 0;
}

void SpringJointComponent2D::Reset()
{
    AnchoredJointComponent2D::Reset();
    autoConfigureConnectedAnchor = 0;
    distance = 1.0f;
    dampingRatio = 0.0f;
    frequency = 1.0f;
    autoConfigureDistance = 1;
}

void SpringJointComponent2D::CheckConsistency()
{
    AnchoredJointComponent2D::CheckConsistency();
    distance = ClampDistance2D(distance);
    dampingRatio = ClampUnit2D(dampingRatio);
    frequency = ClampPositive2D(frequency);
}

void SpringJointComponent2D::OnLoaded(LoadMode mode)
{
    AnchoredJointComponent2D::OnLoaded(mode);
    if (!HasAnyLoadBit(mode, LoadMode::FieldsAnimated))
        return;
    CheckConsistency();
    // No test for a joint is needed here: each setter stores its clamped value and skips the
    // engine part when LengthOf finds none. The kind never changes, so nothing is recreated.
    SetDistance(distance);
    SetDampingRatio(dampingRatio);
    SetFrequency(frequency);
}

void SpringJointComponent2D::CreateJoint()
{
    if (!MayCreate())
        return;
    LengthSpec2D setup;
    ComputeAnchors(setup.anchorA, setup.anchorB);
    // The same rule as in the distance component: measure only while the anchors are not frozen,
    // and keep the result in the field.
    if (autoConfigureDistance != 0 && !anchorsFrozen)
        distance = ClampDistance2D(GetAnchorDistance(setup.anchorA, setup.anchorB));
    setup.length = distance;
    setup.frequency = frequency;
    setup.springDamping = dampingRatio;
    CreateEngineJoint(setup);
}

namespace {

// Returns null both for no joint and for a joint of another kind, so a single test in each setter
// covers the two cases before the downcast.
LengthJoint2D* LengthOf(JointConstraint2D* joint)
{
    return joint != nullptr && joint->type == JointKind2D::Length ? static_cast<LengthJoint2D*>(joint) : nullptr;
}

}  // namespace

void SpringJointComponent2D::SetDistance(float value)
{
    distance = ClampDistance2D(value);
    if (LengthJoint2D* length = LengthOf(joint))
        length->length = distance;
}

void SpringJointComponent2D::SetDampingRatio(float value)
{
    dampingRatio = ClampUnit2D(value);
    if (LengthJoint2D* length = LengthOf(joint))
        length->springDamping = dampingRatio;
}

void SpringJointComponent2D::SetFrequency(float value)
{
    // Frequency, like distance and damping, is changed on the live joint without recreating it.
    frequency = ClampPositive2D(value);
    if (LengthJoint2D* length = LengthOf(joint))
        length->frequency = frequency;
}
