// Fuzz target of the packet library's readers of peer data: the frames on ENet (the hello and
// its reply, the plug-in frames), remote-call packets (decoded, time-rebased and run on a
// peer), the datagrams it takes off the socket (its own and the plug-ins'), the table-database
// plug-in's tables, queries, row updates and removals, the NAT punch-through plug-in's frames
// and punches, the NAT-type detection plug-in's frames and probes, the string codec and the
// bit stream's reads.
//
// The whole input is handed to every reader. Checked: a frame that decodes encodes back to
// the same bytes; a table or table request that decodes encodes to a form that decodes again
// to the same encoding; rebasing a packet keeps its length and everything but the time word;
// a remote call runs its handler with argument bits inside the packet; bit reads never pass
// the bits written.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/packet/nat_punchthrough_plugin.h"
#include "platform/packet/nat_type_detection_plugin.h"
#include "platform/packet/packet_bit_stream.h"
#include "platform/packet/packet_frames.h"
#include "platform/packet/packet_message_ids.h"
#include "platform/packet/packet_peer.h"
#include "platform/packet/packet_string_codec.h"
#include "platform/packet/table_database_plugin.h"

namespace {

PacketPeer& CallRunner()
{
    static PacketPeer* peer = [] {
        PacketPeer* made = CreatePacketPeer();
        for (const char* name : {"", "a", "Instantiate", "ViewIdRequest"})
            made->RegisterProcedure(name, [](const RemoteCallRecord& call) {
                volatile uint8_t sink = 0;
                for (uint32_t i = 0; i < (call.bitCount + 7) / 8; ++i)
                    sink = static_cast<uint8_t>(sink ^ call.data[i]);
                (void)sink;
            });
        return made;
    }();
    return *peer;
}

void ReadFrames(const uint8_t* data, size_t size)
{
    PacketFrames::Hello hello;
    if (PacketFrames::DecodeHello(data, size, hello) &&
        PacketFrames::EncodeHello(hello) != std::vector<uint8_t>(data, data + size))
        __builtin_trap();
    PacketFrames::HelloReply reply;
    if (PacketFrames::DecodeHelloReply(data, size, reply) &&
        PacketFrames::EncodeHelloReply(reply) != std::vector<uint8_t>(data, data + size))
        __builtin_trap();
    PacketFrames::FrameKind kind;
    (void)PacketFrames::ReadFrameKind(data, size, kind);
    PacketFrames::DatagramKind datagram;
    uint64_t time = 0;
    if (PacketFrames::DecodeDatagram(data, size, datagram, time) &&
        PacketFrames::EncodeDatagram(datagram, time) != std::vector<uint8_t>(data, data + size))
        __builtin_trap();
}

void ReadPluginFrame(const uint8_t* data, size_t size)
{
    uint8_t pluginKind = 0;
    const uint8_t* payload = nullptr;
    size_t payloadLength = 0;
    if (PacketFrames::DecodePluginFrame(data, size, pluginKind, payload, payloadLength) &&
        PacketFrames::EncodePluginFrame(pluginKind, payload, payloadLength) != std::vector<uint8_t>(data, data + size))
        __builtin_trap();
    if (PacketFrames::DecodePluginDatagram(data, size, pluginKind, payload, payloadLength) &&
        PacketFrames::EncodePluginDatagram(pluginKind, payload, payloadLength) != std::vector<uint8_t>(data, data + size))
        __builtin_trap();
}

void ReadNatFrames(const uint8_t* data, size_t size)
{
    NatPunchthrough::Operation operation;
    PeerId id;
    if (NatPunchthrough::DecodeIdOperation(data, size, operation, id) &&
        NatPunchthrough::EncodeIdOperation(operation, id) != std::vector<uint8_t>(data, data + size))
        __builtin_trap();
    NatPunchthrough::PunchTo punch;
    if (NatPunchthrough::DecodePunchTo(data, size, punch) &&
        NatPunchthrough::EncodePunchTo(punch) != std::vector<uint8_t>(data, data + size))
        __builtin_trap();
    NatTypeDetection::Message message;
    if (NatTypeDetection::Decode(data, size, message) &&
        NatTypeDetection::Encode(message) != std::vector<uint8_t>(data, data + size))
        __builtin_trap();
}

// Decodes, encodes, decodes the encoding and encodes again: the two encodings agree.
template <class Record, class Decode, class Encode>
void CheckStable(const uint8_t* data, size_t size, Decode decode, Encode encode)
{
    Record record;
    if (!decode(data, size, record))
        return;
    const std::vector<uint8_t> first = encode(record);
    Record again;
    if (!decode(first.data(), first.size(), again) || encode(again) != first)
        __builtin_trap();
}

void ReadTableFrames(const uint8_t* data, size_t size)
{
    CheckStable<TableDatabase::Table>(data, size, &TableDatabase::ReadTable, &TableDatabase::EncodeTable);
    CheckStable<TableDatabase::Query>(data, size, &TableDatabase::DecodeQuery, &TableDatabase::EncodeQuery);
    CheckStable<TableDatabase::RowUpdate>(data, size, &TableDatabase::DecodeRowUpdate,
                                          &TableDatabase::EncodeRowUpdate);
    CheckStable<TableDatabase::RowRemoval>(data, size, &TableDatabase::DecodeRowRemoval,
                                           &TableDatabase::EncodeRowRemoval);
}

void ReadRemoteCall(const uint8_t* data, size_t size)
{
    PacketFrames::RemoteCallView call;
    if (PacketFrames::DecodeRemoteCall(data, size, call)) {
        if (call.arguments + (call.bitCount + 7) / 8 != data + size || call.timeOffset + 8 > size)
            __builtin_trap();
    }
    std::vector<uint8_t> exact(data, data + size);
    (void)CallRunner().RunRemoteCall(exact.data(), static_cast<uint32_t>(exact.size()),
                                     PeerAddress::FromHostOrder(0x7F000001, 1));

    std::vector<uint8_t> rebased(data, data + size);
    PacketFrames::RebaseTimes(rebased, 12345);
    if (rebased.size() != size)
        __builtin_trap();
    size_t timeOffset = size;
    if (size > 0 && data[0] == PacketMessageId::Timestamp)
        timeOffset = 1;
    else if (PacketFrames::DecodeRemoteCall(data, size, call))
        timeOffset = call.timeOffset;
    for (size_t i = 0; i < size; ++i) {
        const bool inTime = i >= timeOffset && i < timeOffset + 8;
        if (!inTime && rebased[i] != data[i])
            __builtin_trap();
    }
}

void ReadBitStream(const uint8_t* data, size_t size)
{
    PacketBitStream stream(data, size);
    std::string text;
    while (stream.BitsLeft() > 0) {
        const uint32_t before = stream.ReadOffset();
        uint64_t selector = 0;
        if (!stream.ReadUnsigned(selector, 3))
            break;
        uint64_t value = 0;
        bool bit = false;
        uint8_t bytes[8];
        PeerAddress address;
        switch (selector) {
        case 0: (void)stream.ReadUnsigned(value, 64); break;
        case 1: (void)stream.ReadUnsigned(value, 13); break;
        case 2: (void)stream.ReadBit(bit); break;
        case 3: (void)stream.ReadBytes(bytes, 7); break;
        case 4: (void)ReadComplementedAddress(stream, address); break;
        case 5: (void)PacketStringCodec::Decode(stream, text); break;
        case 6: (void)stream.ReadBits(bytes, 61); break;
        default: (void)stream.SkipBits(11); break;
        }
        if (stream.ReadOffset() > stream.BitsUsed() || stream.ReadOffset() < before + 3 ||
            text.size() > PacketStringCodec::MaxCharacters)
            __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    ReadFrames(data, size);
    ReadPluginFrame(data, size);
    ReadTableFrames(data, size);
    ReadNatFrames(data, size);
    ReadRemoteCall(data, size);
    ReadBitStream(data, size);
    return 0;
}
