#pragma once
// Mesh (persistent class 43, base NamedObject): the mesh asset. Its geometry lives in a
// copy-on-write SharedMeshData block (CPU side) and a MeshGpuBuffers block (device side), so
// that render-side holders keep a counted snapshot (AcquireSharedData, AcquireGpuBuffers)
// while the mesh goes on being edited.
//
// Every edit follows one order: make the shared block private (UnshareVertexData), change the
// data, record what changed in the dirty bits, drop the caches derived from it, and tell the
// users (MeshModifiedMessage) and, for bounds, the listeners. Nothing reaches the device
// before the next upload, which clears both dirty bits.
//
// Threads: the mesh has no lock. Its fields, flags and both lists belong to the main thread;
// only the blocks' reference counts change on other threads. The upload uses the calling
// thread's device, or the main device when the thread has none.

#include <cstdint>

#include "core/base/list_node.h"
#include "core/containers/dynamic_array.h"
#include "graphics/mesh/blend_shape_set.h"
#include "graphics/mesh/mesh_physics_shapes.h"
#include "graphics/mesh/shared_mesh_data.h"
#include "math/aabb.h"
#include "math/minmax_aabb.h"
#include "objects/message_catalogue.h"
#include "objects/named_object.h"

class GraphicsBuffer;
struct MessageDescriptor;

// Bits of the mesh's flag word.
namespace MeshFlag {
constexpr uint32_t VerticesDirty = 1u << 0;
constexpr uint32_t IndicesDirty = 1u << 1;
constexpr uint32_t Dynamic = 1u << 2;
// Passed as the second usage hint with every buffer upload.
constexpr uint32_t UsageHint = 1u << 3;
// The UNorm8 colours are held with red and blue exchanged, the order the device asked for.
constexpr uint32_t ColorsSwizzled = 1u << 4;
}  // namespace MeshFlag

// Told of the mesh's end and of its bounds changing: the transient renderers that draw a given
// mesh for a frame.
class MeshListener {
public:
    virtual void MeshDestroyed() = 0;
    virtual void BoundsChanged() = 0;

protected:
    ~MeshListener() = default;
};

// A user's link in the mesh's user list; owner receives the mesh messages.
struct MeshUserNode : ListNode {
    NativeObject* owner = nullptr;
};

// A listener's link in the mesh's listener list.
struct MeshListenerNode : ListNode {
    MeshListener* listener = nullptr;
};

// The skin data's device buffers: 4-bone, 2-bone and 1-bone.
constexpr int32_t MeshSkinBufferCount = 3;

class Mesh : public NamedObject {
public:
    static constexpr int32_t PersistentId = 43;
    // The message catalogue names this class as the mesh messages' payload class.
    static inline TypeRecord& typeRecord = MessagePayloadClass::Mesh;
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    // One default submesh, no vertices, both dirty bits set, cpuReadable 1; both blocks with
    // count 1, the mesh's arrays under label.
    Mesh(MemoryLabel label, CreateMode mode);
    // Releases what ReleaseAll did not: the device buffers of its own blocks, then its
    // references, the physics shapes and both lists.
    ~Mesh() override;
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    // ---- Shared blocks --------------------------------------------------------------------
    // One more reference to a block; the caller releases it.
    SharedMeshData* AcquireSharedData();
    MeshGpuBuffers* AcquireGpuBuffers();
    // Makes a block this mesh's own: a copy when another holder has one.
    void UnshareVertexData();
    void UnshareGpuBuffers();
    const SharedMeshData& GetSharedData() const { return *sharedData; }
    const MeshGpuBuffers& GetGpuBuffers() const { return *gpuBuffers; }
    const VertexData& GetVertexData() const { return sharedData->vertexData; }

