#pragma once
// The layer's own wire format on ENet. Every ENet packet starts with a frame kind: the
// caller's data, the client's hello (its id, clock and password) or the server's reply (its id,
// the address it sees and its clock). Datagrams outside ENet (pings, pongs) start with a magic
// of their own and are taken off the socket before ENet sees them. All multi-byte values are
// most significant byte first. Everything here reads peer data: lengths are checked against
// the bytes left before anything is reserved or copied.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/packet/peer_address.h"

namespace PacketFrames {

// Sent as ENet's connect data; a server refuses any other value with the incompatible-version
// reason.
constexpr uint32_t LayerVersion = 0x504B0001;
constexpr uint32_t MaxPasswordBytes = 256;

enum class FrameKind : uint8_t {
    Data = 0,
    Hello = 1,
    HelloReply = 2,
    Plugin = 3,  // [3][plug-in kind][the plug-in's payload]
};

struct Hello {
    PeerId id;
    uint64_t clock = 0;
    std::vector<uint8_t> password;
};

struct HelloReply {
    PeerId id;
    PeerAddress seenAddress;
    uint64_t clock = 0;
};

std::vector<uint8_t> EncodeHello(const Hello& hello);
std::vector<uint8_t> EncodeHelloReply(const HelloReply& reply);
// The frame kind of an ENet packet; false for an empty packet or an unknown kind.
bool ReadFrameKind(const uint8_t* bytes, size_t length, FrameKind& kind);
bool DecodeHello(const uint8_t* bytes, size_t length, Hello& hello);
bool DecodeHelloReply(const uint8_t* bytes, size_t length, HelloReply& reply);

// The plug-in kind and payload of a plug-in frame; false when it is too short.
bool DecodePluginFrame(const uint8_t* bytes, size_t length, uint8_t& pluginKind, const uint8_t*& payload,
                       size_t& payloadLength);
std::vector<uint8_t> EncodePluginFrame(uint8_t pluginKind, const uint8_t* payload, size_t payloadLength);

// Compares two passwords in time that depends on their lengths only.
bool PasswordsMatch(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& given);

// ---- Remote calls: [11][name][u64 time][u32 bit count][the argument bytes] ----------------

struct RemoteCallView {
    std::string name;
    uint64_t time = 0;
    size_t timeOffset = 0;  // byte offset of the time word in the packet
    uint32_t bitCount = 0;
    const uint8_t* arguments = nullptr;
};

std::vector<uint8_t> EncodeRemoteCall(const std::string& name, uint64_t time, const uint8_t* arguments,
                                      uint32_t bitCount);
// Checks the whole layout; the view points into the given bytes.
bool DecodeRemoteCall(const uint8_t* bytes, size_t length, RemoteCallView& call);

// Rewrites the sender's time of a timestamped packet (27) or a remote call (11) into the
// receiver's clock: time - offset, where offset = sender clock - receiver clock. Other
// packets, and malformed ones, stay as they are.
void RebaseTimes(std::vector<uint8_t>& packet, int64_t offset);

// ---- Datagrams outside ENet ----------------------------------------------------------------

enum class DatagramKind : uint8_t {
    Ping = 1,
    Pong = 2,
    Plugin = 3,  // [magic][3][plug-in kind][the plug-in's payload]
};

constexpr uint8_t DatagramMagic[4] = {0xFF, 0xFE, 'P', 'K'};
constexpr size_t DatagramBytes = sizeof(DatagramMagic) + 1 + 8;

// A ping carries the sender's clock; the pong echoes it.
std::vector<uint8_t> EncodeDatagram(DatagramKind kind, uint64_t time);
// False for anything that is not one of the layer's pings or pongs.
bool DecodeDatagram(const uint8_t* bytes, size_t length, DatagramKind& kind, uint64_t& time);
std::vector<uint8_t> EncodePluginDatagram(uint8_t pluginKind, const uint8_t* payload, size_t payloadLength);
// False for anything that is not a plug-in datagram.
bool DecodePluginDatagram(const uint8_t* bytes, size_t length, uint8_t& pluginKind, const uint8_t*& payload,
                          size_t& payloadLength);

// Big-endian helpers of the frames, exposed for the layer's callers' tests.
void PutUnsigned(std::vector<uint8_t>& bytes, uint64_t value, uint32_t byteCount);
uint64_t GetUnsigned(const uint8_t* bytes, uint32_t byteCount);

}  // namespace PacketFrames
