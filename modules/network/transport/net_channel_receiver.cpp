/*
 * Takes a received data packet apart on the worker and hands its messages to the caller as events.
 * ReceiveData picks the connection slot, Read checks token, sequence and acknowledgements,
 * ReadMessage validates each message against its channel, and Route queues, parks, replaces or
 * drops the event by the channel's flags. Events point into the packet buffer instead of copying
 * it, each holding a reference. A layout error closes the connection and ends the reading, while a
 * dropped message only moves the reader on to the next one.
 */
#include "modules/network/transport/net_channel_receiver.h"

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "modules/network/transport/net_channel.h"
#include "modules/network/transport/net_channel_kind.h"
#include "modules/network/transport/net_channel_sender.h"
#include "modules/network/transport/net_connection.h"
#include "modules/network/transport/net_connection_lifecycle.h"
#include "modules/network/transport/net_connection_slot.h"
#include "modules/network/transport/net_error.h"
#include "modules/network/transport/net_fragment_assembly.h"
#include "modules/network/transport/net_host.h"
#include "modules/network/transport/net_host_engine.h"
#include "modules/network/transport/net_packet.h"

namespace NetChannelReceiver {
namespace {

using NetPacket::ReadBig16;
using NetPacket::ReadBig32;

// Channel id byte plus the two-byte length field, which start a message of any kind.
constexpr uint32_t MessageHeaderMinimum = 3;

void Log(const CoreString& text)
{
    ReportAt(text.c_str(), ReportMode::Log);
}

// Events and their buffers belong to the worker's pools.
void ReleaseEvent(NetHost& host, NetMessage* event)
{
    if (event->buffer != nullptr)
        event->buffer->Release(NetPoolSide::Owner);
    host.EventPool().Release(event, NetPoolSide::Owner);
}

bool PostEvent(NetHost& host, NetMessage* event)
{
    // The event is given away in either case: on failure it has been released here, so the caller
    // must not touch it again.
    if (host.PostEvent(event))
        return true;
    ReleaseEvent(host, event);
    return false;
}

// The sub-messages of a combined run must fill it exactly.
bool CombinedRunIsWhole(const uint8_t* run, uint32_t length, uint32_t prefix)
{
    // With a one-byte prefix, the run 02 aa bb 01 cc moves from 0 to 3 to 5 and passes; were the
    // second length 02, it would ask for 2 bytes with 1 left and fail. Zero-length sub-messages
    // pass, and so does an empty run, which is why ReadMessage tests for that itself.
    uint32_t at = 0;
    while (at < length) {
        if (length - at < prefix)
            return false;
        const uint32_t subLength = prefix == 1 ? run[at] : ReadBig16(run + at);
        at += prefix;
        if (subLength > length - at)
            return false;
        at += subLength;
    }
    return true;
}

class PacketReader {
public:
    PacketReader(NetHost& host, NetConnectionSlot& slot, NetPacketBuffer& packet, uint32_t now)
        : host(host), slot(slot), connection(host.Engine().Connection(slot.id)), packet(packet), now(now)
    {
    }

    void Read(bool truncated);

private:
    // Ends the connection: the peer broke the packet layout.
    void Fail(const CoreString& why)
    {
        Log(FormatString("Connection %u of host %d: %s; the connection is closed", slot.id, host.hostId, why.c_str()));
        // The error is set before Close so that it is already in place while the connection is
        // being closed. Whoever calls Fail must stop reading the packet.
        slot.error.store(static_cast<uint8_t>(NetError::BadMessage));
        NetConnectionLifecycle::Close(host, slot, now);
    }
    // false when the packet broke the layout (the connection is closed).
    bool ReadMessage(uint32_t& at);
    // Where an accepted event goes by its channel's kind; true when it was queued or parked
    // (a reliable message is then committed in the receive window).
    bool Route(NetReceiveChannel& channel, NetMessage* event, uint8_t channelSequence);
    void StoreLatest(NetReceiveChannel& channel, NetMessage* event);

