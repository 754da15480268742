#pragma once
// The shared draw and clean-up functions of render nodes that draw a part of a chunk of the
// device's dynamic geometry buffer (the chunk's topology, a triangle strip for lines) through the
// line vertex's format. The node's custom data is a
// DynamicGeometryNodeData from the frame's node-data memory, which the queue frees; the
// draw goes to the calling thread's device (nothing without one).
//
// DrawDynamicGeometry draws with the world matrix and values the caller set; the standard
// callbacks of per-frame geometry (RenderNodeDrawDynamic, RenderNodeDrawDynamicBatch) draw in
// world space (the identity world matrix) with each node's property block, through the same
// draw path.

#include <cstdint>

#include "graphics/dynamic_geometry_buffer.h"

struct InstancedPassState;
struct RenderNode;
struct RenderNodeRun;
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

// Batches of up to this many nodes keep their draw records on the stack; larger ones take one
// temporary block (label 1) for the draw.
constexpr uint32_t DynamicBatchStackRecords = 128;

// The identity world matrix, the node's property block when it has one, then its one record.
void RenderNodeDrawDynamic(const RenderNode* nodes, uint32_t nodeIndex, const ShaderPassBoundState* pass,
                           uint32_t submesh);
// The identity world matrix, then for each item its node's property block and record, and one
// draw of every record from the first item's chunk.
void RenderNodeDrawDynamicBatch(const RenderNode* nodes, const RenderNodeRun& run, const InstancedPassState& pass);
