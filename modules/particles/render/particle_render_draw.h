#pragma once
// The draw routines of particle renderer nodes. A node's per-node data is a
// ParticleRenderListBlock (the frame's node-data memory): the camera's camera-to-world matrix,
// a copy of the renderer's render node as the preparation left it, and the render mode. The
// routines bind the geometry the jobs wrote and draw one range per batch of at most 16384
// billboards (each from index 0 of the shared quad indices) or per mesh chunk (indices
// relative to the chunk), on the calling thread's device.

#include <cstdint>
#include <type_traits>

#include "math/matrix4x4.h"
#include "modules/particles/render/particle_draw_data.h"

struct RenderNode;
struct ShaderPassBoundState;
class GraphicsDevice;

// The block's fields are pointer-sized, so it is sized by sizeof rather than a fixed byte count, and it is
// copied into the queue's node data as plain bytes.
struct ParticleRenderListBlock {
    Matrix4x4f cameraToWorld;
    ParticleRenderNode node;
    uint32_t renderMode = 0;
};
static_assert(std::is_trivially_copyable_v<ParticleRenderListBlock>, "the render-list block is copied as bytes");

namespace ParticleRenderDraw {
// The flags word of a node: 1 in mesh mode, (the stream mask << 16) + 1 otherwise.
uint32_t NodeFlags(uint16_t renderMode, uint32_t vertexStreamMask);

void DrawBillboardNode(const RenderNode* nodes, uint32_t nodeIndex, const ShaderPassBoundState* pass, uint32_t submesh);
void DrawMeshNode(const RenderNode* nodes, uint32_t nodeIndex, const ShaderPassBoundState* pass, uint32_t submesh);
// Draws the listed nodes (indices into nodes) that a pass batched together; channelMask is the
// pass's required channels.
void DrawBillboardBatch(const RenderNode* nodes, const uint32_t* list, uint32_t count, uint32_t channelMask);
void DrawMeshBatch(const RenderNode* nodes, const uint32_t* list, uint32_t count, uint32_t channelMask);
// Appends one node's trail strip to ranges; the trail's vertex count, or 0.
uint32_t CollectTrailRange(const ParticleRenderListBlock& block, ChunkHandle& trailChunk, ChunkSubRange* ranges,
                           uint32_t& rangeCount);
}  // namespace ParticleRenderDraw
