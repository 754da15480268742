/*
 * Gives an entity a physics shape made from a Mesh, as a convex hull or as a triangle mesh. Create
 * drops the old shape, AcquireSdkMesh takes the mesh's shared SDK mesh or cooks a private one, and
 * AttachMeshShape builds the shape from it. The setters rebuild only on an active entity, and
 * several first compare the new value with the one last built. usesSharedMesh tells whether the
 * SDK mesh in the shape is this collider's to release, so it must change together with that mesh.
 * A change of scale swaps the mesh inside the existing shape instead of rebuilding it.
 */
#include "modules/physics3d/mesh_shape_collider.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/log/report.h"
#include "modules/physics3d/hit_texture_coord.h"
#include "modules/physics3d/mesh_cooking.h"
#include "modules/physics3d/physics3d_module.h"
#include "modules/physics3d/rigid_body_3d.h"
#include "objects/entity.h"
#include "objects/unreferenced_object_collector.h"
#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "objects/native_class_registration.h"
#include "objects/transform/transform.h"

namespace {

// Transform scale flags: a non-uniform scale, an odd count of negative axes.
constexpr uint32_t ScaleNonUniform = 2;

constexpr const char* TriggerMustBeConvex = "A trigger mesh collider must be convex";

void ReportAbout(const MeshShapeCollider& collider, const char* text, uint32_t mode)
{
    // A longer text or name is cut to 255 characters by snprintf, which still ends the string.
    char message[256];
    std::snprintf(message, sizeof(message), "%s (%s)", text, collider.GetName());
    Report(message, 0, __FILE__, __LINE__, mode, collider.GetInstanceId(), 0, 0);
}

// The cast relies on InitializeClass registering this handler for MeshShapeCollider's own type
// record; the same holds for HandleMeshChanged.
void HandleMeshCleared(NativeObject* receiver, int32_t, MessageData*)
{
    static_cast<MeshShapeCollider*>(receiver)->OnMeshCleared();
}

void HandleMeshChanged(NativeObject* receiver, int32_t, MessageData*)
{
    static_cast<MeshShapeCollider*>(receiver)->OnMeshChanged();
}

// Whether the scale must be baked into the vertices: a non-uniform scale that shears or
// mirrors, which the SDK's mesh scale (a diagonal) cannot carry.
bool NeedsBakedScale(uint32_t flags, const Matrix3x3& m)
{
    // Without the non-uniform flag the matrix is not looked at. With it, a diagonal of (2, 1, 1)
    // and zeros elsewhere returns false and can go into the SDK's mesh scale, while (-1, 1, 1), or
    // an off-diagonal value beyond DefaultSkinWidth, returns true.
    if ((flags & ScaleNonUniform) == 0)
        return false;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            const float value = m.Get(row, column);
            if (row != column && std::fabs(value) > MeshShapeCollider::DefaultSkinWidth)
                return true;
            if (row == column && value < 0.0f)
                return true;
        }
    return false;
}

// The collector's own walk of a mesh collider: its entity when persistent, its material and its
// mesh.
void VisitMeshColliderReferences(NativeObject& object, bool persistent, MarkingContext& context)
{
    // The material and mesh are marked by id, so neither has to be resolved during the walk.
    const auto& collider = static_cast<const MeshShapeCollider&>(object);
    if (persistent)
        context.MarkById(NativeObject::InstanceIdOrZero(collider.GetEntity()));
    context.MarkById(collider.GetMaterialRef().instanceId);
    context.MarkById(collider.GetMeshRef().instanceId);
}

// Takes back the visitor that InitializeClass installed, so the collector does not call it once
// the class is gone.
void CleanupMeshColliderClass()
{
    UnreferencedObjectCollector::SetClassVisitor(MeshShapeCollider::PersistentId, nullptr);
}

}  // namespace

void MeshShapeCollider::RegisterClass()
{
    RegisterNativeClass<MeshShapeCollider, Collider>(
        "MeshCollider", {.flags = 256, .initialise = &InitializeClass, .cleanup = &CleanupMeshColliderClass});
}

void MeshShapeCollider::InitializeClass()
{
    MessageTable& table = MessageTable::Get();
    table.RegisterHandler(typeRecord, MeshDeletedMessage, &HandleMeshCleared, nullptr);
    table.RegisterHandler(typeRecord, MeshModifiedMessage, &HandleMeshChanged, nullptr);
    UnreferencedObjectCollector::SetClassVisitor(PersistentId, &VisitMeshColliderReferences);
}

