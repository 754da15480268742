/*
 * Drives the transport through its public calls, mostly without a worker thread, so that each step
 * happens at a known moment. A host is added, taken by the worker in Tick() and made active by
 * SyncHosts(). Events are then put straight into the host's queue in place of network traffic, and
 * Receive() or ReceiveFromHost() turns them into results for the caller. Other tests cover refused
 * hosts and sends, a worker with its own thread, and the global instance with its frame hook.
 */
#include "modules/network/transport/net_transport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "core/services/module_interface_slots.h"
#include "modules/network/transport/net_host.h"
#include "modules/network/transport/net_host_engine.h"
#include "platform/script_fake/script_fake_runtime.h"
#include "platform/script_runtime/script_native_call.h"
#include "runtime/frame_hook_table.h"
#include "tests/support/report_capture.h"

namespace {

// Reactor mode 2 has no thread: the tests run the worker's rounds themselves.
NetGlobalConfig PacedConfig()
{
    NetGlobalConfig config;
    config.reactorMode = 2;
    return config;
}

// One channel, numbered 0, and two connections unless a test asks otherwise. Zero connections make
// a topology that AddHost() refuses.
NetTopology SmallTopology(uint16_t connections = 2)
{
    NetConnectionConfig config;
    config.AddChannel(0);
    return NetTopology(config, connections);
}

// Adds a loopback host and lets the worker take it.
int32_t AddActiveHost(NetTransport& transport)
{
    // The order matters: AddHost() leaves the host waiting for the worker, Tick() takes it, and
    // SyncHosts() then makes it active on the caller's side.
    const int32_t id = transport.AddHost(SmallTopology(), "127.0.0.1", 0, 0, 0);
    transport.Worker().Tick();
    transport.SyncHosts();
    return id;
}

// Posts an event into a host's event queue as the worker would.
void PostData(NetTransport& transport, NetHost& host, uint16_t connectionId, uint8_t channelId,
              const std::vector<uint8_t>& payload, uint32_t stamp)
{
    // The payload must fit in maxPacketSize, since it is copied whole into a buffer asked for with
    // that size.
    NetPacketBuffer* buffer = transport.IncomingPool().AcquireCounted(transport.GlobalConfig().maxPacketSize);
    std::memcpy(buffer->Data(), payload.data(), payload.size());
    buffer->usedLength = static_cast<uint16_t>(payload.size());
    NetMessage* event = host.AcquireEvent();
    // A failed ASSERT leaves just this helper, not the test that called it.
    ASSERT_NE(event, nullptr);
    *event = NetMessage{};
    event->buffer = buffer;
    // The event points into the buffer instead of holding its own copy. The helper doesn't release
    // its reference, so the buffer goes along with the event.
    event->data = buffer->Data();
    event->length = static_cast<uint16_t>(payload.size());
    // The stamp is a parameter so that a test can post an event that doesn't match the host's
    // current stamp.
    event->hostStamp = stamp;
    event->hostId = static_cast<uint32_t>(host.hostId);
    event->connectionId = connectionId;
    event->channelId = channelId;
    ASSERT_TRUE(host.PostEvent(event));
}

// Queues a connection event for a slot. It doesn't say whether it means connect or disconnect:
// NetEventChannel marks it as a connection event, and Receive() works out the kind from the slot's
// state, which must therefore be set before the event is received.
void PostConnectionEvent(NetHost& host, uint16_t connectionId)
{
    NetMessage* event = host.AcquireEvent();
    ASSERT_NE(event, nullptr);
    *event = NetMessage{};
    event->hostStamp = host.hostStamp;
    event->connectionId = connectionId;
    event->channelId = NetEventChannel;
    ASSERT_TRUE(host.PostEvent(event));
}

// Receives the out values of a call. The ids and the length start at -1, which no successful
// receive in these tests gives, so a value left unwritten shows up.
struct ReceiveOuts {
    int32_t hostId = -1;
    int32_t connectionId = -1;
    int32_t channelId = -1;
    int32_t received = -1;
    // Must be Ok before a receive, as a leftover error makes the call report a warning.
    NetError error = NetError::Ok;
    uint8_t buffer[64] = {};
};

}  // namespace

