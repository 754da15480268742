#pragma once
// HandleAllocator: 32-bit handles of a 24-bit slot index and an 8-bit generation, so that a
// handle kept after its slot was freed and reused is recognised as stale.
//
// Entry i holds in its low 24 bits i itself while the slot is in use, or the index of the
// next free slot while it is free; its top 8 bits are the slot's generation, raised (and
// wrapping from 255 to 0) on each allocation. A handle is index | generation << 24 and is
// valid exactly when its entry equals it. Entry 0 is reserved (0x00FFFFFF): handle 0 is
// never valid and indices start at 1. Freed slots are reused last-freed first.
//
// Not locked: one thread at a time, or the owner's lock.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "core/memory/memory_label.h"

class HandleAllocator {
public:
    static constexpr uint32_t IndexMask = 0x00FFFFFFu;
    static constexpr uint32_t GenerationShift = 24;
    static constexpr uint32_t ReservedEntry = 0x00FFFFFFu;
    // Slots 1 to 0xFFFFFF; entry 0 is reserved.
    static constexpr uint32_t MaxEntryCount = 0x01000000u;

    explicit HandleAllocator(MemoryLabel label);
    HandleAllocator(const HandleAllocator&) = delete;
    HandleAllocator& operator=(const HandleAllocator&) = delete;

    // A new handle; 0 (never valid) with an error report when all 2^24 - 1 slots are taken,
    // and 0 after Destroy.
    uint32_t Allocate();
    // The same, answering only the 24-bit index.
    uint32_t AllocateIndex() { return Allocate() & IndexMask; }

    bool IsValid(uint32_t handle) const;

    // The slot takes the free-list head and becomes it; its generation stays. The handle or
    // index must be in use (freeing a free slot is not allowed).
    void Free(uint32_t handle) { FreeIndex(handle & IndexMask); }
    void FreeIndex(uint32_t index);
    // Frees every slot in use, in ascending index order, so the free list then starts at
    // the highest index.
    void FreeAll();
    // Frees the entries; the allocator hands out nothing valid until constructed again.
    void Destroy();

    uint32_t EntryCount() const { return entries.Size(); }
    uint32_t FreeHead() const { return freeHead; }

private:
    DynamicArray<uint32_t> entries;
    uint32_t freeHead;
};
