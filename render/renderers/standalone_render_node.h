#pragma once
// StandaloneRenderNode: a drawable without an entity or a Renderer component (instanced and
// scripted mesh draws, terrain patches, canvas batches). It keeps the render-node data block a
// renderer's part keeps, with kind 9 (kinds from 9 on have no owner), is set up directly with a
// matrix, a box, a material and a layer, and builds the frame's render node from that block.
// It holds one reference on its property block and on its own sheet; the material is not
// owned.
//
// MeshRenderNode and BatchRenderNode come from the two fixed-size pools of
// StandaloneRenderNodePools (BlockPool, Label72), made by the render start-up and destroyed at
// its stop; Destroy gives a pooled node back to its pool. Main thread.

#include <cstdint>

#include "math/aabb.h"
#include "math/matrix4x4.h"
#include "render/renderers/renderer_node.h"

class Material;
class PropertySheet;
class RenderNodeQueue;

class StandaloneRenderNode {
public:
    static constexpr uint32_t Kind = RendererFlags::FirstStandaloneKind;
    static constexpr int32_t LayerCount = 32;
    // The shadow, receive, deforming and motion-vector bits (6 to 11) that Setup rewrites.
    static constexpr uint32_t SetupFlagBits = 0xFC0u;
    // Below this difference from unit scale the matrix counts as unscaled.
    static constexpr float ScaleTolerance = 1e-5f;

    StandaloneRenderNode();
    virtual ~StandaloneRenderNode();
    StandaloneRenderNode(const StandaloneRenderNode&) = delete;
    StandaloneRenderNode& operator=(const StandaloneRenderNode&) = delete;

    // A layer outside [0, 32) becomes 0; shadow mode keeps its low two bits and receive its
    // low bit; motion vectors and the deforming bit are cleared.
    void Setup(const Matrix4x4f& matrix, const AABB& localBounds, Material* material, int32_t layer,
               uint32_t shadowMode, uint8_t receiveShadows);

    int32_t GetLayer() const { return layer; }
    uint32_t GetLayerMask() const { return 1u << uint32_t(layer); }
    Material* GetMaterial() const { return material; }
    const RendererNodeData& Data() const { return data; }
    RendererNodeData& Data() { return data; }
    PropertySheet* GetPropertyBlock() const { return propertyBlock; }
    PropertySheet* GetOwnSheet() const { return ownSheet; }

    // Holds one reference on the new sheet (or none) and drops the old one's.
    void SetPropertyBlock(PropertySheet* sheet);
    // The own sheet for writing: copied when others share it, made when there is none; null
    // when memory runs out.
    PropertySheet* GetOwnSheetForWrite();
    // The sheet's values into the own sheet (unless their hashes already match), which then
    // becomes the property block.
    void SetProperties(const PropertySheet& sheet);

    // Appends the frame's node of the block at the end of the queue: kind 9, no owner, one
    // material entry (the default material's data without a material), the property block as
    // the per-draw sheet; its index, or -1 when the queue's memory runs out.
    int32_t BuildRenderNode(RenderNodeQueue& queue);
    // The node's frame node for a camera's render (StandaloneNodeList): by default the
    // standard one, which draws nothing; a class that draws fills in its own. Its index, or -1
    // when nothing was added.
    virtual int32_t AddToRenderList(RenderNodeQueue& queue) { return BuildRenderNode(queue); }

    uint8_t transformDirty = 1;
    uint8_t boundsDirty = 1;

protected:
    // Called by Setup once the block holds the new placement.
    virtual void OnDataChanged() {}

private:
    RendererNodeData data;
    Material* material = nullptr;
    PropertySheet* ownSheet = nullptr;
    PropertySheet* propertyBlock = nullptr;
    int32_t layer = 0;
};
