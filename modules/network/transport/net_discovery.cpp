/*
 * The worker's side of local discovery, in both directions. Broadcast sends the prepared
 * announcement to each address of the table, paced by the record's clock and stopped through its
 * state. Receive compares an arriving announcement with the host's filter and posts a match as an
 * event with connection 0. That event points into the packet instead of copying it, so the packet
 * is kept by a reference that goes back when the event is released.
 */
#include "modules/network/transport/net_discovery.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "modules/network/transport/net_clock.h"
#include "modules/network/transport/net_host.h"
#include "modules/network/transport/net_packet.h"
#include "modules/network/transport/net_pool.h"
#include "modules/network/transport/udp_socket.h"

namespace NetDiscoveryPacket {

void Receive(NetHost& host, NetPacketBuffer& packet)
{
    const uint8_t* data = packet.Data();
    const uint32_t length = packet.usedLength;
    // A packet of exactly 49 bytes passes and gives an event of length 0; a shorter one is dropped
    // before its fields are read.
    if (length <= PayloadOffset - 1)
        return;
    const NetDiscoveryFilter& filter = host.DiscoveryFilter();
    bool matches = NetPacket::ReadBig32(data + KeyOffset) == filter.key.load() &&
                   NetPacket::ReadBig32(data + VersionOffset) == filter.version.load() &&
                   NetPacket::ReadBig32(data + SubversionOffset) == filter.subversion.load();
    // Bytes 9 to 40, the rest of the key block, must be zero for a match.
    for (uint32_t i = KeyOffset + 4; matches && i < KeyOffset + KeyBlockLength; ++i)
        matches = data[i] == 0;
    if (!matches) {
        ReportAt(FormatString("A discovery packet for another key or version reached host %d", host.hostId).c_str(),
                 ReportMode::Log);
        return;
    }
    // The sender is the announcing host's broadcast socket; its own port is in the packet.
    const uint16_t port = htons(NetPacket::ReadBig16(data + PortOffset));
    if (packet.address.ss_family == AF_INET)
        reinterpret_cast<sockaddr_in*>(&packet.address)->sin_port = port;
    else if (packet.address.ss_family == AF_INET6)
        reinterpret_cast<sockaddr_in6*>(&packet.address)->sin6_port = port;
    NetMessage* event = host.AcquireEvent();
    if (event == nullptr) {
        ReportAt(FormatString("No event record is free for a discovery packet of host %d", host.hostId).c_str(),
                 ReportMode::Log);
        return;
    }
    *event = NetMessage{};
    // Taken before the post, because the caller may release the event as soon as it is posted. A
    // failed post gives back both this reference and the record.
    packet.AddReference();
    event->buffer = &packet;
    event->data = packet.Data() + PayloadOffset;
    event->length = static_cast<uint16_t>(length - PayloadOffset);
    event->hostStamp = host.hostStamp;
    event->hostId = static_cast<uint32_t>(host.hostId);
    event->connectionId = 0;
    event->channelId = NetEventChannel;
    if (!host.PostEvent(event)) {
        packet.Release(NetPoolSide::Owner);
        host.EventPool().Release(event, NetPoolSide::Owner);
    }
}

void Broadcast(NetDiscovery& discovery, const uint32_t* addresses, int32_t count, uint32_t now)
{
    int32_t stop = static_cast<int32_t>(NetDiscoveryState::StopRequested);
    if (discovery.state.compare_exchange_strong(stop, static_cast<int32_t>(NetDiscoveryState::Idle)))
        return;
    if (discovery.State() != NetDiscoveryState::Broadcasting || count <= 0)
        return;
    // The clock first holds the start time, so the first send waits one interval: started at 1000
    // with an interval of 500, a tick at 1400 still returns here.
    if (NetTimeAfter(discovery.clock + discovery.interval, now))
        return;
    for (int32_t i = 0; i < count; ++i) {
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = discovery.port;
        target.sin_addr.s_addr = addresses[i];
        discovery.socket->SendTo(discovery.packet, discovery.packetLength, reinterpret_cast<const sockaddr*>(&target),
                                 sizeof(target));
    }
    discovery.clock = now;
}

}  // namespace NetDiscoveryPacket
