// Messages between transport hosts on 127.0.0.1: the send checks, windows, state updates,
// combining, shared messages, and delivery through a deterministic bad network.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <thread>
#include <vector>

#include "core/memory/allocator_base.h"
#include "core/memory/memory_manager.h"
#include "modules/network/transport/net_channel.h"
#include "modules/network/transport/net_channel_kind.h"
#include "modules/network/transport/net_packet.h"
#include "tests/modules/network/support/net_lossy_filter.h"
#include "tests/modules/network/transport/net_loopback_fixture.h"

namespace {

using namespace NetLoopback;

constexpr uint8_t KindOf(NetChannelKindId kind)
{
    return static_cast<uint8_t>(kind);
}

// The messages of a data packet sent with ack mode mode, as channel id, length field and bytes.
struct WireMessage {
    uint8_t channel;
    // The low 15 bits hold the message's total length with its own header, and the top bit marks a
    // combined message.
    uint16_t field;
    std::vector<uint8_t> bytes;
};
// Walks the messages by their length fields, starting after the packet header. With a 12-byte
// header and messages of 25 and 18 bytes, it reads at 12 and 37 and ends at 55. A packet whose
// first two bytes are zero isn't a data packet and yields an empty list.
std::vector<WireMessage> MessagesOf(const uint8_t* bytes, uint32_t length, uint32_t headerSize)
{
    std::vector<WireMessage> messages;
    if (length < headerSize || (bytes[0] == 0 && bytes[1] == 0))
        return messages;
    // Three bytes must remain, since the channel id and the length field are read before the total
    // is known.
    for (uint32_t at = headerSize; at + 3 <= length;) {
        const uint16_t field = NetPacket::ReadBig16(bytes + at + 1);
        const uint32_t total = field & 0x7FFF;
        // A total below 3 can't cover its own header, and a total of 0 would keep the loop at the
        // same place for ever. The second test stops a read past the packet's end. Messages found
        // before the bad one are still returned.
        if (total < 3 || at + total > length)
            break;
        messages.push_back({bytes[at], field, std::vector<uint8_t>(bytes + at, bytes + at + total)});
        at += total;
    }
    return messages;
}

class NetChannels : public Fixture {};

TEST_F(NetChannels, SendChecksLengthsChannelsAndSlots)
{
    NetConnectionConfig config = QuickConfig({KindOf(NetChannelKindId::Reliable),
                                              KindOf(NetChannelKindId::ReliableFragmented)});
    const int32_t a = AddHost(config);
    const int32_t b = AddHost(config);
    const auto [slot, peer] = ConnectHosts(a, b);
    struct Case {
        int32_t slot;
        int32_t channel;
        int32_t length;
        NetError error;
    };
    // The rows run in order on one connection, and just the two Ok rows reach the peer. The last
    // row would need 132 fragments of 500, yet it expects MessageTooLong and not NoResources, so
    // the limit on length has to be applied before the limit on fragments.
    const Case cases[] = {
        {slot, 0, 1473, NetError::MessageTooLong},  // packetSize 1500 - 28 is the most unfragmented
        {slot, 0, 1472, NetError::Ok},
        {slot, 1, 64001, NetError::NoResources},  // 129 fragments of 500
        {slot, 1, 64000, NetError::Ok},           // 128 fragments
        {slot, 2, 10, NetError::WrongChannel},
        {slot + 1, 0, 10, NetError::WrongConnection},
        {slot, 0, 0, NetError::BadMessage},
        {slot, 1, 65528, NetError::MessageTooLong},
    };
    std::vector<uint32_t> sizesToB;
    NetLossyFilter filter;
    const uint16_t portB = PortOf(b);
    // Keeps the sizes of data packets bound for b that carry something after the 12-byte header; a
    // bare header, as sent for an acknowledgement alone, would upset the count.
    filter.onSent = [&](const uint8_t* bytes, uint32_t length, uint16_t port) {
        if (port == portB && (bytes[0] != 0 || bytes[1] != 0) && length > 12)
            sizesToB.push_back(length);
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << "channel " << test.channel << " length " << test.length);
        NetError error = NetError::Ok;
        // The zero-length case still gets one byte, so data() is a real pointer and the refusal
        // comes from the length.
        std::vector<uint8_t> bytes(static_cast<size_t>(test.length > 0 ? test.length : 1), 7);
        const bool sent = transport->Send(a, test.slot, test.channel, bytes.data(), test.length, &error);
        EXPECT_EQ(error, test.error);
        EXPECT_EQ(sent, test.error == NetError::Ok);
        // Checked inside the loop, before the 64000-byte case adds its own packets to sizesToB.
        // The expected size is 1472 bytes of payload, 5 of reliable message header and 12 of
        // packet header, 1489 in all.
        if (test.length == 1472 && sent) {
            Advance(2);
            ASSERT_EQ(sizesToB.size(), 1u) << "1472 bytes go in one packet";
            EXPECT_EQ(sizesToB[0], 1472u + 5 + 12);
        }
    }
    const std::vector<Event> events = ReceiveData(b, 2, 3000);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].bytes.size(), 1472u);
    EXPECT_EQ(events[1].channel, 1);
    EXPECT_EQ(events[1].bytes, std::vector<uint8_t>(64000, 7));
    (void)peer;
}

