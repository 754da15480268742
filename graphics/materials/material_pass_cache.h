#pragma once
// The per-pass binding cache of a material's shared block: for each pass bound from the block,
// up to four device states captured right after a binding, each keyed by the keyword set that
// was active for it (the global keywords together with the material's), with the programs the
// binding chose. A hit puts the captured state back instead of binding; a fifth keyword set
// replaces the least recently used slot. A slot whose programs a stage's program set has
// since dropped (its generation moved) is a miss and is filled again, so a cached program
// pointer is never used after the device took the program back.
//
// Used from the one thread that binds the block; the state objects are shared with the device
// through their atomic counts.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "graphics/device_parameter_state.h"
#include "graphics/shaders/shader_keyword_set.h"
#include "graphics/shaders/shader_pass_runtime.h"

// What a binding of a pass produced besides the device state: the programs of every stage
// slot and what the vertex program reads; bound is false when no vertex program was bound.
struct MaterialPassBinding {
    ShaderPassPrograms programs;
    ShaderPassVertexInput vertexInput;
    bool bound = false;
};

struct PassCacheSlot {
    DeviceParameterState* stateObject = nullptr;
    ShaderKeywordSet key;
    MaterialPassBinding binding;
    // The generation of each stage slot's program set when the state was captured.
    uint32_t generations[ShaderStageSlotCount] = {};
};

struct PassCacheEntry {
    static constexpr int32_t SlotCount = 4;
    static constexpr uint8_t HoldsBinding = 0x80;
    static constexpr uint8_t SlotMask = 0x7F;

    PassCacheSlot slots[SlotCount];
    // Recency order, most recent first: the slot index, with HoldsBinding once it holds one.
    uint8_t order[SlotCount] = {3, 2, 1, 0};

    // The slot of the key, made the most recent; null when none holds it.
    PassCacheSlot* Find(const ShaderKeywordSet& key);
    // Puts the record into the least recently used slot (releasing what it held) and makes
    // it the most recent.
    void Insert(const PassCacheSlot& record);
    // Puts the record into the slot in place of what it held (the slot keeps its recency).
    static void Replace(PassCacheSlot& slot, const PassCacheSlot& record);
    // Releases every state and empties every slot.
    void Clear();
};

class MaterialPassCache {
public:
    MaterialPassCache() = default;
    ~MaterialPassCache();
    MaterialPassCache(const MaterialPassCache&) = delete;
    MaterialPassCache& operator=(const MaterialPassCache&) = delete;

    // The entry of the pass, appended when the cache has none; null when memory runs out.
    PassCacheEntry* GetEntry(const ShaderPassRuntime* pass);
    // Empties every entry and then the arrays, keeping their storage.
    void Clear();
    uint32_t EntryCount() const { return keys.Size(); }

private:
    DynamicArray<const ShaderPassRuntime*> keys{Label68};
    DynamicArray<PassCacheEntry> entries{Label68};
};
