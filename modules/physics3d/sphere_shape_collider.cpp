/*
 * Builds a sphere geometry from the local radius and the scale, and keeps the SDK shape in step
 * with it. MakeGeometry is the single source of that geometry: Create attaches a new shape with
 * it, while scale and radius changes put it into the existing shape. Without a shape a new radius
 * is just stored, and the next Create reads it.
 */
#include "modules/physics3d/sphere_shape_collider.h"

#include <algorithm>
#include <cmath>

#include "modules/physics3d/physics_constants.h"
#include "objects/native_class_registration.h"

void SphereShapeCollider::RegisterClass()
{
    RegisterNativeClass<SphereShapeCollider, Collider>("SphereCollider", {.flags = 256});
}

void SphereShapeCollider::Reset()
{
    radius = Physics3DConstants::DefaultRadius;
    center = Vector3f{0.0f, 0.0f, 0.0f};
}

float SphereShapeCollider::GetScaledRadius(const Vector3f& multiplier) const
{
    // Absolute values make a mirrored scale count by its size: if ScaleTimes gives (2, -3, 1), a
    // radius of 0.5 becomes 1.5. Terrain trees pass their width and height scales as the
    // multiplier.
    const Vector3f s = ScaleTimes(multiplier);
    float largest = std::fabs(s.x);
    if (std::fabs(s.y) > largest)
        largest = std::fabs(s.y);
    if (std::fabs(s.z) > largest)
        largest = std::fabs(s.z);
    const float r = std::fabs(radius * largest);
    // NaN fails the comparison and becomes the minimum as well.
    return r >= Physics3DConstants::MinExtent ? r : Physics3DConstants::MinExtent;
}

PhysicsSdk::Geometry SphereShapeCollider::MakeGeometry() const
{
    PhysicsSdk::Geometry geometry;
    geometry.kind = PhysicsSdk::GeometryKind::Sphere;
    geometry.radius = GetScaledRadius(Vector3f{1.0f, 1.0f, 1.0f});
    return geometry;
}

void SphereShapeCollider::Create(const RigidBody3D* excludedBody)
{
    if (shape != nullptr)
        ReleaseShape();
    AttachShape(MakeGeometry(), excludedBody);
}

void SphereShapeCollider::OnScaleChanged()
{
    if (shape != nullptr)
        PhysicsSdk::SetGeometry(shape, MakeGeometry());
}

void SphereShapeCollider::SetRadius(float value)
{
    if (value == radius)
        return;
    radius = value;
    if (shape == nullptr)
        return;
    PhysicsSdk::SetGeometry(shape, MakeGeometry());
    UpdateBodyMass();
}

void SphereShapeCollider::GetBounds(Vector3f& outCenter, Vector3f& extents) const
{
    if (shape == nullptr) {
        Collider::GetBounds(outCenter, extents);
        return;
    }
    const float r = GetScaledRadius(Vector3f{1.0f, 1.0f, 1.0f});
    outCenter = GetWorldCenter();
    extents = Vector3f{r, r, r};
}

void SphereShapeCollider::OnLoaded(LoadMode mode)
{
    if (shape != nullptr) {
        const float stored = radius;
        // NaN equals nothing, so SetRadius cannot take its early return and pushes the loaded
        // radius into the live shape.
        radius = NAN;
        SetRadius(stored);
        OnTransformChanged(TransformBits::Position | TransformBits::Rotation | TransformBits::Forced);
    }
    Collider::OnLoaded(mode);
}

void SphereShapeCollider::FitToRendererBounds()
{
    Vector3f boundsCenter, boundsExtents;
    if (GetRendererBounds(boundsCenter, boundsExtents)) {
        // The largest half extent becomes the radius, before any scale: extents (1, 2, 0.5) give
        // 2.
        SetRadius(std::max({boundsExtents.x, boundsExtents.y, boundsExtents.z}));
        SetCenter(boundsCenter);
    } else {
        SetRadius(Physics3DConstants::DefaultRadius);
        SetCenter(Vector3f{0.0f, 0.0f, 0.0f});
    }
    if (shape != nullptr)
        OnTransformChanged(TransformBits::Position | TransformBits::Rotation | TransformBits::Forced);
}