TEST_F(NetChannels, AFullSendQueueRefusesUntilTheWorkerTakesIt)
{
    NetConnectionConfig config = QuickConfig({KindOf(NetChannelKindId::Unreliable)});
    config.maxSendQueue = 3;
    const int32_t a = AddHost(config);
    const int32_t b = AddHost(config);
    const int32_t slot = ConnectHosts(a, b).first;
    NetError error = NetError::Ok;
    // Time doesn't advance between these sends, so the worker takes nothing and the three places
    // fill up.
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_TRUE(Send(a, slot, 0, Numbered(i, 8), &error));
    EXPECT_FALSE(Send(a, slot, 0, Numbered(3, 8), &error));
    EXPECT_EQ(error, NetError::NoResources);
    Advance(2);
    // Sends number 3 again once the queue has been emptied. Four arrivals in total show that the
    // refused attempt left nothing behind.
    EXPECT_TRUE(Send(a, slot, 0, Numbered(3, 8), &error));
    EXPECT_EQ(ReceiveData(b, 4, 100).size(), 4u);
}

TEST_F(NetChannels, FragmentIdsWrapFrom255To1AndStillAssemble)
{
    NetConnectionConfig config = QuickConfig({KindOf(NetChannelKindId::ReliableFragmented)});
    // Each 150-byte message needs two fragments at this size, so real assembly takes place.
    config.fragmentSize = 100;
    const int32_t a = AddHost(config);
    const int32_t b = AddHost(config);
    const int32_t slot = ConnectHosts(a, b).first;
    std::vector<Event> received;
    for (uint32_t i = 0; i < 256; ++i) {
        ASSERT_TRUE(Send(a, slot, 0, Numbered(i, 150)));
        const uint8_t id = transport->Host(a)->Slot(slot).sendChannels[0].fragmentMessageId;
        // Id 0 is skipped: message 0 gets 1, message 254 gets 255, and message 255 gets 1 again.
        // The id can be read right after Send because it is given on the caller's side, before the
        // worker runs.
        EXPECT_EQ(id, i < 255 ? i + 1 : 1) << "message " << i;
    }
    // The first and the last message share id 1, and both were queued before time moved on.
    // Matching contents show that their fragments weren't mixed.
    received = ReceiveData(b, 256, 20000);
    ASSERT_EQ(received.size(), 256u);
    for (uint32_t i = 0; i < 256; ++i)
        EXPECT_EQ(received[i].bytes, Numbered(i, 150)) << i;
}

