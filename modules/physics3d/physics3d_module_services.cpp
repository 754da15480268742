// The published module interface over mesh cooking, the SDK meshes and the physics manager.

#include "modules/physics3d/physics3d_module_services.h"

#include "core/memory/labelled_new.h"
#include "core/services/module_interface_slots.h"
#include "core/services/physics3d_module_interface.h"
#include "modules/physics3d/cooked_data_stream.h"
#include "modules/physics3d/mesh_cooking.h"
#include "modules/physics3d/physics3d_module.h"
#include "modules/physics3d/physics_manager.h"
#include "modules/physics3d/rigid_body_3d.h"
#include "objects/global_manager_table.h"

namespace Physics3D {

namespace {

class ModuleServices final : public Physics3DModuleInterface {
public:
    PhysicsShapeHandle CookAndCreateMesh(Mesh& mesh, bool convex, int32_t convexOption, const Matrix4x4f& transform,
                                         uint32_t transformFlags, float parameterValue) override
    {
        const MeshCooking::CookedMesh made = MeshCooking::CookAndCreate(
            mesh, convex, convexOption != 0, transform, int32_t(transformFlags), parameterValue);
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
        CookedDataStream stream(bytes, byteCount);
        return convex ? reinterpret_cast<PhysicsShapeHandle>(PhysicsSdk::CreateConvexMesh(physics, stream))
                      : reinterpret_cast<PhysicsShapeHandle>(PhysicsSdk::CreateTriangleMesh(physics, stream));
    }

    bool IsBodyKinematic(Component& rigidBody) override
    {
        const RigidBody3D* body = AsBody(rigidBody);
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
        const auto* manager = static_cast<const PhysicsManager*>(GetGlobalManager(PhysicsManager::Slot));
        const Vector3f gravity = manager != nullptr ? manager->GetGravity() : Vector3f{0.0f, 0.0f, 0.0f};
        out[0] = gravity.x;
        out[1] = gravity.y;
        out[2] = gravity.z;
    }

private:
    static const RigidBody3D* AsBody(Component& component)
    {
        return component.IsDerivedFrom(RigidBody3D::typeRecord)
                   ? static_cast<const RigidBody3D*>(&component)
                   : nullptr;
    }
};

}  // namespace

void CreateModuleServices()
{
    SetPhysics3DInterface(NewLabelled<ModuleServices>(LabelPhysics3D));
}

void DestroyModuleServices()
{
    Physics3DModuleInterface* published = GetPhysics3DInterface();
    SetPhysics3DInterface(nullptr);
    if (published != nullptr)
        DeleteLabelled(static_cast<ModuleServices*>(published), LabelPhysics3D);
}

}  // namespace Physics3D
