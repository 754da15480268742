/*
 * Drives a network manager through its connection life: serving, connecting, joining through a
 * relay, pinging several hosts, handing out view ids and leaving. Most tests queue hand-made
 * packets on a recording peer, call Update to have them handled, and then compare the packets
 * sent, the player records and the events kept. The handshake they rebuild runs from accepted
 * connection to hello to welcome, and order matters, since the server has a player only after its
 * hello and a manager is a client only after its welcome. The last two tests run managers over the
 * packet library, updating both sides in turn from one thread.
 */
#include "modules/network/multiplayer/network_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "modules/network/multiplayer/multiplayer_encoding.h"
#include "modules/network/multiplayer/multiplayer_messages.h"
#include "platform/packet/packet_message_ids.h"
#include "tests/modules/network/multiplayer/network_manager_fixture.h"
#include "tests/modules/network/support/fake_relay.h"
#include "tests/support/report_capture.h"

namespace {

using namespace MultiplayerEncoding;

// The four share one host and differ by port alone, so a test that tells the stranger from the
// server shows that the port is part of the sender's identity.
const PeerAddress ServerAt = PeerAddress::FromHostOrder(0x7F000001, 25000);
const PeerAddress RelayAt = PeerAddress::FromHostOrder(0x7F000001, 10746);
const PeerAddress ClientAt = PeerAddress::FromHostOrder(0x7F000001, 30001);
const PeerAddress StrangerAt = PeerAddress::FromHostOrder(0x7F000001, 31337);

std::vector<uint8_t> Bytes(const PacketBitStream& stream)
{
    return std::vector<uint8_t>(stream.Data(), stream.Data() + stream.BytesUsed());
}

std::vector<uint8_t> HelloPacket()
{
    PacketBitStream stream;
    VersionMessage{MultiplayerMessageId::Hello, 1}.Write(stream);
    return Bytes(stream);
}

// A batch n stands for the view id numbers from n * 50 to n * 50 + 49, so batch 4 begins at 200.
std::vector<uint8_t> WelcomePacket(int32_t newPlayerId, std::vector<int32_t> batches)
{
    WelcomeMessage welcome;
    welcome.serverPlayerId = 0;
    welcome.newPlayerId = newPlayerId;
    welcome.batchSize = 50;
    welcome.batches = std::move(batches);
    PacketBitStream stream;
    welcome.Write(stream);
    return Bytes(stream);
}

using NetworkManagerTest = NetworkManagerFixture;

TEST_F(NetworkManagerTest, StartServerGivesTwoSpareSlotsAndASecondStartDisconnectsFirst)
{
    RecordingPacketPeer* peer = nullptr;
    NetworkManager* manager = MakeOnRecordingPeer(peer);
    ASSERT_EQ(manager->StartServer(4, 25000, false), ConnectResult::Success);
    // Four connections ask for 4 + 2 = 6 slots, yet the incoming limit stays at 4, so the spare
    // two do not raise the number of players let in.
    EXPECT_EQ(peer->slots, 6u);
    EXPECT_EQ(peer->maxIncoming, 4u);
    EXPECT_TRUE(manager->IsServer());
    EXPECT_EQ(manager->OwnPlayerId(), 0);
    EXPECT_EQ(manager->GroupSendMask(), ~0u);
    // The server's free numbers begin at 1, because a zero view id means that none could be given.
    EXPECT_EQ(manager->Allocator().FreeRanges().front().first, 1);
    ASSERT_NE(Last("OnServerInitialized"), nullptr);
    EXPECT_EQ(Last("OnServerInitialized")->argument, 0);

    ASSERT_EQ(manager->StartServer(2, 25001, false), ConnectResult::Success);
    EXPECT_EQ(peer->shutdowns, 1u);
    ASSERT_NE(Last("OnDisconnectedFromServer"), nullptr);
    EXPECT_EQ(Last("OnDisconnectedFromServer")->argument, 19);

    peer->failStart = true;
    ReportCapture reports;
    EXPECT_EQ(manager->StartServer(2, 25002, false), ConnectResult::StartOrRelayFailed);
    EXPECT_EQ(reports.CountContaining({"server could not start"}), 1u);
}

TEST_F(NetworkManagerTest, HelloAddsAPlayerWithTwoBatchesAndADuplicateHelloIsIgnored)
{
    RecordingPacketPeer* peer = nullptr;
    NetworkManager* manager = MakeOnRecordingPeer(peer);
    manager->StartServer(4, 25000, false);
    // Both hellos wait in the queue before the one Update, so the second is handled when the first
    // has already made a record for this address.
    peer->Queue(ClientAt, HelloPacket(), 555);
    peer->Queue(ClientAt, HelloPacket(), 555);
    manager->SetDebugLogLevel(1);
    ReportCapture reports;
    manager->Update();
    ASSERT_EQ(manager->PlayerCount(), 1);
    const NetworkPlayerRecord* player = manager->FindPlayer(1);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->address, ClientAt);
    EXPECT_EQ(player->peerIdText, "555");
    EXPECT_EQ(player->scopeSlot, 0);
    EXPECT_EQ(Count("OnPlayerConnected"), 1u);
    EXPECT_EQ(reports.CountContaining({"Ignored a second hello"}), 1u);

