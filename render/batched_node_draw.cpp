/*
 * Draws a run of render nodes by walking its items in order and joining neighbours into shared
 * device draws. An instanced run is handed over whole; otherwise each item is read into an
 * ItemGeometry, a group grows from it until an item differs in something the shared draw depends
 * on, and the group goes out as a static batch, a dynamic batch or a single node. Items are never
 * reordered to find better partners, so the sorting of the run decides how well it batches. World
 * matrix, property sheet and batch state are set on the device before the draws that rely on them.
 */
#include "render/batched_node_draw.h"

#include <algorithm>

#include "core/containers/dynamic_array.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/shader.h"
#include "render/dynamic_batch_jobs.h"

namespace {

constexpr uint32_t TextureChannelBits = 0x7Cu;  // channels 2..6
constexpr uint32_t StripJoinIndices = 3;
// Static batch ranges up to this many bytes stay on the stack.
constexpr uint32_t StackRangeBytes = 2015;
// The division rounds down, so the stack array stays within the byte budget; longer runs take a
// heap array instead.
constexpr uint32_t StackRangeCount = StackRangeBytes / sizeof(DeviceDrawRange);

// What a run needs of one item to decide how it is drawn.
struct ItemGeometry {
    const RenderNode* node = nullptr;
    const SharedMeshData* meshData = nullptr;
    // Non-null only for nodes with an extra stream; such a node neither starts nor joins a dynamic
    // batch.
    const SharedMeshData* secondStream = nullptr;
    const SubMesh* subMesh = nullptr;
    StreamSetup buffers;
};

// False means the item has nothing to draw with: no mesh data, no streams for this pass, or no
// submesh. The main loop skips such an item when it comes first and ends the current group when it
// comes later.
bool ReadItem(const RenderNode* nodes, const RenderNodeRunItem& item, uint32_t passMask, ItemGeometry& out)
{
    out.node = &nodes[item.nodeIndex];
    GetNodeMeshData(*out.node, out.meshData, out.secondStream);
    // The null test must come first: GetNodeMeshData leaves meshData null when the node has no
    // mesh draw record, so the record is dereferenced only when it exists.
    if (out.meshData == nullptr || !out.node->meshDrawRecord->SetupStreams(passMask, out.buffers, false, false))
        return false;
    out.subMesh = out.meshData->GetSubMeshClamped(item.submesh);
    return out.subMesh != nullptr;
}

// Bit value 4 of the transform type keeps a node out of dynamic batches. Static batches do not
// test it, and DrawSingle passes the whole type to the device.
bool IsMirrored(const RenderNode& node) { return (node.transformType & 4) != 0; }

// A submesh's index count in a batch's index total: strips count their joining indices.
uint32_t BatchedIndexCount(const SubMesh& subMesh)
{
    // A strip of 10 indices counts as 13, while a triangle list of 36 stays 36. Even an empty
    // strip counts 3, which is why the dynamic path also keeps a plain index total.
    return subMesh.indexCount + (subMesh.topology == GeometryTopology::TriangleStrip ? StripJoinIndices : 0);
}

// Draws one item through the node's own callback. The matrix is set first because the callback
// receives only the node array and an index; a node without a callback changes the device's matrix
// and draws nothing.
void DrawSingle(GraphicsDevice& device, const RenderNode* nodes, const RenderNodeRunItem& item,
                const InstancedPassState& pass)
{
    const RenderNode& node = nodes[item.nodeIndex];
    device.SetWorldMatrixWithType(&node.worldMatrix, node.transformType);
    if (node.draw != nullptr) {
        ShaderPassBoundState bound;
        bound.channelMask = pass.channelMask;
        node.draw(nodes, item.nodeIndex, &bound, item.submesh);
    }
}

}  // namespace

