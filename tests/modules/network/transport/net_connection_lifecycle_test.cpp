// The handshake, pings, time-outs and disconnects between hosts on 127.0.0.1, on a clock the
// tests move by hand. Reactor mode 2 has no thread: each millisecond the test runs the
// worker's rounds itself, so every timer fires at a known clock value.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "modules/network/transport/net_clock.h"
#include "modules/network/transport/net_connection.h"
#include "modules/network/transport/net_host.h"
#include "modules/network/transport/net_host_engine.h"
#include "modules/network/transport/net_packet.h"
#include "modules/network/transport/net_transport.h"
#include "modules/network/transport/udp_socket.h"
#include "tests/support/report_capture.h"

namespace {

// Just below the 32-bit wrap, so every time comparison on these paths crosses it.
constexpr uint32_t StartClock = 0xFFFFFF00u;
// The one clock of the whole file: FakeClock hands it to the transport, Drain stamps datagrams
// with it and Advance moves it. It outlives a single test, so SetUp puts it back to StartClock.
uint32_t fakeNow = StartClock;
uint32_t FakeClock()
{
    return fakeNow;
}

// The configuration shared by the hosts here, in milliseconds. Two hosts built from it carry the
// same checksum and accept each other; a test that changes the channel list makes them differ.
NetConnectionConfig ShortTimers()
{
    NetConnectionConfig config;
    config.AddChannel(0);
    config.connectInterval = 50;
    config.pingInterval = 100;
    config.reducedPingInterval = 20;
    config.disconnectTimeout = 400;
    config.minUpdateInterval = 10;
    config.maxConnectAttempts = 4;
    return config;
}

// A UDP socket on 127.0.0.1 that the test drives byte by byte: a silent or scripted peer.
class RawPeer {
public:
    RawPeer()
    {
        // Non-blocking, so Drain ends when the queue is empty instead of hanging a test that has
        // no other thread to wake it.
        handle = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        // The port stays 0 from the zero fill, so the system picks a free one and the constructor
        // reads it back below.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        port = GetSocketLocalPort(handle);
    }
    ~RawPeer() { close(handle); }

    // Every datagram waiting, each stamped with the fake clock.
    void Drain()
    {
        uint8_t bytes[2048];
        while (true) {
            const ssize_t length = recv(handle, bytes, sizeof(bytes), 0);
            if (length <= 0)
                return;
            // Advance drains before it moves the clock, so this stamp is the millisecond in which
            // the worker sent the datagram.
            received.push_back({std::vector<uint8_t>(bytes, bytes + length), fakeNow});
        }
    }
    void SendTo(uint16_t toPort, const std::vector<uint8_t>& bytes) const
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(toPort);
        sendto(handle, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    }
    std::vector<const std::vector<uint8_t>*> OfKind(uint8_t kind, std::vector<uint32_t>* times = nullptr) const
    {
        // The result points into received, and a later Drain may move its entries, so use the
        // pointers before the clock is advanced again. The times, when asked for, are appended in
        // step: times[i] belongs to found[i].
        std::vector<const std::vector<uint8_t>*> found;
        for (const auto& entry : received) {
            // The size is tested first because byte 2 is read; the two leading zeros are what
            // SystemPacket leaves in front of the kind.
            if (entry.bytes.size() > 2 && entry.bytes[0] == 0 && entry.bytes[1] == 0 && entry.bytes[2] == kind) {
                found.push_back(&entry.bytes);
                if (times != nullptr)
                    times->push_back(entry.at);
            }
        }
        return found;
    }

    struct Datagram {
        std::vector<uint8_t> bytes;
        uint32_t at;
    };
    int handle;
    uint16_t port;
    std::vector<Datagram> received;
};

// A system packet header of kinds 1 to 4, big-endian fields.
std::vector<uint8_t> SystemPacket(uint8_t kind, uint32_t length, uint16_t sequence, const uint8_t token[2],
                                  uint16_t sender, uint16_t receiver)
{
    // The length must be at least 11, as the common header fills bytes 2 to 10. The rest stays
    // zero until the caller writes the fields of its kind from byte 11 on.
    std::vector<uint8_t> bytes(length, 0);
    bytes[2] = kind;
    NetPacket::WriteBig16(&bytes[3], sequence);
    bytes[5] = token[0];
    bytes[6] = token[1];
    NetPacket::WriteBig16(&bytes[7], sender);
    NetPacket::WriteBig16(&bytes[9], receiver);
    return bytes;
}

// What one Receive call gave back. The ids start at -1, which is no host or slot the tests use, so
// a default event cannot pass for one about a real connection.
struct Event {
    NetEventKind kind = NetEventKind::Nothing;
    int32_t host = -1;
    int32_t connection = -1;
    NetError error = NetError::Ok;
};

class NetConnectionLoopback : public testing::Test {
protected:
    void SetUp() override
    {
        fakeNow = StartClock;
        // Installed before the transport is built, so that no timer starts from the real clock and
        // is then compared with the fake one.
        SetNetClockSource(&FakeClock);
        NetGlobalConfig global;
        global.reactorMode = 2;
        global.wakePeriod = 0;
        transport = std::make_unique<NetTransport>(global);
    }
    void TearDown() override
    {
        // The reverse of SetUp: the transport goes while its clock is still the fake one, and only
        // then is the source taken away.
        transport.reset();
        SetNetClockSource(nullptr);
    }

