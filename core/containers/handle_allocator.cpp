/*
 * Hands out and checks handles from one array that holds both the free list and the generations.
 * Allocate takes the slot at freeHead and Free puts one back there; a freeHead equal to the entry
 * count means no freed slot is waiting, so Allocate appends one first.
 */
#include "core/containers/handle_allocator.h"

#include "core/log/report.h"

HandleAllocator::HandleAllocator(MemoryLabel label) : entries(label), freeHead(1)
{
    entries.PushBack(ReservedEntry);
}

uint32_t HandleAllocator::Allocate()
{
    if (freeHead > entries.Size())
        return 0;  // destroyed
    if (freeHead == entries.Size()) {
        if (entries.Size() >= MaxEntryCount) {
            // A further slot would not fit the 24-bit index.
            ReportAt("HandleAllocator is full: all 16777215 slots are in use", ReportMode::Error);
            return 0;
        }
        if (!entries.PushBack((freeHead + 1) & IndexMask))
            return 0;
    }
    const uint32_t index = freeHead;
    freeHead = entries[index] & IndexMask;
    // Slot 1 first gives 0x01000001; freed and taken again it gives 0x02000001, and the older
    // handle no longer matches the entry.
    const uint32_t generation = ((entries[index] >> GenerationShift) + 1) & 0xFFu;
    const uint32_t handle = index | (generation << GenerationShift);
    entries[index] = handle;
    return handle;
}

bool HandleAllocator::IsValid(uint32_t handle) const
{
    // The range test keeps a handle of another (or a destroyed) allocator from reading past
    // the entries.
    const uint32_t index = handle & IndexMask;
    return index < entries.Size() && entries[index] == handle;
}

void HandleAllocator::FreeIndex(uint32_t index)
{
    entries[index] = (entries[index] & ~IndexMask) | (freeHead & IndexMask);
    freeHead = index;
}

void HandleAllocator::FreeAll()
{
    for (uint32_t index = 1; index < entries.Size(); ++index) {
        if ((entries[index] & IndexMask) == index)
            FreeIndex(index);
    }
}

void HandleAllocator::Destroy()
{
    entries.ClearAndFree();
    // Exceeds the size of the emptied array, so Allocate leaves at its first test; 0 would equal
    // that size and start a new slot.
    freeHead = 0xFFFFFFFFu;
}
