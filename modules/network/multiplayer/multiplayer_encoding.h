#pragma once
// How the multiplayer code puts values into a bit stream. Every multi-byte value travels most
// significant byte first whatever the host's order; a float travels as its IEEE 754 bit
// pattern; a bool as one bit. Reads answer false, leaving the value as it was, when the
// stream holds too few bits.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/packet/packet_bit_stream.h"
#include "platform/packet/peer_address.h"

namespace MultiplayerEncoding {

void WriteU8(PacketBitStream& stream, uint8_t value);
void WriteU16(PacketBitStream& stream, uint16_t value);
void WriteU32(PacketBitStream& stream, uint32_t value);
void WriteI32(PacketBitStream& stream, int32_t value);
void WriteU64(PacketBitStream& stream, uint64_t value);
void WriteF32(PacketBitStream& stream, float value);
void WriteBool(PacketBitStream& stream, bool value);
// The complemented form: the four address bytes inverted, then the port.
void WriteAddress(PacketBitStream& stream, const PeerAddress& address);
void WriteLengthPrefixed(PacketBitStream& stream, const uint8_t* bytes, uint32_t length);

bool ReadU8(PacketBitStream& stream, uint8_t& value);
bool ReadU16(PacketBitStream& stream, uint16_t& value);
bool ReadU32(PacketBitStream& stream, uint32_t& value);
bool ReadI32(PacketBitStream& stream, int32_t& value);
bool ReadU64(PacketBitStream& stream, uint64_t& value);
bool ReadF32(PacketBitStream& stream, float& value);
bool ReadBool(PacketBitStream& stream, bool& value);
bool ReadAddress(PacketBitStream& stream, PeerAddress& address);
// The length comes from a peer: it must fit in the bytes left, or nothing is read.
bool ReadLengthPrefixed(PacketBitStream& stream, std::vector<uint8_t>& bytes);

// The timestamp marker (27) and the 64-bit library time that precede a timestamped message.
void WriteTimestamp(PacketBitStream& stream, uint64_t time);
// Library clock units per second.
constexpr double ClockUnitsPerSecond = 1000.0;

}  // namespace MultiplayerEncoding
