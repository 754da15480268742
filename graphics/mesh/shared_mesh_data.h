#pragma once
// The two reference-counted blocks a mesh keeps its geometry in. SharedMeshData holds the CPU
// side (the vertex data, the 16-bit index bytes, the submesh records, the bind poses and the
// skin weights); MeshGpuBuffers what was uploaded to the device (an index buffer, up to four
// vertex streams and the vertex format of the uploaded layout). Render nodes and batched draws
// hold references so that a frame draws from a consistent snapshot while the mesh changes: the
// mesh copies a block others still hold before it writes (copy on write), so a block with more
// than one holder is never written.
//
// Threads: counts change with atomic increments and decrements (RefCountedObject), since
// holders on job threads release blocks while the mesh replaces them. Both blocks live under
// Label14, 16-byte aligned; the release that brings a count to 0 destroys and frees the block.

#include <atomic>
#include <cstdint>

#include "core/base/mutex.h"
#include "core/containers/dynamic_array.h"
#include "core/memory/ref_counted_object.h"
#include "graphics/graphics_device_types.h"
#include "graphics/mesh/vertex_data.h"
#include "graphics/vertex_transform.h"
#include "math/aabb.h"
#include "math/matrix4x4.h"

class GraphicsDevice;
class VertexFormat;

constexpr int32_t MeshStreamCount = VertexStreamCount;
// The label of both blocks, of the index bytes and of the vertex blocks.
constexpr MemoryLabel MeshDataLabel = Label14;
// The label of submesh vectors.
constexpr MemoryLabel SubMeshLabel = Label16;

// The topology of a submesh, as stored (the device's GeometryTopology numbers).
enum class MeshTopology : int32_t {
    Triangles = 0,
    TriangleStrip = 1,
    Quads = 2,
    Lines = 3,
    LineStrip = 4,
    Points = 5,
};

// What one draw of a submesh takes: {topology, first index byte, index count, base vertex (0
// here), first vertex, vertex count, two words 0}. The device's draw range, one record.
using DrawRange = DeviceDrawRange;

// One submesh: its own index range and topology, the box of its vertices, the vertex span its
// indices reach, and the triangle-list version of a quads or strip submesh that the upload
// appends to the index data.
struct SubMesh {
    uint32_t triangleFirstByte = 0;
    uint32_t triangleIndexCount = 0;
    AABB localAABB;
    uint32_t firstByte = 0;  // of the first index in the index bytes (twice its position)
    uint32_t indexCount = 0;
    int32_t topology = 0;  // a MeshTopology
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;

    // Every field 0; the box is the default one of a new submesh.
    void InitDefault();
    // The range as stored, or its triangle-list version when trianglesForStrips is false and the
    // submesh is quads, or it is true and the submesh is a strip.
    // Inline: every immediate draw takes it once a submesh.
    DrawRange GetDrawRange(bool trianglesForStrips) const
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
};

// The box of a new mesh's submesh: the zero box at the origin.
constexpr AABB DefaultSubMeshBounds{};

// The four bone influences of one vertex: weights, then bone indices (signed: a negative index
// is bad data the skin checks find).
struct BoneWeights4 {
    float weight[4] = {};
    int32_t boneIndex[4] = {};
};

// The first two influences of a vertex, their weights rescaled to sum 1.
struct BoneWeights2 {
    float weight[2] = {};
    int32_t boneIndex[2] = {};
};

class SharedMeshData : public RefCountedObject {
public:
    // A block of count 1 (Label14): no vertices, no indices, no submeshes; the four arrays under
    // arrayLabel.
    SharedMeshData(MemoryLabel blockLabel, MemoryLabel arrayLabel);
    // A deep copy of count 1: the vertex data with the source's full channel mask, the index
    // bytes and submeshes at exactly their sizes, the four arrays under the source's labels.
    SharedMeshData(const SharedMeshData& source);
    SharedMeshData& operator=(const SharedMeshData&) = delete;

    // A new block under Label14 (null when memory runs out: the memory manager reports it).
    static SharedMeshData* Create(MemoryLabel arrayLabel = Label68);

