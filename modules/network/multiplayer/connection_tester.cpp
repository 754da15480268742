/*
 * Runs one reachability test at a time over a packet peer of its own and keeps the outcome as a
 * status. RunTest picks the test and connects; Poll drains the peer's packets into Handle, which
 * sends the test's request once connected and turns the answers into a status. Finish ends a phase
 * by going idle and shutting the peer down, and leaves the status alone. Packets and the time-out
 * are looked at only in Poll, so a running test needs it called regularly.
 */
#include "modules/network/multiplayer/connection_tester.h"

#include "modules/network/multiplayer/host_name_lookup.h"
#include "modules/network/multiplayer/local_addresses.h"
#include "modules/network/multiplayer/network_manager.h"
#include "platform/packet/packet_bit_stream.h"
#include "platform/packet/packet_message_ids.h"
#include "platform/packet/packet_peer.h"

namespace {

ConnectionTester::AddressTableSource addressTableSource = nullptr;

// The tester's peer: two connections (the server and its connect-back), any local port.
constexpr uint32_t PeerConnections = 2;
constexpr int32_t PeerSleepMs = 1;
constexpr int32_t PeerThreadPriority = -99999;
constexpr uint32_t ShutdownWaitMs = 200;
constexpr int32_t ShutdownPriority = 3;
constexpr int32_t RequestPriority = 1;

}  // namespace

void ConnectionTester::SetAddressTableSource(AddressTableSource source) { addressTableSource = source; }

bool ConnectionTester::MachineHasPublicAddress()
{
    if (addressTableSource == nullptr)
        return LocalAddresses::HasPublicAddress();
    // A table given by a test is brought into the same slot form, so the check for a public
    // address works on slots.
    LocalAddresses::Slots slots{};
    const uint32_t count = LocalAddresses::FillSlots(addressTableSource(), slots);
    return LocalAddresses::HasPublicAddressIn(slots, count);
}

// The byte comes from a packet and may match no enumerator; the default case catches that, so 9
// gives Error.
int32_t ConnectionTester::StatusOfNatType(uint8_t natType)
{
    switch (static_cast<NatTypeDetection::NatType>(natType)) {
    case NatTypeDetection::NatType::None: return PublicReachable;
    case NatTypeDetection::NatType::FullCone: return NatFullCone;
    case NatTypeDetection::NatType::AddressRestricted: return NatAddressRestricted;
    case NatTypeDetection::NatType::PortRestricted: return NatPortRestricted;
    case NatTypeDetection::NatType::Symmetric: return NatSymmetric;
    default: return Error;
    }
}

ConnectionTester::ConnectionTester(NetworkManager& owner, const PeerAddress& server)
    : manager(owner), peer(NetworkManager::MakePeer()), serverAddress(server)
{
    ResolveServer();
    peer->AttachPlugin(natTypePlugin);
}

// The plug-in is a member and outlives this body, so it is taken off the peer while the peer still
// exists.
ConnectionTester::~ConnectionTester()
{
    peer->DetachPlugin(natTypePlugin);
    NetworkManager::DestroyPeer(peer);
}

void ConnectionTester::ResolveServer()
{
    HostNameLookup::ResolveHostName(serverAddress, NetworkManager::DefaultServiceHosts().tester.c_str(),
                                    "Failed to resolve the connection tester's address");
}

// Cuts the time to whole seconds, the unit in which startTime and both limits are compared.
int64_t ConnectionTester::NowSeconds() const { return static_cast<int64_t>(NetworkManager::RealTimeNow()); }

void ConnectionTester::SetServerAddress(const PeerAddress& server)
{
    serverAddress = server;
    ResolveServer();
    // Also forgets an earlier error, so the next RunTest need not wait out RetrySeconds against
    // the new server.
    status = Undetermined;
    phase = Phase::Idle;
    peer->Shutdown(ShutdownWaitMs, 0, ShutdownPriority);
}

void ConnectionTester::SetResult(int32_t value)
{
    status = value;
    Finish();
}

void ConnectionTester::Finish()
{
    phase = Phase::Idle;
    peer->Shutdown(ShutdownWaitMs, 0, ShutdownPriority);
}

// True means that the connection stands or that an attempt was started; how the attempt ends
// arrives later as a packet in Handle.
bool ConnectionTester::ConnectToServer()
{
    if (peer->IsConnected(serverAddress))
        return true;
    const std::string host = serverAddress.ToText(false);
    manager.NetworkLog("Connecting to the connection tester at %s", serverAddress.ToText(true).c_str());
    return peer->Connect(host.c_str(), serverAddress.port, nullptr, 0, 0, NetworkManager::ConnectAttempts,
                         NetworkManager::ConnectAttemptIntervalMs);
}