TEST_F(NetChannels, The33rdUnacknowledgedReliableMessageWaitsInPending)
{
    NetConnectionConfig config = QuickConfig({KindOf(NetChannelKindId::Reliable)});
    config.maxCombinedSize = 0;  // one window place per message
    const int32_t a = AddHost(config);
    const int32_t b = AddHost(config);
    const int32_t slot = ConnectHosts(a, b).first;
    NetLossyFilter filter;
    filter.BlockPort(PortOf(a));  // no acknowledgement comes back
    for (uint32_t i = 0; i < 33; ++i)
        ASSERT_TRUE(Send(a, slot, 0, Numbered(i, 8)));
    Advance(5);
    EXPECT_EQ(Connection(a, slot).sendWindow.InFlight(), 32u);
    // The window holds 32 messages here, so the 33rd is taken from the queue and parked on the
    // connection. Its length counts the 8 payload bytes without a header.
    ASSERT_NE(Connection(a, slot).pending, nullptr);
    EXPECT_EQ(Connection(a, slot).pending->length, 8u);
    // Lifts the block, so acknowledgements flow and free places in the window.
    filter.BlockPort(0);
    EXPECT_EQ(ReceiveData(b, 33, 1000).size(), 33u);
    // The last message can arrive before its acknowledgement has travelled back, so the window
    // gets up to 200 more steps to drain.
    for (uint32_t i = 0; i < 200 && Connection(a, slot).sendWindow.InFlight() != 0; ++i)
        Advance(1);
    EXPECT_EQ(Connection(a, slot).sendWindow.InFlight(), 0u);
    EXPECT_EQ(Connection(a, slot).pending, nullptr);
}

TEST_F(NetChannels, OnlyTheNewestStateUpdateBetweenFlushesIsSent)
{
    for (NetChannelKindId kind : {NetChannelKindId::StateUpdate, NetChannelKindId::ReliableStateUpdate}) {
        SCOPED_TRACE(static_cast<int>(kind));
        // Runs both kinds in one test, each on a fresh transport. The framework also calls SetUp
        // before the body and TearDown after it, so both have to tolerate being repeated.
        SetUp();
        NetConnectionConfig config = QuickConfig({KindOf(kind)});
        const int32_t a = AddHost(config);
        const int32_t b = AddHost(config);
        const int32_t slot = ConnectHosts(a, b).first;
        uint32_t updatesOnWire = 0;
        NetLossyFilter filter;
        const uint16_t portB = PortOf(b);
        // Read from the live connection instead of assumed, so that the message walk starts at the
        // right place for either kind.
        const uint32_t header = Connection(a, slot).headerSize;
        filter.onSent = [&](const uint8_t* bytes, uint32_t length, uint16_t port) {
            if (port == portB)
                updatesOnWire += static_cast<uint32_t>(MessagesOf(bytes, length, header).size());
        };
        // Sent without advancing time, so each update replaces the one still waiting. Of the
        // numbers 1, 2 and 3, the peer should see 3.
        for (uint32_t i = 1; i <= 3; ++i)
            ASSERT_TRUE(Send(a, slot, 0, Numbered(i, 16)));
        const std::vector<Event> events = ReceiveData(b, 1, 200);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].bytes, Numbered(3, 16));
        // Gives a late copy of an older update time to show up, both as an event and in the count
        // of messages sent.
        Advance(50);
        EXPECT_TRUE(ReceiveData(b, 1, 1).empty());
        EXPECT_EQ(updatesOnWire, 1u);
        TearDown();
    }
}

