/*
 * Drives the worker's side of one UDP host: it reads datagrams into pooled buffers, sorts them by
 * their leading connection id and passes them to a table of handlers. Data, discovery and relay
 * packets reach their handler during the read itself, while connects, disconnects and pings wait
 * in bounded lists. Tick fills those lists and then empties them; Update runs the timers and the
 * periodic handler. A listed buffer carries its own reference, because the read loop drops its
 * reference as soon as dispatch returns.
 */
#include "modules/network/transport/net_host_engine.h"

#include <sys/socket.h>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "modules/network/transport/net_clock.h"
#include "modules/network/transport/net_packet.h"
#include "modules/network/transport/net_pool.h"
#include "modules/network/transport/udp_socket.h"

namespace {

void LogDrop(const char* format, uint32_t a, uint32_t b = 0)
{
    ReportAt(FormatString(format, a, b).c_str(), ReportMode::Log);
}

}  // namespace

// The slot and connection arrays are borrowed, not freed here; both are indexed by the same
// connection id and bounded by slotCount. The wheel starts at the current NetNowMs, while the
// socket and the scratch buffer come later, through OpenSocket and the first ReceivePackets.
NetHostEngine::NetHostEngine(NetConnectionSlot* slots, NetConnection* connections, uint32_t slotCount,
                             uint16_t maxPacketSize, uint32_t tickGranularity, uint32_t timerSpan, NetPool& incomingPool)
    : slots(slots), connections(connections), slotCount(slotCount), maxPacketSize(maxPacketSize),
      incomingPool(incomingPool), wheel(tickGranularity, timerSpan, NetNowMs())
{
}

NetHostEngine::~NetHostEngine()
{
    // Whatever the lists still hold goes back unprocessed. The host is destroyed on the
    // caller's thread, the incoming pool's other side.
    for (uint32_t i = 0; i < connectRequests.count; ++i)
        connectRequests.items[i]->Release(NetPoolSide::Other);
    for (uint32_t i = 0; i < disconnects.count; ++i)
        disconnects.items[i]->Release(NetPoolSide::Other);
    for (uint32_t i = 0; i < pings.count; ++i)
        pings.items[i]->Release(NetPoolSide::Other);
    // Still null when ReceivePackets never ran with an open socket.
    if (scratch != nullptr)
        scratch->Release(NetPoolSide::Other);
    DestroySocket();
}

bool NetHostEngine::OpenSocket(const char* host, uint16_t port)
{
    // The call also fills in the address family, which the socket wrapper needs below.
    const int32_t handle = OpenBoundUdpSocket(host, port, &family);
    if (handle == -1) {
        ReportAt(FormatString("The UDP socket for %s port %u could not be opened", host != nullptr ? host : "any address",
                              port)
                     .c_str(),
                 ReportMode::Error);
        return false;
    }
    socket = UdpSocket::FromHandle(handle);
    socket->family = family;
    // A datagram longer than the buffer reports its full length, so truncation is seen.
    socket->receiveOptions.flags = MSG_TRUNC;
    // DestroySocket nulls the pointer again, so a failed open leaves the engine in the state that
    // ReceivePackets and the destructor test for.
    if (!socket->IsOpen()) {
        DestroySocket();
        return false;
    }
    return true;
}

// Can be called repeatedly, since the pointer is cleared after the first destruction.
void NetHostEngine::DestroySocket()
{
    if (socket != nullptr) {
        UdpSocket::Destroy(socket);
        socket = nullptr;
    }
}

// ---- Reading --------------------------------------------------------------------------------

void NetHostEngine::ReceivePackets(uint32_t& budget)
{
    if (socket == nullptr || !socket->IsOpen())
        return;
    // Taken here, on the pool's owning thread, not when the caller builds the host.
    if (scratch == nullptr)
        scratch = incomingPool.AcquireCounted(maxPacketSize);
    // The budget belongs to the caller and is lowered in place. Each datagram read costs one, even
    // a discarded one, so a flood cannot hold the worker in this loop.
    while (budget > 0) {
        NetPacketBuffer* buffer = incomingPool.AcquireCountedWithLimit(maxPacketSize);
        if (buffer == nullptr) {
            // Without a free buffer the datagram is still read, to take it off the socket's queue.
            // If even scratch is missing, one byte is enough: a UDP read discards whatever does
            // not fit.
            uint8_t lost = 0;
            uint8_t* target = scratch != nullptr ? scratch->Data() : &lost;
            const uint32_t length = scratch != nullptr ? maxPacketSize : 1;
            if (socket->ReceiveFrom(target, length, nullptr, nullptr) <= 0)
                return;
            ReportAt("No incoming buffer is free: a datagram was read and discarded", ReportMode::Log);
            --budget;
            continue;
        }
        // In and out value: it must hold the full capacity again before each read, because the
        // read overwrites it with the sender's address length.
        uint32_t addressLength = sizeof(buffer->address);
        const int32_t received =
            socket->ReceiveFrom(buffer->Data(), maxPacketSize, reinterpret_cast<sockaddr*>(&buffer->address), &addressLength);
        // Nothing was read, so the buffer goes back before leaving; otherwise it would keep
        // counting against the pool's limit.
        if (received <= 0) {
            buffer->Release(NetPoolSide::Owner);
            return;
        }
        --budget;
        // With MSG_TRUNC the result may exceed the buffer. For a maxPacketSize of 1400, a datagram
        // of 2000 bytes gives received 2000, truncated true and usedLength 1400.
        const bool truncated = static_cast<uint32_t>(received) > maxPacketSize;
        buffer->usedLength = static_cast<uint16_t>(truncated ? maxPacketSize : received);
        buffer->addressLength = addressLength;
        Dispatch(*buffer, truncated);
        buffer->Release(NetPoolSide::Owner);
    }
}