uint32_t ExpandTextureChannelMask(uint32_t passChannelMask)
{
    const uint32_t textures = passChannelMask & TextureChannelBits;
    // This return also guards the bit scan below, since __builtin_clz is undefined for zero.
    if (textures == 0)
        return passChannelMask;
    // Adding one to the complement gives the two's complement negative, so the AND keeps only the
    // lowest set bit.
    const uint32_t lowest = textures & (~textures + 1);
    const uint32_t highest = 1u << (31 - __builtin_clz(textures));
    // Subtracting the lowest bit from twice the highest sets every bit between them. For mask 0x15
    // the texture bits are 0x14, lowest 0x04 and highest 0x10, so 0x20 - 0x04 = 0x1C and the
    // result is 0x1D: channel 3 is added.
    return passChannelMask | ((highest << 1) - lowest);
}

void GetNodeMeshData(const RenderNode& node, const SharedMeshData*& meshData, const SharedMeshData*& secondStream)
{
    // Both outputs are cleared before any return, so callers can test them for null whatever the
    // node's kind.
    meshData = nullptr;
    secondStream = nullptr;
    const MeshRenderData* record = node.meshDrawRecord;
    if (record == nullptr)
        return;
    const int32_t kind = node.rendererKind & RenderNodeKind::Mask;
    if (kind == RenderNodeKind::MeshWithExtraStream) {
        meshData = record->sharedData;
        secondStream = record->extraSharedData;
    } else if (kind > RenderNodeKind::LastNonMeshKind) {
        meshData = record->sharedData;
    }
}

bool ChannelFormatsMatch(uint32_t channelMask, const SharedMeshData& meshData,
                         const ChannelInfo (&firstChannels)[VertexChannel::Count])
{
    for (int32_t channel = VertexChannel::Color; channel <= VertexChannel::TexCoord3; ++channel) {
        // A channel outside the mask may differ freely, because the batch does not copy it.
        if ((channelMask & (1u << channel)) == 0)
            continue;
        const ChannelInfo& own = meshData.vertexData.channels[channel];
        if (own.format != firstChannels[channel].format || own.dimension != firstChannels[channel].dimension)
            return false;
    }
    return true;
}

bool GetMeshNodeDrawBuffers(const RenderNode& node, uint32_t subMesh, uint32_t channelMask,
                            InstancedDrawBuffers& buffers, const DeviceDrawRange*& range)
{
    // These outlive the call because range points into heldRange. Each thread has its own pair,
    // and the next call on the same thread overwrites it, so a caller must finish with one result
    // before asking for another.
    thread_local StreamSetup held;
    thread_local DeviceDrawRange heldRange;
    buffers = InstancedDrawBuffers{};
    range = nullptr;
    if (node.meshDrawRecord == nullptr ||
        !node.meshDrawRecord->PrepareDraw(channelMask, subMesh, held, heldRange, false))
        return false;
    buffers.indexBuffer = held.indexBuffer;
    buffers.streams = held.streams;
    buffers.streamCount = int32_t(held.streamCount);
    buffers.declaration = held.declaration;
    range = &heldRange;
    return true;
}

// ---- Static batch runs ---------------------------------------------------------------------

