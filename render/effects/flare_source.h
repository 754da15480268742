#pragma once
// FlareSource (persistent id 123, base EnabledComponent): a lens flare at its entity's
// position, or, when directional, infinitely far away against its forward axis. While active
// and enabled it owns one FlareList item mirroring its settings and pose, so the per-frame code
// never reads components. FlareLayer (persistent id 124) on a camera's entity gives that camera
// its brightness values in the list (and makes it draw the flares).
//
// Stored form of FlareSource, class version 1: the EnabledComponent fields, then `flare`,
// `color`, `brightness`, `fadeSpeed`, `ignoreLayers`, `directional`. Main thread.

#include <cstdint>

#include "math/color.h"
#include "math/layer_mask.h"
#include "objects/enabled_component.h"
#include "objects/object_ref.h"

class FlareAsset;

class FlareSource : public EnabledComponent {
public:
    static constexpr int32_t PersistentId = 123;
    static constexpr int32_t ClassVersion = 1;
    static constexpr float DefaultFadeSpeed = 3.0f;
    // Layers 1 and 2 never hide a flare.
    static constexpr uint32_t DefaultIgnoreLayers = 6;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    FlareSource(MemoryLabel label, CreateMode mode) : EnabledComponent(label, mode) {}

    void Reset() override;
    void OnLoaded(LoadMode mode) override;
    // The item follows the pose, the layer, the asset (resolved now; 0 when it does not) and the
    // settings; nothing while the source is out of the list.
    void UpdateItem();
    int32_t GetListIndex() const { return listIndex; }

    ObjectRef GetFlareRef() const { return flare; }
    void SetFlare(const FlareAsset* asset);
    const ColorRGBAf& GetColor() const { return color; }
    void SetColor(const ColorRGBAf& value);
    void SetBrightness(float value);
    void SetFadeSpeed(float value);
    void SetDirectional(bool value);

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        EnabledComponent::Fields(visitor);
        visitor.Version(ClassVersion);
        visitor.Ref("flare", "PPtr<Flare>", flare);
        visitor.Record("color", color);
        visitor.Float("brightness", brightness, 4);
        visitor.Float("fadeSpeed", fadeSpeed, 4);
        visitor.Record("ignoreLayers", ignoreLayers);
        visitor.Bool("directional", directional, 1);
        visitor.Align();
    }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    static void InitializeClass();

    ObjectRef flare;
    ColorRGBAf color{1, 1, 1, 0};
    float brightness = 1.0f;
    float fadeSpeed = DefaultFadeSpeed;
    LayerMask ignoreLayers{DefaultIgnoreLayers};
    int32_t listIndex = -1;
    uint8_t directional = 0;
};

class FlareLayer : public EnabledComponent {
public:
    static constexpr int32_t PersistentId = 124;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    FlareLayer(MemoryLabel label, CreateMode mode) : EnabledComponent(label, mode) {}

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        EnabledComponent::Fields(visitor);
    }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    // The camera the layer added, by instance id (0: none), so its removal finds the entry even
    // after the camera went.
    int32_t addedCameraId = 0;
};
