// Connections between two hosts through the fake relay on 127.0.0.1: the relay connect of a
// slot, the relay's answer naming the routing slots, the handshake and messages through the
// relay with the routing prefix on every packet, refusals and silence, and pacing.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "modules/network/transport/net_channel_kind.h"
#include "modules/network/transport/net_packet.h"
#include "modules/network/transport/net_relay.h"
#include "tests/modules/network/support/net_fake_relay.h"
#include "tests/modules/network/transport/net_loopback_fixture.h"

namespace {

using namespace NetLoopback;

// Drives two hosts, a and b, whose packets to each other pass through a fake relay that the test
// pumps once per millisecond of the hand-moved clock. A test opens a slot on a with
// ConnectThroughRelay, then plays the relay's answer itself, usually through Establish, after
// which the two hosts complete their handshake over the relay. Establish and DataOf both wait by
// calling Run, which empties the transport's event queue for both hosts. An event that a caller of
// Run doesn't keep is therefore gone.
constexpr uint32_t NetworkLow = 0x01020304;
constexpr uint32_t NetworkHigh = 0x0A0B0C0D;
constexpr uint16_t SlotOfA = 3;  // the relay slots the relay gives the two ends
constexpr uint16_t SlotOfB = 7;
constexpr uint32_t RelayConnectInterval = 40;  // ms
constexpr uint8_t ConnectAttempts = 4;

// Host a opens each connection and b is the end it reaches. Both use the same channels: 0 is
// reliable and 1 is unreliable.
class NetRelayPeer : public Fixture {
protected:
    void SetUp() override
    {
        // The base has to run first, since AddHost needs its transport and the fake clock.
        Fixture::SetUp();
        NetConnectionConfig config = QuickConfig({static_cast<uint8_t>(NetChannelKindId::Reliable),
                                                  static_cast<uint8_t>(NetChannelKindId::Unreliable)});
        config.relayConnectInterval = RelayConnectInterval;
        config.maxConnectAttempts = ConnectAttempts;
        a = AddHost(config);
        b = AddHost(config);
        // The ports are read back from the open sockets, so the routes can be set only after both
        // hosts exist.
        relay.Route(SlotOfA, PortOf(a));
        relay.Route(SlotOfB, PortOf(b));
    }
    int32_t ConnectThroughRelay(uint32_t bandwidth = 0, float factor = 1.0f, NetError* error = nullptr)
    {
        NetError local = NetError::Ok;
        // Returns the slot on a, which the tests take as failed when it is 0. The 5 comes back in
        // the relay connect packet at offset 23. A bandwidth of 0 leaves the slot unpaced.
        return transport->ConnectRelayPeer(a, "127.0.0.1", relay.port, 0, SlotOfB, NetworkLow, NetworkHigh, 11, 12,
                                           5, bandwidth, factor, error != nullptr ? error : &local);
    }
    // Advances ms, the relay forwarding what arrives; every event seen meanwhile.
    std::vector<Event> Run(uint32_t ms)
    {
        std::vector<Event> events;
        for (uint32_t i = 0; i < ms; ++i) {
            Advance(1);
            // The pump comes after the hosts' rounds, so it picks up what they have just sent, and
            // a host reads a forwarded packet in the next millisecond. The clock has already moved
            // on, so a packet is stamped one millisecond later than the round that sent it.
            relay.Pump(fakeNow);
            for (Event& event : PollAll())
                events.push_back(std::move(event));
        }
        return events;
    }
    // The relay connects the slot; both connect events taken. The slot on b.
    int32_t Establish(int32_t slot)
    {
        // Gives the slot time to send its relay connect, so that the answer finds it waiting for
        // one.
        Run(2);
        relay.SendTo(PortOf(a), NetFakeRelay::Answer(0, static_cast<uint16_t>(slot), SlotOfA, SlotOfB));
        int32_t peerSlot = 0;
        uint32_t connects = 0;
        for (uint32_t i = 0; i < 500 && connects < 2; ++i) {
            for (const Event& event : Run(1)) {
                EXPECT_EQ(event.kind, NetEventKind::Connect);
                connects += event.kind == NetEventKind::Connect ? 1 : 0;
                // The slot number on b is b's own and need not equal the one on a, so it has to be
                // taken from b's event.
                if (event.kind == NetEventKind::Connect && event.host == b)
                    peerSlot = event.connection;
            }
        }
        EXPECT_EQ(connects, 2u);
        return peerSlot;
    }
    // Data events of host until count arrived or ms passed; other events are dropped.
    std::vector<Event> DataOf(int32_t host, size_t count, uint32_t ms)
    {
        // Data for the other host is dropped as well, so a test that sends both ways must wait for
        // one direction before it starts the other.
        std::vector<Event> data;
        for (uint32_t i = 0; i < ms && data.size() < count; ++i) {
            for (Event& event : Run(1)) {
                if (event.kind == NetEventKind::Data && event.host == host)
                    data.push_back(std::move(event));
            }
        }
        return data;
    }

