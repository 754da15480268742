/*
 * Runs real packet peers against each other over loopback sockets and checks what each side is
 * handed. A test starts its peers on ports the system picks, connects them, sends, and then pumps
 * both ends, because a peer's packets come out only through Receive. Establish uses up the two
 * connection events first, so that the next packet a test sees is the one it provoked. Data
 * expected to arrive is followed by EndFrame on the sending peer before the pump waits. Where
 * nothing should arrive, the proof is a pump that runs out its wait and returns a null receiver.
 */
#include "platform/packet/packet_peer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/packet/packet_frames.h"
#include "platform/packet/packet_message_ids.h"
#include "platform/packet/table_database_plugin.h"
#include "tests/platform/packet/packet_test_pump.h"

namespace {

// Pairs CreatePacketPeer with DestroyPacketPeer, so a peer is released even when a fatal assertion
// leaves the test early.
struct PeerDeleter {
    void operator()(PacketPeer* peer) const { DestroyPacketPeer(peer); }
};
using PeerHandle = std::unique_ptr<PacketPeer, PeerDeleter>;

PacketPeerSettings LoopbackSettings(uint32_t timeoutMs = 10000)
{
    PacketPeerSettings settings;
    settings.bindAddress = "127.0.0.1";
    settings.timeoutMs = timeoutMs;
    return settings;
}

// Uses EXPECT rather than ASSERT because a fatal assertion can't be used in a function that
// returns a value. A null password leaves the server without one.
PeerHandle MakeServer(uint32_t incoming, const char* password = nullptr, uint32_t timeoutMs = 10000)
{
    PeerHandle server(CreatePacketPeer(LoopbackSettings(timeoutMs)));
    // Port 0 lets the system choose a free port, which is why callers read it back from
    // BoundAddress. The first argument stays at least 2, even for the full-server case, where
    // incoming is 0.
    EXPECT_TRUE(server->Start(incoming + 2, 1, 0, -99999));
    server->SetMaxIncomingConnections(incoming);
    if (password != nullptr)
        server->SetIncomingPassword(reinterpret_cast<const uint8_t*>(password), static_cast<uint32_t>(std::strlen(password)));
    return server;
}

PeerHandle MakeClient(uint32_t timeoutMs = 10000)
{
    PeerHandle client(CreatePacketPeer(LoopbackSettings(timeoutMs)));
    EXPECT_TRUE(client->Start(2, 1, 0, -99999));
    return client;
}

// The port comes from the server's bound address, so the server must have been started first. A
// null password is passed on with length 0 and never reaches strlen.
bool ConnectTo(PacketPeer& client, const PacketPeer& server, const char* password = nullptr, uint32_t attempts = 12,
               uint32_t intervalMs = 500)
{
    return client.Connect("127.0.0.1", server.BoundAddress().port, reinterpret_cast<const uint8_t*>(password),
                          password != nullptr ? static_cast<uint32_t>(std::strlen(password)) : 0, 0, attempts,
                          intervalMs);
}

// Connects and drains both sides' connection events.
void Establish(PacketPeer& client, PacketPeer& server)
{
    // Fatal assertions are allowed here because the function returns void.
    ASSERT_TRUE(ConnectTo(client, server));
    bool accepted = false;
    bool incoming = false;
    // The two events may come in either order, so each pass notes whichever arrived.
    // PumpUntilPacket fits here because it leaves the other peer's packets queued;
    // PumpUntilPacketOn would drop one of the two events.
    while (!accepted || !incoming) {
        ReceivedPacket packet = PumpUntilPacket({&client, &server});
        ASSERT_NE(packet.receiver, nullptr) << "the connection was not made";
        accepted = accepted || packet.record.data[0] == PacketMessageId::ConnectionAccepted;
        incoming = incoming || packet.record.data[0] == PacketMessageId::NewIncomingConnection;
    }
}

PacketTarget To(const PeerAddress& address)
{
    PacketTarget target;
    target.address = address;
    return target;
}

TEST(PacketPeerTest, ConnectYieldsAcceptedOnTheClientAndNewIncomingOnTheServer)
{
    PeerHandle server = MakeServer(4);
    PeerHandle client = MakeClient();
    ASSERT_TRUE(ConnectTo(*client, *server));
    // The server is waited for first. This pump drops whatever the client receives meanwhile, so
    // the second wait below succeeds only if the server reports the connection before the client
    // reports its acceptance.
    ReceivedPacket first = PumpUntilPacketOn(server.get(), {client.get()});
    ASSERT_EQ(first.receiver, server.get());
    EXPECT_EQ(first.record.data[0], PacketMessageId::NewIncomingConnection);
    EXPECT_EQ(first.record.sender.port, client->BoundAddress().port);
    EXPECT_EQ(first.record.senderId, client->OwnId());

    ReceivedPacket second = PumpUntilPacketOn(client.get(), {server.get()});
    ASSERT_EQ(second.receiver, client.get());
    EXPECT_EQ(second.record.data[0], PacketMessageId::ConnectionAccepted);
    EXPECT_EQ(second.record.senderId, server->OwnId());
    // Nothing translates addresses on loopback, so the address the client is seen under equals the
    // one it bound.
    EXPECT_EQ(client->ExternalAddress(), client->BoundAddress());
    EXPECT_TRUE(client->IsConnected(second.record.sender));
    EXPECT_TRUE(server->IsConnected(first.record.sender));
}

// Each refusal reaches the client as its own id and the server reports nothing.
TEST(PacketPeerTest, RefusalsArriveAsTheirIds)
{
    struct Case {
        const char* name;
        const char* serverPassword;
        const char* clientPassword;
        uint32_t incoming;
        uint8_t expected;
    };
    const Case cases[] = {
        {"wrong password", "secret", "guess", 4, PacketMessageId::InvalidPassword},
        {"missing password", "secret", nullptr, 4, PacketMessageId::InvalidPassword},
        {"password against none", nullptr, "secret", 4, PacketMessageId::InvalidPassword},
        {"full server", nullptr, nullptr, 0, PacketMessageId::NoFreeIncomingConnections},
    };
    // Each case gets a fresh pair of peers, so no connection or queued packet carries over to the
    // next one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PeerHandle server = MakeServer(c.incoming, c.serverPassword);
        PeerHandle client = MakeClient();
        // The return value is true even in the refused cases: Connect only reports that the
        // attempt began, and the outcome arrives later as a packet.
        ASSERT_TRUE(ConnectTo(*client, *server, c.clientPassword));
        // Both peers are listed, so a packet surfacing on the server first would fail the receiver
        // check instead of being dropped unseen.
        ReceivedPacket packet = PumpUntilPacket({client.get(), server.get()});
        ASSERT_EQ(packet.receiver, client.get());
        EXPECT_EQ(packet.record.data[0], c.expected);
        // The server is pumped alone for another 100 ms to catch an event that comes after the
        // refusal.
        EXPECT_EQ(PumpUntilPacket({server.get()}, 100).receiver, nullptr);
    }
}

