#include "graphics/mesh/mesh.h"

#include <algorithm>
#include <cstring>

#include "core/memory/memory_manager.h"
#include "graphics/dynamic_geometry_buffer.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/mesh/vertex_format_cache.h"

namespace {

constexpr MemoryLabel VertexBlockLabel = Label14;

GraphicsDevice* UploadDevice()
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    return device != nullptr ? device : GetMainGraphicsDevice();
}

bool HasTopology(const DynamicArray<SubMesh>& subMeshes, int32_t topology)
{
    for (const SubMesh& subMesh : subMeshes)
        if (subMesh.topology == topology)
            return true;
    return false;
}

// A strip's triangles with alternating winding; degenerate ones dropped.
bool AppendStripTriangles(const uint16_t* strip, uint32_t count, DynamicArray<uint16_t>& out)
{
    for (uint32_t i = 0; i + 2 < count; ++i) {
        const uint16_t a = strip[i], b = strip[i + 1], c = strip[i + 2];
        if (a == b || b == c || a == c)
            continue;
        const uint16_t triangle[3] = {(i & 1u) != 0 ? b : a, (i & 1u) != 0 ? a : b, c};
        for (uint16_t index : triangle)
            if (!out.PushBack(index))
                return false;
    }
    return true;
}

}  // namespace

bool AppendUploadTriangleLists(DynamicArray<SubMesh>& subMeshes, DynamicArray<uint16_t>& indices)
{
    const uint32_t original = indices.Size();
    for (SubMesh& subMesh : subMeshes) {
        const bool strip = subMesh.topology == GeometryTopology::TriangleStrip && subMesh.indexCount >= 3;
        const bool quads = subMesh.topology == GeometryTopology::Quads && subMesh.indexCount >= 4;
        if (!strip && !quads)
            continue;
        const uint64_t first = subMesh.firstByte / 2;
        if (first + subMesh.indexCount > original)
            continue;  // a range past the indices is never drawn: it gets no triangle list either
        const uint32_t start = indices.Size();
        if (strip) {
            // Reserved first: the strip is read from the array it is appended to.
            if (!indices.Reserve(start + 3 * (subMesh.indexCount - 2)) ||
                !AppendStripTriangles(indices.Data() + first, subMesh.indexCount, indices))
                return false;
        } else {
            const uint32_t added = (subMesh.indexCount / 4) * 6;
            if (!indices.Resize(start + added))
                return false;
            QuadIndicesToTriangles(indices.Data() + first, subMesh.indexCount, indices.Data() + start);
        }
        subMesh.triangleFirstByte = start * 2;
        subMesh.triangleIndexCount = indices.Size() - start;
    }
    return true;
}

Mesh::Mesh() : sharedData(SharedMeshData::Create()), gpuBuffers(MeshGpuBuffers::Create())
{
    sharedData->subMeshes.PushBack(SubMesh{});
}

Mesh::~Mesh()
{
    if (UnshareGpuBuffers())
        gpuBuffers->ReleaseBuffers();
    gpuBuffers->Release();
    sharedData->Release();
}

SharedMeshData* Mesh::AcquireSharedData()
{
    sharedData->AddReference();
    return sharedData;
}

MeshGpuBuffers* Mesh::AcquireGpuBuffers()
{
    gpuBuffers->AddReference();
    return gpuBuffers;
}

bool Mesh::UnshareVertexData()
{
    if (sharedData->ReferenceCount() == 1)
        return true;
    SharedMeshData* copy = SharedMeshData::CreateCopy(*sharedData);
    if (copy == nullptr)
        return false;
    sharedData->Release();
    sharedData = copy;
    return true;
}

bool Mesh::UnshareGpuBuffers()
{
    if (gpuBuffers->ReferenceCount() == 1)
        return true;
    MeshGpuBuffers* copy = MeshGpuBuffers::CreateCopy(*gpuBuffers);
    gpuBuffers->Release();
    gpuBuffers = copy;
    return true;
}

bool Mesh::SetVertices(const VertexChannelInfo (&layout)[VertexChannel::Count], const void* data, uint32_t vertexCount)
{
    VertexStreamInfo streams[MeshStreamCount] = {};
    for (int32_t channel = 0; channel < VertexChannel::Count; ++channel) {
        const VertexChannelInfo& info = layout[channel];
        if (info.dimension == 0)
            continue;
        if (info.stream >= MeshStreamCount)
            return false;
        VertexStreamInfo& stream = streams[info.stream];
        stream.channelMask |= 1u << channel;
        stream.stride = std::max(stream.stride, uint32_t(info.offset) + VertexChannelByteSize(info));
    }
    uint64_t size = 0;
    for (VertexStreamInfo& stream : streams) {
        stream.offset = static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX));
        size += uint64_t(stream.stride) * vertexCount;
    }
    if (size > UINT32_MAX || (size != 0 && data == nullptr) || !UnshareVertexData())
        return false;
    uint8_t* block = nullptr;
    if (size != 0) {
        block = static_cast<uint8_t*>(MemAlloc(size_t(size), 16, VertexBlockLabel, AllocOptionAllowFailure));
        if (block == nullptr)
            return false;
        std::memcpy(block, data, size_t(size));
    }
    VertexData& vertices = sharedData->vertexData;
    if (vertices.data != nullptr)
        MemFree(vertices.data, VertexBlockLabel);
    std::memcpy(vertices.channels, layout, sizeof(vertices.channels));
    std::memcpy(vertices.streams, streams, sizeof(vertices.streams));
    vertices.data = block;
    vertices.dataSize = static_cast<uint32_t>(size);
    vertices.vertexCount = vertexCount;
    flags |= MeshFlag::VerticesDirty;
    return true;
}

