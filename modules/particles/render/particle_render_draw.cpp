/*
 * Draws queued particle nodes, and fills those nodes in for a renderer. PrepareRenderNode copies
 * the renderer's draw state into a block allocated from the queue and picks a draw callback; the
 * callback later reads that block through customData and runs as a batch of one node. Both batch
 * functions draw the trail strips first, under an identity world matrix, then the particles. Quads
 * of all listed nodes go out in one call, while meshes take one call per chunk because each node
 * has its own matrix.
 */
#include "modules/particles/render/particle_render_draw.h"

#include "core/containers/dynamic_array.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/mesh/vertex_format_cache.h"
#include "graphics/shader.h"
#include "graphics/vertex_format.h"
#include "modules/particles/render/particle_geometry_job.h"
#include "modules/particles/render/particle_renderer.h"
#include "render/render_node.h"

namespace {

// The mirrored bit of a world matrix's transform type (the winding the device is told).
constexpr int32_t MirroredTransform = 4;
// The stride of a trail strip vertex.
constexpr uint32_t TrailVertexStride = 24;
// The trail strip vertex (LineVertex): position, colour bytes and one texture coordinate pair.
const ChannelInfo TrailVertexChannels[VertexChannel::Count] = {
    {0, 0, VertexChannelFormat::Float32, 3}, {}, {0, 12, VertexChannelFormat::UNorm8, 4},
    {0, 16, VertexChannelFormat::Float32, 2}, {}, {}, {}, {},
};

const ParticleRenderListBlock* BlockOf(const RenderNode& node)
{
    // Null once the node's cleanup has run, so callers test the result before using it.
    return static_cast<const ParticleRenderListBlock*>(node.customData);
}

bool HoldsParticles(const ParticleRenderListBlock& block) { return block.node.particleCount != 0; }

// The trail strips of the listed nodes, drawn in one call through the first trail's handle.
void DrawTrails(DynamicGeometryBuffer& buffer, const RenderNode* nodes, const uint32_t* list,
                uint32_t count, uint32_t channelMask)
{
    // Allocation id -1 means no trail has been found yet; CollectTrailRange replaces the handle at
    // the first node that has one.
    ChunkHandle trailChunk{nullptr, nullptr, -1, 0};
    DynamicArray<ChunkSubRange> ranges(LabelTempThread);
    for (uint32_t item = 0; item < count; ++item) {
        const ParticleRenderListBlock* block = BlockOf(nodes[list[item]]);
        if (block == nullptr)
            continue;
        ChunkSubRange range;
        // Reset for each node, so the range always lands in the single local slot and is then
        // appended to the list.
        uint32_t added = 0;
        if (ParticleRenderDraw::CollectTrailRange(*block, trailChunk, &range, added) != 0)
            ranges.PushBack(range);
    }
    if (ranges.Size() == 0 || !buffer.IsChunkValid(trailChunk))
        return;
    // The device reads the strip through its declaration: without one it has no layout to bind.
    VertexFormat* format = GetVertexFormatCache().GetFormat(TrailVertexChannels);
    buffer.DrawChunk(trailChunk, format->GetChannelMask(), channelMask, format->GetDeclaration(channelMask),
                     ranges.Data(), int32_t(ranges.Size()));
}

}  // namespace

uint32_t ParticleRenderDraw::NodeFlags(uint16_t renderMode, uint32_t vertexStreamMask)
{
    // The stream mask sits above bit 15 and bit 0 is set in both cases: mask 3 gives 0x30001, a
    // mesh node gives 1.
    return renderMode == ParticleRenderSettings::Meshes ? 1u : (vertexStreamMask << 16) + 1u;
}

// Appends one range at ranges[rangeCount] and returns its vertex count. When the node has no
// particles, no trail vertices or no trail allocation it returns 0 and leaves the handle, the
// array and the count untouched.
uint32_t ParticleRenderDraw::CollectTrailRange(const ParticleRenderListBlock& block, ChunkHandle& trailChunk,
                                               ChunkSubRange* ranges, uint32_t& rangeCount)
{
    const ParticleRenderNode& node = block.node;
    if (node.particleCount == 0 || node.trailVertexCount == 0 || node.trailGeometry.allocationId == -1)
        return 0;
    if (trailChunk.allocationId == -1)
        trailChunk = node.trailGeometry;
    // The node stores a byte offset, the range wants a vertex number: offset 240 becomes vertex
    // 10. The zero index count makes this a range without indices.
    ranges[rangeCount++] =
        ChunkSubRange{TrailVertexStride, node.trailVertexOffset / TrailVertexStride, node.trailVertexCount, 0, 0};
    return node.trailVertexCount;
}