    int32_t AddHost(const NetConnectionConfig& config, uint16_t connections = 2)
    {
        // With the default of two connections the usable slots are 1 and 2; slot 0 is what a
        // failed Connect returns.
        const int32_t id = transport->AddHost(NetTopology(config, connections), "127.0.0.1", 0, 0, 0);
        // A new host needs both steps, in this order: a worker round, then SyncHosts on the
        // caller's side. Only then do the helpers below look the host up by its id.
        transport->Worker().Tick();
        transport->SyncHosts();
        return id;
    }
    uint16_t PortOf(int32_t hostId) { return GetSocketLocalPort(transport->Host(hostId)->Engine().Socket()->handle); }
    NetConnection& Connection(int32_t hostId, int32_t slot) { return transport->Host(hostId)->Engine().Connection(slot); }
    NetSlotState StateOf(int32_t hostId, int32_t slot) { return transport->Host(hostId)->Slot(slot).State(); }

    // Runs the worker twice at the current clock (a datagram sent in the first round is read
    // in the second), then moves the clock on by a millisecond; ms times.
    void Advance(uint32_t ms, RawPeer* peer = nullptr)
    {
        for (uint32_t i = 0; i < ms; ++i) {
            transport->Worker().Tick();
            transport->Worker().Tick();
            if (peer != nullptr)
                peer->Drain();
            // The clock moves last. After Advance(n) the worker's latest round ran at fakeNow - 1,
            // so whatever a test sends or asks for now is handled at the present value by the next
            // Advance.
            ++fakeNow;
        }
    }
    Event Poll()
    {
        Event event;
        int32_t channel = 0;
        int32_t size = 0;
        // No test in this fixture sends a message, so the buffer only has to satisfy the call, and
        // the channel and size are dropped.
        uint8_t buffer[64];
        event.kind = transport->Receive(&event.host, &event.connection, &channel, buffer, sizeof(buffer), &size,
                                        &event.error);
        return event;
    }
    // Advances until an event arrives or the limit passes.
    Event AdvanceUntilEvent(uint32_t limitMs, RawPeer* peer = nullptr)
    {
        // Polling comes before advancing, so an event already waiting costs no time, and one call
        // takes no more than one event. Tests with two events to collect call it twice.
        for (uint32_t i = 0; i < limitMs; ++i) {
            const Event event = Poll();
            if (event.kind != NetEventKind::Nothing)
                return event;
            Advance(1, peer);
        }
        // Catches an event raised in the last millisecond. If there is none, the returned kind is
        // Nothing, which the callers check.
        return Poll();
    }
    // Connects host a to host b and takes both connect events; the slot on a.
    int32_t ConnectHosts(int32_t a, int32_t b)
    {
        NetError error = NetError::Ok;
        const int32_t slot = transport->Connect(a, "127.0.0.1", PortOf(b), 0, &error);
        EXPECT_EQ(error, NetError::Ok);
        uint32_t connects = 0;
        // One event comes from each host, in either order. Both have to be taken, because a slot
        // becomes ConnectedReported only through its event, and Disconnect refuses it before that.
        for (uint32_t i = 0; i < 200 && connects < 2; ++i) {
            const Event event = AdvanceUntilEvent(200);
            EXPECT_EQ(event.kind, NetEventKind::Connect);
            if (event.kind != NetEventKind::Connect)
                break;
            ++connects;
        }
        return slot;
    }

