#pragma once
// MaterialJobQueues: the hand-over between the main thread, the job manager's own thread and
// the generator's worker threads. The job manager owns one and gives the commands their meaning.
//
// - Towards the manager thread, a double buffer: the main thread fills the front buffer; a
//   hand-over swaps it with the back buffer (only while the back buffer is not busy) and wakes
//   the manager thread, which runs the back buffer and then clears the busy flag.
// - Towards the main thread, one queue under a spin flag: the manager thread and generator
//   threads post into it; the main thread only tries the flag once per step and runs the queue.
//   A producer that finds the flag taken counts itself as a waiter and sleeps on the wake
//   semaphore; the main thread, after running the queue, releases it once per counted waiter.
// - One texture read-back at a time for generator threads, answered by the main thread.
//
// Deliberate departures: the lock waiters and the read-back requester each have their own
// semaphore (with one shared, a lock release could wake the requester before its answer was
// written, or a waiter could sleep on a count the requester took); waiters are counted rather
// than flagged, so that two sleeping producers both wake; read-back requesters queue behind
// each other, since the request has one slot.
//
// Threads: the front buffer and every operation marked "main thread" belong to the main thread;
// the back buffer to the manager thread between a hand-over and its busy flag falling. Lock
// order: a read-back requester holds no main-queue lock while it waits.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "core/base/semaphore.h"
#include "core/memory/stl_allocator.h"
#include "core/threads/thread.h"
#include "graphics/generated/material_job_command.h"

// One texture read-back of a generator thread: the main thread fills image from the texture.
struct MaterialJobReadback {
    void* material = nullptr;
    uint32_t textureId = 0;
    void* image = nullptr;
};

struct MaterialJobQueueHandlers {
    MaterialJobCommandRunner runOnManagerThread = nullptr;
    MaterialJobCommandRunner runOnMainThread = nullptr;
    void (*serveReadback)(void* userData, const MaterialJobReadback& request) = nullptr;
    void* userData = nullptr;
};

class MaterialJobQueues {
public:
    static constexpr const char* ThreadName = "MaterialJobs";

    explicit MaterialJobQueues(const MaterialJobQueueHandlers& handlers);
    // Stops the manager thread; commands still in the buffers are not run.
    ~MaterialJobQueues();
    MaterialJobQueues(const MaterialJobQueues&) = delete;
    MaterialJobQueues& operator=(const MaterialJobQueues&) = delete;

    // Starts the manager thread at the given priority; false when the platform refused it.
    bool Start(int32_t priority);
    // Asks the manager thread to quit and waits for it, letting producers that wait for the
    // main queue or a read-back go on meanwhile. Nothing more runs on the manager thread.
    void Stop();
    // After Stop: hands every command still in a buffer to visit, which frees what it carries,
    // and empties the buffers. Nothing of them runs.
    void DrainUnrun(MaterialJobCommandRunner visit, void* userData);
    Thread& ManagerThread() { return thread; }

    // ---- Main thread ----
    void PostToManager(const MaterialJobCommand& command);
    // The first command of that kind and first word still in the front buffer, or null. An
    // index over the front buffer answers it: a buffer that grows while the manager thread is
    // busy would otherwise be scanned once for every command queued into it.
    MaterialJobCommand* FindQueuedForManager(int32_t kind, uintptr_t firstWord);
    bool FrontBufferEmpty() const { return front.Empty(); }
    // Runs the main queue when its flag is free, then wakes the counted waiters; false when a
    // producer held the flag.
    bool RunMainQueueIfFree();
    // Hands the front buffer to the manager thread; false when it is empty or the back buffer
    // is still busy.
    bool HandOverFront();
    // Answers a pending read-back through the handler and wakes its requester.
    void ServeReadback();

    // ---- Manager and generator threads ----
    void LockMainQueue();
    void UnlockMainQueue() { mainQueueLock.exchange(0); }
    // Under LockMainQueue.
    void AppendToMainQueue(const MaterialJobCommand& command);
    void PostToMain(const MaterialJobCommand& command);
    // Blocks until the main thread has served the request.
    void RequestReadback(const MaterialJobReadback& request);

    // ---- Any thread ----
    int32_t QueuedCommands() const { return queued.load(); }
    bool BackBufferBusy() const { return backBusy.load() != 0; }
    int32_t MainQueueWaiters() const { return mainQueueWaiters.load(); }
    bool ReadbackPending() const { return readbackPending.load() != 0; }

private:
    static void* ThreadProc(void* userData);
    bool TryLockMainQueue();
    void WakeMainQueueWaiters();

    MaterialJobQueueHandlers handlers;
    Semaphore work;
    Semaphore mainQueueFree;
    Semaphore readbackAnswered;
    std::atomic<int32_t> queued{0};
    std::atomic<int32_t> backBusy{0};
    struct FrontKey {
        int32_t kind;
        uintptr_t firstWord;
        bool operator==(const FrontKey&) const = default;
    };
    struct FrontKeyHash {
        size_t operator()(const FrontKey& key) const { return std::hash<uintptr_t>()(key.firstWord * 31u + uint32_t(key.kind)); }
    };
    MaterialJobCommandBuffer front{Label68};
    std::unordered_map<FrontKey, uint32_t, FrontKeyHash, std::equal_to<FrontKey>,
                       StlAllocator<std::pair<const FrontKey, uint32_t>, Label68>>
        frontIndex;
    MaterialJobCommandBuffer back{Label68};
    MaterialJobCommandBuffer mainQueue{Label68};
    std::atomic<int32_t> mainQueueLock{0};
    std::atomic<int32_t> mainQueueWaiters{0};
    std::mutex readbackRequesters;
    MaterialJobReadback readback;
    std::atomic<int32_t> readbackPending{0};
    Thread thread;
};