TEST(NetTransportHosts, SlotsOfAHostFollowItsTopology)
{
    // Declared before the transport and so destroyed after it, which keeps the capture in place
    // while the transport shuts down.
    ReportCapture reports;
    NetTransport transport(PacedConfig());
    NetConnectionConfig base;
    NetTopology topology(base, 4);
    NetConnectionConfig special;
    special.packetSize = 600;
    topology.AddSpecialConfig(special);
    topology.AddSpecialConfig(special);
    const int32_t id = transport.AddHost(topology, "127.0.0.1", 0, 0, 0);
    ASSERT_EQ(id, 0);
    // The slots can be read without a Tick(), so AddHost() itself builds them.
    NetHost& host = *transport.Host(id);
    // Four default connections and two special ones make six, and slot 0 is the seventh. The
    // special configs take slots 1 and 2, the default ones 3 to 6.
    ASSERT_EQ(host.SlotCount(), 7u);
    for (uint32_t slot = 0; slot < 7; ++slot) {
        EXPECT_EQ(host.Slot(slot).id, slot);
        EXPECT_EQ(host.Slot(slot).State(), NetSlotState::Free);
        EXPECT_EQ(host.Slot(slot).config->config.packetSize, slot == 1 || slot == 2 ? 600 : 1500) << slot;
    }
    EXPECT_EQ(reports.Count(), 0u);
}

TEST(NetTransportHosts, AddRefusesBadTopologiesAndExtraValues)
{
    ReportCapture reports;
    NetTransport transport(PacedConfig());
    NetConnectionConfig large;
    // One above the 2000 byte packet limit of this configuration; the report must name both
    // numbers.
    large.packetSize = 2001;
    NetTopology oversized(large, 2);
    EXPECT_EQ(transport.AddHost(oversized, "127.0.0.1", 0, 0, 0), -1);
    EXPECT_EQ(reports.CountContaining({"2001", "2000"}), 1u);
    EXPECT_EQ(transport.AddHost(SmallTopology(0), "127.0.0.1", 0, 0, 0), -1);
    // This call and the next each set one of the last two arguments to something other than 0, and
    // each is refused with its own report.
    EXPECT_EQ(transport.AddHost(SmallTopology(), "127.0.0.1", 0, 1, 0), -1);
    EXPECT_EQ(transport.AddHost(SmallTopology(), "127.0.0.1", 0, 0, 5), -1);
    EXPECT_EQ(reports.CountContaining({"not supported"}), 2u);
    // Names under .invalid are reserved and never resolve, so the failure doesn't depend on the
    // machine's network.
    EXPECT_EQ(transport.AddHost(SmallTopology(), "not-an-address.invalid", 0, 0, 0), -1);
    EXPECT_EQ(reports.CountContaining({"not-an-address.invalid", "could not be opened"}), 1u);
    EXPECT_EQ(transport.AddHost(SmallTopology(), "127.0.0.1", 0, 0, 0), 0) << "no refusal took an entry";
}

TEST(NetTransportHosts, SixteenHostsAndTheFreedEntryIsReused)
{
    ReportCapture reports;
    NetTransport transport(PacedConfig());
    for (int32_t i = 0; i < 16; ++i)
        ASSERT_EQ(transport.AddHost(SmallTopology(), "127.0.0.1", 0, 0, 0), i);
    // Ids 0 to 15 are taken, so a seventeenth host has no entry.
    EXPECT_EQ(transport.AddHost(SmallTopology(), "127.0.0.1", 0, 0, 0), -1);
    EXPECT_EQ(reports.CountContaining({"16"}), 1u);
    // Without this round the loop below would never end, because no host becomes active before the
    // worker has taken it. The loop itself leaves open how many hosts one SyncHosts() call
    // handles.
    transport.Worker().Tick();
    while (transport.ActiveHostCount() < 16)
        transport.SyncHosts();
    EXPECT_EQ(transport.Worker().EngineCount(), 16u);

    reports.Clear();
    EXPECT_TRUE(transport.RemoveHost(3));
    // Removing a host twice is refused with a warning, not an error.
    EXPECT_FALSE(transport.RemoveHost(3));
    EXPECT_EQ(reports.CountContaining({"already"}), 1u);
    EXPECT_EQ(reports.Reports().back().mode, ReportMode::Warning);
    // The id stops being valid at the removal, before the worker has let go of the host.
    EXPECT_FALSE(transport.CheckHostId(3, false));
    // The worker drops its engine in this round, and then entry 3 is the one free place for the
    // next host.
    transport.Worker().Tick();
    EXPECT_EQ(transport.Worker().EngineCount(), 15u);
    EXPECT_EQ(transport.AddHost(SmallTopology(), "127.0.0.1", 0, 0, 0), 3);

    reports.Clear();
    // 16 is the first id past the last entry, 15.
    EXPECT_FALSE(transport.RemoveHost(16));
    EXPECT_FALSE(transport.RemoveHost(-1));
    EXPECT_EQ(reports.CountContaining({"beyond the host table"}), 2u);
}