    ASSERT_EQ(peer->sent.size(), 1u);
    PacketBitStream welcome(peer->sent[0].data.data(), peer->sent[0].data.size());
    uint8_t id = 0;
    // Write puts the message id in front, but Read starts behind it, so the id is taken off the
    // stream first.
    ASSERT_TRUE(ReadU8(welcome, id));
    EXPECT_EQ(id, MultiplayerMessageId::Welcome);
    WelcomeMessage read;
    ASSERT_TRUE(read.Read(welcome));
    EXPECT_EQ(read.newPlayerId, 1);
    EXPECT_EQ(read.batches, (std::vector<int32_t>{1, 2}));
    // Batches 1 and 2 cover the numbers 50 to 149 for player 1, and 60 lies in the first of them.
    EXPECT_EQ(manager->Allocator().OwnerOf({0, 60, 0}), 1);

    // The player leaves: its record goes, and only a record with that address is removed.
    peer->Queue(StrangerAt, {PacketMessageId::DisconnectionNotification});
    peer->Queue(ClientAt, {PacketMessageId::ConnectionLost});
    manager->Update();
    EXPECT_EQ(manager->PlayerCount(), 0);
    ASSERT_NE(Last("OnPlayerDisconnected"), nullptr);
    EXPECT_EQ(Last("OnPlayerDisconnected")->argument, 1);
    EXPECT_EQ(reports.CountContaining({"No player record to remove"}), 1u);
}

TEST_F(NetworkManagerTest, WelcomeIsTakenOnlyFromTheServerConnectedTo)
{
    RecordingPacketPeer* peer = nullptr;
    NetworkManager* manager = MakeOnRecordingPeer(peer);
    ASSERT_EQ(manager->Connect("127.0.0.1", 25000, 0, "pw"), ConnectResult::Success);
    ASSERT_EQ(peer->connects.size(), 1u);
    EXPECT_EQ(peer->connects[0].password, "pw");

    ReportCapture reports;
    // The stranger's welcome comes ahead of the server's acceptance, and one Update handles both.
    // Just the hello to the server goes out and the manager stays unconnected, as acceptance by
    // the packet layer is not yet membership: that takes the welcome.
    peer->Queue(StrangerAt, WelcomePacket(9, {8}));
    peer->Queue(ServerAt, {PacketMessageId::ConnectionAccepted});
    manager->Update();
    EXPECT_EQ(reports.CountContaining({"Refused a welcome", "31337"}), 1u);
    EXPECT_EQ(manager->PeerType(), NetworkPeerType::NotConnected);
    ASSERT_EQ(peer->sent.size(), 1u);
    EXPECT_EQ(peer->sent[0].data, HelloPacket());
    EXPECT_EQ(peer->sent[0].target, ServerAt);

    peer->Queue(ServerAt, WelcomePacket(3, {4, 5}));
    manager->Update();
    EXPECT_TRUE(manager->IsClient());
    EXPECT_EQ(manager->OwnPlayerId(), 3);
    EXPECT_EQ(manager->GroupSendMask(), ~0u);
    EXPECT_EQ(Count("OnConnectedToServer"), 1u);
    EXPECT_EQ(manager->Allocator().FreeRanges().front().first, 200);
    EXPECT_EQ(manager->PlayerIdOf(ServerAt), 0);

    // A welcome naming more batches than it holds is refused without a reservation.
    PacketBitStream huge;
    WriteU8(huge, MultiplayerMessageId::Welcome);
    // The last value is the batch count, 2147483647, and no batch follows it. Reserving for it
    // would take about 8 GB at 4 bytes a batch.
    for (uint32_t value : {1u, 0u, 4u, 50u, 0x7FFFFFFFu})
        WriteU32(huge, value);
    peer->Queue(ServerAt, Bytes(huge));
    manager->Update();
    EXPECT_EQ(reports.CountContaining({"Malformed welcome"}), 1u);
    EXPECT_EQ(manager->OwnPlayerId(), 3);

    // Disconnecting clears the id, the send mask and the player records but leaves receiving
    // switched on, as Update takes no packets while it is off.
    manager->Disconnect(0, true);
    EXPECT_EQ(manager->OwnPlayerId(), -1);
    EXPECT_EQ(manager->GroupSendMask(), 0u);
    EXPECT_TRUE(manager->ReceivingEnabled());
    EXPECT_EQ(manager->PlayerCount(), 0);
    ASSERT_NE(Last("OnDisconnectedFromServer"), nullptr);
    EXPECT_EQ(Last("OnDisconnectedFromServer")->argument, 19);
}

