#include "modules/web/analytics/analytics_queue_item.h"

#include <new>
#include <utility>

#include "core/base/mutex.h"
#include "core/memory/labelled_new.h"
#include "modules/web/analytics/analytics_memory.h"

namespace {

// Never destroyed: a worker may release its last items during static destruction, and the
// kept items stay reachable until the process ends (after the memory manager's teardown,
// freeing them through it would no longer be safe).
//
// Two lists of half the kept count each: creates take from the ready one, releases add to the
// returned one, and a create that finds the ready list empty trades the two. The thread that
// makes events and the worker that releases them then meet at one lock once a list's length
// of items, not once an item. The two ends sit on cache lines of their own, so that neither
// thread's lock waits for the other's line.
struct KeptItemList {
    static constexpr size_t ListLength = AnalyticsQueueItem::KeptItems / 2;

    alignas(64) Mutex readyLock;  // taken before returnedLock when both are
    AnalyticsQueueItem** ready = first;
    size_t readyCount = 0;
    alignas(64) Mutex returnedLock;
    AnalyticsQueueItem** returned = second;
    size_t returnedCount = 0;
    AnalyticsQueueItem* first[ListLength];
    AnalyticsQueueItem* second[ListLength];
};

void PrefetchForWriting(const AnalyticsQueueItem* item)
{
    const auto* bytes = reinterpret_cast<const char*>(item);
    for (size_t offset = 0; offset < sizeof(AnalyticsQueueItem); offset += 64)
        __builtin_prefetch(bytes + offset, 1);
    __builtin_prefetch(bytes + sizeof(AnalyticsQueueItem) - 1, 1);
}

KeptItemList& Kept()
{
    alignas(KeptItemList) static unsigned char storage[sizeof(KeptItemList)];
    static KeptItemList* list = new (storage) KeptItemList();
    return *list;
}

}  // namespace

AnalyticsQueueItem* AnalyticsQueueItem::Create()
{
    KeptItemList& kept = Kept();
    {
        MutexLock guard(kept.readyLock);
        if (kept.readyCount == 0) {
            MutexLock returnedGuard(kept.returnedLock);
            std::swap(kept.ready, kept.returned);
            std::swap(kept.readyCount, kept.returnedCount);
        }
        if (kept.readyCount > 0) {
            AnalyticsQueueItem* item = kept.ready[--kept.readyCount];
            // The worker released the next item last, so its lines sit in the worker's core:
            // asking for them now lets them travel while this event's text is written.
            if (kept.readyCount > 0)
                PrefetchForWriting(kept.ready[kept.readyCount - 1]);
            // Cleared here, not at the release: the worker then never writes the text's storage,
            // which stays in this thread's cache for the next text.
            item->text.clear();
            return item;
        }
    }
    return NewLabelled<AnalyticsQueueItem>(AnalyticsMemoryLabel);
}

void AnalyticsQueueItem::Release()
{
    if (references.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (text.capacity() <= KeptTextBytes) {
        name.clear();
        name.shrink_to_fit();
        flags = 0;
        owner = nullptr;
        kind = 0;
        references.store(1, std::memory_order_relaxed);
        KeptItemList& kept = Kept();
        MutexLock guard(kept.returnedLock);
        if (kept.returnedCount < KeptItemList::ListLength) {
            kept.returned[kept.returnedCount++] = this;
            return;
        }
    }
    DeleteLabelled(this, AnalyticsMemoryLabel);
}