TEST_F(NetChannels, SmallReliableMessagesCombineWithOneOrTwoBytePrefixes)
{
    for (uint16_t maxCombined : {uint16_t{100}, uint16_t{300}}) {
        SCOPED_TRACE(maxCombined);
        SetUp();
        NetConnectionConfig config = QuickConfig({KindOf(NetChannelKindId::Reliable)});
        config.maxCombinedSize = maxCombined;
        config.maxCombinedCount = 10;
        // Each message inside a combined one has its own length prefix. One byte is enough while
        // the size limit stays below 256; at 300 it takes two.
        const uint32_t prefix = maxCombined < 256 ? 1 : 2;
        const int32_t a = AddHost(config);
        const int32_t b = AddHost(config);
        const int32_t slot = ConnectHosts(a, b).first;
        std::vector<WireMessage> onWire;
        NetLossyFilter filter;
        const uint16_t portB = PortOf(b);
        filter.onSent = [&](const uint8_t* bytes, uint32_t length, uint16_t port) {
            // Keeps the messages of the first packet that has some, so resends and later packets
            // don't disturb the check.
            if (port == portB && onWire.empty())
                onWire = MessagesOf(bytes, length, 12);
        };
        for (uint32_t i = 0; i < 12; ++i)
            ASSERT_TRUE(Send(a, slot, 0, Numbered(i, 20)));
        const std::vector<Event> events = ReceiveData(b, 12, 200);
        ASSERT_EQ(events.size(), 12u);
        for (uint32_t i = 0; i < 12; ++i)
            EXPECT_EQ(events[i].bytes, Numbered(i, 20));
        ASSERT_EQ(onWire.size(), 2u) << "ten combined, then the other two";
        // With a one-byte prefix this is 5 + 10 * 21 = 215, and the second message is 5 + 2 * 21 =
        // 47; with two bytes they are 225 and 49. The split comes from the count limit of 10. A
        // total of 215 under a maxCombinedSize of 100 shows that this setting doesn't cap the
        // combined total.
        EXPECT_EQ(onWire[0].field, 0x8000 | (5 + 10 * (prefix + 20)));
        EXPECT_EQ(onWire[1].field, 0x8000 | (5 + 2 * (prefix + 20)));
        TearDown();
    }
}

TEST_F(NetChannels, ASharedMessageReachesThreeDefaultSlotsThroughOneBuffer)
{
    NetConnectionConfig config = QuickConfig({KindOf(NetChannelKindId::Reliable)});
    NetTopology topology(config, 4);
    // Adds one special slot, which takes number 1; the three connections made below use default
    // slots.
    topology.AddSpecialConfig(config);
    const int32_t a = transport->AddHost(topology, "127.0.0.1", 0, 0, 0);
    // The host is added directly on the transport, because it needs its own topology, so the
    // worker step and the sync are done by hand here.
    transport->Worker().Tick();
    transport->SyncHosts();
    const int32_t b = AddHost(config, 4);
    NetError error = NetError::Ok;
    // With nothing prepared there is nothing to release, and the call has to say so.
    EXPECT_FALSE(transport->ReleaseSharedMessage(a, &error));
    EXPECT_EQ(error, NetError::WrongOperation);
    std::vector<int32_t> slots;
    for (uint32_t i = 0; i < 3; ++i)
        slots.push_back(ConnectHosts(a, b).first);
    const std::vector<uint8_t> payload = Numbered(42, 64);
    ASSERT_TRUE(transport->PrepareSharedMessage(a, 0, payload.data(), 64, &error));
    NetHost& host = *transport->Host(a);
    ASSERT_EQ(host.SharedBufferCount(), 1u);
    for (int32_t slot : slots)
        EXPECT_TRUE(transport->SendSharedMessage(a, slot, &error));
    // One reference for the host plus three for the slots gives 4. A copy per slot would leave
    // this count lower.
    EXPECT_EQ(host.SharedBuffer(0)->references.load(), 4) << "the host's hold and one per slot: no copy";
    EXPECT_FALSE(transport->SendSharedMessage(a, 1, &error)) << "slot 1 is a special slot";
    EXPECT_EQ(error, NetError::WrongConnection);
    // Between prepare and release, ordinary sends and receives on this host are refused with
    // WrongOperation.
    EXPECT_FALSE(Send(a, slots[0], 0, payload, &error));
    EXPECT_EQ(error, NetError::WrongOperation);
    int32_t connection = 0, channel = 0, size = 0;
    uint8_t bytes[16];
    EXPECT_EQ(transport->ReceiveFromHost(a, &connection, &channel, bytes, sizeof(bytes), &size, &error),
              NetEventKind::Nothing);
    EXPECT_EQ(error, NetError::WrongOperation);
    // Cleared because the previous call left the same error value, which would hide a call that
    // sets none.
    error = NetError::Ok;
    EXPECT_FALSE(transport->PrepareSharedMessage(a, 0, payload.data(), 64, &error)) << "one is prepared already";
    EXPECT_EQ(error, NetError::WrongOperation);
    // Drops the host's hold before the worker has sent anything. The slots' own references keep
    // the buffer alive until delivery, which the three events below confirm.
    EXPECT_TRUE(transport->ReleaseSharedMessage(a, &error));
    const std::vector<Event> events = ReceiveData(b, 3, 200);
    ASSERT_EQ(events.size(), 3u);
    for (const Event& event : events)
        EXPECT_EQ(event.bytes, payload);
}

