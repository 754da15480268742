#pragma once
// NetWorker: the one thread per transport that does all socket input and output. The caller
// posts hosts to add or remove on the request queue and takes them back from the result queue
// (one producer and one consumer each way); between ticks the thread sleeps on its semaphore
// while it has nothing to run. Three pacing modes: 0 waits on the sockets (poll), 1 runs fixed
// steps, 2 runs paced steps and has no thread: its owner calls Tick (the global transport's
// frame hook once per frame; tests and benchmarks directly).
//
// Threads: Start, Stop, Wake, Deactivate, PostRequest and TakeResult run on the caller's
// thread; Tick on the worker (or the owner in mode 2). `active` and `stopping` are
// sequentially consistent bytes.

#include <atomic>
#include <cstdint>

#include "core/base/counting_semaphore.h"
#include "core/threads/thread.h"
#include "modules/network/transport/net_config.h"
#include "modules/network/transport/net_queue.h"

class NetHost;
class NetHostEngine;
class NetWebSocketHost;
struct NetDiscovery;

class NetWorker {
public:
    static constexpr uint32_t MaxEngines = 16;
    static constexpr uint32_t MaxPolledSockets = 64;
    static constexpr uint32_t QueueReserve = 16;

    explicit NetWorker(const NetGlobalConfig& config);
    ~NetWorker();
    NetWorker(const NetWorker&) = delete;
    NetWorker& operator=(const NetWorker&) = delete;

    // Starts the thread, except in mode 2.
    void Start();
    // Sets active and stopping, wakes the thread and waits for it to end.
    void Stop();
    // Sets active and releases the semaphore once.
    void Wake();
    void Deactivate() { active.store(0); }
    bool IsActive() const { return active.load() != 0; }

    bool PostRequest(NetHost* host) { return requests.Push(host); }
    bool TakeResult(NetHost*& host);

    // One round: the requests, the reactor step of the mode, the discovery broadcast.
    void Tick();
    // Caller: the discovery record and the broadcast address table (network order) the
    // worker sends to; the table must outlive the worker's use of it.
    void SetDiscoveryTarget(NetDiscovery* discovery, const uint32_t* addresses, int32_t count);

    // Caller: the WebSocket host the worker services every tick until the host asks to be let
    // go (then the worker forgets it and releases it). Wakes the worker.
    void AttachWebSocketHost(NetWebSocketHost* host);
    bool HasWebSocketHost() const { return webSocketHost.load(std::memory_order_acquire) != nullptr; }

    uint8_t ReactorMode() const { return reactorMode; }
    bool HasThread() const { return thread.IsRunning(); }
    // Whether the thread is blocked on its semaphore.
    bool IsSleeping() const { return semaphore.Counter() < 0; }
    uint32_t EngineCount() const { return engineCount; }
    double AverageTickMs() const { return averageTick; }

private:
    static void* Run(void* worker);
    void TakeRequests();
    void WaitStep();
    void FixedStep();
    void PacedStep();
    // Every engine ticks, in list order, while the shared budget lasts.
    void TickEngines(uint32_t& budget);
    void UpdateEngines(uint32_t now);
    void Average(uint32_t start, uint32_t end);
    void ServiceWebSocketHost();

    NetGlobalConfig config;
    NetHostEngine* engines[MaxEngines] = {};
    uint32_t engineCount = 0;
    NetQueue requests{QueueReserve};
    NetQueue results{QueueReserve};
    std::atomic<uint8_t> stopping{0};
    std::atomic<uint8_t> active{0};
    Thread thread;
    CountingSemaphore semaphore{0x7FFFFFFF};
    int32_t remainingWait = 10000;  // ms of the current period
    uint32_t periodStart = 0;
    uint32_t lastUpdate = 0;
    bool updatedOnce = false;
    double averageTick = 0.0;  // ms
    // Published by the caller with a release store after the table and count.
    std::atomic<NetDiscovery*> discovery{nullptr};
    std::atomic<NetWebSocketHost*> webSocketHost{nullptr};
    const uint32_t* broadcastAddresses = nullptr;
    int32_t broadcastCount = 0;
    uint8_t reactorMode;
};
