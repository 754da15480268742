#pragma once
// Renderer (persistent id 25, abstract, base Component): the base of every component that
// draws. It keeps the enabled and drawable bytes, the material references (one per submesh),
// the static batch's root, its own property block (reference counted, copied before a write
// while render nodes share it), the sorting layer and order, and the render-node part
// (RendererNode) with its data block: bounds, static-batch range, sort key, lightmap data and
// the flags word (RendererFlags: kind, shadow casting and receiving, motion vectors,
// visibility, reflection and light probes).
//
// Scene membership: the renderer is in the RendererScene only while it is enabled, drawable
// and its entity active. Leaving is immediate (SetDrawable, SetEnabled, Deactivate); joining
// and refreshing the entry are batched: the renderer links itself into the class's active
// pending list, and ProcessPendingUpdates calls UpdateRenderer once for each linked renderer,
// however often it asked. A renderer that links itself again from its own update waits in the
// deferred list for the next pass that includes it. With no scene created it keeps none. The scene tells it when cameras start and stop seeing
// it (OnBecameVisible, OnBecameInvisible: the visible flag, the became-visible and
// became-invisible messages and object events 0 and 1); a renderer that leaves the scene while
// seen hears became-invisible after its entry is gone.
//
// The sort key packs the sorting layer's value and the sorting order, each offset by 0x8000,
// into one word that orders renderers by layer value, then order, as signed numbers.
// Main thread.
//
// Stored form, after the Component fields (Renderer::Fields): `enabled`, then one byte for
// each of the five options (`castShadows`, `receiveShadows`, `motionVectors`,
// `lightProbeUsage`, `reflectionProbeUsage`; a read keeps only the bits of its option),
// alignment, the two lightmap indices (u16) and scale-offsets (Vector4f), `materials` (u32
// count and the references), `staticBatchInfo` (two u16), the references `staticBatchRoot`,
// `probeAnchor` and `lightProbeVolumeOverride`, alignment, `sortingLayerID` (i32) and
// `sortingOrder` (i16), alignment. The kind, the deforming, visible and external-probe flags,
// the sorting layer value and the sort key are not stored. By name, an absent field keeps its
// value.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "core/containers/labelled_string.h"
#include "objects/component.h"
#include "objects/object_ref.h"
#include "render/renderers/pending_renderer_list.h"
#include "render/renderers/renderer_node.h"

class BlockBumpBuffer;
class LodGroup;
class Material;
class PropertySheet;
class RenderNodeQueue;
class Transform;

// Where a renderer builds its frame node: the render-node part (the renderer's own when
// null), a value the builder passes on, the index of the node to fill (reserved by the
// caller) and the frame allocator the material entries come from.
struct RenderNodeBuildContext {
    RendererNode* part = nullptr;
    float value = 0.0f;
    uint32_t index = 0;
    BlockBumpBuffer* allocator = nullptr;
};

class Renderer : public Component {
public:
    static constexpr int32_t PersistentId = 25;
    // Flags the base sets on construction beside those of every node: reflection probes
    // blended and light probes interpolated.
    static constexpr uint32_t DefaultProbeFlags = (1u << RendererFlags::ReflectionProbeShift) |
                                                  (1u << RendererFlags::LightProbeShift);
    static constexpr uint32_t DefaultSortKey = 0x80008000u;
    // Lightmap indices: 0xFFFF (and 0xFFFE) mean none.
    static constexpr uint16_t NoLightmap = 0xFFFF;
    static constexpr int32_t LargestLightmapIndex = 0xFFFF;
    static constexpr const char* EnabledFieldName = "enabled";
    static constexpr const char* CastShadowsFieldName = "castShadows";
    static constexpr const char* ReceiveShadowsFieldName = "receiveShadows";
    static constexpr const char* MotionVectorsFieldName = "motionVectors";
    static constexpr const char* LightProbeUsageFieldName = "lightProbeUsage";
    static constexpr const char* ReflectionProbeUsageFieldName = "reflectionProbeUsage";
    static constexpr const char* LightmapIndexFieldName = "lightmapIndex";
    static constexpr const char* RealtimeLightmapIndexFieldName = "realtimeLightmapIndex";
    static constexpr const char* LightmapScaleOffsetFieldName = "lightmapScaleOffset";
    static constexpr const char* RealtimeLightmapScaleOffsetFieldName = "realtimeLightmapScaleOffset";
    static constexpr const char* MaterialsFieldName = "materials";
    static constexpr const char* StaticBatchInfoFieldName = "staticBatchInfo";
    static constexpr const char* StaticBatchRootFieldName = "staticBatchRoot";
    static constexpr const char* ProbeAnchorFieldName = "probeAnchor";
    static constexpr const char* ProbeVolumeOverrideFieldName = "lightProbeVolumeOverride";
    static constexpr const char* SortingLayerIdFieldName = "sortingLayerID";
    static constexpr const char* SortingOrderFieldName = "sortingOrder";
    // Meta flags of the stored fields: the lightmap fields are hidden from the inspector
    // (0x800000) and no field marked 1 is animated.
    static constexpr uint32_t LightmapFieldMetaFlags = 0x800001;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    // Enabled and drawable, scene index -1, the node of the kind with the default flags.
    Renderer(MemoryLabel label, CreateMode mode, uint32_t rendererKind);
    // Leaves the scene and the pending lists; releases the property block; the material array
    // frees its buffer unless borrowed.
    ~Renderer() override;

