// The transport's send call on Mono, beside its baseline in the same binary: 100,000 sends of
// 64 bytes from a C# loop (the native call's boundary, the array length check and
// NetTransport::Send), beside NetTransport::Send called in a C++ loop on the same host and
// connection, over a connection between two hosts on 127.0.0.1: four batches of 25,000, with
// the queue drained untimed between them (counter "taken": the share of sends the host took).
// Target: at most 1.2 times the C++ loop. Mono starts once, for the whole binary.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>

#include "bench/mono_bench_scripts.h"
#include "modules/network/bindings/net_bind.h"
#include "modules/network/transport/net_host.h"
#include "modules/network/transport/net_host_engine.h"
#include "modules/network/transport/net_transport.h"
#include "modules/network/transport/udp_socket.h"
#include "platform/mono/mono_script_runtime.h"
#include "platform/script_runtime/script_runtime_api.h"
#include "scripting/core_binding_registration.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_api.h"
#include "scripting/script_bridge_slots.h"
#include "scripting/script_core.h"
#include "scripting/script_invocation.h"
#include "tests/platform/mono/mono_test_runtime.h"

namespace {

constexpr int32_t SendCount = 100000;
// The sends go in batches that the host's send records hold; between them, untimed, the
// worker drains the queue and the listener's messages are taken.
constexpr int32_t BatchCount = 4;
constexpr int32_t BatchSize = SendCount / BatchCount;

struct Connected {
    ScriptClassPtr loops = nullptr;
    int32_t host = -1;
    int32_t connection = 0;
    bool ready = false;
    const char* failure = "the script runtime did not start";

    Connected()
    {
        StartScriptingObjectSystem();

        ScriptImagePtr user = StartMonoWithBenchAssembly("engine-network-bench", "EngineBenchNetwork.dll", failure);
        if (user == nullptr)
            return;
        const ScriptRuntimeApi& api = GetScriptRuntimeApi();
        NetBind::RegisterAll();
        loops = api.FindClass(user, "EngineBench.Network", "Loops");
        failure = "the loops class is missing";
        if (loops == nullptr)
            return;

        failure = "the two hosts did not connect";
        // Pools as large as they go, so that a batch finds its buffers.
        NetGlobalConfig global;
        global.maxSendPool = 65535;
        global.wakePeriod = 1;
        NetTransport::Init(&global);
        NetTransport& transport = NetTransport::Get();
        NetConnectionConfig config;
        config.AddChannel(0);
        config.maxSendQueue = 65535;
        // A connection sends one packet per update: the shortest update and the most messages
        // a packet combines let the queue drain between batches.
        config.minUpdateInterval = 1;
        config.maxCombinedCount = 20;
        config.maxCombinedSize = 1400;
        NetTopology topology(config, 2);
        topology.sendQueueSize = 65535;
        host = transport.AddHost(topology, "127.0.0.1", 0, 0, 0);
        const int32_t listener = transport.AddHost(topology, "127.0.0.1", 0, 0, 0);
        if (host < 0 || listener < 0)
            return;
        // The listener's socket exists once the worker has taken the host in.
        uint16_t port = 0;
        for (int attempt = 0; attempt < 200 && port == 0; ++attempt) {
            transport.SyncHosts();
            NetHost* added = transport.Host(listener);
            if (added != nullptr && added->AddState() == NetHostAddState::Active)
                port = GetSocketLocalPort(added->Engine().Socket()->handle);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        NetError error = NetError::Ok;
        connection = transport.Connect(host, "127.0.0.1", port, 0, &error);
        if (connection == 0)
            return;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int32_t connects = 0;
        uint8_t buffer[256];
        while (connects < 2 && std::chrono::steady_clock::now() < end) {
            int32_t eventHost = 0, eventConnection = 0, channel = 0, received = 0;
            if (transport.Receive(&eventHost, &eventConnection, &channel, buffer, sizeof(buffer), &received, &error) ==
                NetEventKind::Connect)
                ++connects;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ready = connects == 2;
    }

    void Drain()
    {
        NetTransport& transport = NetTransport::Get();
        uint8_t buffer[256];
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        while (std::chrono::steady_clock::now() < end) {
            int32_t eventHost = 0, eventConnection = 0, channel = 0, received = 0;
            NetError error = NetError::Ok;
            if (transport.Receive(&eventHost, &eventConnection, &channel, buffer, sizeof(buffer), &received, &error) ==
                NetEventKind::Nothing)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    int32_t RunLoop(int32_t count)
    {
        ScriptInvocation invocation(ScriptClass::FindMethodAny(loops, "Send"));
        invocation.PushInt(host);
        invocation.PushInt(connection);
        invocation.PushInt(count);
        ScriptObjectPtr exception = nullptr;
        int32_t value = invocation.InvokeInt(&exception);
        return exception != nullptr ? -2 : value;
    }
};

Connected& TheConnection()
{
    static Connected connected;
    return connected;
}

void BM_SendFromScripts100K(benchmark::State& state)
{
    Connected& connected = TheConnection();
    if (!connected.ready) {
        state.SkipWithError(connected.failure);
        return;
    }
    int64_t sent = 0;
    for (auto _ : state) {
        for (int32_t batch = 0; batch < BatchCount; ++batch) {
            state.PauseTiming();
            connected.Drain();
            state.ResumeTiming();
            const int32_t count = connected.RunLoop(BatchSize);
            if (count < 0) {
                state.SkipWithError("the loop raised");
                return;
            }
            sent += count;
        }
    }
    state.counters["taken"] = static_cast<double>(sent) / static_cast<double>(state.iterations() * SendCount);
    state.SetItemsProcessed(int64_t(state.iterations()) * SendCount);
}
BENCHMARK(BM_SendFromScripts100K)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Baseline_SendInCpp100K(benchmark::State& state)
{
    Connected& connected = TheConnection();
    if (!connected.ready) {
        state.SkipWithError(connected.failure);
        return;
    }
    NetTransport& transport = NetTransport::Get();
    uint8_t message[64] = {};
    int64_t sent = 0;
    for (auto _ : state) {
        for (int32_t batch = 0; batch < BatchCount; ++batch) {
            state.PauseTiming();
            connected.Drain();
            state.ResumeTiming();
            NetError error = NetError::Ok;
            for (int32_t i = 0; i < BatchSize; ++i)
                sent += transport.Send(connected.host, connected.connection, 0, message, 64, &error) ? 1 : 0;
        }
    }
    state.counters["taken"] = static_cast<double>(sent) / static_cast<double>(state.iterations() * SendCount);
    state.SetItemsProcessed(int64_t(state.iterations()) * SendCount);
}
BENCHMARK(BM_Baseline_SendInCpp100K)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
