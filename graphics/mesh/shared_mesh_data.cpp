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
    derivedSkinBuilt.store(uint8_t((skin2.Size() != 0 ? DerivedSkin2 : 0) | (skin1.Size() != 0 ? DerivedSkin1 : 0)),
                           std::memory_order_relaxed);
    keepsCpuVertices = source.keepsCpuVertices;
    vertexRangeStart = source.vertexRangeStart;
}

SharedMeshData* SharedMeshData::Create(MemoryLabel arrayLabel)
{
    return CreateRefCounted<SharedMeshData>(MeshDataLabel, arrayLabel);
}

void SharedMeshData::ClearDerivedSkin()
{
    MutexLock held(derivedSkinLock);
    derivedSkinBuilt.store(0, std::memory_order_relaxed);
    skin2.ClearAndFree();
    skin1.ClearAndFree();
}

const void* SharedMeshData::GetSkin(uint32_t bonesPerVertex)
{
    if (skin.Size() == 0)
        return nullptr;
    if (bonesPerVertex == 4)
        return skin.Data();
    if (bonesPerVertex != 2 && bonesPerVertex != 1)
        return nullptr;
    const bool two = bonesPerVertex == 2;
    const uint8_t bit = two ? DerivedSkin2 : DerivedSkin1;
    // Built once under the lock, then read without it: the flag is set after the array is full.
    // A form of another size than the skin (a vertex count change resized the skin) is built
    // again rather than read past its end.
    const auto complete = [&](std::memory_order order) {
        return (derivedSkinBuilt.load(order) & bit) != 0 && (two ? skin2.Size() : skin1.Size()) == skin.Size();
    };
    if (!complete(std::memory_order_acquire)) {
        MutexLock held(derivedSkinLock);
        if (!complete(std::memory_order_relaxed)) {
            if (two ? !BuildSkin2() : !BuildSkin1())
                return nullptr;
            derivedSkinBuilt.fetch_or(bit, std::memory_order_release);
        }
    }
    return two ? static_cast<const void*>(skin2.Data()) : static_cast<const void*>(skin1.Data());
}

bool SharedMeshData::BuildSkin2()
{
    if (!skin2.Resize(skin.Size()))
        return false;
    for (uint32_t vertex = 0; vertex < skin.Size(); ++vertex) {
        const BoneWeights4& four = skin[vertex];
        const float sum = four.weight[0] + four.weight[1];
        BoneWeights2& two = skin2[vertex];
        // Two kept weights that sum to 0 would divide by zero: the first bone takes the vertex.
        if (sum == 0.0f) {
            two.weight[0] = 1.0f;
            two.weight[1] = 0.0f;
        } else {
            const float scale = 1.0f / sum;
            two.weight[0] = four.weight[0] * scale;
            two.weight[1] = four.weight[1] * scale;
        }
        two.boneIndex[0] = four.boneIndex[0];
        two.boneIndex[1] = four.boneIndex[1];
    }
    return true;
}

bool SharedMeshData::BuildSkin1()
{
    if (!skin1.Resize(skin.Size()))
        return false;
    for (uint32_t vertex = 0; vertex < skin.Size(); ++vertex)
        skin1[vertex] = skin[vertex].boneIndex[0];
    return true;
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
