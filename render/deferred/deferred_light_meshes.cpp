#include "render/deferred/deferred_light_meshes.h"

#include "graphics/graphics_device.h"
#include "graphics/mesh/mesh.h"
#include "graphics/mesh/mesh_render_data.h"
#include "objects/object_ref.h"
#include "runtime/builtin_resources.h"

namespace {

constexpr const char* MeshNames[int32_t(LightMeshKind::Count)] = {
    BuiltinLightMeshName::Sphere, BuiltinLightMeshName::CoarseSphere, BuiltinLightMeshName::Cone,
    BuiltinLightMeshName::Cube};
int32_t meshIds[int32_t(LightMeshKind::Count)] = {};
// The table generation of the built-in resources each id was looked up in (0: never): what was
// found or found missing holds for that table only, so a test's or a reload's new built-in
// resources are asked again, while a mesh missing from the current ones is not looked up (and
// reported) every frame.
uint32_t lookedUpIn[int32_t(LightMeshKind::Count)] = {};

Mesh* MeshOfId(int32_t instanceId)
{
    NativeObject* object = ObjectRef::Dereference(instanceId);
    return object != nullptr && object->IsDerivedFrom(Mesh::typeRecord) ? static_cast<Mesh*>(object) : nullptr;
}

}  // namespace

Mesh* GetBuiltinMeshByName(const char* name)
{
    const BuiltinResources* builtins = GetBuiltinResourceManager();
    if (builtins == nullptr)
        return nullptr;
    return static_cast<Mesh*>(builtins->GetByName(&Mesh::typeRecord, name));
}

void LoadBuiltinLightMeshes()
{
    const BuiltinResources* builtins = GetBuiltinResourceManager();
    const uint32_t generation = builtins != nullptr ? builtins->TableGeneration() : 0;
    for (int32_t kind = 0; kind < int32_t(LightMeshKind::Count); ++kind) {
        if (builtins == nullptr) {
            meshIds[kind] = 0;
            lookedUpIn[kind] = 0;
            continue;
        }
        // Missing from this table, or found and still alive.
        if (lookedUpIn[kind] == generation && (meshIds[kind] == 0 || MeshOfId(meshIds[kind]) != nullptr))
            continue;
        Mesh* mesh = GetBuiltinMeshByName(MeshNames[kind]);
        meshIds[kind] = mesh != nullptr ? mesh->GetInstanceId() : 0;
        lookedUpIn[kind] = generation;
    }
}

Mesh* GetLightMesh(LightMeshKind kind) { return MeshOfId(meshIds[int32_t(kind)]); }

bool DrawMeshWithMatrix(GraphicsDevice& device, Mesh& mesh, const Matrix4x4f& matrix, uint32_t channelMask)
{
    MeshRenderData record;
    record.Init(mesh, nullptr, 0);
    device.SetWorldMatrix(matrix);
    bool drawn = false;
    const uint32_t subMeshCount = mesh.GetSubMeshCount();
    for (uint32_t subMesh = 0; subMesh < subMeshCount; ++subMesh) {
        StreamSetup setup;
        DrawRange range;
        if (!record.PrepareDraw(channelMask, subMesh, setup, range, false))
            break;
        device.DrawBuffers(setup.indexBuffer, setup.streams, int32_t(setup.streamCount), &range, 1, setup.declaration, 1);
        drawn = true;
    }
    record.Release();
    return drawn;
}
