/*
 * Resolves instance ids, renderers and materials to the objects and pass indices the realtime
 * lighting needs. The functions take no ownership, and a failed step gives null or -1.
 */
#include "render/lighting/realtime/gi_object_lookups.h"

#include "graphics/materials/material.h"
#include "graphics/mesh/mesh.h"
#include "graphics/shader.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "graphics/shaders/shader_runtime.h"
#include "objects/instance_id_map.h"
#include "render/renderers/mesh_renderer.h"

MeshRenderer* FindMeshRendererById(int32_t instanceId)
{
    const InstanceIdMap* map = InstanceIdMap::Get();
    // Id 0 stands for no object and is not looked up.
    NativeObject* object = map != nullptr && instanceId != 0 ? map->Find(instanceId) : nullptr;
    // The type record is compared for identity, so an object of a class derived from MeshRenderer
    // gives null too, unlike the IsDerivedFrom test for meshes.
    return object != nullptr && object->GetTypeRecord() == &MeshRenderer::typeRecord ? static_cast<MeshRenderer*>(object)
                                                                                     : nullptr;
}

Mesh* MeshOfRenderer(const MeshRenderer& renderer)
{
    if (Mesh* mesh = renderer.GetCachedMesh())
        return mesh;
    NativeObject* object = renderer.GetMeshRef().Dereference();
    return object != nullptr && object->IsDerivedFrom(Mesh::typeRecord) ? static_cast<Mesh*>(object) : nullptr;
}

int32_t FindMetaPass(const Material* material, ShaderPassRuntime** pass)
{
    // Cleared before the first return, so a caller's pointer is null whenever the result is -1.
    if (pass != nullptr)
        *pass = nullptr;
    const Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    const ShaderRuntime* runtime = shader != nullptr ? shader->GetRuntime() : nullptr;
    const SubShaderRuntime* subShader = runtime != nullptr ? runtime->GetActiveSubShader() : nullptr;
    if (subShader == nullptr)
        return -1;
    // The test comes before the decrement, which keeps the unsigned index from wrapping: three
    // passes are visited as 2, 1, 0, and an empty list ends at once.
    for (size_t index = subShader->passes.size(); index-- > 0;) {
        ShaderPassRuntime* candidate = subShader->passes[index];
        if (candidate != nullptr && candidate->passType == MetaPassType) {
            if (pass != nullptr)
                *pass = candidate;
            return int32_t(index);
        }
    }
    return -1;
}

int32_t GetMetaPassIndex(const Material* material) { return FindMetaPass(material, nullptr); }
