#pragma once
// AnalyticsEventQueue: groups a store's items into batches (four slots) and hands finished
// batches to the uploader. A batch is finished when it is full, when an item asks to be
// sent at once, when its key changes (kind-3 items always travel alone), or flushSeconds
// after the flush timer was armed on it while the queue runs.
//
// Items that need a new batch while all four slots are taken are dropped (the callers keep
// their timing); the drops are counted and reported once when the store closes.
//
// Threads: Enqueue, Start, Pause and Stop on the caller's thread (the main thread); Append
// and Submit on the store's worker, the only thread that changes a batch's items;
// CheckTimer on the main thread.

#include <atomic>
#include <cstdint>

#include "core/base/mutex.h"
#include "core/containers/core_string.h"
#include "modules/web/analytics/analytics_batch.h"

class AnalyticsJobWorker;
class AnalyticsUploader;
struct AnalyticsQueueItem;

class AnalyticsEventQueue {
public:
    static constexpr int32_t Closed = 0;
    static constexpr int32_t Running = 1;
    static constexpr int32_t Paused = 2;
    static constexpr int32_t Attached = 3;
    static constexpr int32_t SlotCount = 4;
    static constexpr uint32_t NoBatch = SlotCount;
    // The key of kind-3 items: this format over the item's name.
    static constexpr const char* SingleEventKeyFormat = "3:%s";

    AnalyticsEventQueue();
    ~AnalyticsEventQueue();
    AnalyticsEventQueue(const AnalyticsEventQueue&) = delete;
    AnalyticsEventQueue& operator=(const AnalyticsEventQueue&) = delete;

    bool Attach(const CoreString& batchFolder, AnalyticsJobWorker* worker);
    bool Start(const CoreString& identity, uint32_t maxItemsPerBatch, uint32_t flushSeconds);
    bool Pause(bool flush);
    bool Stop();
    // Hands the item to the worker; false unless running or paused.
    bool Enqueue(AnalyticsQueueItem* item);
    // Queues a flush of the current batch; false when closed.
    bool FlushCurrent();
    // Main thread: arms the submit job of the watched batch once its time has come.
    void CheckTimer();

    void SetUploader(AnalyticsUploader* value) { uploader = value; }
    void SetState(int32_t value) { state.store(value, std::memory_order_release); }
    int32_t State() const { return state.load(std::memory_order_acquire); }
    uint32_t DroppedCount() const { return dropped.load(std::memory_order_relaxed); }
    // Reads the count of dropped items and clears it.
    uint32_t TakeDroppedCount() { return dropped.exchange(0, std::memory_order_relaxed); }
    const AnalyticsBatch& Batch(int32_t index) const { return batches[index]; }
    uint32_t CurrentIndex() const { return current.load(std::memory_order_acquire); }

private:
    struct Watched {
        uint32_t slot;
        uint32_t created;
        bool operator==(const Watched&) const = default;
    };
    static uint64_t Pack(Watched value) { return (uint64_t(value.slot) << 32) | value.created; }
    static Watched Unpack(uint64_t bits) { return {uint32_t(bits >> 32), uint32_t(bits)}; }

    bool IsLive() const
    {
        const int32_t value = State();
        return value == Running || value == Paused;
    }
    static void AppendTask(void* queue, void* item);
    static void SubmitScheduledTask(void* queue, void* slot);
    static void FlushTask(void* queue, void* unused);
    void Append(AnalyticsQueueItem* item);
    // Takes a free slot as the current batch; null when all four are in use.
    AnalyticsBatch* TakeSlot();
    void Submit(AnalyticsBatch& batch);
    void ClearTimer() { timerPending.store(0, std::memory_order_release); }

    // Read by every Enqueue and seldom changed. What the worker changes item by item starts on
    // a cache line of its own, so that an Enqueue does not wait for those lines to come back
    // from the worker's core.
    std::atomic<int32_t> state{Closed};
    // Start may change these while the worker appends the items of a paused queue.
    std::atomic<uint32_t> maxItemsPerBatch{0};
    std::atomic<uint32_t> flushSeconds{0};
    AnalyticsJobWorker* worker = nullptr;
    AnalyticsUploader* uploader = nullptr;
    alignas(64) CoreString identity;  // under lock
    Mutex lock;                       // guards taking a free slot and the identity
    AnalyticsBatch batches[SlotCount];
    std::atomic<uint32_t> current{NoBatch};
    // Both threads change it at every item.
    alignas(64) std::atomic<int32_t> inFlight{0};
    alignas(64) std::atomic<int32_t> timerPending{0};
    std::atomic<uint64_t> watched{0};
    // Main thread only.
    Watched lastWatched{NoBatch, 0};
    uint64_t watchedSince = 0;
    std::atomic<uint32_t> dropped{0};
};