// ---- Delivery over a bad network ------------------------------------------------------------

struct KindCase {
    NetChannelKindId kind;
    // True for kinds that must deliver in sending order; for the others the test asks just for
    // exactly one arrival each.
    bool ordered;
};

class NetChannelsLossy : public Fixture, public testing::WithParamInterface<KindCase> {};

TEST_P(NetChannelsLossy, TenThousandMessagesArriveExactlyOnce)
{
    constexpr uint32_t Count = 10000;
    const KindCase kind = GetParam();
    NetConnectionConfig config = QuickConfig({KindOf(kind.kind)});
    config.SetUse64BitAcks(true);
    // Splits each 100-byte message in two on the fragmented kind, so lost fragments are covered as
    // well.
    config.fragmentSize = 60;
    const int32_t a = AddHost(config);
    const int32_t b = AddHost(config);
    const int32_t slot = ConnectHosts(a, b).first;
    const uint32_t header = Connection(a, slot).headerSize;

    NetLossyFilter filter({50, 97, 31});
    // A resend must repeat the first transmission's bytes: reliable number -> message bytes.
    std::map<uint16_t, std::vector<uint8_t>> firstSent;
    uint32_t resends = 0;
    const uint16_t portB = PortOf(b);
    filter.onSent = [&](const uint8_t* bytes, uint32_t length, uint16_t port) {
        if (port != portB)
            return;
        for (WireMessage& message : MessagesOf(bytes, length, header)) {
            // The reliable number follows the channel id and the length field, hence offset 3.
            const uint16_t reliable = NetPacket::ReadBig16(message.bytes.data() + 3);
            // Stores a copy of the bytes when the number is new. Otherwise the stored bytes stay
            // as they are and fresh is false, which marks a resend.
            auto [entry, fresh] = firstSent.try_emplace(reliable, message.bytes);
            if (!fresh) {
                ++resends;
                EXPECT_EQ(entry->second, message.bytes) << "resend of " << reliable;
            }
        }
        // Reliable numbers are reused after 65536; only the last ones matter.
        if (firstSent.size() > 4096)
            firstSent.erase(firstSent.begin(), std::next(firstSent.begin(), 2048));
    };

    const auto wallStart = std::chrono::steady_clock::now();
    uint32_t sent = 0;
    std::vector<uint32_t> seen(Count, 0);
    uint32_t received = 0;
    uint32_t last = 0;
    bool inOrder = true;
    // Two limits end a stalled run: 200000 simulated milliseconds here, and 120 seconds of real
    // time at the end of each pass.
    for (uint32_t ms = 0; ms < 200000 && received < Count; ++ms) {
        // Fills the queue until Send refuses. The counter moves on success alone, so the refused
        // number is tried again in the next millisecond and none is skipped.
        while (sent < Count && Send(a, slot, 0, Numbered(sent, 100)))
            ++sent;
        for (Event& event : PollAll()) {
            if (event.kind != NetEventKind::Data)
                continue;
            ASSERT_EQ(event.host, b);
            const uint32_t index = IndexOf(event.bytes);
            ASSERT_LT(index, Count);
            ASSERT_EQ(event.bytes, Numbered(index, 100));
            // A count instead of a flag, so a duplicate shows up as 2.
            ++seen[index];
            // The first arrival has no predecessor to compare with. After that, any index that
            // isn't higher than the one before breaks the order.
            if (received > 0 && index <= last)
                inOrder = false;
            last = index;
            ++received;
        }
        Advance(1);
        ASSERT_LT(std::chrono::steady_clock::now() - wallStart, std::chrono::seconds(120)) << received << " received";
    }
    ASSERT_EQ(received, Count);
    for (uint32_t i = 0; i < Count; ++i)
        ASSERT_EQ(seen[i], 1u) << i;
    // Reads as "ordered implies in order"; an unordered kind passes either way.
    EXPECT_TRUE(inOrder || !kind.ordered);
    // This and the next check make sure the bad network did its work. Without drops and resends,
    // the delivery checks above would prove little.
    EXPECT_GT(filter.Dropped(), 0u);
    EXPECT_GT(resends, 0u);
}