    // The submesh's first index, or null when the index data is empty, firstByte is not below
    // its length, or the submesh's range does not lie inside the index bytes.
    const uint16_t* GetSubMeshIndexData(uint32_t subMesh) const;
    uint32_t GetSubMeshCount() const { return subMeshes.Size(); }
    // The record at the index limited to the last submesh; null without submeshes.
    const SubMesh* GetSubMeshClamped(uint32_t subMesh) const;
    // The vertex source of the kernels over this block's streams; streams without data stay null.
    VertexSourceDescriptor GetVertexSource() const;
    uint32_t IndexCount() const { return indexBytes.Size() / 2; }
    // Empties the arrays derived from skin (skin2, skin1).
    void ClearDerivedSkin();
    // The skin with bonesPerVertex influences a vertex: 4 the records of skin; 2 skin2, each
    // vertex's first two influences with their weights rescaled to sum 1 (a vertex whose two
    // weights sum to 0 gets (1, 0)); 1 skin1, each vertex's first bone index. The two derived
    // forms are built on first request under the block's lock, so jobs that share a block may
    // ask at once, and again when the skin changed its size. Null without skin, for any other
    // count, or when memory runs out.
    const void* GetSkin(uint32_t bonesPerVertex);

    VertexData vertexData;
    DynamicArray<uint8_t> indexBytes{MeshDataLabel};  // 16-bit indices; always an even length
    DynamicArray<SubMesh> subMeshes{SubMeshLabel};
    DynamicArray<Matrix4x4f> bindPoses;
    DynamicArray<BoneWeights4> skin;
    DynamicArray<BoneWeights2> skin2;
    DynamicArray<int32_t> skin1;
    // The batched draws' own fields: the vertex block is a CPU copy kept for the CPU's own use
    // (batching transforms from it), and the first vertex of this mesh in its vertex block, from
    // which submesh vertex spans count.
    uint8_t keepsCpuVertices = 0;
    uint32_t vertexRangeStart = 0;

protected:
    ~SharedMeshData() override = default;

private:
    static constexpr uint8_t DerivedSkin2 = 1u << 0;
    static constexpr uint8_t DerivedSkin1 = 1u << 1;
    bool BuildSkin2();
    bool BuildSkin1();

    // Which derived forms are complete: set after the array is filled, read before it is used.
    std::atomic<uint8_t> derivedSkinBuilt{0};
    Mutex derivedSkinLock;
};

// What the upload needs of a VertexData, copied: the layout, the streams, the block and its size.
// The block belongs to the SharedMeshData the view was taken from and lives while it is held.
struct VertexDataView {
    ChannelLayout channels;
    StreamInfo streams[VertexStreamCount];
    const uint8_t* data = nullptr;
    uint32_t dataSize = 0;
    uint32_t vertexCount = 0;
};

// Whether a device answers yes to either of feature queries 4 and 5 (strips drawn from their
// triangle-list range, quads from their own).
bool DeviceDrawsStripsAsTriangles(GraphicsDevice& device);

class MeshGpuBuffers : public RefCountedObject {
public:
    struct Stream {
        GraphicsBuffer* vertexBuffer = nullptr;
        uint32_t stride = 0;
    };

    // Every field null or 0.
    explicit MeshGpuBuffers(MemoryLabel blockLabel) : RefCountedObject(blockLabel) {}
    // The index buffer, the four slots and the format copied, without a device call.
    MeshGpuBuffers(const MeshGpuBuffers& source);
    MeshGpuBuffers& operator=(const MeshGpuBuffers&) = delete;

    // A new block under Label14 (null when memory runs out: the memory manager reports it).
    static MeshGpuBuffers* Create();

    // Through the calling thread's device (nothing without one). Only the owning mesh calls the
    // releases, on its own copy: the destructor releases nothing on the device.
    void CreateIndexBuffer();
    void ReleaseIndexBuffer();
    void ReleaseStream(int32_t stream);
    void ReleaseBuffers();

    GraphicsBuffer* indexBuffer = nullptr;
    Stream streams[MeshStreamCount];
    VertexFormat* vertexFormat = nullptr;

protected:
    ~MeshGpuBuffers() override = default;
};
