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
#include "graphics/mesh/mesh_vertex_utilities.h"
#include "graphics/mesh/shared_mesh_data.h"
#include "graphics/stream_setup.h"
#include "math/aabb.h"
#include "math/minmax_aabb.h"
#include "objects/message_catalogue.h"
#include "objects/named_object.h"

struct GraphicsBuffer;
class HandleAllocator;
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

    // ---- Lifecycle --------------------------------------------------------------------------
    // Uploads (UploadMeshData, releasing the CPU copy of a mesh that is not readable) and takes
    // a registry id once.
    void OnLoaded(LoadMode mode) override;
    // The pre-destroy step: ReleaseAll.
    void WillDestroy() override;
    // Tells the users (MeshDeletedMessage) and the listeners, empties both lists, releases the
    // physics shapes and the device buffers, drops both blocks (a holder's block lives on) and
    // gives the registry id back. Only the destructor may follow.
    void ReleaseAll();
    // Frees the bone boxes and the derived skin arrays, forgets the largest bone index and
    // releases the skin buffers.
    void ClearSkinningCaches();
    // The process's registry ids (made with the class's initialise, destroyed by its cleanup).
    static HandleAllocator* GetRegistryIdAllocator();

    // ---- Change tracking --------------------------------------------------------------------
    // VerticesDirty for a non-zero mask, IndicesDirty for changed indices; positions or indices
    // outdate the physics shapes and the bone boxes; then MeshModifiedMessage to the users.
    void SetDirtyFlags(uint32_t channelMask, bool indicesChanged);
    // The message to every user's owner, through its class's handler when it has one.
    void NotifyUsers(const MessageDescriptor& message);
    // MeshBoundsChangedMessage to the users, then BoundsChanged on every listener.
    void NotifyBoundsChanged();
    // Links the node (taking it out of any list first).
    void AddUser(MeshUserNode& node);
    void AddListener(MeshListenerNode& node);

    // ---- Channel views and extraction ---------------------------------------------------------
    // {null, 0} unless the channel is in the form asked for; {null, 1} without a data block.
    StridedView GetPositionView() const;  // Float x3 or more
    StridedView GetNormalView() const;    // Float x3 or more
    StridedView GetTangentView() const;   // Float x4
    StridedView GetColor32View() const;   // UNorm8 x4
    StridedView GetColorView() const;     // Float x4
    StridedView GetTexCoordView(uint32_t set) const;  // Float x2 or more
    // Into a caller array of the vertex count, converted; zeros without the channel.
    void ExtractPositions(Vector3f* out) const;
    void ExtractTexCoords(uint32_t set, float* out, uint32_t dimension) const;
    // 0xFF bytes for Color, 0 for the other channels of mask.
    void FillChannelDefaults(uint32_t firstVertex, uint32_t count, uint32_t mask);
    // Whether every skin bone index is below boneCount; cached until the skin changes, and a
    // negative index answers false until then.
    bool SkinBoneIndicesBelow(uint32_t boneCount);

    // ---- Vertex channels --------------------------------------------------------------------
    // At most 65535 positions; shrinking below an index in use is refused. New vertices of the
    // other channels get their defaults; a changed count recomputes the bounds. False (after a
    // report, nothing changed) when refused.
    bool SetVertices(const Vector3f* positions, uint32_t count);
    // One element per vertex, or null / 0 to remove the channel. A count other than the vertex
    // count reports (naming the channel) and changes nothing. Tangents are four floats each.
    bool SetNormals(const Vector3f* normals, uint32_t count);
    bool SetTangents(const float* tangents, uint32_t count);
    // Stored in the byte order the device wants (ColorsSwizzled follows the caps).
    bool SetColors32(const ColorRGBA32* colors, uint32_t count);
    // Stored as four floats unchanged; clears ColorsSwizzled.
    bool SetColors(const ColorRGBAf* colors, uint32_t count);
    // A set above 3 or a dimension outside 1..4 does nothing at all.
    bool SetUVs(uint32_t set, const float* values, uint32_t dimension, uint32_t count);
    // Into a caller array of the vertex count, in R, G, B, A order.
    void ExtractColors32(ColorRGBA32* out) const;
    void ExtractColors(ColorRGBAf* out) const;
    // The caller unshares first.
    void RemoveChannel(int32_t channel);
    // Changes the vertex count and channel set (forceChannels re-declared in formats); a change
    // of nothing returns before unsharing. No message: callers send their own.
    void ResizeVertices(uint32_t count, uint32_t channels, uint32_t forceChannels,
                        const ChannelFormatDim (&formats)[VertexChannel::Count],
                        const uint32_t (&streamMasks)[VertexStreamCount]);
    void ResizeVertices(uint32_t count, uint32_t channels);
    // ResizeVertices(count, channels) for a mesh that holds no vertex data yet (after
    // Clear(true)) and whose caller writes every byte of every vertex next: the new block is not
    // zeroed first. With vertex data present it zeroes new vertices as ResizeVertices does.
    void ResizeVerticesUnwritten(uint32_t count, uint32_t channels);
    void ResizeVertices(uint32_t count, uint32_t channels, uint32_t forceChannels,
                        const ChannelFormatDim (&formats)[VertexChannel::Count]);
    // One empty submesh, no indices, no blend shapes; 0 vertices keeping the channels, or no
    // vertex data at all. Bind poses, bone path hashes and the bounds stay.
    void Clear(bool keepVertexLayout);
    // The source's layout; positions through the matrix, normals through the inverse transpose
    // of its 3x3 and tangents through the 3x3 (normalised, w kept); the rest, the indices, the
    // submeshes and the skin copied; the bounds copied, not transformed.
    void CopyTransformedFrom(const Mesh& source, const Matrix4x4f& matrix);
    void SwizzleColorsForDevice(bool convertData);
    void RestoreColorOrder(bool convertData);
    // Float16 and SNorm8 channels the device cannot take become Float (normals x3); the layout
    // is recomputed with the stream assignment that applies now.
    void ConvertUnsupportedChannelFormats();

    // ---- Bounds -----------------------------------------------------------------------------
    // Stores the box and sends the bounds notifications; no dirty bit.
    void SetBounds(const AABB& box);
    void StoreBounds(const AABB& box) { meshBounds = box; }
    // Every position and every blend shape at full weight; the zero box without vertices; then
    // every submesh's box.
    void ComputeBounds();
    void RecalculateBounds();
    // The box of the positions the submesh's indices name; the zero box without any.
    void RecalculateSubMeshBounds(uint32_t index);
    void UpdateSubMeshBounds(uint32_t index);

    // ---- Physics shapes ---------------------------------------------------------------------
    PhysicsShapeHandle GetPhysicsTriangleShape();
    PhysicsShapeHandle GetPhysicsConvexShape();
    void CreatePhysicsShapes();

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
    VertexDataView GetVertexDataView() const;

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

    // ---- Device buffers (graphics/mesh/mesh_upload.cpp) ----------------------------------------
    // A dynamic mesh asks its device buffers whether their contents were lost and marks what
    // was lost dirty; other meshes never change here.
    void CheckGpuBuffersLost();
    // Fills the device buffers the dirty bits name (vertex streams, the index buffer with the
    // triangle lists of quads and strips appended) on the calling thread's device, or the main
    // device when the thread has none, names them after the mesh and clears both bits; a lost
    // vertex buffer is made again, every other buffer refilled in place. The device holds a
    // reference to the uploaded block until it no longer reads it. False, with nothing done,
    // when there is no device.
    bool UploadGpuBuffers();
    // Sets Dynamic once and dirties everything, so the next upload refills every buffer with
    // the dynamic hint; nothing when already dynamic.
    void MarkDynamic();
    // Uploads what is dirty (markNoLongerReadable first clears cpuReadable), then, unless the
    // mesh stays readable or has skin weights, frees the vertex block (unless retainVertexData)
    // and the index bytes (unless retainIndexData); the layout, the vertex count and the submesh
    // records stay. Without a device nothing is uploaded and the CPU copy is kept: it is then the
    // only copy.
    void UploadMeshData(bool markNoLongerReadable);
    // The draw input of the mesh for the requested channels, with an extra mesh's streams behind
    // its own: a mesh that still has its CPU copy uploads what is dirty or lost first. With
    // streamsOnly only the streams are appended to the caller's record. False with a zeroed
    // record without an uploaded format or vertices, or when the streams would pass the four
    // slots (reported once per mesh pair and counts).
    bool SetupStreams(StreamSetup& out, uint32_t requestedChannels, Mesh* extraMesh, bool streamsOnly);
    // The draw input SetupStreams(out, requestedChannels, nullptr, false) would make, as kept in
    // the mesh from an earlier call, while everything it follows from holds: nothing dirty or
    // lost, the same buffer block (whose streams and format only an upload writes, and every
    // upload clears the kept input), channel entries, declaring device and defaultable
    // channels. Null otherwise: SetupStreams then makes it (and keeps it where it can). Draws
    // that only pass the input on read it here, without a copy.
    const StreamSetup* KeptDrawStreams(uint32_t requestedChannels);
    // The script-facing queries, over SetupStreams of the mesh's own channels: the number of
    // vertex buffers, and the native value of vertex buffer index (an error and 0 for an index
    // outside the count) or of the index buffer (0 without one). The values name the buffers to
    // the device's API and are never memory addresses.
    uint32_t GetVertexBufferCount();
    uintptr_t GetNativeVertexBufferPtr(int32_t index);
    uintptr_t GetNativeIndexBufferPtr();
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

    // ---- Skin (graphics/mesh/mesh_skin.cpp) --------------------------------------------------
    // Replaces the skin weights, one record per vertex, after dropping the skinning caches, and
    // lays the channels out again for the stream assignment that then applies; count 0 removes
    // them (no message). Another count than the vertex count reports, answers false and keeps
    // the skin.
    bool SetBoneWeights(const BoneWeights4* weights, uint32_t count);
    // Replaces the bind poses; no cache is dropped and no user is told.
    void SetBindPoses(const Matrix4x4f* matrices, uint32_t count);
    // The skin in the form of bonesPerVertex influences (SharedMeshData::GetSkin).
    const void* GetSkin(uint32_t bonesPerVertex) { return sharedData->GetSkin(bonesPerVertex); }
    // A vertex buffer of the skin's form (32, 16 or 4 bytes a vertex for 4, 2 or 1 influences),
    // made on the calling thread's device on first request and kept until the skinning caches
    // or the device buffers go. Null without that form or without an index buffer on the device.
    GraphicsBuffer* GetSkinBuffer(uint32_t bonesPerVertex);
    // One box per bind pose in that bone's bind space, cached while the number of bind poses
    // stays. A bone index that is negative or not below the bind poses reports and answers none.
    const DynamicArray<MinMaxAABB>& GetBoneBounds();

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

    // The last draw input SetupStreams made without an extra mesh or default streams, with
    // everything that input follows from, so an unchanged mesh drawn again skips the slot checks
    // and the declaration lookup. Cleared by every upload, the one place a format is assigned.
    struct PreparedDrawInput {
        // The block's vertex format is the input's: only an upload assigns it.
        const MeshGpuBuffers* buffers = nullptr;
        uint32_t requested = 0;
        // The vertex layout's channel entries, compared whole: cheaper per draw than their mask.
        ChannelLayout channels;
        uint32_t deviceSerial = 0;
        uint32_t defaultableChannels = 0;
        StreamSetup setup;
    };

    SharedMeshData* sharedData = nullptr;
    MeshGpuBuffers* gpuBuffers = nullptr;
    PreparedDrawInput preparedDraw;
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

    // ==== Submeshes, indices and the stored form: graphics/mesh/mesh_indices.cpp,
    // mesh_transfer.h / .cpp, mesh_instances.cpp ====
    // Bits of the options of SetIndices.
    struct SetIndicesOptions {
        static constexpr uint32_t Indices16 = 1;          // the indices are u16; otherwise u32
        static constexpr uint32_t ReserveOnly = 8;        // size the range only: no copy, no check
        static constexpr uint32_t WholeMeshRange = 16;    // the whole mesh's vertex range and bounds
        static constexpr uint32_t KeepSubMeshBounds = 32; // no bounds computed or notified
        static constexpr uint32_t IndicesInRange = 64;    // the caller made every index name a vertex: no check
    };
    // What AppendSubMeshTriangles did.
    enum class TrianglesStatus : uint32_t { SubMeshOutOfRange = 1, NoTriangles = 4, Done = 8 };

    // count 0 leaves no submesh and no index data; fewer cuts the index bytes at the first
    // removed submesh; more appends empty Triangles submeshes at the end of the index bytes
    // (and recomputes the bounds when asked). No dirty bit, no message.
    void SetSubMeshCount(uint32_t count, bool recalculateBoundsOnGrow);
    // Replaces the submesh's indices after the checks (null array, submesh range, a multiple of
    // three for Triangles, every index below the vertex count), each reported; false changes
    // nothing. Stored as 16-bit values; the later submeshes follow back to back.
    bool SetIndices(const void* indices, uint32_t count, uint32_t subMesh, MeshTopology topology, uint32_t options);
    bool SetSubMeshIndexData(uint32_t subMesh, uint32_t count, const void* indices, MeshTopology topology,
                             uint32_t options);
    void RecalculateSubMeshVertexRange(uint32_t subMesh);
    // Every reader below treats a submesh whose range lies outside the index bytes as one
    // without indices.
    void GetIndices(DynamicArray<uint32_t>& out, uint32_t subMesh) const;
    TrianglesStatus AppendSubMeshTriangles(DynamicArray<uint32_t>& out, uint32_t subMesh) const;
    // Triangle lists of every submesh (Lines, LineStrip and Points report and give nothing), or
    // of one.
    void GetTriangles(DynamicArray<uint32_t>& out) const;
    void GetTriangles(DynamicArray<uint32_t>& out, uint32_t subMesh) const;
    bool GetTriangle(uint32_t triangle, uint32_t (&out)[3]) const;
    // Float x3 Position and Normal, the normals smoothed over every triangle.
    void RecalculateNormals();

    // The stored form (graphics/mesh/mesh_transfer.h) and the hooks around it, in the order a
    // read runs them.
    template <class Visitor>
    void Fields(Visitor& visitor);
    void BeforeRead();
    template <class Query>
    void BeforeWrite(Query& visitor);
    void AfterFieldsRead();
    static void RegisterTransfers();
    bool UsesPackedStorage(bool copyingBetweenObjects) const { return compressionLevel != 0 && !copyingBetweenObjects; }
    void PrepareStoredFormForWrite(bool copyingBetweenObjects);
    void SwapAfterSwappedRead();
    void UpgradeSeparateArrays();
    void DecompressStoredMesh();
    void CheckStoredData();
    void RestoreColorOrderAfterRead();
    void HandOverCookedData();
    struct MeshStoredForm& StoredForm();

    // A new empty mesh of scripts and combining, reset and finished as made by code; null when
    // it cannot be made.
    static Mesh* CreateRuntime();
    // The owner's own mesh: current when it was made for the owner, else a copy of current (or
    // current itself, reset, when it has no vertex data).
    static Mesh* GetInstanceForOwner(Mesh* current, NativeObject& owner);
    // Back to the defaults of a new mesh; the name stays.
    void Reset() override;
    // The empty text for a channel out of range.
    const char* GetBlendShapeName(int32_t channel) const;
    // vertexCount entries of each array given, zero where the frame moves nothing.
    void GetBlendShapeFrameDeltas(Vector3f* positions, Vector3f* normals, Vector3f* tangents, uint32_t frame,
                                  uint32_t vertexCount) const;

    // Made on first use, freed with the mesh.
    struct StoredFormHolder {
        struct MeshStoredForm* form = nullptr;
        StoredFormHolder() = default;
        StoredFormHolder(const StoredFormHolder&) = delete;
        StoredFormHolder& operator=(const StoredFormHolder&) = delete;
        ~StoredFormHolder();
    };
    StoredFormHolder storedForm;
    void ReportTrianglesStatus(TrianglesStatus status, uint32_t subMesh) const;
    // ==== end of the submesh, stored-form and instance members ====
private:
    void ResizeVertexBlock(uint32_t count, uint32_t channels, uint32_t forceChannels,
                           const ChannelFormatDim (&formats)[VertexChannel::Count],
                           const uint32_t (&streamMasks)[VertexStreamCount], VertexData::NewVertices fill);
    // The shape of every channel setter: unshare; a null array or count 0 removes the channel;
    // a count other than the vertex count reports; otherwise the channel is declared in form
    // and the elements copied (colour bytes exchanged when asked).
    bool SetChannel(int32_t channel, const void* values, uint32_t count, ChannelFormatDim form, uint32_t elementBytes,
                    bool swapColorBytes);

    MemoryLabel arrayLabel;
};

// Makes the holder's allocator (under label, its entries under Label68) when it has none.
void EnsureHandleAllocator(HandleAllocator*& holder, MemoryLabel label);

// Appends to indices the triangle-list version of every quads submesh of at least 4 indices
// and every strip of at least 3, and records where each starts and how many it took. Strip
// triangles alternate their winding; degenerate ones are dropped. False when memory runs out.
bool AppendUploadTriangleLists(DynamicArray<SubMesh>& subMeshes, DynamicArray<uint16_t>& indices);
