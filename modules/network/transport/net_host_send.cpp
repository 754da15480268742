// The caller's side of sending: NetHost::Send queues messages for the worker, and the shared
// message operations store one payload for several connections.

#include <cstring>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "modules/network/transport/net_channel.h"
#include "modules/network/transport/net_channel_kind.h"
#include "modules/network/transport/net_host.h"
#include "modules/network/transport/net_queue.h"

namespace {

// Largest message length field: the low 15 bits of the header's length.
constexpr uint32_t MaxMessageField = 0x7FFF;

void ReportError(const CoreString& text)
{
    ReportAt(text.c_str(), ReportMode::Error);
}

}  // namespace

// Takes no reference on buffer; each caller settles who owns it. A null buffer makes a StateUpdate
// marker, which carries only ids. When no record is free it returns null and the buffer stays with
// the caller.
NetMessage* NetHost::NewSendRecord(NetPacketBuffer* buffer, uint16_t connectionId, uint8_t channelId, uint32_t length)
{
    NetMessage* message = AcquireMessage();
    if (message == nullptr)
        return nullptr;
    message->buffer = buffer;
    // data points at the space kept for the header, not at the payload, while length counts
    // payload bytes only.
    message->data = buffer != nullptr ? buffer->Data() : nullptr;
    message->hostStamp = hostStamp;
    message->length = static_cast<uint16_t>(length);
    // A zero fragmentCount stands for a whole message; the fragment paths overwrite these three
    // fields once every record has been acquired.
    message->fragmentId = 0;
    message->fragmentCount = 0;
    message->fragmentIndex = 0;
    message->combined = 0;
    message->hostId = static_cast<uint32_t>(hostId);
    message->connectionId = connectionId;
    message->channelId = channelId;
    message->channelSequence = 0;
    message->reliableSequence = 0;
    return message;
}

// Copies the payload into one counted buffer per fragment, each with headerSize bytes left free in
// front. It returns the number of buffers, or 0 after giving back whatever it took. After a
// failure, out may still hold released pointers, so callers must not read it.
uint32_t NetHost::SplitIntoFragments(const uint8_t* bytes, uint32_t length, uint32_t fragmentSize, uint32_t headerSize,
                                     NetPacketBuffer** out, NetError* error)
{
    // Rounds up: 2500 bytes in fragments of 1000 give (2500 + 999) / 1000 = 3. Send computes its
    // own count with the same formula, and the two must stay equal because Send loops over the
    // buffers filled here.
    const uint32_t count = (length + fragmentSize - 1) / fragmentSize;
    // Must come before the loop: out has no length of its own, and callers size it for
    // MaxFragments.
    if (count > NetFragmentAssembly::MaxFragments) {
        ReportError(FormatString("A message of %u bytes needs %u fragments of %u bytes; at most %u are allowed", length,
                                 count, fragmentSize, NetFragmentAssembly::MaxFragments));
        *error = NetError::NoResources;
        return 0;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = i * fragmentSize;
        // The last fragment takes what is left. For 2500 bytes in fragments of 1000, i = 2 starts
        // at offset 2000 and carries 500 bytes.
        const uint32_t fragmentLength = length - offset < fragmentSize ? length - offset : fragmentSize;
        NetPacketBuffer* buffer = pools.messageBuffers.AcquireCounted(fragmentLength + headerSize);
        if (buffer == nullptr) {
            // Only entries below i hold buffers. Each has the single reference it was acquired
            // with, so one release returns it to the pool. The Owner side is right here because
            // the caller's side acquires from this pool, and only the owner may touch its blocks.
            for (uint32_t taken = 0; taken < i; ++taken)
                out[taken]->Release(NetPoolSide::Owner);
            ReportAt(FormatString("No buffer is free for fragment %u of %u", i, count).c_str(), ReportMode::Warning);
            *error = NetError::MessageTooLong;
            return 0;
        }
        std::memcpy(buffer->Data() + headerSize, bytes + offset, fragmentLength);
        // usedLength includes the header space, which is why the send paths subtract headerSize to
        // get a record's payload length.
        buffer->usedLength = static_cast<uint16_t>(fragmentLength + headerSize);
        out[i] = buffer;
    }
    return count;
}

