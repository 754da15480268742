/*
 * Grows, fills and empties the array of nodes drawn in a frame, along with the memory and
 * references they hold. Per-node data comes either from separate zeroed allocations or from
 * bumping a shared block. Truncate drops tail nodes without their clean-up, while Clear runs it
 * and then frees what the nodes point into, so no pointer taken from the queue outlives a Clear.
 */
#include "render/render_node.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "core/memory/memory_manager.h"

RenderNodeQueue::RenderNodeQueue(MemoryLabel label)
    : nodes(label), nodeData(LabelTempShared), blockAllocator("render node queue", label)
{
}

RenderNodeQueue::~RenderNodeQueue() { Clear(); }

uint32_t RenderNodeQueue::AddNode()
{
    nodes.PushBack(RenderNode{});
    return nodes.Size() - 1;
}

uint32_t RenderNodeQueue::ReserveNodes(uint32_t count)
{
    const uint32_t first = nodes.Size();
    if (count == 0)
        return first;
    if (uint64_t(first) + count > OwnedBuffer::CapacityMask || !nodes.Resize(first + count))
        return UINT32_MAX;
    // Resize leaves the added slots unwritten, so each is constructed here before anything reads
    // or releases it.
    for (uint32_t index = first; index < first + count; ++index)
        new (&nodes[index]) RenderNode();
    return first;
}

void RenderNodeQueue::MakeInert(uint32_t index)
{
    RenderNode& node = nodes[index];
    node.draw = nullptr;
    node.cleanup = nullptr;
    node.meshDrawRecord = nullptr;
    node.customData = nullptr;
}

void* RenderNodeQueue::AllocateNodeData(uint32_t byteSize)
{
    void* block = MemAlloc(byteSize != 0 ? byteSize : 16, 16, LabelTempShared, 0);
    std::memset(block, 0, byteSize);
    nodeData.PushBack(block);
    return block;
}

void* RenderNodeQueue::AllocateBytes(uint32_t byteCount)
{
    if (byteCount > UINT32_MAX - (ByteAlignment - 1))
        return nullptr;
    // 13 bytes become (13 + 7) & ~7 = 16; the test above keeps this sum from wrapping.
    const uint32_t rounded = (byteCount + ByteAlignment - 1) & ~(ByteAlignment - 1);
    if (byteBlock == nullptr || byteBlockSize - byteBlockUsed < rounded) {
        const uint32_t size = rounded > MinimumByteBlock ? rounded : MinimumByteBlock;
        auto* block = static_cast<uint8_t*>(blockAllocator.AllocateBlock(size));
        if (block == nullptr)
            return nullptr;
        byteBlock = block;
        byteBlockSize = size;
        byteBlockUsed = 0;
    }
    void* taken = byteBlock + byteBlockUsed;
    byteBlockUsed += rounded;
    return taken;
}

void ReleaseNodeReferences(RenderNode& node)
{
    ReleaseMaterialEntries(node.materialEntries, node.materialCount);
    node.materialEntries = nullptr;
    node.materialCount = 0;
    if (node.sharedGeometry != nullptr)
        node.sharedGeometry->Release();
    node.sharedGeometry = nullptr;
}

void RenderNodeQueue::Truncate(uint32_t count)
{
    if (count >= nodes.Size())
        return;
    for (uint32_t index = count; index < nodes.Size(); ++index)
        ReleaseNodeReferences(nodes[index]);
    nodes.Resize(count);
}

void RenderNodeQueue::Clear()
{
    for (RenderNode& node : nodes) {
        // The clean-up comes first, while the node's references, custom data and blocks still
        // exist.
        if (node.cleanup != nullptr)
            node.cleanup(node);
        ReleaseNodeReferences(node);
    }
    nodes.Resize(0);
    for (void* block : nodeData)
        MemFree(block, LabelTempShared);
    nodeData.Resize(0);
    // The bump buffer is built over the allocator, so it goes before the blocks do. Nulling
    // byteBlock afterwards makes the next AllocateBytes take a new block.
    appendedNodesBuffer.reset();
    blockAllocator.FreeAll();
    byteBlock = nullptr;
    byteBlockSize = 0;
    byteBlockUsed = 0;
    preparedCount = 0;
    customCount = 0;
}
