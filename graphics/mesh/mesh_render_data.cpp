#include "graphics/mesh/mesh_render_data.h"

#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/mesh/mesh.h"
#include "graphics/vertex_format.h"

namespace {

// Appends a block's filled streams in order, stopping at the first empty slot; answers how many.
uint32_t AppendStreams(const MeshGpuBuffers& buffers, MeshDrawBuffers& out)
{
    uint32_t appended = 0;
    for (const MeshGpuBuffers::Stream& stream : buffers.streams) {
        if (stream.vertexBuffer == nullptr || out.streamCount == MeshStreamCount)
            break;
        out.streams[out.streamCount++] = VertexStreamSource{stream.vertexBuffer, stream.stride};
        ++appended;
    }
    return appended;
}

}  // namespace

void MeshRenderData::Init(Mesh& mesh, Mesh* extraMesh, int32_t id)
{
    sharedData = mesh.AcquireSharedData();
    gpuBuffers = mesh.AcquireGpuBuffers();
    extraSharedData = extraMesh != nullptr ? extraMesh->AcquireSharedData() : nullptr;
    extraGpuBuffers = extraMesh != nullptr ? extraMesh->AcquireGpuBuffers() : nullptr;
    rendererId = id;
}

void MeshRenderData::Release()
{
    for (SharedMeshData** data : {&sharedData, &extraSharedData}) {
        if (*data != nullptr)
            (*data)->Release();
        *data = nullptr;
    }
    for (MeshGpuBuffers** buffers : {&gpuBuffers, &extraGpuBuffers}) {
        if (*buffers != nullptr)
            (*buffers)->Release();
        *buffers = nullptr;
    }
}

bool MeshRenderData::GetBuffers(uint32_t channelMask, MeshDrawBuffers& out) const
{
    out = MeshDrawBuffers{};
    if (sharedData == nullptr || gpuBuffers == nullptr || gpuBuffers->vertexFormat == nullptr ||
        sharedData->vertexData.vertexCount == 0)
        return false;
    out.indexBuffer = gpuBuffers->indexBuffer;
    AppendStreams(*gpuBuffers, out);
    // The declaration covers this mesh's own layout; an extra mesh's streams follow its streams.
    out.declaration = gpuBuffers->vertexFormat->GetDeclaration(channelMask);
    if (extraGpuBuffers != nullptr)
        AppendStreams(*extraGpuBuffers, out);
    const bool drawable = out.indexBuffer != nullptr || out.streamCount != 0;
    if (!drawable)
        out = MeshDrawBuffers{};
    return drawable;
}

bool MeshRenderData::GetDrawBuffers(uint32_t channelMask, uint32_t subMesh, MeshDrawBuffers& out,
                                    DeviceDrawRange& range) const
{
    range = DeviceDrawRange{};
    if (!GetBuffers(channelMask, out))
        return false;
    const SubMesh* record = sharedData->GetSubMeshClamped(subMesh);
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (record != nullptr)
        range = record->GetDrawRange(device != nullptr && DeviceDrawsStripsAsTriangles(*device));
    return true;
}
