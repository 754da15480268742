/*
 * Keeps an SDK box shape in step with a collider's size, its world scale and its centre. Creation,
 * scale changes and size changes all build their geometry through MakeGeometry, which takes
 * clamped half extents from GetScaledHalfExtents. Two warnings, one for negative scale or size and
 * one for a fit to world-space bounds, are members of the collider that it queues with the physics
 * manager. They are unlinked before the shape is released or the object destroyed.
 */
#include "modules/physics3d/box_shape_collider.h"

#include <cmath>

#include "modules/physics3d/physics_constants.h"
#include "objects/entity.h"
#include "objects/native_class_registration.h"
#include "objects/unreferenced_object_collector.h"
#include "render/renderers/renderer.h"

namespace {

// The collector's own walk of a box collider: its entity when persistent, and its material.
void VisitBoxColliderReferences(NativeObject& object, bool persistent, MarkingContext& context)
{
    // The cast relies on the visitor being registered under this class's persistent id.
    const auto& collider = static_cast<const BoxShapeCollider&>(object);
    if (persistent)
        context.MarkById(NativeObject::InstanceIdOrZero(collider.GetEntity()));
    context.MarkById(collider.GetMaterialRef().instanceId);
}

void InitializeBoxColliderClass()
{
    UnreferencedObjectCollector::SetClassVisitor(BoxShapeCollider::PersistentId, &VisitBoxColliderReferences);
}

// Setting a null visitor undoes the registration made at class initialisation.
void CleanupBoxColliderClass() { UnreferencedObjectCollector::SetClassVisitor(BoxShapeCollider::PersistentId, nullptr); }

}  // namespace

void BoxShapeCollider::RegisterClass()
{
    RegisterNativeClass<BoxShapeCollider, Collider>(
        "BoxCollider", {.flags = 256, .initialise = &InitializeBoxColliderClass, .cleanup = &CleanupBoxColliderClass});
}

BoxShapeCollider::BoxShapeCollider(MemoryLabel label, CreateMode mode) : PrimitiveCollider(label, mode)
{
    // Text and severity are fixed once here; the object pointer is filled in just before a report
    // is queued.
    negativeScaleReport.message = NegativeScaleMessage;
    negativeScaleReport.warning = true;
    rendererBoundsReport.message = RendererBoundsMessage;
    rendererBoundsReport.warning = true;
}

void BoxShapeCollider::Reset()
{
    center = Vector3f{0.0f, 0.0f, 0.0f};
    size = Vector3f{1.0f, 1.0f, 1.0f};
}

void BoxShapeCollider::UnlinkReports()
{
    negativeScaleReport.link.Unlink();
    rendererBoundsReport.link.Unlink();
}

Vector3f BoxShapeCollider::GetScaledHalfExtents(const Vector3f& multiplier)
{
    // A warning still waiting from an earlier call is withdrawn first, so a scale corrected in the
    // meantime leaves nothing queued.
    negativeScaleReport.link.Unlink();
    const Vector3f scale = GetLossyScale();
    const float p[3] = {scale.x * multiplier.x * size.x * 0.5f, scale.y * multiplier.y * size.y * 0.5f,
                        scale.z * multiplier.z * size.z * 0.5f};
    float h[3];
    bool negative = false;
    for (int axis = 0; axis < 3; ++axis) {
        h[axis] = std::fabs(p[axis]);
        // NaN fails the comparison too and becomes the minimum.
        if (!(h[axis] > Physics3DConstants::BoxThreshold))
            h[axis] = Physics3DConstants::BoxMinHalfExtent;
        // A negative product or NaN sets the flag, but zero does not, since -0 equals 0. With size
        // 2 and scale -3 the product is -3: the half extent is 3 and the flag is set.
        negative = negative || !(p[axis] == std::fabs(p[axis]));
    }
    if (shape != nullptr && negative) {
        negativeScaleReport.object = this;
        if (PhysicsManager* manager = PhysicsManager::Get())
            manager->QueueDeferredReport(negativeScaleReport);
    }
    return Vector3f{h[0], h[1], h[2]};
}

PhysicsSdk::Geometry BoxShapeCollider::MakeGeometry()
{
    const Vector3f h = GetScaledHalfExtents(Vector3f{1.0f, 1.0f, 1.0f});
    PhysicsSdk::Geometry geometry;
    geometry.kind = PhysicsSdk::GeometryKind::Box;
    geometry.halfExtents = PhysicsSdk::Vec3{h.x, h.y, h.z};
    return geometry;
}

void BoxShapeCollider::Create(const RigidBody3D* excludedBody)
{
    if (shape != nullptr)
        ReleaseShape();
    // The geometry is computed before the shape is attached, so a first creation finds shape null
    // and queues no scale warning.
    AttachShape(MakeGeometry(), excludedBody);
}

void BoxShapeCollider::OnScaleChanged()
{
    if (shape != nullptr)
        PhysicsSdk::SetGeometry(shape, MakeGeometry());
}

void BoxShapeCollider::SetSize(const Vector3f& value)
{
    // An unchanged size returns early, which OnLoaded has to work around.
    if (value == size)
        return;
    size = value;
    if (shape == nullptr)
        return;
    PhysicsSdk::SetGeometry(shape, MakeGeometry());
    UpdateBodyMass();
}

void BoxShapeCollider::ReleaseShape()
{
    // The reports hold a pointer to this collider, so they leave the queue before the base lets go
    // of anything.
    UnlinkReports();
    Collider::ReleaseShape();
}

void BoxShapeCollider::WillDestroy()
{
    UnlinkReports();
    Collider::WillDestroy();
}

void BoxShapeCollider::OnLoaded(LoadMode mode)
{
    if (shape != nullptr) {
        const Vector3f stored = size;
        // NaN equals nothing, so the early return in SetSize cannot trigger and the loaded size
        // reaches the shape and the body mass.
        size = Vector3f{NAN, NAN, NAN};
        SetSize(stored);
        OnTransformChanged(TransformBits::Position | TransformBits::Rotation | TransformBits::Forced);
    }
    Collider::OnLoaded(mode);
}

// A box fitted to the renderer takes its bounds whole. A renderer that draws in world space
// leaves the box behind as soon as the transform moves, which the second warning tells.
void BoxShapeCollider::FitToRendererBounds()
{
    Vector3f boundsCenter, boundsExtents;
    if (GetRendererBounds(boundsCenter, boundsExtents)) {
        // Bounds store half sizes: extents (0.5, 1, 0.5) become the size (1, 2, 1).
        SetSize(boundsExtents * 2.0f);
        SetCenter(boundsCenter);
    } else {
        SetSize(Vector3f{1.0f, 1.0f, 1.0f});
        SetCenter(Vector3f{0.0f, 0.0f, 0.0f});
    }
    if (shape != nullptr)
        OnTransformChanged(TransformBits::Position | TransformBits::Rotation | TransformBits::Forced);
    // Each fit starts without the previous fit's warning, and it is queued again only if the
    // checks below still hold.
    rendererBoundsReport.link.Unlink();
    if (shape == nullptr || GetEntity() == nullptr)
        return;
    const auto* renderer = static_cast<const Renderer*>(GetEntity()->QueryComponentByTypeRange(Renderer::typeRecord));
    if (renderer == nullptr || !renderer->DrawsInWorldSpace())
        return;
    rendererBoundsReport.object = this;
    if (PhysicsManager* manager = PhysicsManager::Get())
        manager->QueueDeferredReport(rendererBoundsReport);
}
