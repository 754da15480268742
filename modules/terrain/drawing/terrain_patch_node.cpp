/*
 * Turns a quadtree patch into a frame render node and draws it. Nodes live in one file-wide block
 * pool, which must exist before Create and outlast the nodes. Bind gives a node its patch,
 * AddToRenderList copies what the draw needs into frame memory and takes buffer references, Draw
 * reads only that copy, and Cleanup gives the references back.
 */
#include "modules/terrain/drawing/terrain_patch_node.h"

#include <new>

#include "core/containers/block_pool.h"
#include "core/memory/labelled_new.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/mesh/shared_mesh_data.h"
#include "graphics/vertex_format.h"
#include "graphics/shader.h"
#include "modules/terrain/quadtree/terrain_buffer_holder.h"
#include "modules/terrain/quadtree/terrain_quad_tree.h"
#include "objects/instance_id_map.h"
#include "render/probes/reflection_probe_selection.h"
#include "render/render_node.h"

namespace {

constexpr MemoryLabel PoolObjectLabel = Label72;
constexpr MemoryLabel ElementLabel = Label62;
constexpr uint32_t ElementAlignment = 16;
constexpr uint32_t PoolBlockBytes = 16384;
constexpr uint32_t IndexBytes = 2;

BlockPool* pool = nullptr;

}  // namespace

void TerrainPatchNode::CreatePool()
{
    // A second call keeps the existing pool, and with it the nodes already made from it.
    if (pool == nullptr)
        pool = NewLabelled<BlockPool>(PoolObjectLabel, uint32_t(sizeof(TerrainPatchNode)), PoolBlockBytes, ElementLabel,
                                      ElementAlignment);
}

void TerrainPatchNode::DestroyPool()
{
    if (pool == nullptr)
        return;
    pool->Destroy();
    DeleteLabelled(pool, PoolObjectLabel);
    pool = nullptr;
}

BlockPool* TerrainPatchNode::Pool() { return pool; }

TerrainPatchNode* TerrainPatchNode::Create()
{
    // The pool aligns elements to 16 bytes only, so a member with stricter alignment must stop the
    // build here.
    static_assert(alignof(TerrainPatchNode) <= ElementAlignment);
    void* element = pool != nullptr ? pool->Allocate(uint32_t(sizeof(TerrainPatchNode))) : nullptr;
    return element != nullptr ? new (element) TerrainPatchNode() : nullptr;
}

// Runs the destructor directly, so operator delete is not involved. With free false the element is
// not handed back to the pool.
void TerrainPatchNode::Destroy(TerrainPatchNode* node, bool free)
{
    if (node == nullptr)
        return;
    node->~TerrainPatchNode();
    if (free && pool != nullptr)
        pool->Free(node);
}

// Reached through a delete expression, after the destructor has run, so only the memory is left to
// return.
void TerrainPatchNode::operator delete(void* element)
{
    if (element != nullptr && pool != nullptr)
        pool->Free(element);
}

void TerrainPatchNode::Bind(TerrainQuadTree* tree, TerrainQuadTreeNode* node, uint32_t probeUsage,
                            int32_t anchorId)
{
    quadTree = tree;
    patch = node;
    probeAnchorId = anchorId;
    // Replaces the probe field alone; the other renderer flags keep their values.
    Data().flags = RendererFlags::WithField(Data().flags, RendererFlags::ReflectionProbeShift, probeUsage);
}

void TerrainPatchNode::SetLightmap(uint16_t index, const Vector4f& transform, int32_t slot)
{
    // Any slot other than 0 writes the second entry, so the index stays inside the two-element
    // arrays.
    const int32_t at = slot == 0 ? 0 : 1;
    Data().lightmapIndices[at] = index;
    Data().lightmapScaleOffsets[at] = transform;
}