MeshShapeCollider::MeshShapeCollider(MemoryLabel label, CreateMode mode) : Collider(label, mode)
{
    // The links sit in lists kept by the mesh and the rigid body; the owner pointer leads from a
    // link back to its collider.
    meshUser.owner = this;
    bodyLink.owner = this;
}

float MeshShapeCollider::ClampSkinWidth(float value)
{
    // Not a number becomes the smallest width.
    return value > SmallestSkinWidth ? std::min(value, LargestSkinWidth) : SmallestSkinWidth;
}

// Gates the rebuilds: on an inactive entity the setters store their value, and a later Create
// picks it up.
bool MeshShapeCollider::IsActiveEntity() const
{
    Entity* entity = GetEntity();
    return entity != nullptr && entity->IsActive();
}

// Only sets fields and leaves an existing shape alone. The dirty flag makes a later SetMesh, or
// OnLoaded with a shape present, rebuild even when the mesh is the same.
void MeshShapeCollider::Reset()
{
    convex = 0;
    skinWidth = DefaultSkinWidth;
    dirty = 1;
    inflateHull = 0;
}

// Null for a reference that does not resolve and for one that names an object of another class, so
// callers need a single check.
Mesh* MeshShapeCollider::ResolveMesh() const
{
    NativeObject* object = mesh.Dereference();
    return object != nullptr && object->IsDerivedFrom(Mesh::typeRecord) ? static_cast<Mesh*>(object) : nullptr;
}

void MeshShapeCollider::SetMesh(ObjectRef reference)
{
    // Setting the mesh already built costs nothing unless the collider is dirty.
    if (reference.instanceId == builtMesh && dirty == 0)
        return;
    mesh = reference;
    if (IsActiveEntity())
        Create(nullptr);
}

void MeshShapeCollider::SetConvex(bool value)
{
    // Together with the check in SetTrigger this keeps a trigger convex: convex has to be set
    // before the trigger flag, and the trigger flag cleared before convex.
    if (GetTrigger() && !value) {
        ReportAbout(*this, TriggerMustBeConvex, ReportMode::Error);
        return;
    }
    convex = value ? 1 : 0;
    if (IsActiveEntity())
        Create(nullptr);
}

void MeshShapeCollider::SetInflateHull(bool value)
{
    inflateHull = value ? 1 : 0;
    // Inflation affects convex hulls only, so a triangle mesh collider just stores the flag.
    if (convex != 0 && inflateHull != builtInflate && IsActiveEntity())
        Create(nullptr);
}

void MeshShapeCollider::SetSkinWidth(float value)
{
    skinWidth = ClampSkinWidth(value);
    // The clamped width is compared, so two values beyond the same bound count as equal and cause
    // no second cook.
    if (convex != 0 && inflateHull != 0 && skinWidth != builtSkinWidth && IsActiveEntity())
        Create(nullptr);
}

void MeshShapeCollider::SetTrigger(bool value)
{
    if (value && convex == 0) {
        ReportAbout(*this, TriggerMustBeConvex, ReportMode::Error);
        return;
    }
    Collider::SetTrigger(value);
}

// The SDK mesh this collider must release itself, read back from the shape's geometry. Empty
// without a shape or when the mesh belongs to the Mesh object, so a shared mesh is never released
// through it.
MeshShapeCollider::Acquired MeshShapeCollider::GetCurrentPrivateMesh() const
{
    Acquired current;
    if (shape == nullptr || usesSharedMesh != 0)
        return current;
    const PhysicsSdk::Geometry geometry = PhysicsSdk::GetGeometry(shape);
    current.convex = geometry.convexMesh;
    current.triangles = geometry.triangleMesh;
    return current;
}

