#pragma once
// RenderNode: one renderer's entry in a frame's list of things to draw, made by
// Renderer::BuildRenderNode and filled further by the renderer class (its custom data, its
// draw and clean-up functions and a flags word). RenderNodeQueue holds a frame's nodes and
// their per-node data, which lives until the queue is cleared or destroyed.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "math/aabb.h"
#include "math/matrix4x4.h"

class RendererNode;
struct RenderNode;

using RenderNodeDrawFunction = void (*)(const RenderNode& node);
using RenderNodeCleanupFunction = void (*)(RenderNode& node);

struct RenderNode {
    const RendererNode* rendererNode = nullptr;
    Matrix4x4f worldMatrix;
    AABB worldAABB;
    int32_t rendererKind = 0;
    void* customData = nullptr;
    RenderNodeDrawFunction draw = nullptr;
    RenderNodeCleanupFunction cleanup = nullptr;
    uint32_t flags = 0;
};

class RenderNodeQueue {
public:
    RenderNodeQueue();
    ~RenderNodeQueue();
    RenderNodeQueue(const RenderNodeQueue&) = delete;
    RenderNodeQueue& operator=(const RenderNodeQueue&) = delete;

    // A new node at the end; its index. The node array may move when it grows.
    uint32_t AddNode();
    RenderNode& Node(uint32_t index) { return nodes[index]; }
    uint32_t NodeCount() const { return nodes.Size(); }
    // Zeroed per-node data of byteSize bytes (16-byte aligned), from the frame's node-data
    // memory (LabelTempShared).
    void* AllocateNodeData(uint32_t byteSize);
    // Runs every node's clean-up, then frees the node data; the node array keeps its buffer.
    void Clear();

private:
    DynamicArray<RenderNode> nodes;
    DynamicArray<void*> nodeData;
};
