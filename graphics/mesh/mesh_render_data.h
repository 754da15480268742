#pragma once
// MeshRenderData: a render node's references to the blocks of the mesh it draws (and of an
// extra-streams mesh), and to the skinned renderer's buffers of this frame's and the previous
// frame's deformed vertices, so that the frame draws from a consistent snapshot while the mesh is
// edited or destroyed meanwhile. It turns them into the device draw input (StreamSetup): the
// index buffer, up to four vertex streams, default streams for channels the shader asks for and
// the mesh lacks, the vertex declaration, and one submesh's range.
//
// Records come from the node queue's block allocator and are never freed one by one; Release
// drops their references.
//
// Threads: Init and Release change counts atomically (nodes are built on workers and released
// where the frame ends); SetupStreams and PrepareDraw only read the record and its blocks.

#include <cstdint>

#include "graphics/graphics_device_types.h"
#include "graphics/mesh/shared_mesh_data.h"
#include "graphics/stream_setup.h"

class Mesh;
class SkinnedVertexBuffer;
struct RenderNode;

struct MeshRenderData {
    SharedMeshData* sharedData = nullptr;
    SharedMeshData* extraSharedData = nullptr;
    MeshGpuBuffers* gpuBuffers = nullptr;
    MeshGpuBuffers* extraGpuBuffers = nullptr;
    int32_t rendererId = 0;
    SkinnedVertexBuffer* skinnedBuffer = nullptr;
    SkinnedVertexBuffer* previousSkinnedBuffer = nullptr;
    // The instance ids of the two meshes, which the stream-overflow report names (0 for none).
    int32_t meshInstanceId = 0;
    int32_t extraMeshInstanceId = 0;

    // Takes one reference to each block of the mesh and of the extra mesh and to each buffer
    // holder given (null for none).
    void Init(Mesh& mesh, Mesh* extraMesh, int32_t rendererId, SkinnedVertexBuffer* skinned = nullptr,
              SkinnedVertexBuffer* previousSkinned = nullptr);
    // Drops every reference held; the record is then empty.
    void Release();

    // The draw input for the requested channels: the mesh's streams in order up to the first
    // empty slot, slot 0's buffer replaced by the skinned one, the extra mesh's streams, with
    // withPreviousPositions the previous frame's skinned positions, then default streams, and the
    // declaration of the mesh's format with the extra (or previous-position) format behind it.
    // With streamsOnly the index buffer, the defaults and the declaration are left to the caller,
    // who passes a zeroed record. False with a zeroed record when the mesh has no uploaded format
    // or no vertices, or when the streams would pass the four slots (reported once per mesh pair
    // and counts: such a draw is skipped, never drawn with streams missing).
    bool SetupStreams(uint32_t requestedChannels, StreamSetup& out, bool streamsOnly, bool withPreviousPositions) const;
    // SetupStreams, then the range of the submesh (limited to the last; record 0 without any) as
    // the device draws it (SubMesh::GetDrawRange with the device's feature answers 4 and 5).
    bool PrepareDraw(uint32_t requestedChannels, uint32_t subMesh, StreamSetup& out, DrawRange& range,
                     bool streamsOnly) const;

    // The clean-up callback of mesh render nodes: releases the node's record and clears it.
    // Defined beside RenderNode in the render library (render/mesh_node_draw.cpp), which the
    // graphics library cannot include.
    static void ReleaseNode(RenderNode& node);
};
