#include "modules/web/analytics/analytics_queue_item.h"

#include "core/memory/labelled_new.h"
#include "modules/web/analytics/analytics_memory.h"

AnalyticsQueueItem* AnalyticsQueueItem::Create()
{
    return NewLabelled<AnalyticsQueueItem>(AnalyticsMemoryLabel);
}

void AnalyticsQueueItem::Release()
{
    if (references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        DeleteLabelled(this, AnalyticsMemoryLabel);
}
