// The receive path: datagrams per second read and dispatched by NetHostEngine::Tick from one
// loopback socket, 1,000,000 27-byte pings naming a free slot (the dispatch ignores them) fed
// by a sender thread. Baseline: a bare non-blocking recvfrom loop on a socket fed the same
// way. Target: at least 0.9 times the bare loop's rate.
//
// A sender as fast as the reader would set the pace of both loops, so the sender fills the
// socket with a burst while the reader waits, and only the reader's draining of each burst is
// timed. What a small receive buffer drops is not counted: the rate is of datagrams read.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "modules/network/transport/net_connection_slot.h"
#include "modules/network/transport/net_host_engine.h"
#include "modules/network/transport/net_packet.h"
#include "modules/network/transport/net_pool.h"
#include "modules/network/transport/udp_socket.h"

namespace {

constexpr uint32_t Datagrams = 1000000;
constexpr uint32_t Burst = 2000;
constexpr uint32_t PingLength = 27;

// Sends bursts of pings to the port on request, from a thread of its own.
class BurstSender {
public:
    explicit BurstSender(uint16_t port)
    {
        handle = socket(AF_INET, SOCK_DGRAM, 0);
        target.sin_family = AF_INET;
        target.sin_port = htons(port);
        target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        worker = std::thread([this] { Run(); });
    }
    ~BurstSender()
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            quit = true;
        }
        changed.notify_all();
        worker.join();
        close(handle);
    }
    // Returns once the burst is in the socket.
    void SendBurst(uint32_t count)
    {
        std::unique_lock<std::mutex> guard(lock);
        requested = count;
        changed.notify_all();
        changed.wait(guard, [this] { return requested == 0; });
    }

private:
    void Run()
    {
        uint8_t ping[PingLength] = {};
        ping[NetPacket::KindOffset] = static_cast<uint8_t>(NetPacket::SystemKind::Ping);
        NetPacket::WriteBig16(ping + NetPacket::ReceiverIdOffset, 1);  // a free slot
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            changed.wait(guard, [this] { return quit || requested != 0; });
            if (quit)
                return;
            for (uint32_t i = 0; i < requested; ++i)
                sendto(handle, ping, sizeof(ping), 0, reinterpret_cast<const sockaddr*>(&target), sizeof(target));
            requested = 0;
            changed.notify_all();
        }
    }

    int handle = -1;
    sockaddr_in target{};
    std::mutex lock;
    std::condition_variable changed;
    uint32_t requested = 0;
    bool quit = false;
    std::thread worker;
};

void WidenReceiveBuffer(int handle)
{
    const int size = 8 << 20;
    setsockopt(handle, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
}

// Feeds the socket burst by burst; drain reads until the socket is empty and answers the
// datagrams it read. Only the drains are timed.
template <class Drain>
void MeasureBursts(benchmark::State& state, uint16_t port, Drain drain)
{
    BurstSender sender(port);
    uint64_t received = 0;
    double seconds = 0;
    for (auto _ : state) {
        double iterationSeconds = 0;
        for (uint32_t sent = 0; sent < Datagrams; sent += Burst) {
            sender.SendBurst(Burst);
            const auto start = std::chrono::steady_clock::now();
            received += drain();
            iterationSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        state.SetIterationTime(iterationSeconds);
        seconds += iterationSeconds;
    }
    state.counters["datagrams_per_s"] = benchmark::Counter(double(received) / seconds);
    state.counters["received"] = benchmark::Counter(double(received), benchmark::Counter::kAvgIterations);
}

void BM_HostEngineReceivePath(benchmark::State& state)
{
    constexpr uint16_t MaxPacket = 1500;
    NetPool pool(sizeof(NetPacketBuffer) + MaxPacket, 1024);
    NetConnectionSlot slots[4];
    NetConnection connections[4];
    NetHostEngine engine(slots, connections, 4, MaxPacket, 10, 5010, pool);
    if (!engine.OpenSocket("127.0.0.1", 0)) {
        state.SkipWithError("no loopback socket");
        return;
    }
    WidenReceiveBuffer(engine.Socket()->handle);
    MeasureBursts(state, GetSocketLocalPort(engine.Socket()->handle), [&engine] {
        uint64_t read = 0;
        for (;;) {
            uint32_t budget = 1024;
            engine.Tick(budget);
            read += 1024 - budget;
            if (budget != 0)
                return read;
        }
    });
}
BENCHMARK(BM_HostEngineReceivePath)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_BareRecvfromLoop(benchmark::State& state)
{
    int32_t family = 0;
    const int handle = OpenBoundUdpSocket("127.0.0.1", 0, &family);
    UdpSocket* socket = UdpSocket::FromHandle(handle);
    WidenReceiveBuffer(handle);
    MeasureBursts(state, GetSocketLocalPort(handle), [handle] {
        uint64_t read = 0;
        uint8_t buffer[1500];
        sockaddr_storage from{};
        for (;;) {
            socklen_t length = sizeof(from);
            const ssize_t got = recvfrom(handle, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (got <= 0)
                return read;
            ++read;
            benchmark::DoNotOptimize(buffer[2]);
        }
    });
    UdpSocket::Destroy(socket);
}
BENCHMARK(BM_BareRecvfromLoop)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
