#include "platform/packet/packet_string_codec.h"

namespace PacketStringCodec {

void Encode(const std::string& text, PacketBitStream& stream, uint32_t)
{
    const size_t length = text.size() < MaxCharacters ? text.size() : MaxCharacters;
    stream.WriteUnsigned(length, 16);
    stream.WriteBytes(reinterpret_cast<const uint8_t*>(text.data()), length);
}

bool Decode(PacketBitStream& stream, std::string& text, uint32_t)
{
    text.clear();
    const uint32_t start = stream.ReadOffset();
    uint64_t length = 0;
    // The length comes from a peer: check it against the limit and the bytes left first.
    if (!stream.ReadUnsigned(length, 16) || length > MaxCharacters || length > stream.BitsLeft() / 8) {
        stream.ResetReadOffset();
        stream.SkipBits(start);
        return false;
    }
    text.resize(length);
    stream.ReadBytes(reinterpret_cast<uint8_t*>(text.data()), length);
    return true;
}

}  // namespace PacketStringCodec
