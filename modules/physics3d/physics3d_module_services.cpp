// The published module interface over mesh cooking, the SDK meshes and the physics manager.

#include "modules/physics3d/physics3d_module_services.h"

#include <vector>

#include "core/memory/labelled_new.h"
#include "core/memory/stl_allocator.h"
#include "core/services/module_interface_slots.h"
#include "core/services/physics3d_module_interface.h"
#include "modules/physics3d/bindings/physics_script_classes.h"
#include "modules/physics3d/box_shape_collider.h"
#include "modules/physics3d/capsule_shape_collider.h"
#include "modules/physics3d/controller_hit_report.h"
#include "modules/physics3d/cooked_data_stream.h"
#include "modules/physics3d/mesh_shape_collider.h"
#include "modules/physics3d/mesh_cooking.h"
#include "modules/physics3d/physics3d_module.h"
#include "modules/physics3d/physics_event_records.h"
#include "modules/physics3d/physics_manager.h"
#include "modules/physics3d/rigid_body_3d.h"
#include "modules/physics3d/rigid_body_network.h"
#include "modules/physics3d/sphere_shape_collider.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/transform/transform.h"

namespace Physics3D {

namespace {

// The interface carries plain float arrays instead of engine types. Taking the array by reference
// makes the compiler reject one of the wrong length.
void Store(const Vector3f& v, float (&out)[3])
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

// The order is x, y, z, w, and SetBodyState reads the array back in the same order.
void Store(const Quaternionf& q, float (&out)[4])
{
    out[0] = q.x;
    out[1] = q.y;
    out[2] = q.z;
    out[3] = q.w;
}

// Gives null both for a null component and for one of another class, so callers need a single
// test. Derived classes pass: As<Collider> accepts a MeshShapeCollider.
template <class T>
T* As(Component* component)
{
    return component != nullptr && component->IsDerivedFrom(T::typeRecord) ? static_cast<T*>(component) : nullptr;
}

// Handles mesh, box, sphere and capsule colliders and returns false for others. The size is the
// full extent along the shape's own axes, except for a mesh, where it is the scale. The rotation
// is written before the class is known, so after false the contents of out mean nothing.
bool DescribeShape(Collider& collider, ColliderShapeInfo& out)
{
    Entity* entity = collider.GetEntity();
    Transform* transform = entity != nullptr ? entity->GetTransform() : nullptr;
    if (transform == nullptr)
        return false;
    const Quaternionf rotation = transform->GetRotation();
    // Final for mesh, box and sphere; the capsule branch replaces it.
    Store(rotation, out.rotation);
    if (auto* meshCollider = As<MeshShapeCollider>(&collider)) {
        NativeObject* mesh = meshCollider->GetMeshRef().Dereference();
        // A reference that resolves to nothing, or to an object that is not a mesh, counts as
        // having no shape.
        if (mesh == nullptr || !mesh->IsDerivedFrom(Mesh::typeRecord))
            return false;
        out.kind = ColliderShapeInfo::MeshKind;
        out.mesh = static_cast<Mesh*>(mesh);
        Store(transform->GetPosition(), out.position);
        const Matrix3x3 scale = transform->GetWorldScaleMatrix();
        // Only the diagonal is kept, so shear in the world scale is lost. An unsheared scale of 2,
        // 1, 1 arrives as exactly that.
        Store(Vector3f{scale.Get(0, 0), scale.Get(1, 1), scale.Get(2, 2)}, out.size);
        return true;
    }
    if (auto* box = As<BoxShapeCollider>(&collider)) {
        out.kind = ColliderShapeInfo::BoxKind;
        Store(box->GetWorldCenter(), out.position);
        // Half extents of 0.5, 1 and 2 become a size of 1, 2 and 4.
        Store(box->GetScaledHalfExtents(Vector3f{1.0f, 1.0f, 1.0f}) * 2.0f, out.size);
        return true;
    }
    if (auto* sphere = As<SphereShapeCollider>(&collider)) {
        out.kind = ColliderShapeInfo::SphereKind;
        Store(sphere->GetWorldCenter(), out.position);
        // The diameter serves for all three axes: a scaled radius of 0.5 gives 1, 1, 1.
        const float d = 2.0f * sphere->GetScaledRadius(Vector3f{1.0f, 1.0f, 1.0f});
        Store(Vector3f{d, d, d}, out.size);
        return true;
    }
    if (auto* capsule = As<CapsuleShapeCollider>(&collider)) {
        out.kind = ColliderShapeInfo::CapsuleKind;
        Store(capsule->GetWorldCenter(), out.position);
        // The direction is used as an offset from x, so it must be 0, 1 or 2, and x, y and z must
        // lie one after another in Vector3f.
        Vector3f axis{0.0f, 0.0f, 0.0f};
        (&axis.x)[capsule->GetEffectiveDirection()] = 1.0f;
        // The size below describes a capsule standing along y. The right-hand factor applies first
        // and turns y onto the collider's own axis, then the transform's rotation follows. With
        // direction 1 the first turn changes nothing.
        Store(rotation * Quaternionf::FromToRotation(Vector3f{0.0f, 1.0f, 0.0f}, axis), out.rotation);
        const CapsuleShapeCollider::Dimensions d = capsule->GetScaledDimensions(Vector3f{1.0f, 1.0f, 1.0f});
        // The y entry is the whole height with both caps: radius 0.5 and cylinder length 1 give 1,
        // 2, 1.
        Store(Vector3f{2.0f * d.radius, d.cylinderLength + 2.0f * d.radius, 2.0f * d.radius}, out.size);
        return true;
    }
    return false;
}

// Has no fields; its methods work on the module's handles and on the objects passed in. A shape
// handle is an SDK pointer cast to PhysicsShapeHandle, with 0 for none. It does not record its
// kind, so the caller must release it with the method that matches how it was made.
class ModuleServices final : public Physics3DModuleInterface {
public:
    PhysicsShapeHandle CookAndCreateMesh(Mesh& mesh, bool convex, int32_t convexOption, const Matrix4x4f& transform,
                                         uint32_t transformFlags, float parameterValue) override
    {
        // Any non-zero convexOption counts as true.
        const MeshCooking::CookedMesh made = MeshCooking::CookAndCreate(
            mesh, convex, convexOption != 0, transform, int32_t(transformFlags), parameterValue);
        // The result has one pointer per kind; the one asked for is returned, and if it is null
        // the caller gets 0.
        return convex ? reinterpret_cast<PhysicsShapeHandle>(made.convex)
                      : reinterpret_cast<PhysicsShapeHandle>(made.triangles);
    }
    void ReleaseTriangleMesh(PhysicsShapeHandle shape) override
    {
        PhysicsSdk::ReleaseTriangleMesh(reinterpret_cast<PhysicsSdk::TriangleMesh*>(shape));
    }
    void ReleaseConvexMesh(PhysicsShapeHandle shape) override
    {
        PhysicsSdk::ReleaseConvexMesh(reinterpret_cast<PhysicsSdk::ConvexMesh*>(shape));
    }
    PhysicsShapeHandle CreateMeshFromCookedData(bool convex, const uint8_t* bytes, uint32_t byteCount) override
    {
        PhysicsSdk::Physics* physics = GetSdk();
        if (physics == nullptr || bytes == nullptr)
            return 0;
        // The stream is gone when this method returns, so the creation has to read what it needs
        // during the call.
        CookedDataStream stream(bytes, byteCount);
        return convex ? reinterpret_cast<PhysicsShapeHandle>(PhysicsSdk::CreateConvexMesh(physics, stream))
                      : reinterpret_cast<PhysicsShapeHandle>(PhysicsSdk::CreateTriangleMesh(physics, stream));
    }

