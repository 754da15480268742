#pragma once
// MeshRenderData: a render node's references to the blocks of the mesh it draws (and of an
// extra-streams mesh), so that the frame draws from a consistent snapshot while the mesh is
// edited or destroyed meanwhile, and the device draw input made from them: the index buffer, up
// to four vertex streams, the vertex declaration and one submesh's range.
//
// Threads: Init and Release change counts atomically (nodes are built on workers and released
// where the frame ends); GetBuffers and GetDrawBuffers only read.

#include <cstdint>

#include "graphics/graphics_device_types.h"
#include "graphics/mesh/shared_mesh_data.h"

class Mesh;
struct VertexDeclaration;

// The draw input of one mesh: index buffer, streams and declaration.
struct MeshDrawBuffers {
    GraphicsBuffer* indexBuffer = nullptr;
    uint32_t streamCount = 0;
    VertexStreamSource streams[MeshStreamCount];
    VertexDeclaration* declaration = nullptr;
};

struct MeshRenderData {
    SharedMeshData* sharedData = nullptr;
    SharedMeshData* extraSharedData = nullptr;
    MeshGpuBuffers* gpuBuffers = nullptr;
    MeshGpuBuffers* extraGpuBuffers = nullptr;
    int32_t rendererId = 0;

    // Takes one reference to each block of the mesh and of the extra mesh (null for none).
    void Init(Mesh& mesh, Mesh* extraMesh, int32_t rendererId);
    // Drops every reference held; the record is then empty.
    void Release();

    // The buffers for the channels of channelMask: the mesh's streams in order up to the first
    // empty slot, then the extra mesh's, at most four in all, and the declaration of the mesh's
    // own format for the mask (VertexFormat takes one layout, so an extra mesh's channels are
    // not declared). False (a zeroed out) when the mesh has no uploaded format or no vertices, or
    // neither an index buffer nor a stream.
    bool GetBuffers(uint32_t channelMask, MeshDrawBuffers& out) const;
    // GetBuffers, then the range of the submesh (limited to the last; record 0 without any) as
    // the device draws it (SubMesh::GetDrawRange with the device's feature answers).
    bool GetDrawBuffers(uint32_t channelMask, uint32_t subMesh, MeshDrawBuffers& out, DeviceDrawRange& range) const;
};
