/*
 * Registers and serves the settings object from which the engine's own passes take their shaders.
 * Registration ties the halo list's creation and destruction to the class. GetManager6 looks the
 * object up afresh on each call, and GetSlot hands out pointers into it. WarmUpShaderVariants
 * walks its stored list and may load objects on the way.
 */
#include "render/effects/builtin_shader_settings.h"

#include "graphics/shaders/shader_variant_list.h"
#include "objects/native_class_registration.h"
#include "render/halo_list.h"

void BuiltinShaderSettings::RegisterClass()
{
    // The halo list lives as long as the class: lights and halo components keep their halos in it.
    RegisterNativeClass<BuiltinShaderSettings, GlobalManager>(
        GlobalManagerTable::SlotClassNames[Slot], {.initialise = &HaloList::Create, .cleanup = &HaloList::Destroy});
}

BuiltinShaderSettings::BuiltinShaderSettings(MemoryLabel label, CreateMode mode) : GlobalManager(label, mode) {}

BuiltinShaderSlot* BuiltinShaderSettings::GetSlot(uint32_t slot)
{
    // Never null, so callers may use the answer unchecked.
    return &slots[slot < uint32_t(SlotCount) ? slot : 0];
}

void BuiltinShaderSettings::Reset()
{
    for (BuiltinShaderSlot& slot : slots)
        slot.mode = 1;
    for (TierSettings& tier : tiers)
        tier = TierSettings{};
}

ObjectRef BuiltinShaderSettings::GetDefaultMaterial(bool clear) const
{
    // With clear set the caller gets an empty reference; the stored default material is not
    // touched.
    return clear ? ObjectRef{} : defaultMaterial;
}

BuiltinShaderSettings* GetManager6()
{
    NativeObject* manager = GetGlobalManager(BuiltinShaderSettings::Slot);
    return manager != nullptr && manager->IsDerivedFrom(BuiltinShaderSettings::typeRecord)
               ? static_cast<BuiltinShaderSettings*>(manager)
               : nullptr;
}

int32_t WarmUpShaderVariants(BuiltinShaderSettings& manager)
{
    int32_t resolved = 0;
    // Indexed: a load may add objects, never entries of this list.
    DynamicArray<ObjectRef>& objects = manager.WarmUpObjects();
    for (uint32_t i = 0; i < objects.Size(); ++i) {
        if (objects[i].instanceId == 0)
            continue;
        NativeObject* object = objects[i].Dereference();
        if (object == nullptr)
            continue;
        // Counted before the class is known: a null reference, a variant list and an object of
        // another class give 2.
        ++resolved;
        if (object->IsDerivedFrom(ShaderVariantList::typeRecord))
            static_cast<ShaderVariantList*>(object)->WarmUp();
    }
    return resolved;
}
