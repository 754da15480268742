#include "modules/web/analytics/analytics_event_queue.h"

#include <cstdio>

#include "modules/web/analytics/analytics_clock.h"
#include "modules/web/analytics/analytics_job_worker.h"
#include "modules/web/analytics/analytics_queue_item.h"
#include "modules/web/analytics/analytics_uploader.h"

namespace {

CoreString KeyOf(const AnalyticsQueueItem& item)
{
    if (item.kind == 2)
        return CoreString("2");
    if (item.kind == 3) {
        CoreString key(item.name.size() + 3, '\0');
        const int written =
            std::snprintf(key.data(), key.size() + 1, AnalyticsEventQueue::SingleEventKeyFormat, item.name.c_str());
        key.resize(written > 0 ? static_cast<size_t>(written) : 0);
        return key;
    }
    return CoreString();
}

}  // namespace

AnalyticsEventQueue::AnalyticsEventQueue() = default;

AnalyticsEventQueue::~AnalyticsEventQueue() = default;

bool AnalyticsEventQueue::Attach(const CoreString& batchFolder, AnalyticsJobWorker* jobWorker)
{
    if (State() != Closed)
        return false;
    worker = jobWorker;
    current.store(NoBatch, std::memory_order_release);
    for (int32_t index = 0; index < SlotCount; ++index) {
        AnalyticsBatch& batch = batches[index];
        AnalyticsBatch::Reset(batch);
        batch.slotIndex = static_cast<uint16_t>(index);
        batch.queue = this;
        batch.folder = batchFolder;
    }
    lastWatched = {NoBatch, 0};
    SetState(Attached);
    return true;
}

bool AnalyticsEventQueue::Start(const CoreString& newIdentity, uint32_t itemsPerBatch, uint32_t seconds)
{
    const int32_t value = State();
    if (value == Closed)
        return false;
    if (value == Running)
        return true;
    lock.Lock();
    identity = newIdentity;
    lock.Unlock();
    maxItemsPerBatch.store(itemsPerBatch, std::memory_order_release);
    flushSeconds.store(seconds, std::memory_order_release);
    ClearTimer();
    SetState(Running);
    return true;
}

bool AnalyticsEventQueue::Pause(bool flush)
{
    if (State() != Running)
        return false;
    SetState(Paused);
    if (flush)
        worker->Post(&FlushTask, this, nullptr);
    return true;
}

// The last batch is submitted on the worker rather than the caller's thread: the worker is
// the only thread that touches batches, and the queue's state (attached by then) keeps the
// uploader out of it, so the batch is only saved.
bool AnalyticsEventQueue::Stop()
{
    if (!IsLive())
        return false;
    SetState(Attached);
    ClearTimer();
    if (inFlight.load(std::memory_order_acquire) == 0 && current.load(std::memory_order_acquire) != NoBatch)
        worker->Post(&FlushTask, this, nullptr);
    return true;
}

bool AnalyticsEventQueue::Enqueue(AnalyticsQueueItem* item)
{
    if (!IsLive())
        return false;
    inFlight.fetch_add(1, std::memory_order_acq_rel);
    item->owner = this;
    item->AddRef();
    if (!worker->Post(&AppendTask, this, item)) {
        item->Release();
        inFlight.fetch_sub(1, std::memory_order_acq_rel);
        return false;
    }
    return true;
}

bool AnalyticsEventQueue::FlushCurrent()
{
    if (State() == Closed)
        return false;
    return worker->Post(&FlushTask, this, nullptr);
}

void AnalyticsEventQueue::AppendTask(void* queue, void* item)
{
    auto& self = *static_cast<AnalyticsEventQueue*>(queue);
    auto* queued = static_cast<AnalyticsQueueItem*>(item);
    self.Append(queued);
    queued->Release();
    self.inFlight.fetch_sub(1, std::memory_order_acq_rel);
}

void AnalyticsEventQueue::FlushTask(void* queue, void*)
{
    auto& self = *static_cast<AnalyticsEventQueue*>(queue);
    const uint32_t index = self.current.load(std::memory_order_acquire);
    if (index == NoBatch)
        return;
    self.ClearTimer();
    self.Submit(self.batches[index]);
}

