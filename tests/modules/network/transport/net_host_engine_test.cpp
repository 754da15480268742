/*
 * Checks how the engine sorts datagrams, first with packets fed straight to its dispatch, then
 * with real ones that Tick reads from a loopback socket. Depending on kind, length, ids and token,
 * a packet goes to a handler at once, is queued with an extra buffer reference, or is dropped or
 * ignored. ProcessReceiveLists empties the queues later, and connect requests reach their handler
 * only then. Recorder handlers count the calls, so the tests can compare them with the returned
 * results.
 */
#include "modules/network/transport/net_host_engine.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

#include "modules/network/transport/net_packet.h"
#include "modules/network/transport/net_pool.h"
#include "modules/network/transport/udp_socket.h"
#include "tests/modules/network/transport/net_test_packets.h"
#include "tests/support/report_capture.h"

using NetTestPackets::Data;
using NetTestPackets::System;

namespace {

struct Recorded {
    int relayAnswers = 0;
    int relayNotices = 0;
    int discoveries = 0;
    int dataPackets = 0;
    int connectRequests = 0;
};

// The handlers capture nothing and reach the counters through the context pointer, so recorded has
// to live as long as the engine may call them. None is set here for disconnects or pings, which
// the tests watch through the queue counts.
void InstallRecorders(NetHostEngine& engine, Recorded& recorded)
{
    NetSystemPacketHandlers& handlers = engine.Handlers();
    handlers.context = &recorded;
    handlers.relayAnswer = [](void* context, NetHostEngine&, NetPacketBuffer&) {
        ++static_cast<Recorded*>(context)->relayAnswers;
    };
    handlers.relayNotice = [](void* context, NetHostEngine&, NetPacketBuffer&) {
        ++static_cast<Recorded*>(context)->relayNotices;
    };
    handlers.discovery = [](void* context, NetHostEngine&, NetPacketBuffer&) {
        ++static_cast<Recorded*>(context)->discoveries;
    };
    handlers.dataPacket = [](void* context, NetHostEngine&, uint16_t, NetPacketBuffer&, bool) {
        ++static_cast<Recorded*>(context)->dataPackets;
    };
    handlers.connectRequest = [](void* context, NetHostEngine&, NetPacketBuffer&) {
        ++static_cast<Recorded*>(context)->connectRequests;
    };
}

}  // namespace