    // ---- Submeshes and draw ranges ----------------------------------------------------------
    uint32_t GetSubMeshCount() const { return sharedData->GetSubMeshCount(); }
    const SubMesh& GetSubMesh(uint32_t index) const { return sharedData->subMeshes[index]; }
    // The submesh's first index; null for empty index data or a range outside it.
    const uint16_t* GetSubMeshIndexData(uint32_t index) const { return sharedData->GetSubMeshIndexData(index); }
    DrawRange GetSubMeshDrawRange(uint32_t index, bool trianglesForStrips) const;
    // Over every submesh: Triangles n / 3, TriangleStrip n - 2, Quads (n / 4) x 2, Lines n / 2,
    // LineStrip n - 1, Points n, any other topology 0.
    uint32_t CountPrimitives() const;
    bool HasTopology(MeshTopology topology) const;
    // The stream masks of the next layout change: DeformableStreamMasks with skin weights or a
    // blend-shape channel, otherwise the current masks with every channel in none of streams
    // 1 to 3 collected into stream 0.
    void GetStreamAssignment(uint32_t (&out)[VertexStreamCount]) const;

    // ---- Device buffers ---------------------------------------------------------------------
    // A dynamic mesh asks its device buffers whether their contents were lost and marks what
    // was lost dirty; other meshes never change here.
    void CheckGpuBuffersLost();
    // Fills the device buffers the dirty bits name (vertex streams, the index buffer with the
    // triangle lists of quads and strips appended) and clears both bits.
    void UploadGpuBuffers();
    void MarkDynamic();
    // Releases the skin data's device buffers through the calling thread's device.
    void ReleaseExtraDeviceBuffers();

    // ---- Whole-layout assignment of the batched draws -----------------------------------------
    // Replaces the vertices: the layout's channels over vertexCount vertices, each stream's
    // stride the end of its last channel and the streams one after another in data. False
    // (nothing changed) for a layout whose channels overlap the four streams' bounds or when
    // memory runs out.
    bool SetVertexData(const ChannelInfo (&layout)[VertexChannel::Count], const void* data, uint32_t vertexCount);
    // Appends a submesh of count 16-bit indices with the topology; its vertex span is that of its
    // indices. The mesh's first submesh replaces the empty one it starts with.
    bool AddSubMesh(int32_t topology, const uint16_t* indices, uint32_t count);

    // ---- Fields ---------------------------------------------------------------------------
    uint32_t GetChannelMask() const { return sharedData->vertexData.ChannelMask(); }
    uint32_t GetVertexCount() const { return sharedData->vertexData.vertexCount; }
    uint32_t GetFlags() const { return flags; }
    // Whether the CPU copy of the vertices stays after upload (batching reads it).
    void SetKeepsCpuVertices(bool keep) { sharedData->keepsCpuVertices = keep ? 1 : 0; }
    const AABB& GetBounds() const { return meshBounds; }
    uint32_t GetRegistryId() const { return registryId; }

    // The mesh's memory label: its arrays and those of its SharedMeshData.
    MemoryLabel GetArrayLabel() const { return arrayLabel; }

    SharedMeshData* sharedData = nullptr;
    MeshGpuBuffers* gpuBuffers = nullptr;
    uint8_t compressionLevel = 0;
    uint8_t cpuReadable = 1;
    uint8_t retainVertexData = 0;
    uint8_t retainIndexData = 0;
    uint32_t flags = MeshFlag::VerticesDirty | MeshFlag::IndicesDirty;
    AABB meshBounds;
    BlendShapeSet blendShapes;
    DynamicArray<uint32_t> bonePathHashes;
    DynamicArray<MinMaxAABB> boneBounds;
    uint32_t rootBonePathHash = 0;
    // -1 not computed, -2 a negative bone index was found.
    int32_t maxBoneIndex = -1;
    GraphicsBuffer* skinBuffers[MeshSkinBufferCount] = {};
    MeshPhysicsShapes physicsShapes;
    uint32_t collisionPrecookFlags = 0;
    // 24 significant bits; 0 none.
    uint32_t registryId = 0;
    // Heads of the two intrusive lists.
    ListNode users;
    ListNode listeners;
    NativeObject* instanceOwner = nullptr;

private:
    MemoryLabel arrayLabel;
};

// Appends to indices the triangle-list version of every quads submesh of at least 4 indices
// and every strip of at least 3, and records where each starts and how many it took. Strip
// triangles alternate their winding; degenerate ones are dropped. False when memory runs out.
bool AppendUploadTriangleLists(DynamicArray<SubMesh>& subMeshes, DynamicArray<uint16_t>& indices);
