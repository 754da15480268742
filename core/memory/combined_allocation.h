#pragma once
// CombinedAllocation: plans several arrays, possibly nested inside one another, and obtains
// them with one aligned MemAlloc, so that related arrays sit together. The record is a
// temporary on the caller's stack; the owner frees the combined block with one MemFree under
// the same label.
//
// Plan with AddArray in order, then Allocate once. An entry without a parent names the
// address of the pointer variable to fill; a nested entry names the byte offset of its
// pointer inside its parent's array, so its parent must be planned first. Alignments are
// powers of two.

#include <cstdint>

#include "core/memory/memory_label.h"

class CombinedAllocation {
public:
    static constexpr int32_t MaxEntries = 12;
    static constexpr int32_t NoParent = -1;

    struct Entry {
        int32_t parentEntry;   // index of the parent entry, or NoParent
        uint32_t offset;       // bytes from the start of the combined block
        uint32_t size;         // bytes
        // Without a parent: the address of the pointer variable to fill. With a parent: the
        // byte offset of the pointer inside the parent's array (pointer-sized on 64-bit).
        uintptr_t pointerSlot;
    };

    CombinedAllocation() { Init(); }

    // Total 0, no entries, largest alignment 4.
    void Init();

    // Plans an array and answers its entry index. Refused with an error report (answer −1,
    // and Allocate then fails) when the record is full, the parent is not an earlier entry,
    // a nested pointer does not lie inside its parent's array, or the total passes 4 GB.
    int32_t AddArray(uintptr_t pointerSlot, int32_t parentEntry, uint32_t elementSize, uint32_t elementCount,
                     uint32_t alignment);

    // One MemAlloc of the total at the largest alignment under the label, then each entry's
    // address written into its pointer slot, in planning order. Answers the block to free.
    // On failure answers null and sets every top-level pointer to null.
    void* Allocate(MemoryLabel label);

    uint32_t TotalSize() const { return totalSize; }
    int32_t EntryCount() const { return entryCount; }
    uint32_t LargestAlignment() const { return largestAlignment; }
    const Entry& EntryAt(int32_t index) const { return entries[index]; }

private:
    void Refuse(const char* why);

    uint32_t totalSize;
    int32_t entryCount;
    uint32_t largestAlignment;
    bool refused;
    Entry entries[MaxEntries];
};