TEST(PacketPeerTest, RightPasswordConnects)
{
    PeerHandle server = MakeServer(4, "secret");
    PeerHandle client = MakeClient();
    ASSERT_TRUE(ConnectTo(*client, *server, "secret"));
    ReceivedPacket packet = PumpUntilPacketOn(client.get(), {server.get()});
    EXPECT_EQ(packet.record.data[0], PacketMessageId::ConnectionAccepted);
    uint8_t stored[16] = {};
    // The stored password is counted without a terminator: "secret" gives 6, and the string below
    // is built from exactly that many bytes.
    EXPECT_EQ(server->GetIncomingPassword(stored, sizeof(stored)), 6u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(stored), 6), "secret");
}

TEST(PacketPeerTest, SecondConnectionOfOnePeerIsRefusedAsAlreadyConnected)
{
    PeerHandle server = MakeServer(4);
    PeerHandle client = MakeClient();
    Establish(*client, *server);
    // The client is already connected, yet Connect still returns true; the refusal comes back as a
    // packet, like the others.
    ASSERT_TRUE(ConnectTo(*client, *server));
    ReceivedPacket packet = PumpUntilPacketOn(client.get(), {server.get()});
    EXPECT_EQ(packet.record.data[0], PacketMessageId::AlreadyConnected);
}

