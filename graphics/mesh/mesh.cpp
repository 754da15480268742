/*
 * Implements the mesh object: its lifetime, the sharing of its vertex data and GPU buffers,
 * queries on its submeshes, and the filling in of vertices and indices. Geometry lives in a
 * reference-counted SharedMeshData that others can hold too, so SetVertexData and AddSubMesh
 * unshare it before writing and then set a dirty flag. ReleaseAll tears the mesh down on
 * destruction and leaves both shared pointers null; queries that read sharedData directly must not
 * be called after that. Registry ids come from one process-wide allocator, and 0 stands for no id.
 */
#include "graphics/mesh/mesh.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/containers/handle_allocator.h"
#include "core/memory/memory_manager.h"
#include "graphics/dynamic_geometry_buffer.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/mesh/vertex_format_cache.h"
#include "objects/native_class_registration.h"

namespace {

// The process's mesh registry ids; made with the class, destroyed after every mesh.
HandleAllocator* registryIds = nullptr;

}  // namespace

// Does nothing once holder is set, so class registration and OnLoaded can both call it. The object
// is built by placement new in MemAlloc storage, so whoever tears it down runs the destructor and
// MemFree by hand.
void EnsureHandleAllocator(HandleAllocator*& holder, MemoryLabel label)
{
    if (holder != nullptr)
        return;
    void* storage = MemAlloc(sizeof(HandleAllocator), alignof(HandleAllocator), label, 0);
    holder = new (storage) HandleAllocator(Label68);
}

void Mesh::RegisterClass()
{
    RegisterNativeClass<Mesh, NamedObject>("Mesh", {
        .initialise = [] { EnsureHandleAllocator(registryIds, Label68); },
        .cleanup = [] {
            if (registryIds == nullptr)
                return;
            registryIds->Destroy();
            registryIds->~HandleAllocator();
            MemFree(registryIds, Label68);
            // Nulling the pointer lets a later initialise make a new allocator and lets ~Mesh see
            // that there is nowhere to return an id.
            registryIds = nullptr;
        },
    });
}

HandleAllocator* Mesh::GetRegistryIdAllocator() { return registryIds; }

Mesh::Mesh(MemoryLabel label, CreateMode mode)
    : NamedObject(label, mode),
      sharedData(SharedMeshData::Create(label)),
      gpuBuffers(MeshGpuBuffers::Create()),
      bonePathHashes(label),
      boneBounds(label),
      arrayLabel(label)
{
    users.InitEmptyHead();
    listeners.InitEmptyHead();
    // A new mesh starts with one empty submesh, which AddSubMesh recognises and overwrites with
    // the first real one.
    SubMesh first;
    first.InitDefault();
    sharedData->subMeshes.PushBack(first);
}

Mesh::~Mesh()
{
    // What ReleaseAll left: nothing after a destroy; everything for a mesh made outside the
    // object system.
    if (gpuBuffers != nullptr) {
        // Unsharing comes first so that ReleaseBuffers does not act on an object another holder of
        // the GPU buffers still uses.
        UnshareGpuBuffers();
        gpuBuffers->ReleaseBuffers();
        gpuBuffers->Release();
    }
    if (sharedData != nullptr)
        sharedData->Release();
    physicsShapes.Release();
    // The nodes belong to other objects; unlinking them keeps those from pointing at a list head
    // that is about to vanish.
    while (!users.IsEmptyHead())
        ListNode::Unlink(*users.Next());
    while (!listeners.IsEmptyHead())
        ListNode::Unlink(*listeners.Next());
    if (registryId != 0 && registryIds != nullptr)
        registryIds->FreeIndex(registryId);
}

void Mesh::OnLoaded(LoadMode mode)
{
    NamedObject::OnLoaded(mode);
    UploadMeshData(cpuReadable == 0);
    // A mesh that is loaded again keeps the id it already has.
    if (registryId != 0)
        return;
    EnsureHandleAllocator(registryIds, Label68);
    registryId = registryIds->AllocateIndex();
}

void Mesh::WillDestroy()
{
    NamedObject::WillDestroy();
    ReleaseAll();
}