// Takes over message and marker whatever the result, so callers must not touch or release either
// afterwards. marker may be null only on a channel without the StateUpdate flag, since on a
// StateUpdate channel it is what enters the queue.
bool NetHost::Queue(NetConnectionSlot& slot, NetSendChannel& channel, NetMessage* message, NetMessage* marker,
                    NetError* error)
{
    if ((channel.flags & NetChannelFlag::StateUpdate) != 0) {
        // Only the newest update waits; a marker in the queue says when the channel's turn is.
        if (NetMessage* older = channel.latest.exchange(message)) {
            // The replaced update was never sent, so its record and buffer go back here. If
            // updates A, B and C are sent before the channel's turn comes, A and B end here and
            // only C goes out, in the turn of A's marker.
            ReleaseSend(older);
            // The marker queued with the older update still stands for the channel, so a second
            // one would give it an extra turn.
            ReleaseMessage(marker, NetPoolSide::Owner);
            return true;
        }
        // No update was waiting: the message itself stays in latest, and the marker takes its
        // place in the queue.
        message = marker;
    }
    if (slot.sendQueue->Push(message))
        return true;
    ReportError(FormatString("The send queue of connection %u of host %d could not grow", slot.id, hostId));
    ReleaseSend(message);
    *error = NetError::NoResources;
    return false;
}