    bool GetEnabled() const { return enabled != 0; }
    bool GetDrawable() const { return drawable != 0; }
    int32_t GetSceneIndex() const { return sceneIndex; }
    // Called by the renderer scene when it moves the renderer's entry.
    void SetSceneIndex(int32_t index) { sceneIndex = index; }
    // The renderer's slot in the scene's bounds-update list (-1 outside it), kept by the scene
    // so that joining and leaving that list cost the same at any size.
    int32_t GetBoundsUpdateIndex() const { return boundsUpdateIndex; }
    void SetBoundsUpdateIndex(int32_t index) { boundsUpdateIndex = index; }
    // The entity's layer (0 without one).
    int32_t GetLayer() const;
    bool IsVisible() const { return (node.flags & RendererFlags::VisibleBit) != 0; }
    void OnBecameVisible();
    void OnBecameInvisible();
    RendererNode& GetNode() { return node; }
    const RendererNode& GetNode() const { return node; }

    void SetEnabled(bool value);
    // Stores the drawable byte (the renderer has something to draw). A renderer that should
    // no longer be in the scene leaves it at once (became-invisible when it was seen), leaves
    // the pending lists and sends object event 1; one that should join is linked for its
    // update.
    void SetDrawable(bool flag);
    // Links into the active pending list (true) or unlinks from either list (false); nothing
    // when already so.
    void SetPendingUpdate(bool pending);
    bool IsPendingUpdate() const { return pendingLink.IsLinked(); }
    // The class-wide pass over the active pending list, the deferred renderers first moved
    // behind it when includeDeferred: each renderer unlinked, then its UpdateRenderer. Those
    // that link again during the pass wait in the deferred list.
    static void ProcessPendingUpdates(bool includeDeferred);
    // Leaves the scene, then the pending lists.
    void Deactivate(DeactivateMode mode) override;
    // Both dirty bytes set and the scene entry queued for a bounds refresh.
    void MarkTransformDirty();
    // The entry's bounds, visibility-message bit, layer and LOD fields from the renderer, its
    // bounds refresh no longer queued; nothing out of the scene.
    void RefreshSceneEntry();
    // The entry's LOD fields alone: the group's record index and the levels that list the
    // renderer, both 0 without a group.
    void RefreshSceneEntryLod();
    // The LOD group that claimed the renderer (set by the group), or null.
    LodGroup* GetLodGroup() const { return lodGroup; }
    void SetLodGroup(LodGroup* group) { lodGroup = group; }
    void OnEntityFlagsChanged(uint32_t flags) override;
    // Joins or leaves the list of renderers whose bounds are updated.
    void SetVisibleListMembership(bool flag);
    // Sets the bounds-dirty byte and marks the scene entry dirty.
    void MarkDirty();
    // Materials: a new count (new slots 0) clamps the static-batch count to it and marks the
    // bounds dirty; the current count changes nothing. SetMaterialRefAt stores without checks.
    void SetMaterialCount(uint32_t count);
    void ResetMaterialCount() { SetMaterialCount(1); }
    void SetMaterialRefAt(int32_t instanceId, uint32_t index) { materials[index].instanceId = instanceId; }
    uint32_t GetMaterialCount() const { return materials.Size(); }
    ObjectRef GetMaterialRefAt(uint32_t index) const { return materials[index]; }
    // The renderer's own instance of the material at index (Material::GetInstanceForOwner; an
    // index past the list instances the default material), stored in place of the shared one,
    // the list growing to reach index. Null only when no material can be made.
    Material* GetInstancedMaterial(int32_t index, bool quiet);
    // The static batch's range: set stores both values only; clear zeroes them and marks the
    // bounds dirty.
    void SetStaticBatchRange(uint16_t first, uint16_t count);
    void ClearStaticBatchRange();
    uint16_t GetStaticBatchFirstSubmesh() const { return node.staticBatch.firstSubmesh; }
    uint16_t GetStaticBatchSubmeshCount() const { return node.staticBatch.submeshCount; }
    // The options in the flags word: plain reads and writes of their bits.
    uint32_t GetShadowCastingMode() const { return RendererFlags::Field(node.flags, RendererFlags::ShadowCastingShift); }
    void SetShadowCastingMode(uint32_t mode) { SetFlagField(RendererFlags::ShadowCastingShift, mode, 2); }
    bool GetReceiveShadows() const { return RendererFlags::Field(node.flags, RendererFlags::ReceiveShadowsShift, 1) != 0; }
    void SetReceiveShadows(bool receive) { SetFlagField(RendererFlags::ReceiveShadowsShift, receive ? 1 : 0, 1); }
    uint32_t GetMotionVectorMode() const { return RendererFlags::Field(node.flags, RendererFlags::MotionVectorShift); }
    void SetMotionVectorMode(uint32_t mode) { SetFlagField(RendererFlags::MotionVectorShift, mode, 2); }
    uint32_t GetLightProbeMode() const { return RendererFlags::Field(node.flags, RendererFlags::LightProbeShift); }
    void SetLightProbeMode(uint32_t mode) { SetFlagField(RendererFlags::LightProbeShift, mode, 2); }
    uint32_t GetReflectionProbeMode() const
    {
        return RendererFlags::Field(node.flags, RendererFlags::ReflectionProbeShift);
    }
    void SetReflectionProbeMode(uint32_t mode) { SetFlagField(RendererFlags::ReflectionProbeShift, mode, 2); }
    // The static-batch submesh count clamped to the material count.
    void CheckConsistency();
    // Stores v when any component differs from the stored one (NaN always does).
    void SetLightmapScaleOffset(const Vector4f& value, int32_t which);
    const Vector4f& GetLightmapScaleOffset(int32_t which) const { return node.lightmapScaleOffsets[which & 1]; }
    // Enabled, drawable and active: in the scene with the entry refreshed; otherwise out.
    void UpdateSceneNodeIfActive();
    // The transform that places the renderer: its entity's; in a static batch (a non-zero
    // submesh count) the batch's root, or the default render transform when the root is not
    // in memory. Null while detached.
    Transform* GetRenderTransform() const;
    // The transform of a hidden entity, at the identity placement, made when the classes
    // are initialised and kept until their clean-up; null outside that time.
    static Transform* GetDefaultRenderTransform();
    // Fills the reserved node context.index with the standard node of the frame from the
    // render-node part (its block refreshed first when dirty): the block copy, the probe mode
    // and the material entries; its index.
    uint32_t BuildRenderNode(RenderNodeQueue& queue, const RenderNodeBuildContext& context);
    // Reserves one node at the end of the queue and prepares it (PrepareRenderNode); the
    // index, or -1 with the reserved node given back.
    int32_t AppendRenderNode(RenderNodeQueue& queue);
    // Sorting: an id the tag and layer manager does not list is reported and changes nothing.
    void SetSortingLayerId(int32_t id);
    void SetSortingOrder(int16_t order);
    // The id of the first sorting layer of the name (0, the default layer, for an empty or
    // unlisted name), and the name of the renderer's layer.
    void SetSortingLayerName(const char* name);
    LabelledString GetSortingLayerName() const;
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
    // Called for each renderer taken from the active pending list; a class that overrides it
    // calls the base.
    virtual void UpdateRenderer() { UpdateSceneNodeIfActive(); }
    // Recomputes the node's bounds from the render transform and the geometry.
    virtual void UpdateBounds() {}
    // Whether the node draws geometry placed in the world rather than under the render
    // transform: bounds taken in the transform's frame then describe it only where it stands now.
    virtual bool DrawsInWorldSpace() const { return false; }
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
        visitor.Bool(EnabledFieldName, enabled, 1);
        visitor.UInt8(CastShadowsFieldName, storedOptions.castShadows);
        visitor.UInt8(ReceiveShadowsFieldName, storedOptions.receiveShadows, 0x100);
        visitor.UInt8(MotionVectorsFieldName, storedOptions.motionVectors);
        visitor.UInt8(LightProbeUsageFieldName, storedOptions.lightProbeUsage);
        visitor.UInt8(ReflectionProbeUsageFieldName, storedOptions.reflectionProbeUsage);
        visitor.Align();
        visitor.UInt16(LightmapIndexFieldName, node.lightmapIndices[0], LightmapFieldMetaFlags);
        visitor.UInt16(RealtimeLightmapIndexFieldName, node.lightmapIndices[1], LightmapFieldMetaFlags);
        visitor.Record(LightmapScaleOffsetFieldName, node.lightmapScaleOffsets[0], LightmapFieldMetaFlags);
        visitor.Record(RealtimeLightmapScaleOffsetFieldName, node.lightmapScaleOffsets[1], LightmapFieldMetaFlags);
        visitor.RefArray(MaterialsFieldName, materials, "the materials of a renderer", GetMemoryLabel());
        visitor.Record(StaticBatchInfoFieldName, node.staticBatch, 1);
        visitor.Ref(StaticBatchRootFieldName, "PPtr<Transform>", staticBatchRoot, 1);
        visitor.Ref(ProbeAnchorFieldName, "PPtr<Transform>", node.probeAnchor);
        visitor.Ref(ProbeVolumeOverrideFieldName, "PPtr<GameObject>", node.lightProbeVolumeOverride);
        visitor.Align();
        visitor.Int32(SortingLayerIdFieldName, sortingLayerId, 1);
        visitor.Int16(SortingOrderFieldName, sortingOrder, 1);
        visitor.Align();
    }
    // The option bytes are the flag fields as they stand, so that a field a read does not
    // find keeps its bits; a read merges each byte back into its own bits only.
    void BeforeRead() { TakeStoredOptions(); }
    template <class Query>
    void BeforeWrite(Query&)
    {
        TakeStoredOptions();
    }
    void AfterFieldsRead();

    uint8_t enabled = 1;
    uint8_t drawable = 1;
    // The materials start in the one slot beside them, which most renderers never outgrow:
    // a second material moves them to a buffer of their own.
    ObjectRef firstMaterialSlot;
    DynamicArray<ObjectRef> materials;
    // The transform that places a statically batched renderer's geometry.
    ObjectRef staticBatchRoot;
    PropertySheet* propertyBlock = nullptr;

private:
    friend class RendererScene;

    // The stored form of the option bits, one byte each.
    struct StoredOptions {
        uint8_t castShadows = 0;
        uint8_t receiveShadows = 0;
        uint8_t motionVectors = 0;
        uint8_t lightProbeUsage = 0;
        uint8_t reflectionProbeUsage = 0;
    };

    void SetFlagField(uint32_t shift, uint32_t value, uint32_t width)
    {
        node.flags = RendererFlags::WithField(node.flags, shift, value, width);
    }
    void TakeStoredOptions();
    static void InitializeClass();
    static void CreateDefaultRenderTransform();
    static void RestoreHiddenEntityFlags();
    static void ReleaseDefaultTransform();

    bool BelongsInScene();
    void AddToScene();
    // Leaves the scene; notify: became-invisible when it was seen.
    void RemoveFromScene(bool notify);

    int32_t sceneIndex = -1;
    int32_t boundsUpdateIndex = -1;
    LodGroup* lodGroup = nullptr;
    int32_t sortingLayerId = 0;
    int16_t sortingOrder = 0;
    int16_t sortingLayerValue = 0;
    RendererNode node;
    StoredOptions storedOptions;
    PendingRendererLink pendingLink;
};
