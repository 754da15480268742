#pragma once
// Light (persistent id 108, base EnabledComponent): a light source in a scene. Almost all of
// its settings live in a counted LightSharedData block (light_shared_data.h) that the light
// copies before every change, so that render jobs that hold a reference keep a consistent
// snapshot while the main thread edits the light. The component keeps what belongs to its
// place in the scene: its node in LightList, the flare reference, `auxiliaryScale`, and the
// handles of its HaloList and FlareList entries, which follow its colour, range and pose.
//
// An active, enabled light is linked into LightList (light_list.h). Without a block (its
// allocation was refused) every operation does nothing and the light is never listed.
//
// Stored form, class version 7, after the EnabledComponent fields: `type`, `color`,
// `intensity`, `range`, `spotAngle`, `cookieSize`, `shadows`, `cookie`, `drawHalo` (one byte,
// aligned), `bakeResultIndex` (meta 0x800001, aligned), `flare`, `renderMode`, `cullingMask`
// (a LayerMask), `bakeMode`, `areaSize`, `auxiliaryScale`. Every read unshares first. By
// name: version 2 or lower has no cookie size (twice the spot angle); version 6 or lower
// stores a byte in place of the baked index; version 5 or lower stored half the intensity,
// in gamma space. The last field's earlier name is a registered former name.
//
// Main thread only.

#include <cstdint>

#include "math/color_space.h"
#include "math/layer_mask.h"
#include "objects/enabled_component.h"
#include "objects/object_ref.h"
#include "render/lighting/light_shared_data.h"

class Texture;
class Transform;

class Light : public EnabledComponent {
public:
    static constexpr int32_t PersistentId = 108;
    static constexpr int32_t ClassVersion = 7;
    static constexpr uint32_t BakeResultIndexMetaFlags = 0x800001;
    static constexpr uint32_t DrawHaloByteSize = 1;
    // The ignore-layer mask of a light's flare: layers 1 and 2.
    static constexpr uint32_t FlareIgnoreLayers = 6;
    // The stored versions whose forms the read by name converts.
    static constexpr int32_t LastVersionWithoutCookieSize = 2;
    static constexpr int32_t LastHalfIntensityVersion = 5;
    static constexpr int32_t LastBakedFlagVersion = 6;
    static constexpr const char* OlderBakedFlagFieldName = "hasBakedResult";
    static constexpr const char* AuxiliaryScaleFieldName = "auxiliaryScale";
    static constexpr const char* OlderAuxiliaryScaleFieldName = "indirectScale";

    // The light's node in LightList; a non-null previous pointer means it is linked.
    struct ListNode {
        ListNode* previous = nullptr;
        ListNode* next = nullptr;
    };

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    // The transform-changed handler, the former name of the last field, and the animation
    // binding when the animation registry exists. Cleanup frees the binding.
    static void InitializeClass();
    static void CleanupClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    Light(MemoryLabel label, CreateMode mode);
    // Leaves the list and the halo and flare slots if still in them, then releases the block.
    ~Light() override;