int32_t ConnectionTester::RunTest(bool force)
{
    const int64_t now = NowSeconds();
    if (status == Error) {
        // With startTime 100 the answer stays Error up to 160; at 161 the difference is 61 and the
        // test may run again.
        if (now - startTime < RetrySeconds)
            return Error;
        startTime = now;
        status = Undetermined;
    }
    // A running phase is left alone, even when the call is forced.
    if (phase != Phase::Idle)
        return Undetermined;
    if (!peer->IsActive() && !peer->Start(PeerConnections, PeerSleepMs, 0, PeerThreadPriority)) {
        manager.NetworkLogError("Failed to start the connection tester's network interface");
        return Error;
    }
    // Poll measures the time-out from this stamp, so the time spent connecting counts towards it.
    startTime = now;
    // A forced test skips the address check and thus takes the NAT-type test even on a machine
    // with a public address.
    if (force || !MachineHasPublicAddress()) {
        if (!ConnectToServer()) {
            manager.NetworkLogError("Failed to connect to the connection tester at %s",
                                    serverAddress.ToText(true).c_str());
            return Error;
        }
        phase = Phase::NatTypeTest;
        status = Undetermined;
        return Undetermined;
    }
    manager.NetworkLog("This machine has a public address");
    // Without a server there is no port to connect back to, so the result stands without asking
    // the test server.
    if (!manager.IsServer()) {
        SetResult(PublicNoServer);
        return PublicNoServer;
    }
    if (!ConnectToServer()) {
        manager.NetworkLogError("Failed to connect to the connection tester at %s", serverAddress.ToText(true).c_str());
        return Error;
    }
    // Handle has an answer for a port that was not reached but sets no status for one that was;
    // that result enters through SetResult.
    phase = Phase::PublicPortTest;
    status = Undetermined;
    return Undetermined;
}

int32_t ConnectionTester::Poll()
{
    // Checked before the packets, so an answer still queued when time is up is not read. A phase
    // begun at 100 still runs at 160 and ends at 161.
    if (phase != Phase::Idle && NowSeconds() - startTime > PhaseTimeoutSeconds) {
        manager.NetworkLogError("The connection test timed out");
        // A timed-out test waits like every other failed one before it runs again.
        status = Error;
        startTime = NowSeconds();
        Finish();
        return Error;
    }
    if (!peer->IsActive() || phase == Phase::Idle)
        return status;
    while (PacketRecord* packet = peer->Receive()) {
        Handle(*packet);
        // Freed after Handle returns, also when Handle has just shut the peer down.
        peer->FreePacket(packet);
    }
    return status;
}

// The phase chosen in RunTest decides what is asked of the server; a connection that completes
// while idle is ignored.
void ConnectionTester::OnConnected()
{
    if (phase == Phase::NatTypeTest) {
        if (!natTypePlugin.DetectNatType(serverAddress)) {
            manager.NetworkLogError("The NAT-type test could not start");
            status = Error;
            Finish();
        }
        return;
    }
    if (phase != Phase::PublicPortTest)
        return;
    PacketBitStream request;
    request.WriteUnsigned(PublicPortRequest, 8);
    // Port 0 is sent when the manager's peer is not running.
    request.WriteUnsigned(manager.Peer().IsActive() ? manager.OwnBoundPort() : 0u, 32);
    PacketTarget target;
    target.address = serverAddress;
    if (!peer->Send(request, RequestPriority, PacketReliability::Reliable, 0, target, false)) {
        manager.NetworkLogError("Failed to send the public-port test request");
        status = Error;
        Finish();
    }
}

void ConnectionTester::Handle(const PacketRecord& packet)
{
    const uint8_t id = packet.MessageId();
    // Anyone may reach the tester's peer; only the test server's answers count.
    if (packet.sender != serverAddress) {
        manager.NetworkLog("The connection tester ignored message %u from %s", id, packet.sender.ToText(true).c_str());
        return;
    }
    switch (id) {
    // A connection that already stands serves the test as well as a new one.
    case PacketMessageId::AlreadyConnected:
        manager.NetworkLog("The connection tester was already connected");
        OnConnected();
        break;
    case PacketMessageId::ConnectionAccepted: OnConnected(); break;
    case PacketMessageId::ConnectionAttemptFailed:
    case PacketMessageId::DisconnectionNotification:
    case PacketMessageId::ConnectionRefused:
        manager.NetworkLog("The connection tester's server could not be reached or closed the connection (%u)", id);
        // startTime is not moved here, so the retry wait counts from the test's start: begun at
        // 100 and refused at 110, it may run again at 161.
        status = Error;
        Finish();
        break;
    case PacketMessageId::NoFreeIncomingConnections:
    case PacketMessageId::ConnectionLost:
        manager.NetworkLogError("The connection tester lost its server (%u)", id);
        status = Error;
        Finish();
        break;
    case PacketMessageId::NatTypeDetectionResult:
        // Byte 0 is the message id and byte 1 the type, so a packet of one byte becomes an error.
        status = packet.data.size() >= 2 ? StatusOfNatType(packet.data[1]) : Error;
        if (status == Error)
            manager.NetworkLogError("The NAT-type test gave no known answer");
        Finish();
        break;
    case PortNotReachedAnswer:
        status = PublicPortNotReached;
        Finish();
        break;
    default:
        manager.NetworkLog("The connection tester got message %u from %s", id, packet.sender.ToText(true).c_str());
        break;
    }
}
