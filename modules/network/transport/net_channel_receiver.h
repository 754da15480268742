#pragma once
// NetChannelReceiver: the worker's reading of a data packet. It checks the packet against its
// connection (token, duplicate, size), takes the acknowledgement block, then walks the channel
// messages: every length, channel id, fragment triple and combined run is checked against the
// bytes left before anything is read, and a packet that breaks the layout ends its connection
// with error 5. Messages become events by their channel's kind: reliable ones through the
// receive window, sequenced ones in order, state updates as the newest only. Worker thread.

#include <cstdint>

class NetHost;
struct NetPacketBuffer;

namespace NetChannelReceiver {

// The data packet of connection id (usedLength bytes; truncated: it was longer than the
// host's largest datagram). The caller keeps its own reference on the packet.
void ReceiveData(NetHost& host, uint16_t connectionId, NetPacketBuffer& packet, bool truncated, uint32_t now);

}  // namespace NetChannelReceiver
