/*
 * Keeps a shape posed at a center given in the transform's local space, turned by an extra
 * direction rotation. A new center and a transform change both end in OnTransformChanged, which
 * checks the body, then the size, then the placement.
 */
#include "modules/physics3d/primitive_collider.h"

#include "objects/entity.h"
#include "objects/transform/transform.h"
#include "render/renderers/renderer_bounds.h"

void PrimitiveCollider::SetCenter(const Vector3f& value)
{
    if (value == center)
        return;
    center = value;
    // Scale is not among the bits, so the shape is placed again without OnScaleChanged.
    if (shape != nullptr)
        OnTransformChanged(TransformBits::Position | TransformBits::Rotation | TransformBits::Forced);
}

Vector3f PrimitiveCollider::GetWorldCenter() const
{
    Transform* transform = GetOwnTransform();
    return transform != nullptr ? transform->TransformPoint(center) : center;
}

void PrimitiveCollider::GetShapePose(Transform& transform, Vector3f& position, Quaternionf& rotation) const
{
    position = transform.TransformPoint(center);
    // The direction rotation acts first, in local space; swapping the factors would turn it about
    // world axes.
    rotation = transform.GetRotation() * GetDirectionRotation();
}

void PrimitiveCollider::UpdateStaticPose()
{
    Transform* transform = GetOwnTransform();
    if (transform == nullptr)
        return;
    SetStaticPoseAtCenter(GetWorldCenter(), transform->GetRotation() * GetDirectionRotation());
}

void PrimitiveCollider::OnTransformChanged(uint32_t bits)
{
    // Runs even while there is no shape.
    CheckBodyChanged(bits);
    if (shape == nullptr)
        return;
    if ((bits & TransformBits::Scale) != 0)
        OnScaleChanged();
    PlaceOnBody(bits);
}

Vector3f PrimitiveCollider::ScaleTimes(const Vector3f& multiplier) const
{
    const Vector3f scale = GetLossyScale();
    // Per axis: scale (2, 1, 3) with multiplier (1, 0, 1) gives (2, 0, 3).
    return Vector3f{scale.x * multiplier.x, scale.y * multiplier.y, scale.z * multiplier.z};
}

bool PrimitiveCollider::GetRendererBounds(Vector3f& boundsCenter, Vector3f& boundsExtents) const
{
    Entity* entity = GetEntity();
    AABB bounds;
    // On failure both outputs keep the caller's values.
    if (entity == nullptr || !GetRendererBoundsForObject(*entity, bounds))
        return false;
    boundsCenter = bounds.center;
    boundsExtents = bounds.extents;
    return true;
}