// Users and listeners are told first, while the mesh data and GPU buffers still exist. The
// pointers and the id are cleared at the end so that the destructor does not release them a second
// time.
void Mesh::ReleaseAll()
{
    NotifyUsers(MeshDeletedMessage);
    while (!users.IsEmptyHead())
        ListNode::Unlink(*users.Next());
    for (ListNode* node = listeners.Next(); node != &listeners;) {
        // The next node is read before the callback, so a listener may unlink its own node in
        // MeshDestroyed. It must not unlink the one after it.
        ListNode* next = node->Next();
        static_cast<MeshListenerNode*>(node)->listener->MeshDestroyed();
        node = next;
    }
    while (!listeners.IsEmptyHead())
        ListNode::Unlink(*listeners.Next());
    physicsShapes.Release();
    if (gpuBuffers != nullptr) {
        UnshareGpuBuffers();
        gpuBuffers->ReleaseBuffers();
    }
    ReleaseExtraDeviceBuffers();
    flags |= MeshFlag::VerticesDirty | MeshFlag::IndicesDirty;
    ReleaseRefCounted(sharedData);
    sharedData = nullptr;
    ReleaseRefCounted(gpuBuffers);
    gpuBuffers = nullptr;
    if (registryId != 0 && registryIds != nullptr)
        registryIds->FreeIndex(registryId);
    registryId = 0;
}

void Mesh::ClearSkinningCaches()
{
    boneBounds.ClearAndFree();
    // Checked because ReleaseAll leaves sharedData null.
    if (sharedData != nullptr)
        sharedData->ClearDerivedSkin();
    maxBoneIndex = -1;
    ReleaseExtraDeviceBuffers();
}

// The caller owns the added reference and has to release it. While it is held, SetVertexData and
// AddSubMesh move the mesh to data of its own before changing anything.
SharedMeshData* Mesh::AcquireSharedData()
{
    sharedData->Retain();
    return sharedData;
}

MeshGpuBuffers* Mesh::AcquireGpuBuffers()
{
    gpuBuffers->Retain();
    return gpuBuffers;
}

void Mesh::UnshareVertexData() { sharedData = UnshareRefCounted(sharedData); }

void Mesh::UnshareGpuBuffers() { gpuBuffers = UnshareRefCounted(gpuBuffers); }

// The view borrows the data pointer without taking a reference, so it must not outlive the vertex
// block; SetVertexData frees and replaces that block.
VertexDataView Mesh::GetVertexDataView() const
{
    const VertexData& vertexData = sharedData->vertexData;
    VertexDataView view;
    view.channels = vertexData.channels;
    for (int32_t stream = 0; stream < VertexStreamCount; ++stream)
        view.streams[stream] = vertexData.streams[stream];
    view.data = vertexData.data;
    view.dataSize = vertexData.dataSize;
    view.vertexCount = vertexData.vertexCount;
    return view;
}

// An index past the last submesh gives a default DrawRange instead of a failure.
DrawRange Mesh::GetSubMeshDrawRange(uint32_t index, bool trianglesForStrips) const
{
    if (index >= sharedData->subMeshes.Size())
        return DrawRange{};
    return sharedData->subMeshes[index].GetDrawRange(trianglesForStrips);
}

// Quads count as two triangles each, so 8 indices give 4, and a strip of 5 indices gives 3. The
// guards on strips keep the unsigned subtraction from wrapping when there are too few indices.
// Submeshes of any other topology add nothing.
uint32_t Mesh::CountPrimitives() const
{
    uint32_t count = 0;
    for (const SubMesh& subMesh : sharedData->subMeshes) {
        const uint32_t n = subMesh.indexCount;
        switch (MeshTopology(subMesh.topology)) {
            case MeshTopology::Triangles:
                count += n / 3;
                break;
            case MeshTopology::TriangleStrip:
                count += n >= 2 ? n - 2 : 0;
                break;
            case MeshTopology::Quads:
                count += (n / 4) * 2;
                break;
            case MeshTopology::Lines:
                count += n / 2;
                break;
            case MeshTopology::LineStrip:
                count += n >= 1 ? n - 1 : 0;
                break;
            case MeshTopology::Points:
                count += n;
                break;
        }
    }
    return count;
}

bool Mesh::HasTopology(MeshTopology topology) const
{
    for (const SubMesh& subMesh : sharedData->subMeshes)
        if (subMesh.topology == int32_t(topology))
            return true;
    return false;
}

void Mesh::GetStreamAssignment(uint32_t (&out)[VertexStreamCount]) const
{
    // Meshes with skin or blend shapes use a fixed split of channels over streams, whatever their
    // current layout is.
    if (sharedData->skin.Size() != 0 || blendShapes.GetChannelCount() != 0) {
        for (int32_t stream = 0; stream < VertexStreamCount; ++stream)
            out[stream] = DeformableStreamMasks[stream];
        return;
    }
    sharedData->vertexData.GetStreamMasks(out);
    // Stream 0 takes every channel the other streams do not claim, including those the mesh lacks,
    // so no channel is left without a stream.
    out[0] = VertexChannel::AllMask & ~(out[1] | out[2] | out[3]);
}