void ParticleRenderDraw::DrawBillboardBatch(const RenderNode* nodes, const uint32_t* list, uint32_t count,
                                            uint32_t channelMask)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    DynamicGeometryBuffer* buffer = device != nullptr ? device->GetDynamicGeometryBuffer() : nullptr;
    if (buffer == nullptr)
        return;
    const Matrix4x4f identity;
    device->SetWorldMatrix(identity);
    DrawTrails(*buffer, nodes, list, count, channelMask);
    // Set again after the trails, so the quads are drawn under identity whatever the trail draw
    // left on the device. Their vertices get no per-node transform here.
    device->SetWorldMatrix(identity);

    const ParticleRenderListBlock* first = nullptr;
    DynamicArray<ChunkSubRange> ranges(LabelTempThread);
    for (uint32_t item = 0; item < count; ++item) {
        const ParticleRenderListBlock* block = BlockOf(nodes[list[item]]);
        // A node in mode None stops here, but its trails have already been drawn above.
        if (block == nullptr || block->renderMode >= ParticleRenderSettings::None || !HoldsParticles(*block))
            continue;
        const ParticleRenderNode& node = block->node;
        if (node.vertexStride == 0 || !buffer->IsChunkValid(node.geometry))
            continue;
        // The first node that passes the tests supplies the geometry handle, the vertex format and
        // the declaration for the whole call, so the listed nodes must agree on them.
        if (first == nullptr)
            first = block;
        // Every batch starts at index 0 of the shared quad indices: no index passes 65535.
        const uint32_t firstVertex = node.vertexOffset / node.vertexStride;
        // Cuts a node into ranges of at most MaxQuadsPerDraw quads, each quad taking 4 vertices
        // and 6 indices. With a limit of M, a node of M + 10 particles gives a range of M quads
        // and one of 10 that starts 4 * M vertices further on.
        for (uint32_t before = 0; before < node.particleCount; before += ParticleGeometryJob::MaxQuadsPerDraw) {
            const uint32_t remaining = node.particleCount - before;
            const uint32_t n =
                remaining < ParticleGeometryJob::MaxQuadsPerDraw ? remaining : ParticleGeometryJob::MaxQuadsPerDraw;
            ranges.PushBack(ChunkSubRange{node.vertexStride, firstVertex + before * 4, 4 * n, 0, 6 * n});
        }
    }
    if (first == nullptr || ranges.Size() == 0)
        return;
    VertexFormat* format = first->node.vertexFormat;
    VertexDeclaration* declaration = format != nullptr ? format->GetDeclaration(channelMask) : nullptr;
    // Without a format the requested channels are passed as the available ones, together with a
    // null declaration.
    const uint32_t available = format != nullptr ? format->GetChannelMask() : channelMask;
    buffer->DrawChunk(first->node.geometry, available, channelMask, declaration, ranges.Data(), int32_t(ranges.Size()));
}

