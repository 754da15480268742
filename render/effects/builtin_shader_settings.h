#pragma once
// BuiltinShaderSettings: the global manager of slot 6 (persistent class id 30, stored under
// the slot's class name), loaded from the global managers file in start-up phase 1. It names
// the shaders the engine's own passes draw with (eight slots, each a shader and a mode; mode
// 0 turns the slot's feature off), the shaders the project keeps, the objects whose shader
// variants are warmed up at start-up, the default material of reset renderers and one pair
// of settings per graphics tier.
//
// Stored form, class version 9, the same in every transfer context: slots 0, 1, 3, 2, 4, 5,
// 6, 7 (each mode, then shader), the kept shaders, the warm-up objects (u32 count and
// references each), the default material, then the three tier settings (rendering path,
// switch byte, alignment). Main thread.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "objects/global_manager_table.h"
#include "objects/manager_object.h"
#include "objects/object_ref.h"

struct BuiltinShaderSlot {
    static constexpr const char* TypeName = "BuiltinShaderSlot";
    static constexpr int32_t Version = 0;
    static constexpr uint32_t MinimumStreamSize = 16;

    ObjectRef shader;
    int32_t mode = 1;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Int32("mode", mode, 4);
        visitor.Ref("shader", "ObjectRef<Shader>", shader);
    }
};

struct TierSettings {
    static constexpr const char* TypeName = "TierSettings";
    static constexpr int32_t Version = 0;
    static constexpr uint32_t MinimumStreamSize = 8;

    uint32_t renderingPath = 0;
    uint8_t switchFlag = 0;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.UInt32("renderingPath", renderingPath, 4);
        visitor.Bool("switch", switchFlag, 1);
        visitor.Align();
    }
};

class BuiltinShaderSettings : public GlobalManager {
public:
    static constexpr int32_t PersistentId = 30;
    static constexpr int32_t Slot = 6;
    static constexpr int32_t ClassVersion = 9;
    static constexpr int32_t SlotCount = 8;
    static constexpr int32_t TierCount = 3;
    // The lists' memory.
    static constexpr MemoryLabel ListLabel = Label52;
    // The stored order of the slots.
    static constexpr int32_t StoredSlotOrder[SlotCount] = {0, 1, 3, 2, 4, 5, 6, 7};

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    BuiltinShaderSettings(MemoryLabel label, CreateMode mode);

    // Slots 0 to 7; any other number (a negative one read as unsigned among them) gives slot 0.
    BuiltinShaderSlot* GetSlot(uint32_t slot);
    // Every mode 1 and the tier settings zero; shaders, lists and the default material stay.
    void Reset() override;
    ObjectRef GetDefaultMaterial(bool clear) const;

    DynamicArray<ObjectRef>& KeptShaders() { return keptShaders; }
    DynamicArray<ObjectRef>& WarmUpObjects() { return warmUpObjects; }
    ObjectRef& DefaultMaterial() { return defaultMaterial; }
    TierSettings& Tier(int32_t tier) { return tiers[tier]; }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        static constexpr const char* SlotNames[SlotCount] = {"slot0", "slot1", "slot2", "slot3",
                                                             "slot4", "slot5", "slot6", "slot7"};
        static constexpr const char* TierNames[TierCount] = {"tier0", "tier1", "tier2"};
        visitor.Version(ClassVersion);
        for (const int32_t slot : StoredSlotOrder)
            visitor.Record(SlotNames[slot], slots[slot], 0);
        visitor.RefArray("keptShaders", keptShaders, "the kept shaders", ListLabel);
        visitor.RefArray("warmUpObjects", warmUpObjects, "the warm-up objects", ListLabel);
        visitor.Ref("defaultMaterial", "ObjectRef<Material>", defaultMaterial);
        for (int32_t tier = 0; tier < TierCount; ++tier)
            visitor.Record(TierNames[tier], tiers[tier], 0);
    }

private:
    BuiltinShaderSlot slots[SlotCount];
    DynamicArray<ObjectRef> keptShaders{ListLabel};
    DynamicArray<ObjectRef> warmUpObjects{ListLabel};
    ObjectRef defaultMaterial;
    TierSettings tiers[TierCount];
};

// The manager of slot 6, or null before it is loaded.
BuiltinShaderSettings* GetManager6();

// Every warm-up object, found in memory or loaded from the store, and each shader variant list
// among them warmed up (ShaderVariantList::WarmUp); null references and objects that cannot be
// had are skipped. Answers how many objects resulted.
int32_t WarmUpShaderVariants(BuiltinShaderSettings& manager);