// ---- Dispatch -------------------------------------------------------------------------------

NetDispatchResult NetHostEngine::Dispatch(NetPacketBuffer& packet, bool truncated)
{
    const uint32_t length = packet.usedLength;
    // A length equal to MinUsefulLength is dropped too.
    if (length <= NetPacket::MinUsefulLength) {
        LogDrop("A datagram of %u bytes is too short for any packet", length);
        return NetDispatchResult::Dropped;
    }
    const uint16_t connectionId = NetPacket::ReadBig16(packet.Data());
    if (connectionId == 0)
        return DispatchSystem(packet, truncated);
    // Valid data ids run from 1 to slotCount - 1: with 11 slots, id 10 passes and id 11 is
    // dropped. This must come before any indexing by the id.
    if (connectionId >= slotCount) {
        LogDrop("A data packet names connection %u of %u slots", connectionId, slotCount);
        return NetDispatchResult::Dropped;
    }
    return DispatchData(connectionId, packet, truncated);
}

// Works in two stages. Discovery and relay kinds are handled at once with their bytes untouched;
// the remaining kinds share a header that is checked, converted to host order and matched to a
// slot before the packet is listed.
NetDispatchResult NetHostEngine::DispatchSystem(NetPacketBuffer& packet, bool truncated)
{
    uint8_t* data = packet.Data();
    const uint32_t length = packet.usedLength;
    const uint8_t kind = data[NetPacket::KindOffset];
    if (truncated) {
        LogDrop("A system packet of kind %u arrived longer than %u bytes", kind, maxPacketSize);
        return NetDispatchResult::Dropped;
    }
    switch (static_cast<NetPacket::SystemKind>(kind)) {
    case NetPacket::SystemKind::Discovery:
        if (handlers.discovery != nullptr)
            handlers.discovery(handlers.context, *this, packet);
        return NetDispatchResult::Discovery;
    case NetPacket::SystemKind::Relay:
        if (length != NetPacket::RelayAnswerLength) {
            LogDrop("A relay answer of %u bytes is not %u bytes long", length, NetPacket::RelayAnswerLength);
            return NetDispatchResult::Dropped;
        }
        if (handlers.relayAnswer != nullptr)
            handlers.relayAnswer(handlers.context, *this, packet);
        return NetDispatchResult::RelayAnswer;
    case NetPacket::SystemKind::RelayLeave:
        if (length != NetPacket::RelayNoticeLength) {
            LogDrop("A relay notice of %u bytes is not %u bytes long", length, NetPacket::RelayNoticeLength);
            return NetDispatchResult::Dropped;
        }
        if (handlers.relayNotice != nullptr)
            handlers.relayNotice(handlers.context, *this, packet);
        return NetDispatchResult::RelayNotice;
    default:
        break;
    }
    // Must precede the conversion below, which reads and rewrites header fields in place.
    if (length < NetPacket::SystemHeaderMinLength) {
        LogDrop("A system packet of kind %u has %u bytes, fewer than its header", kind, length);
        return NetDispatchResult::Dropped;
    }
    // A kind outside this numeric range never reaches the second switch, so a new connection-bound
    // kind has to lie between these two values.
    if (kind < static_cast<uint8_t>(NetPacket::SystemKind::ConnectRequest) ||
        kind > static_cast<uint8_t>(NetPacket::SystemKind::Ping)) {
        LogDrop("A system packet of unknown kind %u is dropped", kind);
        return NetDispatchResult::Dropped;
    }
    // Converted in place exactly once: bytes 01 02 become the number 258 in the machine's own
    // order. Code that runs later on a listed packet must read these fields with ReadHost16, not
    // ReadBig16.
    for (uint32_t offset : {NetPacket::SequenceOffset, NetPacket::SenderIdOffset, NetPacket::ReceiverIdOffset})
        NetPacket::WriteHost16(data + offset, NetPacket::ReadBig16(data + offset));
    const uint16_t receiver = NetPacket::ReadHost16(data + NetPacket::ReceiverIdOffset);
    if (receiver >= slotCount) {
        LogDrop("A system packet names receiver connection %u of %u slots", receiver, slotCount);
        return NetDispatchResult::Dropped;
    }
    // Receiver 0 names no connection here, so there is no slot state or token to compare.
    if (receiver != 0) {
        const NetSlotState state = slots[receiver].State();
        if (state == NetSlotState::Free || state == NetSlotState::DisconnectRequested ||
            state == NetSlotState::Disconnected)
            return NetDispatchResult::Ignored;
        const NetConnection& connection = connections[receiver];
        const uint8_t* token = data + NetPacket::TokenOffset;
        // Tokens are compared only once the peer's token is known; from then on both parts must
        // match.
        if (connection.peerTokenKnown &&
            (token[0] != connection.peerToken[0] || token[1] != connection.peerToken[1])) {
            LogDrop("A system packet for connection %u carries another peer's token", receiver);
            return NetDispatchResult::Dropped;
        }
    }
    switch (static_cast<NetPacket::SystemKind>(kind)) {
    case NetPacket::SystemKind::ConnectRequest:
    case NetPacket::SystemKind::RelayConnectRequest:
        return Queue(connectRequests, packet, NetDispatchResult::ConnectRequest);
    case NetPacket::SystemKind::Disconnect:
        return Queue(disconnects, packet, NetDispatchResult::Disconnect);
    default:
        return DispatchPing(receiver, packet);
    }
}

