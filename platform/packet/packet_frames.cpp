/*
 * Builds and parses the layer's byte layouts: handshake frames, plug-in frames, remote calls and
 * datagrams. Encoders return a fresh vector; decoders check length and leading bytes before they
 * fill their outputs, and answer false on a mismatch. Fixed layouts go through PutUnsigned and
 * GetUnsigned, while remote calls use PacketBitStream because the name has a codec of its own.
 * RebaseTimes builds on DecodeRemoteCall to find the time it patches in place.
 */
#include "platform/packet/packet_frames.h"

#include <cstring>

#include "platform/packet/packet_bit_stream.h"
#include "platform/packet/packet_message_ids.h"
#include "platform/packet/packet_string_codec.h"

namespace PacketFrames {

void PutUnsigned(std::vector<uint8_t>& bytes, uint64_t value, uint32_t byteCount)
{
    // Writes the highest of the requested bytes first: 0x0102 in 2 bytes gives 01 02. Bits above
    // byteCount bytes are dropped.
    for (uint32_t i = byteCount; i > 0; --i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * (i - 1))));
}

uint64_t GetUnsigned(const uint8_t* bytes, uint32_t byteCount)
{
    // There is no bounds check, so callers verify the length first. More than 8 bytes would push
    // the earliest ones out of the result.
    uint64_t value = 0;
    for (uint32_t i = 0; i < byteCount; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

std::vector<uint8_t> EncodeHello(const Hello& hello)
{
    std::vector<uint8_t> bytes;
    bytes.push_back(static_cast<uint8_t>(FrameKind::Hello));
    PutUnsigned(bytes, hello.id.value, 8);
    PutUnsigned(bytes, hello.clock, 8);
    // A longer password is cut to MaxPasswordBytes, so the length field stays within what
    // DecodeHello accepts.
    const size_t length = hello.password.size() < MaxPasswordBytes ? hello.password.size() : MaxPasswordBytes;
    PutUnsigned(bytes, length, 2);
    bytes.insert(bytes.end(), hello.password.begin(), hello.password.begin() + static_cast<ptrdiff_t>(length));
    return bytes;
}

std::vector<uint8_t> EncodeHelloReply(const HelloReply& reply)
{
    std::vector<uint8_t> bytes;
    bytes.push_back(static_cast<uint8_t>(FrameKind::HelloReply));
    PutUnsigned(bytes, reply.id.value, 8);
    bytes.insert(bytes.end(), reply.seenAddress.ip, reply.seenAddress.ip + 4);
    PutUnsigned(bytes, reply.seenAddress.port, 2);
    PutUnsigned(bytes, reply.clock, 8);
    return bytes;
}

bool ReadFrameKind(const uint8_t* bytes, size_t length, FrameKind& kind)
{
    // Plugin is the highest kind, so this one comparison rejects the unknown ones; a kind added
    // after it needs this bound moved too.
    if (length == 0 || bytes[0] > static_cast<uint8_t>(FrameKind::Plugin))
        return false;
    kind = static_cast<FrameKind>(bytes[0]);
    return true;
}

bool DecodePluginFrame(const uint8_t* bytes, size_t length, uint8_t& pluginKind, const uint8_t*& payload,
                       size_t& payloadLength)
{
    if (length < 2 || bytes[0] != static_cast<uint8_t>(FrameKind::Plugin))
        return false;
    pluginKind = bytes[1];
    // The payload points into the caller's bytes and is valid only as long as they are. A frame of
    // exactly two bytes gives an empty payload.
    payload = bytes + 2;
    payloadLength = length - 2;
    return true;
}

std::vector<uint8_t> EncodePluginFrame(uint8_t pluginKind, const uint8_t* payload, size_t payloadLength)
{
    std::vector<uint8_t> frame;
    frame.reserve(payloadLength + 2);
    frame.push_back(static_cast<uint8_t>(FrameKind::Plugin));
    frame.push_back(pluginKind);
    // With no payload the pointer isn't used, so it may be null.
    if (payloadLength > 0)
        frame.insert(frame.end(), payload, payload + payloadLength);
    return frame;
}

bool DecodeHello(const uint8_t* bytes, size_t length, Hello& hello)
{
    // Kind, id, clock and password length: 19 bytes, with the length field at offset 1 + 8 + 8 =
    // 17.
    constexpr size_t FixedBytes = 1 + 8 + 8 + 2;
    if (length < FixedBytes || bytes[0] != static_cast<uint8_t>(FrameKind::Hello))
        return false;
    const size_t passwordLength = GetUnsigned(bytes + 17, 2);
    // The password must fill the rest exactly, so a 24-byte hello has to announce 5; trailing
    // bytes are refused. The subtraction can't wrap because length was checked above.
    if (passwordLength > MaxPasswordBytes || passwordLength != length - FixedBytes)
        return false;
    hello.id.value = GetUnsigned(bytes + 1, 8);
    hello.clock = GetUnsigned(bytes + 9, 8);
    hello.password.assign(bytes + FixedBytes, bytes + length);
    return true;
}

bool DecodeHelloReply(const uint8_t* bytes, size_t length, HelloReply& reply)
{
    // The layout has no variable part, so the size must be exactly 23: the id at 1, the address at
    // 9, the port at 13 and the clock at 15.
    if (length != 1 + 8 + 6 + 8 || bytes[0] != static_cast<uint8_t>(FrameKind::HelloReply))
        return false;
    reply.id.value = GetUnsigned(bytes + 1, 8);
    std::memcpy(reply.seenAddress.ip, bytes + 9, 4);
    reply.seenAddress.port = static_cast<uint16_t>(GetUnsigned(bytes + 13, 2));
    reply.clock = GetUnsigned(bytes + 15, 8);
    return true;
}

bool PasswordsMatch(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& given)
{
    // Every byte of the longer text is looked at whatever the contents, so the time taken
    // tells nothing of how much of a guess was right.
    const size_t longest = expected.size() > given.size() ? expected.size() : given.size();
    // Unequal lengths count as a difference from the start. The shorter text is padded with zeros
    // below, so without this a password followed by a zero byte would match the password alone.
    uint32_t difference = expected.size() == given.size() ? 0u : 1u;
    for (size_t i = 0; i < longest; ++i) {
        const uint8_t a = i < expected.size() ? expected[i] : 0;
        const uint8_t b = i < given.size() ? given[i] : 0;
        // Differences accumulate instead of ending the loop, which keeps the number of passes
        // independent of the contents.
        difference |= static_cast<uint32_t>(a ^ b);
    }
    return difference == 0;
}

std::vector<uint8_t> EncodeRemoteCall(const std::string& name, uint64_t time, const uint8_t* arguments,
                                      uint32_t bitCount)
{
    PacketBitStream stream;
    stream.WriteUnsigned(PacketMessageId::RemoteCall, 8);
    PacketStringCodec::Encode(name, stream);
    stream.WriteUnsigned(time, 64);
    // The count is in bits but whole bytes follow: 12 argument bits are sent as 12 and 2 bytes.
    stream.WriteUnsigned(bitCount, 32);
    if (bitCount > 0)
        stream.WriteBytes(arguments, (size_t{bitCount} + 7) / 8);
    return std::vector<uint8_t>(stream.Data(), stream.Data() + stream.BytesUsed());
}

bool DecodeRemoteCall(const uint8_t* bytes, size_t length, RemoteCallView& call)
{
    if (length < 1 || bytes[0] != PacketMessageId::RemoteCall)
        return false;
    PacketBitStream stream(bytes, length);
    // Steps over the id byte already checked, so that the name is next.
    stream.SkipBits(8);
    if (!PacketStringCodec::Decode(stream, call.name))
        return false;
    uint64_t time = 0;
    uint64_t bitCount = 0;
    // Counted from the packet's start, id included, so RebaseTimes can use it directly as an
    // index. It is set before the remaining checks, so a failed decode can leave it changed.
    call.timeOffset = stream.ReadOffset() / 8;
    if (!stream.ReadUnsigned(time, 64) || !stream.ReadUnsigned(bitCount, 32))
        return false;
    const size_t argumentBytes = (size_t{static_cast<uint32_t>(bitCount)} + 7) / 8;
    const size_t start = stream.ReadOffset() / 8;
    // The arguments must end exactly where the packet does; a bit count that promises more or
    // fewer bytes is refused.
    if (argumentBytes != length - start)
        return false;
    call.time = time;
    call.bitCount = static_cast<uint32_t>(bitCount);
    // Points into the caller's bytes, not into the local stream, whose copy is gone on return.
    call.arguments = bytes + start;
    return true;
}

namespace {
void RewriteTimeAt(std::vector<uint8_t>& packet, size_t offset, int64_t clockOffset)
{
    // Unsigned arithmetic makes a negative offset add: time 100 with offset -5 becomes 105. The
    // caller guarantees 8 bytes at the offset.
    const uint64_t time = GetUnsigned(packet.data() + offset, 8) - static_cast<uint64_t>(clockOffset);
    for (uint32_t i = 0; i < 8; ++i)
        packet[offset + i] = static_cast<uint8_t>(time >> (8 * (7 - i)));
}
}  // namespace

void RebaseTimes(std::vector<uint8_t>& packet, int64_t offset)
{
    if (packet.empty() || offset == 0)
        return;
    if (packet[0] == PacketMessageId::Timestamp) {
        // The time follows the one-byte marker, hence offset 1; a packet too short to hold it
        // stays unchanged.
        if (packet.size() >= PacketMessageId::TimestampBytes)
            RewriteTimeAt(packet, 1, offset);
        return;
    }
    RemoteCallView call;
    // Decoding checks that the whole time word is present before it is overwritten. The name
    // before it varies in length, so its position comes from the decoder.
    if (DecodeRemoteCall(packet.data(), packet.size(), call))
        RewriteTimeAt(packet, call.timeOffset, offset);
}

std::vector<uint8_t> EncodeDatagram(DatagramKind kind, uint64_t time)
{
    // The magic is 4 bytes, so with the kind and the time the result is the 13 bytes
    // DecodeDatagram demands.
    std::vector<uint8_t> bytes(DatagramMagic, DatagramMagic + sizeof(DatagramMagic));
    bytes.push_back(static_cast<uint8_t>(kind));
    PutUnsigned(bytes, time, 8);
    return bytes;
}

bool DecodeDatagram(const uint8_t* bytes, size_t length, DatagramKind& kind, uint64_t& time)
{
    if (length != DatagramBytes || std::memcmp(bytes, DatagramMagic, sizeof(DatagramMagic)) != 0)
        return false;
    const uint8_t kindByte = bytes[sizeof(DatagramMagic)];
    // The plug-in kind is refused here even at the right length; DecodePluginDatagram takes those.
    if (kindByte != static_cast<uint8_t>(DatagramKind::Ping) && kindByte != static_cast<uint8_t>(DatagramKind::Pong))
        return false;
    kind = static_cast<DatagramKind>(kindByte);
    time = GetUnsigned(bytes + sizeof(DatagramMagic) + 1, 8);
    return true;
}

std::vector<uint8_t> EncodePluginDatagram(uint8_t pluginKind, const uint8_t* payload, size_t payloadLength)
{
    std::vector<uint8_t> bytes(DatagramMagic, DatagramMagic + sizeof(DatagramMagic));
    bytes.push_back(static_cast<uint8_t>(DatagramKind::Plugin));
    bytes.push_back(pluginKind);
    if (payloadLength > 0)
        bytes.insert(bytes.end(), payload, payload + payloadLength);
    return bytes;
}

bool DecodePluginDatagram(const uint8_t* bytes, size_t length, uint8_t& pluginKind, const uint8_t*& payload,
                          size_t& payloadLength)
{
    // Magic, datagram kind and plug-in kind: 6 bytes. The payload may be empty, so this is a
    // minimum, not an exact size.
    constexpr size_t HeaderBytes = sizeof(DatagramMagic) + 2;
    if (length < HeaderBytes || std::memcmp(bytes, DatagramMagic, sizeof(DatagramMagic)) != 0 ||
        bytes[sizeof(DatagramMagic)] != static_cast<uint8_t>(DatagramKind::Plugin))
        return false;
    pluginKind = bytes[sizeof(DatagramMagic) + 1];
    // A view into the received bytes, not a copy; it must be used before that buffer is reused.
    payload = bytes + HeaderBytes;
    payloadLength = length - HeaderBytes;
    return true;
}

}  // namespace PacketFrames
