#pragma once
// RenderNode: one renderer's entry in a frame's list of things to draw, made by
// Renderer::BuildRenderNode and filled further by the renderer class (its custom data, its
// draw and clean-up functions and a flags word). It starts with a copy of the renderer's
// node data block (RendererNodeData: matrices, bounds, static-batch range, sort key, lightmap
// data, flags), then holds what the frame adds: the material entries, the probe fields and
// the owner. RenderNodeQueue holds a frame's nodes and
// their per-node data, which lives until the queue is cleared or destroyed, and the block
// allocator that per-frame records (mesh draw records, material lists) are bumped from.

#include <cstdint>
#include <optional>

#include "core/containers/dynamic_array.h"
#include "core/memory/block_allocator.h"
#include "core/memory/block_bump_buffer.h"
#include "math/aabb.h"
#include "math/matrix4x4.h"
#include "render/renderers/renderer_node.h"

class MaterialSharedData;
class PropertySheet;
struct InstancedPassState;
struct MeshRenderData;
struct RenderNode;
struct RenderNodeRun;
struct ShaderPassBoundState;

// Draws node nodeIndex of the frame's node array for one bound pass and one submesh.
using RenderNodeDrawFunction = void (*)(const RenderNode* nodes, uint32_t nodeIndex,
                                        const ShaderPassBoundState* pass, uint32_t submesh);
// Draws a run of nodes that share one bound pass (render/batched_node_draw.h's
// DrawMeshNodesBatched for mesh nodes).
using RenderNodeBatchedDrawFunction = void (*)(const RenderNode* nodes, const RenderNodeRun& run,
                                               const InstancedPassState& pass);
using RenderNodeCleanupFunction = void (*)(RenderNode& node);
class GlobalShaderProperties;
class RenderNodeQueue;
// The custom callback of a node after a queue's visible nodes, run by the forward draw jobs at
// its render-queue position with the job's own copy of the global shader properties.
using RenderNodeCallbackFunction = void (*)(RenderNodeQueue& queue, uint32_t nodeIndex,
                                            GlobalShaderProperties& globals);

// The node kind in the low bits of rendererKind.
namespace RenderNodeKind {
constexpr int32_t Mask = 0x3F;
// A mesh drawn with the streams of an extra mesh beside its own.
constexpr int32_t MeshWithExtraStream = 1;
// Kinds above this one draw a plain mesh.
constexpr int32_t LastNonMeshKind = 8;
}  // namespace RenderNodeKind

// One material of a node: its shared data (one reference held) and its custom render queue,
// -1 when the shader's queue applies.
struct RenderNodeMaterialEntry {
    MaterialSharedData* sharedData = nullptr;
    int32_t customRenderQueue = -1;
};

// Drops the reference of each of the first count entries' shared data.
void ReleaseMaterialEntries(RenderNodeMaterialEntry* entries, uint32_t count);

struct RenderNode : RendererNodeData {
    const RendererNode* rendererNode = nullptr;
    int32_t rendererKind = 0;
    // The value the builder was given.
    float builderValue = 0.0f;
    // Taken off the node's sort key in a camera's pass lists: the renderer's own nudge of
    // where it falls among nodes at a like distance (a particle renderer's sortingFudge).
    float sortingBias = 0.0f;
    // Two words of the shared geometry data (0 without one), whose reference the node holds.
    uint32_t sharedGeometryWords[2] = {0, 0};
    // Probe fields: the probe volume, and the reflection probe the probe anchor forces with
    // its importance and lookup bounds; -1 for none.
    int16_t probeVolumeIndex = -1;
    int16_t forcedReflectionProbeSlot = -1;
    int16_t forcedProbeImportance = 0;
    // The one pass of the node's shader that draws it, or -1 for every pass (a draw asked for
    // one pass of its material).
    int16_t shaderPass = -1;
    AABB probeLookupBounds;
    // From the frame allocator; each entry holds a reference that the queue drops.
    RenderNodeMaterialEntry* materialEntries = nullptr;
    uint32_t materialCount = 0;
    // The owning renderer's instance id; 0 for standalone nodes.
    int32_t ownerId = 0;
    void* customData = nullptr;
    RenderNodeDrawFunction draw = nullptr;
    // Called in place of draw by passes that draw a node by its own means; null: draw.
    RenderNodeDrawFunction customDraw = nullptr;
    RenderNodeBatchedDrawFunction batchedDraw = nullptr;
    RenderNodeCleanupFunction cleanup = nullptr;
    // Bit 0: the node may join a batch; bit 1: it may be instanced. The whole word also names
    // the kind of batching, so only nodes of equal words share a batch.
    uint32_t batchWord = 0;
    // Nodes of one batch share this identity; and the identity of the node's property block
    // (0: none), which instanced batches compare instead of the block.
    uint32_t batchPropertyIdentity = 0;
    uint32_t propertyBlockIdentity = 0;
    // The fade of a level-of-detail cross-fade, as instancing writes it per instance. Beside
    // the callbacks and batch words: a pass reads them all for each node it adds.
    float fadeValue = 0.0f;
    // Bit 1 non-uniform scale, bit 2 mirrored (the winding the device is told).
    int32_t transformType = 0;
    // The drawn mesh's identity and the lighting the node is drawn with; nodes of one instanced
    // draw share both.
    uintptr_t meshKey = 0;
    uint32_t lightingKey = 0;
    // A custom-callback node (one of the queue's last customCount nodes): its callback kind (1:
    // it has a draw callback), the render queue it runs at, and the callback.
    int32_t callbackKind = 0;
    int32_t callbackQueue = 0;
    RenderNodeCallbackFunction callback = nullptr;
    // Values of this node only, applied over the material's; null for none. Not owned.
    const PropertySheet* perDrawSheet = nullptr;
    // The mesh draw record of a node that draws a mesh, from the queue's block allocator;
    // its references are dropped by the node's clean-up.
    MeshRenderData* meshDrawRecord = nullptr;

