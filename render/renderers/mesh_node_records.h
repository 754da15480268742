#pragma once
// What the mesh-drawing renderers share when they fill a frame node: the node's mesh draw record
// from the frame allocator.

class BlockBumpBuffer;
struct MeshRenderData;

// A record's room from the frame allocator, aligned for its pointers (pieces come unaligned);
// null when the allocator is full.
MeshRenderData* BumpMeshRenderData(BlockBumpBuffer& allocator);
