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
// of items, not once an item.
struct KeptItemList {
    static constexpr size_t ListLength = AnalyticsQueueItem::KeptItems / 2;

    Mutex readyLock;  // taken before returnedLock when both are
    AnalyticsQueueItem** ready = first;
    size_t readyCount = 0;
    Mutex returnedLock;
    AnalyticsQueueItem** returned = second;
    size_t returnedCount = 0;
    AnalyticsQueueItem* first[ListLength];
    AnalyticsQueueItem* second[ListLength];
};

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
        if (kept.readyCount > 0)
            return kept.ready[--kept.readyCount];
    }
    return NewLabelled<AnalyticsQueueItem>(AnalyticsMemoryLabel);
}

void AnalyticsQueueItem::Release()
{
    if (references.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (text.capacity() <= KeptTextBytes) {
        text.clear();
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
