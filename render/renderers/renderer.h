#pragma once
// Renderer (persistent id 25, abstract, base Component): the base of every component that
// draws. It keeps the enabled and drawable bytes, an option word, the material array (a
// DynamicArray of instance ids, possibly borrowed), the static batch's first submesh and
// submesh count, its own property block (reference counted, copied before a write while
// render nodes share it), and the render-node part (RendererNode) with its bounds.
//
// Scene membership: the renderer is in the RendererScene exactly while it is enabled,
// drawable and its entity active (SetDrawable, UpdateSceneNodeIfActive, OnLoaded keep it so);
// with no scene created it keeps none. The scene tells it when cameras start and stop seeing
// it (OnBecameVisible, OnBecameInvisible: bit 12 of the option word, the became-visible and
// became-invisible messages and object events 0 and 1); a renderer that leaves the scene while
// seen hears became-invisible after its entry is gone.
//
// The sort key packs the sorting layer's value and the sorting order, each offset by 0x8000,
// into one word that orders renderers by layer value, then order, as signed numbers.
// Main thread.
//
// Stored form, after the Component fields (Renderer::Fields): `enabled` (one byte, then
// alignment), `staticBatchFirstSubmesh` and `staticBatchSubmeshCount` (u16 each, ending on a
// multiple of 4). By name, an absent field keeps its value.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "objects/component.h"
#include "render/renderers/renderer_node.h"

class BlockBumpBuffer;
class PropertySheet;
class RenderNodeQueue;
class Transform;

// Where a renderer builds its frame node: the render-node part, a value the builder passes
// on, the index of the node to fill (reserved by the caller) and the frame allocator.
struct RenderNodeBuildContext {
    RendererNode* part = nullptr;
    uint32_t value = 0;
    uint32_t index = 0;
    BlockBumpBuffer* allocator = nullptr;
};

class Renderer : public Component {
public:
    static constexpr int32_t PersistentId = 25;
    // Option bits the base sets on construction.
    static constexpr uint32_t DefaultOptionBits = (1u << 10) | (1u << 14) | (1u << 16);
    // Set while some camera saw the renderer in its last culling.
    static constexpr uint32_t VisibleBit = 1u << 12;
    static constexpr uint32_t DefaultSortKey = 0x80008000u;
    // Lightmap indices: 0xFFFF (and 0xFFFE) mean none.
    static constexpr uint16_t NoLightmap = 0xFFFF;
    static constexpr int32_t LargestLightmapIndex = 0xFFFF;
    static constexpr const char* EnabledFieldName = "enabled";
    static constexpr const char* FirstSubmeshFieldName = "staticBatchFirstSubmesh";
    static constexpr const char* SubmeshCountFieldName = "staticBatchSubmeshCount";

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    // Enabled and visible, scene index -1, the default option bits, the node of the kind.
    Renderer(MemoryLabel label, CreateMode mode, int32_t rendererKind);
    // Releases the property block; the material array frees its buffer unless borrowed.
    ~Renderer() override;

    bool GetEnabled() const { return enabled != 0; }
    bool GetDrawable() const { return drawable != 0; }
    int32_t GetSceneIndex() const { return sceneIndex; }
    // Called by the renderer scene when it moves the renderer's entry.
    void SetSceneIndex(int32_t index) { sceneIndex = index; }
    // The entity's layer (0 without one).
    int32_t GetLayer() const;
    bool IsVisible() const { return (options & VisibleBit) != 0; }
    void OnBecameVisible();
    void OnBecameInvisible();
    RendererNode& GetNode() { return node; }
    const RendererNode& GetNode() const { return node; }

