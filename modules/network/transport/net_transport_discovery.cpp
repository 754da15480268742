// NetTransport's broadcast discovery: starting and stopping the one broadcast of the
// transport, each host's filter, and reading the discovery event a host returned.

#include <arpa/inet.h>

#include <cstring>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/text/format_string.h"
#include "modules/network/transport/net_clock.h"
#include "modules/network/transport/net_discovery.h"
#include "modules/network/transport/net_host.h"
#include "modules/network/transport/net_host_engine.h"
#include "modules/network/transport/net_packet.h"
#include "modules/network/transport/net_transport.h"
#include "modules/network/transport/udp_socket.h"

namespace {

void ReportError(const CoreString& text)
{
    ReportAt(text.c_str(), ReportMode::Error);
}

}  // namespace

// Checks the host, the numbers and the payload before it touches the shared discovery record,
// makes the broadcast socket on the first successful pass and keeps it for later starts, then
// builds a new packet. A false return comes with an error code other than Ok in each case.
bool NetTransport::StartDiscovery(int32_t hostId, int32_t port, int32_t key, int32_t version, int32_t subversion,
                                  const void* payload, int32_t length, uint32_t interval, NetError* error)
{
    *error = NetError::Ok;
    // Zero passes for key, version and subversion. Only negative values are refused, so the casts
    // to uint32_t further down keep each number as it is.
    if (port <= 0 || port >= 65535 || key < 0 || version < 0 || subversion < 0) {
        ReportError(FormatString("Discovery needs a port of 1 to 65534 and no negative key, version or subversion "
                                 "(port %d, key %d, version %d, subversion %d)",
                                 port, key, version, subversion));
        *error = NetError::WrongOperation;
        return false;
    }
    if (!CheckHostId(hostId, false) || Host(hostId) == nullptr) {
        *error = NetError::WrongHost;
        return false;
    }
    if (broadcastCount <= 0) {
        ReportError("This machine has no broadcast address to announce to");
        *error = NetError::WrongOperation;
        return false;
    }
    // Header and payload share one packet, so the payload gets what the header leaves: with a
    // maxPacketSize of 1500 and a PayloadOffset of 20, for example, 1480 bytes. The subtraction is
    // signed, so a maximum smaller than the header gives a negative limit that refuses even an
    // empty payload.
    const int32_t largest = static_cast<int32_t>(globalConfig.maxPacketSize) -
                            static_cast<int32_t>(NetDiscoveryPacket::PayloadOffset);
    // An empty payload may come with a null pointer; one with a length above zero may not.
    if (length < 0 || length > largest || (length > 0 && payload == nullptr)) {
        ReportError(FormatString("A discovery payload of %d bytes is longer than the largest, %d bytes", length, largest));
        *error = NetError::MessageTooLong;
        return false;
    }
    if (discovery == nullptr) {
        UdpSocket* socket = UdpSocket::CreateBroadcast();
        // The record is created only once the socket is usable, so a failure here leaves discovery
        // null and the next start tries again from the beginning.
        if (socket == nullptr || socket->handle == -1 || !socket->EnableBroadcast()) {
            ReportError("The discovery broadcast socket could not be made");
            if (socket != nullptr)
                UdpSocket::Destroy(socket);
            *error = NetError::NoResources;
            return false;
        }
        discovery = NewLabelled<NetDiscovery>(Label80);
        discovery->socket = socket;
        worker.SetDiscoveryTarget(discovery, broadcastAddresses, broadcastCount);
    }
    if (discovery->State() != NetDiscoveryState::Idle) {
        // A stop the worker has not seen yet still counts as running: it may be sending.
        ReportError("A discovery broadcast is already running");
        *error = NetError::WrongOperation;
        return false;
    }
    const uint32_t packetLength = NetDiscoveryPacket::PayloadOffset + static_cast<uint32_t>(length);
    // Reaching this line means the state was Idle, which is what allows the packet of the previous
    // broadcast to be freed: in another state the worker might still be sending it.
    if (discovery->packet != nullptr)
        MemFree(discovery->packet, Label80);
    uint8_t* packet = static_cast<uint8_t*>(MemAlloc(packetLength, 16, Label80, 0));
    std::memset(packet, 0, packetLength);
    packet[NetPacket::KindOffset] = static_cast<uint8_t>(NetPacket::SystemKind::Discovery);
    // The port written into the packet is the local port of the host's own socket; the port
    // argument goes into the record instead.
    NetPacket::WriteBig16(packet + NetDiscoveryPacket::PortOffset,
                          GetSocketLocalPort(Host(hostId)->Engine().Socket()->handle));
    NetPacket::WriteBig32(packet + NetDiscoveryPacket::KeyOffset, static_cast<uint32_t>(key));
    NetPacket::WriteBig32(packet + NetDiscoveryPacket::VersionOffset, static_cast<uint32_t>(version));
    NetPacket::WriteBig32(packet + NetDiscoveryPacket::SubversionOffset, static_cast<uint32_t>(subversion));
    if (length > 0)
        std::memcpy(packet + NetDiscoveryPacket::PayloadOffset, payload, static_cast<size_t>(length));
    discovery->packet = packet;
    discovery->packetLength = static_cast<uint16_t>(packetLength);
    // Kept in network byte order: port 8888 (0x22B8) lies in memory as the bytes 22 B8.
    discovery->port = htons(static_cast<uint16_t>(port));
    discovery->clock = NetNowMs();
    discovery->interval = interval;
    // Stored last, because the state is what marks the record as running: packet, length, port,
    // clock and interval must be complete before it changes.
    discovery->state.store(static_cast<int32_t>(NetDiscoveryState::Broadcasting));
    return true;
}