// Checks everything that can be refused before acquiring anything, then builds the buffers and
// records, and queues last. A single message and a set of fragments take separate paths, chosen by
// the channel's Fragmented flag.
bool NetHost::Send(int32_t connectionId, int32_t channelId, const void* bytes, int32_t length, NetError* error)
{
    // Ordinary sends stay blocked until ReleaseSharedMessage sets sharedCount back to 0, even when
    // the shared message has already gone to every connection.
    if (sharedCount != 0) {
        ReportError(FormatString("Host %d cannot send while a shared message is prepared", hostId));
        *error = NetError::WrongOperation;
        return false;
    }
    // The range tests must come first, as they guard the index into slots. Id 0 is refused because
    // a datagram starting with a zero id is a system packet.
    if (connectionId <= 0 || static_cast<uint32_t>(connectionId) >= layout.slotCount ||
        slots[connectionId].State() != NetSlotState::ConnectedReported) {
        ReportError(FormatString("Connection %d of host %d is not connected", connectionId, hostId));
        *error = NetError::WrongConnection;
        return false;
    }
    NetConnectionSlot& slot = slots[connectionId];
    const NetConnectionConfig& config = slot.config->config;
    // The channel count comes from the connection's own configuration, so this check can only
    // follow the connection check.
    if (channelId < 0 || static_cast<uint32_t>(channelId) >= config.channelCount) {
        ReportError(FormatString("Channel %d is not one of the %u channels of connection %d", channelId,
                                 config.channelCount, connectionId));
        *error = NetError::WrongChannel;
        return false;
    }
    if (bytes == nullptr) {
        ReportError("A message to send has no bytes");
        *error = NetError::BadMessage;
        return false;
    }
    // Signed, so that a queue already over its limit gives a negative room and is refused as well.
    // With a limit of 128 and 126 messages queued, room is 2.
    const int32_t room = static_cast<int32_t>(config.maxSendQueue) - slot.sendQueue->Count();
    if (room <= 0) {
        ReportError(FormatString("The send queue of connection %d of host %d holds its %u messages", connectionId,
                                 hostId, config.maxSendQueue));
        *error = NetError::NoResources;
        return false;
    }
    NetSendChannel& channel = slot.sendChannels[channelId];
    const uint32_t headerSize = channel.headerSize;
    const uint32_t unfragmentedLimit = config.packetSize - NetPacketReserve;
    const uint8_t* payload = static_cast<const uint8_t*>(bytes);
    const uint16_t id = static_cast<uint16_t>(connectionId);
    const uint8_t channelNumber = static_cast<uint8_t>(channelId);

    if ((channel.flags & NetChannelFlag::Fragmented) == 0) {
        // The cast turns a negative length into a huge one, so it is refused here too. The second
        // test keeps payload plus header within the 15-bit length field: with a 4-byte header the
        // longest payload is 32763 bytes, even if the packet size allows more.
        if (static_cast<uint32_t>(length) > unfragmentedLimit || length + headerSize > MaxMessageField) {
            ReportError(FormatString("A message of %d bytes on channel %d of connection %d is longer than packet "
                                     "size %u allows (%u bytes)",
                                     length, channelId, connectionId, config.packetSize, unfragmentedLimit));
            *error = NetError::MessageTooLong;
            return false;
        }
        // The buffer comes with one reference, which passes to the send record; until a record
        // exists, this method has to release it.
        NetPacketBuffer* buffer = pools.messageBuffers.AcquireCounted(length + headerSize);
        if (buffer == nullptr) {
            ReportError(FormatString("No message buffer of %u bytes is free", length + headerSize));
            *error = NetError::NoResources;
            return false;
        }
        std::memcpy(buffer->Data() + headerSize, payload, static_cast<size_t>(length));
        buffer->usedLength = static_cast<uint16_t>(length + headerSize);
        NetMessage* message = NewSendRecord(buffer, id, channelNumber, static_cast<uint32_t>(length));
        NetMessage* marker = nullptr;
        // The marker is acquired before the update is published in Queue. If it were missing
        // afterwards, the update would wait in latest with nothing in the queue to call its turn.
        if (message != nullptr && (channel.flags & NetChannelFlag::StateUpdate) != 0) {
            marker = NewSendRecord(nullptr, id, channelNumber, 0);
            if (marker == nullptr) {
                // ReleaseSend gives back the buffer along with the record, so buffer is cleared to
                // keep the branch below from releasing it a second time.
                ReleaseSend(message);
                message = nullptr;
                buffer = nullptr;
            }
        }
        if (message == nullptr) {
            if (buffer != nullptr)
                buffer->Release(NetPoolSide::Owner);
            ReportError(FormatString("No send record of host %d is free", hostId));
            *error = NetError::NoResources;
            return false;
        }
        return Queue(slot, channel, message, marker, error);
    }

    // A fragment must fit a packet beside the headers, as an unfragmented message must.
    if (config.fragmentSize == 0 || config.fragmentSize > unfragmentedLimit) {
        ReportError(FormatString("Fragment size %u does not fit packet size %u (at most %u)", config.fragmentSize,
                                 config.packetSize, unfragmentedLimit));
        *error = NetError::MessageTooLong;
        return false;
    }
    // The number of fragments is compared with the room before any buffer is taken, because each
    // fragment uses its own place in the queue. 2500 bytes in fragments of 1000 need 3 places, so
    // a room of 2 refuses the whole message.
    const uint32_t count = (static_cast<uint32_t>(length) + config.fragmentSize - 1) / config.fragmentSize;
    if (count > static_cast<uint32_t>(room)) {
        ReportError(FormatString("%u fragments do not fit the %d places left in the send queue", count, room));
        *error = NetError::NoResources;
        return false;
    }
    NetPacketBuffer* buffers[NetFragmentAssembly::MaxFragments];
    if (SplitIntoFragments(payload, static_cast<uint32_t>(length), config.fragmentSize, headerSize, buffers, error) == 0)
        return false;
    NetMessage* messages[NetFragmentAssembly::MaxFragments];
    for (uint32_t i = 0; i < count; ++i) {
        messages[i] = NewSendRecord(buffers[i], id, channelNumber, buffers[i]->usedLength - headerSize);
        if (messages[i] == nullptr) {
            // Ownership is split at i: earlier buffers belong to their records, later ones are
            // still loose. With 4 fragments and a failure at i = 2, records 0 and 1 go through
            // ReleaseSend and buffers 2 and 3 are released directly.
            for (uint32_t taken = 0; taken < i; ++taken)
                ReleaseSend(messages[taken]);
            for (uint32_t left = i; left < count; ++left)
                buffers[left]->Release(NetPoolSide::Owner);
            ReportError(FormatString("No send record of host %d is free for %u fragments", hostId, count));
            *error = NetError::NoResources;
            return false;
        }
    }
    // Advanced once per message, and only when all records exist, so a send that fails earlier
    // uses up no id. All fragments of the message carry the same id.
    channel.fragmentMessageId = NetNextFragmentId(channel.fragmentMessageId);
    for (uint32_t i = 0; i < count; ++i) {
        messages[i]->fragmentId = channel.fragmentMessageId;
        messages[i]->fragmentIndex = static_cast<uint8_t>(i);
        messages[i]->fragmentCount = static_cast<uint8_t>(count);
        if (!Queue(slot, channel, messages[i], nullptr, error)) {
            // Queue has already released message i, so the clean-up starts at the one after it.
            for (uint32_t left = i + 1; left < count; ++left)
                ReleaseSend(messages[left]);
            return false;
        }
    }
    return true;
}

// ---- Shared messages ------------------------------------------------------------------------