int32_t TerrainPatchNode::AddToRenderList(RenderNodeQueue& queue)
{
    if (quadTree == nullptr || patch == nullptr)
        return -1;
    if (!quadTree->PrepareNodeBuffers(*patch) || patch->vertexBuffer == nullptr || patch->indexBuffer == nullptr)
        return -1;
    VertexFormat* format = quadTree->GetVertexFormat();
    // Every step that can fail comes before the first AddReference. A return of -1 therefore
    // leaves no buffer reference behind, and no built node without its draw data.
    void* room = queue.AllocateBytes(uint32_t(sizeof(TerrainPatchDrawData)));
    if (room == nullptr || format == nullptr)
        return -1;
    const int32_t index = BuildRenderNode(queue);
    if (index < 0)
        return -1;
    auto* draw = new (room) TerrainPatchDrawData();
    draw->format = format;
    draw->vertexBuffer = patch->vertexBuffer;
    draw->indexBuffer = patch->indexBuffer;
    // These two references are paired with the two releases in Cleanup.
    draw->vertexBuffer->AddReference();
    draw->indexBuffer->AddReference();
    draw->stride = uint32_t(quadTree->Stride());
    const GraphicsBuffer* indices = draw->indexBuffer->buffer;
    // Indices are 16 bits wide, so a 1536-byte buffer gives 768 of them. A holder without a device
    // buffer gives a count of 0.
    draw->indexCount = indices != nullptr ? indices->byteSize / IndexBytes : 0;
    RenderNode& node = queue.Node(uint32_t(index));
    // A standalone node's frame node starts without probes; a patch keeps its terrain's usage.
    node.flags = RendererFlags::WithField(node.flags, RendererFlags::ReflectionProbeShift,
                                          RendererFlags::Field(Data().flags, RendererFlags::ReflectionProbeShift));
    // The anchor is looked up in memory only: a frame never loads it.
    const InstanceIdMap* objects = InstanceIdMap::Get();
    NativeObject* anchor = probeAnchorId != 0 && objects != nullptr ? objects->Find(probeAnchorId) : nullptr;
    int32_t forcedSlot = -1;
    int32_t forcedImportance = 0;
    ResolveProbeAnchor(anchor, node.worldAABB, node.probeLookupBounds, forcedSlot, forcedImportance);
    node.forcedReflectionProbeSlot = int16_t(forcedSlot);
    // The importance only counts together with a forced slot; with slot -1 it is written as 0.
    node.forcedProbeImportance = forcedSlot >= 0 ? int16_t(forcedImportance) : int16_t(0);
    node.customData = draw;
    node.draw = &TerrainPatchNode::Draw;
    node.cleanup = &TerrainPatchNode::Cleanup;
    return index;
}

void TerrainPatchNode::Draw(const RenderNode* nodes, uint32_t nodeIndex, const ShaderPassBoundState* pass, uint32_t)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    const RenderNode& node = nodes[nodeIndex];
    const auto* draw = static_cast<const TerrainPatchDrawData*>(node.customData);
    if (device == nullptr || pass == nullptr || draw == nullptr)
        return;
    if (node.perDrawSheet != nullptr)
        device->ApplyPropertySheet(node.perDrawSheet);
    // The declaration depends on the channels the bound pass reads, so it is chosen at draw time
    // and not when the patch is listed.
    VertexDeclaration* declaration = draw->format->GetDeclaration(pass->channelMask);
    const VertexStreamSource stream{draw->vertexBuffer->buffer, draw->stride};
    DeviceDrawRange range;
    // The shared index buffers hold the strips expanded into triangle lists.
    range.topology = int32_t(MeshTopology::Triangles);
    range.indexCount = draw->indexCount;
    range.vertexCount = uint32_t(TerrainQuadTree::PatchVertexCount);
    device->DrawBuffers(draw->indexBuffer->buffer, &stream, 1, &range, 1, declaration, 1);
}

void TerrainPatchNode::Cleanup(RenderNode& node)
{
    auto* draw = static_cast<TerrainPatchDrawData*>(node.customData);
    if (draw == nullptr)
        return;
    draw->vertexBuffer->Release();
    draw->indexBuffer->Release();
    // Clearing the pointer makes a second call return early instead of releasing twice. The draw
    // data itself is not freed, as it lies in the queue's bytes.
    node.customData = nullptr;
}