INSTANTIATE_TEST_SUITE_P(ReliableKinds, NetChannelsLossy,
                         testing::Values(KindCase{NetChannelKindId::Reliable, false},
                                         KindCase{NetChannelKindId::ReliableFragmented, true},
                                         KindCase{NetChannelKindId::ReliableSequenced, true},
                                         KindCase{NetChannelKindId::QuickResend, false}));

TEST_F(NetChannels, SteadySendsAndReceivesAllocateNothing)
{
    NetConnectionConfig config = QuickConfig({KindOf(NetChannelKindId::Reliable)});
    config.SetUse64BitAcks(true);
    const int32_t a = AddHost(config);
    const int32_t b = AddHost(config);
    const int32_t slot = ConnectHosts(a, b).first;
    AllocatorBase* allocator = MemoryManager::Get().AllocatorForLabel(Label80);
    ASSERT_NE(allocator, nullptr);
    // ASSERT macros return from the enclosing function, so here they leave the lambda and not the
    // test; that is also why it returns nothing.
    const auto exchange = [&](uint32_t count) {
        uint32_t received = 0;
        for (uint32_t i = 0; i < count; ++i) {
            ASSERT_TRUE(Send(a, slot, 0, Numbered(i, 200)));
            Advance(1);
            // Counts events of all kinds, so an unexpected one such as a disconnect would also
            // upset the total.
            received += static_cast<uint32_t>(PollAll().size());
        }
        // Up to 200 further steps collect messages that were still on their way when the sending
        // ended.
        for (uint32_t i = 0; i < 200 && received < count; ++i) {
            Advance(1);
            received += static_cast<uint32_t>(PollAll().size());
        }
        ASSERT_EQ(received, count);
    };
    // Warm-up: buffers and pools may grow during these 2000 messages. The later run is five times
    // as long and must change neither the number of allocations nor the bytes held.
    exchange(2000);
    const size_t allocations = allocator->GetAllocationCount();
    const size_t bytes = allocator->GetAllocatedMemorySize();
    exchange(10000);
    EXPECT_EQ(allocator->GetAllocationCount(), allocations);
    EXPECT_EQ(allocator->GetAllocatedMemorySize(), bytes);
}

}  // namespace