    // Connects host a to a scripted peer: reads its request and answers with a ping as an
    // accepting host would. The peer's slot id is 1.
    int32_t ConnectToPeer(int32_t a, RawPeer& peer)
    {
        // PeerPing sends through this pointer, so the peer has to stay alive as long as the test
        // goes on pinging.
        peerSocket = &peer;
        NetError error = NetError::Ok;
        const int32_t slot = transport->Connect(a, "127.0.0.1", peer.port, 0, &error);
        // Two milliseconds are enough to send and drain the request and well short of the 50 ms
        // after which it is repeated, hence exactly one. The peer must be a fresh one, or an older
        // request would be counted too.
        Advance(2, &peer);
        const auto requests = peer.OfKind(1);
        EXPECT_EQ(requests.size(), 1u);
        // The expectation above does not stop the function, and front() of an empty vector is
        // undefined.
        if (requests.empty())
            return slot;
        const std::vector<uint8_t>& request = *requests.front();
        // Copied out at once, as the request lives in the peer's list and the next Drain may move
        // it. PeerPing needs these two bytes to prove that it answers this connection.
        hostToken[0] = request[5];
        hostToken[1] = request[6];
        // An accepting host answers with a ping, which is all the connecting side needs to be
        // connected. The echoed clock of 0 means nothing was echoed, so this ping leaves no
        // round-trip sample.
        PeerPing(a, slot, 0, 0);
        const Event event = AdvanceUntilEvent(10, &peer);
        EXPECT_EQ(event.kind, NetEventKind::Connect);
        return slot;
    }
    // A ping from the scripted peer to the host's slot.
    void PeerPing(int32_t a, int32_t slot, uint32_t echoed, uint8_t lossRate)
    {
        // The sequence is counted up for each ping, so the first one carries 701. The sender is
        // the peer's slot 1, the receiver the host's own slot.
        std::vector<uint8_t> ping = SystemPacket(4, NetPacket::PingLength, ++peerSequence, peerToken, 1,
                                                 static_cast<uint16_t>(slot));
        NetPacket::WriteBig32(&ping[11], fakeNow + 5000);  // the peer's clock runs 5 s ahead
        // The host's clock value that the peer claims to have last seen; the host subtracts it
        // from its present clock to get a round trip.
        NetPacket::WriteBig32(&ping[15], echoed);
        NetPacket::WriteBig32(&ping[19], 0);
        ping[24] = lossRate;
        // The host's token goes back with its two bytes swapped, the same form in which the host
        // echoes the peer's token. A ping with another token is ignored.
        ping[25] = hostToken[1];
        ping[26] = hostToken[0];
        peerSocket->SendTo(PortOf(a), ping);
    }

    std::unique_ptr<NetTransport> transport;
    // Not owned. It points at a RawPeer on the test's stack and is set anew whenever a test makes
    // another peer.
    RawPeer* peerSocket = nullptr;
    // The second byte is odd, as in the tokens that the hosts draw themselves.
    uint8_t peerToken[2] = {0x12, 0x35};
    uint8_t hostToken[2] = {0, 0};
    uint16_t peerSequence = 700;
};

}  // namespace

TEST_F(NetConnectionLoopback, HandshakeThenAnOrdinaryDisconnectReachesThePeer)
{
    const int32_t a = AddHost(ShortTimers());
    const int32_t b = AddHost(ShortTimers());
    const int32_t slot = ConnectHosts(a, b);
    ASSERT_EQ(StateOf(a, slot), NetSlotState::ConnectedReported);
    ASSERT_EQ(StateOf(b, 1), NetSlotState::ConnectedReported);
    // Each side has learned the other's slot id from the handshake and addresses its packets with
    // it. On b the first free slot is 1.
    EXPECT_EQ(Connection(a, slot).peerConnectionId, 1u);
    EXPECT_EQ(Connection(b, 1).peerConnectionId, static_cast<uint16_t>(slot));

    // The connection lives on pings alone for well past the time-out.
    Advance(2000);
    EXPECT_EQ(Poll().kind, NetEventKind::Nothing);
    EXPECT_TRUE(Connection(a, slot).hasRttSample);
    EXPECT_TRUE(Connection(b, 1).hasRttSample);

    NetError error = NetError::Ok;
    // The call only marks the slot; the worker tells the peer in a later round, so the event for a
    // arrives later as well.
    EXPECT_TRUE(transport->Disconnect(a, slot, &error));
    EXPECT_EQ(StateOf(a, slot), NetSlotState::DisconnectRequested);
    std::vector<Event> events;
    // One event per host, in no fixed order. Both waits together last 200 ms at most, less than
    // the 400 ms time-out, so b must have heard of the disconnect and not merely noticed silence.
    for (uint32_t i = 0; i < 2; ++i)
        events.push_back(AdvanceUntilEvent(100));
    for (const Event& event : events) {
        EXPECT_EQ(event.kind, NetEventKind::Disconnect);
        EXPECT_EQ(event.error, NetError::Ok);
    }
    EXPECT_EQ(StateOf(a, slot), NetSlotState::Free) << "free once the caller took the event";
    EXPECT_EQ(StateOf(b, 1), NetSlotState::Free);
}