TEST(NetHostEngineDispatch, EachDatagramGoesWhereItsLayoutSays)
{
    ReportCapture reports;
    NetTestEngine fixture(4);
    Recorded recorded;
    InstallRecorders(fixture.engine, recorded);
    // Slot 2 is connecting and knows its peer's token; slot 3 is connected.
    fixture.slots[2].SetState(NetSlotState::Connecting);
    fixture.connections[2].peerTokenKnown = true;
    // Packets that name slot 2 as receiver are checked against these bytes: a ping with 0xAB 0xCD
    // is queued, one with 0xAB 0xCE is dropped.
    fixture.connections[2].peerToken[0] = 0xAB;
    fixture.connections[2].peerToken[1] = 0xCD;
    fixture.slots[3].SetState(NetSlotState::Connected);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        NetDispatchResult result;
        bool logged;
    };
    // Lengths are tried on both sides of a limit: kind 5 passes with 10 bytes and kind 6 with 11,
    // and one byte more drops either. With four slots the valid ids are 0 to 3, so 4 is the first
    // one refused. Data for a free slot is not an error in the packet: it gets a result of its own
    // and no report.
    const Case cases[] = {
        {"5 bytes", System(4, 5), NetDispatchResult::Dropped, true},
        {"6 bytes of kind 4: system packets need 12", System(4, 6), NetDispatchResult::Dropped, true},
        {"11 bytes of kind 1", System(1, 11), NetDispatchResult::Dropped, true},
        {"10-byte relay answer", System(5, 10), NetDispatchResult::RelayAnswer, false},
        {"11-byte relay answer", System(5, 11), NetDispatchResult::Dropped, true},
        {"11-byte relay notice", System(6, 11), NetDispatchResult::RelayNotice, false},
        {"12-byte relay notice", System(6, 12), NetDispatchResult::Dropped, true},
        {"discovery without a length test", System(9, 6), NetDispatchResult::Discovery, false},
        {"unknown kind", System(8, 20), NetDispatchResult::Dropped, true},
        {"kind 0", System(0, 20), NetDispatchResult::Dropped, true},
        {"data for id 0xFFFF", Data(0xFFFF, 40), NetDispatchResult::Dropped, true},
        {"data for id = slot count", Data(4, 40), NetDispatchResult::Dropped, true},
        {"data for a free slot", Data(1, 40), NetDispatchResult::DataNotConnected, false},
        {"data for a connected slot", Data(3, 40), NetDispatchResult::DataPacket, false},
        {"kind 1 naming a free receiver slot", System(1, 19, 1, 0xAB, 0xCD, 7, 1), NetDispatchResult::Ignored, false},
        {"kind 1 naming a receiver beyond the slots", System(1, 19, 1, 0xAB, 0xCD, 7, 4), NetDispatchResult::Dropped,
         true},
        {"kind 4 with another peer's token", System(4, 27, 1, 0xAB, 0xCE, 7, 2), NetDispatchResult::Dropped, true},
        {"kind 4 with the known token", System(4, 27, 1, 0xAB, 0xCD, 7, 2), NetDispatchResult::Ping, false},
        {"kind 1", System(1, 19), NetDispatchResult::ConnectRequest, false},
        {"kind 2", System(2, 31), NetDispatchResult::ConnectRequest, false},
        {"kind 3", System(3, 16), NetDispatchResult::Disconnect, false},
        {"kind 4", System(4, 27), NetDispatchResult::Ping, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        reports.Clear();
        // Dispatch may queue a packet but must not change a slot's state. The sum covers the free
        // slot 1 and the connecting slot 2.
        const uint32_t statesBefore = fixture.slots[1].state.load() + fixture.slots[2].state.load();
        EXPECT_EQ(fixture.Feed(test.bytes), test.result);
        EXPECT_EQ(reports.Count(), test.logged ? 1u : 0u);
        EXPECT_EQ(fixture.slots[1].state.load() + fixture.slots[2].state.load(), statesBefore);
        // Packets with these three results keep their buffer after Feed returns; for the others
        // only the single reference remains.
        const bool queued = test.result == NetDispatchResult::ConnectRequest ||
                            test.result == NetDispatchResult::Disconnect || test.result == NetDispatchResult::Ping;
        EXPECT_EQ(fixture.lastReferences, queued ? 2 : 1) << "a queued packet holds one more reference";
    }
    EXPECT_EQ(recorded.relayAnswers, 1);
    EXPECT_EQ(recorded.relayNotices, 1);
    EXPECT_EQ(recorded.discoveries, 1);
    EXPECT_EQ(recorded.dataPackets, 1);
    EXPECT_EQ(fixture.engine.QueuedConnectRequests(), 2u);
    EXPECT_EQ(fixture.engine.QueuedDisconnects(), 1u);
    EXPECT_EQ(fixture.engine.QueuedPings(), 2u);

    // The queued packets hold their header fields in host order; the token bytes as they came.
    const NetPacketBuffer* ping = fixture.engine.QueuedPing(1);
    // Entry 1 is the second queued ping, from the plain kind 4 case; the first is the one with
    // slot 2's token.
    const uint8_t* data = ping->Data();
    EXPECT_EQ(NetPacket::ReadHost16(data + NetPacket::SequenceOffset), 0x1234);
    EXPECT_EQ(NetPacket::ReadHost16(data + NetPacket::SenderIdOffset), 0x0102);
    EXPECT_EQ(NetPacket::ReadHost16(data + NetPacket::ReceiverIdOffset), 0);
    EXPECT_EQ(data[NetPacket::TokenOffset], 0xAB);
    EXPECT_EQ(data[NetPacket::TokenOffset + 1], 0xCD);

    // The connect request handler runs here and not during dispatch, once for each of the two
    // queued requests.
    fixture.engine.ProcessReceiveLists();
    EXPECT_EQ(recorded.connectRequests, 2);
    EXPECT_EQ(fixture.engine.QueuedConnectRequests() + fixture.engine.QueuedDisconnects() + fixture.engine.QueuedPings(),
              0u);
}

TEST(NetHostEngineDispatch, AFloodOfConnectRequestsKeepsTheListBound)
{
    ReportCapture reports;
    NetTestEngine fixture(4);
    const std::vector<uint8_t> request = System(1, 19);
    uint32_t full = 0;
    // Requests past the bound return ListFull and are counted as overflows, so the queued and the
    // refused ones add up to 10000.
    for (int i = 0; i < 10000; ++i)
        full += fixture.Feed(request) == NetDispatchResult::ListFull ? 1 : 0;
    EXPECT_EQ(fixture.engine.QueuedConnectRequests(), NetHostEngine::MaxConnectRequests);
    EXPECT_EQ(full, 10000u - NetHostEngine::MaxConnectRequests);
    EXPECT_EQ(fixture.engine.ListOverflows(), full);
    EXPECT_EQ(reports.Count(), 0u) << "a flood is not logged line by line";
    for (int i = 0; i < 300; ++i)
        fixture.Feed(System(4, 27));
    EXPECT_EQ(fixture.engine.QueuedPings(), NetHostEngine::MaxPings);
    fixture.engine.ProcessReceiveLists();
    // Emptying the lists makes room again, so a full list refuses requests only until the next
    // processing.
    EXPECT_EQ(fixture.Feed(request), NetDispatchResult::ConnectRequest);
}

TEST(NetHostEngineDispatch, TruncatedSystemPacketsAreDropped)
{
    ReportCapture reports;
    NetTestEngine fixture(4);
    // Kind 4 with 27 bytes is a valid ping in the table above; here the truncated flag alone turns
    // the same packet into a drop.
    for (uint8_t kind : {1, 3, 4, 5, 9}) {
        SCOPED_TRACE(kind);
        reports.Clear();
        EXPECT_EQ(fixture.Feed(System(kind, 27), true), NetDispatchResult::Dropped);
        EXPECT_EQ(reports.CountContaining({"longer than"}), 1u);
    }
    // A truncated data packet for a slot without a connection is dropped like any other.
    EXPECT_EQ(fixture.Feed(Data(1, 40), true), NetDispatchResult::DataNotConnected);
}