TEST(NetTransportHosts, HostIdChecks)
{
    ReportCapture reports;
    NetTransport transport(PacedConfig());
    const int32_t id = AddActiveHost(transport);
    EXPECT_TRUE(transport.CheckHostId(id, true));
    // The WebSocket host's id gets a report of its own instead of the one for ids out of range.
    EXPECT_FALSE(transport.CheckHostId(NetTransport::WebSocketHostId, true));
    EXPECT_EQ(reports.CountContaining({"WebSocket"}), 1u);
    // 5 is under the limit of sixteen hosts but is still refused as beyond, with one host added.
    EXPECT_FALSE(transport.CheckHostId(5, true));
    EXPECT_EQ(reports.CountContaining({"beyond"}), 1u);
}

TEST(NetTransportReceive, NothingWithoutHostsAndWrongHostForBadIds)
{
    ReportCapture reports;
    NetTransport transport(PacedConfig());
    ReceiveOuts outs;
    EXPECT_EQ(transport.Receive(&outs.hostId, &outs.connectionId, &outs.channelId, outs.buffer, sizeof(outs.buffer),
                                &outs.received, &outs.error),
              NetEventKind::Nothing);
    EXPECT_EQ(outs.error, NetError::Ok);
    // A bad id gives Nothing as well, so only the error tells it apart from an empty queue.
    EXPECT_EQ(transport.ReceiveFromHost(2, &outs.connectionId, &outs.channelId, outs.buffer, sizeof(outs.buffer),
                                        &outs.received, &outs.error),
              NetEventKind::Nothing);
    EXPECT_EQ(outs.error, NetError::WrongHost);
}

TEST(NetTransportReceive, ASmallBufferKeepsTheMessageForTheNextReceive)
{
    ReportCapture reports;
    NetTransport transport(PacedConfig());
    NetHost& host = *transport.Host(AddActiveHost(transport));
    std::vector<uint8_t> payload(20);
    // The bytes run from 1 to 20, so none equals the zeros the receive buffer starts with.
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<uint8_t>(i + 1);
    PostData(transport, host, 1, 0, payload, host.hostStamp);

    ReceiveOuts outs;
    // Offers 10 bytes for a message of 20. The call still returns Data and gives the full length,
    // from which a caller can size its next buffer.
    EXPECT_EQ(transport.Receive(&outs.hostId, &outs.connectionId, &outs.channelId, outs.buffer, 10, &outs.received,
                                &outs.error),
              NetEventKind::Data);
    EXPECT_EQ(outs.error, NetError::MessageTooLong);
    EXPECT_EQ(outs.received, 20);
    EXPECT_EQ(outs.buffer[0], 0) << "nothing copied";

    // The caller left the error byte at 7: one warning, and the call goes on.
    EXPECT_EQ(transport.Receive(&outs.hostId, &outs.connectionId, &outs.channelId, outs.buffer, sizeof(outs.buffer),
                                &outs.received, &outs.error),
              NetEventKind::Data);
    EXPECT_EQ(reports.CountContaining({"error byte"}), 1u);
    EXPECT_EQ(reports.Reports().back().mode, ReportMode::Warning);
    EXPECT_EQ(outs.error, NetError::Ok);
    EXPECT_EQ(outs.received, 20);
    EXPECT_EQ(outs.hostId, host.hostId);
    EXPECT_EQ(outs.connectionId, 1);
    EXPECT_EQ(outs.channelId, 0);
    EXPECT_EQ(std::memcmp(outs.buffer, payload.data(), payload.size()), 0);
    // The kept message is delivered once, and the queue is then empty.
    EXPECT_EQ(transport.Receive(&outs.hostId, &outs.connectionId, &outs.channelId, outs.buffer, sizeof(outs.buffer),
                                &outs.received, &outs.error),
              NetEventKind::Nothing);
}

TEST(NetTransportReceive, EventsOfAnotherHostStampAreSkipped)
{
    ReportCapture reports;
    NetTransport transport(PacedConfig());
    NetHost& host = *transport.Host(AddActiveHost(transport));
    // The first event belongs to another stamp, so a single call must pass over it and return the
    // second.
    PostData(transport, host, 1, 0, {1, 2, 3}, host.hostStamp + 1);
    PostData(transport, host, 2, 0, {9}, host.hostStamp);
    ReceiveOuts outs;
    EXPECT_EQ(transport.ReceiveFromHost(host.hostId, &outs.connectionId, &outs.channelId, outs.buffer,
                                        sizeof(outs.buffer), &outs.received, &outs.error),
              NetEventKind::Data);
    EXPECT_EQ(outs.connectionId, 2);
    EXPECT_EQ(outs.received, 1);
    // Both events have left the queue, the skipped one included.
    EXPECT_EQ(host.EventPool().Queued(), 0);
}

