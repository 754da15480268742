#pragma once
// The shared draw and clean-up functions of render nodes that draw a part of a chunk of the
// device's dynamic geometry buffer (the chunk's topology, a triangle strip for lines) through the
// line vertex's format. The node's custom data is a
// DynamicGeometryNodeData from the frame's node-data memory, which the queue frees; the
// draw goes to the calling thread's device (nothing without one).

#include <cstdint>

#include "graphics/dynamic_geometry_buffer.h"

struct RenderNode;
struct ShaderPassBoundState;

struct DynamicGeometryNodeData {
    ChunkHandle chunk;
    uint32_t firstByte;  // offset of the node's vertices in the chunk
    uint32_t vertexCount;
    uint32_t vertexStride;
};

void DrawDynamicGeometry(const RenderNode* nodes, uint32_t nodeIndex, const ShaderPassBoundState* pass,
                         uint32_t submesh);
void CleanupDynamicGeometry(RenderNode& node);
