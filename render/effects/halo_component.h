#pragma once
// HaloComponent (persistent id 122, base EnabledComponent): a soft glow around its entity's
// position, kept as one Halo record of the global HaloList while the component is active and
// enabled; its transform's changes move the record. HaloLayer (persistent id 125) marks a
// camera that shows halos; every camera draws them, so nothing reads it.
//
// Stored form of HaloComponent, class version 1: the EnabledComponent fields, then `color`
// (ColorRGBA32) and `size` (float). Main thread.

#include <cstdint>

#include "math/color.h"
#include "objects/enabled_component.h"

class HaloComponent : public EnabledComponent {
public:
    static constexpr int32_t PersistentId = 122;
    static constexpr int32_t ClassVersion = 1;
    static constexpr float DefaultSize = 0.5f;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    HaloComponent(MemoryLabel label, CreateMode mode) : EnabledComponent(label, mode) {}

    void Reset() override;
    void OnLoaded(LoadMode mode) override;
    // The record follows the position, colour, size and the entity's layer; nothing without one.
    void UpdateHalo();
    int32_t GetHaloId() const { return haloId; }
    void SetColor(ColorRGBA32 value);
    void SetSize(float value);

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        EnabledComponent::Fields(visitor);
        visitor.Version(ClassVersion);
        visitor.Record("color", color, 4);
        visitor.Float("size", size, 4);
    }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    static void InitializeClass();

    ColorRGBA32 color{128, 128, 128, 255};
    float size = DefaultSize;
    int32_t haloId = 0;
};

class HaloLayer : public EnabledComponent {
public:
    static constexpr int32_t PersistentId = 125;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    HaloLayer(MemoryLabel label, CreateMode mode) : EnabledComponent(label, mode) {}

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        EnabledComponent::Fields(visitor);
    }
};