// The relay path: the hello to the relay, relayed players, and the relay's answer, each taken
// only from the relay.
TEST_F(NetworkManagerTest, RelayMessagesComeOnlyFromTheRelay)
{
    RecordingPacketPeer* client = nullptr;
    NetworkManager* clientManager = MakeOnRecordingPeer(client);
    clientManager->SetRelayAddress("127.0.0.1", 10746);
    clientManager->SetRelayPassword("relay");
    clientManager->SetUseRelay(true);
    ASSERT_EQ(clientManager->Connect("127.0.0.1", 25000, 0, "server"), ConnectResult::Success);
    ASSERT_EQ(client->connects.size(), 1u);
    // With the relay in use, the connection and its password go to the relay. The server's address
    // and password travel later, inside the first message sent after acceptance.
    EXPECT_EQ(client->connects[0].address, RelayAt);
    EXPECT_EQ(client->connects[0].password, "relay");
    client->Queue(RelayAt, {PacketMessageId::ConnectionAccepted});
    clientManager->Update();
    ASSERT_EQ(client->sent.size(), 1u);
    PacketBitStream hello(client->sent[0].data.data(), client->sent[0].data.size());
    uint8_t id = 0;
    ReadU8(hello, id);
    EXPECT_EQ(id, MultiplayerMessageId::RelayConnect);
    RelayConnectMessage connect;
    ASSERT_TRUE(connect.Read(hello));
    EXPECT_EQ(connect.serverAddress, ServerAt);
    EXPECT_EQ(std::string(connect.password.begin(), connect.password.end()), "server");

    RecordingPacketPeer* server = nullptr;
    NetworkManager* serverManager = MakeOnRecordingPeer(server);
    serverManager->SetRelayAddress("127.0.0.1", 10746);
    serverManager->SetUseRelay(true);
    serverManager->StartServer(4, 25000, false);
    EXPECT_EQ(Count("OnServerInitialized"), 0u) << "the relay's answer brings it";

    // A relayed hello: from the relay it adds a relayed player, from anyone else nothing.
    PacketBitStream relayed;
    // The header names the client while the relay is the sender; the inner packet follows as if
    // the client had sent it directly.
    RelayHeader{MultiplayerMessageId::FromRelayedClient, ClientAt}.Write(relayed);
    VersionMessage{MultiplayerMessageId::Hello, 1}.Write(relayed);
    ReportCapture reports;
    server->Queue(StrangerAt, Bytes(relayed));
    server->Queue(RelayAt, Bytes(relayed));
    server->Queue(RelayAt, {MultiplayerMessageId::FromRelayedClient, 1, 2, 3});
    serverManager->Update();
    EXPECT_EQ(reports.CountContaining({"Refused a relayed message", "31337"}), 1u);
    EXPECT_EQ(reports.CountContaining({"too short for its inner id"}), 1u);
    ASSERT_EQ(serverManager->PlayerCount(), 1);
    EXPECT_EQ(serverManager->FindPlayer(1)->relayed, 1);
    EXPECT_EQ(serverManager->FindPlayer(1)->address, ClientAt);
    ASSERT_EQ(server->sent.size(), 1u);
    // The answer takes the same way back: sent to the relay, wrapped with an outer id, with the
    // welcome's id at the inner offset.
    EXPECT_EQ(server->sent[0].target, RelayAt);
    EXPECT_EQ(server->sent[0].data[0], MultiplayerMessageId::RelayToClient);
    EXPECT_EQ(server->sent[0].data[MultiplayerMessageId::RelayedInnerOffset], MultiplayerMessageId::Welcome);

    struct Case {
        PeerAddress sender;
        uint16_t port;
        bool taken;
        int32_t initialized;
    };
    // The stranger's answer is dropped. From the relay, a port of 4000 raises the event with -2
    // and a port of 0 raises it with -1, so the argument tells whether a relayed port was given.
    const Case cases[] = {{StrangerAt, 4000, false, 0}, {RelayAt, 4000, true, -2}, {RelayAt, 0, true, -1}};
    for (const Case& c : cases) {
        events.clear();
        PacketBitStream answer;
        RelayAnswerMessage{1, c.port}.Write(answer);
        server->Queue(c.sender, Bytes(answer));
        serverManager->Update();
        ASSERT_EQ(Count("OnServerInitialized"), c.taken ? 1u : 0u) << c.port;
        if (c.taken) {
            EXPECT_EQ(Last("OnServerInitialized")->argument, c.initialized);
        }
    }
    // The last case answered with port 0 and did not overwrite the 4000 from the case before. The
    // id -2 asks PortOfPlayer for that relayed port.
    EXPECT_EQ(serverManager->RelayedPort(), 4000);
    EXPECT_EQ(serverManager->PortOfPlayer(-2), 4000);
}