TEST(PacketPeerTest, SilentPortUsesUpTheAttempts)
{
    // A peer is started just to obtain a port number and then shut down, so that nothing answers
    // there when the client tries.
    PeerHandle silent(CreatePacketPeer(LoopbackSettings()));
    ASSERT_TRUE(silent->Start(2, 1, 0, -99999));
    const uint16_t port = silent->BoundAddress().port;
    silent->Shutdown(0, 0, 3);
    PeerHandle client = MakeClient();
    // Three attempts 100 ms apart run out well within the pump's default wait of 3000 ms.
    ASSERT_TRUE(client->Connect("127.0.0.1", port, nullptr, 0, 0, 3, 100));
    ReceivedPacket packet = PumpUntilPacket({client.get()});
    ASSERT_EQ(packet.receiver, client.get());
    EXPECT_EQ(packet.record.data[0], PacketMessageId::ConnectionAttemptFailed);
    // The failure names the address that was tried, which lets a caller tell which attempt it
    // belongs to.
    EXPECT_EQ(packet.record.sender.port, port);
}

TEST(PacketPeerTest, ShutdownIsSeenAsClosedAndAVanishedPeerAsLost)
{
    {
        PeerHandle server = MakeServer(4);
        PeerHandle client = MakeClient();
        Establish(*client, *server);
        // Shutdown takes effect before it returns: the client is inactive on the next line, and
        // only the server is left to pump.
        client->Shutdown(200, 0, 3);
        EXPECT_FALSE(client->IsActive());
        ReceivedPacket packet = PumpUntilPacket({server.get()});
        ASSERT_EQ(packet.receiver, server.get());
        EXPECT_EQ(packet.record.data[0], PacketMessageId::DisconnectionNotification);
    }
    {
        // The short timeout of 300 ms lets the server give up on the silent client well within the
        // 5000 ms wait below.
        PeerHandle server = MakeServer(4, nullptr, 300);
        PeerHandle client = MakeClient(300);
        Establish(*client, *server);
        // Destroying the peer without Shutdown sends no notice, so the server can learn of the
        // loss only through its timeout.
        client.reset();  // gone without a word
        ReceivedPacket packet = PumpUntilPacket({server.get()}, 5000);
        ASSERT_EQ(packet.receiver, server.get());
        EXPECT_EQ(packet.record.data[0], PacketMessageId::ConnectionLost);
    }
}

TEST(PacketPeerTest, EachReliabilityKeepsItsPromise)
{
    PeerHandle server = MakeServer(4);
    PeerHandle client = MakeClient();
    Establish(*client, *server);
    const PeerAddress serverAddress = PeerAddress::FromHostOrder(0x7F000001, server->BoundAddress().port);
    const PacketReliability kinds[] = {PacketReliability::ReliableOrdered, PacketReliability::Reliable,
                                       PacketReliability::UnreliableSequenced, PacketReliability::Unreliable};
    constexpr uint32_t Count = 200;
    // The four kinds are interleaved on one channel, 800 packets in all, so ordering and
    // sequencing are tested with other traffic in between.
    for (uint32_t i = 0; i < Count; ++i) {
        for (uint32_t kind = 0; kind < 4; ++kind) {
            PacketBitStream stream;
            // The first byte tells the kinds apart on arrival: 200 is ReliableOrdered and 203
            // Unreliable, matching their index in kinds. Subtracting 200 then picks the list in
            // arrived.
            stream.WriteUnsigned(200 + kind, 8);
            stream.WriteUnsigned(i, 32);
            ASSERT_TRUE(client->Send(stream, 1, kinds[kind], 0, To(serverAddress), false));
        }
    }
    client->EndFrame(0);
    std::vector<uint32_t> arrived[4];
    // Unreliable packets may be lost, so the total can't be known beforehand. The loop ends once
    // the server has had no packet for 500 ms.
    for (;;) {
        ReceivedPacket packet = PumpUntilPacketOn(server.get(), {client.get()}, 500);
        if (packet.receiver == nullptr)
            break;
        // One byte of id and four of the 32-bit counter.
        ASSERT_EQ(packet.record.Length(), 5u);
        arrived[packet.record.data[0] - 200].push_back(static_cast<uint32_t>(PacketFrames::GetUnsigned(&packet.record.data[1], 4)));
    }
    // Reliable ordered: everything, in order. Reliable: everything, once each.
    ASSERT_EQ(arrived[0].size(), Count);
    for (uint32_t i = 0; i < Count; ++i)
        EXPECT_EQ(arrived[0][i], i);
    // Both sizes are needed. One packet lost and another delivered twice would still give 200
    // entries, but only 199 distinct values.
    EXPECT_EQ(std::set<uint32_t>(arrived[1].begin(), arrived[1].end()).size(), Count);
    EXPECT_EQ(arrived[1].size(), Count);
    // Sequenced: never an older one after a newer one. Unsequenced: never twice.
    for (size_t i = 1; i < arrived[2].size(); ++i)
        EXPECT_LT(arrived[2][i - 1], arrived[2][i]);
    EXPECT_EQ(std::set<uint32_t>(arrived[3].begin(), arrived[3].end()).size(), arrived[3].size());
    // The sequencing and duplicate checks above would pass on empty lists, so at least one packet
    // of each kind must have come through.
    EXPECT_FALSE(arrived[2].empty());
    EXPECT_FALSE(arrived[3].empty());
}