TEST_F(NetConnectionLoopback, DisconnectNeedsAReportedConnection)
{
    const int32_t a = AddHost(ShortTimers());
    // A bound socket that never answers. With no socket on the port, the system could report it
    // unreachable, which is not the case wanted here.
    RawPeer silent;
    NetError error = NetError::Ok;
    const int32_t slot = transport->Connect(a, "127.0.0.1", silent.port, 0, &error);
    ASSERT_EQ(StateOf(a, slot), NetSlotState::Connecting);
    ReportCapture reports;
    // The slot still connecting, the id of a failed connect, the first id past the host's two
    // slots, one far past them and a negative one.
    for (int32_t id : {slot, 0, 3, 99, -1}) {
        SCOPED_TRACE(id);
        // Set back each time, or the error of the round before would satisfy the check.
        error = NetError::Ok;
        EXPECT_FALSE(transport->Disconnect(a, id, &error));
        EXPECT_EQ(error, NetError::WrongConnection);
    }
    EXPECT_FALSE(transport->Disconnect(7, slot, &error));
    EXPECT_EQ(error, NetError::WrongHost);
    // The refused calls left the attempt running.
    EXPECT_EQ(StateOf(a, slot), NetSlotState::Connecting);
}

TEST_F(NetConnectionLoopback, ASilentPortGetsAttemptsLessOneRequestsThenATimeout)
{
    const int32_t a = AddHost(ShortTimers());
    RawPeer silent;
    NetError error = NetError::Ok;
    const int32_t slot = transport->Connect(a, "127.0.0.1", silent.port, 0, &error);
    ASSERT_EQ(error, NetError::Ok);
    ReportCapture reports;
    // Requests go out at about 0, 50 and 100 ms and the attempt ends near 150 ms, so 1000 ms is
    // only a bound against a missing event.
    const Event event = AdvanceUntilEvent(1000, &silent);
    EXPECT_EQ(event.kind, NetEventKind::Disconnect);
    EXPECT_EQ(event.connection, slot);
    EXPECT_EQ(event.error, NetError::Timeout);
    std::vector<uint32_t> times;
    const auto requests = silent.OfKind(1, &times);
    ASSERT_EQ(requests.size(), 3u) << "4 attempts: 3 requests, the fourth ends it";
    for (size_t i = 1; i < times.size(); ++i) {
        // The interval is a lower bound; the extra 10 ms allows for the rounds in which the worker
        // looks at the timer.
        EXPECT_GE(times[i] - times[i - 1], 50u);
        EXPECT_LE(times[i] - times[i - 1], 60u);
    }
    // Each request: 19 bytes, the next packet number, the slot's token and id, the version and
    // the configuration's checksum.
    const std::vector<uint8_t>& first = *requests[0];
    ASSERT_EQ(first.size(), NetPacket::ConnectRequestLength);
    EXPECT_EQ(NetPacket::ReadBig16(&first[3]) + 1, NetPacket::ReadBig16(&(*requests[1])[3]));
    // The low bit sits in the second byte, since fields are big-endian. An odd token is never 0,
    // which is the token a refusal carries.
    EXPECT_EQ(first[6] & 1, 1) << "tokens are odd";
    EXPECT_EQ(NetPacket::ReadBig16(&first[7]), static_cast<uint16_t>(slot));
    // The peer's slot id is unknown until it answers, so a request is addressed to 0.
    EXPECT_EQ(NetPacket::ReadBig16(&first[9]), 0u);
    EXPECT_EQ(NetPacket::ReadBig32(&first[11]), NetPacket::ProtocolVersion);
    EXPECT_EQ(NetPacket::ReadBig32(&first[15]), ShortTimers().Checksum());
    EXPECT_EQ(StateOf(a, slot), NetSlotState::Free);
    EXPECT_EQ(reports.CountContaining({"4 connect attempts"}), 1u);
}

// The lists differ only in length, one channel against two of the same kind, and that alone
// changes the checksum. The refusal must arrive as its own error: unanswered requests would also
// end in a disconnect, but with Timeout.
TEST_F(NetConnectionLoopback, DifferentChannelListsAreRefusedWithTheConfigurationError)
{
    NetConnectionConfig other = ShortTimers();
    other.AddChannel(0);
    const int32_t a = AddHost(ShortTimers());
    const int32_t b = AddHost(other);
    NetError error = NetError::Ok;
    const int32_t slot = transport->Connect(a, "127.0.0.1", PortOf(b), 0, &error);
    ReportCapture reports;
    const Event event = AdvanceUntilEvent(200);
    EXPECT_EQ(event.kind, NetEventKind::Disconnect);
    EXPECT_EQ(event.host, a);
    EXPECT_EQ(event.connection, slot);
    EXPECT_EQ(event.error, NetError::ConfigurationMismatch);
    EXPECT_EQ(StateOf(b, 1), NetSlotState::Free) << "the refused request gave its slot back";
    // The refusing host reports nothing to its own caller.
    EXPECT_EQ(Poll().kind, NetEventKind::Nothing);
}