TEST_F(NetworkManagerTest, ConnectToHostsPingsAndTakesTheFirstPongFromAPingedHost)
{
    RecordingPacketPeer* peer = nullptr;
    NetworkManager* manager = MakeOnRecordingPeer(peer);
    ReportCapture reports;
    EXPECT_EQ(manager->ConnectToHosts({}, 25000, 0, ""), ConnectResult::EmptyHostList);
    EXPECT_EQ(reports.CountContaining({"empty list of hosts"}), 1u);

    EXPECT_EQ(manager->ConnectToHosts({"127.0.0.1"}, 25000, 0, ""), ConnectResult::Success);
    EXPECT_EQ(peer->connects.size(), 1u) << "one host is a plain connect";
    EXPECT_TRUE(peer->pings.empty());

    ASSERT_EQ(manager->ConnectToHosts({"127.0.0.2", "", "127.0.0.3"}, 25000, 0, "pw"), ConnectResult::Success);
    EXPECT_EQ(peer->pings.size(), 2u);
    peer->Queue(StrangerAt, {PacketMessageId::UnconnectedPong});
    // This is the host named last, so the choice falls by who answers and not by list order. The
    // port and password given with the list are kept until then.
    peer->Queue(PeerAddress::FromHostOrder(0x7F000003, 25000), {PacketMessageId::UnconnectedPong});
    manager->Update();
    EXPECT_EQ(reports.CountContaining({"not pinged"}), 1u);
    ASSERT_EQ(peer->connects.size(), 2u);
    EXPECT_EQ(peer->connects[1].address, PeerAddress::FromHostOrder(0x7F000003, 25000));
    EXPECT_EQ(peer->connects[1].password, "pw");

    // No pong within 5 s.
    manager->ConnectToHosts({"127.0.0.2", "127.0.0.3"}, 25000, 0, "");
    // At exactly 5 s the wait is still open and at 6 s it is over: the limit has to be passed, not
    // just reached.
    now += 5.0;
    manager->Update();
    EXPECT_EQ(Count("OnConnectionFailed"), 0u);
    now += 1.0;
    manager->Update();
    ASSERT_NE(Last("OnConnectionFailed"), nullptr);
    EXPECT_EQ(Last("OnConnectionFailed")->argument, ConnectResult::NoHostAnswered);
}

