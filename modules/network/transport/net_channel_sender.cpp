/*
 * Packs one connection's messages into its open packet and sends that packet when its interval
 * comes round. Pump takes the pending message before the queue, Append copies it behind the
 * reserved header, and FlushPacket fills in the header last, when the sequence and the
 * acknowledgements are known. A message that was popped but not placed waits in
 * connection.pending, which keeps the queue's order. Reliable messages move into the send window,
 * where Resend copies them again on their timer until ProcessAck cancels it; unreliable ones are
 * released as soon as they are copied.
 */
#include "modules/network/transport/net_channel_sender.h"

#include <cstring>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "modules/network/transport/net_channel.h"
#include "modules/network/transport/net_channel_kind.h"
#include "modules/network/transport/net_clock.h"
#include "modules/network/transport/net_connection.h"
#include "modules/network/transport/net_connection_slot.h"
#include "modules/network/transport/net_host.h"
#include "modules/network/transport/net_host_engine.h"
#include "modules/network/transport/net_packet.h"
#include "modules/network/transport/net_queue.h"
#include "modules/network/transport/udp_socket.h"

namespace NetChannelSender {
namespace {

using NetPacket::WriteBig16;
using NetPacket::WriteBig32;

// The top bit of the 16-bit length field, set when the payload is a run of length-prefixed
// sub-messages.
constexpr uint16_t CombinedBit = 0x8000;
constexpr uint32_t MaxMessageField = 0x7FFF;  // the low 15 bits of a message's length

NetConnection& ConnectionOf(NetHost& host, const NetConnectionSlot& slot)
{
    return host.Engine().Connection(slot.id);
}

// Records and buffers of sends belong to the caller's pools.
void ReleaseSend(NetHost& host, NetMessage* message)
{
    // The buffer goes first, since its pointer is read from the record. A state-update marker has
    // none.
    if (message->buffer != nullptr)
        message->buffer->Release(NetPoolSide::Other);
    host.ReleaseMessage(message, NetPoolSide::Other);
}

// On false there is still no open packet, so Room, Fits and WriteMessage, which use it unchecked,
// must not be called.
bool EnsureOpenPacket(NetHost& host, NetConnectionSlot& slot, NetConnection& connection)
{
    if (connection.openPacket != nullptr)
        return true;
    NetPacketBuffer* packet = host.PacketPool().AcquireCounted(slot.config->config.packetSize);
    if (packet == nullptr) {
        ReportAt(FormatString("No packet buffer is free for connection %u of host %d", slot.id, host.hostId).c_str(),
                 ReportMode::Log);
        return false;
    }
    // The header's space counts as used from the start. FlushPacket fills it in later; messages
    // are appended behind it.
    packet->usedLength = static_cast<uint16_t>(connection.headerOffset + connection.headerSize);
    connection.openPacket = packet;
    return true;
}

uint32_t Room(const NetConnection& connection)
{
    const NetPacketBuffer* packet = connection.openPacket;
    // The comparison keeps the unsigned subtraction from wrapping: capacity 1400 with 1380 used
    // gives 20, with 1400 or more used it gives 0.
    return packet->capacity > packet->usedLength ? packet->capacity - packet->usedLength : 0;
}

bool HoldsMessages(const NetConnection& connection)
{
    return connection.openPacket != nullptr &&
           connection.openPacket->usedLength > connection.headerOffset + connection.headerSize;
}

// The message's header, as the record holds it, then its payload, at the end of the packet.
void WriteMessage(NetPacketBuffer& packet, const NetSendChannel& channel, const NetMessage& message)
{
    uint8_t* out = packet.Data() + packet.usedLength;
    // The length field covers the header too: 5 header bytes and 10 payload bytes give 15, written
    // as 0x800F when combined. Callers check with Fits first that the bytes are free.
    const uint32_t total = channel.headerSize + message.length;
    out[0] = message.channelId;
    WriteBig16(out + 1, static_cast<uint16_t>(total | (message.combined != 0 ? CombinedBit : 0)));
    uint32_t at = 3;
    if ((channel.flags & NetChannelFlag::Reliable) != 0) {
        WriteBig16(out + at, message.reliableSequence);
        at += 2;
    }
    // The fragment triple and the channel sequence share one position, offset 3, or 5 after a
    // reliable sequence, so a fragmented message carries no channel sequence.
    if ((channel.flags & NetChannelFlag::Fragmented) != 0) {
        out[at] = message.fragmentId;
        out[at + 1] = message.fragmentIndex;
        out[at + 2] = message.fragmentCount;
    } else if ((channel.flags & (NetChannelFlag::Sequenced | NetChannelFlag::StateUpdate)) != 0) {
        out[at] = message.channelSequence;
    }
    if (message.length > 0)
        std::memcpy(out + channel.headerSize, message.data + channel.headerSize, message.length);
    packet.usedLength = static_cast<uint16_t>(packet.usedLength + total);
}

bool Fits(const NetConnection& connection, const NetSendChannel& channel, uint32_t length)
{
    return channel.headerSize + length <= Room(connection);
}

// Small plain reliable messages that follow on the same channel join the first one as
// length-prefixed sub-messages. The first one's buffer is written, so it must be its own.
void CombineMessages(NetHost& host, NetConnectionSlot& slot, NetConnection& connection, NetSendChannel& channel,
                     NetMessage& first)
{
    const NetConnectionConfig& config = slot.config->config;
    const uint32_t prefix = NetCombinedPrefixSize(config.maxCombinedSize);
    if (first.buffer == nullptr || first.buffer->references.load() != 1)
        return;
    void* record = nullptr;
    if (!slot.sendQueue->Pop(record))
        return;
    NetMessage* next = static_cast<NetMessage*>(record);
    // The count includes the first message, so with maxCombinedCount 3 two more can join. The last
    // test keeps the total within the 15 bits of the length field.
    const auto qualifies = [&](const NetMessage& candidate, uint32_t added) {
        return candidate.channelId == first.channelId && candidate.buffer != nullptr &&
               candidate.length <= config.maxCombinedSize && added < config.maxCombinedCount &&
               channel.headerSize + first.length + candidate.length + 2 * prefix <= MaxMessageField;
    };
    // Neither payload has a prefix yet, so two are counted: lengths 10 and 20 with 1-byte prefixes
    // need 32 bytes after the header. The first message is changed only once a second is sure to
    // join.
    if (!qualifies(*next, 1) || !Fits(connection, channel, first.length + next->length + 2 * prefix)) {
        // A popped record is parked here, and Pump takes it before the queue. Pump cleared pending
        // before calling Append, so nothing is overwritten.
        connection.pending = next;
        return;
    }
    uint8_t* payload = first.data + channel.headerSize;
    // The payload moves up by one prefix within its own buffer; the two ranges can overlap, hence
    // memmove.
    std::memmove(payload + prefix, payload, first.length);
    const auto writePrefix = [prefix](uint8_t* at, uint32_t length) {
        if (prefix == 1)
            at[0] = static_cast<uint8_t>(length);
        else
            WriteBig16(at, static_cast<uint16_t>(length));
    };
    writePrefix(payload, first.length);
    first.length = static_cast<uint16_t>(first.length + prefix);
    first.combined = 1;
    uint32_t added = 1;
    while (next != nullptr) {
        // The first message's length now includes its own prefix, so only the next one's is added:
        // 11 + 20 + 1 is again 32.
        if (!qualifies(*next, added) || !Fits(connection, channel, first.length + next->length + prefix)) {
            connection.pending = next;
            break;
        }
        writePrefix(payload + first.length, next->length);
        std::memcpy(payload + first.length + prefix, next->data + channel.headerSize, next->length);
        first.length = static_cast<uint16_t>(first.length + prefix + next->length);
        ++added;
        // The payload has been copied, so the record and its buffer can go. The sub-message never
        // enters the send window itself.
        ReleaseSend(host, next);
        next = slot.sendQueue->Pop(record) ? static_cast<NetMessage*>(record) : nullptr;
    }
    first.buffer->usedLength = static_cast<uint16_t>(channel.headerSize + first.length);
}

enum class AppendResult : uint8_t { Appended, NoRoom, WindowFull };

// One message into the open packet. On NoRoom and WindowFull the caller keeps it pending.
AppendResult Append(NetHost& host, NetConnectionSlot& slot, NetConnection& connection, NetMessage*& message,
                    uint32_t now)
{
    NetSendChannel& channel = slot.sendChannels[message->channelId];
    const NetConnectionConfig& config = slot.config->config;
    const bool reliable = (channel.flags & NetChannelFlag::Reliable) != 0;
    // Tested before anything is taken, so a full window leaves the message, or the marker and its
    // newest update, untouched.
    if (reliable && connection.sendWindow.Full())
        return AppendResult::WindowFull;
    if ((channel.flags & NetChannelFlag::StateUpdate) != 0 && message->buffer == nullptr) {
        // A marker: the newest update takes its place, or there is nothing left to send.
        NetMessage* latest = channel.latest.exchange(nullptr);
        ReleaseSend(host, message);
        // The caller's pointer is replaced before the room test, so on NoRoom the update itself
        // becomes pending, not the released marker.
        message = latest;
        if (message == nullptr)
            return AppendResult::Appended;
    }
    // Room is tested first, so no bandwidth is requested for a message that cannot go into this
    // packet.
    if (!Fits(connection, channel, message->length) || !connection.bandwidth.Take(channel.headerSize + message->length, now))
        return AppendResult::NoRoom;
    // Numbered only once the message is accepted, so a retry after NoRoom does not skip a number.
    if ((channel.flags & (NetChannelFlag::Sequenced | NetChannelFlag::StateUpdate)) != 0 &&
        (channel.flags & NetChannelFlag::Fragmented) == 0)
        message->channelSequence = ++channel.sequence;
    if (!reliable) {
        WriteMessage(*connection.openPacket, channel, *message);
        ReleaseSend(host, message);
        message = nullptr;
        return AppendResult::Appended;
    }
    if (channel.flags == NetChannelFlag::Reliable && message->length <= config.maxCombinedSize)
        CombineMessages(host, slot, connection, channel, *message);
    // The sequence is given after combining, so a combined run is acknowledged and resent as one
    // message. The record and its buffer must stay alive from here on, because Resend copies from
    // them.
    message->reliableSequence = connection.sendWindow.NextSequence();
    connection.sendWindow.Push(message);
    WriteMessage(*connection.openPacket, channel, *message);
    connection.lastSend = now;
    // The quick delay needs exactly these two flags; a reliable channel with further flags uses
    // the connection's resend time.
    const uint32_t delay = channel.flags == (NetChannelFlag::Reliable | NetChannelFlag::QuickResend)
                               ? config.quickResendDelay
                               : connection.ResendTime(config);
    host.Engine().Wheel().Schedule(message->timer, NetTimerList::Resend, delay, now);
    message = nullptr;
    return AppendResult::Appended;
}

void FlushIfDue(NetHost& host, NetConnectionSlot& slot, NetConnection& connection, uint32_t now)
{
    if (HoldsMessages(connection)) {
        FlushPacket(host, slot, now);
        return;
    }
    const uint8_t owed = connection.receiveWindow.AckOwed();
    // A header without an acknowledgement block has nothing to deliver on its own. The unsigned
    // difference stays correct when the clock wraps.
    if (owed != 0 && connection.headerSize > NetPacket::DataHeaderSize[0] &&
        now - connection.lastSend > slot.config->config.ackDelay) {
        // Each packet sent without messages uses up one owed acknowledgement, so a count of 2
        // allows two such packets unless it is raised again.
        connection.receiveWindow.SetAckOwed(static_cast<uint8_t>(owed - 1));
        FlushPacket(host, slot, now);
    }
}

}  // namespace

void Pump(NetHost& host, NetConnectionSlot& slot, uint32_t now)
{
    NetConnection& connection = ConnectionOf(host, slot);
    if (NetTimeAfter(connection.nextFlush, now))
        return;
    // A connection that was idle for more than an interval starts its rhythm again from now.
    const uint32_t base = now - connection.nextFlush > connection.sendInterval ? now : connection.nextFlush;
    // With an interval of 10 and nextFlush at 100, a call at 104 sets 110 and keeps the rhythm; a
    // call at 125 is 25 late and sets 135, so missed intervals are not made up in a burst.
    connection.nextFlush = base + connection.sendInterval;
    if (!EnsureOpenPacket(host, slot, connection))
        return;
    while (true) {
        NetMessage* message = connection.pending;
        connection.pending = nullptr;
        if (message == nullptr) {
            void* record = nullptr;
            if (!slot.sendQueue->Pop(record))
                break;
            message = static_cast<NetMessage*>(record);
        }
        const AppendResult result = Append(host, slot, connection, message, now);
        if (result == AppendResult::Appended)
            continue;
        connection.pending = message;
        // A packet that can take no more is sent and ends the round, so one Pump sends at most one
        // packet. If it holds no messages, FlushIfDue below may still send an acknowledgement.
        if (result == AppendResult::NoRoom && HoldsMessages(connection)) {
            FlushPacket(host, slot, now);
            return;
        }
        // A full window also holds back the unreliable messages queued behind this one; what is
        // already packed still goes out below.
        break;
    }
    FlushIfDue(host, slot, connection, now);
}

void FlushPacket(NetHost& host, NetConnectionSlot& slot, uint32_t now)
{
    NetConnection& connection = ConnectionOf(host, slot);
    NetPacketBuffer* packet = connection.openPacket;
    if (packet == nullptr && !EnsureOpenPacket(host, slot, connection))
        return;
    packet = connection.openPacket;
    connection.bandwidth.Spend(connection.headerSize);
    if (connection.relayMode == NetRelayMode::Routed)
        connection.relay.WritePrefix(packet->Data());
    uint8_t* header = packet->Data() + connection.headerOffset;
    WriteBig16(header, connection.peerConnectionId);
    // The sequence advances on each flush, even when the send then fails.
    WriteBig16(header + 2, ++connection.packetSequence);
    header[4] = connection.token[0];
    header[5] = connection.token[1];
    if (connection.headerSize > NetPacket::DataHeaderSize[0]) {
        WriteBig16(header + 6, connection.receiveWindow.Newest());
        const uint64_t mask = connection.receiveWindow.Mask();
        if (connection.headerSize == NetPacket::DataHeaderSize[1]) {
            // The short form carries the low 32 bits of the mask, big-endian, unlike the 64-bit
            // form below.
            WriteBig32(header + 8, static_cast<uint32_t>(mask));
        } else {
            // Two little-endian words, the low one first, whatever the host order.
            for (uint32_t byte = 0; byte < 8; ++byte)
                header[8 + byte] = static_cast<uint8_t>(mask >> (8 * byte));
        }
    }
    ++connection.sentThisPeriod;
    connection.lastSend = now;
    UdpSocket* socket = host.Engine().Socket();
    if (packet->usedLength > NetPacket::DataHeaderSize[0] && socket != nullptr && socket->IsOpen() &&
        socket->SendTo(packet->Data(), packet->usedLength, reinterpret_cast<const sockaddr*>(&connection.peerAddress),
                       connection.peerAddressLength) < 0) {
        ReportAt(FormatString("A data packet of connection %u of host %d could not be sent", slot.id, host.hostId).c_str(),
                 ReportMode::Log);
    }
    // The packet is given up whether or not the send worked. Its reliable messages are still in
    // the window with their timers scheduled; its unreliable ones are not sent again.
    packet->Release(NetPoolSide::Owner);
    connection.openPacket = nullptr;
}

void Resend(NetHost& host, NetMessage& message, uint32_t now)
{
    if (message.connectionId >= host.SlotCount())
        return;
    NetConnectionSlot& slot = host.Slot(message.connectionId);
    const NetSlotState state = slot.State();
    // Leaving without a new Schedule ends the resends of a message whose connection is closing or
    // gone.
    if (state == NetSlotState::Free || state == NetSlotState::DisconnectRequested || state == NetSlotState::Disconnected)
        return;
    NetConnection& connection = ConnectionOf(host, slot);
    const NetConnectionConfig& config = slot.config->config;
    NetSendChannel& channel = slot.sendChannels[message.channelId];
    // Without a packet buffer or room the resend waits a little instead of leaving the
    // schedule: an unacknowledged message that is never sent again would hold back every
    // reliable message after it.
    if (!EnsureOpenPacket(host, slot, connection) || !Fits(connection, channel, message.length)) {
        host.Engine().Wheel().Schedule(message.timer, NetTimerList::Resend, config.minUpdateInterval, now);
        return;
    }
    // The message is already in the window, so it keeps its reliable sequence. The copy leaves
    // with the next flush, which Pump makes because the packet now holds a message.
    WriteMessage(*connection.openPacket, channel, message);
    const uint32_t delay = channel.flags == (NetChannelFlag::Reliable | NetChannelFlag::QuickResend)
                               ? config.quickResendDelay
                               : connection.ResendTime(config);
    host.Engine().Wheel().Schedule(message.timer, NetTimerList::Resend, delay, now);
}

void ProcessAck(NetHost& host, NetConnectionSlot& slot, uint16_t newest, uint64_t mask)
{
    NetConnection& connection = ConnectionOf(host, slot);
    const bool fresh = connection.sendWindow.ProcessAck(
        newest, mask,
        [](NetMessage* message) {
            // The timer must stop before the buffer goes, or Resend would copy from a released
            // buffer. The record itself is returned separately, by the second callback.
            NetTimerWheel::Cancel(message->timer);
            if (message->buffer != nullptr)
                message->buffer->Release(NetPoolSide::Other);
            message->buffer = nullptr;
        },
        [&host](NetMessage* message) { host.ReleaseMessage(message, NetPoolSide::Other); });
    if (!fresh) {
        ReportAt(FormatString("An acknowledgement of %u for connection %u is too far behind the newest sent, %u",
                              newest, slot.id, connection.sendWindow.NewestSequence())
                     .c_str(),
                 ReportMode::Log);
    }
}

}  // namespace NetChannelSender
