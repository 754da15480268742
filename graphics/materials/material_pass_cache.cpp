/*
 * Keeps captured device states for each pass in a fixed number of slots, searched by keyword set
 * and reused least recently used first. GetEntry finds or adds the entry of a pass, Find searches
 * it, and Insert or Replace takes over the record's state object, which is released when its slot
 * is emptied.
 */
#include "graphics/materials/material_pass_cache.h"

namespace {

void EmptySlot(PassCacheSlot& slot)
{
    if (slot.stateObject != nullptr)
        slot.stateObject->Release();
    slot = PassCacheSlot{};
}

}  // namespace

PassCacheSlot* PassCacheEntry::Find(const ShaderKeywordSet& key)
{
    for (int32_t position = 0; position < SlotCount; ++position) {
        const uint8_t named = order[position];
        // Filled slots stand ahead of empty ones in the order, so the first unmarked byte ends the
        // search.
        if ((named & HoldsBinding) == 0)
            return nullptr;
        PassCacheSlot& slot = slots[named & SlotMask];
        if (!(slot.key == key))
            continue;
        for (int32_t later = position; later > 0; --later)
            order[later] = order[later - 1];
        order[0] = named;
        return &slot;
    }
    return nullptr;
}

void PassCacheEntry::Insert(const PassCacheSlot& record)
{
    const uint8_t index = order[SlotCount - 1] & SlotMask;
    EmptySlot(slots[index]);
    slots[index] = record;
    for (int32_t position = SlotCount - 1; position > 0; --position)
        order[position] = order[position - 1];
    order[0] = uint8_t(index | HoldsBinding);
}

void PassCacheEntry::Replace(PassCacheSlot& slot, const PassCacheSlot& record)
{
    EmptySlot(slot);
    slot = record;
}

void PassCacheEntry::Clear()
{
    for (PassCacheSlot& slot : slots)
        EmptySlot(slot);
    // Counting down puts slot 0 last, and Insert takes the last position, so an emptied entry
    // fills from slot 0 upwards.
    for (int32_t position = 0; position < SlotCount; ++position)
        order[position] = uint8_t(SlotCount - 1 - position);
}

MaterialPassCache::~MaterialPassCache()
{
    Clear();
    keys.ClearAndFree();
    entries.ClearAndFree();
}

PassCacheEntry* MaterialPassCache::GetEntry(const ShaderPassRuntime* pass)
{
    for (uint32_t index = 0; index < keys.Size(); ++index)
        if (keys[index] == pass)
            return &entries[index];
    if (!keys.PushBack(pass))
        return nullptr;
    if (!entries.PushBack(PassCacheEntry{})) {
        // The two arrays are matched by index, so a key without its entry must be taken back.
        keys.Resize(keys.Size() - 1);
        return nullptr;
    }
    return &entries[entries.Size() - 1];
}

void MaterialPassCache::Clear()
{
    for (PassCacheEntry& entry : entries)
        entry.Clear();
    keys.Resize(0);
    entries.Resize(0);
}
