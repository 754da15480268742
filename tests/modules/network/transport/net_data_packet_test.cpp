// The worker's reading of data packets, fed by hand to a host without a socket: how each
// channel kind turns messages into events, and how a packet that breaks the layout ends its
// connection with error 5.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "modules/network/transport/net_channel.h"
#include "modules/network/transport/net_channel_kind.h"
#include "modules/network/transport/net_clock.h"
#include "modules/network/transport/net_connection.h"
#include "modules/network/transport/net_host.h"
#include "modules/network/transport/net_host_engine.h"
#include "modules/network/transport/net_packet.h"
#include "modules/network/transport/net_pool.h"
#include "tests/support/report_capture.h"

namespace {

constexpr uint16_t MaxPacket = 1500;
constexpr uint8_t TokenHigh = 0x12;
constexpr uint8_t TokenLow = 0x35;

// The values are channel indexes and have to follow the order in which MakeConfig adds the kinds,
// because Packet looks up a message's layout by index. The configured channels are 0 to 4, so the
// index 7 used in one of the layout cases lies beyond the count.
enum Channel : uint8_t { Reliable = 0, ReliableSequenced, StateUpdate, UnreliableSequenced, ReliableFragmented };

// One message as the wire holds it: channel, length, then the kind's fields and the payload.
struct Message {
    uint8_t channel;
    std::vector<uint8_t> payload;
    uint16_t reliable = 0;
    uint8_t sequence = 0;                         // sequenced and state-update kinds
    uint8_t fragment[3] = {0, 0, 0};              // id, index, count
    bool combined = false;
    // A value of 0 or more is written in place of the real length, while -1 keeps the computed
    // one.
    int32_t lengthOverride = -1;                  // a lying length field
};

// Packet lays out the bytes, Feed hands them to the engine's dispatch and ReceiveAll drains the
// resulting events from the host, all as plain calls in the test's own thread. Slot 1 is put into
// the connected state by hand, so no handshake takes place.
class DataPacketHost : public testing::Test {
protected:
    DataPacketHost()
        : pool(sizeof(NetPacketBuffer) + MaxPacket, 1024), config(MakeConfig()), topology(config, 2),
          host(std::make_unique<NetHost>(topology, NetHostPools{pool, pool, pool}))
    {
        host->hostId = 0;
        NetConnectionSlot& slot = host->Slot(1);
        slot.SetState(NetSlotState::ConnectedReported);
        NetConnection& connection = host->Engine().Connection(1);
        connection.peerToken[0] = TokenHigh;
        connection.peerToken[1] = TokenLow;
        connection.peerTokenKnown = true;
        // Has to agree with the fixture's sequence member, also 100. Packet increments before it
        // writes, so the first packet carries 101, one past the start.
        connection.packetTracker.Start(100);
    }

    static NetConnectionConfig MakeConfig()
    {
        NetConnectionConfig config;
        for (NetChannelKindId kind : {NetChannelKindId::Reliable, NetChannelKindId::ReliableSequenced,
                                      NetChannelKindId::StateUpdate, NetChannelKindId::UnreliableSequenced,
                                      NetChannelKindId::ReliableFragmented})
            config.AddChannel(static_cast<uint8_t>(kind));
        return config;
    }

