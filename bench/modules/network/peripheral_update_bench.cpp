// The peripheral client's frame: VrpnDeviceRegistry::Update with 64 devices, 16 of each kind (48
// remotes on one loopback server, 16 script-fed records), after the server sent one report to
// every remote. Baseline: a raw non-blocking recvfrom drain of the same 48 datagrams from one
// socket. Target: at most 1.5 times the raw drain. Only the drain and the frame are timed; the
// server's sends are not.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/modules/network/cluster_bench_startup.h"
#include "bench/modules/network/loopback_udp_socket.h"
#include "modules/network/peripheral/vrpn_device_manager.h"
#include "modules/network/peripheral/vrpn_device_registry.h"
#include "objects/global_manager_table.h"
#include "objects/native_object.h"
#include "platform/peripheral/peripheral_datagram.h"

namespace {

// Compares one registry frame with a plain socket drain, both fed the same prebuilt report
// datagrams. The registry benchmark creates the manager and its devices, lets them subscribe to a
// loopback server socket, and notes the address each subscription came from. Reports are then sent
// back to those addresses while timing is paused, so they are waiting when the timed update runs.
// The device names link the steps: they must be spelled alike in the reports and in the device
// list.
constexpr uint32_t PerKind = 16;

// One report datagram for each remote-backed device: button, analog and tracker.
std::vector<std::vector<uint8_t>> Reports()
{
    std::vector<std::vector<uint8_t>> reports;
    // One buffer is enough for all the reports, because each is copied into its own vector before
    // the next is written.
    uint8_t bytes[PeripheralDatagram::MaxDatagramBytes];
    for (uint32_t index = 0; index < PerKind; ++index) {
        const std::string suffix = std::to_string(index);
        uint32_t length = PeripheralDatagram::WriteButton(("Button" + suffix).c_str(), {0.0, 0, 1}, bytes);
        reports.emplace_back(bytes, bytes + length);
        PeripheralDatagram::AnalogReport analog{};
        analog.channelCount = 4;
        // The first channel carries the device index, so the analog reports differ in value as
        // well as in name.
        analog.values[0] = index;
        length = PeripheralDatagram::WriteAnalog(("Analog" + suffix).c_str(), analog, bytes);
        reports.emplace_back(bytes, bytes + length);
        // Position 1, 2, 3 with the rotation 0, 0, 0, 1, which is the identity quaternion when w
        // comes last.
        const PeripheralDatagram::TrackerReport tracker{0.0, 0, {1.0, 2.0, 3.0}, {0.0, 0.0, 0.0, 1.0}};
        length = PeripheralDatagram::WriteTracker(("Tracker" + suffix).c_str(), tracker, bytes);
        reports.emplace_back(bytes, bytes + length);
    }
    return reports;
}

void PeripheralUpdate(benchmark::State& state)
{
    StartClusterBenchObjectsOnce();
    uint16_t serverPort = 0;
    const int server = BoundLoopbackSocket(serverPort);
    auto* manager = static_cast<VrpnDeviceManager*>(
        ProduceObject(&VrpnDeviceManager::typeRecord, 0, Label50, CreateMode::Normal));
    // The manager goes into its global slot before the registry is created and updated.
    SetGlobalManager(VrpnDeviceManager::GlobalManagerSlot, manager);
    VrpnDeviceRegistry::Create();
    VrpnDeviceRegistry& registry = *VrpnDeviceRegistry::Get();
    const std::string host = "127.0.0.1:" + std::to_string(serverPort);
    const char* names[] = {"Button", "Analog", "Tracker", "Fed"};
    // The position in names is also the kind number passed to AddDevice, so the order of the names
    // matters. Kind 2 with index 5 gives "Tracker5", matching the name Reports writes; no report
    // is built for the "Fed" names.
    for (int32_t kind = 0; kind < 4; ++kind)
        for (uint32_t index = 0; index < PerKind; ++index) {
            const std::string device = names[kind] + std::to_string(index);
            manager->AddDevice(device, device, host, 0, kind);
        }
    // Two frames: the keys and remotes are made, and every remote subscribes once.
    registry.Update();
    registry.Update();
    // Where each device's subscribe came from, by name.
    std::vector<std::pair<std::string, sockaddr_in>> subscribers;
    uint8_t datagram[PeripheralDatagram::MaxDatagramBytes];
    // Empties the server socket of what the two updates sent. MSG_DONTWAIT makes recvfrom return
    // -1 once nothing is left, which ends the loop.
    for (;;) {
        sockaddr_in from{};
        // Reset for each call, because recvfrom overwrites it with the size of the address it
        // stored.
        socklen_t length = sizeof(from);
        const ssize_t received = recvfrom(server, datagram, sizeof(datagram), MSG_DONTWAIT,
                                          reinterpret_cast<sockaddr*>(&from), &length);
        if (received <= 0)
            break;
        PeripheralDatagram::Parsed parsed;
        // The name is taken by pointer and length, and datagrams that do not parse are left out.
        if (PeripheralDatagram::Parse(datagram, size_t(received), parsed))
            subscribers.emplace_back(std::string(parsed.name, parsed.nameLength), from);
    }
    const std::vector<std::vector<uint8_t>> reports = Reports();
    for (auto _ : state) {
        state.PauseTiming();
        for (const std::vector<uint8_t>& report : reports) {
            PeripheralDatagram::Parsed parsed;
            PeripheralDatagram::Parse(report.data(), report.size(), parsed);
            const std::string name(parsed.name, parsed.nameLength);
            // Each report goes only to the addresses that subscribed under its name. This search
            // over names costs nothing in the result, since timing is paused.
            for (const auto& [device, address] : subscribers)
                if (device == name)
                    sendto(server, report.data(), report.size(), 0, reinterpret_cast<const sockaddr*>(&address),
                           sizeof(address));
        }
        state.ResumeTiming();
        registry.Update();
    }
    state.counters["remotes"] = double(registry.HolderCount());
    // Taken down in reverse: the registry goes first, then the slot is cleared so that it does not
    // point at a destroyed manager, and last the manager itself.
    VrpnDeviceRegistry::Destroy();
    SetGlobalManager(VrpnDeviceManager::GlobalManagerSlot, nullptr);
    NativeObject::Destroy(manager);
    close(server);
}
BENCHMARK(PeripheralUpdate)->Unit(benchmark::kMicrosecond);

void RawRecvfromDrain(benchmark::State& state)
{
    uint16_t receiverPort = 0;
    uint16_t senderPort = 0;
    const int receiver = BoundLoopbackSocket(receiverPort);
    const int sender = BoundLoopbackSocket(senderPort);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(receiverPort);
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::vector<std::vector<uint8_t>> reports = Reports();
    uint8_t datagram[PeripheralDatagram::MaxDatagramBytes + 1];
    for (auto _ : state) {
        state.PauseTiming();
        for (const std::vector<uint8_t>& report : reports)
            sendto(sender, report.data(), report.size(), 0, reinterpret_cast<const sockaddr*>(&target), sizeof(target));
        state.ResumeTiming();
        // The batch was sent before timing resumed, so this loop reads what is queued and stops at
        // the first call that finds the socket empty.
        while (recv(receiver, datagram, sizeof(datagram), MSG_DONTWAIT) > 0)
            benchmark::DoNotOptimize(datagram);
    }
    close(receiver);
    close(sender);
}
BENCHMARK(RawRecvfromDrain)->Unit(benchmark::kMicrosecond);

}  // namespace