TEST_F(NetworkManagerTest, LayerRefusalsBecomeFailedToConnect)
{
    RecordingPacketPeer* peer = nullptr;
    NetworkManager* manager = MakeOnRecordingPeer(peer);
    manager->Connect("127.0.0.1", 25000, 0, "");
    ReportCapture reports;
    for (uint8_t id : {15, 16, 18, 21, 22, 23}) {
        events.clear();
        peer->Queue(ServerAt, {id});
        manager->Update();
        ASSERT_NE(Last("OnConnectionFailed"), nullptr) << int(id);
        EXPECT_EQ(Last("OnConnectionFailed")->argument, id);
    }
    EXPECT_EQ(reports.CountContaining({"refused the password", "25000"}), 1u);
    peer->Queue(ServerAt, {27, 0, 0, 0, 0, 0, 0, 0, 1});
    peer->Queue(ServerAt, {200});
    manager->Update();
    EXPECT_EQ(reports.CountContaining({"Unhandled message 27"}), 1u);
    EXPECT_EQ(reports.CountContaining({"Unhandled message 200", "25000"}), 1u);
}

TEST_F(NetworkManagerTest, AHandlerThatStopsReceivingEndsTheLoopAfterItsPacket)
{
    RecordingPacketPeer* peer = nullptr;
    NetworkManager* manager = MakeOnRecordingPeer(peer);
    manager->StartServer(4, 25000, false);
    // Static, because the hook is a plain function pointer and the lambda may not capture the
    // manager.
    static NetworkManager* stopping = nullptr;
    stopping = manager;
    onEvent = [](const NetworkEvent& event) {
        if (event.name == "OnPlayerConnected")
            stopping->SetReceivingEnabled(false);
    };
    peer->Queue(ClientAt, HelloPacket());
    peer->Queue(StrangerAt, HelloPacket());
    manager->Update();
    EXPECT_EQ(manager->PlayerCount(), 1);
    // The flag is looked at between packets: the hello in hand is finished, the second stays
    // queued, and a further Update leaves it there too.
    EXPECT_EQ(peer->incoming.size(), 1u);
    manager->Update();
    EXPECT_EQ(peer->incoming.size(), 1u);
    // Unset while the manager still exists, as stopping would point to a destroyed object after
    // TearDown.
    onEvent = nullptr;
}

TEST_F(NetworkManagerTest, StateIntervalMovesOnlyWithPlayers)
{
    RecordingPacketPeer* peer = nullptr;
    NetworkManager* manager = MakeOnRecordingPeer(peer);
    manager->StartServer(4, 25000, false);
    manager->SetSendRate(10.0f);
    now = 200.0;
    manager->Update();
    // Without players the send time is not advanced, although 100 s have passed on the clock.
    EXPECT_EQ(manager->LastSendTime(), 0.0);
    peer->Queue(ClientAt, HelloPacket());
    manager->Update();
    EXPECT_EQ(manager->LastSendTime(), 200.0);
    // At 10 sends a second the interval is 0.1 s. Half of it has gone by, so this Update does not
    // move the time.
    now = 200.05;
    manager->Update();
    EXPECT_EQ(manager->LastSendTime(), 200.0);
    EXPECT_GE(peer->frames, 3u);
}

TEST_F(NetworkManagerTest, PlayerSwitchesAndMaxConnections)
{
    RecordingPacketPeer* peer = nullptr;
    NetworkManager* manager = MakeOnRecordingPeer(peer);
    manager->SetTesterAddress("127.0.0.1", 10737);
    manager->StartServer(8, 25000, false);
    peer->Queue(ClientAt, HelloPacket());
    peer->Queue(StrangerAt, HelloPacket());
    manager->Update();
    // Passing -1 sets the limit to the number of players now connected: two, down from 8.
    manager->SetMaxConnections(-1);
    EXPECT_EQ(peer->maxIncoming, 2u);
    EXPECT_EQ(manager->MaxConnections(), 2);

    // A disconnection from the tester address removes no player.
    peer->Queue(PeerAddress::FromHostOrder(0x7F000001, 10737), {PacketMessageId::DisconnectionNotification});
    manager->Update();
    EXPECT_EQ(manager->PlayerCount(), 2);

    // Hellos were taken in order, so the stranger is player 2 and the client player 1. The switch
    // acts on one player and one group: group 4 of the same player and group 3 of the other still
    // pass.
    manager->SetPlayerGroupReceive(2, 3, false);
    EXPECT_FALSE(manager->AcceptsGroupFrom(StrangerAt, 3));
    EXPECT_TRUE(manager->AcceptsGroupFrom(StrangerAt, 4));
    EXPECT_TRUE(manager->AcceptsGroupFrom(ClientAt, 3));
    manager->SetPlayerGroupSend(1, 0, false);
    EXPECT_FALSE(manager->SendsGroupTo(ClientAt, 0));
    EXPECT_FALSE(manager->SendsGroupTo(PeerAddress::FromHostOrder(0x7F000001, 1), 0));
    manager->SetGroupSend(5, false);
    EXPECT_FALSE(manager->GroupSends(5));
    EXPECT_TRUE(manager->GroupSends(6));
    ReportCapture reports;
    manager->SetPlayerGroupSend(9, 0, false);
    // Groups are bits of a 32-bit mask, so 31 is the last one and 32 is refused with a report.
    manager->SetGroupSend(32, true);
    EXPECT_EQ(reports.CountContaining({"Player 9 is not connected"}), 1u);
    EXPECT_EQ(reports.CountContaining({"0 to 31"}), 1u);

    // A scope slot freed by a leaving player is the next one handed out.
    peer->Queue(ClientAt, {PacketMessageId::ConnectionLost});
    peer->Queue(PeerAddress::FromHostOrder(0x7F000001, 30005), HelloPacket());
    manager->Update();
    ASSERT_NE(manager->FindPlayer(3), nullptr);
    // Slots are reused but ids are not: the newcomer is player 3 and takes slot 0, which player 1
    // gave up.
    EXPECT_EQ(manager->FindPlayer(3)->scopeSlot, 0);
}

