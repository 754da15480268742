/*
 * Draws canvas geometry through renderers that come from a block pool and are handed to a camera's
 * or the scene's one-frame list. A node collects draw entries, each a range with its property
 * sheet, over one shared pair of vertex and index buffers. When the queue is prepared, these are
 * copied into frame memory with references of their own; Draw reads only that copy and ReleaseNode
 * gives its references back. The pool has to exist before a node is created.
 */
#include "render/lighting/canvas_draw_node.h"

#include <new>

#include "core/containers/block_pool.h"
#include "core/memory/labelled_new.h"
#include "core/memory/ref_counted_object.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/shader.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/vertex_format.h"
#include "math/aabb_transform.h"
#include "render/camera/camera.h"
#include "render/pipeline/one_frame_renderer_list.h"
#include "render/pipeline/renderer_scene.h"
#include "render/render_node.h"
#include "render/renderers/standalone_node_pools.h"

namespace {

constexpr MemoryLabel PoolLabel = Label72;

// Null before CreatePool and after DestroyPool; creating and deleting nodes both test for that.
BlockPool* pool = nullptr;

// What a frame node keeps in the queue's frame memory: the buffers and entries as the node had
// them, each with a count of its own, so the frame node never reads the node itself.
struct CanvasNodeDraws {
    CanvasDrawBuffer vertexBuffer;
    CanvasDrawBuffer indexBuffer;
    VertexFormat* vertexLayout = nullptr;
    uint32_t vertexStride = 0;
    // Points just behind this struct, into the same allocation, so it is not freed separately.
    CanvasDrawEntry* entries = nullptr;
    uint32_t entryCount = 0;
};

// The count is kept by the buffer's holder; a buffer without one is not counted.
void Retain(const CanvasDrawBuffer& buffer)
{
    if (buffer.holder != nullptr)
        buffer.holder->Retain();
}

void Release(CanvasDrawBuffer& buffer)
{
    ReleaseRefCounted(buffer.holder);
    // Emptied so that no pointer to a possibly destroyed buffer remains.
    buffer = CanvasDrawBuffer{};
}

}  // namespace

void CanvasDrawNode::CreatePool()
{
    if (pool == nullptr)
        pool = NewLabelled<BlockPool>(PoolLabel, uint32_t(sizeof(CanvasDrawNode)), StandaloneNodePools::BlockBytes,
                                      PoolLabel, uint32_t(alignof(CanvasDrawNode)));
}

// Takes back the storage of all nodes at once and calls no node destructor here, so nodes must
// have been deleted before to give up their sheets and buffers.
void CanvasDrawNode::DestroyPool()
{
    if (pool == nullptr)
        return;
    pool->FreeAllBlocks();
    DeleteLabelled(pool, PoolLabel);
    pool = nullptr;
}

// Counterpart of the placement new in CreateCanvasDrawNode: a plain delete of a node returns its
// element to the pool.
void CanvasDrawNode::operator delete(void* element)
{
    if (pool != nullptr && element != nullptr)
        pool->Free(element);
}

// A layer outside 0 to LayerCount - 1, such as -1, becomes 0. The buffers gain a reference here,
// while the vertex layout is kept as a plain pointer.
CanvasDrawNode::CanvasDrawNode(const CanvasDrawNodeSetup& setup)
    : Renderer(PoolLabel, CreateMode::Normal, RendererKind), vertexBuffer(setup.vertexBuffer),
      indexBuffer(setup.indexBuffer), vertexLayout(setup.vertexLayout), vertexStride(setup.vertexStride),
      drawOrder(setup.drawOrder), layer(setup.layer >= 0 && setup.layer < LayerCount ? setup.layer : 0)
{
    Retain(vertexBuffer);
    Retain(indexBuffer);
    SetMaterialCount(1);
    SetMaterialRefAt(setup.material, 0);
    SetShadowCastingMode(setup.shadowCastingMode);
    SetReceiveShadows(setup.receiveShadows);
    RendererNode& part = GetNode();
    part.worldMatrix = setup.localToWorld;
    // Equal current and previous matrices mean the node shows no motion in its one frame.
    part.previousWorldMatrix = setup.localToWorld;
    part.localAABB = setup.localBounds;
    part.worldAABB = TransformAABB(setup.localBounds, setup.localToWorld);
    part.staticBatch = StaticBatchInfo{0, 0};
    // The matrices and the world bounds were set just above, so nothing is left to recompute.
    part.transformDirty = 0;
    part.boundsDirty = 0;
}

CanvasDrawNode::~CanvasDrawNode()
{
    for (CanvasDrawEntry& entry : entries)
        entry.sheet->Release();
    entries.ClearAndFree();
    Release(vertexBuffer);
    Release(indexBuffer);
}