void DrawStaticBatchRun(GraphicsDevice& device, const Matrix4x4f& world, const SharedMeshData& meshData,
                        const StreamSetup& buffers, const RenderNodeRunItem* items, uint32_t itemCount,
                        uint32_t /*passChannelMask*/)
{
    if (itemCount == 0)
        return;
    // Every exit after this point has to set the state back to 0, including the one for a failed
    // allocation, where the run is not drawn.
    device.SetBatchDrawState(1);
    // One matrix serves all ranges, so the caller passes only items that share it.
    device.SetWorldMatrixWithType(&world, 0);
    DeviceDrawRange stackRanges[StackRangeCount];
    DynamicArray<DeviceDrawRange> heapRanges(LabelTempThread);
    DeviceDrawRange* ranges = stackRanges;
    if (itemCount > StackRangeCount) {
        if (!heapRanges.Resize(itemCount)) {
            device.SetBatchDrawState(0);
            return;
        }
        ranges = heapRanges.Data();
    }
    const bool trianglesForStrips = DeviceDrawsStripsAsTriangles(device);
    uint32_t count = 0;
    bool lastMerges = false;  // the last range is the submesh's own (not a triangle-list version)
    for (uint32_t i = 0; i < itemCount; ++i) {
        const SubMesh* subMesh = meshData.GetSubMeshClamped(items[i].submesh);
        if (subMesh == nullptr)
            continue;
        const int32_t topology = subMesh->topology;
        DeviceDrawRange* last = count != 0 ? &ranges[count - 1] : nullptr;
        // Merging needs the previous range to end exactly where this submesh's indices begin.
        // Indices take 2 bytes: a range at byte 120 with 36 indices ends at 120 + 72 = 192, so a
        // submesh with firstByte 192 joins it. The sum is done in 64 bits so that it cannot wrap.
        if (last != nullptr && lastMerges && last->topology == topology &&
            (topology == GeometryTopology::Triangles || topology == GeometryTopology::Quads) &&
            uint64_t(last->firstIndexByte) + 2ull * last->indexCount == subMesh->firstByte) {
            // The end is taken before firstVertex moves, as it depends on the old value. Vertices
            // 0-23 joined with 24-47 give first 0 and count 48; a gap between the two would be
            // covered as well.
            const uint32_t end =
                std::max(last->firstVertex + last->vertexCount, subMesh->firstVertex + subMesh->vertexCount);
            last->firstVertex = std::min(last->firstVertex, subMesh->firstVertex);
            last->vertexCount = end - last->firstVertex;
            last->indexCount += subMesh->indexCount;
            continue;
        }
        ranges[count] = subMesh->GetDrawRange(trianglesForStrips);
        // A converted range has another topology and its own indices, so the next submesh must not
        // be appended to it by comparing byte positions in the original index data.
        lastMerges = ranges[count].topology == topology;
        ++count;
    }
    if (count != 0)
        device.DrawBuffers(buffers.indexBuffer, buffers.streams, int32_t(buffers.streamCount), ranges, int32_t(count),
                           buffers.declaration, 1);
    device.SetBatchDrawState(0);
}

// ---- Runs ----------------------------------------------------------------------------------

