#include "render/dynamic_geometry_draw.h"

#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "render/render_node.h"

void DrawDynamicGeometry(const RenderNode& node)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    const auto* data = static_cast<const DynamicGeometryNodeData*>(node.customData);
    if (device == nullptr || data == nullptr || data->vertexCount == 0)
        return;
    const DynamicGeometryBuffer* buffer = device->GetDynamicGeometryBuffer();
    if (buffer == nullptr || !buffer->IsChunkValid(data->chunk))
        return;
    device->DrawDynamicGeometryStrip(data->chunk, data->firstByte, data->vertexCount, data->vertexStride);
}

// The node data belongs to the frame's node-data memory: nothing to release per node.
void CleanupDynamicGeometry(RenderNode& node) { node.customData = nullptr; }
