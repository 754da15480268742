#pragma once
// The transport's datagram layouts. A datagram whose first two bytes (big-endian) are a
// nonzero connection id is a data packet; one whose first two bytes are 0 is a system packet,
// told apart by its third byte. Multi-byte fields are big-endian except those named
// little-endian; the receive dispatch converts the 16-bit fields of kinds 1 to 4 at offsets
// 3, 7 and 9 to host order in place, and keeps the connection token's bytes as they came.

#include <cstdint>
#include <cstring>

namespace NetPacket {

// Datagrams of this many bytes or fewer are dropped unread.
constexpr uint32_t MinUsefulLength = 5;

// Data packet header sizes by acknowledgement mode.
constexpr uint32_t DataHeaderSize[3] = {6, 12, 16};

// System packet kinds (the byte at offset 2).
enum class SystemKind : uint8_t {
    ConnectRequest = 1,
    RelayConnectRequest = 2,
    Disconnect = 3,
    Ping = 4,
    Relay = 5,           // relay connect (to the server) or relay answer (from it)
    RelayLeave = 6,      // relay leave (to the server) or relay network closed (from it)
    RelayKeepAlive = 7,
    Discovery = 9,
};

// The header of kinds 1 to 4.
constexpr uint32_t SystemHeaderMinLength = 12;
constexpr uint32_t KindOffset = 2;
constexpr uint32_t SequenceOffset = 3;
constexpr uint32_t TokenOffset = 5;
constexpr uint32_t SenderIdOffset = 7;
constexpr uint32_t ReceiverIdOffset = 9;

// Full lengths of the packets.
constexpr uint32_t ConnectRequestLength = 19;
constexpr uint32_t RelayConnectRequestLength = 31;
constexpr uint32_t DisconnectLength = 16;
constexpr uint32_t PingLength = 27;
constexpr uint32_t RelayAnswerLength = 10;
constexpr uint32_t RelayNoticeLength = 11;
constexpr uint32_t DiscoveryHeaderLength = 49;

// Build constants that peers compare.
constexpr uint32_t ProtocolVersion = 0x00010000;
constexpr uint32_t RelayProtocolWord = 0x00000001;

inline uint16_t ReadBig16(const uint8_t* bytes)
{
    return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
}
inline void WriteBig16(uint8_t* bytes, uint16_t value)
{
    bytes[0] = static_cast<uint8_t>(value >> 8);
    bytes[1] = static_cast<uint8_t>(value);
}
inline uint32_t ReadBig32(const uint8_t* bytes)
{
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}
inline void WriteBig32(uint8_t* bytes, uint32_t value)
{
    WriteBig16(bytes, static_cast<uint16_t>(value >> 16));
    WriteBig16(bytes + 2, static_cast<uint16_t>(value));
}
// The fields the dispatch converted in place (unaligned).
inline uint16_t ReadHost16(const uint8_t* bytes)
{
    uint16_t value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}
inline void WriteHost16(uint8_t* bytes, uint16_t value)
{
    std::memcpy(bytes, &value, sizeof(value));
}

}  // namespace NetPacket