void AnalyticsEventQueue::SubmitScheduledTask(void* queue, void* slot)
{
    auto& self = *static_cast<AnalyticsEventQueue*>(queue);
    AnalyticsBatch& batch = self.batches[reinterpret_cast<uintptr_t>(slot)];
    if (batch.timerArmed && batch.scheduled.load(std::memory_order_acquire) && self.IsLive())
        self.Submit(batch);
}

AnalyticsBatch* AnalyticsEventQueue::TakeSlot()
{
    lock.Lock();
    AnalyticsBatch* taken = nullptr;
    for (int32_t index = 0; index < SlotCount; ++index) {
        if (!batches[index].inUse) {
            taken = &batches[index];
            taken->inUse = true;
            taken->header = identity;
            taken->headerDirty = true;
            current.store(static_cast<uint32_t>(index), std::memory_order_release);
            break;
        }
    }
    if (taken == nullptr)
        current.store(NoBatch, std::memory_order_release);
    lock.Unlock();
    return taken;
}

void AnalyticsEventQueue::Append(AnalyticsQueueItem* item)
{
    const CoreString key = KeyOf(*item);
    AnalyticsBatch* batch = nullptr;
    while (true) {
        const uint32_t index = current.load(std::memory_order_acquire);
        batch = index == NoBatch ? TakeSlot() : &batches[index];
        if (batch == nullptr) {
            dropped.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        if (batch->items.empty()) {
            batch->key = key;
            batch->headerDirty = true;
            break;
        }
        if (key == batch->key && item->kind != 3)
            break;
        ClearTimer();
        Submit(*batch);
    }

    const bool first = batch->items.empty();
    batch->AddItem(item);
    if (batch->id == 0)
        batch->AssignNewId();
    batch->dirty = true;
    bool full = batch->items.size() >= maxItemsPerBatch.load(std::memory_order_acquire);

    if (IsLive()) {
        if ((item->flags & AnalyticsItemSendNow) != 0) {
            full = true;
        } else if ((item->flags & AnalyticsItemSaveNow) != 0) {
            AnalyticsBatch::Save(*batch);
            if (first && uploader != nullptr)
                uploader->OnBatchOpened(*batch);
        }
        if (!batch->timerArmed) {
            if (!full) {
                watched.store(Pack({batch->slotIndex, batch->created}), std::memory_order_release);
                batch->timerArmed = true;
                batch->scheduled.store(false, std::memory_order_release);
                timerPending.store(1, std::memory_order_release);
                return;
            }
        } else if (!full) {
            return;
        }
    } else if (inFlight.load(std::memory_order_acquire) == 1) {
        full = true;
    }
    if (full) {
        ClearTimer();
        Submit(*batch);
    }
}

void AnalyticsEventQueue::Submit(AnalyticsBatch& batch)
{
    uint32_t expected = batch.slotIndex;
    current.compare_exchange_strong(expected, NoBatch, std::memory_order_acq_rel);
    batch.timerArmed = false;
    batch.scheduled.store(false, std::memory_order_release);
    if (batch.dirty)
        AnalyticsBatch::Save(batch);
    if (uploader != nullptr && IsLive())
        uploader->OnBatchReady(batch);
    if (!batch.heldByUploader)
        AnalyticsBatch::Reset(batch);
}

void AnalyticsEventQueue::CheckTimer()
{
    if (State() != Running || timerPending.load(std::memory_order_acquire) == 0)
        return;
    const uint64_t now = AnalyticsClock::RealTimeWholeSeconds();
    const Watched seen = Unpack(watched.load(std::memory_order_acquire));
    if (!(seen == lastWatched)) {
        lastWatched = seen;
        watchedSince = now;
    }
    if (now < watchedSince || now - watchedSince < flushSeconds.load(std::memory_order_acquire))
        return;
    ClearTimer();
    if (seen.slot >= static_cast<uint32_t>(SlotCount))
        return;
    batches[seen.slot].scheduled.store(true, std::memory_order_release);
    worker->Post(&SubmitScheduledTask, this, reinterpret_cast<void*>(uintptr_t(seen.slot)));
}
