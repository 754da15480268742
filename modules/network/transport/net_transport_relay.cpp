// NetTransport's relay registration of a host: the caller's side of NetRelay.

#include <cstring>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "modules/network/transport/net_clock.h"
#include "modules/network/transport/net_connection.h"
#include "modules/network/transport/net_host.h"
#include "modules/network/transport/net_host_engine.h"
#include "modules/network/transport/net_relay.h"
#include "modules/network/transport/net_transport.h"
#include "modules/network/transport/udp_socket.h"

// Only fills in the host's relay record and moves it to Connecting; nothing is sent from here. The
// outcome is read later through PollRelayEvent.
bool NetTransport::ConnectRelayHost(int32_t hostId, const char* address, uint16_t port, uint32_t networkLow,
                                    uint32_t networkHigh, uint32_t sourceLow, uint32_t sourceHigh, uint16_t nodeId,
                                    NetError* error)
{
    *error = NetError::Ok;
    if (!CheckHostId(hostId, false) || Host(hostId) == nullptr) {
        *error = NetError::WrongHost;
        return false;
    }
    NetHost& host = *Host(hostId);
    NetRelayRecord& record = host.Relay();
    const NetRelayState state = record.State();
    // Only an Idle record may be filled. After a registration has ended, PollRelayEvent has to
    // hand out that end first, because that is what brings the record back to Idle.
    if (state != NetRelayState::Idle) {
        ReportAt(FormatString("Host %d is already in relay state %d", hostId, static_cast<int32_t>(state)).c_str(),
                 ReportMode::Error);
        *error = NetError::NoResources;
        return false;
    }
    sockaddr_storage resolved{};
    // A null address skips the lookup and gives -1, so it takes the same failure path as one that
    // does not resolve. The result goes into a local, which leaves the record untouched on
    // failure.
    const int32_t length = address != nullptr ? ResolveNumericAddress(address, port, &resolved, sizeof(resolved),
                                                                      host.Engine().Family())
                                              : -1;
    if (length <= 0) {
        ReportAt(FormatString("The relay address %s does not resolve for host %d", address != nullptr ? address : "(none)",
                              hostId)
                     .c_str(),
                 ReportMode::Error);
        *error = NetError::WrongOperation;
        return false;
    }
    const NetConnectionConfig& config = host.Topology().defaultConfig;
    record.address = resolved;
    record.addressLength = static_cast<uint32_t>(length);
    record.networkId[0] = networkLow;
    record.networkId[1] = networkHigh;
    record.sourceId[0] = sourceLow;
    record.sourceId[1] = sourceHigh;
    record.nodeId = nodeId;
    record.relaySlotId = 0;
    record.assignedNodeId = 0;
    record.attemptsLeft = config.maxConnectAttempts;
    // Dates the last attempt one full interval back, so the first attempt is due at once. With an
    // interval of 500 and a clock of 10000 it is set to 9500.
    record.lastAttempt = NetNowMs() - config.relayConnectInterval;
    // The state changes last, so the address, ids and attempt count are in place before the record
    // reads as Connecting.
    record.SetState(NetRelayState::Connecting);
    return true;
}

// Returns 1 when the registration has just succeeded, 2 when it has ended, and 3 when there is
// nothing to report or the host is wrong; only the wrong host also sets an error.
int32_t NetTransport::PollRelayEvent(int32_t hostId, NetError* error)
{
    *error = NetError::Ok;
    if (!CheckHostId(hostId, false) || Host(hostId) == nullptr) {
        *error = NetError::WrongHost;
        return 3;
    }
    NetRelayRecord& record = Host(hostId)->Relay();
    int32_t expected = static_cast<int32_t>(NetRelayState::Connected);
    // Exchanging the state is what makes each event come out once: the first poll turns Connected
    // into ConnectedReported, and the next one no longer finds Connected.
    if (record.state.compare_exchange_strong(expected, static_cast<int32_t>(NetRelayState::ConnectedReported)))
        return 1;
    expected = static_cast<int32_t>(NetRelayState::Ended);
    if (record.state.compare_exchange_strong(expected, static_cast<int32_t>(NetRelayState::Idle)))
        return 2;
    return 3;
}

bool NetTransport::DisconnectRelayHost(int32_t hostId, NetError* error)
{
    *error = NetError::Ok;
    if (!CheckHostId(hostId, false) || Host(hostId) == nullptr) {
        *error = NetError::WrongHost;
        return false;
    }
    NetRelayRecord& record = Host(hostId)->Relay();
    const NetRelayState state = record.State();
    // Connected is not enough here: the caller must have received the 1 from PollRelayEvent, which
    // moves the state to ConnectedReported.
    if (state != NetRelayState::ConnectedReported) {
        ReportAt(FormatString("Host %d leaves its relay from state %d, not registered", hostId,
                              static_cast<int32_t>(state))
                     .c_str(),
                 ReportMode::Error);
        *error = NetError::WrongOperation;
    }
    record.SetState(NetRelayState::Leaving);
    return *error == NetError::Ok;
}

