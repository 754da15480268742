/*
 * Plans several arrays as offsets into one block, then allocates that block and writes the
 * resulting addresses into the callers' pointers. AddArray does only arithmetic and checks, so no
 * memory is taken until Allocate. One refused array sets a flag that lasts until Init, and
 * Allocate then gives no block for the whole plan.
 */
#include "core/memory/combined_allocation.h"

#include <cstring>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/text/format_string.h"

void CombinedAllocation::Init()
{
    totalSize = 0;
    entryCount = 0;
    largestAlignment = 4;
    refused = false;
}

void CombinedAllocation::Refuse(const char* why)
{
    refused = true;
    ReportAt(FormatString("CombinedAllocation refuses an array: %s", why).c_str(), ReportMode::ErrorAlt);
}

int32_t CombinedAllocation::AddArray(uintptr_t pointerSlot, int32_t parentEntry, uint32_t elementSize,
                                     uint32_t elementCount, uint32_t alignment)
{
    if (entryCount >= MaxEntries) {
        Refuse("the record is full");
        return -1;
    }
    if (parentEntry != NoParent) {
        if (parentEntry < 0 || parentEntry >= entryCount) {
            Refuse("its parent is not an earlier entry");
            return -1;
        }
        const Entry& parent = entries[parentEntry];
        // The first test keeps the subtraction from wrapping. In a 16-byte parent, offset 8 leaves
        // room for an 8-byte pointer, while offset 12 leaves 4 bytes and is refused.
        if (pointerSlot > parent.size || parent.size - pointerSlot < sizeof(void*)) {
            Refuse("its pointer lies outside its parent's array");
            return -1;
        }
    }
    // Rounds the total up to the alignment, which must be a power of two: total 10 at alignment 8
    // gives 17 masked to 16. The 64-bit arithmetic lets the check below see totals past 32 bits.
    const uint64_t offset = (uint64_t(totalSize) + alignment - 1) & ~uint64_t(alignment - 1);
    const uint64_t size = uint64_t(elementSize) * elementCount;
    if (offset + size > UINT32_MAX) {
        Refuse("the combined block would pass 4 GB");
        return -1;
    }
    const int32_t index = entryCount++;
    entries[index] = Entry{parentEntry, uint32_t(offset), uint32_t(size), pointerSlot};
    totalSize = uint32_t(offset + size);
    // For powers of two this is the larger one: 16 and 4 give 15 | 3 = 15, plus 1 is 16.
    largestAlignment = ((alignment - 1) | (largestAlignment - 1)) + 1;
    return index;
}

void* CombinedAllocation::Allocate(MemoryLabel label)
{
    uint8_t* block = nullptr;
    if (!refused)
        block = static_cast<uint8_t*>(MemAlloc(totalSize, largestAlignment, label, 0));
    for (int32_t index = 0; index < entryCount; ++index) {
        const Entry& entry = entries[index];
        // Without a block the top-level pointers become null rather than offsets from null;
        // nested pointers have no parent array to go into.
        if (block == nullptr && entry.parentEntry != NoParent)
            continue;
        void* address = block == nullptr ? nullptr : block + entry.offset;
        // A nested slot is found inside the new block: a parent at offset 16 with pointerSlot 8
        // puts the pointer at byte 24.
        uint8_t* slot = entry.parentEntry == NoParent
                            ? reinterpret_cast<uint8_t*>(entry.pointerSlot)
                            : block + entries[entry.parentEntry].offset + entry.pointerSlot;
        // The slot may hold any pointer type and need not be aligned inside a parent array.
        std::memcpy(slot, &address, sizeof address);
    }
    return block;
}