namespace {

// Messages on every reliable kind and a state-update channel with the worker on its own
// thread and the real clock: the caller's queues, the shared buffers and the newest-update
// slots cross threads as they do in use.
TEST(NetChannelsThreaded, MessagesCrossTheWorkerThreadOnEveryKind)
{
    using NetLoopback::IndexOf;
    using NetLoopback::Numbered;
    NetGlobalConfig global;
    global.reactorMode = 1;
    global.wakePeriod = 1;
    NetTransport transport(global);
    NetConnectionConfig config = NetLoopback::QuickConfig(
        {static_cast<uint8_t>(NetChannelKindId::Reliable), static_cast<uint8_t>(NetChannelKindId::ReliableFragmented),
         static_cast<uint8_t>(NetChannelKindId::ReliableSequenced), static_cast<uint8_t>(NetChannelKindId::StateUpdate)});
    config.fragmentSize = 50;
    const int32_t a = transport.AddHost(NetTopology(config, 2), "127.0.0.1", 0, 0, 0);
    const int32_t b = transport.AddHost(NetTopology(config, 2), "127.0.0.1", 0, 0, 0);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    // One deadline covers all the waiting loops below, so a stage that hangs ends in a failed
    // check instead of a stuck run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
    // Hosts come up on the worker thread, so the caller has to keep syncing until both are counted
    // as active.
    while (transport.ActiveHostCount() < 2 && std::chrono::steady_clock::now() < deadline) {
        transport.SyncHosts();
        pause();
    }
    NetError error = NetError::Ok;
    // Both hosts were added with port 0, so the system chose the ports and b's has to be read from
    // its socket.
    const int32_t slot =
        transport.Connect(a, "127.0.0.1", GetSocketLocalPort(transport.Host(b)->Engine().Socket()->handle), 0, &error);
    std::vector<uint8_t> buffer(4096);
    uint32_t connects = 0;
    // One connection gives two events, one on each host.
    while (connects < 2 && std::chrono::steady_clock::now() < deadline) {
        int32_t host = -1, connection = -1, channel = -1, size = 0;
        const NetEventKind kind =
            transport.Receive(&host, &connection, &channel, buffer.data(), 4096, &size, &error);
        if (kind == NetEventKind::Connect)
            ++connects;
        else
            pause();
    }
    ASSERT_EQ(connects, 2u);

    constexpr uint32_t PerChannel = 300;
    uint32_t sent[4] = {};
    uint32_t received[3] = {};
    bool stateSeen = false;
    // The three reliable channels must deliver all 300 messages, while one update is enough on the
    // state channel, where newer updates replace waiting ones.
    while ((received[0] < PerChannel || received[1] < PerChannel || received[2] < PerChannel || !stateSeen) &&
           std::chrono::steady_clock::now() < deadline) {
        for (int32_t channel = 0; channel < 4; ++channel) {
            NetError sendError = NetError::Ok;
            // A refused send leaves the counter alone and is retried with the same number. The
            // vector from Numbered is a temporary that dies at the end of this expression, so Send
            // must be done with the bytes when it returns.
            if (sent[channel] < PerChannel &&
                transport.Send(a, slot, channel, Numbered(sent[channel], 120).data(), 120, &sendError))
                ++sent[channel];
        }
        int32_t host = -1, connection = -1, channel = -1, size = 0;
        error = NetError::Ok;
        const NetEventKind kind =
            transport.Receive(&host, &connection, &channel, buffer.data(), 4096, &size, &error);
        if (kind != NetEventKind::Data) {
            // Sleeps when there was no data, so waiting messages are drained without delay.
            pause();
            continue;
        }
        ASSERT_EQ(host, b);
        const std::vector<uint8_t> bytes(buffer.begin(), buffer.begin() + size);
        // The message checks itself: its index is read from the bytes and the whole message is
        // built again from that index, so damage or a wrong length shows up.
        ASSERT_EQ(bytes, Numbered(IndexOf(bytes), 120));
        if (channel == 3) {
            stateSeen = true;
            continue;
        }
        ASSERT_LT(channel, 3);
        // Channel 0 makes no promise about order and is just counted. On the other two, the next
        // index must equal the number received so far, which catches gaps, duplicates and swaps at
        // once.
        if (channel != 0) {
            EXPECT_EQ(IndexOf(bytes), received[channel]) << "in order on channel " << channel;
        }
        ++received[channel];
    }
    EXPECT_EQ(received[0], PerChannel);
    EXPECT_EQ(received[1], PerChannel);
    EXPECT_EQ(received[2], PerChannel);
    EXPECT_TRUE(stateSeen);
}

}  // namespace