void ParticleRenderDraw::DrawMeshBatch(const RenderNode* nodes, const uint32_t* list, uint32_t count,
                                       uint32_t channelMask)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    DynamicGeometryBuffer* buffer = device != nullptr ? device->GetDynamicGeometryBuffer() : nullptr;
    if (buffer == nullptr)
        return;
    const Matrix4x4f identity;
    device->SetWorldMatrix(identity);
    DrawTrails(*buffer, nodes, list, count, channelMask);
    for (uint32_t item = 0; item < count; ++item) {
        const ParticleRenderListBlock* block = BlockOf(nodes[list[item]]);
        if (block == nullptr || !HoldsParticles(*block))
            continue;
        const ParticleRenderNode& node = block->node;
        if (node.vertexStride == 0 || !buffer->IsChunkValid(node.geometry))
            continue;
        // Set for each node, since mesh vertices are placed by the node's own matrix. A mirrored
        // matrix reverses the triangles' winding, so the device has to be told.
        device->SetWorldMatrixWithType(&node.meshMatrix, node.flipWinding != 0 ? MirroredTransform : 0);
        VertexFormat* format = node.vertexFormat;
        VertexDeclaration* declaration = format != nullptr ? format->GetDeclaration(channelMask) : nullptr;
        const uint32_t available = format != nullptr ? format->GetChannelMask() : channelMask;
        const uint32_t firstVertex = node.vertexOffset / node.vertexStride;
        uint32_t chunkStartVertex = 0;
        uint32_t chunkStartIndex = 0;
        const ParticleMeshSet& set = node.meshSet;
        for (uint32_t chunk = 0; chunk < set.chunkCount && chunk < ParticleMeshSet::MaxChunks; ++chunk) {
            // Chunk ends are running totals, so each size is an end minus the previous end. With a
            // mesh of 100 vertices and 300 indices and 1000 particles, the first chunk ends at
            // vertex 65500 and index 196500; the second has 34500 vertices and 103500 indices,
            // starting 393000 bytes into the node's 16-bit indices.
            const ChunkSubRange range{node.vertexStride, firstVertex + chunkStartVertex,
                                      set.chunkEndVertex[chunk] - chunkStartVertex,
                                      node.indexOffset + 2 * chunkStartIndex,
                                      set.chunkEndIndex[chunk] - chunkStartIndex};
            // A chunk can be empty: a mesh of 65535 vertices or more closes the first chunk before
            // any particle is in it.
            if (range.vertexCount != 0 && range.indexCount != 0)
                buffer->DrawChunk(node.geometry, available, channelMask, declaration, &range, 1);
            // Advanced even when the chunk was skipped, so that the next one still starts at the
            // right place.
            chunkStartVertex = set.chunkEndVertex[chunk];
            chunkStartIndex = set.chunkEndIndex[chunk];
        }
    }
}

void ParticleRenderDraw::DrawBillboardNode(const RenderNode* nodes, uint32_t nodeIndex, const ShaderPassBoundState* pass,
                                           uint32_t)
{
    // The address of the index serves as a list of one; a null pass requests no channels.
    DrawBillboardBatch(nodes, &nodeIndex, 1, pass != nullptr ? pass->channelMask : 0);
}

void ParticleRenderDraw::DrawMeshNode(const RenderNode* nodes, uint32_t nodeIndex, const ShaderPassBoundState* pass,
                                      uint32_t)
{
    DrawMeshBatch(nodes, &nodeIndex, 1, pass != nullptr ? pass->channelMask : 0);
}

// Returns the node's index in the queue, or -1 when no node was added. Mode None still gets a
// node, because the renderer may have trails to draw.
int32_t ParticleRenderer::PrepareRenderNode(RenderNodeQueue& queue, const RenderNodeBuildContext& context)
{
    // Modes without a kernel draw nothing.
    if (!settings.DrawsAnything() && settings.renderMode != ParticleRenderSettings::None)
        return -1;
    const uint32_t index = BuildRenderNode(queue, context);
    auto* block = static_cast<ParticleRenderListBlock*>(queue.AllocateNodeData(sizeof(ParticleRenderListBlock)));
    if (block == nullptr)
        return int32_t(index);
    // The queue hands out raw memory, so the block is constructed in place.
    new (block) ParticleRenderListBlock{};
    // A view matrix that cannot be inverted falls back to identity, so cameraToWorld always holds
    // a defined value.
    if (!Matrix4x4f::InvertFull(renderNode.viewMatrix, block->cameraToWorld))
        block->cameraToWorld.SetIdentity();
    // Drawing reads this copy, so later assignments to renderNode do not change a node already
    // queued.
    block->node = renderNode;
    block->renderMode = settings.renderMode;
    RenderNode& node = queue.Node(index);
    node.customData = block;
    const bool meshMode = settings.renderMode == ParticleRenderSettings::Meshes;
    node.draw = meshMode ? &ParticleRenderDraw::DrawMeshNode : &ParticleRenderDraw::DrawBillboardNode;
    // Only the pointer is cleared, as the block's memory came from the queue.
    node.cleanup = [](RenderNode& drawn) { drawn.customData = nullptr; };
    node.flags = ParticleRenderDraw::NodeFlags(settings.renderMode, settings.vertexStreamMask);
    node.sortingBias = settings.sortingFudge;
    return int32_t(index);
}