// Returns an empty result, changing neither the shape nor usesSharedMesh, when there is no usable
// mesh or cooking fails. Create and OnScaleChanged both obtain their mesh here.
MeshShapeCollider::Acquired MeshShapeCollider::AcquireSdkMesh()
{
    Acquired result;
    Mesh* source = ResolveMesh();
    Transform* transform = GetOwnTransform();
    if (source == nullptr || transform == nullptr || source->GetVertexCount() == 0 || source->CountPrimitives() == 0)
        return result;
    const uint32_t flags = transform->GetWorldScaleFlags();
    const Matrix3x3 m = transform->GetWorldScaleMatrix();
    if (inflateHull != 0)
        builtSkinWidth = skinWidth;
    // Read before usesSharedMesh changes below, since that flag decides whether the old mesh
    // counts as private.
    const Acquired old = GetCurrentPrivateMesh();
    // The shared mesh is uninflated and unscaled, so it serves only when the scale fits a diagonal
    // and the mesh's physics shapes are up to date; anything else needs a private cook.
    const bool shared = inflateHull == 0 && !NeedsBakedScale(flags, m) && source->physicsShapes.outdated == 0;
    if (shared) {
        result.scale = PhysicsSdk::Vec3{m.Get(0, 0), m.Get(1, 1), m.Get(2, 2)};
        if (convex != 0)
            result.convex = reinterpret_cast<PhysicsSdk::ConvexMesh*>(source->GetPhysicsConvexShape());
        else
            result.triangles = reinterpret_cast<PhysicsSdk::TriangleMesh*>(source->GetPhysicsTriangleShape());
    } else {
        // Cooking reads the vertices on the CPU, which only a readable mesh still offers; the
        // shared path does not need them.
        if (source->cpuReadable == 0) {
            ReportAbout(*this,
                        "The mesh must be readable to be cooked for this collider's scale or inflation; the "
                        "collider has no mesh shape",
                        ReportMode::Error);
            return result;
        }
        Matrix4x4f widened;
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                widened.Get(row, column) = m.Get(row, column);
        // The scale flags double as the transform flags: 0 leaves the vertices as they are, and 6
        // both applies the matrix and, through bit value 4, reverses the winding. The scale then
        // lies in the vertices, so result.scale is left at its default.
        const MeshCooking::CookedMesh made =
            MeshCooking::CookAndCreate(*source, convex != 0, inflateHull != 0, widened, int32_t(flags), skinWidth);
        result.convex = made.convex;
        result.triangles = made.triangles;
    }
    // Only a mesh obtained replaces the old one: until then the shape keeps its mesh and the
    // flag that says whose it is. The SDK keeps a mesh alive while a shape uses it, so the old
    // private mesh goes with the shape that holds it.
    if (result) {
        usesSharedMesh = shared ? 1 : 0;
        PhysicsSdk::ReleaseConvexMesh(old.convex);
        PhysicsSdk::ReleaseTriangleMesh(old.triangles);
    }
    return result;
}

void MeshShapeCollider::Create(const RigidBody3D* excludedBody)
{
    // Must come before AcquireSdkMesh, so that the old private mesh is released while
    // usesSharedMesh still describes it.
    if (shape != nullptr)
        ReleaseShape();
    // These record what this attempt was made from, whether or not it yields a mesh; the setters
    // compare against them.
    builtInflate = inflateHull;
    builtMesh = mesh.instanceId;
    const Acquired acquired = AcquireSdkMesh();
    if (!acquired)
        return;
    if (Mesh* source = ResolveMesh())
        source->AddUser(meshUser);
    AttachMeshShape(acquired, excludedBody);
    dirty = 0;
}

void MeshShapeCollider::AttachMeshShape(const Acquired& acquired, const RigidBody3D* excludedBody)
{
    // Withdraws a report still queued from an earlier attempt, which may no longer apply and whose
    // fields are about to be reused.
    report.link.Unlink();
    PhysicsSdk::Geometry geometry;
    geometry.meshScale = acquired.scale;
    // A private mesh that no shape took over would have no one left to release it, so each exit
    // without a shape calls this.
    auto dropPrivate = [&] {
        if (usesSharedMesh == 0) {
            PhysicsSdk::ReleaseConvexMesh(acquired.convex);
            PhysicsSdk::ReleaseTriangleMesh(acquired.triangles);
        }
    };
    if (convex != 0) {
        geometry.kind = PhysicsSdk::GeometryKind::ConvexMesh;
        geometry.convexMesh = acquired.convex;
        AttachShape(geometry, excludedBody);
        // The shape holds the mesh from here; a private mesh is released with the shape.
        if (shape == nullptr)
            dropPrivate();
        return;
    }
    PhysicsManager* manager = PhysicsManager::Get();
    if (RigidBody3D* body = FindAttachedRigidBody(excludedBody)) {
        // Linked before the kinematic check, so the body also knows a collider that is refused a
        // shape here.
        body->LinkMeshCollider(bodyLink);
        if (!body->IsKinematic()) {
            report.message = "Non-convex mesh colliders are not supported on non-kinematic rigid bodies";
            report.object = this;
            report.warning = false;
            if (manager != nullptr)
                manager->QueueDeferredReport(report);
            dropPrivate();
            return;
        }
    }
    // The setters already refuse this pair, but loaded fields do not pass through them, so it is
    // checked again before a shape is made.
    if (GetTrigger()) {
        report.message = "Non-convex mesh colliders cannot be triggers";
        report.object = this;
        report.warning = false;
        if (manager != nullptr)
            manager->QueueDeferredReport(report);
        dropPrivate();
        return;
    }
    geometry.kind = PhysicsSdk::GeometryKind::TriangleMesh;
    geometry.triangleMesh = acquired.triangles;
    AttachShape(geometry, excludedBody);
    if (shape == nullptr)
        dropPrivate();
}