// The cases with several faults fix the order of the reasons: a configuration mismatch outweighs a
// version mismatch, and both outweigh a lack of slots.
TEST_F(NetConnectionLoopback, RefusalsNameTheWeightiestFault)
{
    struct Case {
        const char* name;
        bool full;
        bool otherVersion;
        bool otherChecksum;
        NetError reason;
    };
    const Case cases[] = {
        {"full server", true, false, false, NetError::NoResources},
        {"other version", false, true, false, NetError::VersionMismatch},
        {"other configuration", false, false, true, NetError::ConfigurationMismatch},
        {"full with another version", true, true, false, NetError::VersionMismatch},
        {"every fault", true, true, true, NetError::ConfigurationMismatch},
    };
    ReportCapture reports;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A new host with a single slot for each case, so that one connection fills it and no
        // state passes from one case to the next.
        const int32_t b = AddHost(ShortTimers(), 1);
        RawPeer requester;
        peerSocket = &requester;
        if (test.full) {
            // Take the host's only slot with a connection of its own.
            NetError error = NetError::Ok;
            transport->Connect(b, "127.0.0.1", requester.port, 0, &error);
        }
        std::vector<uint8_t> request = SystemPacket(1, NetPacket::ConnectRequestLength, 9, peerToken, 5, 0);
        NetPacket::WriteBig32(&request[11], test.otherVersion ? NetPacket::ProtocolVersion + 1
                                                              : __builtin_bswap32(NetPacket::ProtocolVersion));
        NetPacket::WriteBig32(&request[15], ShortTimers().Checksum() + (test.otherChecksum ? 1 : 0));
        requester.SendTo(PortOf(b), request);
        Advance(3, &requester);
        // A full host's own connect request reaches this socket too; looking for kind 3 alone
        // passes over it.
        const auto refusals = requester.OfKind(3);
        ASSERT_EQ(refusals.size(), 1u);
        const std::vector<uint8_t>& refusal = *refusals[0];
        ASSERT_EQ(refusal.size(), NetPacket::DisconnectLength);
        EXPECT_EQ(refusal[15], static_cast<uint8_t>(test.reason));
        EXPECT_EQ(NetPacket::ReadBig16(&refusal[9]), 5u) << "addressed to the requester's id";
        // No slot stands behind a refusal, so its sender id and token are zero and the requester
        // can only match it by its own id.
        EXPECT_EQ(NetPacket::ReadBig16(&refusal[7]), 0u);
        EXPECT_EQ(refusal[5] | refusal[6], 0);
        uint32_t version = 0;
        std::memcpy(&version, &refusal[11], sizeof(version));
        EXPECT_EQ(version, NetPacket::ProtocolVersion) << "little-endian on the wire";
        // The refusal changes no slot: a full host goes on with its own attempt, and any other has
        // its slot free again.
        EXPECT_EQ(StateOf(b, 1), test.full ? NetSlotState::Connecting : NetSlotState::Free);
        // Removal goes the same way as adding: the request, some worker rounds, then SyncHosts on
        // the caller's side.
        transport->RemoveHost(b);
        Advance(2);
        transport->SyncHosts();
    }
}

TEST_F(NetConnectionLoopback, EarlyPingsUseTheReducedIntervalAndLaterOnesThePingInterval)
{
    NetConnectionConfig config = ShortTimers();
    config.disconnectTimeout = 10000;
    const int32_t a = AddHost(config);
    RawPeer peer;
    peerSocket = &peer;
    const int32_t slot = ConnectToPeer(a, peer);
    ASSERT_EQ(StateOf(a, slot), NetSlotState::ConnectedReported);
    for (uint32_t i = 0; i < 30; ++i) {
        Advance(100, &peer);
        // A loss rate of 0 keeps the send interval at its minimum, so the gaps measured below come
        // from the ping timers alone.
        PeerPing(a, slot, 0, 0);
    }
    std::vector<uint32_t> times;
    const auto pings = peer.OfKind(4, &times);
    // The 32 early gaps take 960 ms at most, and the remaining 2040 ms or so hold 18 more pings at
    // 110 ms, about 51 in all. The ping interval alone would give only some 30. The check also
    // keeps the indexes below in range.
    ASSERT_GT(pings.size(), 45u);
    // The first answers the peer's ping at once; then come the early pings.
    for (size_t i = 1; i <= 32; ++i) {
        SCOPED_TRACE(i);
        // Unsigned subtraction stays right over the wrap: 0x00000005 - 0xFFFFFFF1 is 20.
        EXPECT_GE(times[i] - times[i - 1], 20u);
        EXPECT_LE(times[i] - times[i - 1], 30u);
    }
    // Starts at 35 and leaves out the gaps around the change from one interval to the other.
    for (size_t i = 35; i < pings.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(times[i] - times[i - 1], 100u);
        EXPECT_LE(times[i] - times[i - 1], 110u);
    }
    // Every ping: 27 bytes, the peer's token echoed swapped.
    const std::vector<uint8_t>& last = *pings.back();
    ASSERT_EQ(last.size(), NetPacket::PingLength);
    EXPECT_EQ(last[25], peerToken[1]);
    EXPECT_EQ(last[26], peerToken[0]);
    EXPECT_EQ(NetPacket::ReadBig16(&last[9]), 1u);
}

