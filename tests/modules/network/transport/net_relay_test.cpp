// A host's registration with a relay, against a fake relay on 127.0.0.1.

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

// Registers one host with a fake relay and follows the registration through PollRelayEvent, where
// the tests see 1 for an accepted registration, 2 for an ended one and 3 for nothing new.
// AdvancePolling moves the clock, lets the relay read its socket and polls, while the tests send
// the relay's answers by hand. A registration has to be polled to its end before the host can
// register again. The last test uses no relay and checks what a direct connection reports about
// its peer.
constexpr uint32_t NetworkLow = 0x11223344;
constexpr uint32_t NetworkHigh = 0x55667788;

class NetRelayHost : public Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        NetConnectionConfig config = QuickConfig({static_cast<uint8_t>(NetChannelKindId::Reliable)});
        config.relayConnectInterval = 40;
        config.relayKeepAliveInterval = 60;
        config.maxConnectAttempts = 4;
        // The host is made anew by each SetUp, but the relay member lives for the whole test and
        // keeps its port.
        host = AddHost(config);
    }
    bool Register(NetError* error = nullptr)
    {
        NetError local = NetError::Ok;
        // The final 9 is the value read back from offset 23 of the relay connect packet.
        return transport->ConnectRelayHost(host, "127.0.0.1", relay.port, NetworkLow, NetworkHigh, 7, 8, 9,
                                           error != nullptr ? error : &local);
    }
    // Advances ms, the relay reading what arrives; the first poll answer other than 3, or 3.
    int32_t AdvancePolling(uint32_t ms)
    {
        for (uint32_t i = 0; i < ms; ++i) {
            Advance(1);
            relay.Drain(fakeNow);
            NetError error = NetError::Ok;
            const int32_t event = transport->PollRelayEvent(host, &error);
            // Returns at the first event, so the clock may have moved less than ms.
            if (event != 3)
                return event;
        }
        return 3;
    }

    NetFakeRelay relay;
    int32_t host = -1;
};

TEST_F(NetRelayHost, ASilentRelayEndsTheRegistrationAfterItsAttempts)
{
    ASSERT_TRUE(Register());
    NetError error = NetError::Ok;
    EXPECT_FALSE(Register(&error)) << "a second registration";
    EXPECT_EQ(error, NetError::NoResources);
    EXPECT_EQ(AdvancePolling(1000), 2);
    const std::vector<const NetFakeRelay::Packet*> connects = relay.OfKind(5);
    ASSERT_EQ(connects.size(), 3u) << "maxConnectAttempts - 1 relay connect packets";
    // The interval is 40 ms and has to be exceeded, so the packet goes out in the next 1 ms step,
    // at 41.
    for (size_t i = 1; i < connects.size(); ++i)
        EXPECT_EQ(connects[i]->at - connects[i - 1]->at, 41u) << "more than relayConnectInterval apart";
    const std::vector<uint8_t>& bytes = connects[0]->bytes;
    ASSERT_EQ(bytes.size(), NetRelay::ConnectLength);
    EXPECT_EQ(NetPacket::ReadBig32(&bytes[3]), NetPacket::RelayProtocolWord);
    EXPECT_EQ(bytes[7], 0x44) << "identity words little-endian";
    EXPECT_EQ(bytes[14], 0x55);
    EXPECT_EQ(NetPacket::ReadBig16(&bytes[23]), 9u);
    EXPECT_TRUE(Register()) << "idle again once the end was polled";
}

TEST_F(NetRelayHost, TheAnswerDecidesAndOnlyTheRelayMayGiveIt)
{
    struct Case {
        const char* name;
        bool fromRelay;
        std::vector<uint8_t> answer;
        int32_t event;  // what the poll answers within the wait
    };
    const Case cases[] = {
        {"accepted", true, NetFakeRelay::Answer(0, 0, 12, 12), 1},
        {"slots differ", true, NetFakeRelay::Answer(0, 0, 12, 13), 2},
        {"refused", true, NetFakeRelay::Answer(3, 0, 12, 12), 2},
        {"from a stranger", false, NetFakeRelay::Answer(0, 0, 12, 12), 3},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Replaces the transport and host made before the test body, so no registration carries
        // over between cases.
        SetUp();
        ASSERT_TRUE(Register());
        // The relay connect is out by now and nothing has answered, so the event polled next is
        // due to the answer sent below.
        ASSERT_EQ(AdvancePolling(5), 3);
        NetFakeRelay stranger;
        (test.fromRelay ? relay : stranger).SendTo(PortOf(host), test.answer);
        EXPECT_EQ(AdvancePolling(5), test.event);
        // The framework calls this once more after the test, which is harmless: the transport
        // pointer is then empty and the clock source is already reset.
        TearDown();
    }
}