bool NetHost::PrepareSharedMessage(int32_t channelId, const void* bytes, int32_t length, NetError* error)
{
    // One shared message at a time: preparing a second would overwrite sharedBuffers and lose the
    // references held there.
    if (sharedCount != 0 || bytes == nullptr) {
        ReportError(FormatString(sharedCount != 0 ? "Host %d already holds a prepared shared message"
                                                  : "A shared message for host %d has no bytes",
                                 hostId));
        *error = NetError::WrongOperation;
        return false;
    }
    // No connection is named yet, so the limits and header size come from the host's default
    // configuration. SendSharedMessage accepts only default connections for this reason.
    const NetConnectionConfig& config = defaultConfig.config;
    if (channelId < 0 || static_cast<uint32_t>(channelId) >= config.channelCount) {
        ReportError(FormatString("Channel %d is not one of the %u default channels of host %d", channelId,
                                 config.channelCount, hostId));
        *error = NetError::WrongChannel;
        return false;
    }
    const NetChannelKind& kind = LookUpChannelKind(config.channelKinds[channelId]);
    const uint32_t unfragmentedLimit = config.packetSize - NetPacketReserve;
    const uint8_t* payload = static_cast<const uint8_t*>(bytes);
    if ((kind.flags & NetChannelFlag::Fragmented) == 0) {
        if (static_cast<uint32_t>(length) > unfragmentedLimit || length + kind.headerSize > MaxMessageField) {
            ReportError(FormatString("A shared message of %d bytes is longer than packet size %u allows (%u bytes)",
                                     length, config.packetSize, unfragmentedLimit));
            *error = NetError::MessageTooLong;
            return false;
        }
        NetPacketBuffer* buffer = pools.messageBuffers.AcquireCounted(length + kind.headerSize);
        if (buffer == nullptr) {
            ReportAt("No buffer is free for a shared message", ReportMode::Warning);
            *error = NetError::NoResources;
            return false;
        }
        std::memcpy(buffer->Data() + kind.headerSize, payload, static_cast<size_t>(length));
        buffer->usedLength = static_cast<uint16_t>(length + kind.headerSize);
        sharedBuffers[0] = buffer;
        // A nonzero sharedCount is what marks a message as prepared. It is set only after the
        // buffers are filled, so a failed call leaves the host free to prepare again.
        sharedCount = 1;
    } else {
        if (config.fragmentSize == 0 || config.fragmentSize > unfragmentedLimit) {
            ReportError(FormatString("Fragment size %u does not fit packet size %u", config.fragmentSize,
                                     config.packetSize));
            *error = NetError::MessageTooLong;
            return false;
        }
        // Writes straight into sharedBuffers, which therefore needs room for
        // NetFragmentAssembly::MaxFragments entries.
        const uint32_t count = SplitIntoFragments(payload, static_cast<uint32_t>(length), config.fragmentSize,
                                                  kind.headerSize, sharedBuffers, error);
        // SplitIntoFragments reports a missing buffer as MessageTooLong; it becomes NoResources
        // here, matching the unfragmented branch above.
        if (count == 0) {
            if (*error == NetError::MessageTooLong)
                *error = NetError::NoResources;
            return false;
        }
        sharedCount = count;
    }
    sharedChannel = static_cast<uint8_t>(channelId);
    return true;
}