TEST_F(NetworkManagerTest, ViewIdBatchesAreAskedForAndRepliesTakenOnlyFromTheServer)
{
    RecordingPacketPeer* peer = nullptr;
    NetworkManager* manager = MakeOnRecordingPeer(peer);
    manager->Connect("127.0.0.1", 25000, 0, "");
    peer->Queue(ServerAt, {PacketMessageId::ConnectionAccepted});
    peer->Queue(ServerAt, WelcomePacket(2, {}));
    manager->Update();
    ASSERT_TRUE(manager->IsClient());
    peer->sent.clear();

    ReportCapture reports;
    // The request cannot be answered within the call: this allocation gives the zero id, and a
    // later one succeeds once a batch has come.
    EXPECT_TRUE(manager->AllocateViewId().IsZero());
    ASSERT_EQ(peer->sent.size(), 2u) << "two batches of 50 cover the 100 ahead";
    EXPECT_EQ(peer->sent[0].procedure, NetworkManager::ViewIdRequestProcedure);
    EXPECT_EQ(manager->Allocator().BatchesRequested(), 2);

    PacketBitStream batch;
    // The reply carries the batch index alone: 6 gives the numbers 300 to 349.
    WriteI32(batch, 6);
    const std::vector<uint8_t> reply = PacketFrames::EncodeRemoteCall(NetworkManager::ViewIdReplyProcedure, 0,
                                                                      batch.Data(), batch.BitsUsed());
    peer->Queue(StrangerAt, reply);
    manager->Update();
    EXPECT_EQ(reports.CountContaining({"not the server"}), 1u);
    EXPECT_TRUE(manager->Allocator().FreeRanges().empty());
    peer->Queue(ServerAt, reply);
    manager->Update();
    // One of the two requested batches has arrived, so one is still awaited; the refused reply was
    // not counted.
    EXPECT_EQ(manager->Allocator().BatchesRequested(), 1);
    EXPECT_EQ(manager->AllocateViewId().number, 300);
    EXPECT_EQ(manager->Allocator().OwnerOf({0, 300, 0}), 2);

    // The server side: a request from a player gets a new batch of its own.
    RecordingPacketPeer* serverPeer = nullptr;
    NetworkManager* server = MakeOnRecordingPeer(serverPeer);
    server->StartServer(4, 25000, false);
    serverPeer->Queue(ClientAt, HelloPacket());
    const std::vector<uint8_t> request =
        PacketFrames::EncodeRemoteCall(NetworkManager::ViewIdRequestProcedure, 0, nullptr, 0);
    // Queued behind the hello, so the client is already a player when its request is handled.
    serverPeer->Queue(ClientAt, request);
    serverPeer->Queue(StrangerAt, request);
    server->Update();
    EXPECT_EQ(reports.CountContaining({"no player of this server"}), 1u);
    ASSERT_EQ(serverPeer->sent.size(), 2u);
    EXPECT_EQ(serverPeer->sent[1].procedure, NetworkManager::ViewIdReplyProcedure);
    // The hello used batches 1 and 2, so the reply grants batch 3, which begins at 3 * 50 = 150.
    EXPECT_EQ(server->Allocator().OwnerOf({0, 150, 0}), 1);
}