    NetHost& host;
    NetConnectionSlot& slot;
    NetConnection& connection;
    NetPacketBuffer& packet;
    uint32_t now;
    // Events queued for the caller by this packet. One message can add none, when it is parked, or
    // several, when it fills a gap in the reorder window.
    uint32_t queued = 0;
};

void PacketReader::Read(bool truncated)
{
    const uint8_t* data = packet.Data();
    const uint32_t length = packet.usedLength;
    // The header starts the datagram: the relay removes a routed packet's prefix before it
    // forwards the packet.
    if (length < NetPacket::DataHeaderSize[0]) {
        Log(FormatString("A data packet of %u bytes for connection %u is shorter than its header", length, slot.id));
        return;
    }
    const uint8_t* header = data;
    // A wrong token drops the packet without Fail, because it need not come from this connection's
    // peer and so must not close the connection.
    if (!connection.peerTokenKnown || header[4] != connection.peerToken[0] || header[5] != connection.peerToken[1]) {
        Log(FormatString("A data packet for connection %u carries another peer's token", slot.id));
        return;
    }
    const uint16_t sequence = ReadBig16(header + 2);
    // In the Accepted state the sequence goes to ConfirmAccepted; in the others TrackPacket
    // returns true for a sequence already seen.
    if (slot.State() == NetSlotState::Accepted) {
        NetConnectionLifecycle::ConfirmAccepted(host, slot, sequence, now);
    } else if (connection.TrackPacket(sequence)) {
        Log(FormatString("A duplicate data packet %u for connection %u is dropped", sequence, slot.id));
        return;
    }
    // Reached only past the token and duplicate checks, so stray or repeated packets do not count
    // as a sign of life from the peer.
    connection.lastReceive = now;
    ++connection.receivedThisPeriod;
    if (truncated) {
        Fail(FormatString("a data packet was longer than the largest datagram"));
        return;
    }
    // The first length check covered only the smallest header; this connection's header may be
    // longer, and the acknowledgement block read below lies in that extra part.
    if (length < connection.headerSize) {
        Fail(FormatString("a data packet of %u bytes has no room for its acknowledgement block", length));
        return;
    }
    if (connection.headerSize > NetPacket::DataHeaderSize[0]) {
        const uint16_t newest = ReadBig16(header + 6);
        uint64_t mask = 0;
        // The two mask sizes differ in byte order. The 32-bit one is big-endian, so header[11]
        // holds bits 0 to 7; in the 64-bit one header[8] holds bits 0 to 7, and a 1 in header[9]
        // sets bit 8.
        if (connection.headerSize == NetPacket::DataHeaderSize[1]) {
            mask = ReadBig32(header + 8);
        } else {
            for (uint32_t byte = 0; byte < 8; ++byte)
                mask |= uint64_t{header[8 + byte]} << (8 * byte);
        }
        NetChannelSender::ProcessAck(host, slot, newest, mask);
    }
    uint32_t at = connection.headerSize;
    // Each successful ReadMessage moves the offset on by the message's full length, so the loop
    // ends exactly at the packet's end or through a failure.
    while (at < length) {
        if (!ReadMessage(at))
            return;
    }
    host.CountReceived(queued);
}

bool PacketReader::ReadMessage(uint32_t& at)
{
    const uint8_t* data = packet.Data();
    const uint32_t left = packet.usedLength - at;
    if (left < MessageHeaderMinimum) {
        Fail(FormatString("%u bytes after the last message", left));
        return false;
    }
    const uint8_t* message = data + at;
    const uint8_t channelId = message[0];
    const NetConnectionConfig& config = slot.config->config;
    if (channelId >= config.channelCount) {
        Fail(FormatString("a message names channel %u of %u", channelId, config.channelCount));
        return false;
    }
    NetReceiveChannel& channel = slot.receiveChannels[channelId];
    // The top bit marks a combined message and the other 15 give the length including the header:
    // 0x8014 is a combined message of 20 bytes, of which 15 are payload after a 5-byte reliable
    // header.
    const uint16_t field = ReadBig16(message + 1);
    const uint32_t total = field & 0x7FFFu;
    const bool combined = (field & 0x8000u) != 0;
    // Besides bounding the message, this keeps the optional header fields read below inside it,
    // provided the channel's headerSize matches its flags.
    if (total > left || total < channel.headerSize) {
        Fail(FormatString("a message of %u bytes on channel %u does not fit the %u bytes left", total, channelId, left));
        return false;
    }
    const bool reliable = (channel.flags & NetChannelFlag::Reliable) != 0;
    const uint8_t* payload = message + channel.headerSize;
    const uint32_t payloadLength = total - channel.headerSize;
    // Offset of the next optional field. On a reliable fragmented channel the reliable number is
    // at 3, the fragment triple at 5 to 7 and the payload at 8.
    uint32_t field3 = 3;
    uint16_t reliableSequence = 0;
    if (reliable) {
        reliableSequence = ReadBig16(message + field3);
        field3 += 2;
    }
    uint8_t fragmentId = 0, fragmentIndex = 0, fragmentCount = 0, channelSequence = 0;
    if ((channel.flags & NetChannelFlag::Fragmented) != 0) {
        fragmentId = message[field3];
        fragmentIndex = message[field3 + 1];
        fragmentCount = message[field3 + 2];
        // A count of 0 must not pass: Route loads the count into fragmentsLeft and then decrements
        // it.
        if (fragmentCount == 0 || fragmentCount > NetFragmentAssembly::MaxFragments || fragmentIndex >= fragmentCount) {
            Fail(FormatString("fragment %u of %u on channel %u cannot belong to a message", fragmentIndex, fragmentCount,
                              channelId));
            return false;
        }
    } else if ((channel.flags & (NetChannelFlag::Sequenced | NetChannelFlag::StateUpdate)) != 0) {
        channelSequence = message[field3];
    }
    if (combined) {
        // Only plain reliable channels combine, and the run must hold whole sub-messages.
        if (channel.flags != NetChannelFlag::Reliable || payloadLength == 0 ||
            !CombinedRunIsWhole(payload, payloadLength, NetCombinedPrefixSize(config.maxCombinedSize))) {
            Fail(FormatString("a combined message on channel %u does not hold whole sub-messages", channelId));
            return false;
        }
    }
    // Moved on before the event is routed, so the drop paths below can return true and reading
    // resumes at the next message.
    at += total;

    NetMessage* event = host.AcquireEvent();
    if (event == nullptr) {
        // The caller is behind; a reliable message stays unacknowledged and comes again.
        connection.bytesDropped += total;
        connection.bytesReceived += total;
        return true;
    }
    // From here the event owns one packet reference, so giving it up must go through ReleaseEvent
    // or the buffer is never returned.
    packet.AddReference();
    event->buffer = &packet;
    event->data = const_cast<uint8_t*>(payload);
    event->hostStamp = host.hostStamp;
    event->length = static_cast<uint16_t>(payloadLength);
    event->fragmentId = fragmentId;
    event->fragmentCount = fragmentCount;
    event->fragmentIndex = fragmentIndex;
    event->combined = combined ? 1 : 0;
    event->hostId = static_cast<uint32_t>(host.hostId);
    event->connectionId = slot.id;
    event->channelId = channelId;
    event->channelSequence = channelSequence;
    event->reliableSequence = reliableSequence;
    connection.bytesReceived += total;
    // This first call only asks for the verdict. The sequence is committed after Route has taken
    // the event, so a message Route refuses stays unacknowledged and is sent again.
    if (reliable && connection.receiveWindow.Accept(reliableSequence, false) != NetReliableVerdict::Accepted) {
        ReleaseEvent(host, event);
        return true;
    }
    if (Route(channel, event, channelSequence) && reliable)
        connection.receiveWindow.Accept(reliableSequence, true);
    return true;
}

void PacketReader::StoreLatest(NetReceiveChannel& channel, NetMessage* event)
{
    // Finding an older event means the caller has not collected it yet, so the new one takes its
    // place and no second marker is made.
    if (NetMessage* older = channel.latest.exchange(event)) {
        ReleaseEvent(host, older);
        return;
    }
    // The caller learns of a newest update through a marker; without one it would never look.
    NetMessage* marker = static_cast<NetMessage*>(host.EventPool().Acquire());
    if (marker == nullptr) {
        // Without a marker the update is taken back, leaving the slot empty so that the next
        // update tries for a marker again. The exchange can give null if the caller took the event
        // meanwhile.
        if (NetMessage* back = channel.latest.exchange(nullptr))
            ReleaseEvent(host, back);
        return;
    }
    *marker = *event;
    marker->timer = NetTimerEntry{};
    // The marker carries the ids but no payload. The copied buffer pointer has no reference of its
    // own, so it must be cleared before ReleaseEvent could drop one that belongs to the real
    // event.
    marker->buffer = nullptr;
    marker->data = nullptr;
    marker->length = 0;
    if (PostEvent(host, marker))
        ++queued;
}

bool PacketReader::Route(NetReceiveChannel& channel, NetMessage* event, uint8_t channelSequence)
{
    const uint8_t flags = channel.flags;
    const bool reliable = (flags & NetChannelFlag::Reliable) != 0;
    if ((flags & NetChannelFlag::StateUpdate) != 0) {
        // The comparison wraps: after 250, sequence 4 is 10 ahead and newer, while 250 itself or
        // 249 is not.
        if (NetSequenceNewer(channelSequence, channel.lastSequence)) {
            channel.lastSequence = channelSequence;
            StoreLatest(channel, event);
        } else {
            ReleaseEvent(host, event);
        }
        // A reliable update that a newer one superseded was still received: acknowledged, or
        // its sender would resend it for ever and the window would stall behind it.
        return true;
    }
    if ((flags & NetChannelFlag::Sequenced) != 0 && reliable) {
        // A refused event was too far ahead, too old or a repeat of a parked one; returning false
        // leaves its reliable number uncommitted.
        if (!channel.reorder->Park(channelSequence, event)) {
            ReleaseEvent(host, event);
            return false;
        }
        // One arrival can free several: with 6 and 7 parked, the arrival of 5 posts 5, 6 and 7 in
        // turn and stops at the first gap.
        while (NetMessage* next = channel.reorder->TakeNext()) {
            if (PostEvent(host, next))
                ++queued;
        }
        return true;
    }
    if ((flags & NetChannelFlag::Sequenced) != 0) {
        // Nothing waits for a missing message here: once 7 has been taken, a late 5 is dropped.
        if (!NetSequenceNewer(channelSequence, channel.lastSequence)) {
            ReleaseEvent(host, event);
            return false;
        }
        channel.lastSequence = channelSequence;
    } else if ((flags & NetChannelFlag::Fragmented) != 0 && reliable) {
        // Reliable fragmented messages are taken whole and in order of their ids.
        bool inOrder = false;
        // After message 4 is complete only id 5 may start. Whichever of its fragments comes first,
        // say one of 3, sets fragmentsLeft to 3, and the decrement below leaves 2; id 6 is refused
        // until it reaches 0.
        if (channel.fragmentsLeft != 0) {
            inOrder = event->fragmentId == channel.fragmentId;
        } else if (event->fragmentId == NetNextFragmentId(channel.fragmentId)) {
            inOrder = true;
            channel.fragmentId = event->fragmentId;
            channel.fragmentsLeft = event->fragmentCount;
        }
        if (!inOrder) {
            ReleaseEvent(host, event);
            return false;
        }
        --channel.fragmentsLeft;
    }
    // Plain and unreliable fragmented messages come straight here, with no order check.
    if (PostEvent(host, event))
        ++queued;
    return true;
}

}  // namespace

void ReceiveData(NetHost& host, uint16_t connectionId, NetPacketBuffer& packet, bool truncated, uint32_t now)
{
    NetConnectionSlot& slot = host.Slot(connectionId);
    // The state is read once so that the three comparisons judge the same value. Packets for a
    // slot in another state are ignored without a log line.
    const NetSlotState state = slot.State();
    if (state != NetSlotState::Connected && state != NetSlotState::ConnectedReported && state != NetSlotState::Accepted)
        return;
    // The reader lives for this one packet and leaves the caller's own packet reference alone; the
    // events add theirs.
    PacketReader(host, slot, packet, now).Read(truncated);
}

}  // namespace NetChannelReceiver
