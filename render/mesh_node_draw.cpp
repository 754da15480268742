/*
 * Draws one submesh of a render node and releases the node's mesh record. DrawMeshNode lets the
 * record fill the stream setup and range first, so a failed PrepareDraw returns before the device
 * is touched.
 */
#include "render/mesh_node_draw.h"

#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/shader.h"

void DrawMeshNode(const RenderNode* nodes, uint32_t nodeIndex, const ShaderPassBoundState* pass, uint32_t subMesh)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (device == nullptr || nodes == nullptr || pass == nullptr)
        return;
    const RenderNode& node = nodes[nodeIndex];
    if (node.meshDrawRecord == nullptr)
        return;
    StreamSetup setup;
    DrawRange range;
    if (!node.meshDrawRecord->PrepareDraw(pass->channelMask, subMesh, setup, range, false))
        return;
    if (node.perDrawSheet != nullptr)
        device->ApplyPropertySheet(node.perDrawSheet);
    device->DrawBuffers(setup.indexBuffer, setup.streams, int32_t(setup.streamCount), &range, 1, setup.declaration, 1);
}

void MeshRenderData::ReleaseNode(RenderNode& node)
{
    if (node.meshDrawRecord != nullptr)
        node.meshDrawRecord->Release();
    // Cleared so that a second clean-up of the same node does not release the record twice.
    node.meshDrawRecord = nullptr;
}
