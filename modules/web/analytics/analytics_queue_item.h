#pragma once
// AnalyticsQueueItem: one event on its way to the server, shared by whoever hands it to the
// store, the store's queue and the batch that holds it. Reference counted. The last Release
// keeps up to KeptItems items for the next Create, each with its text's storage when that is
// at most KeptTextBytes, so a steady stream of sends takes no memory from the allocator; the
// others are freed. Create and Release from any thread.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/containers/core_string.h"

class AnalyticsEventQueue;

// Bits of AnalyticsQueueItem::flags; the other bits travel with the item to disk.
constexpr uint32_t AnalyticsItemSendNow = 1;
constexpr uint32_t AnalyticsItemSaveNow = 2;

struct AnalyticsQueueItem {
    static constexpr size_t KeptItems = 256;
    static constexpr size_t KeptTextBytes = 4096;

    // An empty item holding one reference.
    static AnalyticsQueueItem* Create();
    void AddRef() { references.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    CoreString text;   // the event's JSON text, one object
    CoreString name;   // what kind-3 items are keyed by
    uint32_t flags = 0;
    AnalyticsEventQueue* owner = nullptr;
    int32_t kind = 0;
    std::atomic<int32_t> references{1};
};