// The server's clock runs a million ms ahead of the client's: times it sends arrive in the
// client's clock.
TEST(PacketPeerTest, TimesArriveInTheReceiversClock)
{
    // Both clocks read this one value, so their difference is exactly 1000000 at any moment. It
    // stays at 5000 throughout, and it is declared before the peers so that it outlives the
    // lambdas they hold.
    std::atomic<uint64_t> clientClock{5000};
    PacketPeerSettings serverSettings = LoopbackSettings();
    serverSettings.clock = [&clientClock] { return clientClock.load() + 1000000; };
    PacketPeerSettings clientSettings = LoopbackSettings();
    clientSettings.clock = [&clientClock] { return clientClock.load(); };
    PeerHandle server(CreatePacketPeer(serverSettings));
    // These values match MakeServer(4), which can't be used here because it takes no clock.
    ASSERT_TRUE(server->Start(6, 1, 0, -99999));
    server->SetMaxIncomingConnections(4);
    PeerHandle client(CreatePacketPeer(clientSettings));
    ASSERT_TRUE(client->Start(2, 1, 0, -99999));
    Establish(*client, *server);
    const PeerAddress clientAddress = client->BoundAddress();

    PacketBitStream stamped;
    stamped.WriteUnsigned(PacketMessageId::Timestamp, 8);
    // On the server's clock, which reads 1005000, this is 100 ms ahead. In the client's clock the
    // same moment is 5100.
    stamped.WriteUnsigned(1000000 + 5100, 64);
    stamped.WriteUnsigned(130, 8);
    ASSERT_TRUE(server->Send(stamped, 1, PacketReliability::ReliableOrdered, 0, To(clientAddress), false));
    server->EndFrame(0);
    ReceivedPacket packet = PumpUntilPacketOn(client.get(), {server.get()});
    // The stamp stays in the record: one byte for the Timestamp id, eight for the time and one for
    // the inner id. MessageId looks past the stamp and gives 130, while bytes 1 to 8 hold the
    // converted time.
    ASSERT_EQ(packet.record.Length(), 10u);
    EXPECT_EQ(packet.record.MessageId(), 130);
    EXPECT_EQ(PacketFrames::GetUnsigned(&packet.record.data[1], 8), 5100u);

    uint64_t receivedTime = 0;
    uint32_t receivedBits = 0;
    // The lambda writes to locals by reference, so the procedure may run only while they are in
    // scope.
    client->RegisterProcedure("Tick", [&](const RemoteCallRecord& call) {
        receivedTime = call.senderTime;
        receivedBits = call.bitCount;
    });
    PacketBitStream arguments;
    arguments.WriteUnsigned(5, 3);
    ASSERT_TRUE(server->CallProcedure("Tick", arguments, 1, PacketReliability::ReliableOrdered, 0, To(clientAddress),
                                      false, 1000000 + 7000));
    server->EndFrame(0);
    packet = PumpUntilPacketOn(client.get(), {server.get()});
    ASSERT_EQ(packet.record.MessageId(), PacketMessageId::RemoteCall);
    // An empty string means the call ran; otherwise the string describes the error. The sent time
    // 1007000 arrives as 7000, and the argument keeps its exact length of 3 bits instead of being
    // rounded up to a byte.
    EXPECT_EQ(client->RunRemoteCall(packet.record.data.data(), packet.record.Length(), packet.record.sender), "");
    EXPECT_EQ(receivedTime, 7000u);
    EXPECT_EQ(receivedBits, 3u);

    // The same call cut to 3 bytes must come back as an error text.
    std::string error = client->RunRemoteCall(packet.record.data.data(), 3, packet.record.sender);
    EXPECT_NE(error.find("Malformed"), std::string::npos) << error;
    // This call is well formed but names a procedure that was not registered, so the error has to
    // quote the name.
    const std::vector<uint8_t> unknown = PacketFrames::EncodeRemoteCall("Nobody", 0, nullptr, 0);
    error = client->RunRemoteCall(unknown.data(), static_cast<uint32_t>(unknown.size()), packet.record.sender);
    EXPECT_NE(error.find("'Nobody'"), std::string::npos) << error;
}

