/*
 * Lays out each message field by field, with Write and Read as mirror images: a field added to one
 * must be added to the other at the same place. Write puts the id byte first and Read does not
 * expect it, so the receiver takes the id off, picks the message type by it and then calls Read. A
 * Read that fails may already have changed the earlier fields, so its message should be dropped.
 */
#include "modules/network/multiplayer/multiplayer_messages.h"

#include "modules/network/multiplayer/multiplayer_encoding.h"
#include "platform/packet/packet_message_ids.h"

using namespace MultiplayerEncoding;

void WelcomeMessage::Write(PacketBitStream& stream) const
{
    WriteU8(stream, MultiplayerMessageId::Welcome);
    WriteU32(stream, version);
    WriteI32(stream, serverPlayerId);
    WriteI32(stream, newPlayerId);
    WriteI32(stream, batchSize);
    WriteU32(stream, static_cast<uint32_t>(batches.size()));
    for (int32_t batch : batches)
        WriteI32(stream, batch);
}

bool WelcomeMessage::Read(PacketBitStream& stream)
{
    uint32_t count = 0;
    if (!ReadU32(stream, version) || !ReadI32(stream, serverPlayerId) || !ReadI32(stream, newPlayerId) ||
        !ReadI32(stream, batchSize) || !ReadU32(stream, count))
        return false;
    // n batch numbers of 32 bits each must be present before any is reserved.
    if (uint64_t{count} * 32 > stream.BitsLeft())
        return false;
    // The check above multiplies in 64 bits: a count of 134217728 times 32 is 2 to the 32nd, which
    // 32 bits would wrap to 0 and let through.
    batches.resize(count);
    for (int32_t& batch : batches)
        ReadI32(stream, batch);
    return true;
}

bool RemoveBufferedCallsMessage::Write(PacketBitStream& stream) const
{
    WriteU8(stream, MultiplayerMessageId::RemoveBufferedCalls);
    WriteI32(stream, playerId);
    // The id and the player are in the stream by now, so after a false answer the stream must not
    // be sent.
    if (!viewId.Write(stream))
        return false;
    WriteU32(stream, groupMask);
    return true;
}

bool RemoveBufferedCallsMessage::Read(PacketBitStream& stream)
{
    return ReadI32(stream, playerId) && viewId.Read(stream) && ReadU32(stream, groupMask);
}

void VersionMessage::Write(PacketBitStream& stream) const
{
    // The id comes from the field because two messages share this layout; it starts as 0 and the
    // sender has to set it.
    WriteU8(stream, id);
    WriteU32(stream, version);
}

bool VersionMessage::Read(PacketBitStream& stream)
{
    return ReadU32(stream, version);
}

void RelayConnectMessage::Write(PacketBitStream& stream) const
{
    WriteU8(stream, MultiplayerMessageId::RelayConnect);
    WriteU32(stream, version);
    WriteAddress(stream, serverAddress);
    WriteBool(stream, hasPassword);
    if (hasPassword)
        WriteLengthPrefixed(stream, password.data(), static_cast<uint32_t>(password.size()));
    WriteBool(stream, natEnabled);
    WriteU32(stream, trailer);
}

bool RelayConnectMessage::Read(PacketBitStream& stream)
{
    if (!ReadU32(stream, version) || !ReadAddress(stream, serverAddress) || !ReadBool(stream, hasPassword))
        return false;
    // Cleared first so that a message object used twice does not keep an earlier password when
    // this one has none.
    password.clear();
    if (hasPassword && !ReadLengthPrefixed(stream, password))
        return false;
    return ReadBool(stream, natEnabled) && ReadU32(stream, trailer);
}

void RelayHeader::Write(PacketBitStream& stream) const
{
    WriteU8(stream, id);
    WriteAddress(stream, address);
}

bool RelayHeader::Read(PacketBitStream& stream)
{
    return ReadAddress(stream, address);
}

void RelayAnswerMessage::Write(PacketBitStream& stream) const
{
    // The same id also travels the other way as a VersionMessage, without the port, so the
    // receiver's role decides which layout to read.
    WriteU8(stream, MultiplayerMessageId::RelayRegistration);
    WriteU32(stream, value);
    WriteU16(stream, publicPort);
}

bool RelayAnswerMessage::Read(PacketBitStream& stream)
{
    return ReadU32(stream, value) && ReadU16(stream, publicPort);
}

bool InnerMessageId(const uint8_t* data, uint32_t length, uint32_t offset, uint8_t& id)
{
    if (offset >= length)
        return false;
    id = data[offset];
    // With offset 0 a marker needs at least 10 bytes, since the wrapped id is at index 9; a 9-byte
    // packet answers the marker's own id.
    if (id == PacketMessageId::Timestamp && length > offset + PacketMessageId::TimestampBytes)
        id = data[offset + PacketMessageId::TimestampBytes];
    return true;
}
