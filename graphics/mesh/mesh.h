#pragma once
// Mesh: the geometry of a mesh asset as the batched draws read it, kept in a SharedMeshData block
// (CPU side) and a MeshGpuBuffers block (device side), and the upload that turns the dirty parts
// of the first into the second. Holders (render nodes, batches) take references to the blocks;
// the mesh copies a block that others hold before it writes to it.
//
// Threads: a mesh is edited and uploaded on one thread at a time; the upload uses the calling
// thread's device, or the main device when the thread has none.

#include <cstdint>

#include "graphics/mesh/shared_mesh_data.h"

// Bits of the mesh's flag word.
namespace MeshFlag {
constexpr uint32_t VerticesDirty = 1u << 0;
constexpr uint32_t IndicesDirty = 1u << 1;
constexpr uint32_t Dynamic = 1u << 2;
}  // namespace MeshFlag

class Mesh {
public:
    // One empty submesh, no vertices; both blocks with count 1.
    Mesh();
    // Releases the device buffers of its own blocks, then its references.
    ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    // Replaces the vertices: the layout's channels (stream, offset, format, dimension) over
    // vertexCount vertices; each stream's stride is the end of its last channel and the streams
    // follow one another in data. False (nothing changed) for a layout whose channels overlap the
    // four streams' bounds or when memory runs out.
    bool SetVertices(const VertexChannelInfo (&layout)[VertexChannel::Count], const void* data, uint32_t vertexCount);
    // Appends a submesh of count 16-bit indices with the topology; its vertex span is that of its
    // indices. The mesh's first submesh replaces the empty one it starts with.
    bool AddSubMesh(int32_t topology, const uint16_t* indices, uint32_t count);

    // One more reference to the blocks; the caller releases it.
    SharedMeshData* AcquireSharedData();
    MeshGpuBuffers* AcquireGpuBuffers();
    // Makes the blocks this mesh's own (a copy when another holder has one).
    bool UnshareVertexData();
    bool UnshareGpuBuffers();

    // A dynamic mesh asks each of its device buffers whether its contents were lost and marks
    // what was lost dirty; other meshes never change here.
    void CheckGpuBuffersLost();
    // Fills the device buffers the dirty bits name (vertex streams, the index buffer with the
    // triangle lists of quads and strips appended) and clears both bits.
    void UploadGpuBuffers();
    void MarkDynamic();

    uint32_t GetChannelMask() const { return sharedData->vertexData.ChannelMask(); }
    uint32_t GetSubMeshCount() const { return sharedData->GetSubMeshCount(); }
    uint32_t GetFlags() const { return flags; }
    // Whether the CPU copy of the vertices stays after upload (batching reads it).
    void SetKeepsCpuVertices(bool keep) { sharedData->keepsCpuVertices = keep ? 1 : 0; }
    const SharedMeshData& GetSharedData() const { return *sharedData; }
    const MeshGpuBuffers& GetGpuBuffers() const { return *gpuBuffers; }

private:
    SharedMeshData* sharedData = nullptr;
    MeshGpuBuffers* gpuBuffers = nullptr;
    uint32_t flags = MeshFlag::VerticesDirty | MeshFlag::IndicesDirty;
};

// Appends to indices the triangle-list version of every quads submesh of at least 4 indices
// and every strip of at least 3, and records where each starts and how many it took. Strip
// triangles alternate their winding; degenerate ones are dropped. False when memory runs out.
bool AppendUploadTriangleLists(DynamicArray<SubMesh>& subMeshes, DynamicArray<uint16_t>& indices);
