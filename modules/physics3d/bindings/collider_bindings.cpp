// Engine.Core.Collider and the concrete colliders (BoxCollider, SphereCollider,
// CapsuleCollider, MeshCollider): every entry raises the null-reference exception for a
// destroyed collider before it does anything. Reference-valued properties are set by the
// instance id of the given object (0 for null or for an object of another class).

#include "graphics/mesh/mesh.h"
#include "math/aabb.h"
#include "math/ray.h"
#include "modules/physics3d/bindings/physics3d_binding_support.h"
#include "modules/physics3d/bindings/physics3d_bindings.h"
#include "modules/physics3d/bindings/physics_script_classes.h"
#include "modules/physics3d/box_shape_collider.h"
#include "modules/physics3d/capsule_shape_collider.h"
#include "modules/physics3d/mesh_shape_collider.h"
#include "modules/physics3d/physics_material.h"
#include "modules/physics3d/rigid_body_3d.h"
#include "modules/physics3d/sphere_shape_collider.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/core_binding_registration.h"

namespace {

using Binding::ThisOrThrow;
using Binding::ToBool;
using Binding::WrapperOf;

Collider& ColliderOf(ScriptObjectPtr self) { return ThisOrThrow<Collider>(self); }
BoxShapeCollider& BoxOf(ScriptObjectPtr self) { return ThisOrThrow<BoxShapeCollider>(self); }
SphereShapeCollider& SphereOf(ScriptObjectPtr self) { return ThisOrThrow<SphereShapeCollider>(self); }
CapsuleShapeCollider& CapsuleOf(ScriptObjectPtr self) { return ThisOrThrow<CapsuleShapeCollider>(self); }
MeshShapeCollider& MeshColliderOf(ScriptObjectPtr self) { return ThisOrThrow<MeshShapeCollider>(self); }

// Goes from wrapper to object to id, so the reference is built from an id and no pointer. T is the
// filter: a Mesh given to RefOf<PhysicsMaterial> ends as id 0 and reaches the setter just as null
// would.
template <class T>
ObjectRef RefOf(ScriptObjectPtr wrapper)
{
    return ObjectRef{NativeObject::InstanceIdOrZero(Binding::ObjectOrNull<T>(wrapper))};
}

// ---- Collider --------------------------------------------------------------------------------

bool GetEnabled(ScriptObjectPtr self) { return ColliderOf(self).GetEnabled(); }
ScriptObjectPtr GetAttachedRigidbody(ScriptObjectPtr self) { return WrapperOf(ColliderOf(self).GetAttachedRigidBody()); }
bool GetIsTrigger(ScriptObjectPtr self) { return ColliderOf(self).GetTrigger(); }
void SetIsTrigger(ScriptObjectPtr self, int32_t on) { ColliderOf(self).SetTrigger(ToBool(on)); }
float GetContactOffset(ScriptObjectPtr self) { return ColliderOf(self).GetContactOffset(); }
void SetContactOffset(ScriptObjectPtr self, float value) { ColliderOf(self).SetContactOffset(value); }

ScriptObjectPtr GetSharedMaterial(ScriptObjectPtr self)
{
    // Hands out the referenced object itself, so a script that changes it changes it for every
    // other collider that refers to it. GetMaterial is the entry that separates this collider
    // first.
    return WrapperOf(ColliderOf(self).GetMaterialRef().Dereference());
}

void SetSharedMaterial(ScriptObjectPtr self, ScriptObjectPtr material)
{
    ColliderOf(self).SetMaterial(RefOf<PhysicsMaterial>(material));
}

// The collider's own material: the shared one when it already belongs to this collider, else a
// copy that the collider then uses and owns.
ScriptObjectPtr GetMaterial(ScriptObjectPtr self)
{
    Collider& collider = ColliderOf(self);
    NativeObject* shared = collider.GetMaterialRef().Dereference();
    // The type is checked before the cast, so GetInstance sees a PhysicsMaterial or null, never an
    // object of another class treated as one.
    PhysicsMaterial* referenced =
        shared != nullptr && shared->IsDerivedFrom(PhysicsMaterial::typeRecord) ? static_cast<PhysicsMaterial*>(shared)
                                                                                 : nullptr;
    PhysicsMaterial* own = PhysicsMaterial::GetInstance(referenced, &collider);
    // The reference is written back only when GetInstance returned another object. Say the
    // collider refers to id 40 and gets a copy with id 77: 77 is stored, so the next call starts
    // from 77, finds that it belongs to this collider and leaves the reference alone. Without this
    // step the next call would start from 40 again.
    if (own != referenced)
        collider.SetMaterial(ObjectRef{NativeObject::InstanceIdOrZero(own)});
    return WrapperOf(own);
}

void ClosestPointOnBounds(ScriptObjectPtr self, const Vector3f* position, Vector3f* result)
{
    // NearestPointOnBounds reports the squared distance as well; the script entry has no use for
    // it and drops it.
    float squaredDistance = 0.0f;
    ColliderOf(self).NearestPointOnBounds(*position, *result, squaredDistance);
}

void GetBounds(ScriptObjectPtr self, AABB* result)
{
    Vector3f center, extents;
    ColliderOf(self).GetBounds(center, extents);
    *result = AABB(center, extents);
}

bool Raycast(ScriptObjectPtr self, const Ray* ray, ScriptRayHit* hit, float distance)
{
    Collider& collider = ColliderOf(self);
    // Cleared before the early returns, so a hit structure that a script reuses does not show the
    // collider of an earlier cast after a miss. The other fields are not reset here, so they mean
    // something only when the result is true.
    hit->collider = nullptr;
    Ray unitRay;
    // A ray that MakeRay turns down is reported as a miss, and the collider is not asked.
    if (!Physics3DBindingSupport::MakeRay(ray->origin, ray->direction, unitRay))
        return false;
    RayHitRecord found;
    if (!collider.Raycast(unitRay, found, distance))
        return false;
    PhysicsScript::WriteHit(found, *hit);
    return true;
}

// ---- Concrete colliders ----------------------------------------------------------------------

// clang-format off
void Box_GetCenter(ScriptObjectPtr self, Vector3f* result) { *result = BoxOf(self).GetCenter(); }
// Vectors are copied whole in both directions, so a script that wants to move one axis reads the
// center, changes its copy and writes it back.
void Box_SetCenter(ScriptObjectPtr self, const Vector3f* value) { BoxOf(self).SetCenter(*value); }
void Box_GetSize(ScriptObjectPtr self, Vector3f* result) { *result = BoxOf(self).GetSize(); }
void Box_SetSize(ScriptObjectPtr self, const Vector3f* value) { BoxOf(self).SetSize(*value); }
void Sphere_GetCenter(ScriptObjectPtr self, Vector3f* result) { *result = SphereOf(self).GetCenter(); }
void Sphere_SetCenter(ScriptObjectPtr self, const Vector3f* value) { SphereOf(self).SetCenter(*value); }
float Sphere_GetRadius(ScriptObjectPtr self) { return SphereOf(self).GetRadius(); }
void Sphere_SetRadius(ScriptObjectPtr self, float value) { SphereOf(self).SetRadius(value); }
void Capsule_GetCenter(ScriptObjectPtr self, Vector3f* result) { *result = CapsuleOf(self).GetCenter(); }
void Capsule_SetCenter(ScriptObjectPtr self, const Vector3f* value) { CapsuleOf(self).SetCenter(*value); }
float Capsule_GetRadius(ScriptObjectPtr self) { return CapsuleOf(self).GetRadius(); }
void Capsule_SetRadius(ScriptObjectPtr self, float value) { CapsuleOf(self).SetRadius(value); }
float Capsule_GetHeight(ScriptObjectPtr self) { return CapsuleOf(self).GetHeight(); }
void Capsule_SetHeight(ScriptObjectPtr self, float value) { CapsuleOf(self).SetHeight(value); }
int32_t Capsule_GetDirection(ScriptObjectPtr self) { return CapsuleOf(self).GetDirection(); }
// The direction passes through as a plain number both ways, so scripts and the collider share one
// numbering with no table between them.
void Capsule_SetDirection(ScriptObjectPtr self, int32_t value) { CapsuleOf(self).SetDirection(value); }
// Resolves the reference on each read and wraps whatever object it leads to; the mesh is not
// copied, so changes made through it reach its other users.
ScriptObjectPtr Mesh_GetSharedMesh(ScriptObjectPtr self) { return WrapperOf(MeshColliderOf(self).GetMeshRef().Dereference()); }
void Mesh_SetSharedMesh(ScriptObjectPtr self, ScriptObjectPtr mesh) { MeshColliderOf(self).SetMesh(RefOf<Mesh>(mesh)); }
bool Mesh_GetConvex(ScriptObjectPtr self) { return MeshColliderOf(self).GetConvex(); }
void Mesh_SetConvex(ScriptObjectPtr self, int32_t on) { MeshColliderOf(self).SetConvex(ToBool(on)); }
bool Mesh_GetInflateMesh(ScriptObjectPtr self) { return MeshColliderOf(self).GetInflateHull(); }
// The script's inflate mesh is the collider's inflate hull; the registered name keeps the script
// spelling.
void Mesh_SetInflateMesh(ScriptObjectPtr self, int32_t on) { MeshColliderOf(self).SetInflateHull(ToBool(on)); }
float Mesh_GetSkinWidth(ScriptObjectPtr self) { return MeshColliderOf(self).GetSkinWidth(); }
void Mesh_SetSkinWidth(ScriptObjectPtr self, float value) { MeshColliderOf(self).SetSkinWidth(value); }
// clang-format on

#define COLLIDER_CALL(function) BindNativeCall<&function>("Engine.Core.Collider::" #function)
// Box, sphere and capsule all have a GetCenter, so the C++ functions carry a prefix and the script
// name is given apart from it. Adjacent literals join at compile time: "BoxCollider" and
// "GetCenter" give "Engine.Core.BoxCollider::GetCenter". Both arguments must therefore be string
// literals.
#define CONCRETE_CALL(managedClass, member, function) \
    BindNativeCall<&function>("Engine.Core." managedClass "::" member)

// A function is registered by its line here. The compiler cannot notice a wrong pairing of name
// and function when the signatures agree, as they do for the capsule's radius and height setters.
const NativeCallBinding Calls[] = {
    COLLIDER_CALL(GetEnabled),
    COLLIDER_CALL(GetAttachedRigidbody),
    COLLIDER_CALL(GetIsTrigger),
    COLLIDER_CALL(SetIsTrigger),
    COLLIDER_CALL(GetContactOffset),
    COLLIDER_CALL(SetContactOffset),
    COLLIDER_CALL(GetSharedMaterial),
    COLLIDER_CALL(SetSharedMaterial),
    COLLIDER_CALL(GetMaterial),
    COLLIDER_CALL(ClosestPointOnBounds),
    COLLIDER_CALL(GetBounds),
    COLLIDER_CALL(Raycast),
    CONCRETE_CALL("BoxCollider", "GetCenter", Box_GetCenter),
    CONCRETE_CALL("BoxCollider", "SetCenter", Box_SetCenter),
    CONCRETE_CALL("BoxCollider", "GetSize", Box_GetSize),
    CONCRETE_CALL("BoxCollider", "SetSize", Box_SetSize),
    CONCRETE_CALL("SphereCollider", "GetCenter", Sphere_GetCenter),
    CONCRETE_CALL("SphereCollider", "SetCenter", Sphere_SetCenter),
    CONCRETE_CALL("SphereCollider", "GetRadius", Sphere_GetRadius),
    CONCRETE_CALL("SphereCollider", "SetRadius", Sphere_SetRadius),
    CONCRETE_CALL("CapsuleCollider", "GetCenter", Capsule_GetCenter),
    CONCRETE_CALL("CapsuleCollider", "SetCenter", Capsule_SetCenter),
    CONCRETE_CALL("CapsuleCollider", "GetRadius", Capsule_GetRadius),
    CONCRETE_CALL("CapsuleCollider", "SetRadius", Capsule_SetRadius),
    CONCRETE_CALL("CapsuleCollider", "GetHeight", Capsule_GetHeight),
    CONCRETE_CALL("CapsuleCollider", "SetHeight", Capsule_SetHeight),
    CONCRETE_CALL("CapsuleCollider", "GetDirection", Capsule_GetDirection),
    CONCRETE_CALL("CapsuleCollider", "SetDirection", Capsule_SetDirection),
    CONCRETE_CALL("MeshCollider", "GetSharedMesh", Mesh_GetSharedMesh),
    CONCRETE_CALL("MeshCollider", "SetSharedMesh", Mesh_SetSharedMesh),
    CONCRETE_CALL("MeshCollider", "GetConvex", Mesh_GetConvex),
    CONCRETE_CALL("MeshCollider", "SetConvex", Mesh_SetConvex),
    CONCRETE_CALL("MeshCollider", "GetInflateMesh", Mesh_GetInflateMesh),
    CONCRETE_CALL("MeshCollider", "SetInflateMesh", Mesh_SetInflateMesh),
    CONCRETE_CALL("MeshCollider", "GetSkinWidth", Mesh_GetSkinWidth),
    CONCRETE_CALL("MeshCollider", "SetSkinWidth", Mesh_SetSkinWidth),
    NativeCallBinding::EndMark(),
};

#undef CONCRETE_CALL
#undef COLLIDER_CALL

}  // namespace

// The controller and material bindings have a table of the same name; the unnamed namespace keeps
// the two apart, and this function is the way out for this one. The span includes the end mark as
// its last element.
std::span<const NativeCallBinding> Physics3DBindings::ColliderEntries() { return Calls; }
