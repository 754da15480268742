/*
 * Turns render nodes whose custom data names vertices in a dynamic geometry chunk into draw
 * records and sends them to the calling thread's device. Single and batched draws share one path:
 * NodeRecord checks a node and fills its record, then DrawRecords issues the draw with the line
 * vertex format. The callbacks set the world matrix and property sheets beforehand, because that
 * shared path sets neither.
 */
#include "render/dynamic_geometry_draw.h"

#include "core/memory/memory_manager.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/vertex_format.h"
#include "math/matrix4x4.h"
#include "render/batched_node_draw.h"
#include "render/render_node.h"

namespace {

// The line vertex: position, colour (four bytes) and one texture coordinate pair.
const ChannelInfo LineVertexChannels[VertexChannel::Count] = {
    {0, 0, VertexChannelFormat::Float32, 3}, {}, {0, 12, VertexChannelFormat::UNorm8, 4},
    {0, 16, VertexChannelFormat::Float32, 2}, {}, {}, {}, {},
};

VertexFormat& LineVertexFormat()
{
    // Built on the first call and shared by later draws, since it is a function-local static.
    static VertexFormat format(LineVertexChannels, false);
    return format;
}

// The node's geometry as one draw record of its chunk; null when there is nothing to draw.
const DynamicGeometryNodeData* NodeRecord(const RenderNode& node, const DynamicGeometryBuffer& buffer,
                                          ChunkSubRange& record)
{
    const auto* data = static_cast<const DynamicGeometryNodeData*>(node.customData);
    // The stride test also guards the division below. On null the record stays untouched, so a
    // caller can offer the same slot to the next node.
    if (data == nullptr || data->vertexCount == 0 || data->vertexStride == 0 || !buffer.IsChunkValid(data->chunk))
        return nullptr;
    // The byte offset becomes a vertex index: with the 24-byte line vertex, firstByte 240 gives
    // first vertex 10. The offset has to be a multiple of the stride, as the division drops any
    // remainder.
    record = ChunkSubRange{data->vertexStride, data->firstByte / data->vertexStride, data->vertexCount, 0, 0};
    return data;
}

void DrawRecords(DynamicGeometryBuffer& buffer, const ChunkHandle& chunk, const ChunkSubRange* records,
                 uint32_t count)
{
    VertexFormat& format = LineVertexFormat();
    buffer.DrawChunk(chunk, format.GetChannelMask(), format.GetChannelMask(),
                     format.GetDeclaration(format.GetChannelMask()), records, int32_t(count));
}

void ApplyNodeBlock(GraphicsDevice& device, const RenderNode& node)
{
    if (node.perDrawSheet != nullptr)
        device.ApplyPropertySheet(node.perDrawSheet);
}

}  // namespace

void DrawDynamicGeometry(const RenderNode* nodes, uint32_t nodeIndex, const ShaderPassBoundState* /*pass*/,
                         uint32_t /*submesh*/)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    DynamicGeometryBuffer* buffer = device != nullptr ? device->GetDynamicGeometryBuffer() : nullptr;
    if (buffer == nullptr)
        return;
    ChunkSubRange record;
    if (const DynamicGeometryNodeData* data = NodeRecord(nodes[nodeIndex], *buffer, record))
        DrawRecords(*buffer, data->chunk, &record, 1);
}

void RenderNodeDrawDynamic(const RenderNode* nodes, uint32_t nodeIndex, const ShaderPassBoundState* pass,
                           uint32_t submesh)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (device == nullptr)
        return;
    device->SetWorldMatrix(Matrix4x4f());
    ApplyNodeBlock(*device, nodes[nodeIndex]);
    DrawDynamicGeometry(nodes, nodeIndex, pass, submesh);
}

void RenderNodeDrawDynamicBatch(const RenderNode* nodes, const RenderNodeRun& run, const InstancedPassState& /*pass*/)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    DynamicGeometryBuffer* buffer = device != nullptr ? device->GetDynamicGeometryBuffer() : nullptr;
    if (buffer == nullptr || run.itemCount == 0)
        return;
    device->SetWorldMatrix(Matrix4x4f());
    ChunkSubRange stackRecords[DynamicBatchStackRecords];
    ChunkSubRange* records = stackRecords;
    if (run.itemCount > DynamicBatchStackRecords) {
        // One entry per item is enough, as an item adds at most one record. If the allocation
        // fails, the whole batch is skipped.
        records = static_cast<ChunkSubRange*>(
            MemAllocLabel(sizeof(ChunkSubRange) * size_t(run.itemCount), LabelTempThread));
        if (records == nullptr)
            return;
    }
    const ChunkHandle* chunk = nullptr;
    uint32_t count = 0;
    for (uint32_t item = 0; item < run.itemCount; ++item) {
        const RenderNode& node = nodes[run.items[item].nodeIndex];
        ApplyNodeBlock(*device, node);
        // Records stay packed: of three items whose middle one is empty, the first and third fill
        // slots 0 and 1 and count ends at 2.
        if (const DynamicGeometryNodeData* data = NodeRecord(node, *buffer, records[count])) {
            // The first item that yields a record supplies the chunk. Record offsets are relative
            // to their chunk, so the nodes of a run must share it.
            if (chunk == nullptr)
                chunk = &data->chunk;
            ++count;
        }
    }
    if (chunk != nullptr)
        DrawRecords(*buffer, *chunk, records, count);
    // Only the temporary block is freed, under the label it was allocated with, and only after the
    // draw has read the records.
    if (records != stackRecords)
        MemFree(records, LabelTempThread);
}

// The node data belongs to the frame's node-data memory: nothing to release per node.
void CleanupDynamicGeometry(RenderNode& node) { node.customData = nullptr; }
