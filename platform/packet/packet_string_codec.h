#pragma once
// The layer's string codec: one text as a 16-bit length and its bytes. A text longer than
// MaxCharacters is cut there; a decode that fails leaves the text empty. Only table 0 exists.

#include <cstdint>
#include <string>

#include "platform/packet/packet_bit_stream.h"

namespace PacketStringCodec {
constexpr uint32_t MaxCharacters = 4096;

void Encode(const std::string& text, PacketBitStream& stream, uint32_t table = 0);
bool Decode(PacketBitStream& stream, std::string& text, uint32_t table = 0);
}  // namespace PacketStringCodec
