#pragma once
// NetChannelSender: the worker's packing of a connection's messages into datagrams. Pumping
// takes messages from the slot's send queue into the open packet (reliable ones into the send
// window, small plain reliable ones combined), flushes it with the acknowledgement block, and
// sends owed acknowledgements on their own. Resending copies an unacknowledged message into the
// open packet again. Worker thread only.

#include <cstdint>

class NetHost;
struct NetConnectionSlot;
struct NetMessage;

namespace NetChannelSender {

// Packs and flushes when the connection's send interval has come round.
void Pump(NetHost& host, NetConnectionSlot& slot, uint32_t now);
// A reliable message whose resend time came; it is rescheduled.
void Resend(NetHost& host, NetMessage& message, uint32_t now);
// Sends the open packet with the header and the acknowledgement block.
void FlushPacket(NetHost& host, NetConnectionSlot& slot, uint32_t now);
// The peer's acknowledgement of our reliable messages: newest and 64 mask bits.
void ProcessAck(NetHost& host, NetConnectionSlot& slot, uint16_t newest, uint64_t mask);

}  // namespace NetChannelSender
