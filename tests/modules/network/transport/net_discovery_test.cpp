// Broadcast discovery between hosts on 127.0.0.1: the broadcast table is replaced by the
// loopback address, so nothing leaves the machine.

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "modules/network/transport/net_channel_kind.h"
#include "modules/network/transport/net_discovery.h"
#include "tests/modules/network/support/net_lossy_filter.h"
#include "tests/modules/network/transport/net_loopback_fixture.h"

namespace {

using namespace NetLoopback;

// Two hosts with the same configuration share one transport: discovery is started on the announcer
// and the tests read what reaches the listener. The broadcast table is overridden before either
// host is added.
class NetDiscoveryLoopback : public Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        const uint32_t loopback = htonl(INADDR_LOOPBACK);
        transport->OverrideBroadcastAddresses(&loopback, 1);
        const NetConnectionConfig config = QuickConfig({static_cast<uint8_t>(NetChannelKindId::Reliable)});
        announcer = AddHost(config);
        listener = AddHost(config);
    }
    // A caller that does not care about the reason for a failure leaves error null, and the code
    // lands in a local.
    bool Start(int32_t port, int32_t key = 0, const std::vector<uint8_t>& payload = {}, uint32_t interval = 20,
               NetError* error = nullptr)
    {
        NetError local = NetError::Ok;
        return transport->StartDiscovery(announcer, port, key, 0, 0, payload.data(), static_cast<int32_t>(payload.size()),
                                         interval, error != nullptr ? error : &local);
    }
    // Stops and lets the worker see it.
    void Stop()
    {
        transport->StopDiscovery();
        // A second Start fails while discovery is running, so a test that wants another key or
        // port has to stop and advance the clock first.
        Advance(1);
        ASSERT_FALSE(transport->IsDiscoveryRunning());
    }
    int32_t announcer = -1;
    int32_t listener = -1;
};

TEST_F(NetDiscoveryLoopback, PortsAndPayloadLengthsAreChecked)
{
    struct Case {
        int32_t port;
        uint32_t payload;
        NetError error;
    };
    // A discovery packet takes 49 bytes besides its payload. With a maxPacketSize of 1500, for
    // example, 1451 bytes would still fit and 1452 would fail with MessageTooLong.
    const uint32_t largest = transport->GlobalConfig().maxPacketSize - 49;
    // Ports 0 and 65535 are refused, so 1 and 65534 are the outermost values that work.
    for (const Case& test : {Case{0, 0, NetError::WrongOperation}, Case{65535, 0, NetError::WrongOperation},
                             Case{1, 0, NetError::Ok}, Case{65534, 0, NetError::Ok}, Case{4000, largest, NetError::Ok},
                             Case{4000, largest + 1, NetError::MessageTooLong}}) {
        SCOPED_TRACE(testing::Message() << "port " << test.port << " payload " << test.payload);
        NetError error = NetError::Ok;
        EXPECT_EQ(Start(test.port, 0, std::vector<uint8_t>(test.payload, 1), 20, &error), test.error == NetError::Ok);
        EXPECT_EQ(error, test.error);
        if (error == NetError::Ok) {
            NetError again = NetError::Ok;
            EXPECT_FALSE(Start(test.port, 0, {}, 20, &again)) << "already running";
            EXPECT_EQ(again, NetError::WrongOperation);
            Stop();
        }
    }
    const NetDiscovery* record = transport->Discovery();
    ASSERT_TRUE(Start(4000));
    EXPECT_EQ(transport->Discovery(), record) << "the record is kept and reused";
}

