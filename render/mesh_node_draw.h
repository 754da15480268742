#pragma once
// The callbacks of render nodes that draw a mesh through a MeshRenderData record (the node's
// meshDrawRecord): draw DrawMeshNode (here), batched draw DrawMeshNodesBatched
// (render/batched_node_draw.h) and clean-up MeshRenderData::ReleaseNode (defined here, beside
// RenderNode).
//
// Threads: the draw runs on the thread that renders with the device; the clean-up wherever the
// frame ends (the record's counts are atomic).

#include <cstdint>

#include "graphics/mesh/mesh_render_data.h"
#include "render/render_node.h"

struct ShaderPassBoundState;

// Draws one submesh of the node for the bound pass's channels on the calling thread's device: the
// record's draw input (PrepareDraw), then the node's per-draw sheet when it has one, then one
// DrawBuffers of one instance. Nothing is drawn without a device, a record or a drawable setup.
void DrawMeshNode(const RenderNode* nodes, uint32_t nodeIndex, const ShaderPassBoundState* pass, uint32_t subMesh);
