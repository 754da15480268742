#pragma once
// What the mesh-drawing renderers share when they fill a frame node: the main thread's upload of
// the mesh, and the node's mesh draw record from the frame allocator with the mesh draws'
// callbacks.

#include <cstdint>

class BlockBumpBuffer;
class Mesh;
struct MeshRenderData;
struct RenderNode;

// A record's room from the frame allocator, aligned for its pointers (pieces come unaligned);
// null when the allocator is full.
MeshRenderData* BumpMeshRenderData(BlockBumpBuffer& allocator);
// The main thread's upload of what a node of the mesh needs: buffers lost with the device
// become dirty, dirty ones are filled again.
void UploadMeshIfDirty(Mesh& mesh);
// The node's record of the mesh (and the mesh of its extra streams, or null) for the renderer's
// instance id, its mesh key and batch word, and the mesh draw callbacks; false when the
// allocator is full.
bool FillMeshDrawNode(RenderNode& node, BlockBumpBuffer& allocator, Mesh& mesh, Mesh* extraStreams,
                      int32_t instanceId, uint32_t batchWord);