namespace {

// A bound loopback socket for the engine and a sender socket aimed at it.
class LoopbackPair {
public:
    explicit LoopbackPair(NetHostEngine& engine)
    {
        EXPECT_TRUE(engine.OpenSocket("127.0.0.1", 0));
        // Port 0 lets the system choose a free port, so the real one has to be read back before
        // the sender can aim at it.
        port = GetSocketLocalPort(engine.Socket()->handle);
        sender = socket(AF_INET, SOCK_DGRAM, 0);
        target.sin_family = AF_INET;
        target.sin_port = htons(port);
        target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~LoopbackPair() { close(sender); }
    void Send(const std::vector<uint8_t>& bytes)
    {
        ASSERT_EQ(sendto(sender, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&target),
                         sizeof(target)),
                  static_cast<ssize_t>(bytes.size()));
    }

    uint16_t port = 0;
    int sender = -1;
    sockaddr_in target{};
};

}  // namespace

TEST(NetHostEngineReceive, ReadsAtMostTheBudgetPerTick)
{
    ReportCapture reports;
    NetTestEngine fixture(4);
    LoopbackPair pair(fixture.engine);
    // Pings naming a free slot: read, dispatched and ignored. The loopback socket's default
    // receive buffer holds a few hundred of them.
    const std::vector<uint8_t> ping = System(4, 27, 1, 0xAB, 0xCD, 7, 1);
    for (int i = 0; i < 100; ++i)
        pair.Send(ping);
    // Tick lowers the budget by one for each datagram read, even when dispatch then ignores it. Of
    // the 100 pings the first tick reads 64, the second reads the other 36 and leaves 28, and the
    // third finds none.
    uint32_t budget = 64;
    fixture.engine.Tick(budget);
    EXPECT_EQ(budget, 0u);
    budget = 64;
    fixture.engine.Tick(budget);
    EXPECT_EQ(budget, 64u - 36u);
    budget = 64;
    fixture.engine.Tick(budget);
    EXPECT_EQ(budget, 64u) << "nothing left";
    EXPECT_EQ(reports.Count(), 0u);
}

TEST(NetHostEngineReceive, OversizedDatagramsAreSeenAsTruncated)
{
    ReportCapture reports;
    NetTestEngine fixture(4);
    LoopbackPair pair(fixture.engine);
    Recorded recorded;
    InstallRecorders(fixture.engine, recorded);
    fixture.slots[3].SetState(NetSlotState::Connected);
    bool sawTruncated = false;
    fixture.engine.Handlers().context = &sawTruncated;
    // A truncated data packet is not dropped by dispatch when its slot is connected: the handler
    // gets it with the truncated flag set and usedLength capped at the buffer size.
    fixture.engine.Handlers().dataPacket = [](void* context, NetHostEngine&, uint16_t, NetPacketBuffer& packet,
                                              bool truncated) {
        *static_cast<bool*>(context) = truncated;
        EXPECT_EQ(packet.usedLength, NetTestEngine::MaxPacket);
    };
    // A long connect request would read as a valid shorter one without the truncation check.
    pair.Send(System(1, NetTestEngine::MaxPacket + 40));
    // One byte over is the smallest datagram that gets cut off.
    pair.Send(Data(3, NetTestEngine::MaxPacket + 1));
    uint32_t budget = 16;
    fixture.engine.Tick(budget);
    EXPECT_EQ(budget, 14u);
    // The one report is for the connect request; the data packet is left to its handler and not
    // logged.
    EXPECT_EQ(reports.CountContaining({"longer than"}), 1u);
    EXPECT_EQ(fixture.engine.QueuedConnectRequests(), 0u);
    EXPECT_TRUE(sawTruncated);
}

TEST(NetHostEngineReceive, ADatagramWithoutAFreeBufferIsReadAndLost)
{
    ReportCapture reports;
    // The pool's limit is 0 and one record is posted: no acquire with limit succeeds.
    NetTestEngine fixture(4, 0);
    // Acquire without a limit still succeeds although the pool's limit is 0. The record is posted
    // now and taken back at the end of the test.
    void* posted = fixture.pool.Acquire();
    ASSERT_TRUE(fixture.pool.Post(posted));
    LoopbackPair pair(fixture.engine);
    pair.Send(System(4, 27));
    pair.Send(System(4, 27));
    uint32_t budget = 16;
    fixture.engine.Tick(budget);
    // Both datagrams are charged to the budget although no buffer was free: they are taken off the
    // socket and discarded, so they cannot hold up later ones.
    EXPECT_EQ(budget, 14u);
    EXPECT_EQ(fixture.engine.QueuedPings(), 0u);
    EXPECT_EQ(reports.CountContaining({"discarded"}), 2u);
    void* taken = nullptr;
    ASSERT_TRUE(fixture.pool.TakePosted(taken));
    fixture.pool.Release(taken, NetPoolSide::Owner);
}
