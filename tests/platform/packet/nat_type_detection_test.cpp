// NAT-type detection against the fake connection-test server on loopback: what the server
// reports (its knobs standing in for a NAT) gives each of the five types, and the public-port
// test connects back to a listening port or answers 254.

#include <gtest/gtest.h>

#include <memory>

#include "platform/packet/nat_type_detection_plugin.h"
#include "platform/packet/packet_message_ids.h"
#include "tests/modules/network/support/fake_connection_test_server.h"
#include "tests/platform/packet/packet_test_pump.h"

namespace {

// Peers are given back through DestroyPacketPeer, not delete, so the handle carries its own
// deleter.
struct PeerDeleter {
    void operator()(PacketPeer* peer) const { DestroyPacketPeer(peer); }
};
using PeerHandle = std::unique_ptr<PacketPeer, PeerDeleter>;

// No port is chosen here; a test that needs it reads BoundAddress afterwards. Incoming connections
// are allowed so that the same helper can serve as the client or as the listening side.
PeerHandle LoopbackPeer()
{
    PacketPeerSettings settings;
    settings.bindAddress = "127.0.0.1";
    PeerHandle peer(CreatePacketPeer(settings));
    EXPECT_TRUE(peer->Start(2, 1, 0, -99999));
    peer->SetMaxIncomingConnections(2);
    return peer;
}

// The first packet of the client, pumping the server meanwhile.
PacketRecord NextPacket(PacketPeer& client, FakeConnectionTestServer& server, uint32_t waitMs = 6000)
{
    // The steady clock keeps the deadline unaffected by changes to the system time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (std::chrono::steady_clock::now() < end) {
        // The server is driven from this same thread, so it has to be pumped on each turn or the
        // client would wait for an answer that is never produced.
        server.Pump();
        if (PacketRecord* record = client.Receive()) {
            // The copy is made before FreePacket, because the record belongs to the peer and must
            // not be read after it is handed back.
            PacketRecord copy = *record;
            client.FreePacket(record);
            return copy;
        }
        client.EndFrame(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A timeout gives a default record and no failure of its own, so callers check the id or the
    // size of what they get.
    return PacketRecord{};
}

TEST(NatTypeDetectionTest, TheServersReportGivesEachType)
{
    struct Case {
        const char* what;
        FakeConnectionTestServer::Knobs knobs;
        NatTypeDetection::NatType type;
    };
    // With a mapped port the probes decide the type: both through is full cone, only the echo
    // port's is address restricted, none is port restricted. A second mapping that differs makes
    // it symmetric even though both probes pass.
    const Case cases[] = {
        {"loopback as it is", {0, 0, true, true}, NatTypeDetection::NatType::None},
        {"a mapped port, every probe through", {1, 0, true, true}, NatTypeDetection::NatType::FullCone},
        {"only the echo port's probe through", {1, 0, true, false}, NatTypeDetection::NatType::AddressRestricted},
        {"no probe through", {1, 0, false, false}, NatTypeDetection::NatType::PortRestricted},
        {"the echo mapped to another port", {1, 1, true, true}, NatTypeDetection::NatType::Symmetric},
    };
    for (const Case& c : cases) {
        FakeConnectionTestServer server;
        if (c.type == NatTypeDetection::NatType::FullCone && !server.OtherAddressUp())
            GTEST_SKIP() << "127.0.0.2 cannot be bound here";
        server.knobs = c.knobs;
        PeerHandle client = LoopbackPeer();
        NatTypeDetectionPlugin plugin;
        client->AttachPlugin(plugin);
        const PeerAddress serverAddress = PeerAddress::FromHostOrder(0x7F000001, server.Port());
        ASSERT_TRUE(client->Connect("127.0.0.1", server.Port(), nullptr, 0, 0, 12, 500));
        // Taking the acceptance off the queue here leaves the detection result as the next packet
        // to be read below.
        ASSERT_EQ(NextPacket(*client, server).MessageId(), PacketMessageId::ConnectionAccepted) << c.what;
        ASSERT_TRUE(plugin.DetectNatType(serverAddress));
        client->EndFrame(0);
        const PacketRecord result = NextPacket(*client, server);
        // The size is asserted before the bytes are indexed: the message id first, then the type.
        ASSERT_EQ(result.data.size(), 2u) << c.what;
        EXPECT_EQ(result.data[0], PacketMessageId::NatTypeDetectionResult) << c.what;
        EXPECT_EQ(result.data[1], static_cast<uint8_t>(c.type)) << c.what;
        EXPECT_EQ(result.sender, serverAddress);
        EXPECT_FALSE(plugin.Running());
    }
}

TEST(NatTypeDetectionTest, TheTestFailsWhenTheServerIsLost)
{
    FakeConnectionTestServer server;
    PeerHandle client = LoopbackPeer();
    NatTypeDetectionPlugin plugin;
    client->AttachPlugin(plugin);
    ASSERT_TRUE(client->Connect("127.0.0.1", server.Port(), nullptr, 0, 0, 12, 500));
    ASSERT_EQ(NextPacket(*client, server).MessageId(), PacketMessageId::ConnectionAccepted);
    const PeerAddress serverAddress = PeerAddress::FromHostOrder(0x7F000001, server.Port());
    // The server is not pumped after this call, so no answer can arrive before the connection is
    // reported closed.
    ASSERT_TRUE(plugin.DetectNatType(serverAddress));
    // The connection goes before the request is answered.
    plugin.OnConnectionClosed(serverAddress);
    // The plugin's result is available at once, without pumping. The byte that otherwise holds the
    // type is 255 for a failed test.
    PacketRecord* result = client->Receive();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->data, (std::vector<uint8_t>{PacketMessageId::NatTypeDetectionResult, 255}));
    client->FreePacket(result);

    NatTypeDetection::Message message;
    const uint8_t wrongLength[] = {2, 0, 0, 0, 0, 0, 0, 0, 1, 127};
    EXPECT_FALSE(NatTypeDetection::Decode(wrongLength, sizeof(wrongLength), message));
    const uint8_t unknown[] = {9, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_FALSE(NatTypeDetection::Decode(unknown, sizeof(unknown), message));
}

TEST(NatTypeDetectionTest, PublicPortTestConnectsBackOrAnswers254)
{
    FakeConnectionTestServer server;
    PeerHandle client = LoopbackPeer();
    PeerHandle listening = LoopbackPeer();
    ASSERT_TRUE(client->Connect("127.0.0.1", server.Port(), nullptr, 0, 0, 12, 500));
    ASSERT_EQ(NextPacket(*client, server).MessageId(), PacketMessageId::ConnectionAccepted);
    const PeerAddress serverAddress = PeerAddress::FromHostOrder(0x7F000001, server.Port());
    // An ASSERT inside the lambda returns only from the lambda, so after a failed send the test
    // goes on and fails at its own checks.
    const auto ask = [&](uint16_t port) {
        PacketBitStream request;
        request.WriteUnsigned(FakeConnectionTestServer::PublicPortTest, 8);
        // The port is widened to 32 bits, making the request five bytes long; port 25000 travels
        // as 00 00 61 A8.
        request.WriteUnsigned(port, 32);
        PacketTarget target;
        target.address = serverAddress;
        ASSERT_TRUE(client->Send(request, 1, PacketReliability::Reliable, 0, target, false));
        client->EndFrame(0);
    };

    ask(listening->BoundAddress().port);
    // NextPacket reads from the client, but here the sign of success arrives at the listening
    // peer, so this loop polls that peer instead.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool reached = false;
    while (std::chrono::steady_clock::now() < end && !reached) {
        server.Pump();
        if (PacketRecord* record = listening->Receive()) {
            // Packets of other kinds are freed and the wait goes on until the deadline.
            reached = record->MessageId() == PacketMessageId::NewIncomingConnection;
            listening->FreePacket(record);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(reached) << "the test server connects back to the listening port";

    // The temporary handle is destroyed at the end of this statement, which leaves the number of a
    // port that could be bound a moment ago and that this test no longer listens on.
    const uint16_t silent = LoopbackPeer()->BoundAddress().port;  // bound, then closed again
    ask(silent);
    // A stray packet to the client from the first request would be read here first and fail the
    // comparison.
    const PacketRecord answer = NextPacket(*client, server);
    EXPECT_EQ(answer.data, (std::vector<uint8_t>{FakeConnectionTestServer::PortNotReached}));
}

}  // namespace
