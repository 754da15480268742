#pragma once
// What the mesh-drawing renderers share when they fill a frame node: the node's mesh draw record
// from the frame allocator, and the release of a node that will not be counted.

class BlockBumpBuffer;
struct MeshRenderData;
struct RenderNode;

// A record's room from the frame allocator, aligned for its pointers (pieces come unaligned);
// null when the allocator is full.
MeshRenderData* BumpMeshRenderData(BlockBumpBuffer& allocator);
// A node whose slot will be written over gives back its material entries and shared geometry.
void ReleaseUncountedNode(RenderNode& node);
