/*
 * Turns typed values into runs of bits by handing the stream an unsigned number and a width, after
 * recasting signed and float values to an unsigned pattern of the same size. Nothing in the stream
 * marks a type or a width, so a reader has to ask for the same widths in the same order as the
 * writer.
 */
#include "modules/network/multiplayer/multiplayer_encoding.h"

#include <cstring>

#include "platform/packet/packet_message_ids.h"
#include "platform/packet/packet_peer.h"

namespace MultiplayerEncoding {

// The stream writes integers most significant bit first, which is the byte reversal a host
// not in network order needs, and no reversal on one that is.
void WriteU8(PacketBitStream& stream, uint8_t value) { stream.WriteUnsigned(value, 8); }
void WriteU16(PacketBitStream& stream, uint16_t value) { stream.WriteUnsigned(value, 16); }
void WriteU32(PacketBitStream& stream, uint32_t value) { stream.WriteUnsigned(value, 32); }
// The cast keeps the value 32 bits wide: -1 goes out as 0xFFFFFFFF, with no sign bits above it.
void WriteI32(PacketBitStream& stream, int32_t value) { stream.WriteUnsigned(static_cast<uint32_t>(value), 32); }
void WriteU64(PacketBitStream& stream, uint64_t value) { stream.WriteUnsigned(value, 64); }
void WriteBool(PacketBitStream& stream, bool value) { stream.WriteBit(value); }

void WriteF32(PacketBitStream& stream, float value)
{
    // Copying the bytes keeps the exact pattern, so 1.0f travels as 0x3F800000; a numeric cast
    // would send 1.
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    stream.WriteUnsigned(bits, 32);
}

void WriteAddress(PacketBitStream& stream, const PeerAddress& address) { WriteComplementedAddress(stream, address); }

void WriteLengthPrefixed(PacketBitStream& stream, const uint8_t* bytes, uint32_t length)
{
    WriteU32(stream, length);
    stream.WriteBytes(bytes, length);
}

namespace {
template <typename T>
bool ReadInto(PacketBitStream& stream, T& value, uint32_t bits)
{
    uint64_t read = 0;
    if (!stream.ReadUnsigned(read, bits))
        return false;
    value = static_cast<T>(read);
    return true;
}
}  // namespace

bool ReadU8(PacketBitStream& stream, uint8_t& value) { return ReadInto(stream, value, 8); }
bool ReadU16(PacketBitStream& stream, uint16_t& value) { return ReadInto(stream, value, 16); }
bool ReadU32(PacketBitStream& stream, uint32_t& value) { return ReadInto(stream, value, 32); }
bool ReadU64(PacketBitStream& stream, uint64_t& value) { return ReadInto(stream, value, 64); }
bool ReadBool(PacketBitStream& stream, bool& value) { return stream.ReadBit(value); }

bool ReadI32(PacketBitStream& stream, int32_t& value)
{
    uint32_t bits = 0;
    if (!ReadU32(stream, bits))
        return false;
    value = static_cast<int32_t>(bits);
    return true;
}

bool ReadF32(PacketBitStream& stream, float& value)
{
    uint32_t bits = 0;
    if (!ReadU32(stream, bits))
        return false;
    std::memcpy(&value, &bits, sizeof(value));
    return true;
}

bool ReadAddress(PacketBitStream& stream, PeerAddress& address) { return ReadComplementedAddress(stream, address); }

bool ReadLengthPrefixed(PacketBitStream& stream, std::vector<uint8_t>& bytes)
{
    const uint32_t start = stream.ReadOffset();
    uint32_t length = 0;
    // BitsLeft is taken after the prefix: with 47 bits left, 47 / 8 allows 5 bytes and refuses 6.
    // Dividing avoids the 32-bit wrap that length * 8 could hit.
    if (!ReadU32(stream, length) || length > stream.BitsLeft() / 8) {
        // Going back to zero and skipping to the saved offset puts the prefix back in front of the
        // reader.
        stream.ResetReadOffset();
        stream.SkipBits(start);
        return false;
    }
    bytes.resize(length);
    return stream.ReadBytes(bytes.data(), length);
}

void WriteTimestamp(PacketBitStream& stream, uint64_t time)
{
    WriteU8(stream, PacketMessageId::Timestamp);
    WriteU64(stream, time);
}

}  // namespace MultiplayerEncoding
