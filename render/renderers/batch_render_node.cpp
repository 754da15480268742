/*
 * Turns an owner's batch into frame draws. Draws collect in the node's record array;
 * BuildRenderNode copies them into the queue's memory, DrawNode issues one device draw per copied
 * record, and ReleaseNode gives the copy's references back. Because the copy has references of its
 * own, the node can be cleared or set up again while a queued frame still waits to be drawn.
 * ClearDraws also drops the buffers that Setup stored, so the order for reuse is ClearDraws,
 * Setup, AddDraw, BuildRenderNode.
 */
#include "render/renderers/batch_render_node.h"

#include <new>

#include "core/containers/block_pool.h"
#include "core/memory/ref_counted_object.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/mesh/shared_mesh_data.h"
#include "graphics/shaders/property_sheet.h"
#include "render/render_node.h"
#include "render/renderers/standalone_node_pools.h"

static_assert(sizeof(DeviceDrawRange) == 32, "a batch draw passes 32 bytes to the device as they are");

BatchRenderNode* BatchRenderNode::Create()
{
    BlockPool* pool = StandaloneNodePools::BatchNodes();
    // Null comes back both without a pool and when the pool has no element to give. The element is
    // pool memory, which is why Destroy runs the destructor by hand instead of using delete.
    void* element = pool != nullptr ? pool->Allocate(uint32_t(sizeof(BatchRenderNode))) : nullptr;
    return element != nullptr ? new (element) BatchRenderNode() : nullptr;
}

void BatchRenderNode::Destroy(BatchRenderNode* node)
{
    if (node == nullptr)
        return;
    // The destructor still reads the records and the link inside the element, so it must run
    // before Free. The pool has to outlive its nodes.
    node->~BatchRenderNode();
    StandaloneNodePools::BatchNodes()->Free(node);
}

BatchRenderNode::~BatchRenderNode()
{
    ClearDraws();
    // Without this the neighbours in the owner's list would keep pointing into an element the pool
    // can hand out again.
    if (ownerLink.IsInList())
        ListNode::Unlink(ownerLink);
}

void BatchRenderNode::Setup(ListNode& ownerList, MeshGpuBuffers* buffers, uintptr_t firstWord, uintptr_t secondWord,
                            RefCountedObject* sharedObject, const Matrix4x4f& matrix, uint16_t nodeValue,
                            const AABB& localBounds, Material* material, int32_t layer, uint32_t shadowMode,
                            uint8_t receiveShadows)
{
    // A linked node keeps its place, even when ownerList is not the list it is in.
    if (!ownerLink.IsInList())
        ListNode::Append(ownerList, ownerLink);
    value = nodeValue;
    // The new references are taken before the old ones are dropped. When the same buffers come in
    // again with a count of 1, the count goes 1, 2, 1; the other order would reach 0 and free what
    // is about to be stored.
    if (buffers != nullptr)
        buffers->Retain();
    if (sharedObject != nullptr)
        sharedObject->Retain();
    if (meshBuffers != nullptr)
        meshBuffers->Release();
    if (shared != nullptr)
        shared->Release();
    meshBuffers = buffers;
    shared = sharedObject;
    words[0] = firstWord;
    words[1] = secondWord;
    StandaloneRenderNode::Setup(matrix, localBounds, material, layer, shadowMode, receiveShadows);
}

bool BatchRenderNode::AddDraw(const DeviceDrawRange& range, PropertySheet* sheet)
{
    // Pushing first means that a failed push has no sheet reference to give back.
    if (!records.PushBack(BatchDrawRecord{range, sheet}))
        return false;
    if (sheet != nullptr)
        sheet->AddRef();
    return true;
}

void BatchRenderNode::ClearDraws()
{
    for (BatchDrawRecord& record : records) {
        if (record.sheet != nullptr)
            record.sheet->Release();
    }
    // The released sheet pointers go away with the array, so a second call, such as the
    // destructor's after an explicit clear, releases nothing twice.
    records.ClearAndFree();
    if (meshBuffers != nullptr)
        meshBuffers->Release();
    if (shared != nullptr)
        shared->Release();
    meshBuffers = nullptr;
    shared = nullptr;
}