    void CookMeshToBuffer(Mesh& mesh, bool convex, bool convexOption, bool platformSwitch,
                          DynamicArray<uint8_t>& out) override
    {
        // Creates no SDK mesh. The bytes are what CreateMeshFromCookedData takes, which must then
        // be given the same convex flag.
        MeshCooking::CookToBytes(mesh, convex, convexOption, platformSwitch, out);
    }

    void SetBodyState(Component& rigidBody, const RigidBodyState& state) override
    {
        RigidBody3D* body = As<RigidBody3D>(&rigidBody);
        // A component that is not a rigid body is ignored without a report.
        if (body == nullptr)
            return;
        body->SetPosition(Vector3f{state.position[0], state.position[1], state.position[2]});
        body->SetRotation(Quaternionf(state.rotation[0], state.rotation[1], state.rotation[2], state.rotation[3]));
        body->SetVelocity(Vector3f{state.velocity[0], state.velocity[1], state.velocity[2]});
        body->SetAngularVelocity(
            Vector3f{state.angularVelocity[0], state.angularVelocity[1], state.angularVelocity[2]});
    }
    void GetBodyState(Component& rigidBody, RigidBodyState& state) override
    {
        // Reset first, so that a component of another class yields the default state and not
        // whatever the caller's struct held.
        state = RigidBodyState{};
        const RigidBody3D* body = As<RigidBody3D>(&rigidBody);
        if (body == nullptr)
            return;
        Store(body->GetPosition(), state.position);
        Store(body->GetRotation(), state.rotation);
        Store(body->GetVelocity(), state.velocity);
        Store(body->GetAngularVelocity(), state.angularVelocity);
    }
    void SetCapsuleHeight(Component& capsule, float height) override
    {
        if (auto* collider = As<CapsuleShapeCollider>(&capsule))
            collider->SetHeight(height);
    }
    int32_t GetColliderMaterialId(Component& collider) override
    {
        const Collider* asCollider = As<Collider>(&collider);
        // Read from the reference without resolving it, so the id may name an object that is not
        // there. A component that is not a collider gives 0.
        return asCollider != nullptr ? asCollider->GetMaterialRef().instanceId : 0;
    }
    int32_t GetMeshColliderMeshId(Component& collider) override
    {
        const MeshShapeCollider* meshCollider = As<MeshShapeCollider>(&collider);
        return meshCollider != nullptr ? meshCollider->GetMeshRef().instanceId : 0;
    }
    void CollectColliders(Entity& entity, bool includeInactive, bool includeDisabled,
                          DynamicArray<Component*>& out) override
    {
        // The caller's list may already have entries; the filter below starts behind them and
        // leaves them alone.
        const uint32_t first = out.Size();
        entity.CollectComponentsInHierarchy(includeInactive, Collider::typeRecord, out);
        if (includeDisabled)
            return;
        // Drops disabled colliders by moving the last entry into their place, so the order is not
        // kept. The index stays where it is after a move, because the moved entry has not been
        // tested yet. With A, B, C and B disabled, C moves to place 1 and is tested next.
        for (uint32_t i = first; i < out.Size();) {
            if (static_cast<Collider*>(out[i])->GetEnabled()) {
                ++i;
                continue;
            }
            // If the disabled entry is itself the last one, it is copied onto itself and then cut
            // off.
            out[i] = out[out.Size() - 1];
            out.Resize(out.Size() - 1);
        }
    }
    bool DescribeColliderShape(Component* collider, ColliderShapeInfo& out) override
    {
        Collider* asCollider = As<Collider>(collider);
        if (asCollider == nullptr)
            return false;
        // Cleared only once the component is known to be a collider; for anything else out keeps
        // what it had.
        out = ColliderShapeInfo{};
        out.collider = collider;
        return DescribeShape(*asCollider, out);
    }