    NetFakeRelay relay;
    int32_t a = -1;
    int32_t b = -1;
};

TEST_F(NetRelayPeer, AConnectionThroughTheRelayRoutesEveryPacketAndDeliversMessages)
{
    const int32_t slot = ConnectThroughRelay();
    ASSERT_NE(slot, 0);
    const int32_t peerSlot = Establish(slot);
    ASSERT_NE(peerSlot, 0);

    // The slot's relay connect names its ids and its own connection.
    const std::vector<const NetFakeRelay::Packet*> connects = relay.OfKind(5);
    ASSERT_GE(connects.size(), 1u);
    const std::vector<uint8_t>& connect = connects[0]->bytes;
    ASSERT_EQ(connect.size(), NetRelay::ConnectLength);
    // The low word 0x01020304 fills bytes 7 to 10 from its lowest byte, so 0x04 comes first. The
    // high word follows in bytes 11 to 14 and ends with its top byte, 0x0A. The two 16-bit fields
    // checked below are big-endian instead.
    EXPECT_EQ(connect[7], 0x04);  // network id low word, little-endian
    EXPECT_EQ(connect[14], 0x0A);
    EXPECT_EQ(NetPacket::ReadBig16(&connect[23]), 5u);
    EXPECT_EQ(NetPacket::ReadBig16(&connect[25]), static_cast<uint32_t>(slot));

    const std::vector<uint8_t> toB = Numbered(1, 300);
    const std::vector<uint8_t> toA = Numbered(2, 40);
    ASSERT_TRUE(Send(a, slot, 0, toB));
    const std::vector<Event> atB = DataOf(b, 1, 500);
    ASSERT_EQ(atB.size(), 1u);
    EXPECT_EQ(atB[0].bytes, toB);
    EXPECT_EQ(atB[0].connection, peerSlot);
    // The way back uses channel 1, so both the reliable and the unreliable kind are seen crossing
    // the relay.
    ASSERT_TRUE(Send(b, peerSlot, 1, toA));
    const std::vector<Event> atA = DataOf(a, 1, 500);
    ASSERT_EQ(atA.size(), 1u);
    EXPECT_EQ(atA[0].bytes, toA);

    // Every packet of either end after the relay's answer went to the relay with the prefix
    // {destination, sender}: the handshake (kind 2 naming both slots), pings and data.
    const std::vector<const NetFakeRelay::Packet*> fromA = relay.RoutedFrom(PortOf(a));
    const std::vector<const NetFakeRelay::Packet*> fromB = relay.RoutedFrom(PortOf(b));
    ASSERT_FALSE(fromA.empty());
    ASSERT_FALSE(fromB.empty());
    bool sawRequest = false;
    for (const NetFakeRelay::Packet* packet : fromA) {
        EXPECT_EQ(NetFakeRelay::DestinationOf(packet->bytes), SlotOfB);
        EXPECT_EQ(NetFakeRelay::SenderOf(packet->bytes), SlotOfA);
        // The routing prefix takes 4 bytes and the kind is byte 2 of the packet behind it, hence
        // index 6. The length is compared too, because a data packet could hold a 2 at the same
        // place.
        if (packet->bytes.size() == 4 + NetPacket::RelayConnectRequestLength && packet->bytes[6] == 2) {
            sawRequest = true;
            EXPECT_EQ(NetPacket::ReadBig16(&packet->bytes[4 + 19]), SlotOfB);
            EXPECT_EQ(NetPacket::ReadBig16(&packet->bytes[4 + 21]), SlotOfA);
        }
    }
    EXPECT_TRUE(sawRequest);
    for (const NetFakeRelay::Packet* packet : fromB) {
        EXPECT_EQ(NetFakeRelay::DestinationOf(packet->bytes), SlotOfA);
        EXPECT_EQ(NetFakeRelay::SenderOf(packet->bytes), SlotOfB);
    }
    // Nothing went straight from one host to the other.
    for (const NetFakeRelay::Packet& packet : relay.received)
        EXPECT_TRUE(NetFakeRelay::DestinationOf(packet.bytes) != 0 || packet.bytes[2] == 5);

    // Both ends name the relay network and the other end's relay slot.
    char text[64];
    int32_t port = 0;
    uint64_t network = 0;
    int32_t relaySlot = 0;
    NetError error = NetError::Ok;
    ASSERT_TRUE(transport->GetConnectionInfo(a, slot, text, sizeof(text), &port, &network, &relaySlot, &error));
    // The shift binds tighter than the or, which gives 0x0A0B0C0D01020304.
    EXPECT_EQ(network, uint64_t{NetworkHigh} << 32 | NetworkLow);
    EXPECT_EQ(relaySlot, SlotOfB);
    // The address is the relay's, as that is where the slot's datagrams go; the other end is told
    // apart by its relay slot.
    EXPECT_EQ(port, relay.port);
    // The test never gives b the network id, so b can know it only from what arrived through the
    // relay.
    ASSERT_TRUE(transport->GetConnectionInfo(b, peerSlot, text, sizeof(text), &port, &network, &relaySlot, &error));
    EXPECT_EQ(network, uint64_t{NetworkHigh} << 32 | NetworkLow);
    EXPECT_EQ(relaySlot, SlotOfA);

    // A disconnect goes through the relay too.
    ASSERT_TRUE(transport->Disconnect(a, slot, &error));
    // The wait of 200 ms is far below the disconnect timeout of 2000 ms, so the event must come
    // from a's disconnect and not from silence.
    bool peerSawIt = false;
    for (uint32_t i = 0; i < 200 && !peerSawIt; ++i) {
        for (const Event& event : Run(1))
            peerSawIt = peerSawIt || (event.kind == NetEventKind::Disconnect && event.host == b);
    }
    EXPECT_TRUE(peerSawIt);
}

// The test never calls SendTo, so the relay only records what reaches it.
TEST_F(NetRelayPeer, ASilentRelayEndsTheSlotAfterItsAttempts)
{
    const int32_t slot = ConnectThroughRelay();
    ASSERT_NE(slot, 0);
    const uint32_t start = fakeNow;
    Event end;
    // Waits at most 40 * (4 + 2) = 240 ms and stops in the first millisecond that brings an event.
    for (uint32_t i = 0; i < RelayConnectInterval * (ConnectAttempts + 2) && end.kind == NetEventKind::Nothing; ++i) {
        for (const Event& event : Run(1))
            end = event;
    }
    EXPECT_EQ(end.kind, NetEventKind::Disconnect);
    EXPECT_EQ(end.connection, slot);
    EXPECT_EQ(end.error, NetError::Timeout);
    const std::vector<const NetFakeRelay::Packet*> connects = relay.OfKind(5);
    // Four attempts give three packets, the same relation as for a host's registration.
    ASSERT_EQ(connects.size(), ConnectAttempts - 1u);
    EXPECT_LE(connects[0]->at - start, 2u);
    for (size_t i = 1; i < connects.size(); ++i) {
        // With an interval of 40 ms the gap may be 40 to 42 ms, which leaves room for the 1 ms
        // update step and the strict time comparison.
        EXPECT_GE(connects[i]->at - connects[i - 1]->at, RelayConnectInterval) << i;
        EXPECT_LE(connects[i]->at - connects[i - 1]->at, RelayConnectInterval + 2) << i;
    }
}

TEST_F(NetRelayPeer, TheSlotTakesAnswersOnlyFromItsRelay)
{
    struct Case {
        const char* name;
        uint8_t status;
        bool fromStranger;
        NetSlotState after;
    };
    const Case cases[] = {
        {"a stranger's answer is dropped", 0, true, NetSlotState::Connecting},
        {"a refusal closes the slot", 9, false, NetSlotState::Disconnected},
    };
    for (const Case& test : cases) {
        const int32_t slot = ConnectThroughRelay();
        ASSERT_NE(slot, 0) << test.name;
        Run(2);
        NetFakeRelay stranger;
        // The stranger has a socket of its own and sends an otherwise valid answer, so nothing but
        // the sender's address can tell the two apart.
        const NetFakeRelay& sender = test.fromStranger ? stranger : relay;
        sender.SendTo(PortOf(a), NetFakeRelay::Answer(test.status, static_cast<uint16_t>(slot), SlotOfA, SlotOfB));
        std::vector<Event> events = Run(3);
        // A closed slot may already be free again once Run has taken its event, so Free is counted
        // as Disconnected.
        EXPECT_EQ(transport->Host(a)->Slot(slot).State() == NetSlotState::Free ? NetSlotState::Disconnected
                                                                               : transport->Host(a)->Slot(slot).State(),
                  test.after)
            << test.name;
        EXPECT_EQ(Connection(a, slot).relayMode,
                  test.fromStranger ? NetRelayMode::Waiting : NetRelayMode::Direct)
            << test.name;
        if (!test.fromStranger) {
            ASSERT_EQ(events.size(), 1u) << test.name;
            EXPECT_EQ(events[0].kind, NetEventKind::Disconnect) << test.name;
            // A refusal ends the slot with Ok, while a silent relay ends it with Timeout.
            EXPECT_EQ(events[0].error, NetError::Ok) << test.name;
        } else {
            EXPECT_TRUE(events.empty()) << test.name;
            NetError error = NetError::Ok;
            // A connecting slot is not connected: it cannot be disconnected, only waited out.
            EXPECT_FALSE(transport->Disconnect(a, slot, &error));
            // Gives the connecting slot 40 * 5 = 200 ms to use up its attempts and drops its
            // closing event, which would otherwise be counted among those of the next case.
            Run(RelayConnectInterval * (ConnectAttempts + 1));
        }
    }
}

TEST_F(NetRelayPeer, ABandwidthPacesTheSlotWhileZeroLeavesItUnpaced)
{
    struct Case {
        const char* name;
        uint32_t bandwidth;  // bytes per second
    };
    for (const Case& test : {Case{"unpaced", 0}, Case{"2000 bytes per second", 2000}}) {
        const int32_t slot = ConnectThroughRelay(test.bandwidth, 0.5f);
        ASSERT_NE(slot, 0) << test.name;
        const int32_t peerSlot = Establish(slot);
        ASSERT_NE(peerSlot, 0) << test.name;
        // The relay keeps its packets across both cases, so the window check below has to start
        // behind the earlier case and this handshake.
        const size_t routedBefore = relay.RoutedFrom(PortOf(a)).size();
        const uint32_t start = fakeNow;
        constexpr uint32_t Messages = 16;
        for (uint32_t i = 0; i < Messages; ++i)
            ASSERT_TRUE(Send(a, slot, 0, Numbered(i, 400))) << test.name;
        const std::vector<Event> arrived = DataOf(b, Messages, 6000);
        ASSERT_EQ(arrived.size(), Messages) << test.name;
        for (uint32_t i = 0; i < Messages; ++i)
            EXPECT_EQ(IndexOf(arrived[i].bytes), i) << test.name;
        // Unsigned subtraction stays right although the clock wraps to 0 after 256 ms of the test.
        const uint32_t took = fakeNow - start;
        if (test.bandwidth == 0) {
            EXPECT_LT(took, 100u) << test.name;
        } else {
            // 6400 bytes at 2000 per second behind a bucket of one second's bytes (the factor
            // is raised to its minimum): at least 2 s.
            EXPECT_GE(took, 2000u) << test.name;
            // Within any second, the data sent stays within the bucket and its refill.
            const std::vector<const NetFakeRelay::Packet*> routed = relay.RoutedFrom(PortOf(a));
            for (size_t first = routedBefore; first < routed.size(); ++first) {
                uint32_t bytes = 0;
                for (size_t i = first; i < routed.size() && routed[i]->at - routed[first]->at < 1000; ++i)
                    bytes += routed[i]->bytes.size() > 100 ? static_cast<uint32_t>(routed[i]->bytes.size()) : 0u;
                // A one-second window may hold a full bucket of 2000 bytes and a refill of 2000;
                // the further 600 leave room for headers and rounding, 4600 in total.
                EXPECT_LE(bytes, 2 * test.bandwidth + 600) << test.name << " from packet " << first;
            }
        }
        NetError error = NetError::Ok;
        ASSERT_TRUE(transport->Disconnect(a, slot, &error));
        // Takes the events of this disconnect, because Establish in the next case accepts nothing
        // but connect events.
        Run(200);
    }
}

}  // namespace