    // A data packet of ack mode 1 for slot 1 with the next packet sequence.
    std::vector<uint8_t> Packet(const std::vector<Message>& messages)
    {
        // Twelve header bytes: connection id 1 in bytes 0 and 1, packet sequence in 2 and 3, token
        // in 4 and 5. The other six stay zero.
        std::vector<uint8_t> bytes(12, 0);
        NetPacket::WriteBig16(&bytes[0], 1);
        NetPacket::WriteBig16(&bytes[2], ++sequence);
        bytes[4] = TokenHigh;
        bytes[5] = TokenLow;
        for (const Message& message : messages) {
            const NetChannelKind& kind = LookUpChannelKind(config.GetChannel(message.channel));
            const size_t start = bytes.size();
            bytes.resize(start + kind.headerSize);
            bytes[start] = message.channel;
            const uint32_t total = message.lengthOverride >= 0 ? static_cast<uint32_t>(message.lengthOverride)
                                                               : kind.headerSize + message.payload.size();
            // The length counts the kind's header as well as the payload, and bit 15 marks a
            // combined message. With the override 0x7FFF and the mark set, the field becomes
            // 0xFFFF, which is a length of 32767 without the bit.
            NetPacket::WriteBig16(&bytes[start + 1], static_cast<uint16_t>(total | (message.combined ? 0x8000 : 0)));
            size_t at = start + 3;
            if (kind.flags & NetChannelFlag::Reliable) {
                NetPacket::WriteBig16(&bytes[at], message.reliable);
                at += 2;
            }
            // Fragmented is tested first, so such a kind gets the id, index and count triple and
            // no sequence byte, even if another of its flags is set.
            if (kind.flags & NetChannelFlag::Fragmented)
                std::memcpy(&bytes[at], message.fragment, 3);
            else if (kind.flags & (NetChannelFlag::Sequenced | NetChannelFlag::StateUpdate))
                bytes[at] = message.sequence;
            bytes.insert(bytes.end(), message.payload.begin(), message.payload.end());
        }
        return bytes;
    }

    // Through the dispatch in a pool buffer, as the reader hands it.
    void Feed(const std::vector<uint8_t>& bytes)
    {
        // This function holds one reference to the buffer and drops it with the Release at the
        // end. A part of the engine that needs the bytes after Dispatch returns has to hold a
        // reference of its own.
        NetPacketBuffer* buffer = pool.AcquireCounted(MaxPacket);
        ASSERT_NE(buffer, nullptr);
        std::memcpy(buffer->Data(), bytes.data(), bytes.size());
        buffer->usedLength = static_cast<uint16_t>(bytes.size());
        host->Engine().Dispatch(*buffer, false);
        buffer->Release(NetPoolSide::Owner);
    }

    struct Received {
        NetEventKind kind;
        int32_t channel;
        NetError error;
        std::vector<uint8_t> bytes;
    };
    std::vector<Received> ReceiveAll()
    {
        std::vector<Received> events;
        while (true) {
            int32_t connection = 0, channel = 0, size = 0;
            NetError error = NetError::Ok;
            uint8_t bytes[70000];
            const NetEventKind kind = host->Receive(&connection, &channel, bytes, sizeof(bytes), &size, &error);
            if (kind == NetEventKind::Nothing)
                return events;
            events.push_back({kind, channel, error, std::vector<uint8_t>(bytes, bytes + (kind == NetEventKind::Data ? size : 0))});
        }
    }
    NetConnection& Connection() { return host->Engine().Connection(1); }

    ReportCapture reports;
    NetPool pool;
    NetConnectionConfig config;
    NetTopology topology;
    // Declared after the pool and the topology it is built from, so it is constructed after them
    // and destroyed before them. The layout test replaces it for each case.
    std::unique_ptr<NetHost> host;
    uint16_t sequence = 100;
};

std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> values)
{
    return std::vector<uint8_t>(values);
}

