// Engine.Core.EntityLookup::CreatePrimitive: the six built-in primitive entities a script asks
// for by kind. Each is an active entity with a transform, a mesh holder holding the kind's
// built-in mesh and a mesh renderer drawing it with the default material; a collider of the
// kind's shape is added after the mesh when its class is registered (the 3D physics module
// may be left out of a build). Other kinds give null.

#include <cstdint>

#include "graphics/materials/material.h"
#include "graphics/mesh/mesh.h"
#include "objects/entity.h"
#include "objects/type_registry.h"
#include "render/bindings/render_bindings.h"
#include "render/renderers/mesh_holder.h"
#include "render/renderers/mesh_renderer.h"
#include "runtime/builtin_resources.h"
#include "scripting/bindings/binding_glue.h"

namespace {

struct PrimitiveKind {
    const char* entityName;
    const char* meshName;
    const char* colliderClass;
};

constexpr PrimitiveKind Kinds[] = {
    {"Sphere", "Sphere.mesh", "SphereCollider"},   {"Capsule", "Capsule.mesh", "CapsuleCollider"},
    {"Cylinder", "Cylinder.mesh", "CapsuleCollider"}, {"Cube", "Cube.mesh", "BoxCollider"},
    {"Plane", "Plane.mesh", "MeshCollider"},       {"Quad", "Quad.mesh", "MeshCollider"},
};
constexpr int32_t KindCount = int32_t(sizeof(Kinds) / sizeof(Kinds[0]));

template <class T>
T* ComponentOf(const Entity& entity)
{
    return static_cast<T*>(entity.QueryComponentByTypeRange(T::typeRecord));
}

}  // namespace

Entity* RenderBindings::CreatePrimitive(int32_t kind)
{
    if (kind < 0 || kind >= KindCount)
        return nullptr;
    const PrimitiveKind& primitive = Kinds[kind];
    Entity* entity = Entity::CreateWithComponents(primitive.entityName, {"Transform", "MeshHolder", "MeshRenderer"});
    if (entity == nullptr)
        return nullptr;
    const BuiltinResources* resources = GetBuiltinResourceManager();
    NativeObject* mesh = resources != nullptr ? resources->GetByName(&Mesh::typeRecord, primitive.meshName) : nullptr;
    if (MeshHolder* holder = ComponentOf<MeshHolder>(*entity))
        holder->SetMesh(ObjectRef{NativeObject::InstanceIdOrZero(mesh)});
    if (TypeRegistry::FindByName(primitive.colliderClass) != nullptr)
        Entity::AddComponentsByName(entity, {primitive.colliderClass});
    if (MeshRenderer* renderer = ComponentOf<MeshRenderer>(*entity)) {
        if (renderer->GetMaterialCount() == 0)
            renderer->ResetMaterialCount();
        renderer->SetMaterialRefAt(NativeObject::InstanceIdOrZero(Material::GetDefaultMaterial()), 0);
    }
    return entity;
}

namespace {

ScriptObjectPtr CreatePrimitive(int32_t kind) { return Binding::WrapperOf(RenderBindings::CreatePrimitive(kind)); }

const NativeCallBinding Calls[] = {
    BindNativeCall<&CreatePrimitive>("Engine.Core.EntityLookup::CreatePrimitive"),
    NativeCallBinding::EndMark(),
};

}  // namespace

std::span<const NativeCallBinding> RenderBindings::PrimitiveEntries() { return Calls; }