// Reserves a slot, fills its connection with the relay's address and ids, and returns the slot
// number. Zero means failure, which works because slot 0 is not handed out as a connection.
int32_t NetTransport::ConnectRelayPeer(int32_t hostId, const char* address, uint16_t port, int32_t slotId,
                                       uint16_t relaySlotId, uint32_t networkLow, uint32_t networkHigh,
                                       uint32_t sourceLow, uint32_t sourceHigh, uint16_t nodeId, uint32_t bandwidth,
                                       float bucketFactor, NetError* error)
{
    *error = NetError::Ok;
    if (!CheckHostId(hostId, false) || Host(hostId) == nullptr) {
        *error = NetError::WrongHost;
        return 0;
    }
    NetHost& host = *Host(hostId);
    const uint16_t slot = host.ReserveConnection(slotId, error);
    if (slot == 0)
        return 0;
    NetConnection& connection = host.Engine().Connection(slot);
    const int32_t length = address != nullptr ? ResolveNumericAddress(address, port, &connection.peerAddress,
                                                                      sizeof(connection.peerAddress),
                                                                      host.Engine().Family())
                                              : -1;
    if (length <= 0) {
        // The slot was already reserved above, so it has to be given back here or it would stay
        // taken.
        host.Slot(slot).SetState(NetSlotState::Free);
        ReportAt(FormatString("The relay address %s port %u cannot be reached from host %d",
                              address != nullptr ? address : "(none)", port, hostId)
                     .c_str(),
                 ReportMode::Error);
        *error = NetError::WrongOperation;
        return 0;
    }
    connection.peerAddressLength = static_cast<uint32_t>(length);
    // Resets the whole relay part first, so no field from the slot's previous connection survives
    // in members not set below.
    connection.relay = NetConnectionRelay{};
    connection.relay.networkId[0] = networkLow;
    connection.relay.networkId[1] = networkHigh;
    connection.relay.sourceId[0] = sourceLow;
    connection.relay.sourceId[1] = sourceHigh;
    connection.relay.nodeId = nodeId;
    connection.relay.relaySlotId = relaySlotId;
    // A factor at or below the minimum is raised to it. A NaN fails the comparison too and so also
    // ends up as the minimum.
    const double factor = bucketFactor > NetConnectionConstants::BucketFactorMinimum
                              ? static_cast<double>(bucketFactor)
                              : NetConnectionConstants::BucketFactorMinimum;
    // The bucket holds rate times factor. Computed in double because the product can exceed 32
    // bits: a bandwidth of 4000000000 with a factor of 2 gives 8000000000, which the next lines
    // cap at 0xFFFFFFFF, since converting it directly would be undefined.
    const double capacity = static_cast<double>(bandwidth) * factor;
    connection.bandwidth.rate = bandwidth;
    connection.bandwidth.capacity = capacity >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(capacity);
    // The bucket starts full, so the connection may use its whole capacity from the start.
    connection.bandwidth.tokens = connection.bandwidth.capacity;
    connection.bandwidth.lastRefill = NetNowMs();
    connection.relayMode = NetRelayMode::Waiting;
    // Set only after address, relay ids, bandwidth and relay mode are filled in, since this state
    // puts the slot into use.
    host.Slot(slot).SetState(NetSlotState::Connecting);
    return slot;
}

bool NetTransport::GetConnectionInfo(int32_t hostId, int32_t connectionId, char* text, int32_t textSize, int32_t* port,
                                     uint64_t* networkId, int32_t* relaySlotId, NetError* error)
{
    *error = NetError::Ok;
    // WebSocketHostId names a host kept apart from the ordinary ones, so it is answered before the
    // host id check.
    if (hostId == WebSocketHostId && WebSocketHost() != nullptr) {
        ReportAt("The WebSocket host keeps no connection information", ReportMode::Error);
        *error = NetError::WrongOperation;
        return false;
    }
    if (!CheckHostId(hostId, false) || Host(hostId) == nullptr) {
        *error = NetError::WrongHost;
        return false;
    }
    NetHost& host = *Host(hostId);
    // The zero and negative test comes first so that the cast to unsigned is exact, and the range
    // test comes before Slot is indexed. A connection whose connect event is not yet reported is
    // refused as well.
    if (connectionId <= 0 || static_cast<uint32_t>(connectionId) >= host.SlotCount() ||
        host.Slot(static_cast<uint32_t>(connectionId)).State() != NetSlotState::ConnectedReported) {
        ReportAt(FormatString("Connection %d of host %d is not connected", connectionId, hostId).c_str(),
                 ReportMode::Error);
        *error = NetError::WrongConnection;
        return false;
    }
    // The network id is put together with element 1 as the upper half: {2, 1} becomes 1 *
    // 4294967296 + 2 = 4294967298.
    const NetConnection& connection = host.Engine().Connection(static_cast<uint16_t>(connectionId));
    *networkId = uint64_t{connection.relay.networkId[1]} << 32 | connection.relay.networkId[0];
    *relaySlotId = connection.relay.relaySlotId;
    return SplitSocketAddress(reinterpret_cast<const sockaddr*>(&connection.peerAddress), connection.peerAddressLength,
                              text, textSize > 0 ? static_cast<uint32_t>(textSize) : 0, port) >= 0;
}