TEST_F(DataPacketHost, ReliableSequencedParksUpTo65AheadAndRefusesFurtherUnacknowledged)
{
    // The next expected channel sequence is 1. 67 is 66 ahead: refused and left unacknowledged,
    // so the sender will offer its reliable number 1 again.
    Feed(Packet({{ReliableSequenced, Bytes({67}), 1, 67}}));
    EXPECT_TRUE(ReceiveAll().empty());
    // Accept serves as a probe: Accepted means that number 1 is still unrecorded in the window.
    // The probe itself must not record it, since the next packet uses reliable number 1 again and
    // has to be taken for the test to go on.
    EXPECT_EQ(Connection().receiveWindow.Accept(1, false), NetReliableVerdict::Accepted) << "not acknowledged";
    // 66 is 65 ahead: parked and acknowledged.
    Feed(Packet({{ReliableSequenced, Bytes({66}), 1, 66}}));
    EXPECT_EQ(Connection().receiveWindow.Accept(1, false), NetReliableVerdict::Duplicate);
    for (uint16_t s = 2; s <= 65; ++s)
        Feed(Packet({{ReliableSequenced, Bytes({static_cast<uint8_t>(s)}), s, static_cast<uint8_t>(s)}}));
    EXPECT_TRUE(ReceiveAll().empty()) << "all wait for channel sequence 1";
    // Channel sequence 1 closes the gap and releases the whole parked run: 1 itself, the 64
    // messages from the loop and the 66 parked first make 66 events.
    Feed(Packet({{ReliableSequenced, Bytes({1}), 66, 1}}));
    const std::vector<Received> events = ReceiveAll();
    ASSERT_EQ(events.size(), 66u);
    for (uint32_t i = 0; i < events.size(); ++i)
        EXPECT_EQ(events[i].bytes, Bytes({static_cast<uint8_t>(i + 1)}));
}

// No event is taken until all six packets are in. Update 1 is therefore still waiting when update
// 2 arrives and gives way to it, while the sequenced channel keeps 5 and 6 as separate events.
TEST_F(DataPacketHost, StateUpdatesDeliverOnlyTheNewestAndSequencedDropsOlder)
{
    Feed(Packet({{StateUpdate, Bytes({1}), 0, 1}}));
    Feed(Packet({{StateUpdate, Bytes({2}), 0, 2}}));
    Feed(Packet({{StateUpdate, Bytes({9}), 0, 1}}));  // older than 2: dropped
    Feed(Packet({{UnreliableSequenced, Bytes({5}), 0, 5}}));
    Feed(Packet({{UnreliableSequenced, Bytes({4}), 0, 4}}));  // older: dropped
    Feed(Packet({{UnreliableSequenced, Bytes({6}), 0, 6}}));
    const std::vector<Received> events = ReceiveAll();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].channel, StateUpdate);
    EXPECT_EQ(events[0].bytes, Bytes({2}));
    EXPECT_EQ(events[1].bytes, Bytes({5}));
    EXPECT_EQ(events[2].bytes, Bytes({6}));
}

// The prefixes split the payload into runs: 2 takes 'h' and 'i', 0 takes nothing but still yields
// an event, and 3 takes 'a', 'b' and 'c'.
TEST_F(DataPacketHost, CombinedMessageDeliversItsSubMessagesOneByOne)
{
    // maxCombinedSize 100: one-byte prefixes.
    Feed(Packet({{Reliable, Bytes({2, 'h', 'i', 0, 3, 'a', 'b', 'c'}), 1, 0, {}, true}}));
    const std::vector<Received> events = ReceiveAll();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].bytes, Bytes({'h', 'i'}));
    EXPECT_TRUE(events[1].bytes.empty());
    EXPECT_EQ(events[2].bytes, Bytes({'a', 'b', 'c'}));
}

TEST_F(DataPacketHost, ReliableFragmentsAreTakenOnlyInMessageOrder)
{
    // Message 2 before message 1 is refused (and stays unacknowledged); 1 then 2 assemble.
    Feed(Packet({{ReliableFragmented, Bytes({'x'}), 3, 0, {2, 0, 1}}}));
    EXPECT_TRUE(ReceiveAll().empty());
    Feed(Packet({{ReliableFragmented, Bytes({'b'}), 2, 0, {1, 1, 2}}}));
    Feed(Packet({{ReliableFragmented, Bytes({'a'}), 1, 0, {1, 0, 2}}}));
    // Carries the same reliable number 3 as the refused packet, and would be dropped as a
    // duplicate had the refusal recorded that number.
    Feed(Packet({{ReliableFragmented, Bytes({'x'}), 3, 0, {2, 0, 1}}}));
    const std::vector<Received> events = ReceiveAll();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].bytes, Bytes({'a', 'b'}));
    EXPECT_EQ(events[1].bytes, Bytes({'x'}));
}