    // No probes for this node: both probe modes of its flags off, no probe volume and no
    // forced reflection probe.
    void ResetProbeFields()
    {
        flags &= ~RendererFlags::ProbeModeMask;
        probeVolumeIndex = -1;
        forcedReflectionProbeSlot = -1;
    }
};

// Gives back the node's material entries and its shared geometry, leaving it holding neither;
// for a node whose slot will be written over or dropped.
void ReleaseNodeReferences(RenderNode& node);

// One item of a run of nodes drawn together: the node's index in the frame's node array and
// the submesh it draws.
struct RenderNodeRunItem {
    uint32_t nodeIndex = 0;
    uint32_t submesh = 0;
};

namespace RenderNodeBatchWord {
constexpr uint32_t Batchable = 1u << 0;
constexpr uint32_t Instanceable = 1u << 1;
}  // namespace RenderNodeBatchWord

// The nodes of a frame or of one render routine. Node preparation fills the first
// preparedCount nodes from renderers and appends customCount nodes of projectors after them;
// other callers append with AddNode or ReserveNodes and leave both counts alone.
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
    // inert), releasing the references they hold; nothing when count is not below the node
    // count.
    void Truncate(uint32_t count);
    // No draw or clean-up callback and no mesh draw record: a node that draws nothing.
    void MakeInert(uint32_t index);
    BlockAllocator& GetBlockAllocator() { return blockAllocator; }
    // The bump buffer that nodes appended one at a time (Renderer::AppendRenderNode) build in.
    // They share it until the queue is cleared: a buffer of their own would take a fresh
    // 32 KB block for each node, and the allocator holds a bounded number of blocks.
    BlockBumpBuffer& AppendedNodesBumpBuffer()
    {
        if (!appendedNodesBuffer)
            appendedNodesBuffer.emplace(blockAllocator);
        return *appendedNodesBuffer;
    }
    RenderNode& Node(uint32_t index) { return nodes[index]; }
    uint32_t NodeCount() const { return nodes.Size(); }
    RenderNode* Nodes() { return nodes.Data(); }
    const RenderNode* Nodes() const { return nodes.Data(); }
    // Room for count nodes in the storage (standard growth); false when memory runs out.
    bool Reserve(uint32_t count) { return nodes.Reserve(count); }
    // Sets the node count without writing the nodes added: for a writer that fills every one of
    // them (node preparation) before anything reads or releases them. Nodes dropped by a
    // smaller count are not released. False when the storage cannot grow.
    bool SetCountForWriting(uint32_t count) { return nodes.Resize(count); }
    int32_t GetPreparedCount() const { return preparedCount; }
    int32_t GetCustomCount() const { return customCount; }
    void SetPreparedCount(int32_t count) { preparedCount = count; }
    void SetCustomCount(int32_t count) { customCount = count; }
    // Zeroed per-node data of byteSize bytes (16-byte aligned), from the frame's node-data
    // memory (LabelTempShared).
    void* AllocateNodeData(uint32_t byteSize);
    // Frame memory of byteCount bytes bumped from the current block of the block allocator,
    // rounded up to a multiple of 8 (a pointer's alignment); a block without room is followed
    // by a new one of max(byteCount, MinimumByteBlock). Null when no block can be had. Freed
    // with the queue's blocks.
    static constexpr uint32_t ByteAlignment = 8;
    static constexpr uint32_t MinimumByteBlock = 0x8000;
    void* AllocateBytes(uint32_t byteCount);
    // The size of the block AllocateBytes bumps from and the bytes it has handed out of it.
    uint32_t GetByteBlockSize() const { return byteBlockSize; }
    uint32_t GetByteBlockUsed() const { return byteBlockUsed; }
    // Runs every node's clean-up and drops the references each holds (materials, shared
    // geometry), then frees the node data and the allocator's blocks; the
    // node array keeps its buffer. Both counts become 0.
    void Clear();

private:
    DynamicArray<RenderNode> nodes;
    int32_t preparedCount = 0;
    int32_t customCount = 0;
    DynamicArray<void*> nodeData;
    BlockAllocator blockAllocator;
    // Started on the first append after a clear; its blocks go with the allocator's.
    std::optional<BlockBumpBuffer> appendedNodesBuffer;
    uint8_t* byteBlock = nullptr;
    uint32_t byteBlockSize = 0;
    uint32_t byteBlockUsed = 0;
};
