/*
 * Holds the two anchor points of a 2D joint and works out the values the engine is given for them.
 * The setters store a value and re-create the joint only if it is live, so a change made earlier
 * waits for the next creation. ComputeAnchors scales both anchors and, under auto-configuration,
 * also rewrites the stored connected anchor; GetAnchorDistance then measures between such scaled
 * anchors in the world.
 */
#include "modules/physics2d/anchored_joint_component2d.h"

#include <cmath>

#include "modules/physics2d/engine/body2d.h"
#include "modules/physics2d/physics2d_world.h"
#include "modules/physics2d/rigid_body2d.h"
#include "objects/entity.h"
#include "objects/native_class_registration.h"
#include "objects/transform/transform.h"

Vector2f FiniteOrZero2D(const Vector2f& value)
{
    return std::isfinite(value.x) && std::isfinite(value.y) ? value : Vector2f();
}

Vector2f LossyScale2D(const Component* component)
{
    Entity* entity = component != nullptr ? component->GetEntity() : nullptr;
    Transform* transform = entity != nullptr ? entity->GetTransform() : nullptr;
    // Without a transform the scale is one, so multiplying by it leaves an anchor unchanged.
    if (transform == nullptr)
        return Vector2f(1.0f, 1.0f);
    const Vector3f scale = transform->GetWorldScaleDiagonal();
    return Vector2f(scale.x, scale.y);
}

void AnchoredJointComponent2D::RegisterClass()
{
    RegisterAbstractClass<AnchoredJointComponent2D, JointComponent2D>("AnchoredJointComponent2D");
}

void AnchoredJointComponent2D::Reset()
{
    JointComponent2D::Reset();
    anchor = Vector2f();
    connectedAnchor = Vector2f();
    autoConfigureConnectedAnchor = 1;
}

void AnchoredJointComponent2D::CheckConsistency()
{
    JointComponent2D::CheckConsistency();
    anchor = FiniteOrZero2D(anchor);
    connectedAnchor = FiniteOrZero2D(connectedAnchor);
}

void AnchoredJointComponent2D::SetAnchor(const Vector2f& value)
{
    anchor = value;
    if (joint != nullptr)
        Recreate(false);
}

void AnchoredJointComponent2D::SetConnectedAnchor(const Vector2f& value)
{
    connectedAnchor = value;
    if (joint != nullptr)
        Recreate(false);
}

void AnchoredJointComponent2D::SetAutoConfigureConnectedAnchor(bool on)
{
    autoConfigureConnectedAnchor = on ? 1 : 0;
    if (joint != nullptr)
        Recreate(false);
}

void AnchoredJointComponent2D::ComputeAnchors(Vector2f& anchorA, Vector2f& anchorB)
{
    const Vector2f scaleA = LossyScale2D(this);
    anchorA = Vector2f(anchor.x * scaleA.x, anchor.y * scaleA.y);
    RigidBody2D* connected = GetConnectedRigidBody();
    const Vector2f scaleB = connected != nullptr ? LossyScale2D(connected) : Vector2f(1.0f, 1.0f);
    const Vector2f stored(connectedAnchor.x * scaleB.x, connectedAnchor.y * scaleB.y);
    Body2D* own = OwnEngineBody();
    // The stored value is used as it is when auto-configuration is off, when the anchors are
    // frozen, or when there is no own engine body to place the anchor with.
    if (autoConfigureConnectedAnchor == 0 || anchorsFrozen || own == nullptr) {
        anchorB = stored;
        return;
    }
    const Vector2f world = own->transform.Apply(anchorA);
    if (connected == nullptr) {
        connectedAnchor = world;
        anchorB = world;
        return;
    }
    Body2D* other = OtherEngineBody();
    // The world point is carried into the other body's space, so both anchors coincide in the
    // world at this moment.
    const Vector2f local = other != nullptr ? other->transform.ApplyInverse(world) : world;
    anchorB = local;
    // Only the stored value needs the division; anchorB is already set. With local (4, 6) and
    // scale (2, 3) the stored anchor becomes (2, 2), which the scaling above turns back into (4,
    // 6).
    const bool unscalable = !(std::isfinite(scaleB.x) && std::isfinite(scaleB.y)) || scaleB.x == 0.0f || scaleB.y == 0.0f;
    if (!unscalable)
        connectedAnchor = Vector2f(local.x / scaleB.x, local.y / scaleB.y);
}

float AnchoredJointComponent2D::GetAnchorDistance(const Vector2f& anchorA, const Vector2f& anchorB) const
{
    const Body2D* own = OwnEngineBody();
    const Body2D* other = OtherEngineBody();
    // A missing body also gives 0, so the result alone does not tell it from anchors that
    // coincide.
    if (own == nullptr || other == nullptr)
        return 0.0f;
    return Length2D(other->transform.Apply(anchorB) - own->transform.Apply(anchorA));
}