// Requires the header fields already in host order. The sequence is tracked and lastReceive
// refreshed before queueing, so a ping that meets a full list still counts as a sign of life.
NetDispatchResult NetHostEngine::DispatchPing(uint16_t receiver, NetPacketBuffer& packet)
{
    if (packet.usedLength != NetPacket::PingLength) {
        LogDrop("A ping of %u bytes is not %u bytes long", packet.usedLength, NetPacket::PingLength);
        return NetDispatchResult::Dropped;
    }
    const uint32_t now = NetNowMs();
    if (receiver != 0) {
        NetConnection& connection = connections[receiver];
        const uint16_t sequence = NetPacket::ReadHost16(packet.Data() + NetPacket::SequenceOffset);
        // Tested before lastReceive is set, so a repeated ping does not extend the connection's
        // life.
        if (connection.TrackPacket(sequence)) {
            LogDrop("A duplicate ping %u for connection %u is dropped", sequence, receiver);
            return NetDispatchResult::Dropped;
        }
        connection.lastReceive = now;
    }
    // The round trip is measured from when the ping came in, not from when the tick reads it.
    packet.receivedAt = now;
    return Queue(pings, packet, NetDispatchResult::Ping);
}

NetDispatchResult NetHostEngine::DispatchData(uint16_t connectionId, NetPacketBuffer& packet, bool truncated)
{
    // Data counts only on a connection, or on one accepted and waiting for its first packet.
    const NetSlotState state = slots[connectionId].State();
    if (!slots[connectionId].IsConnected() && state != NetSlotState::Accepted)
        return NetDispatchResult::DataNotConnected;
    // The handler runs inside the read loop and gets the truncated flag, unlike system packets,
    // which are dropped when truncated.
    if (handlers.dataPacket != nullptr)
        handlers.dataPacket(handlers.context, *this, connectionId, packet, truncated);
    return NetDispatchResult::DataPacket;
}

template <uint32_t Capacity>
NetDispatchResult NetHostEngine::Queue(ReceiveList<Capacity>& list, NetPacketBuffer& packet, NetDispatchResult result)
{
    // A full list takes no reference, so the read loop's release returns the buffer. The loss is
    // counted, not logged.
    if (list.count == Capacity) {
        ++listOverflows;
        return NetDispatchResult::ListFull;
    }
    // Without this reference the buffer would go back to the pool right after Dispatch, while the
    // list still pointed to it.
    packet.AddReference();
    list.items[list.count++] = &packet;
    return result;
}

// ---- Tick and update ------------------------------------------------------------------------

template <uint32_t Capacity>
void NetHostEngine::Drain(ReceiveList<Capacity>& list, NetSystemPacketHandlers::PacketHandler handler)
{
    // Buffers are released even when no handler is set. The Owner side is right here because this
    // runs on the worker, unlike the destructor.
    for (uint32_t i = 0; i < list.count; ++i) {
        if (handler != nullptr)
            handler(handlers.context, *this, *list.items[i]);
        list.items[i]->Release(NetPoolSide::Owner);
    }
    list.count = 0;
}

// Order across the lists is fixed, whatever the order of arrival: a connect request and a
// disconnect read in the same tick are handled connect first.
void NetHostEngine::ProcessReceiveLists()
{
    Drain(connectRequests, handlers.connectRequest);
    Drain(disconnects, handlers.disconnect);
    Drain(pings, handlers.ping);
}

// Reading comes first, so listed packets are handled in the tick that read them and the lists
// start the next tick empty.
void NetHostEngine::Tick(uint32_t& budget)
{
    ReceivePackets(budget);
    ProcessReceiveLists();
}

// Expects now from the same clock as NetNowMs, which started the wheel. Due timers fire first, so
// the update handler sees their effects.
void NetHostEngine::Update(uint32_t now)
{
    wheel.Run(now, handlers.timer, handlers.context);
    if (handlers.update != nullptr)
        handlers.update(handlers.context, *this, now);
}
