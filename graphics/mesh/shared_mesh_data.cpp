#include "graphics/mesh/shared_mesh_data.h"

#include <cstring>
#include <new>

#include "core/memory/memory_manager.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"

namespace {

constexpr MemoryLabel MeshBlockLabel = Label14;
constexpr uint32_t MeshBlockAlignment = 16;

template <class T>
T* NewMeshBlock()
{
    // Blocks are small: running out of memory for one ends the process, as NewLabelled does.
    return new (MemAlloc(sizeof(T), MeshBlockAlignment, MeshBlockLabel, 0)) T();
}

template <class T>
void DeleteMeshBlock(T* block)
{
    block->~T();
    MemFree(block, MeshBlockLabel);
}

}  // namespace

uint32_t VertexData::ChannelMask() const
{
    uint32_t mask = 0;
    for (int32_t channel = 0; channel < VertexChannel::Count; ++channel)
        if (channels[channel].dimension != 0)
            mask |= 1u << channel;
    return mask;
}

// ---- SharedMeshData ------------------------------------------------------------------------

SharedMeshData* SharedMeshData::Create() { return NewMeshBlock<SharedMeshData>(); }

SharedMeshData* SharedMeshData::CreateCopy(const SharedMeshData& source)
{
    SharedMeshData* copy = Create();
    copy->vertexData = source.vertexData;
    copy->vertexData.data = nullptr;
    copy->keepsCpuVertices = source.keepsCpuVertices;
    copy->vertexRangeStart = source.vertexRangeStart;
    bool copied = true;
    if (source.vertexData.data != nullptr && source.vertexData.dataSize != 0) {
        copy->vertexData.data = static_cast<uint8_t*>(
            MemAlloc(source.vertexData.dataSize, MeshBlockAlignment, MeshBlockLabel, AllocOptionAllowFailure));
        if (copy->vertexData.data != nullptr)
            std::memcpy(copy->vertexData.data, source.vertexData.data, source.vertexData.dataSize);
        else
            copied = false;
    }
    copied = copied && copy->indexBytes.Resize(source.indexBytes.Size()) &&
             copy->subMeshes.Resize(source.subMeshes.Size());
    if (!copied) {
        copy->Release();
        return nullptr;
    }
    if (source.indexBytes.Size() != 0)
        std::memcpy(copy->indexBytes.Data(), source.indexBytes.Data(), source.indexBytes.Size());
    if (source.subMeshes.Size() != 0)
        std::memcpy(static_cast<void*>(copy->subMeshes.Data()), source.subMeshes.Data(),
                    source.subMeshes.Size() * sizeof(SubMesh));
    return copy;
}

SharedMeshData::~SharedMeshData()
{
    if (vertexData.data != nullptr)
        MemFree(vertexData.data, MeshBlockLabel);
}

void SharedMeshData::Release()
{
    if (count.fetch_sub(1, std::memory_order_acq_rel) == 1)
        DeleteMeshBlock(this);
}

const uint16_t* SharedMeshData::GetSubMeshIndexData(uint32_t subMesh) const
{
    if (subMesh >= subMeshes.Size() || indexBytes.Size() == 0 || subMeshes[subMesh].firstByte >= indexBytes.Size())
        return nullptr;
    return reinterpret_cast<const uint16_t*>(indexBytes.Data() + (subMeshes[subMesh].firstByte & ~1u));
}

const SubMesh* SharedMeshData::GetSubMeshClamped(uint32_t subMesh) const
{
    if (subMeshes.Size() == 0)
        return nullptr;
    return &subMeshes[subMesh < subMeshes.Size() ? subMesh : subMeshes.Size() - 1];
}

VertexSourceDescriptor SharedMeshData::GetVertexSource() const
{
    VertexSourceDescriptor source;
    std::memcpy(source.channels, vertexData.channels, sizeof(source.channels));
    for (int32_t stream = 0; stream < MeshStreamCount; ++stream) {
        const VertexStreamInfo& info = vertexData.streams[stream];
        source.strides[stream] = info.stride;
        if (vertexData.data != nullptr && info.channelMask != 0 && info.offset < vertexData.dataSize)
            source.streams[stream] = vertexData.data + info.offset;
    }
    return source;
}

DeviceDrawRange SubMeshDrawRange(const SubMesh& subMesh, bool trianglesForStrips)
{
    DeviceDrawRange range;
    range.topology = subMesh.topology;
    range.firstIndexByte = subMesh.firstByte;
    range.indexCount = subMesh.indexCount;
    range.firstVertex = subMesh.firstVertex;
    range.vertexCount = subMesh.vertexCount;
    const bool asTriangles = trianglesForStrips ? subMesh.topology == GeometryTopology::TriangleStrip
                                                : subMesh.topology == GeometryTopology::Quads;
    if (asTriangles) {
        range.topology = GeometryTopology::Triangles;
        range.firstIndexByte = subMesh.triangleFirstByte;
        range.indexCount = subMesh.triangleIndexCount;
    }
    return range;
}

bool DeviceDrawsStripsAsTriangles(GraphicsDevice& device)
{
    return device.QueryDeviceFeature(4) || device.QueryDeviceFeature(5);
}

// The device's side of a kept mesh data reference: the batched draws hand each reference they
// took back through the device, which drops it once nothing it queued reads the block. The
// devices here read mesh data only while a draw call runs, so they drop it at once.
void GraphicsDevice::ReleaseSharedMeshData(void* meshData)
{
    if (meshData != nullptr)
        static_cast<SharedMeshData*>(meshData)->Release();
}

// ---- MeshGpuBuffers ------------------------------------------------------------------------

MeshGpuBuffers* MeshGpuBuffers::Create() { return NewMeshBlock<MeshGpuBuffers>(); }

MeshGpuBuffers* MeshGpuBuffers::CreateCopy(const MeshGpuBuffers& source)
{
    MeshGpuBuffers* copy = Create();
    copy->indexBuffer = source.indexBuffer;
    for (int32_t stream = 0; stream < MeshStreamCount; ++stream)
        copy->streams[stream] = source.streams[stream];
    copy->vertexFormat = source.vertexFormat;
    return copy;
}

void MeshGpuBuffers::Release()
{
    if (count.fetch_sub(1, std::memory_order_acq_rel) == 1)
        DeleteMeshBlock(this);
}

void MeshGpuBuffers::CreateIndexBuffer()
{
    if (GraphicsDevice* device = GetThreadGraphicsDevice())
        indexBuffer = device->CreateIndexBuffer();
}

void MeshGpuBuffers::ReleaseIndexBuffer()
{
    if (indexBuffer == nullptr)
        return;
    if (GraphicsDevice* device = GetThreadGraphicsDevice())
        device->DeleteBuffer(indexBuffer);
    indexBuffer = nullptr;
}

void MeshGpuBuffers::ReleaseStream(int32_t stream)
{
    if (stream < 0 || stream >= MeshStreamCount)
        return;
    Stream& slot = streams[stream];
    if (slot.vertexBuffer != nullptr)
        if (GraphicsDevice* device = GetThreadGraphicsDevice())
            device->DeleteBuffer(slot.vertexBuffer);
    slot = Stream{};
}

void MeshGpuBuffers::ReleaseBuffers()
{
    ReleaseIndexBuffer();
    for (int32_t stream = 0; stream < MeshStreamCount; ++stream)
        ReleaseStream(stream);
    vertexFormat = nullptr;
}