    // ---- Component behaviour --------------------------------------------------------------
    void Reset() override;
    // Unshares and brings every setting into its range (Validate of the block).
    void Validate();
    void OnLoaded(LoadMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void OnTransformChanged();

    // ---- Settings (main thread) -----------------------------------------------------------
    const LightSharedData* GetSharedData() const { return sharedData; }
    LightSharedData* GetSharedData() { return sharedData; }
    // The block, copied first when another holder shares it; null without a block or when
    // the copy cannot be made (the shared block is then left unwritten).
    LightSharedData* UnshareData();
    void SetType(int32_t type);
    void SetColor(const ColorRGBAf& color);
    // Clamped to [0, maximum intensity]; NaN takes 0.
    void SetIntensity(float intensity);
    // Validated: [1, maximum]; NaN takes 1.
    void SetSpotAngle(float angle);
    // Validated: negative to 0; NaN takes 0.
    void SetCookieSize(float size);
    // Above 0 stored, anything else (NaN too) 0.
    void SetRange(float range);
    void SetCookie(Texture* texture);
    void SetDrawHalo(bool value);
    void SetFlare(NativeObject* flareObject);
    void SetShadowType(int32_t shadowType);
    void SetBakeResultIndex(int32_t index);
    NativeObject* GetFlare() const { return flare.Dereference(); }
    float GetEffectiveRange() const { return sharedData != nullptr ? sharedData->GetEffectiveRange() : 0.0f; }
    // Unshare, recompute, refresh the halo and the flare.
    void ApplyChanges();

    // ---- Halo and flare slots -------------------------------------------------------------
    void UpdateHalo();
    void UpdateFlare();
    int32_t GetHaloHandle() const { return haloHandle; }
    int32_t GetFlareHandle() const { return flareHandle; }

    bool IsLinked() const { return listNode.previous != nullptr; }
    // A spot light below the minimum range or angle, or a point light below the minimum
    // range, cannot light anything; every other light can.
    static bool IsUsable(const Light& light);
    // Whether the light lights run-time objects of the mask's layers (the particle lights ask).
    static bool ContributesTo(const Light& light, uint32_t layerMask);
    static Light* FromListNode(ListNode* node);

    // ---- Stored form ------------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Version(ClassVersion);
        EnabledComponent::Fields(visitor);
        // The remap writes the references back: the block it writes must be the light's own.
        if constexpr (requires { visitor.context.WritesBack(); })
            if (visitor.context.WritesBack())
                UnshareData();
        LightSharedData& data = FieldData();
        visitor.Int32("type", data.type);
        visitor.Record("color", data.color);
        visitor.Float("intensity", data.intensity);
        visitor.Float("range", data.range);
        visitor.Float("spotAngle", data.spotAngle);
        if (visitor.StoredVersionAtMost(LastVersionWithoutCookieSize))
            data.cookieSize = data.spotAngle * 2.0f;
        else
            visitor.Float("cookieSize", data.cookieSize);
        visitor.Record("shadows", data.shadows);
        visitor.Ref("cookie", "ObjectRef<Texture>", data.cookie);
        visitor.Bool("drawHalo", data.drawHalo);
        visitor.Align();
        if (!visitor.StoredVersionAtMost(LastBakedFlagVersion)) {
            visitor.Int32("bakeResultIndex", data.bakeResultIndex, BakeResultIndexMetaFlags);
            visitor.Align();
        }
        visitor.Ref("flare", "ObjectRef<Flare>", flare);
        visitor.Int32("renderMode", data.renderMode);
        visitor.Record("cullingMask", data.cullingMask);
        visitor.Int32("bakeMode", data.bakeMode);
        visitor.Record("areaSize", data.areaSize);
        visitor.Float(AuxiliaryScaleFieldName, auxiliaryScale);
    }
    void BeforeRead() { UnshareData(); }
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        LightSharedData& data = FieldData();
        if (visitor.StoredVersionAtMost(LastBakedFlagVersion)) {
            uint8_t baked = data.bakeResultIndex >= 0 ? 1 : 0;
            visitor.Bool(OlderBakedFlagFieldName, baked);
            data.bakeResultIndex = baked != 0 ? -1 : -2;
        }
        if (visitor.StoredVersionAtMost(LastHalfIntensityVersion)) {
            const float doubled = data.intensity * 2.0f;
            data.intensity = ColorSpace::GetActive() == ColorSpace::Linear ? LinearToGamma(doubled) : doubled;
        }
    }

    ListNode listNode;
    LightSharedData* sharedData = nullptr;
    ObjectRef flare;
    float auxiliaryScale = 1.0f;
    int32_t haloHandle = 0;
    int32_t flareHandle = -1;

private:
    // The block the stored fields go to: the light's own, or a scratch block of the thread
    // when the light has none, so that a read still consumes its bytes.
    LightSharedData& FieldData();
    // Copies the transform's matrices without scale into the block.
    void CopyMatrices(Transform& transform);
    bool HasActiveEntity() const;
    uint32_t LayerBit() const;
};