// Queues the prepared payload for one connection without copying it: each call makes new records
// that point at the same buffers and adds a reference for each. It can be called for many
// connections between PrepareSharedMessage and ReleaseSharedMessage.
bool NetHost::SendSharedMessage(int32_t connectionId, NetError* error)
{
    // Ids up to SpecialCount() are refused along with 0 and negative ones. With a SpecialCount()
    // of 2, connection 3 is the first accepted.
    if (connectionId <= static_cast<int32_t>(SpecialCount()) || static_cast<uint32_t>(connectionId) >= layout.slotCount) {
        ReportAt(FormatString("Connection %d of host %d is not a default connection", connectionId, hostId).c_str(),
                 ReportMode::Warning);
        *error = NetError::WrongConnection;
        return false;
    }
    NetConnectionSlot& slot = slots[connectionId];
    if (slot.State() != NetSlotState::ConnectedReported) {
        ReportError(FormatString("Connection %d of host %d is not connected", connectionId, hostId));
        *error = NetError::WrongConnection;
        return false;
    }
    if (sharedCount == 0) {
        ReportError(FormatString("Host %d holds no prepared shared message", hostId));
        *error = NetError::WrongOperation;
        return false;
    }
    NetSendChannel& channel = slot.sendChannels[sharedChannel];
    const uint32_t headerSize = channel.headerSize;
    const uint16_t id = static_cast<uint16_t>(connectionId);
    const int32_t room = static_cast<int32_t>(slot.config->config.maxSendQueue) - slot.sendQueue->Count();
    if ((channel.flags & NetChannelFlag::Fragmented) != 0) {
        // All fragments must fit both the connection's queue and the host-wide limit before any
        // record is taken. With sendQueueSize 100 and messagesOut at 98, three fragments make 101
        // and are refused.
        if (room < static_cast<int32_t>(sharedCount) ||
            messagesOut.load() + static_cast<int32_t>(sharedCount) > static_cast<int32_t>(topology.sendQueueSize)) {
            ReportError(FormatString("Connection %d has no room for %u shared fragments", connectionId, sharedCount));
            *error = NetError::NoResources;
            return false;
        }
        NetMessage* messages[MaxSharedBuffers];
        for (uint32_t i = 0; i < sharedCount; ++i) {
            // These records borrow the shared buffers without a reference for now. Until
            // AddReference runs, they must be undone with ReleaseMessage, which returns the record
            // alone; ReleaseSend would also drop the reference the host holds.
            messages[i] = NewSendRecord(sharedBuffers[i], id, sharedChannel, sharedBuffers[i]->usedLength - headerSize);
            if (messages[i] == nullptr) {
                for (uint32_t taken = 0; taken < i; ++taken)
                    ReleaseMessage(messages[taken], NetPoolSide::Owner);
                *error = NetError::NoResources;
                return false;
            }
        }
        channel.fragmentMessageId = NetNextFragmentId(channel.fragmentMessageId);
        for (uint32_t i = 0; i < sharedCount; ++i) {
            // The reference has to exist before Queue: once pushed, the message is in the worker's
            // hands, and Queue itself drops a reference through ReleaseSend when the push fails.
            sharedBuffers[i]->AddReference();
            messages[i]->fragmentId = channel.fragmentMessageId;
            messages[i]->fragmentIndex = static_cast<uint8_t>(i);
            messages[i]->fragmentCount = static_cast<uint8_t>(sharedCount);
            if (!Queue(slot, channel, messages[i], nullptr, error)) {
                // The fragments after i have no reference of their own yet, so only their records
                // go back.
                for (uint32_t left = i + 1; left < sharedCount; ++left)
                    ReleaseMessage(messages[left], NetPoolSide::Owner);
                return false;
            }
        }
        return true;
    }
    if (room <= 0) {
        ReportError(FormatString("The send queue of connection %d of host %d is full", connectionId, hostId));
        *error = NetError::NoResources;
        return false;
    }
    NetMessage* message = NewSendRecord(sharedBuffers[0], id, sharedChannel, sharedBuffers[0]->usedLength - headerSize);
    NetMessage* marker = nullptr;
    if (message != nullptr && (channel.flags & NetChannelFlag::StateUpdate) != 0) {
        marker = NewSendRecord(nullptr, id, sharedChannel, 0);
        if (marker == nullptr) {
            // As with the fragments, no reference has been added at this point, so the record goes
            // back alone and the host keeps its buffer.
            ReleaseMessage(message, NetPoolSide::Owner);
            message = nullptr;
        }
    }
    if (message == nullptr) {
        ReportError(FormatString("No send record of host %d is free", hostId));
        *error = NetError::NoResources;
        return false;
    }
    // The host's own reference stays in place beside this one. After sends to three connections
    // the count is 4, less whatever has already been released.
    sharedBuffers[0]->AddReference();
    return Queue(slot, channel, message, marker, error);
}

// Ends the shared message and lets Send work again. It may be called while copies are still
// queued: only the host's reference is dropped, and a buffer returns to its pool when its last
// queued message lets go.
bool NetHost::ReleaseSharedMessage(NetError* error)
{
    if (sharedCount == 0) {
        ReportError(FormatString("Host %d holds no prepared shared message to release", hostId));
        *error = NetError::WrongOperation;
        return false;
    }
    for (uint32_t i = 0; i < sharedCount; ++i) {
        sharedBuffers[i]->Release(NetPoolSide::Owner);
        sharedBuffers[i] = nullptr;
    }
    // This reset reopens Send and PrepareSharedMessage, so it follows the loop that still needs
    // the count.
    sharedCount = 0;
    sharedChannel = 0;
    return true;
}
