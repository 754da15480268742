#include "render/render_node.h"

#include <cstring>

#include "core/memory/memory_manager.h"

RenderNodeQueue::RenderNodeQueue() : nodes(LabelTempShared), nodeData(LabelTempShared) {}

RenderNodeQueue::~RenderNodeQueue() { Clear(); }

uint32_t RenderNodeQueue::AddNode()
{
    nodes.PushBack(RenderNode{});
    return nodes.Size() - 1;
}

void* RenderNodeQueue::AllocateNodeData(uint32_t byteSize)
{
    void* block = MemAlloc(byteSize != 0 ? byteSize : 16, 16, LabelTempShared, 0);
    std::memset(block, 0, byteSize);
    nodeData.PushBack(block);
    return block;
}

void RenderNodeQueue::Clear()
{
    for (RenderNode& node : nodes) {
        if (node.cleanup != nullptr)
            node.cleanup(node);
    }
    nodes.Resize(0);
    for (void* block : nodeData)
        MemFree(block, LabelTempShared);
    nodeData.Resize(0);
}
