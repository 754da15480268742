#pragma once
// RenderNode: one renderer's entry in a frame's list of things to draw, made by
// Renderer::BuildRenderNode and filled further by the renderer class (its custom data, its
// draw and clean-up functions and a flags word). RenderNodeQueue holds a frame's nodes and
// their per-node data, which lives until the queue is cleared or destroyed.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "math/aabb.h"
#include "math/matrix4x4.h"

class PropertySheet;
class RendererNode;
struct InstancedPassState;
struct MeshRenderData;
struct RenderNode;

using RenderNodeDrawFunction = void (*)(const RenderNode& node);
using RenderNodeCleanupFunction = void (*)(RenderNode& node);
// Draws one submesh of the node at nodeIndex of the frame's node array under a shader pass; what
// a batched run calls for a node it draws alone (the world matrix is already set).
using RenderNodeSubMeshDrawFunction = void (*)(const RenderNode* nodes, uint32_t nodeIndex,
                                               const InstancedPassState& pass, uint32_t subMesh);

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
    // Non-zero when the node draws submeshes of a static batch (one combined mesh).
    uint32_t staticBatchSubMeshCount = 0;
    // The mesh draw record of a mesh node; the node's clean-up releases it. Not owned here.
    MeshRenderData* meshRenderData = nullptr;
    // Set by renderers whose nodes batched runs draw; null falls back to draw.
    RenderNodeSubMeshDrawFunction drawSubMesh = nullptr;
};

// One item of a run of nodes drawn together: the node's index in the frame's node array and
// the submesh it draws.
struct RenderNodeRunItem {
    uint32_t nodeIndex = 0;
    uint32_t submesh = 0;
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
