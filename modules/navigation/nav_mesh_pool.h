#pragma once
// Internal to the tile store; promises nothing to other callers.
//
// Growth of the store's record pools: an empty pool grows to 4 records, a full one doubles,
// never past limit. The new records are default-constructed, chained through their next field
// in index order, and the first of them becomes the free head. Records are plain structs and
// move by raw copy (NavRealloc). On failure (limit reached or no memory) the pool is unchanged.

#include <cstdint>
#include <new>

#include "modules/navigation/nav_alloc.h"

template <class Record>
bool NavGrowPool(Record*& records, int32_t& capacity, int32_t& freeHead, uint32_t limit)
{
    if (uint32_t(capacity) >= limit)
        return false;
    uint64_t grown = capacity == 0 ? 4u : uint64_t(capacity) * 2u;
    if (grown > limit)
        grown = limit;
    void* block = NavRealloc(records, size_t(grown) * sizeof(Record));
    if (block == nullptr)
        return false;
    records = static_cast<Record*>(block);
    const int32_t first = capacity;
    const int32_t last = int32_t(grown) - 1;
    for (int32_t i = first; i <= last; ++i) {
        new (&records[i]) Record();
        records[i].next = i < last ? i + 1 : freeHead;
    }
    freeHead = first;
    capacity = int32_t(grown);
    return true;
}