// Every packet here breaks the layout: the connection ends with error 5 and nothing of the
// bad message is delivered.
TEST_F(DataPacketHost, PacketsThatBreakTheLayoutEndTheConnectionWithError5)
{
    struct Case {
        const char* name;
        std::vector<Message> messages;
        std::vector<uint8_t> trailing;
    };
    // Several cases sit right at a limit: index 2 with count 2, and count 129, are the first
    // values out of range. The prefix 5 has just two bytes behind it.
    const std::vector<Case> cases = {
        {"channel beyond the count", {{7, Bytes({1}), 1}}, {}},
        {"length beyond the bytes left", {{Reliable, Bytes({1, 2}), 1, 0, {}, false, 40}}, {}},
        {"combined length beyond the bytes left", {{Reliable, Bytes({1, 9}), 1, 0, {}, true, 0x7FFF}}, {}},
        {"combined prefix beyond its run", {{Reliable, Bytes({5, 'a', 'b'}), 1, 0, {}, true}}, {}},
        {"combined on a sequenced channel", {{ReliableSequenced, Bytes({1, 'a'}), 1, 1, {}, true}}, {}},
        {"length below the header", {{Reliable, Bytes({1}), 1, 0, {}, false, 2}}, {}},
        {"two bytes after the last message", {{Reliable, Bytes({1}), 1}}, {0, 0}},
        {"fragment count 0", {{ReliableFragmented, Bytes({1}), 1, 0, {1, 0, 0}}}, {}},
        {"fragment index not below the count", {{ReliableFragmented, Bytes({1}), 1, 0, {1, 2, 2}}}, {}},
        {"fragment count above 128", {{ReliableFragmented, Bytes({1}), 1, 0, {1, 0, 129}}}, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The previous case ended the connection and freed its slot, so each case gets a new host
        // with slot 1 set up as in the constructor.
        host = std::make_unique<NetHost>(topology, NetHostPools{pool, pool, pool});
        host->hostId = 0;
        host->Slot(1).SetState(NetSlotState::ConnectedReported);
        Connection().peerToken[0] = TokenHigh;
        Connection().peerToken[1] = TokenLow;
        Connection().peerTokenKnown = true;
        // The packet sequence runs on across cases, unlike the host. Starting the tracker at its
        // current value keeps the next packet one ahead: the first case starts at 100 and sends
        // 101, the second starts at 101 and sends 102.
        Connection().packetTracker.Start(sequence);
        std::vector<uint8_t> bytes = Packet(test.messages);
        bytes.insert(bytes.end(), test.trailing.begin(), test.trailing.end());
        Feed(bytes);
        const std::vector<Received> events = ReceiveAll();
        // A whole message before the bad bytes was already delivered.
        ASSERT_EQ(events.size(), test.trailing.empty() ? 1u : 2u);
        EXPECT_EQ(events.back().kind, NetEventKind::Disconnect);
        EXPECT_EQ(events.back().error, NetError::BadMessage);
        EXPECT_EQ(host->Slot(1).State(), NetSlotState::Free);
    }
}

TEST_F(DataPacketHost, PacketsOfAnotherTokenOrRepeatedAreIgnored)
{
    std::vector<uint8_t> bytes = Packet({{Reliable, Bytes({1}), 1}});
    Feed(bytes);
    Feed(bytes);  // the same packet sequence again: a duplicate
    bytes = Packet({{Reliable, Bytes({2}), 2}});
    // Turns the token byte 0x35 into 0x34. The packet has a new packet sequence and a new reliable
    // number, so the token is the only reason left to ignore it.
    bytes[5] ^= 1;
    Feed(bytes);
    const std::vector<Received> events = ReceiveAll();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].bytes, Bytes({1}));
    EXPECT_EQ(host->Slot(1).State(), NetSlotState::ConnectedReported);
}

}  // namespace