int32_t BatchRenderNode::BuildRenderNode(RenderNodeQueue& queue)
{
    if (records.Empty())
        return -1;
    // Both blocks are obtained before the base class queues a node, and references are taken only
    // after the last step that can fail, so the early returns have none to undo.
    auto* nodeData = static_cast<BatchNodeData*>(queue.AllocateBytes(sizeof(BatchNodeData)));
    auto* copies = static_cast<BatchDrawRecord*>(queue.AllocateBytes(uint32_t(sizeof(BatchDrawRecord) * records.Size())));
    if (nodeData == nullptr || copies == nullptr)
        return -1;
    const int32_t index = StandaloneRenderNode::BuildRenderNode(queue);
    if (index < 0)
        return -1;
    for (uint32_t i = 0; i < records.Size(); ++i) {
        // Queue memory arrives as raw bytes, so the record is constructed in place; the copied
        // sheet pointer then needs its own reference.
        new (&copies[i]) BatchDrawRecord(records[i]);
        if (copies[i].sheet != nullptr)
            copies[i].sheet->AddRef();
    }
    new (nodeData) BatchNodeData();
    nodeData->meshBuffers = meshBuffers;
    nodeData->shared = shared;
    if (meshBuffers != nullptr)
        meshBuffers->Retain();
    if (shared != nullptr)
        shared->Retain();
    nodeData->words[0] = words[0];
    nodeData->words[1] = words[1];
    nodeData->value = value;
    nodeData->recordCount = records.Size();
    nodeData->records = copies;
    // Both callbacks read customData as BatchNodeData, so the three are set together.
    RenderNode& node = queue.Node(uint32_t(index));
    node.customData = nodeData;
    node.draw = &DrawNode;
    node.cleanup = &ReleaseNode;
    return index;
}

void BatchRenderNode::DrawNode(const RenderNode* nodes, uint32_t nodeIndex, const ShaderPassBoundState* pass,
                               uint32_t submesh)
{
    (void)pass;
    (void)submesh;
    GraphicsDevice* device = GetThreadGraphicsDevice();
    const auto* data = nodes != nullptr ? static_cast<const BatchNodeData*>(nodes[nodeIndex].customData) : nullptr;
    if (device == nullptr || data == nullptr || data->meshBuffers == nullptr)
        return;
    VertexStreamSource streams[MeshStreamCount];
    int32_t streamCount = 0;
    // Streams are gathered from 0 up to the first one without a vertex buffer; one behind such a
    // gap is not passed on.
    while (streamCount < MeshStreamCount && data->meshBuffers->streams[streamCount].vertexBuffer != nullptr) {
        streams[streamCount] = VertexStreamSource{data->meshBuffers->streams[streamCount].vertexBuffer,
                                                  data->meshBuffers->streams[streamCount].stride};
        ++streamCount;
    }
    // The declaration travels as a plain integer with no reference held, so it has to stay alive
    // until the frame is drawn.
    const auto* declaration = reinterpret_cast<const VertexDeclaration*>(data->words[1]);
    for (uint32_t i = 0; i < data->recordCount; ++i) {
        const BatchDrawRecord& record = data->records[i];
        // A sheet must be applied before its own draw, so the ranges go out one per call.
        if (record.sheet != nullptr)
            device->ApplyPropertySheet(record.sheet);
        device->DrawBuffers(data->meshBuffers->indexBuffer, streams, streamCount, &record.range, 1, declaration, 1);
    }
}

void BatchRenderNode::ReleaseNode(RenderNode& node)
{
    auto* data = static_cast<BatchNodeData*>(node.customData);
    if (data == nullptr)
        return;
    if (data->meshBuffers != nullptr)
        data->meshBuffers->Release();
    if (data->shared != nullptr)
        data->shared->Release();
    for (uint32_t i = 0; i < data->recordCount; ++i) {
        if (data->records[i].sheet != nullptr)
            data->records[i].sheet->Release();
    }
    // With customData cleared, a repeated call returns early and DrawNode draws nothing. The block
    // itself is the queue's memory and is not freed here.
    data->meshBuffers = nullptr;
    data->shared = nullptr;
    data->recordCount = 0;
    node.customData = nullptr;
}
