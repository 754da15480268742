// Meshes made at run time, a component's own copy of a shared mesh, and the blend-shape queries of the script bindings.

#include <cstring>

#include "core/containers/common_string_block.h"
#include "core/log/report.h"
#include "core/startup/global_run_flag.h"
#include "core/text/format_string.h"
#include "graphics/mesh/mesh.h"
#include "objects/native_object.h"
#include "serialize/object_copy.h"

namespace {

// The name of a mesh copied for one owner: the shared mesh's name and this.
constexpr const char* InstanceNameSuffix = " (Instance)";

Mesh* ProduceMeshInstance()
{
    NativeObject* object = ProduceObject(&Mesh::typeRecord, 0, Label50, CreateMode::Normal);
    return static_cast<Mesh*>(object);
}

}  // namespace

Mesh* Mesh::CreateRuntime()
{
    Mesh* mesh = ProduceMeshInstance();
    if (mesh == nullptr)
        return nullptr;
    mesh->Reset();
    mesh->OnLoaded(LoadMode::MadeByCode);
    return mesh;
}

Mesh* Mesh::GetInstanceForOwner(Mesh* current, NativeObject& owner)
{
    if (current != nullptr && current->instanceOwner == &owner)
        return current;
    if (!GetGlobalFlag()) {
        ReportAt(FormatString("A mesh instance for object %d is made outside the running state",
                              owner.GetInstanceId())
                     .c_str(),
                 ReportMode::Error, owner.GetInstanceId());
    }
    if (current != nullptr && current->sharedData->vertexData.data != nullptr) {
        Mesh* instance = ProduceMeshInstance();
        if (instance == nullptr)
            return current;
        // The copy between objects stores raw, so a packed mesh's instance has its full vertices.
        CopySerializedState(*current, *instance);
        instance->SetName(FormatString("%s%s", current->GetName(), InstanceNameSuffix).c_str());
        instance->instanceOwner = &owner;
        return instance;
    }
    Mesh* mesh = current != nullptr ? current : ProduceMeshInstance();
    if (mesh == nullptr)
        return nullptr;
    mesh->Reset();
    mesh->SetName(owner.GetName());
    mesh->instanceOwner = &owner;
    mesh->OnLoaded(LoadMode::MadeByCode);
    return mesh;
}

const char* Mesh::GetBlendShapeName(int32_t channel) const
{
    if (channel < 0 || uint32_t(channel) >= blendShapes.GetChannelCount())
        return CommonStringBlock::EmptyText();
    return blendShapes.channels[size_t(channel)].name.Data();
}

void Mesh::GetBlendShapeFrameDeltas(Vector3f* positions, Vector3f* normals, Vector3f* tangents, uint32_t frame,
                                    uint32_t vertexCount) const
{
    const Vector3f zero{};
    for (uint32_t vertex = 0; vertex < vertexCount; ++vertex) {
        positions[vertex] = zero;
        if (normals != nullptr)
            normals[vertex] = zero;
        if (tangents != nullptr)
            tangents[vertex] = zero;
    }
    if (frame >= blendShapes.frames.Size())
        return;
    const BlendShapeFrame& record = blendShapes.frames[frame];
    const uint64_t end = uint64_t(record.firstVertex) + record.vertexCount;
    if (end > blendShapes.deltaVertices.Size())
        return;
    for (uint32_t index = record.firstVertex; index < end; ++index) {
        const BlendShapeVertex& delta = blendShapes.deltaVertices[index];
        if (delta.vertexIndex >= vertexCount)
            continue;
        positions[delta.vertexIndex] = delta.positionDelta;
        if (normals != nullptr && record.hasNormals != 0)
            normals[delta.vertexIndex] = delta.normalDelta;
        if (tangents != nullptr && record.hasTangents != 0)
            tangents[delta.vertexIndex] = delta.tangentDelta;
    }
}

// The defaults of a new mesh: no vertices, one empty submesh, no skin, blend shapes or bones,
// both dirty bits, cpuReadable 1 and no physics shapes. The name stays.
void Mesh::Reset()
{
    Clear(false);
    SharedMeshData& data = *sharedData;
    data.bindPoses.ClearAndFree();
    bonePathHashes.ClearAndFree();
    rootBonePathHash = 0;
    compressionLevel = 0;
    cpuReadable = 1;
    retainVertexData = 0;
    retainIndexData = 0;
    flags = MeshFlag::VerticesDirty | MeshFlag::IndicesDirty;
    meshBounds = AABB{};
    collisionPrecookFlags = 0;
    physicsShapes.Release();
}
