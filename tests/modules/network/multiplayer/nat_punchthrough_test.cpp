// NAT punch-through: the switch attaches and detaches the plug-in; a client reaches a server
// through the fake facilitator and then connects to it directly; an unknown peer id fails
// with 69; punches from an address the facilitator did not name are not answered.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/packet/nat_punchthrough_plugin.h"
#include "platform/packet/packet_message_ids.h"
#include "tests/modules/network/multiplayer/network_manager_fixture.h"
#include "tests/modules/network/support/fake_facilitator.h"
#include "tests/support/report_capture.h"

namespace {

class NatPunchthroughTest : public NetworkManagerFixture {};

TEST_F(NatPunchthroughTest, TheSwitchAttachesAndDetachesThePlugin)
{
    RecordingPacketPeer* peer = nullptr;
    NetworkManager* manager = MakeOnRecordingPeer(peer);
    ReportCapture reports;
    EXPECT_TRUE(peer->plugins.empty());
    // The third argument asks for NAT, so the plug-in is attached as part of starting the server
    // and not by a separate call.
    ASSERT_EQ(manager->StartServer(4, 25000, true), ConnectResult::Success);
    ASSERT_EQ(peer->plugins.size(), 1u);
    EXPECT_EQ(peer->plugins[0]->Kind(), PacketPluginKind::NatPunchthrough);
    manager->SetUseNat(true);
    EXPECT_EQ(peer->plugins.size(), 1u) << "the same switch again changes nothing";
    // Nothing calls SetUseNat(false) here: the direct connect turns the switch off itself and
    // detaches the plug-in with it.
    ASSERT_EQ(manager->ConnectToServer("127.0.0.1", 25001, ""), ConnectResult::Success);
    EXPECT_TRUE(peer->plugins.empty()) << "a direct connect leaves NAT";
    EXPECT_FALSE(manager->NatEnabled());
}

TEST_F(NatPunchthroughTest, ClientPunchesThroughToTheServerAndConnects)
{
    FakeFacilitator facilitator;
    NetworkManager* server = MakeOnLibraryPeer();
    NetworkManager* client = MakeOnLibraryPeer();
    // Both sides get the facilitator's address before they start, because the server registers
    // there on starting and the client sends its request there.
    for (NetworkManager* manager : {server, client})
        manager->SetFacilitatorAddress("127.0.0.1", facilitator.Port());
    // Gives the facilitator and both managers a turn on this one thread until the condition holds
    // or eight seconds pass. The short sleep leaves time for packets to arrive. The condition is
    // asked once more at the end, so one that came true in the last round still counts.
    const auto pumpUntil = [&](auto done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
        while (std::chrono::steady_clock::now() < end && !done()) {
            facilitator.Pump();
            UpdateAs(*server);
            UpdateAs(*client);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    };
    // Port 0 lets the system choose a free port; the port check below therefore asks the server
    // which one it got.
    ASSERT_EQ(server->StartServer(4, 0, true), ConnectResult::Success);
    // The server has to be known to the facilitator before the client asks for it, or the request
    // would end as in the unknown-id test.
    ASSERT_TRUE(pumpUntil([&] { return facilitator.connected.size() == 1; }));

    // Success only means that the attempt has begun. The connection itself comes about during the
    // updates that follow.
    ASSERT_EQ(client->ConnectViaNat(server->Peer().OwnId(), 0, 0, ""), ConnectResult::Success);
    ASSERT_TRUE(pumpUntil([&] { return client->IsClient() && server->PlayerCount() == 1; }));
    EXPECT_EQ(facilitator.requests, 1u);
    // The client ends up on the server's own port, which shows that the connection does not run
    // through the facilitator.
    EXPECT_EQ(client->ServerAddress().port, server->OwnBoundPort());
    EXPECT_EQ(Count("OnConnectedToServer", client), 1u);
    EXPECT_EQ(Count("OnConnectionFailed", client), 0u);
}

TEST_F(NatPunchthroughTest, AnUnknownPeerIdFailsWithTargetNotConnected)
{
    FakeFacilitator facilitator;
    NetworkManager* client = MakeOnLibraryPeer();
    client->SetFacilitatorAddress("127.0.0.1", facilitator.Port());
    ReportCapture reports;
    // Even an id that nobody has gives Success at first, since only the facilitator can tell. The
    // refusal arrives later as a callback.
    ASSERT_EQ(client->ConnectViaNat(PeerId{12345}, 0, 0, ""), ConnectResult::Success);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end && Count("OnConnectionFailed") == 0) {
        facilitator.Pump();
        UpdateAs(*client);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Stops the test if the loop ran out of time, as the next line would otherwise dereference
    // null.
    ASSERT_NE(Last("OnConnectionFailed"), nullptr);
    EXPECT_EQ(Last("OnConnectionFailed")->argument, PacketMessageId::NatTargetNotConnected);
    EXPECT_EQ(reports.CountContaining({"12345"}), 1u) << "the report names the peer id";
}

TEST_F(NatPunchthroughTest, PunchesAreAnsweredOnlyFromTheNamedAddressAndTheFacilitatorAlone)
{
    // The plug-in is driven by hand on a recording peer: frames and datagrams are handed to it
    // directly, and what it sends or reports is read from the peer's lists.
    RecordingPacketPeer peer;
    peer.Start(2, 1, 0, -99999);
    NatPunchthroughPlugin plugin;
    peer.AttachPlugin(plugin);
    // The three addresses share one host and differ only in port, so a check that compared hosts
    // alone would let the stranger through.
    const PeerAddress facilitator = PeerAddress::FromHostOrder(0x7F000001, 50005);
    const PeerAddress target = PeerAddress::FromHostOrder(0x7F000001, 25000);
    const PeerAddress stranger = PeerAddress::FromHostOrder(0x7F000001, 31337);
    // The count runs over everything sent so far, so the expected numbers below add up: 0, 1, 1,
    // 2.
    const auto punches = [&] {
        size_t count = 0;
        for (const RecordingPacketPeer::Sent& sent : peer.sent)
            count += sent.procedure == "datagram:2" ? 1 : 0;
        return count;
    };
    const std::vector<uint8_t> punchTo = NatPunchthrough::EncodePunchTo({target, PeerId{77}});

    plugin.OnFrame(stranger, punchTo.data(), punchTo.size());
    EXPECT_EQ(punches(), 0u) << "a frame from another than the facilitator is dropped";

    // Opening the route names the facilitator for this id. The same bytes that were dropped a
    // moment ago now bring out the first punch towards the target.
    ASSERT_TRUE(plugin.OpenRoute(PeerId{77}, facilitator));
    plugin.OnFrame(facilitator, punchTo.data(), punchTo.size());
    EXPECT_EQ(punches(), 1u);

    const std::vector<uint8_t> punch = NatPunchthrough::EncodeIdOperation(NatPunchthrough::Operation::Punch, PeerId{77});
    const std::vector<uint8_t> wrongId =
        NatPunchthrough::EncodeIdOperation(NatPunchthrough::Operation::Punch, PeerId{78});
    // The first datagram has the right id from the wrong address, the second the right address
    // with the wrong id. Both must match, and a mismatch leaves the route pending.
    plugin.OnDatagram(stranger, punch.data(), punch.size());
    plugin.OnDatagram(target, wrongId.data(), wrongId.size());
    EXPECT_EQ(punches(), 1u) << "punches from a stranger, or with another id, are not answered";
    EXPECT_TRUE(peer.incoming.empty());
    EXPECT_TRUE(plugin.RouteRequested());

    plugin.OnDatagram(target, punch.data(), punch.size());
    EXPECT_EQ(punches(), 2u) << "the named address's punch is answered";
    // The matching punch also ends the request: one packet is queued with the target as its
    // sender, which gives the address to connect to.
    ASSERT_EQ(peer.incoming.size(), 1u);
    EXPECT_EQ(peer.incoming[0].data, (std::vector<uint8_t>{PacketMessageId::NatPunchthroughSucceeded, 1}));
    EXPECT_EQ(peer.incoming[0].sender, target);

    // A second request that no punch answers runs out.
    peer.incoming.clear();
    ASSERT_TRUE(plugin.OpenRoute(PeerId{90}, facilitator));
    // The time is passed in, so the limit is reached without waiting. A route runs out at exactly
    // RouteTimeoutMs, not one step later.
    plugin.OnService(peer.clock + NatPunchthrough::RouteTimeoutMs);
    ASSERT_EQ(peer.incoming.size(), 1u);
    EXPECT_EQ(peer.incoming[0].data[0], PacketMessageId::NatTargetUnresponsive);
    // The plug-in was declared after the peer and is destroyed before it, so it is detached first
    // to leave the peer no pointer to a dead object.
    peer.DetachPlugin(plugin);
}

}  // namespace
