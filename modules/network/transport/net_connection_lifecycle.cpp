/*
 * Carries a connection slot from connect request to close. Install hooks the functions into the
 * host's engine, which calls them for received packets, expired timers and updates. On the
 * requesting side UpdateSlots sends the first request and the Connect timer repeats it; on the
 * other side AcceptConnect reserves a slot and answers with a ping. A ping that echoes the right
 * token moves either side to Connected, and the Update timer then keeps pinging and checks the
 * time-outs. Whether asked for, timed out or told by the peer, a connection ends in Close.
 */
#include "modules/network/transport/net_connection_lifecycle.h"

#include <cstring>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "modules/network/transport/net_channel_receiver.h"
#include "modules/network/transport/net_channel_sender.h"
#include "modules/network/transport/net_clock.h"
#include "modules/network/transport/net_connection.h"
#include "modules/network/transport/net_connection_slot.h"
#include "modules/network/transport/net_error.h"
#include "modules/network/transport/net_host.h"
#include "modules/network/transport/net_host_engine.h"
#include "modules/network/transport/net_packet.h"
#include "modules/network/transport/net_relay.h"
#include "modules/network/transport/udp_socket.h"

namespace NetConnectionLifecycle {
namespace {

using NetPacket::ReadBig16;
using NetPacket::ReadBig32;
using NetPacket::ReadHost16;
using NetPacket::WriteBig16;
using NetPacket::WriteBig32;

// Offsets into the packet bodies, counted from the start of the system packet without the routing
// prefix. Kinds share offsets: byte 15 starts the checksum of a connect request, the reason of a
// disconnect and the echoed clock of a ping.
constexpr uint32_t VersionOffset = 11;
constexpr uint32_t ChecksumOffset = 15;
constexpr uint32_t ReasonOffset = 15;
constexpr uint32_t PingClockOffset = 11;
constexpr uint32_t PingEchoOffset = 15;
constexpr uint32_t PingDelayOffset = 19;
constexpr uint32_t PingOverflowOffset = 23;
constexpr uint32_t PingLossOffset = 24;
constexpr uint32_t PingTokenOffset = 25;
constexpr uint32_t RequestReceiverRelaySlotOffset = 19;
constexpr uint32_t RequestSenderRelaySlotOffset = 21;
constexpr uint32_t RequestNetworkIdOffset = 23;

uint32_t ByteSwap32(uint32_t value)
{
    return __builtin_bswap32(value);
}

// A number passes in either byte order: against 0x01020304 both 0x01020304 and 0x04030201 match,
// so a peer that writes its version or checksum little-endian is still understood.
bool MatchesEitherOrder(uint32_t value, uint32_t expected)
{
    return value == expected || ByteSwap32(value) == expected;
}

void WriteSystemHeader(uint8_t* bytes, NetPacket::SystemKind kind, uint16_t sequence, const uint8_t* token,
                       uint16_t senderId, uint16_t receiverId)
{
    bytes[0] = 0;
    bytes[1] = 0;
    bytes[NetPacket::KindOffset] = static_cast<uint8_t>(kind);
    WriteBig16(bytes + NetPacket::SequenceOffset, sequence);
    bytes[NetPacket::TokenOffset] = token[0];
    bytes[NetPacket::TokenOffset + 1] = token[1];
    WriteBig16(bytes + NetPacket::SenderIdOffset, senderId);
    WriteBig16(bytes + NetPacket::ReceiverIdOffset, receiverId);
}

// A packet that cannot go out is dropped and the caller is not told. Connect requests and pings
// bear that because their timers send them again; a disconnect is sent only once.
void SendBytes(NetHost& host, const uint8_t* bytes, uint32_t length, const sockaddr_storage& address,
               uint32_t addressLength)
{
    UdpSocket* socket = host.Engine().Socket();
    if (socket == nullptr || !socket->IsOpen() || length <= NetPacket::MinUsefulLength)
        return;
    socket->SendTo(bytes, length, reinterpret_cast<const sockaddr*>(&address), addressLength);
}

NetConnection& ConnectionOf(NetHost& host, const NetConnectionSlot& slot)
{
    return host.Engine().Connection(slot.id);
}

// A system packet to the connection's peer: through the relay, behind the routing prefix, once
// the connection is routed.
void SendToPeer(NetHost& host, const NetConnection& connection, const uint8_t* bytes, uint32_t length)
{
    if (connection.relayMode != NetRelayMode::Routed) {
        SendBytes(host, bytes, length, connection.peerAddress, connection.peerAddressLength);
        return;
    }
    // Sized for the longest system packet sent this way, the relay connect request; the check
    // below drops a longer one instead of overrunning the buffer.
    uint8_t routed[NetConnectionRelay::PrefixLength + NetPacket::RelayConnectRequestLength];
    if (length > sizeof(routed) - NetConnectionRelay::PrefixLength)
        return;
    connection.relay.WritePrefix(routed);
    std::memcpy(routed + NetConnectionRelay::PrefixLength, bytes, length);
    SendBytes(host, routed, NetConnectionRelay::PrefixLength + length, connection.peerAddress,
              connection.peerAddressLength);
}

const NetConnectionConfig& ConfigOf(const NetConnectionSlot& slot)
{
    return slot.config->config;
}

// Connect and disconnect events carry no payload. They take a record past the event limit:
// the queue bound is for data, and a lost connect event would leave a slot stuck in state 8.
void PostConnectionEvent(NetHost& host, uint16_t slotId)
{
    // Connects and disconnects fill the record alike, with no field that says which it is. That is
    // why the callers set the slot's state before they post.
    NetMessage* event = static_cast<NetMessage*>(host.EventPool().Acquire());
    if (event == nullptr) {
        ReportAt(FormatString("No event record is free for connection %u of host %d", slotId, host.hostId).c_str(),
                 ReportMode::Error);
        return;
    }
    event->buffer = nullptr;
    event->data = nullptr;
    event->hostStamp = host.hostStamp;
    event->length = 0;
    event->fragmentId = 0;
    event->fragmentCount = 0;
    event->fragmentIndex = 0;
    event->combined = 0;
    event->hostId = static_cast<uint32_t>(host.hostId);
    event->connectionId = slotId;
    event->channelId = NetEventChannel;
    if (!host.PostEvent(event)) {
        ReportAt(FormatString("The event of connection %u of host %d could not be posted", slotId, host.hostId).c_str(),
                 ReportMode::Error);
        // The record was not posted, so it goes back to the pool here or it would be lost.
        host.EventPool().Release(event, NetPoolSide::Owner);
    }
}

CoreString PeerText(const NetConnection& connection)
{
    return FormatSocketAddress(reinterpret_cast<const sockaddr*>(&connection.peerAddress),
                               connection.peerAddressLength);
}

// Reports before closing, since Close resets the peer address that the text shows, and stores the
// error before Close publishes the Disconnected state.
void TimeOut(NetHost& host, NetConnectionSlot& slot, const char* why, uint32_t now)
{
    ReportAt(FormatString("Connection %u of host %d to %s timed out: %s", slot.id, host.hostId,
                          PeerText(ConnectionOf(host, slot)).c_str(), why)
                 .c_str(),
             ReportMode::Log);
    slot.error.store(static_cast<uint8_t>(NetError::Timeout));
    Close(host, slot, now);
}

// Last step of the handshake on both sides. The tracker starts at the sequence of the packet that
// completed it, so numbers the peer used up on repeated connect requests do not count as loss.
void Connected(NetHost& host, NetConnectionSlot& slot, uint16_t sequence)
{
    ConnectionOf(host, slot).packetTracker.Start(sequence);
    slot.SetState(NetSlotState::Connected);
    PostConnectionEvent(host, slot.id);
}

// A refusal of a request that came through a relay goes back through it, routed to the
// requester's relay slot.
void SendRefusal(NetHost& host, const NetPacketBuffer& request, NetError reason, const NetConnectionRelay* route)
{
    uint8_t bytes[NetConnectionRelay::PrefixLength + NetPacket::DisconnectLength];
    const uint32_t at = route != nullptr ? NetConnectionRelay::PrefixLength : 0;
    if (route != nullptr)
        route->WritePrefix(bytes);
    // No connection exists for the requester here, so token, sequence and sender id are zero. The
    // receiver id is the requester's own slot, taken from its request, so that its
    // ReceiveDisconnect finds the slot to close.
    const uint8_t noToken[2] = {0, 0};
    WriteSystemHeader(bytes + at, NetPacket::SystemKind::Disconnect, 0, noToken, 0,
                      ReadHost16(request.Data() + NetPacket::SenderIdOffset));
    const uint32_t version = NetPacket::ProtocolVersion;
    // Little-endian on the wire, as the host holds it.
    std::memcpy(bytes + at + VersionOffset, &version, sizeof(version));
    bytes[at + ReasonOffset] = static_cast<uint8_t>(reason);
    SendBytes(host, bytes, at + NetPacket::DisconnectLength, request.address, request.addressLength);
}

// Takes the first free default slot by compare-and-swap; null when none is free.
NetConnectionSlot* ReserveDefaultSlot(NetHost& host)
{
    // Special slots come first and are left out: with 2 of them the search starts at 3. The
    // exchange from Free to 0 is atomic because other threads reserve slots too; the caller then
    // has to move the slot on to Accepted or back to Free.
    for (uint32_t id = host.SpecialCount() + 1; id < host.SlotCount(); ++id) {
        int32_t expected = static_cast<int32_t>(NetSlotState::Free);
        if (host.Slot(id).state.compare_exchange_strong(expected, 0))
            return &host.Slot(id);
    }
    return nullptr;
}

}  // namespace

// ---- Handlers -------------------------------------------------------------------------------

void Install(NetHost& host)
{
    NetSystemPacketHandlers& handlers = host.Engine().Handlers();
    // The lambdas capture nothing, so the host reaches them through context and has to stay alive
    // as long as the engine may call them.
    handlers.context = &host;
    handlers.connectRequest = [](void* context, NetHostEngine&, NetPacketBuffer& packet) {
        AcceptConnect(*static_cast<NetHost*>(context), packet, NetNowMs());
    };
    handlers.ping = [](void* context, NetHostEngine&, NetPacketBuffer& packet) {
        ReceivePing(*static_cast<NetHost*>(context), packet);
    };
    handlers.disconnect = [](void* context, NetHostEngine&, NetPacketBuffer& packet) {
        ReceiveDisconnect(*static_cast<NetHost*>(context), packet);
    };
    handlers.timer = [](void* context, NetTimerList list, NetTimerEntry* entry) {
        OnTimer(*static_cast<NetHost*>(context), list, *entry, NetNowMs());
    };
    handlers.update = [](void* context, NetHostEngine&, uint32_t now) {
        NetRelay::Upkeep(*static_cast<NetHost*>(context), now);
        UpdateSlots(*static_cast<NetHost*>(context), now);
    };
    handlers.dataPacket = [](void* context, NetHostEngine&, uint16_t connectionId, NetPacketBuffer& packet,
                             bool truncated) {
        NetChannelReceiver::ReceiveData(*static_cast<NetHost*>(context), connectionId, packet, truncated, NetNowMs());
    };
}

void UpdateSlots(NetHost& host, uint32_t now)
{
    // Slot 0 holds no connection. Accepted and Connected get no work here: timers and received
    // packets serve them, and sending starts only once the state is ConnectedReported.
    for (uint32_t id = 1; id < host.SlotCount(); ++id) {
        NetConnectionSlot& slot = host.Slot(id);
        switch (slot.State()) {
        case NetSlotState::DisconnectRequested:
            // The disconnect has to go first: Close wipes the address, token and peer id it is
            // built from.
            SendDisconnect(host, slot);
            Close(host, slot, now);
            break;
        case NetSlotState::Connecting:
            // Only the first request starts here. It schedules the Connect timer, so later updates
            // pass the slot by and OnTimer does the repeats.
            if (!ConnectionOf(host, slot).timer.IsScheduled()) {
                // Messages queued before the connection existed have no peer to go to.
                host.DrainSendQueueOnWorker(slot);
                SendConnectRequest(host, slot, now);
            }
            break;
        case NetSlotState::ConnectedReported:
            NetChannelSender::Pump(host, slot, now);
            break;
        default:
            break;
        }
    }
}

void OnTimer(NetHost& host, NetTimerList list, NetTimerEntry& entry, uint32_t now)
{
    // The list tells what the entry is embedded in: a message for Resend, a connection otherwise.
    // FromTimer of the wrong type would compute a wrong address, so this test comes first.
    if (list == NetTimerList::Resend) {
        NetChannelSender::Resend(host, NetMessage::FromTimer(entry), now);
        return;
    }
    NetConnection& connection = NetConnection::FromTimer(entry);
    NetConnectionSlot& slot = host.Slot(connection.connectionId);
    const NetSlotState state = slot.State();
    if (list == NetTimerList::Connect) {
        if (state == NetSlotState::Connecting)
            SendConnectRequest(host, slot, now);
        return;
    }
    if (list != NetTimerList::Update)
        return;
    if (state != NetSlotState::Connecting && state != NetSlotState::Connected &&
        state != NetSlotState::ConnectedReported && state != NetSlotState::Accepted)
        return;
    const NetConnectionConfig& config = ConfigOf(slot);
    // A deadline equal to now has already passed: a last packet at 8000 and a time-out of 2000
    // close the connection at 10000. Close cancels the timer, so this path returns without
    // scheduling it again.
    if (!NetTimeAfter(connection.lastReceive + config.disconnectTimeout, now)) {
        TimeOut(host, slot, "nothing was received", now);
        return;
    }
    if (connection.smoothedRtt > config.disconnectTimeout) {
        TimeOut(host, slot, "the round trip is too long", now);
        return;
    }
    SendPing(host, slot, now);
    uint32_t delay = config.pingInterval;
    // An accepted slot pings at the reduced interval without using up earlyPings. A connected one
    // spends its 32 early pings, about 3.2 s at the default 100 ms, before it slows to 500 ms.
    if (state == NetSlotState::Accepted) {
        delay = config.reducedPingInterval;
    } else if (connection.earlyPings != 0) {
        --connection.earlyPings;
        delay = config.reducedPingInterval;
    }
    host.Engine().Wheel().Schedule(connection.timer, NetTimerList::Update, delay, now);
}

// ---- Sending --------------------------------------------------------------------------------

void SendConnectRequest(NetHost& host, NetConnectionSlot& slot, uint32_t now)
{
    // The relay mode picks the kind of request. The Connect timer comes back here each time, so a
    // slot that has turned from Waiting to Routed sends routed requests from the next round on.
    NetConnection& connection = ConnectionOf(host, slot);
    const NetConnectionConfig& config = ConfigOf(slot);
    if (connection.relayMode == NetRelayMode::Waiting) {
        SendRelayConnect(host, slot, now);
        return;
    }
    if (connection.relayMode == NetRelayMode::Routed) {
        SendRoutedConnectRequest(host, slot, now);
        return;
    }
    // The count is tested before anything is sent: from 10, nine calls send and the tenth closes
    // the slot, 18 s after the first request at the default 2000 ms. A count of 0 closes at once.
    if (connection.connectAttemptsLeft-- <= 1) {
        ReportAt(FormatString("No answer from %s after %u connect attempts", PeerText(connection).c_str(),
                              static_cast<uint32_t>(config.maxConnectAttempts))
                     .c_str(),
                 ReportMode::Log);
        slot.error.store(static_cast<uint8_t>(NetError::Timeout));
        Close(host, slot, now);
        return;
    }
    uint8_t bytes[NetPacket::ConnectRequestLength];
    WriteSystemHeader(bytes, NetPacket::SystemKind::ConnectRequest, ++connection.packetSequence, connection.token,
                      slot.id, connection.peerConnectionId);
    WriteBig32(bytes + VersionOffset, NetPacket::ProtocolVersion);
    WriteBig32(bytes + ChecksumOffset, slot.config->checksum);
    SendBytes(host, bytes, sizeof(bytes), connection.peerAddress, connection.peerAddressLength);
    host.Engine().Wheel().Schedule(connection.timer, NetTimerList::Connect, config.connectInterval, now);
}

// Asks the relay for an answer; in this mode peerAddress is the relay's own address. Attempts
// count as in SendConnectRequest, but at the default 5000 ms the slot closes 45 s after the first
// one.
void SendRelayConnect(NetHost& host, NetConnectionSlot& slot, uint32_t now)
{
    NetConnection& connection = ConnectionOf(host, slot);
    const NetConnectionConfig& config = ConfigOf(slot);
    if (connection.connectAttemptsLeft-- <= 1) {
        ReportAt(FormatString("The relay at %s did not answer connection %u of host %d in %u attempts",
                              PeerText(connection).c_str(), slot.id, host.hostId,
                              static_cast<uint32_t>(config.maxConnectAttempts))
                     .c_str(),
                 ReportMode::Log);
        slot.error.store(static_cast<uint8_t>(NetError::Timeout));
        Close(host, slot, now);
        return;
    }
    uint8_t bytes[NetRelay::ConnectLength];
    NetRelay::WriteConnect(bytes, connection.relay.networkId, connection.relay.sourceId, connection.relay.nodeId,
                           slot.id);
    // Sent without the routing prefix, which goes in front only once the mode is Routed.
    SendBytes(host, bytes, sizeof(bytes), connection.peerAddress, connection.peerAddressLength);
    host.Engine().Wheel().Schedule(connection.timer, NetTimerList::Connect, config.relayConnectInterval, now);
}

// Sends a connect request to the peer behind the relay. The relay removes the prefix, so the body
// repeats both relay slots, and the accepting host reads them there to route its answer.
void SendRoutedConnectRequest(NetHost& host, NetConnectionSlot& slot, uint32_t now)
{
    NetConnection& connection = ConnectionOf(host, slot);
    const NetConnectionConfig& config = ConfigOf(slot);
    if (connection.connectAttemptsLeft-- <= 1) {
        ReportAt(FormatString("No answer through the relay at %s after %u connect attempts",
                              PeerText(connection).c_str(), static_cast<uint32_t>(config.maxConnectAttempts))
                     .c_str(),
                 ReportMode::Log);
        slot.error.store(static_cast<uint8_t>(NetError::Timeout));
        Close(host, slot, now);
        return;
    }
    uint8_t bytes[NetPacket::RelayConnectRequestLength];
    WriteSystemHeader(bytes, NetPacket::SystemKind::RelayConnectRequest, ++connection.packetSequence,
                      connection.token, slot.id, connection.peerConnectionId);
    WriteBig32(bytes + VersionOffset, NetPacket::ProtocolVersion);
    WriteBig32(bytes + ChecksumOffset, slot.config->checksum);
    WriteBig16(bytes + RequestReceiverRelaySlotOffset, connection.relay.destinationSlot);
    WriteBig16(bytes + RequestSenderRelaySlotOffset, connection.relay.ownSlot);
    NetRelay::WriteNetworkId(bytes + RequestNetworkIdOffset, connection.relay.networkId);
    SendToPeer(host, connection, bytes, sizeof(bytes));
    host.Engine().Wheel().Schedule(connection.timer, NetTimerList::Connect, config.connectInterval, now);
}

void SendPing(NetHost& host, NetConnectionSlot& slot, uint32_t now)
{
    NetConnection& connection = ConnectionOf(host, slot);
    // Runs before the rates are written below, so that they cover the time up to this ping.
    connection.ComputeRates();
    uint8_t bytes[NetPacket::PingLength];
    WriteSystemHeader(bytes, NetPacket::SystemKind::Ping, ++connection.packetSequence, connection.token, slot.id,
                      connection.peerConnectionId);
    WriteBig32(bytes + PingClockOffset, now);
    // The peer takes this echo and the holding time off its clock: sent at 1000, held for 30 ms
    // and back at 1075 means a round trip of 45 ms. Until a ping has been sampled, peerClock is 0
    // and the peer takes no sample.
    WriteBig32(bytes + PingEchoOffset, connection.peerClock);
    WriteBig32(bytes + PingDelayOffset, now - connection.peerClockReceivedAt);
    bytes[PingOverflowOffset] = connection.overflowRate;
    bytes[PingLossOffset] = connection.lossRate;
    // The token goes back with its bytes swapped: {0x12, 0x35} is sent as 0x35, 0x12. ReceivePing
    // compares in the same swapped order, so both places have to change together.
    bytes[PingTokenOffset] = connection.peerToken[1];
    bytes[PingTokenOffset + 1] = connection.peerToken[0];
    connection.sentLastPeriod = connection.sentThisPeriod;
    connection.receivedLastPeriod = connection.receivedThisPeriod;
    connection.sentThisPeriod = 0;
    connection.receivedThisPeriod = 0;
    SendToPeer(host, connection, bytes, sizeof(bytes));
}

void SendDisconnect(NetHost& host, NetConnectionSlot& slot)
{
    NetConnection& connection = ConnectionOf(host, slot);
    uint8_t bytes[NetPacket::DisconnectLength];
    // Uses sequence 0 and leaves packetSequence alone. Nothing confirms the packet; if it is lost,
    // the peer finds out through its own disconnectTimeout.
    WriteSystemHeader(bytes, NetPacket::SystemKind::Disconnect, 0, connection.token, slot.id,
                      connection.peerConnectionId);
    const uint32_t version = NetPacket::ProtocolVersion;
    std::memcpy(bytes + VersionOffset, &version, sizeof(version));
    // Ok marks an ordinary end, for which ReceiveDisconnect stores no error.
    bytes[ReasonOffset] = static_cast<uint8_t>(NetError::Ok);
    SendToPeer(host, connection, bytes, sizeof(bytes));
}

// The order matters. ReleaseConnection and the drain run while the connection still holds its
// pointers; Reset then drops them, cancels the timer and draws a new token; the state and the
// event follow last. The slot ends as Disconnected, so ReserveDefaultSlot cannot take it until it
// is set to Free. Callers must not use the old peer data or schedule the timer afterwards.
void Close(NetHost& host, NetConnectionSlot& slot, uint32_t now)
{
    host.ReleaseConnection(slot, true);
    host.DrainSendQueueOnWorker(slot);
    ConnectionOf(host, slot).Reset(ConfigOf(slot), now);
    slot.SetState(NetSlotState::Disconnected);
    PostConnectionEvent(host, slot.id);
}

// ---- Receiving ------------------------------------------------------------------------------

void AcceptConnect(NetHost& host, NetPacketBuffer& packet, uint32_t now)
{
    const uint8_t* data = packet.Data();
    const bool throughRelay =
        data[NetPacket::KindOffset] == static_cast<uint8_t>(NetPacket::SystemKind::RelayConnectRequest);
    const uint32_t needed = throughRelay ? NetPacket::RelayConnectRequestLength : NetPacket::ConnectRequestLength;
    if (packet.usedLength < needed) {
        ReportAt(FormatString("A connect request of %u bytes is shorter than %u", packet.usedLength, needed).c_str(),
                 ReportMode::Log);
        return;
    }
    // A request through the relay names both ends' relay slots; answers go back swapped.
    NetConnectionRelay route;
    if (throughRelay) {
        // The requester's slot becomes our destination and the slot it aimed at becomes ours: a
        // request with receiver 7 and sender 4 gives destination 4 and own slot 7.
        route.destinationSlot = ReadBig16(data + RequestSenderRelaySlotOffset);
        route.ownSlot = ReadBig16(data + RequestReceiverRelaySlotOffset);
        route.relaySlotId = route.destinationSlot;
        NetRelay::ReadNetworkId(data + RequestNetworkIdOffset, route.networkId);
    }
    NetConnectionSlot* reserved = ReserveDefaultSlot(host);
    // Without a free slot the checks still run, against slot 0's default configuration, so
    // that the requester learns the most telling reason.
    const NetConnectionSlot& judged = reserved != nullptr ? *reserved : host.Slot(0);
    // A later check replaces an earlier reason: a full host that also sees a different checksum
    // answers ConfigurationMismatch, not NoResources.
    NetError reason = NetError::Ok;
    if (reserved == nullptr) {
        ReportAt(FormatString("Host %d has no free slot for a connect request", host.hostId).c_str(), ReportMode::Log);
        reason = NetError::NoResources;
    }
    if (!MatchesEitherOrder(ReadBig32(data + VersionOffset), NetPacket::ProtocolVersion)) {
        ReportAt("A connect request speaks another protocol version", ReportMode::Log);
        reason = NetError::VersionMismatch;
    }
    if (!MatchesEitherOrder(ReadBig32(data + ChecksumOffset), judged.config->checksum)) {
        ReportAt("A connect request comes from a differently configured connection", ReportMode::Log);
        reason = NetError::ConfigurationMismatch;
    }
    if (reason != NetError::Ok) {
        // The reservation has to be given back, or the slot would stay out of use. The connection
        // has not been touched yet, so it needs no Reset.
        if (reserved != nullptr)
            reserved->SetState(NetSlotState::Free);
        SendRefusal(host, packet, reason, throughRelay ? &route : nullptr);
        return;
    }
    NetConnectionSlot& slot = *reserved;
    NetConnection& connection = ConnectionOf(host, slot);
    // Nothing is reset here: token, packetSequence and sendInterval are those of the last Reset.
    // The drain keeps messages still queued for the slot from reaching the new peer.
    host.DrainSendQueueOnWorker(slot);
    connection.lastReceive = now;
    std::memcpy(&connection.peerAddress, &packet.address, sizeof(packet.address));
    connection.peerAddressLength = packet.addressLength;
    connection.peerConnectionId = ReadHost16(data + NetPacket::SenderIdOffset);
    connection.peerToken[0] = data[NetPacket::TokenOffset];
    connection.peerToken[1] = data[NetPacket::TokenOffset + 1];
    connection.peerTokenKnown = true;
    if (throughRelay) {
        // The assignment replaces the whole relay record, so it precedes StartRouting, which then
        // sets the mode and the header offset.
        connection.relay = route;
        connection.StartRouting(route.destinationSlot, route.ownSlot);
    }
    // This ping is the answer to the request: it echoes the requester's token and carries our own
    // id and token. It needs the peer fields and the routing set above.
    SendPing(host, slot, now);
    if (!connection.timer.IsScheduled())
        host.Engine().Wheel().Schedule(connection.timer, NetTimerList::Update, ConfigOf(slot).minUpdateInterval, now);
    // Accepted is not yet Connected: the connect event waits until the peer shows that it heard
    // us, through ReceivePing or ConfirmAccepted.
    slot.SetState(NetSlotState::Accepted);
}

// Completes the handshake as ReceivePing does, but without a round-trip sample or a change to
// sendInterval. It does not check the state, so the caller has to know that the slot is Accepted.
void ConfirmAccepted(NetHost& host, NetConnectionSlot& slot, uint16_t sequence, uint32_t now)
{
    NetConnection& connection = ConnectionOf(host, slot);
    NetTimerWheel::Cancel(connection.timer);
    connection.lastReceive = now;
    SendPing(host, slot, now);
    host.Engine().Wheel().Schedule(connection.timer, NetTimerList::Update, ConfigOf(slot).reducedPingInterval, now);
    Connected(host, slot, sequence);
}

void ReceivePing(NetHost& host, NetPacketBuffer& packet)
{
    const uint8_t* data = packet.Data();
    const uint16_t receiver = ReadHost16(data + NetPacket::ReceiverIdOffset);
    // The dispatch checked the length and the receiver id against the slot count.
    if (receiver == 0 || packet.usedLength != NetPacket::PingLength)
        return;
    NetConnectionSlot& slot = host.Slot(receiver);
    NetConnection& connection = ConnectionOf(host, slot);
    // Reset draws a new token for the next use of the slot, so a late ping for an earlier
    // connection normally stops here.
    if (data[PingTokenOffset] != connection.token[1] || data[PingTokenOffset + 1] != connection.token[0]) {
        ReportAt(FormatString("A ping for connection %u echoes another token", receiver).c_str(), ReportMode::Log);
        return;
    }
    // The arrival time, not the current clock: otherwise the time the packet waited for the worker
    // would count as round trip.
    const uint32_t now = packet.receivedAt;
    const NetSlotState state = slot.State();
    // Connecting means this ping answers our request; Accepted means the requester has heard ours.
    // The ping sent back lets the other side finish too.
    if (state == NetSlotState::Connecting || state == NetSlotState::Accepted) {
        NetTimerWheel::Cancel(connection.timer);
        // The requester learns the peer's slot id and token here; the accepting side has them from
        // the connect request. They have to be stored before SendPing, which writes them.
        if (connection.peerConnectionId == 0)
            connection.peerConnectionId = ReadHost16(data + NetPacket::SenderIdOffset);
        if (!connection.peerTokenKnown) {
            connection.peerToken[0] = data[NetPacket::TokenOffset];
            connection.peerToken[1] = data[NetPacket::TokenOffset + 1];
            connection.peerTokenKnown = true;
        }
        connection.lastReceive = now;
        SendPing(host, slot, now);
        host.Engine().Wheel().Schedule(connection.timer, NetTimerList::Update, ConfigOf(slot).reducedPingInterval, now);
        Connected(host, slot, ReadHost16(data + NetPacket::SequenceOffset));
    } else if (state != NetSlotState::Connected && state != NetSlotState::ConnectedReported) {
        return;
    }
    connection.SampleRoundTrip(now, ReadBig32(data + PingClockOffset), ReadBig32(data + PingEchoOffset),
                               ReadBig32(data + PingDelayOffset));
    // The rates are the peer's view of what we send, so they steer our sendInterval.
    if (!connection.AdaptSendInterval(ConfigOf(slot), data[PingOverflowOffset], data[PingLossOffset]))
        TimeOut(host, slot, "the send interval grew beyond the time-out", now);
}

void ReceiveDisconnect(NetHost& host, NetPacketBuffer& packet)
{
    const uint8_t* data = packet.Data();
    const uint16_t receiver = ReadHost16(data + NetPacket::ReceiverIdOffset);
    if (receiver == 0)
        return;
    if (packet.usedLength < NetPacket::DisconnectLength) {
        ReportAt(FormatString("A disconnect of %u bytes is shorter than %u", packet.usedLength,
                              NetPacket::DisconnectLength)
                     .c_str(),
                 ReportMode::Log);
        return;
    }
    NetConnectionSlot& slot = host.Slot(receiver);
    const NetSlotState state = slot.State();
    // A refusal arrives while the slot is still Connecting, so that state counts too.
    if (state != NetSlotState::Connecting && state != NetSlotState::Connected &&
        state != NetSlotState::ConnectedReported && state != NetSlotState::Accepted)
        return;
    const uint8_t reason = data[ReasonOffset];
    // The byte comes from the wire: a reason not listed here becomes BadMessage, so that no
    // unknown number gets into slot.error. The error is stored before Close publishes the end.
    switch (static_cast<NetError>(reason)) {
    case NetError::Ok:
        break;
    case NetError::NoResources:
        ReportAt("The peer refused the connection: it has no free slot", ReportMode::Log);
        slot.error.store(reason);
        break;
    case NetError::VersionMismatch:
        ReportAt("The peer refused the connection: another protocol version", ReportMode::Log);
        slot.error.store(reason);
        break;
    case NetError::ConfigurationMismatch:
        ReportAt("The peer refused the connection: another connection configuration", ReportMode::Log);
        slot.error.store(reason);
        break;
    default:
        slot.error.store(static_cast<uint8_t>(NetError::BadMessage));
        break;
    }
    Close(host, slot, NetNowMs());
}

}  // namespace NetConnectionLifecycle
