// Reliable delivery of the transport between two transports in one process on loopback, each
// with its worker on its own thread (fixed 1 ms steps, minUpdateInterval 1, 64-bit acks).
//
// Throughput: 100,000 messages of 1 KB over 32 connections on a reliable channel; delivered
// MB/s and process CPU time per delivered MB. Baselines: a raw loop of the same count of 1 KB
// datagrams between two non-blocking sockets (the kernel's floor of CPU per MB), and ENet
// delivering the same messages reliably over 32 peers, each side serviced every 1 ms on its
// own thread. Targets: CPU per MB at most 1.5 times the raw loop's; MB/s at least 0.9 times
// ENet's.
//
// Latency: p50 and p99 round trip of a 64-byte reliable message echoed by the other side, over
// 10,000 round trips. Baselines: a raw UDP ping-pong (the floor) and ENet's echo at the same
// 1 ms service period. Target: p50 and p99 each at most 1.1 times ENet's.

#include <arpa/inet.h>
#include <enet/enet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "modules/network/transport/net_channel_kind.h"
#include "modules/network/transport/net_host.h"
#include "modules/network/transport/net_host_engine.h"
#include "modules/network/transport/net_transport.h"
#include "modules/network/transport/udp_socket.h"

namespace {

// Sends messages of the same sizes through the transport, bare sockets and ENet so that their
// figures can be compared. A benchmark body first builds a pair object, which owns both ends of a
// loopback link and readies them before the clock starts. Throughput bodies read wall and process
// CPU time around a delivery loop and pass the differences to ReportThroughput; latency bodies
// gather one wall time per round trip for ReportLatency. The transport and raw bodies drive both
// ends from the benchmark's own thread, while the ENet bodies put the server on a second thread
// and share only an atomic with it.
constexpr uint32_t Messages = 100000;
constexpr uint32_t MessageBytes = 1024;
constexpr uint32_t Connections = 32;
constexpr uint32_t RoundTrips = 10000;
constexpr uint32_t EchoBytes = 64;
constexpr double Megabyte = 1024.0 * 1024.0;

// Counts the CPU time of all the process's threads, in user and kernel mode, so the work of the
// transport's workers and of ENet's threads is included. A single value means nothing by itself;
// callers subtract two of them.
double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

using Clock = std::chrono::steady_clock;

// Wall seconds and CPU seconds of a delivery of bytes, into the benchmark's counters.
void ReportThroughput(benchmark::State& state, double wall, double cpu, double bytes)
{
    // 100,000 messages of 1024 bytes are 97.65625 MB. Delivered in 0.5 s of wall time with 0.25 s
    // of CPU, they give 195.3 MB/s here and 2.56 ms of CPU per MB below.
    state.counters["MB_per_s"] = bytes / Megabyte / wall;
    state.counters["cpu_ms_per_MB"] = cpu * 1000.0 / (bytes / Megabyte);
}

// Sorts the caller's samples in place and picks percentiles by index, so the vector must not be
// empty. With 10,000 samples p50 is element 5000 and p99 element 9900. Multiplying by 99 before
// dividing by 100 keeps the integer division from truncating to 0.
void ReportLatency(benchmark::State& state, std::vector<double>& microseconds)
{
    std::sort(microseconds.begin(), microseconds.end());
    state.counters["p50_us"] = microseconds[microseconds.size() / 2];
    state.counters["p99_us"] = microseconds[microseconds.size() * 99 / 100];
}

// ---- The transport ----------------------------------------------------------------------------

struct TransportPair {
    // Returns from construction after the connection handshakes, so the benchmark bodies time
    // traffic only. The order is fixed: hosts are added, both become active, the receiver's port
    // is read, and then the sender connects to it.
    TransportPair(uint32_t connections)
    {
        NetGlobalConfig global;
        global.reactorMode = 1;
        global.wakePeriod = 1;
        global.maxSendPool = 8192;
        sender = std::make_unique<NetTransport>(global);
        receiver = std::make_unique<NetTransport>(global);
        NetConnectionConfig config;
        config.AddChannel(static_cast<uint8_t>(NetChannelKindId::Reliable));
        config.SetUse64BitAcks(true);
        config.minUpdateInterval = 1;
        // ENet acknowledges at each service; the transport's default holds acknowledgements
        // for 33 ms, longer than its own resend time here.
        config.ackDelay = 1;
        NetTopology topology(config, static_cast<uint16_t>(connections));
        topology.sendQueueSize = 8192;
        topology.receiveQueueSize = 8192;
        a = sender->AddHost(topology, "127.0.0.1", 0, 0, 0);
        b = receiver->AddHost(topology, "127.0.0.1", 0, 0, 0);
        // Adding a host does not make it active at once, so both transports are synced until each
        // reports one. The millisecond of sleep leaves the processor to their workers meanwhile.
        while (sender->ActiveHostCount() < 1 || receiver->ActiveHostCount() < 1) {
            sender->SyncHosts();
            receiver->SyncHosts();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // AddHost was given no port number, so the one in use is read back from the receiver's own
        // socket.
        const uint16_t port = GetSocketLocalPort(receiver->Host(b)->Engine().Socket()->handle);
        NetError error = NetError::Ok;
        for (uint32_t i = 0; i < connections; ++i)
            slots.push_back(sender->Connect(a, "127.0.0.1", port, 0, &error));
        uint32_t connects = 0;
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        // A connection raises one Connect event on each side, so 32 connections need 64 events.
        // The wait lasts at most ten seconds.
        while (connects < 2 * connections && Clock::now() < deadline) {
            // The comparison adds 1 for a Connect event and 0 for anything else.
            connects += Poll(*sender) == NetEventKind::Connect;
            const NetEventKind kind = Poll(*receiver);
            if (kind == NetEventKind::Connect) {
                ++connects;
                peers.push_back(lastConnection);
            }
            std::this_thread::yield();
        }
    }
    // Takes at most one event from the transport and returns its kind. The connection, size and
    // payload land in lastConnection, lastSize and buffer, which both transports share, so a
    // caller must use them before it polls either side again.
    NetEventKind Poll(NetTransport& transport)
    {
        int32_t host = 0, channel = 0;
        NetError error = NetError::Ok;
        return transport.Receive(&host, &lastConnection, &channel, buffer, sizeof(buffer), &lastSize, &error);
    }

    std::unique_ptr<NetTransport> sender;
    std::unique_ptr<NetTransport> receiver;
    // Host ids as AddHost returned them: a belongs to the sender and b to the receiver, and
    // neither is valid on the other transport.
    int32_t a = -1;
    int32_t b = -1;
    // Connection ids on the sender's host, in the order of the Connect calls; Send takes them
    // together with a.
    std::vector<int32_t> slots;
    std::vector<int32_t> peers;
    int32_t lastConnection = 0;
    int32_t lastSize = 0;
    // Larger than the biggest message sent here, 1024 bytes.
    uint8_t buffer[2048];
};

// One thread plays both callers: it queues a round of sends, drains the receiver, and repeats
// until the full count has arrived. The workers move the data between the two in the background.
void BM_TransportReliableThroughput(benchmark::State& state)
{
    TransportPair pair(Connections);
    std::vector<uint8_t> message(MessageBytes, 0x5A);
    for (auto _ : state) {
        const double cpuStart = ProcessCpuSeconds();
        const auto start = Clock::now();
        uint32_t sent = 0, delivered = 0, next = 0;
        NetError error = NetError::Ok;
        // A send happens only while fewer than 32 * 64 = 2048 messages are undelivered, and one
        // round makes at most 32 sends before the receiver is polled again.
        while (delivered < Messages) {
            // As many in flight as the windows hold, as the ENet loop: a refused send is reported.
            for (uint32_t tries = 0; sent < Messages && sent - delivered < Connections * 64 && tries < Connections;
                 ++tries) {
                // A refused send leaves sent and next untouched, so the same connection is tried
                // again after the receiver has been drained and no message is skipped.
                if (!pair.sender->Send(pair.a, pair.slots[next], 0, message.data(), MessageBytes, &error))
                    break;
                ++sent;
                next = (next + 1) % Connections;
            }
            NetEventKind kind;
            bool any = false;
            while ((kind = pair.Poll(*pair.receiver)) != NetEventKind::Nothing) {
                // Adds 1 only for a data event of the full message size; other events still count
                // as activity and put off the sleep below.
                delivered += kind == NetEventKind::Data && pair.lastSize == static_cast<int32_t>(MessageBytes);
                any = true;
            }
            // The caller waits as ENet's threads do, instead of spinning on the process's CPU.
            if (!any)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        ReportThroughput(state, wall, ProcessCpuSeconds() - cpuStart, double(Messages) * MessageBytes);
    }
}
// One iteration already delivers the whole batch, and the counters are assigned rather than
// summed, so a further iteration would overwrite them. Real time is reported because much of the
// work runs on threads other than the one the library times.
BENCHMARK(BM_TransportReliableThroughput)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps a single message in flight: the next one is sent only after the echo of the last has come
// back, so queueing behind other messages does not enter the samples.
void BM_TransportReliableLatency(benchmark::State& state)
{
    TransportPair pair(1);
    std::vector<uint8_t> message(EchoBytes, 0x33);
    std::vector<double> microseconds;
    for (auto _ : state) {
        NetError error = NetError::Ok;
        for (uint32_t i = 0; i < RoundTrips; ++i) {
            const auto start = Clock::now();
            pair.sender->Send(pair.a, pair.slots[0], 0, message.data(), EchoBytes, &error);
            bool echoed = false;
            while (!echoed) {
                // The echo is sent straight from the pair's buffer, before the sender is polled,
                // because that poll writes to the same buffer and size.
                if (pair.Poll(*pair.receiver) == NetEventKind::Data)
                    pair.receiver->Send(pair.b, pair.lastConnection, 0, pair.buffer, pair.lastSize, &error);
                echoed = pair.Poll(*pair.sender) == NetEventKind::Data;
                if (!echoed)
                    std::this_thread::yield();
            }
            microseconds.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
    }
    ReportLatency(state, microseconds);
}
BENCHMARK(BM_TransportReliableLatency)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Raw UDP ----------------------------------------------------------------------------------

struct RawPair {
    RawPair()
    {
        for (int* handle : {&a, &b}) {
            *handle = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
            // Asks for 4 MB of receive buffer, far more than a burst of 64 datagrams of 1 KB; the
            // kernel may grant less.
            int size = 4 << 20;
            setsockopt(*handle, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // The port is left at 0, so the kernel picks a free one.
            bind(*handle, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        }
        for (auto [handle, target] : {std::pair{a, &toB}, std::pair{b, &toA}}) {
            (void)handle;
            target->sin_family = AF_INET;
            target->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        }
        // The ports exist only after bind, so they are read back here and put into network byte
        // order.
        toB.sin_port = htons(GetSocketLocalPort(b));
        toA.sin_port = htons(GetSocketLocalPort(a));
    }
    ~RawPair()
    {
        close(a);
        close(b);
    }
    int a = -1;
    int b = -1;
    sockaddr_in toA{};
    sockaddr_in toB{};
};

// Nothing is resent: bursts go out until enough datagrams have arrived, and the cost of any lost
// on the way stays in the measured time.
void BM_RawUdpThroughput(benchmark::State& state)
{
    RawPair pair;
    std::vector<uint8_t> message(MessageBytes, 0x5A);
    uint8_t buffer[2048];
    for (auto _ : state) {
        const double cpuStart = ProcessCpuSeconds();
        const auto start = Clock::now();
        uint32_t delivered = 0;
        while (delivered < Messages) {
            for (uint32_t i = 0; i < 64; ++i)
                sendto(pair.a, message.data(), MessageBytes, 0, reinterpret_cast<sockaddr*>(&pair.toB), sizeof(pair.toB));
            // The socket does not block, so recv returns -1 once the queue is empty and the loop
            // goes on to the next burst.
            while (recv(pair.b, buffer, sizeof(buffer), 0) > 0)
                ++delivered;
        }
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        // Uses the count that really arrived, since the last burst can pass the goal: with no
        // loss, 1563 bursts of 64 deliver 100,032 datagrams.
        ReportThroughput(state, wall, ProcessCpuSeconds() - cpuStart, double(delivered) * MessageBytes);
    }
}
BENCHMARK(BM_RawUdpThroughput)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawUdpLatency(benchmark::State& state)
{
    RawPair pair;
    uint8_t message[EchoBytes] = {};
    uint8_t buffer[2048];
    std::vector<double> microseconds;
    for (auto _ : state) {
        for (uint32_t i = 0; i < RoundTrips; ++i) {
            const auto start = Clock::now();
            sendto(pair.a, message, EchoBytes, 0, reinterpret_cast<sockaddr*>(&pair.toB), sizeof(pair.toB));
            ssize_t got;
            // Spins on the non-blocking socket without yielding, which keeps the scheduler's
            // wake-up delay out of the floor.
            while ((got = recv(pair.b, buffer, sizeof(buffer), 0)) <= 0) {
            }
            sendto(pair.b, buffer, static_cast<size_t>(got), 0, reinterpret_cast<sockaddr*>(&pair.toA), sizeof(pair.toA));
            while (recv(pair.a, buffer, sizeof(buffer), 0) <= 0) {
            }
            microseconds.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
    }
    ReportLatency(state, microseconds);
}
BENCHMARK(BM_RawUdpLatency)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- ENet -------------------------------------------------------------------------------------

// Two ENet hosts, each serviced every 1 ms by a thread of its own: ENet hosts are not
// thread-safe, so everything a host does happens in its thread.
struct EnetPair {
    // Connects all peers on the constructing thread, before any benchmark thread touches a host.
    EnetPair(uint32_t peers)
    {
        enet_initialize();
        ENetAddress address{};
        enet_address_set_host_ip(&address, "127.0.0.1");
        server = enet_host_create(&address, peers, 1, 0, 0);
        client = enet_host_create(&address, peers, 1, 0, 0);
        ENetAddress serverAddress{};
        // The hosts are created with port 0, so the server's real port has to be asked of its
        // socket before the client can connect.
        enet_socket_get_address(server->socket, &serverAddress);
        for (uint32_t i = 0; i < peers; ++i)
            enet_host_connect(client, &serverAddress, 1, 0);
        uint32_t connects = 0;
        ENetEvent event;
        // Both hosts must be serviced in turn, because the handshake needs packets from each side.
        // As each connection raises an event at both ends, the loop waits for twice the peer
        // count.
        while (connects < 2 * peers) {
            for (ENetHost* host : {server, client}) {
                while (enet_host_service(host, &event, 0) > 0) {
                    if (event.type != ENET_EVENT_TYPE_CONNECT)
                        continue;
                    ++connects;
                    (host == client ? clientPeers : serverPeers).push_back(event.peer);
                }
            }
        }
    }
    ~EnetPair()
    {
        // Hosts go before the library is shut down, as they hold its sockets; their peers are
        // freed with them.
        enet_host_destroy(client);
        enet_host_destroy(server);
        enet_deinitialize();
    }
    ENetHost* server = nullptr;
    ENetHost* client = nullptr;
    std::vector<ENetPeer*> serverPeers;
    std::vector<ENetPeer*> clientPeers;
};

void BM_EnetReliableThroughput(benchmark::State& state)
{
    EnetPair pair(Connections);
    std::vector<uint8_t> message(MessageBytes, 0x5A);
    for (auto _ : state) {
        // Shared by the two threads: it limits how far the sender runs ahead and tells both when
        // to stop.
        std::atomic<uint32_t> delivered{0};
        const double cpuStart = ProcessCpuSeconds();
        const auto start = Clock::now();
        std::thread receiver([&] {
            ENetEvent event;
            while (delivered.load() < Messages) {
                // Waits up to 1 ms for an event, which gives the service period and also lets the
                // outer loop check the count when nothing arrives.
                while (enet_host_service(pair.server, &event, 1) > 0) {
                    if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                        delivered.fetch_add(event.packet->dataLength == MessageBytes ? 1 : 0);
                        enet_packet_destroy(event.packet);
                    }
                }
            }
            // Sends what is still queued, such as the last acknowledgements, because this thread
            // services the host no more.
            enet_host_flush(pair.server);
        });
        std::thread sender([&] {
            ENetEvent event;
            uint32_t sent = 0, next = 0;
            while (delivered.load() < Messages) {
                // As many in flight as the transport's windows allow at most, so neither side
                // is measured on a deeper queue.
                while (sent < Messages && sent - delivered.load() < Connections * 64) {
                    // Only queues the packet; it leaves in the service call below, on this same
                    // thread. So delivered cannot pass sent, and the unsigned difference above
                    // does not wrap.
                    enet_peer_send(pair.clientPeers[next], 0,
                                   enet_packet_create(message.data(), MessageBytes, ENET_PACKET_FLAG_RELIABLE));
                    next = (next + 1) % Connections;
                    ++sent;
                }
                while (enet_host_service(pair.client, &event, 1) > 0) {
                    if (event.type == ENET_EVENT_TYPE_RECEIVE)
                        enet_packet_destroy(event.packet);
                }
            }
        });
        // Both threads use the locals of this iteration by reference, so they must end before it
        // does.
        sender.join();
        receiver.join();
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        ReportThroughput(state, wall, ProcessCpuSeconds() - cpuStart, double(Messages) * MessageBytes);
    }
}
BENCHMARK(BM_EnetReliableThroughput)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The calling thread owns the client host and the echo thread the server host, so neither host is
// touched by two threads.
void BM_EnetReliableLatency(benchmark::State& state)
{
    EnetPair pair(1);
    std::vector<double> microseconds;
    for (auto _ : state) {
        std::atomic<bool> done{false};
        std::thread echo([&] {
            ENetEvent event;
            while (!done.load()) {
                while (enet_host_service(pair.server, &event, 1) > 0) {
                    if (event.type != ENET_EVENT_TYPE_RECEIVE)
                        continue;
                    // enet_packet_create copies the payload into a new packet, so the received one
                    // can be destroyed right after.
                    enet_peer_send(event.peer, 0,
                                   enet_packet_create(event.packet->data, event.packet->dataLength,
                                                      ENET_PACKET_FLAG_RELIABLE));
                    enet_packet_destroy(event.packet);
                }
            }
        });
        uint8_t message[EchoBytes] = {};
        ENetEvent event;
        for (uint32_t i = 0; i < RoundTrips; ++i) {
            const auto start = Clock::now();
            // Queued here and sent by the first service call below, so the sample covers the
            // sending as well as the wait for the echo.
            enet_peer_send(pair.clientPeers[0], 0, enet_packet_create(message, EchoBytes, ENET_PACKET_FLAG_RELIABLE));
            bool echoed = false;
            while (!echoed) {
                while (enet_host_service(pair.client, &event, 1) > 0) {
                    if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                        echoed = true;
                        enet_packet_destroy(event.packet);
                    }
                }
            }
            microseconds.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
        // Must come before the join: the echo thread leaves its loop only when it sees this flag,
        // after a service wait of at most 1 ms without events.
        done.store(true);
        echo.join();
    }
    ReportLatency(state, microseconds);
}
BENCHMARK(BM_EnetReliableLatency)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