void DrawMeshNodesBatched(const RenderNode* nodes, const RenderNodeRun& run, const InstancedPassState& pass)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (device == nullptr || nodes == nullptr || run.items == nullptr || run.itemCount == 0)
        return;
    if (run.instancing != nullptr) {
        // Mesh nodes give their draw buffers from their mesh draw records unless the pass says
        // otherwise.
        InstancedPassState instanced = pass;
        if (instanced.getDrawBuffers == nullptr)
            instanced.getDrawBuffers = &GetMeshNodeDrawBuffers;
        run.instancing->DrawNodes(*device, nodes, run.items, run.itemCount, instanced);
        return;
    }
    const RenderNode& first = nodes[run.items[0].nodeIndex];
    // The sheet of the first node is applied once and stands for the whole run.
    if (first.perDrawSheet != nullptr)
        device->ApplyPropertySheet(first.perDrawSheet);
    // The widened mask serves the dynamic path only; static batches compare channels under the
    // pass mask as it is.
    const uint32_t expanded = ExpandTextureChannelMask(pass.channelMask);
    const bool canBatchDynamically = run.allowDynamicBatching != 0 && device->GetDynamicGeometryBuffer() != nullptr;

    uint32_t i = 0;
    while (i < run.itemCount) {
        ItemGeometry at;
        if (!ReadItem(nodes, run.items[i], pass.channelMask, at)) {
            ++i;
            continue;
        }
        const SubMesh& subMesh = *at.subMesh;
        const int32_t topology = subMesh.topology;
        const uint32_t maskedChannels = at.meshData->vertexData.ChannelMask() & pass.channelMask;

        if (at.node->staticBatch.submeshCount != 0) {
            // The first item is taken without a limit check, so a submesh larger than the batch
            // limit is still drawn, as a group of one.
            uint32_t indexTotal = BatchedIndexCount(subMesh);
            uint32_t end = i + 1;
            for (; end < run.itemCount; ++end) {
                ItemGeometry next;
                // Only nodes of the batch follow: the run draws with the first node's matrix.
                if (!ReadItem(nodes, run.items[end], pass.channelMask, next) || next.node->staticBatch.submeshCount == 0 ||
                    next.node->meshKey != at.node->meshKey ||
                    next.meshData != at.meshData || next.subMesh->topology != topology ||
                    next.buffers.indexBuffer != at.buffers.indexBuffer ||
                    (next.meshData->vertexData.ChannelMask() & pass.channelMask) != maskedChannels ||
                    indexTotal + BatchedIndexCount(*next.subMesh) > uint32_t(GetBatchLimit()))
                    break;
                indexTotal += BatchedIndexCount(*next.subMesh);
            }
            DrawStaticBatchRun(*device, at.node->worldMatrix, *at.meshData, at.buffers, run.items + i, end - i,
                               pass.channelMask);
            i = end;
            continue;
        }

        const uint32_t copiedChannels = at.meshData->vertexData.ChannelMask() & expanded;
        // These tests cover the first item. Followers must have the same topology, so ruling out
        // line strips here rules them out for the whole group.
        const bool batchable = canBatchDynamically && at.buffers.indexBuffer != nullptr &&
                               BatchedIndexCount(subMesh) < DynamicBatchIndexLimit &&
                               topology != GeometryTopology::LineStrip && at.secondStream == nullptr &&
                               !IsMirrored(*at.node) &&
                               CanBatchDynamically(expanded, subMesh.vertexCount, at.meshData->keepsCpuVertices != 0);
        if (batchable) {
            uint32_t vertexTotal = subMesh.vertexCount;
            uint32_t indexTotal = BatchedIndexCount(subMesh);
            // Counts indices without the strip joins: two empty strips give an indexTotal of 6 but
            // a plain total of 0, which shows that there is nothing to draw.
            uint32_t plainIndexTotal = subMesh.indexCount;
            uint32_t end = i + 1;
            for (; end < run.itemCount; ++end) {
                ItemGeometry next;
                if (!ReadItem(nodes, run.items[end], pass.channelMask, next))
                    break;
                const SubMesh& nextSubMesh = *next.subMesh;
                if (next.node->staticBatch.submeshCount != 0 || IsMirrored(*next.node) || next.secondStream != nullptr ||
                    nextSubMesh.topology != topology ||
                    !CanBatchDynamically(expanded, nextSubMesh.vertexCount, next.meshData->keepsCpuVertices != 0) ||
                    vertexTotal + nextSubMesh.vertexCount > DynamicBatchVertexLimit ||
                    indexTotal + BatchedIndexCount(nextSubMesh) > DynamicBatchIndexLimit ||
                    next.buffers.indexBuffer == nullptr ||
                    !ChannelFormatsMatch(expanded, *next.meshData, at.meshData->vertexData.channels.channels) ||
                    (next.meshData->vertexData.ChannelMask() & expanded) != copiedChannels)
                    break;
                vertexTotal += nextSubMesh.vertexCount;
                indexTotal += BatchedIndexCount(nextSubMesh);
                plainIndexTotal += nextSubMesh.indexCount;
            }
            // The whole group is stepped over, since none of its items has both vertices and
            // indices to contribute to a draw.
            if (vertexTotal == 0 || plainIndexTotal == 0) {
                i = end;
                continue;
            }
            // A group of one gains nothing from copying its vertices, so it falls through to
            // DrawSingle with i still on that item.
            if (end - i >= 2) {
                DrawDynamicBatch(*device, nodes, run.items + i, end - i, pass, copiedChannels, topology);
                i = end;
                continue;
            }
        }
        DrawSingle(*device, nodes, run.items[i], pass);
        ++i;
    }
}
