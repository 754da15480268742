#include "render/dynamic_geometry_draw.h"

#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/vertex_format.h"
#include "render/render_node.h"

namespace {

// The line vertex: position, colour (four bytes) and one texture coordinate pair.
const ChannelInfo LineVertexChannels[VertexChannel::Count] = {
    {0, 0, VertexChannelFormat::Float32, 3}, {}, {0, 12, VertexChannelFormat::UNorm8, 4},
    {0, 16, VertexChannelFormat::Float32, 2}, {}, {}, {}, {},
};

VertexFormat& LineVertexFormat()
{
    static VertexFormat format(LineVertexChannels, false);
    return format;
}

}  // namespace

void DrawDynamicGeometry(const RenderNode* nodes, uint32_t nodeIndex, const ShaderPassBoundState* /*pass*/,
                         uint32_t /*submesh*/)
{
    const RenderNode& node = nodes[nodeIndex];
    GraphicsDevice* device = GetThreadGraphicsDevice();
    const auto* data = static_cast<const DynamicGeometryNodeData*>(node.customData);
    if (device == nullptr || data == nullptr || data->vertexCount == 0)
        return;
    DynamicGeometryBuffer* buffer = device->GetDynamicGeometryBuffer();
    if (buffer == nullptr || !buffer->IsChunkValid(data->chunk) || data->vertexStride == 0)
        return;
    VertexFormat& format = LineVertexFormat();
    const ChunkSubRange range{data->vertexStride, data->firstByte / data->vertexStride, data->vertexCount, 0, 0};
    buffer->DrawChunk(data->chunk, format.GetChannelMask(), format.GetChannelMask(),
                      format.GetDeclaration(format.GetChannelMask()), &range, 1);
}

// The node data belongs to the frame's node-data memory: nothing to release per node.
void CleanupDynamicGeometry(RenderNode& node) { node.customData = nullptr; }
