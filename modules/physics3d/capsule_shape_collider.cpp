/*
 * Turns a capsule's radius, height, direction and centre into SDK geometry and keeps a live shape
 * in step with later edits. The sizing goes through GetScaledDimensions, which applies the scale
 * and enforces a smallest size, and its result feeds both the geometry and the bounds. The size
 * setters store the value first and touch the SDK only while a shape exists, so values set earlier
 * take effect when Create builds the shape. Loading and fitting reuse those same setters.
 */
#include "modules/physics3d/capsule_shape_collider.h"

#include <cmath>

#include "modules/physics3d/physics_constants.h"
#include "objects/native_class_registration.h"
#include "objects/transform/transform.h"

namespace {

// A NaN fails the comparison as well, so it comes out as MinExtent.
float AtLeastMinimum(float value)
{
    return value >= Physics3DConstants::MinExtent ? value : Physics3DConstants::MinExtent;
}

}  // namespace

void CapsuleShapeCollider::RegisterClass()
{
    RegisterNativeClass<CapsuleShapeCollider, Collider>("CapsuleCollider", {.flags = 256});
}

void CapsuleShapeCollider::Reset()
{
    radius = Physics3DConstants::DefaultRadius;
    height = 1.0f;
    direction = 1;
    center = Vector3f{0.0f, 0.0f, 0.0f};
}

// The height scales with the capsule's own axis and the radius with the larger of the other two;
// the scale's signs are dropped. With radius 0.5, height 4, direction 1 and s = (1, 2, 3), the
// length is 8, r is 1.5 and the cylinder is 5. A height shorter than the two caps gives a negative
// cylinder, which is raised to MinExtent.
CapsuleShapeCollider::Dimensions CapsuleShapeCollider::GetScaledDimensions(const Vector3f& multiplier) const
{
    const Vector3f s = ScaleTimes(multiplier);
    const float axes[3] = {s.x, s.y, s.z};
    const int32_t d = GetEffectiveDirection();
    const float length = AtLeastMinimum(std::fabs(axes[d] * height));
    const float first = std::fabs(axes[(d + 1) % 3]);
    const float second = std::fabs(axes[(d + 2) % 3]);
    const float width = second > first ? second : first;
    const float r = radius * width;
    const float cylinder = length - 2.0f * r;
    return Dimensions{AtLeastMinimum(r), AtLeastMinimum(cylinder)};
}

Quaternionf CapsuleShapeCollider::GetDirectionRotation() const
{
    // A quaternion holds half the angle, so a quarter turn needs the sine and cosine of pi / 4.
    const float half = static_cast<float>(3.14159265358979323846 / 4.0);
    switch (GetEffectiveDirection()) {
    case 1: return Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half));
    case 2: return Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half));
    default: return Quaternionf::Identity();
    }
}

PhysicsSdk::Geometry CapsuleShapeCollider::MakeGeometry() const
{
    const Dimensions dimensions = GetScaledDimensions(Vector3f{1.0f, 1.0f, 1.0f});
    PhysicsSdk::Geometry geometry;
    geometry.kind = PhysicsSdk::GeometryKind::Capsule;
    geometry.radius = dimensions.radius;
    geometry.halfHeight = dimensions.cylinderLength * 0.5f;
    return geometry;
}

void CapsuleShapeCollider::Create(const RigidBody3D* excludedBody)
{
    if (shape != nullptr)
        ReleaseShape();
    AttachShape(MakeGeometry(), excludedBody);
}

void CapsuleShapeCollider::OnScaleChanged()
{
    if (shape != nullptr)
        PhysicsSdk::SetGeometry(shape, MakeGeometry());
}

// The radius and the height each rebuild only their own value of the geometry, although the
// scaled cylinder length depends on the radius: a scale change recomputes both.
void CapsuleShapeCollider::SetRadius(float value)
{
    if (value == radius)
        return;
    radius = value;
    if (shape == nullptr)
        return;
    PhysicsSdk::Geometry geometry = PhysicsSdk::GetGeometry(shape);
    geometry.radius = GetScaledDimensions(Vector3f{1.0f, 1.0f, 1.0f}).radius;
    PhysicsSdk::SetGeometry(shape, geometry);
    UpdateBodyMass();
}