    void SetEnabled(bool value);
    // Stores the drawable byte (the renderer has something to draw) and updates the scene
    // membership.
    void SetDrawable(bool flag);
    // Joins or leaves the list of renderers whose bounds are updated.
    void SetVisibleListMembership(bool flag);
    // Sets the bounds-dirty byte and marks the scene entry dirty.
    void MarkDirty();
    // Materials: a new count (new slots 0) clamps the static-batch count to it and marks the
    // bounds dirty; the current count changes nothing. SetMaterialRefAt stores without checks.
    void SetMaterialCount(uint32_t count);
    void ResetMaterialCount() { SetMaterialCount(1); }
    void SetMaterialRefAt(int32_t instanceId, uint32_t index) { materials[index] = instanceId; }
    // The static batch's range: set stores both values only; clear zeroes them and marks the
    // bounds dirty.
    void SetStaticBatchRange(uint16_t first, uint16_t count);
    void ClearStaticBatchRange();
    // The static-batch submesh count clamped to the material count.
    void CheckConsistency();
    // In the scene: bounds updated and the entry refreshed; otherwise the entry removed.
    void UpdateSceneNodeIfActive();
    // The transform that places the renderer: its entity's (null while detached).
    Transform* GetRenderTransform() const;
    // Fills the reserved node context.index with the standard node of the frame from the
    // render-node part (its bounds refreshed first when dirty); its index.
    uint32_t BuildRenderNode(RenderNodeQueue& queue, const RenderNodeBuildContext& context);
    // Reserves one node at the end of the queue and prepares it (PrepareRenderNode); the
    // index, or -1 with the reserved node given back.
    int32_t AppendRenderNode(RenderNodeQueue& queue);
    // Sorting: an id the tag and layer manager does not list is reported and changes nothing.
    void SetSortingLayerId(int32_t id);
    void SetSortingOrder(int16_t order);
    int32_t GetSortingLayerId() const { return sortingLayerId; }
    int16_t GetSortingOrder() const { return sortingOrder; }
    uint32_t GetSortKey() const { return node.sortKey; }
    static uint32_t PackSortKey(int16_t layerValue, int16_t order);
    // which 0: the lightmap, 1: the realtime lightmap. -1 stores none; a value above 65535
    // stores none with an error. Whether the stored index changed.
    bool SetLightmapIndex(int32_t value, int32_t which);
    // The stored index, -1 for none.
    int32_t GetLightmapIndex(int32_t which) const;
    void ReleasePropertyBlock();
    // The renderer's own block for writing: a copy when others share it, a new one (Label20)
    // when there is none; null when memory runs out.
    PropertySheet* GetPropertyBlockForWrite();
    // The sheet's values copied into the renderer's block; nothing when the block's hash
    // already equals the sheet's.
    void SetPropertyBlock(const PropertySheet& sheet);

    // The base part of the load callback: scene membership unless bit 0 of mode is set,
    // then bounds-update membership.
    void OnLoaded(LoadMode mode) override;

    // ---- Virtual operations of renderers ---------------------------------------------------
    // Recomputes the node's bounds from the render transform and the geometry.
    virtual void UpdateBounds() {}
    // Fills the frame's node of the renderer at context.index; the index, or -1 when it draws
    // nothing (the node is then left as the caller reserved it).
    virtual int32_t PrepareRenderNode(RenderNodeQueue& queue, const RenderNodeBuildContext& context)
    {
        return static_cast<int32_t>(BuildRenderNode(queue, context));
    }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        Component::Fields(visitor);
        visitor.Bool(EnabledFieldName, enabled);
        visitor.Align();
        visitor.UInt16(FirstSubmeshFieldName, staticBatchFirstSubmesh);
        visitor.UInt16(SubmeshCountFieldName, staticBatchSubmeshCount);
    }

    uint8_t enabled = 1;
    uint8_t drawable = 1;
    uint32_t options = DefaultOptionBits;
    DynamicArray<int32_t> materials;
    uint16_t staticBatchFirstSubmesh = 0;
    uint16_t staticBatchSubmeshCount = 0;  // 0: not statically batched
    PropertySheet* propertyBlock = nullptr;

private:
    friend class RendererScene;

    bool BelongsInScene();
    void UpdateSceneMembership();
    // Leaves the scene; notify: became-invisible when it was seen.
    void RemoveFromScene(bool notify);

    int32_t sceneIndex = -1;
    int32_t sortingLayerId = 0;
    int16_t sortingOrder = 0;
    int16_t sortingLayerValue = 0;
    RendererNode node;
};
