#pragma once
// RenderNode: one renderer's entry in a frame's list of things to draw, made by
// Renderer::BuildRenderNode and filled further by the renderer class (its custom data, its
// draw and clean-up functions and a flags word). RenderNodeQueue holds a frame's nodes and
// their per-node data, which lives until the queue is cleared or destroyed, and the block
// allocator that per-frame records (mesh draw records, material lists) are bumped from.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "core/memory/block_allocator.h"
#include "math/aabb.h"
#include "math/matrix4x4.h"

class PropertySheet;
class RendererNode;
struct MeshRenderData;
struct RenderNode;
struct ShaderPassBoundState;

// Draws node nodeIndex of the frame's node array for one bound pass and one submesh.
using RenderNodeDrawFunction = void (*)(const RenderNode* nodes, uint32_t nodeIndex,
                                        const ShaderPassBoundState* pass, uint32_t submesh);
using RenderNodeCleanupFunction = void (*)(RenderNode& node);

// The node kind in the low bits of rendererKind.
namespace RenderNodeKind {
constexpr int32_t Mask = 0x3F;
// A mesh drawn with the streams of an extra mesh beside its own.
constexpr int32_t MeshWithExtraStream = 1;
// Kinds above this one draw a plain mesh.
constexpr int32_t LastNonMeshKind = 8;
}  // namespace RenderNodeKind

struct RenderNode {
    const RendererNode* rendererNode = nullptr;
    Matrix4x4f worldMatrix;
    AABB worldAABB;
    int32_t rendererKind = 0;
    void* customData = nullptr;
    RenderNodeDrawFunction draw = nullptr;
    RenderNodeCleanupFunction cleanup = nullptr;
    uint32_t flags = 0;
    // Bit 1 non-uniform scale, bit 2 mirrored (the winding the device is told).
    int32_t transformType = 0;
    // The drawn mesh's identity and the lighting the node is drawn with; nodes of one instanced
    // draw share both.
    uintptr_t meshKey = 0;
    uint32_t lightingKey = 0;
    // Values of this node only, applied over the material's; null for none. Not owned.
    const PropertySheet* perDrawSheet = nullptr;
    // The fade of a level-of-detail cross-fade, as instancing writes it per instance.
    float fadeValue = 0.0f;
    // Static batch: the number of the batch's submeshes the node draws (0: not batched) and
    // the first of them.
    uint32_t staticBatchSubmeshCount = 0;
    uint32_t firstSubmesh = 0;
    // The mesh draw record of a node that draws a mesh, from the queue's block allocator;
    // its references are dropped by the node's clean-up.
    MeshRenderData* meshDrawRecord = nullptr;
};

// One item of a run of nodes drawn together: the node's index in the frame's node array and
// the submesh it draws.
struct RenderNodeRunItem {
    uint32_t nodeIndex = 0;
    uint32_t submesh = 0;
};

class RenderNodeQueue {
public:
    explicit RenderNodeQueue(MemoryLabel label = LabelTempShared);
    ~RenderNodeQueue();
    RenderNodeQueue(const RenderNodeQueue&) = delete;
    RenderNodeQueue& operator=(const RenderNodeQueue&) = delete;

    // A new node at the end; its index. The node array may move when it grows.
    uint32_t AddNode();
    // count new inert nodes at the end in one step; the index of the first. UINT32_MAX, with
    // nothing added, when the array cannot grow.
    uint32_t ReserveNodes(uint32_t count);
    // Drops the nodes from count on without their clean-up (for nodes reserved and left
    // inert); nothing when count is not below the node count.
    void Truncate(uint32_t count)
    {
        if (count < nodes.Size())
            nodes.Resize(count);
    }
    // No draw or clean-up callback and no mesh draw record: a node that draws nothing.
    void MakeInert(uint32_t index);
    BlockAllocator& GetBlockAllocator() { return blockAllocator; }
    RenderNode& Node(uint32_t index) { return nodes[index]; }
    uint32_t NodeCount() const { return nodes.Size(); }
    // Zeroed per-node data of byteSize bytes (16-byte aligned), from the frame's node-data
    // memory (LabelTempShared).
    void* AllocateNodeData(uint32_t byteSize);
    // Runs every node's clean-up, then frees the node data and the allocator's blocks; the
    // node array keeps its buffer.
    void Clear();

private:
    DynamicArray<RenderNode> nodes;
    DynamicArray<void*> nodeData;
    BlockAllocator blockAllocator;
};