void Mesh::ReleaseExtraDeviceBuffers()
{
    for (GraphicsBuffer*& buffer : skinBuffers) {
        if (buffer == nullptr)
            continue;
        if (GraphicsDevice* device = GetThreadGraphicsDevice())
            device->DeleteBuffer(buffer);
        // Clearing the slot keeps a later call, from ClearSkinningCaches or ReleaseAll, from
        // deleting the buffer twice.
        buffer = nullptr;
    }
}

// data carries no size, so the caller must supply the sum of all stream strides times vertexCount
// bytes. It must not point into this mesh's own vertex block, which may be freed before the copy.
// The layout checks come before any change, so a refused layout leaves the mesh as it was.
bool Mesh::SetVertexData(const ChannelInfo (&layout)[VertexChannel::Count], const void* data, uint32_t vertexCount)
{
    uint32_t streamMasks[VertexStreamCount] = {};
    ChannelFormatDim formats[VertexChannel::Count];
    uint32_t mask = 0;
    for (int32_t channel = 0; channel < VertexChannel::Count; ++channel) {
        const ChannelInfo& info = layout[channel];
        formats[channel] = ChannelFormatDim{info.format, info.dimension};
        if (info.dimension == 0)
            continue;
        if (info.stream >= VertexStreamCount || info.format >= ChannelFormatCount || info.dimension > 4)
            return false;
        streamMasks[info.stream] |= 1u << channel;
        mask |= 1u << channel;
    }
    if (vertexCount > MaxMeshVertexCount)
        return false;
    // The caller's streams follow one another in data, each packed in channel order.
    VertexData packed;
    packed.ComputeLayout(vertexCount, mask, ~mask, streamMasks, formats);
    // The offsets worked out from formats and streams must equal the caller's; otherwise the copy
    // below would put attributes in the wrong place.
    for (int32_t channel = 0; channel < VertexChannel::Count; ++channel)
        if (layout[channel].dimension != 0 && packed.channels[channel].offset != layout[channel].offset)
            return false;
    if (packed.dataSize != 0 && data == nullptr)
        return false;
    UnshareVertexData();
    VertexData& vertices = sharedData->vertexData;
    vertices.FreeData();
    vertices.Init();
    if (!vertices.Resize(vertexCount, mask, ~mask, streamMasks, formats))
        return false;
    // Source streams are read back to back, while each destination starts at its own
    // stream.offset. For 3 vertices with strides 12 and 8, the second stream is read from byte 36.
    uint64_t sourceOffset = 0;
    for (const StreamInfo& stream : vertices.streams) {
        const uint64_t bytes = uint64_t(stream.stride) * vertexCount;
        if (bytes == 0)
            continue;
        std::memcpy(vertices.data + stream.offset, static_cast<const uint8_t*>(data) + sourceOffset, size_t(bytes));
        sourceOffset += bytes;
    }
    flags |= MeshFlag::VerticesDirty;
    return true;
}

// Indices are appended to the shared byte array as 16-bit values. They must not point into that
// array, since resizing may move it.
bool Mesh::AddSubMesh(int32_t topology, const uint16_t* indices, uint32_t count)
{
    if (count != 0 && indices == nullptr)
        return false;
    UnshareVertexData();
    DynamicArray<uint8_t>& bytes = sharedData->indexBytes;
    const uint32_t firstByte = bytes.Size();
    // The 64-bit sum is tested first, so the 32-bit size passed to Resize cannot wrap.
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
        // The vertex range spans the lowest to the highest index used: 4, 7 and 5 give firstVertex
        // 4 and vertexCount 4, although vertex 6 is not referenced.
        subMesh.firstVertex = *low;
        subMesh.vertexCount = uint32_t(*high) - *low + 1;
    }
    DynamicArray<SubMesh>& subMeshes = sharedData->subMeshes;
    // True while the mesh holds just the constructor's empty submesh and no index bytes. An empty
    // submesh added in that state replaces it too and leaves the mesh in the same state for the
    // next call.
    const bool replacesDefault = subMeshes.Size() == 1 && subMeshes[0].indexCount == 0 && firstByte == 0;
    if (replacesDefault)
        subMeshes[0] = subMesh;
    else if (!subMeshes.PushBack(subMesh))
        return false;
    flags |= MeshFlag::IndicesDirty;
    return true;
}