bool Mesh::AddSubMesh(int32_t topology, const uint16_t* indices, uint32_t count)
{
    if ((count != 0 && indices == nullptr) || !UnshareVertexData())
        return false;
    DynamicArray<uint8_t>& bytes = sharedData->indexBytes;
    const uint32_t firstByte = bytes.Size();
    if (uint64_t(firstByte) + uint64_t(count) * 2 > UINT32_MAX / 2 || !bytes.Resize(firstByte + count * 2))
        return false;
    if (count != 0)
        std::memcpy(bytes.Data() + firstByte, indices, size_t(count) * 2);
    SubMesh subMesh;
    subMesh.firstByte = firstByte;
    subMesh.indexCount = count;
    subMesh.topology = topology;
    if (count != 0) {
        const auto [low, high] = std::minmax_element(indices, indices + count);
        subMesh.firstVertex = *low;
        subMesh.vertexCount = uint32_t(*high) - *low + 1;
    }
    DynamicArray<SubMesh>& subMeshes = sharedData->subMeshes;
    const bool replacesDefault = subMeshes.Size() == 1 && subMeshes[0].indexCount == 0 && firstByte == 0;
    if (replacesDefault)
        subMeshes[0] = subMesh;
    else if (!subMeshes.PushBack(subMesh))
        return false;
    flags |= MeshFlag::IndicesDirty;
    return true;
}

void Mesh::CheckGpuBuffersLost()
{
    if ((flags & MeshFlag::Dynamic) == 0)
        return;
    for (const MeshGpuBuffers::Stream& stream : gpuBuffers->streams) {
        if (stream.vertexBuffer == nullptr)
            break;
        if (stream.vertexBuffer->lost != 0) {
            flags |= MeshFlag::VerticesDirty;
            break;
        }
    }
    if (gpuBuffers->indexBuffer != nullptr && gpuBuffers->indexBuffer->lost != 0)
        flags |= MeshFlag::IndicesDirty;
}

void Mesh::MarkDynamic()
{
    if ((flags & MeshFlag::Dynamic) != 0)
        return;
    flags |= MeshFlag::Dynamic | MeshFlag::VerticesDirty | MeshFlag::IndicesDirty;
}

void Mesh::UploadGpuBuffers()
{
    GraphicsDevice* device = UploadDevice();
    const int32_t dynamic = (flags & MeshFlag::Dynamic) != 0 ? 1 : 0;
    if (device == nullptr || !UnshareGpuBuffers())
        return;
    const VertexData& vertices = sharedData->vertexData;
    if ((flags & MeshFlag::VerticesDirty) != 0) {
        for (int32_t s = 0; s < MeshStreamCount; ++s) {
            const VertexStreamInfo& stream = vertices.streams[s];
            MeshGpuBuffers::Stream& slot = gpuBuffers->streams[s];
            const bool filled = stream.channelMask != 0 && vertices.vertexCount != 0 && vertices.data != nullptr;
            if (!filled) {
                gpuBuffers->ReleaseStream(s);
                continue;
            }
            if (slot.vertexBuffer != nullptr && slot.vertexBuffer->lost != 0) {
                device->DeleteBuffer(slot.vertexBuffer);
                slot.vertexBuffer = nullptr;
            }
            if (slot.vertexBuffer == nullptr)
                slot.vertexBuffer = device->CreateVertexBuffer();
            if (slot.vertexBuffer == nullptr)
                continue;
            device->UpdateBuffer(slot.vertexBuffer, dynamic, 0, stream.stride * vertices.vertexCount,
                                 vertices.data + stream.offset, 1);
            slot.stride = stream.stride;
        }
        gpuBuffers->vertexFormat = GetVertexFormatCache().GetFormat(vertices.channels);
    }
    if ((flags & MeshFlag::IndicesDirty) != 0) {
        const uint32_t count = sharedData->IndexCount();
        if (count == 0) {
            gpuBuffers->ReleaseIndexBuffer();
        } else {
            if (gpuBuffers->indexBuffer == nullptr)
                gpuBuffers->indexBuffer = device->CreateIndexBuffer();
            GraphicsBuffer* buffer = gpuBuffers->indexBuffer;
            DynamicArray<uint16_t> expanded(LabelTempThread);
            const bool expand = HasTopology(sharedData->subMeshes, GeometryTopology::Quads) ||
                                HasTopology(sharedData->subMeshes, GeometryTopology::TriangleStrip);
            const void* data = sharedData->indexBytes.Data();
            uint32_t uploaded = count;
            if (expand && expanded.Resize(count)) {
                std::memcpy(expanded.Data(), data, size_t(count) * 2);
                if (AppendUploadTriangleLists(sharedData->subMeshes, expanded)) {
                    data = expanded.Data();
                    uploaded = expanded.Size();
                }
            }
            if (buffer != nullptr) {
                device->UpdateBuffer(buffer, dynamic, 0, uploaded * 2, data, data == expanded.Data() ? 0 : 1);
                buffer->lost = 0;  // refilled
            }
        }
    }
    flags &= ~(MeshFlag::VerticesDirty | MeshFlag::IndicesDirty);
}