    void* ConvertEventToScriptObject(const void* event) override
    {
        // The void pointer carries no type, so the caller must pass a CollisionRecord; null is the
        // one case caught here.
        return event != nullptr ? static_cast<const CollisionRecord*>(event)->ToScriptObject() : nullptr;
    }
    void* ConvertControllerHitToScriptObject(const void* hit) override
    {
        return hit != nullptr ? PhysicsScript::MakeControllerHitObject(*static_cast<const ControllerHitMessageData*>(hit))
                              : nullptr;
    }

    bool IsBodyKinematic(Component& rigidBody) override
    {
        const RigidBody3D* body = AsBody(rigidBody);
        // What is not a rigid body is reported as kinematic, so callers treat it as something the
        // simulation does not move.
        return body == nullptr || body->IsKinematic();
    }
    void GetBodyVelocity(float (&out)[3], Component& rigidBody) override
    {
        const RigidBody3D* body = AsBody(rigidBody);
        const Vector3f velocity = body != nullptr ? body->GetVelocity() : Vector3f{0.0f, 0.0f, 0.0f};
        out[0] = velocity.x;
        out[1] = velocity.y;
        out[2] = velocity.z;
    }
    void GetGravity(float (&out)[3]) override
    {
        // The cast relies on this slot of the table holding a PhysicsManager and nothing else.
        const auto* manager = static_cast<const PhysicsManager*>(GetGlobalManager(PhysicsManager::Slot));
        // Without a physics manager the world falls as a new manager's would.
        const Vector3f gravity =
            manager != nullptr ? manager->GetGravity() : Vector3f{0.0f, Physics3DConstants::DefaultGravityY, 0.0f};
        out[0] = gravity.x;
        out[1] = gravity.y;
        out[2] = gravity.z;
    }