TEST(PacketPeerTest, UnconnectedPingGetsAPong)
{
    PeerHandle server = MakeServer(4);
    PeerHandle client = MakeClient();
    // No Connect comes before the ping, so the reply can't depend on a connection, and the last
    // check confirms that none was made.
    ASSERT_TRUE(client->Ping("127.0.0.1", server->BoundAddress().port));
    ReceivedPacket packet = PumpUntilPacketOn(client.get(), {server.get()});
    ASSERT_EQ(packet.receiver, client.get());
    EXPECT_EQ(packet.record.data[0], PacketMessageId::UnconnectedPong);
    EXPECT_EQ(packet.record.sender.port, server->BoundAddress().port);
    EXPECT_FALSE(client->IsConnected(packet.record.sender));
}

TEST(PacketPeerTest, RelayedCallIsWrappedForTheRelay)
{
    PeerHandle relay = MakeServer(4);
    PeerHandle client = MakeClient();
    Establish(*client, *relay);
    const PeerAddress relayAddress = PeerAddress::FromHostOrder(0x7F000001, relay->BoundAddress().port);
    // Nothing has to listen on port 25000: the test looks only at what the relay receives, and the
    // final address is just data in the prefix.
    const PeerAddress finalAddress = PeerAddress::FromHostOrder(0x7F000001, 25000);
    PacketBitStream arguments;
    ASSERT_TRUE(client->CallProcedureRelayed("Go", arguments, 1, PacketReliability::ReliableOrdered, 0,
                                             To(relayAddress), false, 0, 133, finalAddress));
    client->EndFrame(0);
    ReceivedPacket packet = PumpUntilPacketOn(relay.get(), {client.get()});
    // Seven bytes of prefix plus at least the first byte of the wrapped call.
    ASSERT_GE(packet.record.Length(), 8u);
    const uint8_t head[7] = {133, 0x80, 0xFF, 0xFF, 0xFE, 0x61, 0xA8};
    EXPECT_EQ(std::memcmp(packet.record.data.data(), head, 7), 0);
    EXPECT_EQ(packet.record.data[7], PacketMessageId::RemoteCall);
}

// No peer may speak for the layer: data carrying a connection id, a pong or a NAT result,
// directly or after a timestamp, is dropped before the receiver sees it.
TEST(PacketPeerTest, PeerDataCarryingTheLayersOwnIdsIsDropped)
{
    PeerHandle server = MakeServer(4);
    PeerHandle client = MakeClient();
    Establish(*client, *server);
    const PeerAddress serverAddress = PeerAddress::FromHostOrder(0x7F000001, server->BoundAddress().port);
    for (const std::vector<uint8_t>& forged : std::vector<std::vector<uint8_t>>{
             {PacketMessageId::NewIncomingConnection},
             {PacketMessageId::UnconnectedPong, 0, 0},
             {PacketMessageId::NatPunchthroughSucceeded, 1},
             {PacketMessageId::Timestamp, 0, 0, 0, 0, 0, 0, 0, 0, PacketMessageId::ConnectionLost},
             {130, 1}}) {
        PacketBitStream stream(forged.data(), forged.size());
        // Send accepts the forged packets, so the dropping shows only at the receiver. They share
        // an ordered channel with the harmless {130, 1}, which goes last: if that is the first
        // packet the server yields, the four before it were dropped and not merely late.
        ASSERT_TRUE(client->Send(stream, 1, PacketReliability::ReliableOrdered, 0, To(serverAddress), false));
    }
    client->EndFrame(0);
    ReceivedPacket packet = PumpUntilPacketOn(server.get(), {client.get()});
    ASSERT_EQ(packet.receiver, server.get());
    EXPECT_EQ(packet.record.data, (std::vector<uint8_t>{130, 1}));
}

