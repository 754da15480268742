// The receive path: datagrams per second read and dispatched by NetHostEngine::Tick from one
// loopback socket, 1,000,000 27-byte pings naming a free slot (the dispatch ignores them) sent
// by a sender thread. Baseline: a bare non-blocking recvfrom loop on a socket fed the same
// way. Target: at least 0.9 times the bare loop's rate. Loopback drops what the receiver
// cannot keep up with, so the figure that counts is the rate of datagrams actually read.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "modules/network/transport/net_connection_slot.h"
#include "modules/network/transport/net_host_engine.h"
#include "modules/network/transport/net_packet.h"
#include "modules/network/transport/net_pool.h"
#include "modules/network/transport/udp_socket.h"

namespace {

constexpr uint32_t Datagrams = 1000000;
constexpr uint32_t PingLength = 27;

void FillPing(uint8_t* bytes)
{
    for (uint32_t i = 0; i < PingLength; ++i)
        bytes[i] = 0;
    bytes[NetPacket::KindOffset] = static_cast<uint8_t>(NetPacket::SystemKind::Ping);
    NetPacket::WriteBig16(bytes + NetPacket::ReceiverIdOffset, 1);  // a free slot
}

// Sends the pings to the port from a thread of its own; done is set when the last is out.
class PingSender {
public:
    explicit PingSender(uint16_t port)
    {
        handle = socket(AF_INET, SOCK_DGRAM, 0);
        target.sin_family = AF_INET;
        target.sin_port = htons(port);
        target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        worker = std::thread([this] {
            uint8_t ping[PingLength];
            FillPing(ping);
            for (uint32_t i = 0; i < Datagrams; ++i)
                sendto(handle, ping, sizeof(ping), 0, reinterpret_cast<const sockaddr*>(&target), sizeof(target));
            done.store(true);
        });
    }
    ~PingSender()
    {
        worker.join();
        close(handle);
    }
    bool Done() const { return done.load(); }

private:
    int handle = -1;
    sockaddr_in target{};
    std::atomic<bool> done{false};
    std::thread worker;
};

void WidenReceiveBuffer(int handle)
{
    const int size = 8 << 20;
    setsockopt(handle, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
}

void Report(benchmark::State& state, uint64_t received, double seconds)
{
    state.counters["datagrams_per_s"] = benchmark::Counter(double(received) / seconds);
    state.counters["received"] = benchmark::Counter(double(received), benchmark::Counter::kAvgIterations);
}

void BM_HostEngineReceivePath(benchmark::State& state)
{
    constexpr uint16_t MaxPacket = 1500;
    NetPool pool(sizeof(NetPacketBuffer) + MaxPacket, 1024);
    NetConnectionSlot slots[4];
    NetEngineConnection connections[4];
    uint64_t received = 0;
    double seconds = 0;
    for (auto _ : state) {
        NetHostEngine engine(slots, connections, 4, MaxPacket, 10, 5010, pool);
        if (!engine.OpenSocket("127.0.0.1", 0)) {
            state.SkipWithError("no loopback socket");
            return;
        }
        WidenReceiveBuffer(engine.Socket()->handle);
        const auto start = std::chrono::steady_clock::now();
        {
            PingSender sender(GetSocketLocalPort(engine.Socket()->handle));
            for (;;) {
                const bool last = sender.Done();
                uint32_t budget = 1024;
                engine.Tick(budget);
                received += 1024 - budget;
                if (last && budget == 1024)
                    break;
            }
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    Report(state, received, seconds);
}
BENCHMARK(BM_HostEngineReceivePath)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_BareRecvfromLoop(benchmark::State& state)
{
    uint64_t received = 0;
    double seconds = 0;
    for (auto _ : state) {
        int32_t family = 0;
        const int handle = OpenBoundUdpSocket("127.0.0.1", 0, &family);
        UdpSocket* socket = UdpSocket::FromHandle(handle);
        WidenReceiveBuffer(handle);
        const auto start = std::chrono::steady_clock::now();
        {
            PingSender sender(GetSocketLocalPort(handle));
            uint8_t buffer[1500];
            sockaddr_storage from{};
            for (;;) {
                const bool last = sender.Done();
                socklen_t length = sizeof(from);
                const ssize_t got = recvfrom(handle, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &length);
                if (got > 0) {
                    ++received;
                    benchmark::DoNotOptimize(buffer[2]);
                } else if (last) {
                    break;
                }
            }
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        UdpSocket::Destroy(socket);
    }
    Report(state, received, seconds);
}
BENCHMARK(BM_BareRecvfromLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