TEST_F(NetConnectionLoopback, PingsMeasureTheRoundTripAndTheClockOffset)
{
    NetConnectionConfig config = ShortTimers();
    config.disconnectTimeout = 10000;
    const int32_t a = AddHost(config);
    RawPeer peer;
    peerSocket = &peer;
    const int32_t slot = ConnectToPeer(a, peer);
    NetConnection& connection = Connection(a, slot);
    EXPECT_FALSE(connection.hasRttSample);
    ReportCapture reports;
    NetError error = NetError::Ok;
    EXPECT_EQ(transport->GetRemoteDelay(a, slot, 0, &error), 0u);
    EXPECT_EQ(error, NetError::WrongOperation) << "no sample yet";

    // The peer echoes the host's clock 40 ms after it was sent: a 40 ms sample at once.
    const uint32_t sentAt = fakeNow;
    Advance(40, &peer);
    PeerPing(a, slot, sentAt, 0);
    // The ping is read at the very clock value it was sent at, because Advance runs the worker
    // before it moves the clock. That makes the sample exactly 40.
    Advance(1, &peer);
    ASSERT_TRUE(connection.hasRttSample);
    EXPECT_EQ(connection.minRtt, 40u);
    // Our clock minus half the round trip minus the peer's clock (5 s ahead) at sending.
    EXPECT_EQ(connection.clockOffset, -20 - 5000);
    const int32_t offset = connection.clockOffset;
    EXPECT_EQ(transport->GetRoundTrip(a, slot, &error), 5u) << "40 x 0.125";
    EXPECT_EQ(error, NetError::Ok);
    // By the offset the peer's clock reads ours + 5020: a peer time 30 ms short of that was
    // 30 ms ago, and one ahead of it has not come yet.
    EXPECT_EQ(transport->GetRemoteDelay(a, slot, fakeNow + 5020 - 30, &error), 30u);
    // A time one millisecond ahead gives 0; a bare unsigned difference would have come out as
    // 0xFFFFFFFF.
    EXPECT_EQ(transport->GetRemoteDelay(a, slot, fakeNow + 5021, &error), 0u);

    Advance(30, &peer);
    PeerPing(a, slot, fakeNow - 90, 0);  // a larger sample: the offset stays
    Advance(1, &peer);
    EXPECT_EQ(connection.minRtt, 40u);
    EXPECT_EQ(connection.clockOffset, offset);

    // A ping whose echoed token is another connection's is ignored.
    const uint32_t before = connection.minRtt;
    hostToken[0] ^= 0x02;
    // Were this ping accepted, its 2 ms sample would beat the minimum of 40, so an unchanged
    // minimum shows that it was dropped.
    PeerPing(a, slot, fakeNow - 2, 0);
    Advance(1, &peer);
    EXPECT_EQ(connection.minRtt, before);
}

TEST_F(NetConnectionLoopback, LossReportsGrowTheSendIntervalUntilTheConnectionEnds)
{
    NetConnectionConfig config = ShortTimers();
    config.disconnectTimeout = 200;
    const int32_t a = AddHost(config);
    RawPeer peer;
    peerSocket = &peer;
    const int32_t slot = ConnectToPeer(a, peer);
    NetConnection& connection = Connection(a, slot);
    PeerPing(a, slot, 0, 0);
    Advance(2, &peer);
    EXPECT_EQ(connection.sendInterval, config.minUpdateInterval) << "clean pings never go below the minimum";

    // One above the threshold is enough to grow the interval by a quarter: 10 x 1.25 = 12.5, cut
    // to 12.
    PeerPing(a, slot, 0, config.lossThreshold + 1);
    Advance(2, &peer);
    EXPECT_EQ(connection.sendInterval, 12u);
    Event event;
    // By the same quarter steps 12 goes to 15, 18, 22 and on to 188, and the 14th step gives 235,
    // beyond the 200 ms time-out. The peer pings every 2 ms, so the Timeout comes from the
    // interval and not from silence.
    for (uint32_t i = 0; i < 40 && event.kind == NetEventKind::Nothing; ++i) {
        PeerPing(a, slot, 0, 50);
        event = AdvanceUntilEvent(2, &peer);
    }
    EXPECT_EQ(event.kind, NetEventKind::Disconnect);
    EXPECT_EQ(event.error, NetError::Timeout);
}

