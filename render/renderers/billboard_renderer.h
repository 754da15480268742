#pragma once
// BillboardRenderer (persistent id 227, base Renderer, renderer kind 8): draws one billboard
// asset at its entity's position, turned towards the camera about the vertical axis by the
// shader. Its world matrix holds no rotation (position and scale (x, y, x) only); the entity's
// rotation gives only the yaw angle that picks the image.
//
// It follows its asset through the asset's user list (a node of its own): the asset tells it
// when it changes (the bounds are refreshed) and when it goes (the cached pointer is
// dropped; the reference stays, to be resolved again at the next refresh). Its material is the
// asset's: a renderer whose asset is missing or has no material has no materials, no render
// node and a zero local box.
//
// Frame nodes carry a BillboardNodeData from the frame's allocator, holding a counted
// reference to the asset's data block, and the billboard draw callbacks
// (billboard_batcher.h); the clean-up drops the reference.
//
// Stored form after the Renderer fields: `asset` (an object reference). Main thread.

#include <cstdint>

#include "math/aabb.h"
#include "objects/object_ref.h"
#include "render/renderers/billboard_asset.h"
#include "render/renderers/renderer.h"

class BillboardRenderer : public Renderer, public BillboardAssetUser {
public:
    static constexpr int32_t PersistentId = 227;
    static constexpr uint32_t RendererKind = 8;
    static constexpr uint32_t ClassFlags = 256;
    static constexpr const char* AssetFieldName = "asset";
    // What construction keeps of the flags: shadow casting and receiving (bits 6 to 8) and
    // both probe modes (bits 14 to 17) are cleared.
    static constexpr uint32_t KeptOptionBits = 0xFFFC3E3Fu;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    BillboardRenderer(MemoryLabel label, CreateMode mode);
    // Out of the asset's user list, then the base.
    ~BillboardRenderer() override;

    // ---- Asset ---------------------------------------------------------------------------------
    // Nothing for the current id; else stores it and refreshes.
    void SetAsset(int32_t instanceId);
    ObjectRef GetAsset() const { return asset; }
    BillboardAsset* GetCachedAsset() const { return cachedAsset; }
    // Resolves the reference; a different object is cached, the renderer marked changed and
    // its user node moved into the new asset's list.
    void RefreshAsset();
    // 1 when the cached asset names a material, else 0; the material's instance id (0
    // without one).
    uint32_t GetAssetMaterialCount() const;
    int32_t GetAssetMaterialRef() const;

    // ---- BillboardAssetUser ----------------------------------------------------------------------
    void OnAssetDestroyed() override { cachedAsset = nullptr; }
    // Both dirty bytes set and the scene entry queued.
    void OnAssetChanged() override;

    // ---- Component behaviour ---------------------------------------------------------------
    void OnLoaded(LoadMode mode) override;
    void WillDestroy() override;

    // ---- Render-node interface -------------------------------------------------------------
    // When the transform moved: scale x and y, the yaw in [0, 2 pi) and the world matrix of
    // position and scale (x, y, x); the local box from the asset; the world box.
    void UpdateBounds() override;
    // -1 when the asset's material does not resolve or the frame's memory is gone; else the
    // standard node with the asset's material and the billboard record and callbacks.
    int32_t PrepareRenderNode(RenderNodeQueue& queue, const RenderNodeBuildContext& context) override;

    float GetScaleX() const { return scaleX; }
    float GetScaleY() const { return scaleY; }
    float GetYaw() const { return yaw; }
    float GetExtra() const { return extra; }
    // The terrain trees' wind value.
    void SetExtra(float value) { extra = value; }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        Renderer::Fields(visitor);
        visitor.Ref(AssetFieldName, "PPtr<BillboardAsset>", asset);
    }

private:
    ObjectRef asset;
    BillboardAssetUserNode userNode;
    BillboardAsset* cachedAsset = nullptr;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float yaw = 0.0f;
    // The fourth per-node value, which only the terrain's tree billboards fill.
    float extra = 0.0f;
};
