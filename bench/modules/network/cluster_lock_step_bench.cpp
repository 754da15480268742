// One lock-step frame of a master and three slaves on loopback, each node with its own transport
// and stepped from its own thread: the master's Step from sending the frame packet until every
// acknowledgement is in. The packet carries the node's real frame states (random state, input,
// time and 16 device records; its length is reported as a counter). Baseline: the same bytes
// sent over raw POSIX UDP to three echo threads that each answer one byte, waiting for the three
// replies. Target: at most 1.5 times the raw round trip.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/modules/network/cluster_bench_startup.h"
#include "bench/modules/network/loopback_udp_socket.h"
#include "core/base/random_state.h"
#include "core/memory/labelled_new.h"
#include "modules/network/cluster/cluster_frame_packet.h"
#include "modules/network/cluster/cluster_sync.h"
#include "modules/network/peripheral/vrpn_device_manager.h"
#include "modules/network/transport/net_host.h"
#include "modules/network/transport/net_host_engine.h"
#include "modules/network/transport/net_transport.h"
#include "modules/network/transport/udp_socket.h"
#include "objects/native_object.h"
#include "runtime/input_manager.h"
#include "runtime/time_manager.h"

namespace {

constexpr int32_t SlaveCount = 3;
constexpr uint32_t DeviceCount = 16;

template <class T>
T* Produce()
{
    return static_cast<T*>(ProduceObject(&T::typeRecord, 0, Label50, CreateMode::Normal));
}

struct States {
    States() : input(Produce<InputManager>()), time(Produce<TimeManager>()), devices(Produce<VrpnDeviceManager>())
    {
        for (uint32_t index = 0; index < DeviceCount; ++index)
            devices->AddDevice("device" + std::to_string(index), "Fed", "", 0, 3);
    }
    ~States()
    {
        NativeObject::Destroy(input);
        NativeObject::Destroy(time);
        NativeObject::Destroy(devices);
    }
    ClusterFrameStates Frame() { return ClusterFrameStates{&random, input, time, devices}; }

    GlobalRandomState random{1, 2, 3, 4};
    InputManager* input;
    TimeManager* time;
    VrpnDeviceManager* devices;
};

void ClusterLockStep(benchmark::State& state)
{
    StartClusterBenchObjectsOnce();
    States masterStates;
    auto* masterNode = NewLabelled<ClusterMasterNode>(Label80, ClusterSync::DefaultPacketSize);
    masterNode->hostId = masterNode->OpenHost("127.0.0.1:0", SlaveCount, ClusterSync::DefaultPacketSize,
                                              ClusterSync::DefaultFragmentSize);
    const uint16_t port =
        GetSocketLocalPort(masterNode->Transport().Host(masterNode->hostId)->Engine().Socket()->handle);
    ClusterMaster master(masterNode, SlaveCount, 5000);
    master.SetStates(masterStates.Frame());

    std::vector<std::unique_ptr<States>> slaveStates;
    std::vector<std::unique_ptr<ClusterSlave>> slaves;
    for (int32_t index = 0; index < SlaveCount; ++index) {
        slaveStates.push_back(std::make_unique<States>());
        auto* node = NewLabelled<ClusterSlaveNode>(Label80, ClusterSync::DefaultPacketSize);
        node->masterAddress = "127.0.0.1:" + std::to_string(port);
        node->hostId =
            node->OpenHost("127.0.0.1:0", 1, ClusterSync::DefaultPacketSize, ClusterSync::DefaultFragmentSize);
        // A short time-out, so that the slaves fall out of step soon after the last frame.
        slaves.push_back(std::make_unique<ClusterSlave>(node, index, 300));
        slaves.back()->SetStates(slaveStates.back()->Frame());
    }
    std::vector<std::thread> threads;
    for (auto& slave : slaves)
        threads.emplace_back([node = slave.get()] {
            while (!node->IsDesynchronised())
                node->Step();
        });
    master.Step();  // the first frame waits for the slaves
    DynamicArray<uint8_t> packet(LabelTempThread);
    ClusterFramePacket::Write(masterStates.Frame(), packet);
    for (auto _ : state) {
        ++masterStates.random.w;
        master.Step();
    }
    state.counters["packet_bytes"] = double(packet.Size());
    state.counters["slaves_in_step"] = double(master.Node().connections.size());
    for (std::thread& thread : threads)
        thread.join();
}
BENCHMARK(ClusterLockStep)->Unit(benchmark::kMicrosecond)->UseRealTime();

// ---- Baseline: raw UDP to three echo threads --------------------------------------------------

void RawUdpRoundTrip(benchmark::State& state)
{
    StartClusterBenchObjectsOnce();
    States masterStates;
    DynamicArray<uint8_t> packet(LabelTempThread);
    ClusterFramePacket::Write(masterStates.Frame(), packet);
    uint16_t masterPort = 0;
    const int masterSocket = BoundLoopbackSocket(masterPort);
    std::atomic<bool> stop{false};
    std::vector<int> echoSockets;
    std::vector<sockaddr_in> echoAddresses;
    std::vector<std::thread> echoes;
    for (int32_t index = 0; index < SlaveCount; ++index) {
        uint16_t port = 0;
        echoSockets.push_back(BoundLoopbackSocket(port));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        echoAddresses.push_back(address);
    }
    for (int32_t index = 0; index < SlaveCount; ++index)
        echoes.emplace_back([&, handle = echoSockets[size_t(index)]] {
            std::vector<uint8_t> buffer(65536);
            while (!stop.load()) {
                pollfd entry{handle, POLLIN, 0};
                if (poll(&entry, 1, 10) <= 0)
                    continue;
                sockaddr_in from{};
                socklen_t length = sizeof(from);
                if (recvfrom(handle, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length) > 0) {
                    const uint8_t ack = 1;
                    sendto(handle, &ack, 1, 0, reinterpret_cast<sockaddr*>(&from), length);
                }
            }
        });
    uint8_t reply[16];
    for (auto _ : state) {
        for (const sockaddr_in& address : echoAddresses)
            sendto(masterSocket, packet.Data(), packet.Size(), 0, reinterpret_cast<const sockaddr*>(&address),
                   sizeof(address));
        for (int32_t received = 0; received < SlaveCount;)
            received += recv(masterSocket, reply, sizeof(reply), 0) > 0 ? 1 : 0;
    }
    state.counters["packet_bytes"] = double(packet.Size());
    stop = true;
    for (std::thread& echo : echoes)
        echo.join();
    for (const int handle : echoSockets)
        close(handle);
    close(masterSocket);
}
BENCHMARK(RawUdpRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