TEST_F(NetRelayHost, KeepAlivesFlowAndTheRelaysNoticeOfItsNetworkEndsTheRegistration)
{
    ASSERT_TRUE(Register());
    AdvancePolling(2);
    relay.SendTo(PortOf(host), NetFakeRelay::Answer(0, 0, 21, 21));
    ASSERT_EQ(AdvancePolling(5), 1);
    // Several 60 ms keep-alive intervals fit into these 200 ms, and the registration must stay up
    // without any reply from the relay.
    EXPECT_EQ(AdvancePolling(200), 3);
    const std::vector<const NetFakeRelay::Packet*> keepAlives = relay.OfKind(7);
    ASSERT_GE(keepAlives.size(), 2u);
    EXPECT_EQ(NetPacket::ReadBig16(&keepAlives[0]->bytes[3]), 21u) << "the node id the relay assigned";
    NetFakeRelay stranger;
    stranger.SendTo(PortOf(host), NetFakeRelay::NetworkClosed(NetworkLow, NetworkHigh));
    EXPECT_EQ(AdvancePolling(5), 3) << "a stranger's notice";
    // The sender is right but the network id is off by one, so the notice must be matched on the
    // id as well as on the address.
    relay.SendTo(PortOf(host), NetFakeRelay::NetworkClosed(NetworkLow + 1, NetworkHigh));
    EXPECT_EQ(AdvancePolling(5), 3) << "another network";
    relay.SendTo(PortOf(host), NetFakeRelay::NetworkClosed(NetworkLow, NetworkHigh));
    EXPECT_EQ(AdvancePolling(5), 2);
}

TEST_F(NetRelayHost, LeavingSendsTheNoticeOnlyWithAnAssignedNodeId)
{
    ASSERT_TRUE(Register());
    AdvancePolling(2);
    NetError error = NetError::Ok;
    // The call answers false and yet ends the registration: the poll below gives 2 within a few
    // milliseconds, long before the attempts could run out.
    EXPECT_FALSE(transport->DisconnectRelayHost(host, &error)) << "still connecting";
    EXPECT_EQ(error, NetError::WrongOperation);
    EXPECT_EQ(AdvancePolling(5), 2);
    EXPECT_TRUE(relay.OfKind(6).empty()) << "no node id was assigned";

    // Possible only because the end of the first registration was polled above.
    ASSERT_TRUE(Register());
    AdvancePolling(2);
    relay.SendTo(PortOf(host), NetFakeRelay::Answer(0, 0, 30, 30));
    ASSERT_EQ(AdvancePolling(5), 1);
    EXPECT_TRUE(transport->DisconnectRelayHost(host, &error));
    EXPECT_EQ(error, NetError::Ok);
    EXPECT_EQ(AdvancePolling(5), 2);
    const std::vector<const NetFakeRelay::Packet*> leaves = relay.OfKind(6);
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_EQ(leaves[0]->bytes.size(), NetRelay::NoticeLength);
    EXPECT_EQ(NetPacket::ReadBig16(&leaves[0]->bytes[3]), 30u);
}

}  // namespace

namespace {

// Needs no relay, so the plain loopback fixture is enough.
class NetConnectionInfo : public NetLoopback::Fixture {};

TEST_F(NetConnectionInfo, NamesThePeerOfAReportedSlotOnly)
{
    const NetConnectionConfig config = NetLoopback::QuickConfig({static_cast<uint8_t>(NetChannelKindId::Reliable)});
    const int32_t a = AddHost(config);
    const int32_t b = AddHost(config);
    char text[64];
    int32_t port = 0;
    // The network and relay slot start at 1, so the zeros expected at the end prove that the call
    // wrote them.
    uint64_t network = 1;
    int32_t relaySlot = 1;
    NetError error = NetError::Ok;
    EXPECT_FALSE(transport->GetConnectionInfo(a, 1, text, sizeof(text), &port, &network, &relaySlot, &error));
    EXPECT_EQ(error, NetError::WrongConnection);
    // ConnectHosts has already taken both connect events, so the slot on a counts as reported from
    // here on.
    const int32_t slot = ConnectHosts(a, b).first;
    ASSERT_TRUE(transport->GetConnectionInfo(a, slot, text, sizeof(text), &port, &network, &relaySlot, &error));
    EXPECT_STREQ(text, "127.0.0.1");
    // On a direct connection this is the peer's own port, where a relayed slot gives the relay's.
    EXPECT_EQ(port, PortOf(b));
    EXPECT_EQ(network, 0u);
    EXPECT_EQ(relaySlot, 0);
}

}  // namespace