// Only asks for the stop. The broadcast still counts as running, and StartDiscovery refuses, until
// the state is Idle again.
void NetTransport::StopDiscovery()
{
    if (discovery == nullptr) {
        ReportAt("No discovery broadcast was ever started", ReportMode::Log);
        return;
    }
    // The exchange succeeds only from Broadcasting, so a repeated stop, or one that finds the
    // record Idle, changes nothing. A plain store could turn Idle into StopRequested.
    int32_t running = static_cast<int32_t>(NetDiscoveryState::Broadcasting);
    discovery->state.compare_exchange_strong(running, static_cast<int32_t>(NetDiscoveryState::StopRequested));
}

// True in StopRequested as well as in Broadcasting, so it can be polled after StopDiscovery to
// learn when a new start will be accepted.
bool NetTransport::IsDiscoveryRunning() const
{
    return discovery != nullptr && discovery->State() != NetDiscoveryState::Idle;
}

bool NetTransport::SetDiscoveryFilter(int32_t hostId, int32_t key, int32_t version, int32_t subversion, NetError* error)
{
    *error = NetError::Ok;
    if (!CheckHostId(hostId, false) || Host(hostId) == nullptr) {
        *error = NetError::WrongHost;
        return false;
    }
    NetDiscoveryFilter& filter = Host(hostId)->DiscoveryFilter();
    filter.key.store(static_cast<uint32_t>(key));
    filter.version.store(static_cast<uint32_t>(version));
    filter.subversion.store(static_cast<uint32_t>(subversion));
    return true;
}

bool NetTransport::GetDiscoverySender(int32_t hostId, char* text, int32_t textSize, int32_t* port, NetError* error)
{
    *error = NetError::Ok;
    if (!CheckHostId(hostId, false) || Host(hostId) == nullptr) {
        *error = NetError::WrongHost;
        return false;
    }
    const NetMessage* event = Host(hostId)->CurrentDiscovery();
    if (event == nullptr || event->buffer == nullptr) {
        ReportError(FormatString("Host %d returned no discovery event to read the sender of", hostId));
        *error = NetError::WrongOperation;
        return false;
    }
    const NetPacketBuffer& packet = *event->buffer;
    // A negative textSize becomes 0, since the cast alone would turn -1 into a size of 4294967295.
    return SplitSocketAddress(reinterpret_cast<const sockaddr*>(&packet.address), packet.addressLength, text,
                              textSize > 0 ? static_cast<uint32_t>(textSize) : 0, port) >= 0;
}

// Once the host and its event are found, *receivedSize gets the full payload length even when the
// buffer is too small, so the caller learns what size it needs.
bool NetTransport::GetDiscoveryPayload(int32_t hostId, void* buffer, int32_t bufferSize, int32_t* receivedSize,
                                       NetError* error)
{
    *error = NetError::Ok;
    if (!CheckHostId(hostId, false) || Host(hostId) == nullptr) {
        *error = NetError::WrongHost;
        return false;
    }
    const NetMessage* event = Host(hostId)->CurrentDiscovery();
    if (event == nullptr) {
        ReportError(FormatString("Host %d returned no discovery event to read the payload of", hostId));
        *error = NetError::WrongOperation;
        return false;
    }
    *receivedSize = event->length;
    if (bufferSize < static_cast<int32_t>(event->length)) {
        *error = NetError::MessageTooLong;
        return false;
    }
    // An empty payload skips the copy, so the buffer may be null in that case.
    if (event->length > 0)
        std::memcpy(buffer, event->data, event->length);
    return true;
}

void NetTransport::OverrideBroadcastAddresses(const uint32_t* addresses, int32_t count)
{
    // Addresses beyond MaxBroadcastAddresses are left out. A negative count is kept as it is: the
    // loop then runs zero times and StartDiscovery refuses, as it does for zero.
    broadcastCount = count < 0 ? count : (count > static_cast<int32_t>(MaxBroadcastAddresses) ? MaxBroadcastAddresses : count);
    for (int32_t i = 0; i < broadcastCount; ++i)
        broadcastAddresses[i] = addresses[i];
}