// The sheet must not be null. Its reference is taken only after the entry is stored, so a failed
// call leaves the count as it was.
bool CanvasDrawNode::AppendDrawEntry(const DeviceDrawRange& range, PropertySheet* sheet)
{
    if (!entries.PushBack(CanvasDrawEntry{range, sheet}))
        return false;
    sheet->AddRef();
    return true;
}

// Returns the index of the queued node, or -1 when there is nothing to draw or frame memory runs
// out. Both exits come before any reference is taken, so they have nothing to undo.
int32_t CanvasDrawNode::PrepareRenderNode(RenderNodeQueue& queue, const RenderNodeBuildContext& context)
{
    if (entries.Size() == 0 || vertexBuffer.buffer == nullptr || indexBuffer.buffer == nullptr ||
        vertexLayout == nullptr)
        return -1;
    static_assert(alignof(CanvasNodeDraws) <= RenderNodeQueue::ByteAlignment);
    static_assert(alignof(CanvasDrawEntry) <= RenderNodeQueue::ByteAlignment);
    void* room = queue.AllocateBytes(uint32_t(sizeof(CanvasNodeDraws) + entries.Size() * sizeof(CanvasDrawEntry)));
    if (room == nullptr)
        return -1;
    auto* draws =
        new (room) CanvasNodeDraws{vertexBuffer, indexBuffer, vertexLayout, vertexStride, nullptr, entries.Size()};
    // The entries begin at the first byte after the struct; the size requested above already
    // includes them.
    draws->entries = reinterpret_cast<CanvasDrawEntry*>(draws + 1);
    for (uint32_t index = 0; index < entries.Size(); ++index) {
        new (&draws->entries[index]) CanvasDrawEntry(entries[index]);
        entries[index].sheet->AddRef();
    }
    Retain(vertexBuffer);
    Retain(indexBuffer);
    const uint32_t nodeIndex = BuildRenderNode(queue, context);
    RenderNode& node = queue.Node(nodeIndex);
    // Data and cleanup go together: without ReleaseNode, the references taken above would never be
    // given back.
    node.customData = draws;
    node.draw = &CanvasDrawNode::Draw;
    node.cleanup = &CanvasDrawNode::ReleaseNode;
    return int32_t(nodeIndex);
}

void CanvasDrawNode::Draw(const RenderNode* nodes, uint32_t nodeIndex, const ShaderPassBoundState* pass, uint32_t)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    const auto* draws = static_cast<const CanvasNodeDraws*>(nodes[nodeIndex].customData);
    if (device == nullptr || pass == nullptr || draws == nullptr)
        return;
    // The declaration depends on the channels the pass reads, so it is looked up per pass and then
    // shared by the entries.
    VertexDeclaration* declaration = draws->vertexLayout->GetDeclaration(pass->channelMask);
    const VertexStreamSource stream{draws->vertexBuffer.buffer, draws->vertexStride};
    for (uint32_t index = 0; index < draws->entryCount; ++index) {
        const CanvasDrawEntry& entry = draws->entries[index];
        // The sheet must be applied before the draw that uses it, entry by entry.
        device->ApplyPropertySheet(entry.sheet);
        device->DrawBuffers(draws->indexBuffer.buffer, &stream, 1, &entry.range, 1, declaration, 1);
    }
}

// Drops the references but not the memory, which belongs to the queue. The null customData makes a
// repeated call do nothing.
void CanvasDrawNode::ReleaseNode(RenderNode& node)
{
    if (auto* draws = static_cast<CanvasNodeDraws*>(node.customData)) {
        for (uint32_t index = 0; index < draws->entryCount; ++index)
            draws->entries[index].sheet->Release();
        draws->entryCount = 0;
        Release(draws->vertexBuffer);
        Release(draws->indexBuffer);
    }
    node.customData = nullptr;
}

CanvasDrawNode* CreateCanvasDrawNode(const CanvasDrawNodeSetup& setup)
{
    OneFrameRendererList* list = nullptr;
    if (setup.camera != nullptr)
        list = &setup.camera->GetOneFrameRenderers();
    else if (RendererScene* scene = RendererScene::Get())
        list = &scene->GetOneFrameRenderers();
    // The list is checked before allocating, so no element is taken that has nowhere to go.
    void* element = list != nullptr && pool != nullptr ? pool->AllocateOne() : nullptr;
    if (element == nullptr)
        return nullptr;
    auto* node = new (element) CanvasDrawNode(setup);
    // A list that cannot grow deletes the node.
    return list->Add(*node, node->GetNodeLayer()) ? node : nullptr;
}
