#include "modules/web/analytics/analytics_queue_item.h"

#include <new>

#include "core/base/mutex.h"
#include "core/memory/labelled_new.h"
#include "modules/web/analytics/analytics_memory.h"

namespace {

// Never destroyed: a worker may release its last items during static destruction, and the
// kept items stay reachable until the process ends (after the memory manager's teardown,
// freeing them through it would no longer be safe).
struct KeptItemList {
    Mutex lock;
    AnalyticsQueueItem* items[AnalyticsQueueItem::KeptItems];
    size_t count = 0;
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
        MutexLock guard(kept.lock);
        if (kept.count > 0)
            return kept.items[--kept.count];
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
        MutexLock guard(kept.lock);
        if (kept.count < KeptItems) {
            kept.items[kept.count++] = this;
            return;
        }
    }
    DeleteLabelled(this, AnalyticsMemoryLabel);
}
