#pragma once
// LoadOrderTable: the per-class table that the load queue reads before its own rules when it
// integrates loaded objects: a bucket override and an order key for every class index, and the
// order key of one object, which for a script behaviour is its script class's execution order.
// Behaviours therefore get their load callbacks in execution order within their bucket (the
// queue breaks ties by instance id).
//
// One process-wide instance, created after TypeRegistry::Finalise with one {14, 0} entry per
// class index, destroyed at engine shut-down (the start-up's CreateLoadOrderTable and
// DestroyLoadOrderTable slots). Nothing in the engine changes an entry yet; the defaults hold.
//
// Threads: created and destroyed on the main thread; read by the load queue's integration.

#include <cstdint>

#include "core/containers/dynamic_array.h"

struct TypeRecord;

class LoadOrderTable {
public:
    static constexpr int32_t NoBucketOverride = 14;

    struct Entry {
        int32_t bucketOverride = NoBucketOverride;  // 0 to 13 name a bucket
        int32_t orderKey = 0;
    };

    // A second Create while one exists does nothing.
    static void Create();
    static void Destroy();
    static LoadOrderTable* Get();

    // The entry's bucket override for the record's class; 14 without a table, for a null
    // record or for a class index outside the table.
    static int32_t BucketOverride(const TypeRecord* record);
    // For an object of the id that is a script behaviour: its class info's execution order (0
    // without one). Otherwise the entry's order key for the record's class (0 where
    // BucketOverride answers 14 for want of an entry).
    static int32_t OrderKey(int32_t instanceId, const TypeRecord* record);

    uint32_t Size() const { return entries.Size(); }
    // The entry of a class index; null outside the table.
    Entry* EntryAt(int32_t classIndex);

    LoadOrderTable();

private:
    DynamicArray<Entry> entries;
};
