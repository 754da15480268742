#pragma once
// BatchRenderNode: a standalone node that draws a list of ranges of one mesh's device buffers,
// each with its own values (the batches of the user-interface canvas). It is linked into its
// owner's list of nodes and holds one reference on the mesh buffers and on a second shared
// object of the owner (freed under its own label, Label16 for the canvas, by the last
// release); each draw record holds one on its sheet. The frame's node copies the records and
// takes its own references, which its clean-up drops. Pooled (Create, Destroy). Main thread;
// the node's draw callback runs on the thread that draws.

#include <cstdint>

#include "core/base/list_node.h"
#include "core/containers/dynamic_array.h"
#include "graphics/graphics_device_types.h"
#include "render/renderers/standalone_render_node.h"

class MeshGpuBuffers;
class RefCountedObject;
struct RenderNode;
struct ShaderPassBoundState;
struct VertexDeclaration;

// One draw of a batch: the 32 bytes the device's draw takes as they are (one range of the mesh
// buffers), and the values applied before it (a reference held; null for none).
struct BatchDrawRecord {
    DeviceDrawRange range;
    PropertySheet* sheet = nullptr;
};

// The per-node data of a batch's frame node, from the queue's frame memory.
struct BatchNodeData {
    MeshGpuBuffers* meshBuffers = nullptr;
    RefCountedObject* shared = nullptr;
    uintptr_t words[2] = {0, 0};
    uint16_t value = 0;
    uint32_t recordCount = 0;
    BatchDrawRecord* records = nullptr;
};

class BatchRenderNode : public StandaloneRenderNode {
public:
    static BatchRenderNode* Create();
    static void Destroy(BatchRenderNode* node);

    // Drops the draws and the shared references and leaves the owner's list.
    ~BatchRenderNode() override;

    // Links into the owner's list (unless there already), holds the mesh buffers and the shared
    // object (dropping those of an earlier setup), keeps the two words (the second: the vertex
    // declaration the draws use) and the 16-bit value, then the base setup.
    void Setup(ListNode& ownerList, MeshGpuBuffers* meshBuffers, uintptr_t firstWord, uintptr_t secondWord,
               RefCountedObject* shared, const Matrix4x4f& matrix, uint16_t value, const AABB& localBounds,
               Material* material, int32_t layer, uint32_t shadowMode, uint8_t receiveShadows);
    // Appends a draw, holding a reference on its sheet; false when memory runs out.
    bool AddDraw(const DeviceDrawRange& range, PropertySheet* sheet);
    // Drops every record's sheet and both shared references, and frees the record array.
    void ClearDraws();
    uint32_t GetDrawCount() const { return records.Size(); }
    bool IsLinked() const { return ownerLink.IsInList(); }

    // The frame's node with the batch's draws at the end of the queue; -1 without draws or
    // when the queue's memory runs out.
    int32_t BuildRenderNode(RenderNodeQueue& queue);

    // The frame node's callbacks.
    static void DrawNode(const RenderNode* nodes, uint32_t nodeIndex, const ShaderPassBoundState* pass,
                         uint32_t submesh);
    static void ReleaseNode(RenderNode& node);

private:
    ListNode ownerLink;
    MeshGpuBuffers* meshBuffers = nullptr;
    RefCountedObject* shared = nullptr;
    uintptr_t words[2] = {0, 0};
    uint16_t value = 0;
    DynamicArray<BatchDrawRecord> records{Label68};
};