// Server and client managers on the packet library, both on 127.0.0.1.
TEST_F(NetworkManagerTest, ServerAndClientMeetOverTheLibrary)
{
    NetworkManager* server = MakeOnLibraryPeer();
    NetworkManager* client = MakeOnLibraryPeer();
    // Port 0 lets the system choose a free port, which is read back for the client to connect to.
    ASSERT_EQ(server->StartServer(4, 0, false), ConnectResult::Success);
    const uint16_t port = server->OwnBoundPort();
    ASSERT_NE(port, 0);
    ASSERT_EQ(client->Connect("127.0.0.1", port, 0, ""), ConnectResult::Success);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Both sides are waited for, since they finish at different moments: the server has its player
    // before the welcome reaches the client. The deadline turns a handshake that stalls into a
    // failure instead of a hang.
    while (std::chrono::steady_clock::now() < end && !(client->IsClient() && server->PlayerCount() == 1)) {
        UpdateAs(*server);
        UpdateAs(*client);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(client->IsClient());
    EXPECT_EQ(client->OwnPlayerId(), 1);
    EXPECT_EQ(Count("OnConnectedToServer", client), 1u);
    ASSERT_EQ(Count("OnPlayerConnected", server), 1u);
    // The two batches of the welcome stay separate ranges, although 50 to 99 and 100 to 149
    // adjoin.
    EXPECT_EQ(client->Allocator().FreeRanges().size(), 2u);
    EXPECT_EQ(server->PlayerIdOf(PeerAddress::FromHostOrder(0x7F000001, client->OwnBoundPort())), 1);

    client->Disconnect(200, true);
    const auto leave = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < leave && server->PlayerCount() > 0) {
        UpdateAs(*server);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(server->PlayerCount(), 0);
    EXPECT_EQ(Count("OnPlayerDisconnected", server), 1u);
}

}  // namespace

namespace {

// The relay path end to end on the packet library: a server registers with the fake relay and
// learns its public port; a client reaches it through the relay and leaves again.
TEST_F(NetworkManagerTest, ServerAndClientMeetThroughTheFakeRelay)
{
    FakeRelay relay;
    NetworkManager* server = MakeOnLibraryPeer();
    NetworkManager* client = MakeOnLibraryPeer();
    for (NetworkManager* manager : {server, client}) {
        manager->SetRelayAddress("127.0.0.1", relay.Port());
        manager->SetRelayPassword("");
        manager->SetUseRelay(true);
    }
    ASSERT_EQ(server->StartServer(4, 0, false), ConnectResult::Success);
    // The fake relay does its work in Pump, so it takes turns with both managers in this thread.
    // The condition is tested once more after the loop, which makes the result right even when it
    // came true in the last round.
    const auto pumpUntil = [&](auto done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end && !done()) {
            relay.Pump();
            UpdateAs(*server);
            UpdateAs(*client);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    };
    ASSERT_TRUE(pumpUntil([&] { return Count("OnServerInitialized", server) == 1; }));
    EXPECT_EQ(Last("OnServerInitialized")->argument, -2);
    EXPECT_EQ(server->RelayedPort(), FakeRelay::PublicPort);

    // The client names the server's own port, not the public one, and passes the server's
    // password, which reaches the relay inside the connect message.
    ASSERT_EQ(client->Connect("127.0.0.1", server->OwnBoundPort(), 0, "server secret"), ConnectResult::Success);
    ASSERT_TRUE(pumpUntil([&] { return client->IsClient() && server->PlayerCount() == 1; }));
    EXPECT_EQ(std::string(relay.lastPassword.begin(), relay.lastPassword.end()), "server secret");
    EXPECT_EQ(client->OwnPlayerId(), 1);
    const NetworkPlayerRecord* player = server->FindPlayer(1);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->relayed, 1);
    // The record holds the client's own port, although its packets reach the server from the
    // relay.
    EXPECT_EQ(player->address.port, client->OwnBoundPort());

    client->Disconnect(200, true);
    EXPECT_TRUE(pumpUntil([&] { return server->PlayerCount() == 0; }));
    EXPECT_EQ(Count("OnPlayerDisconnected", server), 1u);
}

}  // namespace