// Keeps the shape and replaces only the scale and mesh in its geometry. The kind can stay, because
// AcquireSdkMesh cooks or fetches by the same convex flag the shape was built with.
void MeshShapeCollider::OnScaleChanged()
{
    if (shape == nullptr)
        return;
    const Acquired acquired = AcquireSdkMesh();
    if (!acquired) {
        ReportAbout(*this, "No mesh was obtained for the collider's new scale; the shape keeps its old one",
                    ReportMode::Warning);
        return;
    }
    PhysicsSdk::Geometry geometry = PhysicsSdk::GetGeometry(shape);
    geometry.meshScale = acquired.scale;
    geometry.convexMesh = acquired.convex;
    geometry.triangleMesh = acquired.triangles;
    PhysicsSdk::SetGeometry(shape, geometry);
}

void MeshShapeCollider::ReleaseShape()
{
    UnlinkAll();
    // Has to be read before the base releases the shape, because the mesh pointers are found only
    // through the shape's geometry. They are released after it, when the shape no longer uses
    // them.
    const Acquired kept = GetCurrentPrivateMesh();
    Collider::ReleaseShape();
    PhysicsSdk::ReleaseConvexMesh(kept.convex);
    PhysicsSdk::ReleaseTriangleMesh(kept.triangles);
    dirty = 0;
}

void MeshShapeCollider::RecreateShape()
{
    if (shape == nullptr)
        CreateShapeIfMissing();
    else
        Collider::RecreateShape();
}

void MeshShapeCollider::UnlinkAll()
{
    ListNode::Unlink(meshUser);
    bodyLink.Unlink();
    report.link.Unlink();
}

void MeshShapeCollider::WillDestroy()
{
    // The links are members of this object, so they must leave the mesh's, body's and report lists
    // before its memory goes.
    UnlinkAll();
    Collider::WillDestroy();
}

void MeshShapeCollider::OnTransformChanged(uint32_t bits)
{
    // Runs first, so the test below sees the shape as this call left it.
    CheckBodyChanged(bits);
    // A collider that got no shape earlier, for instance because its mesh was empty, tries again
    // on any transform change while active and enabled.
    if (shape == nullptr) {
        if (IsActiveEntity() && GetEnabled())
            Create(nullptr);
        return;
    }
    if ((bits & TransformBits::Scale) != 0)
        OnScaleChanged();
    PlaceOnBody(bits);
}

void MeshShapeCollider::OnLoaded(LoadMode mode)
{
    if (shape != nullptr) {
        // Loading writes the convex field directly, so the shape may still be of the other kind;
        // going through SetConvex rebuilds it.
        const bool shapeIsConvex = PhysicsSdk::GetGeometryKind(shape) == PhysicsSdk::GeometryKind::ConvexMesh;
        if (shapeIsConvex != (convex != 0))
            SetConvex(convex != 0);
    }
    // Tested again because the rebuild above may have ended without a shape.
    if (shape != nullptr) {
        if ((mesh.instanceId != builtMesh || dirty != 0) && IsActiveEntity())
            Create(nullptr);
        skinWidth = ClampSkinWidth(skinWidth);
        // Loaded widths bypass SetSkinWidth, so the value is clamped first and a rebuild follows
        // only if the result differs from the width last built.
        if (convex != 0 && inflateHull != 0 && skinWidth != builtSkinWidth && IsActiveEntity())
            Create(nullptr);
    }
    Collider::OnLoaded(mode);
}

// The mesh, triangle and barycentric position are enough, so the hit point is ignored. When the
// mesh does not resolve, out is left untouched.
bool MeshShapeCollider::MapHitToTextureCoord(const Vector2f& barycentric, const Vector3f&, int32_t triangle,
                                             int32_t channel, Vector2f& out) const
{
    const Mesh* source = ResolveMesh();
    if (source == nullptr)
        return false;
    out = ComputeMeshHitTextureCoord(*source, barycentric, triangle, channel);
    return true;
}