TEST(NetTransportReceive, ConnectionEventsFollowTheSlotState)
{
    ReportCapture reports;
    NetTransport transport(PacedConfig());
    NetHost& host = *transport.Host(AddActiveHost(transport));
    // No peer is involved: the slot states are set by hand and the events then tell Receive()
    // which slots to look at.
    host.Slot(1).SetState(NetSlotState::Connected);
    host.Slot(2).SetState(NetSlotState::Disconnected);
    host.Slot(2).error.store(static_cast<uint8_t>(NetError::Timeout));
    PostConnectionEvent(host, 1);
    PostConnectionEvent(host, 2);
    PostConnectionEvent(host, 1);  // already reported: skipped

    ReceiveOuts outs;
    EXPECT_EQ(transport.Receive(&outs.hostId, &outs.connectionId, &outs.channelId, outs.buffer, sizeof(outs.buffer),
                                &outs.received, &outs.error),
              NetEventKind::Connect);
    EXPECT_EQ(outs.connectionId, 1);
    // Reporting the connect moves the slot from Connected to ConnectedReported, which is why the
    // second event for slot 1 gives nothing later.
    EXPECT_EQ(host.Slot(1).State(), NetSlotState::ConnectedReported);
    EXPECT_EQ(transport.Receive(&outs.hostId, &outs.connectionId, &outs.channelId, outs.buffer, sizeof(outs.buffer),
                                &outs.received, &outs.error),
              NetEventKind::Disconnect);
    EXPECT_EQ(outs.connectionId, 2);
    EXPECT_EQ(outs.error, NetError::Timeout);
    // Taking the disconnect is what frees the slot. Its error is handed to the caller and cleared,
    // so the next connection in that slot doesn't inherit the timeout.
    EXPECT_EQ(host.Slot(2).State(), NetSlotState::Free);
    EXPECT_EQ(host.Slot(2).error.load(), 0);
    // The timeout from the last call would otherwise set off the leftover error warning.
    outs.error = NetError::Ok;
    EXPECT_EQ(transport.Receive(&outs.hostId, &outs.connectionId, &outs.channelId, outs.buffer, sizeof(outs.buffer),
                                &outs.received, &outs.error),
              NetEventKind::Nothing);
}

TEST(NetTransportReceive, AlternatesBetweenHostsThroughTheCursor)
{
    ReportCapture reports;
    NetTransport transport(PacedConfig());
    NetHost& first = *transport.Host(AddActiveHost(transport));
    NetHost& second = *transport.Host(AddActiveHost(transport));
    ASSERT_EQ(transport.ActiveHostCount(), 2u);
    // Each host gets two events before anything is received, so draining one host first would show
    // as first, first, second, second.
    for (uint8_t i = 0; i < 2; ++i) {
        PostData(transport, first, 1, 0, {i}, first.hostStamp);
        PostData(transport, second, 1, 0, {static_cast<uint8_t>(10 + i)}, second.hostStamp);
    }
    std::vector<int32_t> hosts;
    ReceiveOuts outs;
    // Four calls return Data, and the fifth returns Nothing and ends the loop.
    while (transport.Receive(&outs.hostId, &outs.connectionId, &outs.channelId, outs.buffer, sizeof(outs.buffer),
                             &outs.received, &outs.error) == NetEventKind::Data)
        hosts.push_back(outs.hostId);
    EXPECT_EQ(hosts, (std::vector<int32_t>{first.hostId, second.hostId, first.hostId, second.hostId}));
}

TEST(NetTransportSend, SizeChecksComeBeforeTheHost)
{
    ReportCapture reports;
    NetTransport transport(PacedConfig());
    const int32_t id = AddActiveHost(transport);
    std::vector<uint8_t> bytes(65528);
    NetError error = NetError::Ok;
    // 65528 is one byte over the limit of 65527.
    EXPECT_FALSE(transport.Send(id, 1, 0, bytes.data(), 65528, &error));
    EXPECT_EQ(error, NetError::MessageTooLong);
    EXPECT_EQ(reports.CountContaining({"65527"}), 1u);
    EXPECT_FALSE(transport.Send(id, 1, 0, bytes.data(), 0, &error));
    EXPECT_EQ(error, NetError::BadMessage);
    // 65527 itself passes the size check, and the call gets as far as the connection before it
    // fails.
    EXPECT_FALSE(transport.Send(id, 1, 0, bytes.data(), 65527, &error));
    EXPECT_EQ(error, NetError::WrongConnection) << "no slot is connected";
    EXPECT_FALSE(transport.Send(9, 1, 0, bytes.data(), 10, &error));
    EXPECT_EQ(error, NetError::WrongHost);
    // None of the refused sends is counted.
    EXPECT_EQ(transport.SentMessages(), 0u);
}

