#include "graphics/mesh/shared_mesh_data.h"

#include <cstring>
#include <new>

#include "core/memory/memory_manager.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"

// ---- SubMesh ------------------------------------------------------------------------------

void SubMesh::InitDefault()
{
    *this = SubMesh{};
    localAABB = DefaultSubMeshBounds;
}

DrawRange SubMesh::GetDrawRange(bool trianglesForStrips) const
{
    DrawRange range;
    range.topology = topology;
    range.firstIndexByte = firstByte;
    range.indexCount = indexCount;
    range.firstVertex = firstVertex;
    range.vertexCount = vertexCount;
    const bool asTriangles = trianglesForStrips ? topology == int32_t(MeshTopology::TriangleStrip)
                                                : topology == int32_t(MeshTopology::Quads);
    if (asTriangles) {
        range.topology = int32_t(MeshTopology::Triangles);
        range.firstIndexByte = triangleFirstByte;
        range.indexCount = triangleIndexCount;
    }
    return range;
}

// ---- SharedMeshData ------------------------------------------------------------------------

namespace {

template <class T>
void CopyArrayExactly(const DynamicArray<T>& source, DynamicArray<T>& destination)
{
    destination.ClearAndFree();
    if (source.Size() == 0 || !destination.Reserve(source.Size()) || !destination.Resize(source.Size()))
        return;
    std::memcpy(static_cast<void*>(destination.Data()), source.Data(), sizeof(T) * source.Size());
}

}  // namespace

SharedMeshData::SharedMeshData(MemoryLabel blockLabel, MemoryLabel arrayLabel)
    : RefCountedObject(blockLabel), bindPoses(arrayLabel), skin(arrayLabel), skin2(arrayLabel), skin1(arrayLabel)
{
}

SharedMeshData::SharedMeshData(const SharedMeshData& source)
    : RefCountedObject(source),
      bindPoses(source.bindPoses.Label()),
      skin(source.skin.Label()),
      skin2(source.skin2.Label()),
      skin1(source.skin1.Label())
{
    vertexData.CopyConstruct(source.vertexData, source.vertexData.channelMask);
    CopyArrayExactly(source.indexBytes, indexBytes);
    CopyArrayExactly(source.subMeshes, subMeshes);
    CopyArrayExactly(source.bindPoses, bindPoses);
    CopyArrayExactly(source.skin, skin);
    CopyArrayExactly(source.skin2, skin2);
    CopyArrayExactly(source.skin1, skin1);
    keepsCpuVertices = source.keepsCpuVertices;
    vertexRangeStart = source.vertexRangeStart;
}

SharedMeshData* SharedMeshData::Create(MemoryLabel arrayLabel)
{
    return CreateRefCounted<SharedMeshData>(MeshDataLabel, arrayLabel);
}

void SharedMeshData::ClearDerivedSkin()
{
    skin2.ClearAndFree();
    skin1.ClearAndFree();
}

const uint16_t* SharedMeshData::GetSubMeshIndexData(uint32_t subMesh) const
{
    if (subMesh >= subMeshes.Size() || indexBytes.Size() == 0)
        return nullptr;
    const SubMesh& record = subMeshes[subMesh];
    // A range outside the index bytes (bad stored data, or indices released after an upload)
    // holds no indices.
    if (record.firstByte >= indexBytes.Size() || (record.firstByte & 1u) != 0 ||
        uint64_t(record.firstByte) + 2ull * record.indexCount > indexBytes.Size())
        return nullptr;
    return reinterpret_cast<const uint16_t*>(indexBytes.Data() + record.firstByte);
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
    std::memcpy(source.channels, vertexData.channels.Data(), sizeof(source.channels));
    for (int32_t stream = 0; stream < MeshStreamCount; ++stream) {
        const StreamInfo& info = vertexData.streams[stream];
        source.strides[stream] = info.stride;
        if (vertexData.data != nullptr && info.channelMask != 0 && info.offset < vertexData.dataSize)
            source.streams[stream] = vertexData.data + info.offset;
    }
    return source;
}

bool DeviceDrawsStripsAsTriangles(GraphicsDevice& device)
{
    return device.QueryDeviceFeature(4) || device.QueryDeviceFeature(5);
}

// The device's side of a kept mesh data reference: uploads and batched draws hand each
// reference they took over to the device, which keeps it until the frame ends, so data given
// with dataStaysValid 1 lives while anything the device queued may still read it. When the
// list cannot grow the reference is dropped at once: the devices here copy what they are given
// during the call.
void GraphicsDevice::ReleaseSharedMeshData(void* meshData)
{
    if (meshData == nullptr)
        return;
    {
        MutexLock held(heldMeshDataLock);
        if (heldMeshData.PushBack(meshData))
            return;
    }
    static_cast<SharedMeshData*>(meshData)->Release();
}

void GraphicsDevice::ReleaseHeldMeshData()
{
    // A block's destruction calls no device operation, so the references drop under the lock.
    MutexLock held(heldMeshDataLock);
    for (void* meshData : heldMeshData)
        static_cast<SharedMeshData*>(meshData)->Release();
    heldMeshData.Resize(0);
}

uint32_t GraphicsDevice::GetHeldMeshDataCount()
{
    MutexLock held(heldMeshDataLock);
    return heldMeshData.Size();
}

// ---- MeshGpuBuffers ------------------------------------------------------------------------

MeshGpuBuffers::MeshGpuBuffers(const MeshGpuBuffers& source)
    : RefCountedObject(source), indexBuffer(source.indexBuffer), vertexFormat(source.vertexFormat)
{
    for (int32_t stream = 0; stream < MeshStreamCount; ++stream)
        streams[stream] = source.streams[stream];
}

MeshGpuBuffers* MeshGpuBuffers::Create() { return CreateRefCounted<MeshGpuBuffers>(MeshDataLabel); }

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