TEST_F(NetConnectionLoopback, SilenceForTheTimeoutEndsTheConnection)
{
    const int32_t a = AddHost(ShortTimers());
    RawPeer peer;
    peerSocket = &peer;
    const int32_t slot = ConnectToPeer(a, peer);
    const uint32_t lastHeard = fakeNow;
    const Event event = AdvanceUntilEvent(1000, &peer);
    EXPECT_EQ(event.kind, NetEventKind::Disconnect);
    EXPECT_EQ(event.connection, slot);
    EXPECT_EQ(event.error, NetError::Timeout);
    // The clock passes zero during this wait, as the silence is longer than the 256 ms left at the
    // start; the unsigned difference still gives the time elapsed.
    EXPECT_GE(fakeNow - lastHeard, 400u);
    EXPECT_LE(fakeNow - lastHeard, 430u);
}

TEST_F(NetConnectionLoopback, APeersDisconnectReasonBecomesTheEventError)
{
    struct Case {
        uint8_t reason;
        NetError error;
    };
    // The first four reasons come through as they are; the other two bytes both turn into
    // BadMessage, so a peer cannot put an arbitrary number into the caller's error.
    const Case cases[] = {{0, NetError::Ok}, {4, NetError::NoResources}, {9, NetError::VersionMismatch},
                          {10, NetError::ConfigurationMismatch}, {6, NetError::BadMessage}, {200, NetError::BadMessage}};
    ReportCapture reports;
    // One host serves all six cases with two slots, which works only because taking each
    // disconnect event frees the slot for the next connect.
    const int32_t a = AddHost(ShortTimers());
    for (const Case& test : cases) {
        SCOPED_TRACE(test.reason);
        RawPeer peer;
        peerSocket = &peer;
        const int32_t slot = ConnectToPeer(a, peer);
        std::vector<uint8_t> bye = SystemPacket(3, NetPacket::DisconnectLength, 0, peerToken, 1,
                                                static_cast<uint16_t>(slot));
        bye[15] = test.reason;
        peer.SendTo(PortOf(a), bye);
        // The limit of 10 ms is far below the time-out, so the event can only stem from the
        // packet.
        const Event event = AdvanceUntilEvent(10, &peer);
        EXPECT_EQ(event.kind, NetEventKind::Disconnect);
        EXPECT_EQ(event.error, test.error);
    }
}

TEST_F(NetConnectionLoopback, StatisticsAnswerOnlyForReportedConnections)
{
    const int32_t a = AddHost(ShortTimers());
    RawPeer peer;
    NetError error = NetError::Ok;
    const int32_t slot = transport->Connect(a, "127.0.0.1", peer.port, 0, &error);
    using Reader = uint32_t (NetTransport::*)(int32_t, int32_t, NetError*);
    // These four share a signature, so a member pointer runs them through the same checks;
    // GetRemoteDelay takes a peer time as well and is called on its own below.
    for (Reader reader : {&NetTransport::GetRoundTrip, &NetTransport::GetLostPackets, &NetTransport::GetOutgoingRate,
                          &NetTransport::GetIncomingRate}) {
        EXPECT_EQ((transport.get()->*reader)(a, slot, &error), 0u);
        EXPECT_EQ(error, NetError::WrongConnection) << "still connecting";
        (transport.get()->*reader)(a, 0, &error);
        EXPECT_EQ(error, NetError::WrongConnection);
        (transport.get()->*reader)(5, slot, &error);
        EXPECT_EQ(error, NetError::WrongHost);
    }
    // The loop left WrongHost in error, so the value checked next was set by this call.
    transport->GetRemoteDelay(a, slot, 0, &error);
    EXPECT_EQ(error, NetError::WrongConnection);
}