TEST(NetWorker, SleepsWithoutHostsAndAnAddWakesIt)
{
    ReportCapture reports;
    NetGlobalConfig config;
    config.reactorMode = 7;  // above 2: waits on sockets, with a thread
    NetTransport transport(config);
    EXPECT_EQ(transport.Worker().ReactorMode(), 0);
    ASSERT_TRUE(transport.Worker().HasThread());
    // Polls about once a millisecond for up to 5000 tries, since the worker runs on its own
    // thread. The condition is evaluated once more at the end, so that last result decides.
    auto waitFor = [](auto condition) {
        for (int i = 0; i < 5000 && !condition(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return condition();
    };
    // The worker must be asleep before the host is added; otherwise the add would not show that it
    // wakes it.
    EXPECT_TRUE(waitFor([&] { return transport.Worker().IsSleeping(); }));
    const int32_t id = transport.AddHost(SmallTopology(), "127.0.0.1", 0, 0, 0);
    ASSERT_EQ(id, 0);
    // The worker takes the host on its thread, but the state changes for this side through
    // SyncHosts(), so each try calls it.
    EXPECT_TRUE(waitFor([&] {
        transport.SyncHosts();
        return transport.Host(id)->AddState() == NetHostAddState::Active;
    }));
    EXPECT_TRUE(transport.RemoveHost(id));
    // RemoveHost() returns before the worker has finished with the host, so the entry may stay for
    // a while. It empties once the worker has let go and SyncHosts() has seen that.
    EXPECT_TRUE(waitFor([&] {
        transport.SyncHosts();
        return transport.Host(id) == nullptr;
    }));
    EXPECT_TRUE(waitFor([&] { return transport.Worker().IsSleeping(); }));

    NetTransport paced(PacedConfig());
    EXPECT_FALSE(paced.Worker().HasThread());
}

namespace {

// Gives ScriptNativeCall a plain function whose address it can take. The result of Get() is
// dropped because only the exception matters.
void CallGet()
{
    NetTransport::Get();
}

}  // namespace

TEST(NetTransportGlobal, InitPublishesAndShutdownEmpties)
{
    ReportCapture reports;
    ScriptFakeRuntime fake;
    // The fake runtime has to be in place first, as the exception raised below is picked up from
    // it.
    ASSERT_TRUE(fake.Install());
    ScriptNativeCall<&CallGet>::Call();
    EXPECT_NE(fake.TakePendingException(), nullptr) << "Get without an instance raises";
    EXPECT_FALSE(NetTransport::IsStarted());

    const NetGlobalConfig config = PacedConfig();
    NetTransport::Init(&config);
    NetTransport* instance = &NetTransport::Get();
    // A second Init() keeps the existing instance, even though it is called without a
    // configuration.
    NetTransport::Init();
    EXPECT_EQ(&NetTransport::Get(), instance) << "created once";
    EXPECT_TRUE(NetTransport::IsStarted());
    // Init() makes the instance reachable in two places, the interface slot and the frame hook
    // table, and Shutdown() must empty both.
    EXPECT_EQ(GetNetworkTransportHost(), instance);
    EXPECT_NE(FrameHookTable::Get().GetHook(FrameHookSlot::NetworkTransport), nullptr);

    // In mode 2 the frame hook runs the worker's round.
    const int32_t id = instance->AddHost(SmallTopology(), "127.0.0.1", 0, 0, 0);
    // Stands in for the Worker().Tick() of the other tests. SyncHosts() is still needed afterwards
    // before the host counts as active.
    FrameHookTable::Get().Call(FrameHookSlot::NetworkTransport);
    instance->SyncHosts();
    EXPECT_EQ(instance->Host(id)->AddState(), NetHostAddState::Active);

    NetTransport::Shutdown();
    EXPECT_FALSE(NetTransport::IsStarted());
    EXPECT_EQ(GetNetworkTransportHost(), nullptr);
    EXPECT_EQ(FrameHookTable::Get().GetHook(FrameHookSlot::NetworkTransport), nullptr);
    // With no instance left, a repeated Shutdown() has to return without doing anything.
    NetTransport::Shutdown();
}
