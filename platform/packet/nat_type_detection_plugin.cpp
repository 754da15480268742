#include "platform/packet/nat_type_detection_plugin.h"

#include <ifaddrs.h>
#include <netinet/in.h>

#include <cstring>
#include <random>

#include "platform/packet/packet_frames.h"
#include "platform/packet/packet_message_ids.h"
#include "platform/packet/packet_peer.h"

namespace NatTypeDetection {

namespace {

constexpr size_t NonceBytes = 1 + 8;
constexpr size_t EchoSeenBytes = NonceBytes + 4 + 2;
constexpr size_t MappedBytes = EchoSeenBytes + 2;

void PutAddress(std::vector<uint8_t>& bytes, const PeerAddress& address)
{
    bytes.insert(bytes.end(), address.ip, address.ip + 4);
    PacketFrames::PutUnsigned(bytes, address.port, 2);
}

PeerAddress GetAddress(const uint8_t* bytes)
{
    PeerAddress address;
    std::memcpy(address.ip, bytes, 4);
    address.port = static_cast<uint16_t>(PacketFrames::GetUnsigned(bytes + 4, 2));
    return address;
}

// True when the address is one of this machine's IPv4 interface addresses.
bool IsInterfaceAddress(const PeerAddress& address)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool found = false;
    for (const ifaddrs* entry = list; entry != nullptr && !found; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        const auto* inet = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        found = std::memcmp(&inet->sin_addr.s_addr, address.ip, 4) == 0;
    }
    freeifaddrs(list);
    return found;
}

}  // namespace

std::vector<uint8_t> Encode(const Message& message)
{
    std::vector<uint8_t> bytes{static_cast<uint8_t>(message.operation)};
    PacketFrames::PutUnsigned(bytes, message.nonce, 8);
    if (message.operation == Operation::Mapped || message.operation == Operation::EchoSeen)
        PutAddress(bytes, message.address);
    if (message.operation == Operation::Mapped)
        PacketFrames::PutUnsigned(bytes, message.echoPort, 2);
    return bytes;
}

bool Decode(const uint8_t* bytes, size_t length, Message& message)
{
    if (length < NonceBytes)
        return false;
    const auto operation = static_cast<Operation>(bytes[0]);
    size_t expected = 0;
    switch (operation) {
    case Operation::Request:
    case Operation::Echo:
    case Operation::FromEchoPort:
    case Operation::FromOtherAddress: expected = NonceBytes; break;
    case Operation::Mapped: expected = MappedBytes; break;
    case Operation::EchoSeen: expected = EchoSeenBytes; break;
    default: return false;
    }
    if (length != expected)
        return false;
    message = Message{};
    message.operation = operation;
    message.nonce = PacketFrames::GetUnsigned(bytes + 1, 8);
    if (operation == Operation::Mapped || operation == Operation::EchoSeen)
        message.address = GetAddress(bytes + NonceBytes);
    if (operation == Operation::Mapped)
        message.echoPort = static_cast<uint16_t>(PacketFrames::GetUnsigned(bytes + EchoSeenBytes, 2));
    return true;
}

NatType Classify(const Observations& seen)
{
    const bool anyInterface = seen.bound.HostOrderIp() == 0;
    const bool sameAddress = anyInterface ? seen.boundIsLocal : std::memcmp(seen.bound.ip, seen.mapped.ip, 4) == 0;
    if (sameAddress && seen.mapped.port == seen.bound.port)
        return NatType::None;
    if (seen.echoSeen != seen.mapped)
        return NatType::Symmetric;
    if (seen.fromOtherAddress)
        return NatType::FullCone;
    if (seen.fromEchoPort)
        return NatType::AddressRestricted;
    return NatType::PortRestricted;
}

}  // namespace NatTypeDetection

using NatTypeDetection::Message;
using NatTypeDetection::Operation;

bool NatTypeDetectionPlugin::DetectNatType(const PeerAddress& serverAddress)
{
    PacketPeer* peer = Peer();
    if (peer == nullptr)
        return false;
    std::random_device device;
    Message request;
    request.operation = Operation::Request;
    request.nonce = (uint64_t{device()} << 32) | device();
    const std::vector<uint8_t> bytes = NatTypeDetection::Encode(request);
    if (!peer->SendPluginFrame(Kind(), bytes.data(), bytes.size(), serverAddress, false))
        return false;
    running = true;
    server = serverAddress;
    nonce = request.nonce;
    deadline = peer->Time() + NatTypeDetection::TestTimeoutMs;
    decideAt = 0;
    seen = NatTypeDetection::Observations{};
    seen.bound = peer->BoundAddress();
    return true;
}

void NatTypeDetectionPlugin::Finish(NatTypeDetection::NatType type)
{
    running = false;
    const uint8_t packet[2] = {PacketMessageId::NatTypeDetectionResult, static_cast<uint8_t>(type)};
    Peer()->QueueLocalPacket(server, packet, sizeof(packet));
}

void NatTypeDetectionPlugin::OnFrame(const PeerAddress& sender, const uint8_t* bytes, size_t length)
{
    Message message;
    if (!running || Peer() == nullptr || sender != server || !NatTypeDetection::Decode(bytes, length, message) ||
        message.nonce != nonce)
        return;
    if (message.operation == Operation::Mapped && seen.mapped.IsUnassigned()) {
        seen.mapped = message.address;
        seen.boundIsLocal = NatTypeDetection::IsInterfaceAddress(message.address);
        PeerAddress echo = server;
        echo.port = message.echoPort;
        Message reply;
        reply.operation = Operation::Echo;
        reply.nonce = nonce;
        const std::vector<uint8_t> datagram = NatTypeDetection::Encode(reply);
        Peer()->SendPluginDatagram(Kind(), echo, datagram.data(), datagram.size());
    } else if (message.operation == Operation::EchoSeen && !seen.mapped.IsUnassigned() && decideAt == 0) {
        seen.echoSeen = message.address;
        decideAt = Peer()->Time() + NatTypeDetection::ProbeWaitMs;
    }
}

void NatTypeDetectionPlugin::OnDatagram(const PeerAddress&, const uint8_t* bytes, size_t length)
{
    // Probes may come from anywhere (that is what they test); the nonce names the test.
    Message message;
    if (!running || !NatTypeDetection::Decode(bytes, length, message) || message.nonce != nonce)
        return;
    if (message.operation == Operation::FromEchoPort)
        seen.fromEchoPort = true;
    else if (message.operation == Operation::FromOtherAddress)
        seen.fromOtherAddress = true;
}

void NatTypeDetectionPlugin::OnService(uint64_t now)
{
    if (!running || Peer() == nullptr)
        return;
    if (decideAt != 0 && now >= decideAt)
        Finish(NatTypeDetection::Classify(seen));
    else if (now >= deadline)
        Finish(NatTypeDetection::NatType::Failed);
}

void NatTypeDetectionPlugin::OnConnectionClosed(const PeerAddress& address)
{
    if (running && address == server)
        Finish(NatTypeDetection::NatType::Failed);
}