void CapsuleShapeCollider::SetHeight(float value)
{
    if (value == height)
        return;
    height = value;
    if (shape == nullptr)
        return;
    PhysicsSdk::Geometry geometry = PhysicsSdk::GetGeometry(shape);
    geometry.halfHeight = GetScaledDimensions(Vector3f{1.0f, 1.0f, 1.0f}).cylinderLength * 0.5f;
    PhysicsSdk::SetGeometry(shape, geometry);
    UpdateBodyMass();
}

void CapsuleShapeCollider::SetDirection(int32_t value)
{
    direction = value;
    OnTransformChanged(TransformBits::Forced);
}

void CapsuleShapeCollider::GetBounds(Vector3f& outCenter, Vector3f& extents) const
{
    if (shape == nullptr) {
        Collider::GetBounds(outCenter, extents);
        return;
    }
    const Dimensions dimensions = GetScaledDimensions(Vector3f{1.0f, 1.0f, 1.0f});
    float axis[3] = {0.0f, 0.0f, 0.0f};
    // The half segment towards one cap centre is turned into world space; its absolute components
    // plus the radius give the box. An upright capsule with cylinder length 2 and r 0.5 gets
    // extents (0.5, 1.5, 0.5).
    axis[GetEffectiveDirection()] = dimensions.cylinderLength * 0.5f;
    Transform* transform = GetOwnTransform();
    const Vector3f along = transform != nullptr ? transform->TransformDirection(Vector3f{axis[0], axis[1], axis[2]})
                                                : Vector3f{axis[0], axis[1], axis[2]};
    const float r = dimensions.radius;
    outCenter = GetWorldCenter();
    extents = Vector3f{std::fabs(along.x) + r, std::fabs(along.y) + r, std::fabs(along.z) + r};
}

void CapsuleShapeCollider::OnLoaded(LoadMode mode)
{
    if (shape != nullptr) {
        const float storedRadius = radius;
        const float storedHeight = height;
        // NaN equals nothing, so both setters pass their equality test and push the loaded values
        // to the SDK. The height is still NaN during SetRadius, which does not show because that
        // setter takes only the radius of the result.
        radius = NAN;
        height = NAN;
        SetRadius(storedRadius);
        SetHeight(storedHeight);
        OnTransformChanged(TransformBits::Position | TransformBits::Rotation | TransformBits::Forced);
        OnTransformChanged(TransformBits::Forced);
    }
    Collider::OnLoaded(mode);
}

void CapsuleShapeCollider::FitToBounds(const Vector3f& boundsCenter, const Vector3f& boundsExtents)
{
    // The capsule stands along y and takes the wider horizontal half size as its radius: extents
    // (1, 3, 2) give radius 2 and height 6.
    SetRadius(boundsExtents.z > boundsExtents.x ? boundsExtents.z : boundsExtents.x);
    SetHeight(2.0f * boundsExtents.y);
    SetCenter(boundsCenter);
    if (shape != nullptr)
        OnTransformChanged(TransformBits::Position | TransformBits::Rotation | TransformBits::Forced);
    SetDirection(1);
}

// Without renderer bounds the capsule takes its defaults.
void CapsuleShapeCollider::FitToRendererBounds()
{
    Vector3f boundsCenter, boundsExtents;
    if (GetRendererBounds(boundsCenter, boundsExtents)) {
        FitToBounds(boundsCenter, boundsExtents);
        return;
    }
    SetRadius(Physics3DConstants::DefaultRadius);
    SetHeight(1.0f);
    SetCenter(Vector3f{0.0f, 0.0f, 0.0f});
    if (shape != nullptr)
        OnTransformChanged(TransformBits::Position | TransformBits::Rotation | TransformBits::Forced);
    SetDirection(1);
}
