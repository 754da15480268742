#pragma once
// VisibleIndexList: the indices of one renderable list's entries that a cull kept, in the order
// the cull jobs produced them. The buffer is sized once, before the jobs start, for every entry
// of its list at once, so that jobs write their own regions without locking or growing; it
// never grows. Per-frame memory (LabelTempShared), 16-byte aligned.

#include <cstdint>

struct VisibleIndexList {
    int32_t* data = nullptr;
    int32_t size = 0;
    int32_t capacity = 0;

    // A new empty buffer of capacity indices (none for capacity 0); the old one is freed. False,
    // with no buffer and capacity 0, when memory runs out (the memory manager reports it).
    bool Allocate(int32_t newCapacity);
    void Free();
};
