/*
 * Runs the worker's half of a host's relay registration as a state machine on the host's
 * NetRelayRecord. Upkeep acts on time: it repeats the connect packet, then sends keep-alives, and
 * finally the leave notice. ReceiveAnswer and ReceiveNotice act on what the relay sends, after
 * comparing the sender's address. An answer with a non-zero connection id concerns a connection
 * slot instead, and switches that connection to routing through the relay or closes it. Changes to
 * the record's state go through Transition, because the caller's thread may change it at the same
 * moment.
 */
#include "modules/network/transport/net_relay.h"

#include <netinet/in.h>

#include <cstring>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "modules/network/transport/net_clock.h"
#include "modules/network/transport/net_connection.h"
#include "modules/network/transport/net_connection_lifecycle.h"
#include "modules/network/transport/net_host.h"
#include "modules/network/transport/net_host_engine.h"
#include "modules/network/transport/net_packet.h"
#include "modules/network/transport/udp_socket.h"

namespace NetRelay {
namespace {

using NetPacket::ReadBig16;
using NetPacket::WriteBig16;

constexpr uint32_t StatusOffset = 3;
constexpr uint32_t ConnectionOffset = 4;
constexpr uint32_t SlotAOffset = 6;
constexpr uint32_t SlotBOffset = 8;
constexpr uint32_t NetworkIdOffset = 3;

// Worker transitions lose to a caller that changed the state meanwhile (a leave asked for).
bool Transition(NetRelayRecord& record, NetRelayState from, NetRelayState to)
{
    // On a mismatch the exchange fails, the state stays as the other thread left it, and the
    // result is false.
    int32_t expected = static_cast<int32_t>(from);
    return record.state.compare_exchange_strong(expected, static_cast<int32_t>(to));
}

void Log(const CoreString& text)
{
    ReportAt(text.c_str(), ReportMode::Log);
}

// With no open socket the packet is dropped silently. Connects and keep-alives are repeated by
// Upkeep, but a leave notice is sent only once.
void SendToRelay(NetHost& host, const NetRelayRecord& record, const uint8_t* bytes, uint32_t length)
{
    UdpSocket* socket = host.Engine().Socket();
    if (socket == nullptr || !socket->IsOpen())
        return;
    socket->SendTo(bytes, length, reinterpret_cast<const sockaddr*>(&record.address), record.addressLength);
}

void WriteLittle32(uint8_t* bytes, uint32_t value)
{
    // Lowest byte first whatever the machine's byte order: 0x11223344 becomes 44 33 22 11.
    for (uint32_t i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

void SendConnect(NetHost& host, const NetRelayRecord& record)
{
    uint8_t bytes[ConnectLength];
    WriteConnect(bytes, record.networkId, record.sourceId, record.nodeId, 0);  // 0: the host itself
    SendToRelay(host, record, bytes, sizeof(bytes));
}

// Of the two addresses: same family, address and port.
bool SameAddress(const sockaddr_storage& from, const sockaddr_storage& relay, uint32_t relayLength)
{
    // A relay address that was not resolved has length 0 and matches no sender.
    if (relayLength == 0 || from.ss_family != relay.ss_family)
        return false;
    if (from.ss_family == AF_INET) {
        const auto& a = reinterpret_cast<const sockaddr_in&>(from);
        const auto& b = reinterpret_cast<const sockaddr_in&>(relay);
        return a.sin_port == b.sin_port && a.sin_addr.s_addr == b.sin_addr.s_addr;
    }
    if (from.ss_family == AF_INET6) {
        const auto& a = reinterpret_cast<const sockaddr_in6&>(from);
        const auto& b = reinterpret_cast<const sockaddr_in6&>(relay);
        // The IPv6 scope and flow fields are left out of the comparison.
        return a.sin6_port == b.sin6_port && std::memcmp(&a.sin6_addr, &b.sin6_addr, sizeof(a.sin6_addr)) == 0;
    }
    return false;
}

// An answer naming a connection slot: its relay connect is answered with the routing slots.
void ReceiveSlotAnswer(NetHost& host, uint16_t connection, const uint8_t* data, const NetPacketBuffer& packet)
{
    // The id comes from the wire, so it is checked against the slot count before it indexes Slot
    // and Connection.
    if (connection >= host.SlotCount()) {
        Log(FormatString("A relay answer names connection %u, beyond the %u slots of host %d", connection,
                         host.SlotCount(), host.hostId));
        return;
    }
    NetConnectionSlot& slot = host.Slot(connection);
    NetConnection& peer = host.Engine().Connection(connection);
    // The slot resolved the relay into its peer address; nobody else answers for it.
    if (peer.relayMode == NetRelayMode::Direct || !SameAddress(packet.address, peer.peerAddress, peer.peerAddressLength)) {
        Log(FormatString("A relay answer for connection %u of host %d, which waits for no such relay, is dropped",
                         connection, host.hostId));
        return;
    }
    const uint8_t status = data[StatusOffset];
    if (status != 0) {
        Log(FormatString("The relay refused connection %u of host %d with status %u", connection, host.hostId, status));
        // A refusal closes the slot only while it is still connecting; in any other state it is
        // just logged.
        if (slot.State() == NetSlotState::Connecting) {
            slot.error.store(static_cast<uint8_t>(NetError::Ok));
            NetConnectionLifecycle::Close(host, slot, NetNowMs());
        }
        return;
    }
    // A repeated answer stops here, so it cannot cancel the timer or refill the attempts of a
    // handshake already under way.
    if (peer.relayMode == NetRelayMode::Routed)
        return;
    if (slot.State() != NetSlotState::Connecting) {
        Log(FormatString("A relay answer for connection %u of host %d comes after its connect", connection,
                         host.hostId));
        return;
    }
    peer.StartRouting(ReadBig16(data + SlotBOffset), ReadBig16(data + SlotAOffset));
    // The handshake through the relay starts at the next update, with its own attempts.
    NetTimerWheel::Cancel(peer.timer);
    peer.connectAttemptsLeft = slot.config->config.maxConnectAttempts;
}

// Keep-alive and leave share one layout and differ only in the kind byte. The assigned node id
// takes bytes 3 and 4, which completes NoticeLength.
void SendNotice(NetHost& host, const NetRelayRecord& record, NetPacket::SystemKind kind)
{
    uint8_t bytes[NoticeLength] = {};
    bytes[NetPacket::KindOffset] = static_cast<uint8_t>(kind);
    WriteBig16(bytes + 3, record.assignedNodeId);
    SendToRelay(host, record, bytes, sizeof(bytes));
}

}  // namespace

// The buffer must hold ConnectLength bytes. After the 3-byte head come 4 bytes of protocol word, 8
// of network id, 8 of source id, 2 of node id and 2 of connection id: 3 + 4 + 8 + 8 + 2 + 2 = 27.
// The two identities are little-endian, the other fields big-endian. Clearing first leaves the
// head bytes that are not written at zero.
void WriteConnect(uint8_t* bytes, const uint32_t* networkId, const uint32_t* sourceId, uint16_t nodeId,
                  uint16_t connectionId)
{
    std::memset(bytes, 0, ConnectLength);
    bytes[NetPacket::KindOffset] = static_cast<uint8_t>(NetPacket::SystemKind::Relay);
    NetPacket::WriteBig32(bytes + 3, NetPacket::RelayProtocolWord);
    WriteLittle32(bytes + 7, networkId[0]);
    WriteLittle32(bytes + 11, networkId[1]);
    WriteLittle32(bytes + 15, sourceId[0]);
    WriteLittle32(bytes + 19, sourceId[1]);
    WriteBig16(bytes + 23, nodeId);
    WriteBig16(bytes + 25, connectionId);
}

void WriteNetworkId(uint8_t* bytes, const uint32_t* networkId)
{
    WriteLittle32(bytes, networkId[0]);
    WriteLittle32(bytes + 4, networkId[1]);
}

void ReadNetworkId(const uint8_t* bytes, uint32_t* networkId)
{
    // The loop ORs bytes in, so both words must start at zero. Bytes 1 0 0 0 2 0 0 0 give the
    // words 1 and 2.
    networkId[0] = networkId[1] = 0;
    for (uint32_t i = 0; i < 8; ++i)
        networkId[i / 4] |= uint32_t{bytes[i]} << (8 * (i % 4));
}

bool FromRelay(const NetRelayRecord& record, const NetPacketBuffer& packet)
{
    return SameAddress(packet.address, record.address, record.addressLength);
}

void Upkeep(NetHost& host, uint32_t now)
{
    NetRelayRecord& record = host.Relay();
    const NetConnectionConfig& config = host.Topology().defaultConfig;
    switch (record.State()) {
    case NetRelayState::Connecting:
        // Unsigned subtraction keeps the interval right when the millisecond clock wraps:
        // lastAttempt 0xFFFFFFF0 and now 0x10 give 32.
        if (now - record.lastAttempt <= config.relayConnectInterval)
            return;
        // Counted down before sending: with 3 left, two more connects go out, and the third expiry
        // ends the registration. The count must be at least 1 when Connecting begins.
        if (--record.attemptsLeft == 0) {
            ReportAt(FormatString("The relay did not answer host %d in %u attempts", host.hostId,
                                  static_cast<uint32_t>(config.maxConnectAttempts))
                         .c_str(),
                     ReportMode::Warning);
            Transition(record, NetRelayState::Connecting, NetRelayState::Ended);
            return;
        }
        record.lastAttempt = now;
        SendConnect(host, record);
        return;
    case NetRelayState::Connected:
    case NetRelayState::ConnectedReported:
        // lastAttempt still holds the time of the last connect at first, so the first keep-alive
        // is timed from there.
        if (now - record.lastAttempt > config.relayKeepAliveInterval) {
            record.lastAttempt = now;
            SendNotice(host, record, NetPacket::SystemKind::RelayKeepAlive);
        }
        return;
    case NetRelayState::Leaving:
        // A node id of 0 means the relay assigned none, so there is nothing to give up. The record
        // ends either way, without waiting for a reply.
        if (record.assignedNodeId != 0)
            SendNotice(host, record, NetPacket::SystemKind::RelayLeave);
        Transition(record, NetRelayState::Leaving, NetRelayState::Ended);
        return;
    default:
        return;
    }
}

void ReceiveAnswer(NetHost& host, const NetPacketBuffer& packet)
{
    const uint8_t* data = packet.Data();
    // The packet must hold the full 10-byte answer, as slot B is read from bytes 8 and 9.
    const uint16_t connection = ReadBig16(data + ConnectionOffset);
    if (connection != 0) {
        ReceiveSlotAnswer(host, connection, data, packet);
        return;
    }
    NetRelayRecord& record = host.Relay();
    if (!FromRelay(record, packet)) {
        Log(FormatString("A relay answer for host %d from another sender than its relay is dropped", host.hostId));
        return;
    }
    // A late or repeated answer changes nothing once the registration has moved on.
    if (record.State() != NetRelayState::Connecting)
        return;
    const uint8_t status = data[StatusOffset];
    const uint16_t slotA = ReadBig16(data + SlotAOffset);
    const uint16_t slotB = ReadBig16(data + SlotBOffset);
    if (status != 0) {
        Log(FormatString("The relay refused host %d with status %u", host.hostId, status));
        Transition(record, NetRelayState::Connecting, NetRelayState::Ended);
        return;
    }
    // For the host's own registration both fields must carry the same value, which becomes its
    // node id; a connection's answer passes them on as two routing slots.
    if (slotA != slotB) {
        Log(FormatString("The relay answered host %d with slots %u and %u that differ", host.hostId, slotA, slotB));
        Transition(record, NetRelayState::Connecting, NetRelayState::Ended);
        return;
    }
    // Stored before the state changes, so a thread that sees Connected also sees the id. If a
    // leave wins the race, the transition fails but the id remains for Upkeep's leave notice.
    record.assignedNodeId = slotA;
    Transition(record, NetRelayState::Connecting, NetRelayState::Connected);
}

void ReceiveNotice(NetHost& host, const NetPacketBuffer& packet)
{
    NetRelayRecord& record = host.Relay();
    if (!FromRelay(record, packet)) {
        Log(FormatString("A relay notice for host %d from another sender than its relay is dropped", host.hostId));
        return;
    }
    const NetRelayState state = record.State();
    uint32_t words[2] = {0, 0};
    ReadNetworkId(packet.Data() + NetworkIdOffset, words);
    if ((state == NetRelayState::Connected || state == NetRelayState::ConnectedReported) &&
        words[0] == record.networkId[0] && words[1] == record.networkId[1]) {
        // Two tries, because the caller may move Connected to ConnectedReported in between. If
        // both fail, the state the caller set stands.
        if (!Transition(record, NetRelayState::Connected, NetRelayState::Ended))
            Transition(record, NetRelayState::ConnectedReported, NetRelayState::Ended);
        return;
    }
    Log(FormatString("A relay notice for host %d names another network or comes outside a registration", host.hostId));
}

}  // namespace NetRelay