    PhysicsShapeHandle CreateHeightField(const PhysicsHeightFieldDesc& desc) override
    {
        // The heights live in this local vector, so the samples pointer in the description is good
        // only until the method returns.
        HeightSamples heights;
        if (!ReadHeights(desc, heights))
            return 0;
        PhysicsSdk::HeightFieldDescription description;
        // ReadHeights has already refused sides above HeightFieldMaxSide, so the conversion to
        // signed keeps the value.
        description.rows = int32_t(desc.rows);
        description.columns = int32_t(desc.columns);
        description.samples = heights.data();
        return reinterpret_cast<PhysicsShapeHandle>(PhysicsSdk::CreateHeightField(GetSdk(), description));
    }
    bool ModifyHeightFieldSamples(PhysicsShapeHandle heightField, uint32_t startColumn, uint32_t startRow,
                                  const PhysicsHeightFieldDesc& desc) override
    {
        HeightSamples heights;
        // The start values are bounded before they are cast to int32_t below; a very large
        // unsigned value would otherwise turn negative.
        if (heightField == 0 || startRow > uint32_t(PhysicsSdk::HeightFieldMaxSide) ||
            startColumn > uint32_t(PhysicsSdk::HeightFieldMaxSide) || !ReadHeights(desc, heights))
            return false;
        PhysicsSdk::HeightFieldDescription block;
        block.rows = int32_t(desc.rows);
        block.columns = int32_t(desc.columns);
        block.samples = heights.data();
        // This interface takes the column first, the SDK call the row first, so the two change
        // places here.
        return PhysicsSdk::ModifyHeightFieldSamples(reinterpret_cast<PhysicsSdk::HeightField*>(heightField),
                                                    int32_t(startRow), int32_t(startColumn), block);
    }
    void ReleaseHeightField(PhysicsShapeHandle heightField) override
    {
        PhysicsSdk::ReleaseHeightField(reinterpret_cast<PhysicsSdk::HeightField*>(heightField));
    }

private:
    using HeightSamples = std::vector<int16_t, StlAllocator<int16_t, LabelPhysics3D>>;

    // The 16-bit heights of the description's sample words. The material byte and its
    // tessellation flag have no Bullet counterpart (one material per height field, one diagonal
    // per cell), and neither have the thickness and the convex-edge threshold.
    static bool ReadHeights(const PhysicsHeightFieldDesc& desc, HeightSamples& out)
    {
        // Tested before anything is allocated or read: an unknown format, a stride that is not a
        // whole number of 32-bit words, and an empty or oversized field are all refused.
        if (desc.samples == nullptr || desc.format != PhysicsHeightFieldDesc::FormatHeightMaterialTessellation ||
            desc.sampleStride < sizeof(uint32_t) || desc.sampleStride % sizeof(uint32_t) != 0 || desc.rows == 0 ||
            desc.columns == 0 || desc.rows > uint32_t(PhysicsSdk::HeightFieldMaxSide) ||
            desc.columns > uint32_t(PhysicsSdk::HeightFieldMaxSide))
            return false;
        // The stride is in bytes but the samples are addressed as 32-bit words: a stride of 12
        // gives 3, and the loop reads words 0, 3, 6 and so on.
        const size_t wordsPerSample = desc.sampleStride / sizeof(uint32_t);
        const size_t count = size_t(desc.rows) * size_t(desc.columns);
        out.resize(count);
        // The low half of each word is a signed height and the upper half is dropped: 0x0001FFFF
        // leaves 0xFFFF, which is stored as -1.
        for (size_t i = 0; i < count; ++i)
            out[i] = int16_t(uint16_t(desc.samples[i * wordsPerSample] & 0xFFFFu));
        return true;
    }

    static const RigidBody3D* AsBody(Component& component) { return As<RigidBody3D>(&component); }
};

}  // namespace

void CreateModuleServices()
{
    // Allocated under LabelPhysics3D, the label that DestroyModuleServices must use again to
    // delete it. The interface is published before the body network is created.
    SetPhysics3DInterface(NewLabelled<ModuleServices>(LabelPhysics3D));
    CreateRigidBodyNetwork();
}

void DestroyModuleServices()
{
    // Takes the network down first, the reverse of CreateModuleServices.
    DestroyRigidBodyNetwork();
    Physics3DModuleInterface* published = GetPhysics3DInterface();
    // The slot is cleared before the object is deleted, so GetPhysics3DInterface does not hand out
    // a dead pointer in between.
    SetPhysics3DInterface(nullptr);
    // Null when StartUp stopped before publishing, since ShutDown calls this in any case. The cast
    // to the concrete class holds as long as CreateModuleServices is what filled the slot.
    if (published != nullptr)
        DeleteLabelled(static_cast<ModuleServices*>(published), LabelPhysics3D);
}

}  // namespace Physics3D
