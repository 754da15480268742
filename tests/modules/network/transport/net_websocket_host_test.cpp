// The WebSocket host against real WebSocket clients on 127.0.0.1: a transport with its worker
// thread serves them, the library's client runs in a thread of its own, and a plain socket
// plays a peer that handshakes and then stays silent.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "modules/network/transport/net_transport.h"
#include "modules/network/transport/net_websocket_host.h"
#include "tests/modules/network/support/net_websocket_test_client.h"

namespace {

// AddWebSocketHost returns this same value on success, so the tests compare against it and pass it
// to the calls that name a host.
constexpr int32_t WebSocketHost = NetTransport::WebSocketHostId;
// Six ping intervals fit into one time-out (300 / 50). The silent-peer test also takes one
// interval off the time-out for its lower bound.
constexpr uint32_t PingInterval = 50;        // ms
constexpr uint32_t DisconnectTimeout = 300;  // ms

// One result of ReceiveFromHost. The defaults are what NextEvent returns when its time runs out; a
// connection of -1 then matches no slot a test expects.
struct Event {
    NetEventKind kind = NetEventKind::Nothing;
    int32_t connection = -1;
    int32_t channel = -1;
    NetError error = NetError::Ok;
    std::vector<uint8_t> bytes;
};

// Takes the length from the string, not from a terminator. A message with a zero byte needs a
// string built with an explicit length, as the channel 0 case does; a plain literal would end at
// the zero and give an empty message.
std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Builds a whole wire message: the channel byte, then bytes that depend on their position, so a
// lost or swapped fragment fails the comparison. Pattern(3, 9) gives 9, 10, 17. The length must be
// at least 1, because the first byte is written without a check.
std::vector<uint8_t> Pattern(size_t length, uint8_t channel)
{
    std::vector<uint8_t> bytes(length);
    bytes[0] = channel;
    for (size_t i = 1; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return bytes;
}

// Each test gets its own transport, but no host until it calls AddHost, so it can first occupy the
// port or choose the slot count. Clients are locals of the test body and are gone before TearDown
// drops the transport.
class WebSocketHostTest : public testing::Test {
protected:
    void SetUp() override
    {
        NetGlobalConfig global;
        global.reactorMode = 1;
        global.wakePeriod = 1;
        transport = std::make_unique<NetTransport>(global);
        // Picked once per test and reused by each AddHost in it, so adding a host again after a
        // removal also shows that the port was released.
        port = NetFreeLoopbackPort();
    }
    void TearDown() override { transport.reset(); }

    static NetTopology Topology(uint16_t connections = 4)
    {
        NetConnectionConfig config;
        config.pingInterval = PingInterval;
        config.disconnectTimeout = DisconnectTimeout;
        return NetTopology(config, connections);
    }
    // The host id once the worker's context listens.
    int32_t AddHost(uint16_t connections = 4)
    {
        const int32_t id = transport->AddWebSocketHost(Topology(connections), "127.0.0.1", port);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // A refused host (-1) skips the wait, which also keeps the loop from going through a null
        // WebSocketHost(). After five seconds the id is returned even if the host does not serve
        // yet; the failure then shows at the client.
        while (id == WebSocketHost && !transport->WebSocketHost()->IsServing() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return id;
    }

    // The next event of the WebSocket host, or kind Nothing after ms.
    Event NextEvent(uint32_t ms = 5000, int32_t bufferSize = 70000)
    {
        Event event;
        std::vector<uint8_t> buffer(static_cast<size_t>(bufferSize) + 1);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            int32_t received = 0;
            event.error = NetError::Ok;
            event.kind = transport->ReceiveFromHost(WebSocketHost, &event.connection, &event.channel, buffer.data(),
                                                    bufferSize, &received, &event.error);
            if (event.kind != NetEventKind::Nothing) {
                // Payload is copied only on success. With MessageTooLong, received is the length
                // the message needs, so copying that many bytes could run past the buffer: 6 for a
                // buffer of 3.
                event.bytes.assign(buffer.begin(), buffer.begin() + (event.error == NetError::Ok ? received : 0));
                // The bytes become zeros of the needed length, so a test can check the size but
                // not the content.
                if (event.error == NetError::MessageTooLong)
                    event.bytes.resize(static_cast<size_t>(received));
                return event;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // A fresh Event, so nothing the last empty receive wrote reaches the test.
        return Event{};
    }
    // A client connected and its connect event taken; its slot id.
    int32_t Connected(NetWebSocketTestClient& client)
    {
        // EXPECT and not ASSERT, since ASSERT needs a function returning void. After a failure the
        // test goes on with the returned id, which is -1 if no event came.
        EXPECT_TRUE(client.WaitConnected());
        // Takes whatever event is next, so earlier events must have been received before this is
        // called.
        const Event event = NextEvent();
        EXPECT_EQ(event.kind, NetEventKind::Connect);
        return event.connection;
    }
    // Polls the slot instead of receiving, so a pending connect event stays in the queue. The
    // disconnect test depends on that.
    bool WaitForSlotState(int32_t slot, NetSlotState state, uint32_t ms = 5000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            if (transport->WebSocketHost()->SlotState(static_cast<uint32_t>(slot)) == state)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // WebSocketHost() on it is null once the host is removed, so the tests ask for the pointer
    // each time and do not keep it.
    std::unique_ptr<NetTransport> transport;
    uint16_t port = 0;
};

TEST_F(WebSocketHostTest, OneHostPerTransportServingOnlyItsFourCalls)
{
    ASSERT_EQ(AddHost(), WebSocketHost);
    EXPECT_EQ(AddHost(), -1);

    // Every operation but send, receive, disconnect and remove is refused with error 1.
    const uint8_t byte = 1;
    char text[64];
    int32_t outPort = 0;
    int32_t relaySlot = 0;
    uint64_t networkId = 0;
    // Each entry wraps one call and returns only its error, so calls with different signatures run
    // through one loop. The error starts as Ok, so a call that leaves it untouched fails the
    // comparison.
    const std::vector<std::pair<const char*, std::function<NetError()>>> refused = {
        {"Connect",
         [&] {
             NetError error = NetError::Ok;
             transport->Connect(WebSocketHost, "127.0.0.1", 9, 0, &error);
             return error;
         }},
        {"GetRoundTrip",
         [&] {
             NetError error = NetError::Ok;
             transport->GetRoundTrip(WebSocketHost, 1, &error);
             return error;
         }},
        {"PrepareSharedMessage",
         [&] {
             NetError error = NetError::Ok;
             transport->PrepareSharedMessage(WebSocketHost, 0, &byte, 1, &error);
             return error;
         }},
        {"ConnectRelayHost",
         [&] {
             NetError error = NetError::Ok;
             transport->ConnectRelayHost(WebSocketHost, "127.0.0.1", 9, 1, 2, 3, 4, 5, &error);
             return error;
         }},
        {"StartDiscovery",
         [&] {
             NetError error = NetError::Ok;
             transport->StartDiscovery(WebSocketHost, 4000, 1, 1, 1, &byte, 1, 100, &error);
             return error;
         }},
        {"SetDiscoveryFilter",
         [&] {
             NetError error = NetError::Ok;
             transport->SetDiscoveryFilter(WebSocketHost, 1, 1, 1, &error);
             return error;
         }},
    };
    for (const auto& [name, call] : refused)
        EXPECT_EQ(call(), NetError::WrongHost) << name;

    NetError error = NetError::Ok;
    // Kept out of the table because it answers WrongOperation, not WrongHost.
    EXPECT_FALSE(transport->GetConnectionInfo(WebSocketHost, 1, text, sizeof(text), &outPort, &networkId, &relaySlot,
                                              &error));
    EXPECT_EQ(error, NetError::WrongOperation);
    // No client has connected, so slot 1 holds nothing. Send gets as far as the slot and fails
    // there, unlike the calls in the table, which fail on the host.
    EXPECT_FALSE(transport->Send(WebSocketHost, 1, 0, &byte, 1, &error));
    EXPECT_EQ(error, NetError::WrongConnection);

    // Removed, the id names nothing, and the port serves a new host.
    EXPECT_TRUE(transport->RemoveHost(WebSocketHost));
    EXPECT_FALSE(transport->Send(WebSocketHost, 1, 0, &byte, 1, &error));
    EXPECT_EQ(error, NetError::WrongHost);
    EXPECT_EQ(AddHost(), WebSocketHost);
}

// A failure to listen must come back from the add itself and leave no host behind; a leftover one
// would make the last AddHost fail as a second host.
TEST_F(WebSocketHostTest, AnAddressTheLibraryCannotServeRefusesTheHost)
{
    // The port is taken by a listening socket of the test.
    const int taken = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(taken, 1), 0);
    EXPECT_EQ(AddHost(), -1);
    EXPECT_EQ(transport->WebSocketHost(), nullptr);
    // Nobody connected to this socket, so closing it leaves no TCP connection in a wait state that
    // could hold the port.
    close(taken);
    EXPECT_EQ(AddHost(), WebSocketHost);
}

TEST_F(WebSocketHostTest, ClientMessagesArriveOnTheChannelTheirFirstByteNames)
{
    ASSERT_EQ(AddHost(), WebSocketHost);
    NetWebSocketTestClient client(port);
    const int32_t slot = Connected(client);
    EXPECT_EQ(slot, 1);

    const uint32_t largest = transport->WebSocketHost()->MaxMessage();
    // The limit counts the channel byte: a message of 65528 bytes arrives as 65527 bytes of
    // payload, which fits the default buffer of NextEvent.
    ASSERT_EQ(largest, 65528u);
    struct Case {
        const char* name;
        std::vector<uint8_t> message;
        uint32_t pieceSize;  // WebSocket fragments of the client; 0: one frame
    };
    // Only the first fragment carries the channel byte. Pattern(1000, 9) in pieces of 400 travels
    // as 400, 400 and 200 bytes and must arrive as one payload of 999.
    const std::vector<Case> cases = {
        {"channel 2, hello", Bytes("\x02hello"), 0},
        {"a lone channel byte", Bytes("\x07"), 0},
        {"channel 0", Bytes(std::string("\0abc", 4)), 0},
        {"three fragments", Pattern(1000, 9), 400},
        {"the largest message in one frame", Pattern(largest, 4), 0},
        {"the largest message in fragments", Pattern(largest, 5), 16000},
        {"a first fragment of only the channel byte", Pattern(300, 6), 1},
    };
    // The cases share one connection, so anything left over from assembling one message would show
    // up in the next case.
    for (const Case& test : cases) {
        client.Send(test.message, test.pieceSize);
        const Event event = NextEvent();
        ASSERT_EQ(event.kind, NetEventKind::Data) << test.name;
        EXPECT_EQ(event.error, NetError::Ok) << test.name;
        EXPECT_EQ(event.connection, slot) << test.name;
        EXPECT_EQ(event.channel, test.message[0]) << test.name;
        // The channel byte is stripped from the payload. The lone channel byte therefore arrives
        // as a Data event with no bytes.
        EXPECT_EQ(event.bytes, std::vector<uint8_t>(test.message.begin() + 1, test.message.end())) << test.name;
    }

    // A buffer too small keeps the message for the next receive.
    client.Send(Bytes("\x03" "abcdef"));
    Event small = NextEvent(5000, 3);
    EXPECT_EQ(small.kind, NetEventKind::Data);
    EXPECT_EQ(small.error, NetError::MessageTooLong);
    // This is the length the message needs, not an amount of data copied. A caller can use it to
    // size the buffer for the next receive.
    EXPECT_EQ(small.bytes.size(), 6u);
    const Event whole = NextEvent();
    EXPECT_EQ(whole.error, NetError::Ok);
    EXPECT_EQ(whole.channel, 3);
    EXPECT_EQ(whole.bytes, Bytes("abcdef"));
}

TEST_F(WebSocketHostTest, AnEmptyMessageIsIgnoredAndTheConnectionStays)
{
    ASSERT_EQ(AddHost(), WebSocketHost);
    NetWebSocketTestClient client(port);
    const int32_t slot = Connected(client);
    client.Send({});
    client.Send(Bytes("\x01x"));
    // Messages of one connection keep their order, so receiving x first shows that the empty
    // message made no event, without waiting for a time-out.
    const Event event = NextEvent();
    EXPECT_EQ(event.kind, NetEventKind::Data);
    EXPECT_EQ(event.connection, slot);
    EXPECT_EQ(event.channel, 1);
    EXPECT_EQ(event.bytes, Bytes("x"));
}

TEST_F(WebSocketHostTest, AMessageLongerThanTheLargestClosesItsConnection)
{
    struct Case {
        const char* name;
        uint32_t pieceSize;
    };
    // Each round has its own host and client on the same port. The removal at the end is needed,
    // because the next AddHost would otherwise be refused.
    for (const Case& test : {Case{"one frame", 0}, Case{"fragments", 8192}}) {
        ASSERT_EQ(AddHost(), WebSocketHost) << test.name;
        NetWebSocketTestClient client(port);
        const int32_t slot = Connected(client);
        // One byte over the limit, 65529 in all. In pieces of 8192, seven make 57344 and the
        // eighth brings the last 8185, so no single piece is too long and only the sum passes the
        // limit.
        client.Send(Pattern(transport->WebSocketHost()->MaxMessage() + 1, 2), test.pieceSize);
        // The disconnect must be the first event: no part of the oversized message is delivered as
        // data.
        const Event event = NextEvent();
        EXPECT_EQ(event.kind, NetEventKind::Disconnect) << test.name;
        EXPECT_EQ(event.connection, slot) << test.name;
        EXPECT_TRUE(client.WaitClosed()) << test.name;
        EXPECT_EQ(transport->WebSocketHost()->SlotState(static_cast<uint32_t>(slot)), NetSlotState::Free);
        EXPECT_TRUE(transport->RemoveHost(WebSocketHost));
    }
}

TEST_F(WebSocketHostTest, HostSendsArriveAsOneBinaryMessageLedByTheChannel)
{
    ASSERT_EQ(AddHost(), WebSocketHost);
    NetWebSocketTestClient client(port);
    const int32_t slot = Connected(client);
    NetError error = NetError::Ok;
    ASSERT_TRUE(transport->Send(WebSocketHost, slot, 3, "abc", 3, &error));
    // One array serves as input and expectation: Send gets the payload from the second byte on
    // with the channel as an argument, and the client must receive the whole array.
    const std::vector<uint8_t> longest = Pattern(NetTransport::MaxSendLength + 1, 200);
    ASSERT_TRUE(transport->Send(WebSocketHost, slot, 200, longest.data() + 1, NetTransport::MaxSendLength, &error));
    std::vector<uint8_t> message;
    ASSERT_TRUE(client.WaitMessage(message));
    // The literal is split because a hex escape takes in every hex digit that follows, and a, b
    // and c are hex digits.
    EXPECT_EQ(message, Bytes("\x03" "abc"));
    ASSERT_TRUE(client.WaitMessage(message));
    EXPECT_EQ(message, longest);

    // The transport's own checks come first.
    EXPECT_FALSE(transport->Send(WebSocketHost, slot, 3, "abc", 0, &error));
    // A host cannot send an empty payload, although a client's lone channel byte is accepted.
    EXPECT_EQ(error, NetError::BadMessage);
    // 256 is the first value that no longer fits the one channel byte.
    EXPECT_FALSE(transport->Send(WebSocketHost, slot, 256, "abc", 3, &error));
    EXPECT_EQ(error, NetError::WrongChannel);
}

TEST_F(WebSocketHostTest, DisconnectWaitsForTheConnectEventThenClosesTheClient)
{
    ASSERT_EQ(AddHost(), WebSocketHost);
    {
        NetWebSocketTestClient client(port);
        ASSERT_TRUE(client.WaitConnected());
        // The client can know of the connection before the host does. Waiting for this state makes
        // sure the refusal below comes from the connect event not yet taken, not from a free slot.
        ASSERT_TRUE(WaitForSlotState(1, NetSlotState::Connected));
        NetError error = NetError::Ok;
        EXPECT_FALSE(transport->Disconnect(WebSocketHost, 1, &error));
        EXPECT_EQ(error, NetError::WrongOperation);

        const Event connect = NextEvent();
        ASSERT_EQ(connect.kind, NetEventKind::Connect);
        ASSERT_EQ(connect.connection, 1);
        EXPECT_TRUE(transport->Disconnect(WebSocketHost, 1, &error));
        EXPECT_EQ(error, NetError::Ok);
        // The first call has already started the close, so a second one is refused whether or not
        // the client is gone yet.
        EXPECT_FALSE(transport->Disconnect(WebSocketHost, 1, &error));
        EXPECT_EQ(error, NetError::WrongOperation);
        EXPECT_TRUE(client.WaitClosed());
        // A close asked for by the host is reported by an event too. It has to be taken here, or
        // Connected below would receive it in place of the next connect event.
        const Event disconnect = NextEvent();
        EXPECT_EQ(disconnect.kind, NetEventKind::Disconnect);
        EXPECT_EQ(disconnect.connection, 1);
        EXPECT_EQ(transport->WebSocketHost()->SlotState(1), NetSlotState::Free);
    }
    // A client that closes is reported as well.
    NetWebSocketTestClient client(port);
    const int32_t slot = Connected(client);
    client.Close();
    const Event disconnect = NextEvent();
    EXPECT_EQ(disconnect.kind, NetEventKind::Disconnect);
    EXPECT_EQ(disconnect.connection, slot);
}

TEST_F(WebSocketHostTest, ASilentPeerIsClosedAfterTheTimeOutWhileAnAnsweringOneStays)
{
    ASSERT_EQ(AddHost(), WebSocketHost);
    NetWebSocketTestClient answering(port);
    // The connect event is taken before the silent peer starts, so each slot id is known to belong
    // to its client.
    const int32_t answeringSlot = Connected(answering);
    NetSilentWebSocketClient silent(port);
    ASSERT_TRUE(silent.Handshaken());
    const Event connect = NextEvent();
    ASSERT_EQ(connect.kind, NetEventKind::Connect);
    const int32_t silentSlot = connect.connection;
    EXPECT_NE(silentSlot, answeringSlot);

    const auto start = std::chrono::steady_clock::now();
    // The wait may take ten time-outs, so a slow machine does not fail the test; only the lower
    // bound below is tight.
    const Event disconnect = NextEvent(DisconnectTimeout * 10);
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(disconnect.kind, NetEventKind::Disconnect);
    EXPECT_EQ(disconnect.connection, silentSlot);
    // The clock starts after the connect event was taken, which can be later than the host began
    // to count. One ping interval of slack covers that: 300 - 50 = 250 ms.
    EXPECT_GE(waited, static_cast<int64_t>(DisconnectTimeout) - static_cast<int64_t>(PingInterval));
    EXPECT_TRUE(silent.WaitClosedByPeer(2000));

    // The library's client answered every ping: it is still served after several time-outs.
    std::this_thread::sleep_for(std::chrono::milliseconds(DisconnectTimeout * 2));
    answering.Send(Bytes("\x01still"));
    // Had the answering client been dropped during the sleep, its disconnect event would come out
    // here before any data.
    const Event data = NextEvent();
    EXPECT_EQ(data.kind, NetEventKind::Data);
    EXPECT_EQ(data.connection, answeringSlot);
    EXPECT_EQ(data.bytes, Bytes("still"));
}

TEST_F(WebSocketHostTest, AReceiveOfEveryHostTakesTheWebSocketHostsTurnToo)
{
    NetConnectionConfig config;
    // This host gets no traffic, so both events must come from the WebSocket host although Receive
    // has another host to ask.
    const int32_t udp = transport->AddHost(NetTopology(config, 2), "127.0.0.1", 0, 0, 0);
    ASSERT_GE(udp, 0);
    ASSERT_EQ(AddHost(), WebSocketHost);
    NetWebSocketTestClient client(port);
    // Connected() would take the connect event that this test wants to get from Receive.
    ASSERT_TRUE(client.WaitConnected());
    client.Send(Bytes("\x04" "any"));
    std::vector<int32_t> hosts;
    std::vector<NetEventKind> kinds;
    uint8_t buffer[16];
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (kinds.size() < 2 && std::chrono::steady_clock::now() < end) {
        int32_t host = -1;
        int32_t connection = 0;
        int32_t channel = 0;
        int32_t received = 0;
        NetError error = NetError::Ok;
        const NetEventKind kind =
            transport->Receive(&host, &connection, &channel, buffer, sizeof(buffer), &received, &error);
        if (kind == NetEventKind::Nothing) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        hosts.push_back(host);
        kinds.push_back(kind);
    }
    // The data was sent before the first receive, and still the connect event has to come out
    // ahead of it.
    EXPECT_EQ(kinds, (std::vector<NetEventKind>{NetEventKind::Connect, NetEventKind::Data}));
    EXPECT_EQ(hosts, (std::vector<int32_t>{WebSocketHost, WebSocketHost}));
}

TEST_F(WebSocketHostTest, AClientBeyondTheSlotsIsClosedWithoutAnEvent)
{
    ASSERT_EQ(AddHost(1), WebSocketHost);
    NetWebSocketTestClient first(port);
    EXPECT_EQ(Connected(first), 1);
    NetWebSocketTestClient second(port);
    EXPECT_TRUE(second.WaitClosed());
    // The wait runs its full length when the test passes, so it is shorter than the default five
    // seconds.
    EXPECT_EQ(NextEvent(100).kind, NetEventKind::Nothing);
    first.Send(Bytes("\x01ok"));
    EXPECT_EQ(NextEvent().bytes, Bytes("ok"));
}

TEST_F(WebSocketHostTest, RemovingTheHostClosesItsClients)
{
    ASSERT_EQ(AddHost(), WebSocketHost);
    NetWebSocketTestClient client(port);
    Connected(client);
    NetError error = NetError::Ok;
    // Gives the host something to send just before it is removed. Whether the message still
    // reaches the client is not checked.
    ASSERT_TRUE(transport->Send(WebSocketHost, 1, 1, "unsent?", 7, &error));
    EXPECT_TRUE(transport->RemoveHost(WebSocketHost));
    EXPECT_TRUE(client.WaitClosed());
    EXPECT_EQ(transport->WebSocketHost(), nullptr);
}

}  // namespace

namespace {

// Send records are bounded by the topology's send queue size while the worker has not written
// them; a host that is never serviced keeps every one.
TEST(WebSocketHostRecords, SendsAndClosesBeyondTheSendQueueSizeAreRefused)
{
    NetTopology topology(NetConnectionConfig{}, 2);
    topology.sendQueueSize = 3;
    // Built without a transport, so no worker thread empties the send queue and the limit is
    // reached after exactly three sends.
    NetWebSocketHost host(topology, NetGlobalConfig{}, "127.0.0.1", 0);
    uint8_t handle = 0;
    void* user = nullptr;
    WebSocketEvent established{};
    established.reason = WebSocketReason::Established;
    // No real client exists; the address of a local byte serves as the connection value.
    established.connection = reinterpret_cast<WebSocketConnection*>(&handle);
    established.connectionUser = &user;
    // Calls the host's event entry directly, as if a handshake had just finished. A result of 0
    // accepts the connection.
    ASSERT_EQ(NetWebSocketHost::HandleEvent(&host, established), 0);
    int32_t slot = 0;
    int32_t channel = 0;
    int32_t received = 0;
    NetError error = NetError::Ok;
    uint8_t buffer[8];
    // Gives the slot id and marks the connection as reported. Without this, Disconnect would be
    // refused for that reason and not for the full queue.
    ASSERT_EQ(host.Receive(&slot, &channel, buffer, sizeof(buffer), &received, &error), NetEventKind::Connect);
    for (uint32_t i = 0; i < topology.sendQueueSize; ++i)
        EXPECT_TRUE(host.Send(slot, 1, "abc", 3, &error)) << i;
    EXPECT_FALSE(host.Send(slot, 1, "abc", 3, &error));
    EXPECT_EQ(error, NetError::NoResources);
    // A close takes a place in the same queue as the sends, so it is refused as well.
    EXPECT_FALSE(host.Disconnect(slot, &error));
    EXPECT_EQ(error, NetError::NoResources);
    // The refused close left the slot as it was.
    EXPECT_EQ(host.SlotState(static_cast<uint32_t>(slot)), NetSlotState::ConnectedReported);
}

}  // namespace
