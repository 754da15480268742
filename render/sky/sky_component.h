#pragma once
// SkyComponent (persistent id 45, base EnabledComponent): a sky material for the camera on the
// same entity, in place of the scene's (Camera::GetSkyMaterial asks for it when the camera
// draws its sky). It counts only while it is active and enabled and holds a material.
//
// Stored form: the EnabledComponent fields, then `material` (an object reference to a
// Material). Main thread.

#include <cstdint>

#include "objects/enabled_component.h"
#include "objects/object_ref.h"

class Material;

class SkyComponent : public EnabledComponent {
public:
    static constexpr int32_t PersistentId = 45;
    static constexpr const char* MaterialFieldName = "material";

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    SkyComponent(MemoryLabel label, CreateMode mode) : EnabledComponent(label, mode) {}

    // The material when it is alive and is a material, else null.
    Material* GetMaterial() const;
    // Its instance id, or 0 for null.
    void SetMaterial(Material* material);
    int32_t GetMaterialId() const { return material.instanceId; }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        EnabledComponent::Fields(visitor);
        visitor.Ref(MaterialFieldName, "PPtr<Material>", material);
    }

private:
    ObjectRef material;
};