TEST_F(NetDiscoveryLoopback, TheFirstPacketLeavesOneIntervalAfterTheStartWithTheHostsOwnPort)
{
    const uint16_t target = PortOf(listener);
    std::vector<uint32_t> sentAt;
    NetLossyFilter recorder;
    recorder.onSent = [&](const uint8_t* bytes, uint32_t length, uint16_t port) {
        // Keeps only discovery packets bound for the listener: kind 9 in byte 2 and at least the
        // 49 bytes of a packet without payload. The times are read from the fake clock, which
        // makes the exact comparison with 30 possible.
        if (port == target && length >= 49 && bytes[2] == 9)
            sentAt.push_back(fakeNow);
    };
    const uint32_t start = fakeNow;
    ASSERT_TRUE(Start(target, 0, {'h', 'i'}, 30));
    Event event;
    for (uint32_t i = 0; i < 100 && event.kind != NetEventKind::Discovery; ++i) {
        Advance(1);
        event = Poll();
    }
    ASSERT_EQ(event.kind, NetEventKind::Discovery);
    ASSERT_FALSE(sentAt.empty());
    EXPECT_EQ(sentAt[0] - start, 30u);
    EXPECT_EQ(event.host, listener);
    char text[64];
    int32_t port = 0;
    NetError error = NetError::Ok;
    ASSERT_TRUE(transport->GetDiscoverySender(listener, text, sizeof(text), &port, &error));
    EXPECT_STREQ(text, "127.0.0.1");
    EXPECT_EQ(port, PortOf(announcer)) << "the announcing host's port, not the broadcast socket's";
    uint8_t payload[8];
    int32_t size = 0;
    // One byte of room for a two-byte payload fails without using up the event: the next call,
    // with enough room, still reads "hi".
    EXPECT_FALSE(transport->GetDiscoveryPayload(listener, payload, 1, &size, &error));
    EXPECT_EQ(error, NetError::MessageTooLong);
    ASSERT_TRUE(transport->GetDiscoveryPayload(listener, payload, sizeof(payload), &size, &error));
    EXPECT_EQ(std::vector<uint8_t>(payload, payload + size), (std::vector<uint8_t>{'h', 'i'}));
}

TEST_F(NetDiscoveryLoopback, AnUnsetFilterTakesOnlyAllZeroKeysAndASetOneItsOwn)
{
    const uint16_t target = PortOf(listener);
    // Polls after each millisecond and counts discovery events. At an interval of 20, sends fall
    // due at 20 and 40 within a window of 50, so a count of 0 means that packets were turned away,
    // not that none were due.
    const auto discoveries = [&](uint32_t ms) {
        uint32_t count = 0;
        for (uint32_t i = 0; i < ms; ++i) {
            Advance(1);
            for (const Event& event : PollAll())
                count += event.kind == NetEventKind::Discovery;
        }
        return count;
    };
    ASSERT_TRUE(Start(target, 7));
    EXPECT_EQ(discoveries(50), 0u) << "key 7 against an unset filter";
    Stop();
    ASSERT_TRUE(Start(target, 0));
    EXPECT_GT(discoveries(50), 0u);
    Stop();
    NetError error = NetError::Ok;
    // From here the listener asks for key 7, the same key that its unset filter turned away above.
    ASSERT_TRUE(transport->SetDiscoveryFilter(listener, 7, 0, 0, &error));
    ASSERT_TRUE(Start(target, 7));
    EXPECT_GT(discoveries(50), 0u);
}

// The last event taken from the listener is a Data event, so there is no discovery for the call to
// describe and it fails with WrongOperation.
TEST_F(NetDiscoveryLoopback, TheSenderOfADataEventCannotBeRead)
{
    const int32_t slot = ConnectHosts(announcer, listener).first;
    ASSERT_TRUE(Send(announcer, slot, 0, {1, 2, 3}));
    ASSERT_EQ(ReceiveData(listener, 1, 200).size(), 1u);
    char text[64];
    int32_t port = 0;
    NetError error = NetError::Ok;
    EXPECT_FALSE(transport->GetDiscoverySender(listener, text, sizeof(text), &port, &error));
    EXPECT_EQ(error, NetError::WrongOperation);
}

}  // namespace