TEST_F(NetConnectionLoopback, ConnectChecksItsAddress)
{
    const int32_t a = AddHost(ShortTimers());
    ReportCapture reports;
    NetError error = NetError::Ok;
    EXPECT_EQ(transport->Connect(a, "", 4000, 0, &error), 0);
    EXPECT_EQ(error, NetError::WrongOperation);
    EXPECT_EQ(transport->Connect(a, "not an address", 4000, 0, &error), 0);
    EXPECT_EQ(error, NetError::WrongOperation);
    EXPECT_EQ(StateOf(a, 1), NetSlotState::Free) << "a refused address gives the slot back";
    EXPECT_EQ(transport->Connect(a, "127.0.0.1", 4000, 5, &error), 0) << "no special slot 5";
    EXPECT_EQ(error, NetError::NoResources);
    EXPECT_EQ(transport->Connect(9, "127.0.0.1", 4000, 0, &error), 0);
    EXPECT_EQ(error, NetError::WrongHost);

    sockaddr_in ipv4{};
    ipv4.sin_family = AF_INET;
    ipv4.sin_port = htons(4000);
    ipv4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A copy that differs from the valid address in its family alone, so nothing else can be the
    // cause of the refusal.
    sockaddr_in local = ipv4;
    local.sin_family = AF_UNIX;
    struct EndPoint {
        const char* name;
        const void* address;
        int32_t length;
        NetError error;
    };
    // The order matters, as all cases use the same two slots. A refused address that kept its slot
    // would make one of the valid cases fail, and the last case needs both slots taken.
    const EndPoint cases[] = {
        {"another family", &local, sizeof(local), NetError::WrongOperation},
        {"length 0", &ipv4, 0, NetError::WrongOperation},
        {"negative length", &ipv4, -4, NetError::WrongOperation},
        {"IPv4", &ipv4, sizeof(ipv4), NetError::Ok},
        {"the second slot", &ipv4, sizeof(ipv4), NetError::Ok},
        {"no slot left", &ipv4, sizeof(ipv4), NetError::NoResources},
    };
    for (const EndPoint& test : cases) {
        SCOPED_TRACE(test.name);
        const int32_t slot = transport->ConnectEndPoint(a, test.address, test.length, 0, &error);
        // The variable still holds the previous case's error, so the valid cases also require that
        // a successful call writes Ok.
        EXPECT_EQ(error, test.error);
        EXPECT_EQ(slot != 0, test.error == NetError::Ok);
        if (slot != 0) {
            EXPECT_EQ(StateOf(a, slot), NetSlotState::Connecting);
            // Compares the whole structure, padding included, which is why ipv4 is zero-filled
            // before its fields are set.
            EXPECT_EQ(std::memcmp(&Connection(a, slot).peerAddress, &ipv4, sizeof(ipv4)), 0);
        }
    }
}

// The handshake and the disconnect with the worker on its own thread and the real clock: the
// caller and the worker meet only through slot states, queues and pools.
TEST(NetConnectionThreaded, TwoHostsConnectAndDisconnectThroughTheWorkerThread)
{
    NetGlobalConfig global;
    global.reactorMode = 1;
    global.wakePeriod = 1;
    NetTransport transport(global);
    const int32_t a = transport.AddHost(NetTopology(ShortTimers(), 2), "127.0.0.1", 0, 0, 0);
    const int32_t b = transport.AddHost(NetTopology(ShortTimers(), 2), "127.0.0.1", 0, 0, 0);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    // One deadline for the whole test: a lost event becomes a failed size check instead of an
    // endless wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (transport.ActiveHostCount() < 2 && std::chrono::steady_clock::now() < deadline) {
        // The worker cannot make a host active for the caller on its own; the caller has to keep
        // calling this until both have come over.
        transport.SyncHosts();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(transport.ActiveHostCount(), 2u);

    // Collects the hosts that report the wanted kind until there are enough or the deadline
    // passes. An event of another kind is a failure but does not end the wait, and an error such
    // as Timeout fails the check inside.
    const auto awaitEvents = [&](NetEventKind kind, uint32_t wanted, std::vector<int32_t>& hosts) {
        while (hosts.size() < wanted && std::chrono::steady_clock::now() < deadline) {
            int32_t host = -1, connection = -1, channel = -1, size = 0;
            uint8_t buffer[16];
            NetError error = NetError::Ok;
            const NetEventKind got =
                transport.Receive(&host, &connection, &channel, buffer, sizeof(buffer), &size, &error);
            if (got == kind) {
                EXPECT_EQ(error, NetError::Ok);
                hosts.push_back(host);
            } else if (got == NetEventKind::Nothing) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            } else {
                ADD_FAILURE() << "unexpected event " << static_cast<int>(got);
            }
        }
    };
    NetError error = NetError::Ok;
    // Read only once both hosts are active, the same order that the fixture's AddHost keeps.
    const uint16_t port = GetSocketLocalPort(transport.Host(b)->Engine().Socket()->handle);
    const int32_t slot = transport.Connect(a, "127.0.0.1", port, 0, &error);
    ASSERT_EQ(error, NetError::Ok);
    std::vector<int32_t> connected;
    // Both connect events are taken first, since Disconnect refuses a connection that has not been
    // reported.
    awaitEvents(NetEventKind::Connect, 2, connected);
    ASSERT_EQ(connected.size(), 2u);

    EXPECT_TRUE(transport.Disconnect(a, slot, &error));
    std::vector<int32_t> disconnected;
    awaitEvents(NetEventKind::Disconnect, 2, disconnected);
    EXPECT_EQ(disconnected.size(), 2u);
}