TEST(PacketPeerTest, StartFailsOnAPortInUse)
{
    PeerHandle first = MakeServer(2);
    PeerHandle second(CreatePacketPeer(LoopbackSettings()));
    // Asking for the port the first peer still holds makes the bind fail. Start reports this by
    // returning false and leaves the peer inactive, and its Send then returns false too.
    EXPECT_FALSE(second->Start(2, 1, first->BoundAddress().port, -99999));
    EXPECT_FALSE(second->IsActive());
    PacketBitStream stream;
    EXPECT_FALSE(second->Send(stream, 1, PacketReliability::ReliableOrdered, 0, To(first->BoundAddress()), false));
}

}  // namespace

// A server-side table plug-in of the test's own: it answers every query with one table.
class AnsweringTablePlugin final : public PacketPlugin {
public:
    AnsweringTablePlugin() : PacketPlugin(PacketPluginKind::TableDatabase) {}
    void OnFrame(const PeerAddress& sender, const uint8_t* bytes, size_t length) override
    {
        TableDatabase::Query query;
        // Frames that don't decode as a query are ignored without a reply.
        if (!TableDatabase::DecodeQuery(bytes, length, query))
            return;
        // Kept so the test can check that the query's table name reached the plug-in.
        queried = query.tableName;
        TableDatabase::Table table;
        table.columnNames = {"name"};
        table.columnTypes = {TableDatabase::ColumnType::Text};
        table.rows.resize(1);
        // A row needs one cell per column, here a single one.
        table.rows[0].cells.resize(1);
        table.rows[0].cells[0] = TableDatabase::Cell{true, TableDatabase::ColumnType::Text, 0.0, "row", {}};
        const std::vector<uint8_t> reply = TableDatabase::EncodeTable(table);
        // The reply goes out under the same plug-in kind, so on the other side it reaches the
        // client's table plug-in, which turns it into a packet for the caller.
        Peer()->SendPluginFrame(Kind(), reply.data(), reply.size(), sender, false);
    }
    std::string queried;
};

TEST(PacketPeerTest, PluginFramesReachOnlyTheirPluginAndResultsArriveAsTheLayersIds)
{
    PeerHandle server = MakeServer(4);
    PeerHandle client = MakeClient();
    Establish(*client, *server);
    const PeerAddress serverAddress = PeerAddress::FromHostOrder(0x7F000001, server->BoundAddress().port);
    const uint8_t tag[2] = {'H', 'L'};

    // Without a plug-in on the server the query is dropped, and the caller sees nothing.
    TableDatabasePlugin query;
    client->AttachPlugin(query);
    // QueryTable returns true although no plug-in will answer: it reports only that the query was
    // sent.
    ASSERT_TRUE(query.QueryTable(tag, "first", serverAddress, false));
    client->EndFrame(0);
    EXPECT_EQ(PumpUntilPacket({server.get(), client.get()}, 300).receiver, nullptr);

    // Held by pointer so that the test can destroy the plug-in while the server keeps running.
    auto answering = std::make_unique<AnsweringTablePlugin>();
    server->AttachPlugin(*answering);
    ASSERT_TRUE(query.QueryTable(tag, "second", serverAddress, false));
    client->EndFrame(0);
    ReceivedPacket packet = PumpUntilPacketOn(client.get(), {server.get()});
    ASSERT_EQ(packet.receiver, client.get());
    EXPECT_EQ(answering->queried, "second");
    ASSERT_FALSE(packet.record.data.empty());
    EXPECT_EQ(packet.record.data[0], PacketMessageId::TableQueryResult);
    EXPECT_EQ(packet.record.sender, serverAddress);
    TableDatabase::Table table;
    // Byte 0 is the packet id, so the encoded table starts at index 1.
    ASSERT_TRUE(TableDatabase::ReadTable(packet.record.data.data() + 1, packet.record.data.size() - 1, table));
    EXPECT_EQ(table.rows.at(0).cells.at(0).text, "row");

    // A plug-in that goes away leaves its peer: the next query is dropped, not run on it.
    answering.reset();
    // The client's plug-in is still attached, so the query does go out; it is the server that has
    // nobody left to hand it to.
    ASSERT_TRUE(query.QueryTable(tag, "third", serverAddress, false));
    client->EndFrame(0);
    EXPECT_EQ(PumpUntilPacket({server.get(), client.get()}, 300).receiver, nullptr);
    client->DetachPlugin(query);
    EXPECT_FALSE(query.QueryTable(tag, "fourth", serverAddress, false)) << "a detached plug-in sends nothing";
}
