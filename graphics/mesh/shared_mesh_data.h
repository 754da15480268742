#pragma once
// The two reference-counted blocks a mesh keeps its geometry in. SharedMeshData holds the CPU
// side (the vertex data, the 16-bit index bytes, the submesh records); MeshGpuBuffers what was
// uploaded to the device (an index buffer, up to four vertex streams and the vertex format of the
// uploaded layout). Render nodes and batched draws hold references so that a frame draws from a
// consistent snapshot while the mesh changes: the mesh copies a block others still hold before it
// writes (copy on write), so a block with more than one holder is never written.
//
// Threads: counts change with atomic increments and decrements, since holders on job threads
// release blocks while the mesh replaces them. Both blocks live under Label14, 16-byte aligned;
// the release that brings a count to 0 frees the block.

#include <atomic>
#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "graphics/graphics_device_types.h"
#include "graphics/vertex_format.h"
#include "graphics/vertex_transform.h"

class GraphicsDevice;
class VertexFormat;

constexpr int32_t MeshStreamCount = 4;

// One submesh: its own index range and topology (GeometryTopology numbers), the vertex span its
// indices reach, and the triangle-list version of a quads or strip submesh that the upload
// appends to the index data.
struct SubMesh {
    uint32_t triangleFirstByte = 0;
    uint32_t triangleIndexCount = 0;
    uint32_t firstByte = 0;  // of the first index in the index bytes (twice its position)
    uint32_t indexCount = 0;
    int32_t topology = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
};

// One stream of the vertex block: the channels it holds, where it starts in the block and the
// bytes from one vertex to the next.
struct VertexStreamInfo {
    uint32_t channelMask = 0;
    uint32_t offset = 0;
    uint32_t stride = 0;
};

// The vertices: the channel layout, the streams and one block holding them all.
struct VertexData {
    VertexChannelInfo channels[VertexChannel::Count] = {};
    VertexStreamInfo streams[MeshStreamCount] = {};
    uint8_t* data = nullptr;  // Label14; null once the CPU copy is released
    uint32_t dataSize = 0;
    uint32_t vertexCount = 0;

    // Bit i set when channel i has components.
    uint32_t ChannelMask() const;
};

class SharedMeshData {
public:
    // A block with count 1, no vertices, no indices and no submeshes; never null.
    static SharedMeshData* Create();
    // A deep copy with count 1; null when memory for its vertices or indices runs out.
    static SharedMeshData* CreateCopy(const SharedMeshData& source);

    void AddReference() { count.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last frees the block.
    void Release();
    uint32_t ReferenceCount() const { return count.load(std::memory_order_acquire); }

    // The submesh's first index, or null when the index data is empty or firstByte is not below
    // its length.
    const uint16_t* GetSubMeshIndexData(uint32_t subMesh) const;
    uint32_t GetSubMeshCount() const { return subMeshes.Size(); }
    // The record at the index limited to the last submesh; null without submeshes.
    const SubMesh* GetSubMeshClamped(uint32_t subMesh) const;
    // The vertex source of the kernels over this block's streams; streams without data stay null.
    VertexSourceDescriptor GetVertexSource() const;
    uint32_t IndexCount() const { return indexBytes.Size() / 2; }

    VertexData vertexData;
    DynamicArray<uint8_t> indexBytes{Label14};  // 16-bit indices; always an even length
    DynamicArray<SubMesh> subMeshes{Label16};
    // The vertex block is a CPU copy kept for the CPU's own use (batching transforms from it).
    uint8_t keepsCpuVertices = 0;
    // The first vertex of this mesh in its vertex block; submesh vertex spans count from it.
    uint32_t vertexRangeStart = 0;

    // Made through Create and freed by the last Release, never directly.
    SharedMeshData() = default;
    ~SharedMeshData();
    SharedMeshData(const SharedMeshData&) = delete;
    SharedMeshData& operator=(const SharedMeshData&) = delete;

private:
    std::atomic<uint32_t> count{1};
};

// The range one draw of a submesh takes: its own, or its triangle-list version (topology 0)
// when it is a quads submesh and trianglesForStrips is false, or a strip and it is true. The
// callers pass the device's answer to the feature queries 4 and 5 as trianglesForStrips.
DeviceDrawRange SubMeshDrawRange(const SubMesh& subMesh, bool trianglesForStrips);

// Whether a device answers yes to either of feature queries 4 and 5 (strips drawn from their
// triangle-list range, quads from their own).
bool DeviceDrawsStripsAsTriangles(GraphicsDevice& device);

struct MeshGpuBuffers {
    struct Stream {
        GraphicsBuffer* vertexBuffer = nullptr;
        uint32_t stride = 0;
    };

    // A block with count 1 and every field empty; never null.
    static MeshGpuBuffers* Create();
    // Copies the buffer pointers, the slots and the format without a device call; count 1; never
    // null.
    static MeshGpuBuffers* CreateCopy(const MeshGpuBuffers& source);

    void AddReference() { count.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last frees the block. The device buffers are not released here:
    // only their owning mesh releases them (ReleaseBuffers).
    void Release();
    uint32_t ReferenceCount() const { return count.load(std::memory_order_acquire); }

    // Through the calling thread's device (nothing without one).
    void CreateIndexBuffer();
    void ReleaseIndexBuffer();
    void ReleaseStream(int32_t stream);
    void ReleaseBuffers();

    GraphicsBuffer* indexBuffer = nullptr;
    Stream streams[MeshStreamCount];
    VertexFormat* vertexFormat = nullptr;
    std::atomic<uint32_t> count{1};
};
