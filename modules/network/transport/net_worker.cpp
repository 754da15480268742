/*
 * Runs the transport's network work in rounds: each Tick first takes add and remove requests, then
 * runs one step chosen by the reactor mode, then services the WebSocket host and broadcasts
 * discovery. Hosts arrive through the request queue and go back through the result queue, so the
 * engine list is changed only inside a round. Modes 0 and 1 run on the worker's own thread, which
 * blocks on the semaphore while there is neither an engine nor a WebSocket host. In mode 2 Start
 * creates no thread, and Tick has to be called from elsewhere.
 */
#include "modules/network/transport/net_worker.h"

#include <poll.h>
#include <time.h>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "modules/network/transport/net_clock.h"
#include "modules/network/transport/net_discovery.h"
#include "modules/network/transport/net_host.h"
#include "modules/network/transport/net_host_engine.h"
#include "modules/network/transport/net_websocket_host.h"
#include "modules/network/transport/udp_socket.h"

namespace {

// Weights of the averaged tick duration: the newest tick, the previous average.
constexpr double NewTickWeight = 0.1;
constexpr double AverageWeight = 0.9;

constexpr const char* ThreadName = "NetWorker";

void SleepMs(uint32_t ms)
{
    // tv_nsec must stay below one second, hence the split: 1500 ms gives 1 s and 500000000 ns.
    timespec interval{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // A signal can cut the sleep short; nanosleep then writes the rest into interval, and the loop
    // sleeps on for just that.
    while (nanosleep(&interval, &interval) != 0) {
    }
}

}  // namespace

NetWorker::NetWorker(const NetGlobalConfig& config)
    : config(config), reactorMode(config.reactorMode > 2 ? 0 : config.reactorMode)
{
    thread.name = ThreadName;
}

NetWorker::~NetWorker()
{
    // The thread works on this object's members, so it must have ended before they are destroyed.
    Stop();
}

void NetWorker::Start()
{
    if (reactorMode != 2 && !thread.IsRunning())
        thread.Run(&NetWorker::Run, this, 0x10000, 0);
}

void NetWorker::Stop()
{
    if (!thread.IsRunning())
        return;
    active.store(1);
    // Set before the signal: once woken, Run must find the flag and not wait on the semaphore
    // again, or WaitForExit would block.
    stopping.store(1);
    thread.RequestQuit();
    semaphore.Signal(1);
    thread.WaitForExit(false);
}

void NetWorker::Wake()
{
    active.store(1);
    semaphore.Signal(1);
}

bool NetWorker::TakeResult(NetHost*& host)
{
    void* payload = nullptr;
    if (!results.Pop(payload))
        return false;
    host = static_cast<NetHost*>(payload);
    return true;
}

void* NetWorker::Run(void* argument)
{
    NetWorker& worker = *static_cast<NetWorker*>(argument);
    while (!worker.thread.IsQuitRequested()) {
        if (worker.active.load()) {
            worker.Tick();
            if (worker.engineCount == 0 && !worker.HasWebSocketHost() && !worker.stopping.load())
                worker.semaphore.Wait();
        } else if (!worker.stopping.load()) {
            worker.semaphore.Wait();
        }
    }
    return nullptr;
}

void NetWorker::TakeRequests()
{
    void* payload = nullptr;
    while (requests.Pop(payload)) {
        NetHost* host = static_cast<NetHost*>(payload);
        NetHostEngine* engine = &host->Engine();
        const NetHostAddState state = host->AddState();
        if (state == NetHostAddState::AddRequested) {
            bool listed = false;
            for (uint32_t i = 0; i < engineCount; ++i)
                listed = listed || engines[i] == engine;
            // A repeated add must not list an engine twice, or it would be ticked and updated
            // twice per round.
            if (!listed && engineCount < MaxEngines)
                engines[engineCount++] = engine;
        } else if (state == NetHostAddState::RemoveRequested) {
            for (uint32_t i = 0; i < engineCount; ++i) {
                if (engines[i] == engine) {
                    // Closing the gap keeps the order: removing B from A, B, C moves C to index 1.
                    for (uint32_t j = i + 1; j < engineCount; ++j)
                        engines[j - 1] = engines[j];
                    --engineCount;
                    break;
                }
            }
            // Done after the engine has left the list, so no later step polls or ticks it with its
            // socket gone.
            engine->DestroySocket();
        } else {
            ReportAt(FormatString("The network worker was handed a host in state %u", static_cast<uint32_t>(state)).c_str(),
                     ReportMode::Error);
            continue;
        }
        // Pushed last: whoever takes a removed host finds the worker finished with its engine.
        results.Push(host);
    }
}

void NetWorker::Tick()
{
    TakeRequests();
    switch (reactorMode) {
    case 1:
        FixedStep();
        break;
    case 2:
        PacedStep();
        break;
    default:
        WaitStep();
        break;
    }
    ServiceWebSocketHost();
    if (NetDiscovery* record = discovery.load(std::memory_order_acquire))
        NetDiscoveryPacket::Broadcast(*record, broadcastAddresses, broadcastCount, NetNowMs());
}

void NetWorker::AttachWebSocketHost(NetWebSocketHost* host)
{
    // Stored before the wake, so that a worker roused from its wait finds the host.
    webSocketHost.store(host, std::memory_order_release);
    Wake();
}

void NetWorker::ServiceWebSocketHost()
{
    NetWebSocketHost* host = webSocketHost.load(std::memory_order_acquire);
    if (host == nullptr)
        return;
    if (!host->Service(NetNowMs())) {
        // Forgotten before the release: the caller destroys the host once it is released.
        webSocketHost.store(nullptr, std::memory_order_release);
        host->Release();
    }
}

void NetWorker::SetDiscoveryTarget(NetDiscovery* record, const uint32_t* addresses, int32_t count)
{
    broadcastAddresses = addresses;
    broadcastCount = count;
    // Published last: the acquire load in Tick then also sees the addresses and count. The address
    // array is not copied and must outlive its use.
    discovery.store(record, std::memory_order_release);
}

void NetWorker::TickEngines(uint32_t& budget)
{
    for (uint32_t i = 0; i < engineCount && budget > 0; ++i)
        engines[i]->Tick(budget);
}

void NetWorker::UpdateEngines(uint32_t now)
{
    for (uint32_t i = 0; i < engineCount; ++i)
        engines[i]->Update(now);
}

void NetWorker::Average(uint32_t start, uint32_t end)
{
    // The unsigned difference survives a wrap of the clock. A 20 ms tick after an average of 10
    // gives 2 + 9 = 11.
    averageTick = static_cast<double>(end - start) * NewTickWeight + averageTick * AverageWeight;
}

void NetWorker::WaitStep()
{
    if (engineCount == 0) {
        // A WebSocket host alone is serviced once per period.
        if (HasWebSocketHost())
            SleepMs(config.wakePeriod);
        return;
    }
    // poll, not select: an fd_set cannot hold a descriptor above 1023.
    pollfd polled[MaxPolledSockets];
    NetHostEngine* owners[MaxPolledSockets];
    uint32_t polledCount = 0;
    for (uint32_t i = 0; i < engineCount && polledCount < MaxPolledSockets; ++i) {
        UdpSocket* socket = engines[i]->Socket();
        if (socket == nullptr || !socket->IsOpen())
            continue;
        bool seen = false;
        for (uint32_t j = 0; j < polledCount; ++j)
            seen = seen || polled[j].fd == socket->handle;
        // Engines can share a socket; it is polled once, and the first engine listed with it is
        // ticked.
        if (seen)
            continue;
        polled[polledCount] = pollfd{socket->handle, POLLIN, 0};
        owners[polledCount] = engines[i];
        ++polledCount;
    }
    const uint32_t start = NetNowMs();
    if (static_cast<int32_t>(config.wakePeriod) < remainingWait) {
        periodStart = start;
        remainingWait = static_cast<int32_t>(config.wakePeriod);
    }
    const int32_t ready = poll(polled, polledCount, remainingWait);
    // A time-out or a failed poll ends the period early: the engines update, and a full period
    // starts.
    if (ready <= 0) {
        const uint32_t now = NetNowMs();
        UpdateEngines(now);
        periodStart = now;
        remainingWait = static_cast<int32_t>(config.wakePeriod);
        Average(start, now);
        return;
    }
    uint32_t budget = config.maxReceivePerTick;
    for (uint32_t i = 0; i < polledCount && budget > 0; ++i) {
        if (polled[i].revents & (POLLIN | POLLERR))
            owners[i]->Tick(budget);
    }
    const uint32_t now = NetNowMs();
    // What is left of the period since it started; the engines update once it is used up.
    remainingWait = static_cast<int32_t>(config.wakePeriod) - static_cast<int32_t>(now - periodStart);
    if (remainingWait < 0) {
        UpdateEngines(now);
        periodStart = now;
        remainingWait = static_cast<int32_t>(config.wakePeriod);
    }
    Average(start, now);
}

void NetWorker::FixedStep()
{
    const uint32_t start = NetNowMs();
    uint32_t budget = config.maxReceivePerTick;
    TickEngines(budget);
    const uint32_t now = NetNowMs();
    UpdateEngines(now);
    Average(start, now);
    // Taken again so that the update counts too: with a period of 10, 4 ms of work sleeps 6, and
    // 13 ms sleeps not at all.
    const uint32_t elapsed = NetNowMs() - start;
    if (elapsed < config.wakePeriod)
        SleepMs(config.wakePeriod - elapsed);
}

void NetWorker::PacedStep()
{
    const uint32_t start = NetNowMs();
    // The first call only sets the base for the period, as there is no earlier update to measure
    // from.
    if (!updatedOnce) {
        lastUpdate = start;
        updatedOnce = true;
    }
    uint32_t budget = config.maxReceivePerTick;
    TickEngines(budget);
    const uint32_t now = NetNowMs();
    // Strictly more than the period: with 10 and a last update at 100, 110 does nothing and 111
    // updates. This step never sleeps, so its caller sets the pace.
    if (now - lastUpdate > config.wakePeriod) {
        UpdateEngines(now);
        lastUpdate = now;
    }
    Average(start, now);
}
