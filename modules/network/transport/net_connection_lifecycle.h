#pragma once
// NetConnectionLifecycle: the worker's handshake, keep-alive and close of a host's
// connections. It answers connect requests, sends them and their retries, turns the peer's
// first ping into a connection, measures round trip and clock offset from pings, adapts the
// send interval, ends silent connections, and posts connect and disconnect events. The host
// installs it as its engine's handlers; everything here runs on the worker thread.
//
// System packets are at most 35 bytes (31 behind a routing prefix), so they are written on the
// stack and sent at once instead of taking a buffer from a pool: a handshake or ping never waits
// for a free buffer. A connection through a relay first sends relay connect packets until the
// relay names the routing slots; from then on every packet it sends starts with the prefix.

#include <cstdint>

#include "modules/network/transport/net_timer_wheel.h"

class NetHost;
class NetHostEngine;
struct NetConnection;
struct NetConnectionSlot;
struct NetPacketBuffer;

namespace NetConnectionLifecycle {

// Fills the engine's handlers with this unit's, the host as their context.
void Install(NetHost& host);

// The worker's pass over the slots after the timer wheel: disconnects asked for, first
// connect requests.
void UpdateSlots(NetHost& host, uint32_t now);

// Queued packets of the receive lists.
void AcceptConnect(NetHost& host, NetPacketBuffer& packet, uint32_t now);
void ReceivePing(NetHost& host, NetPacketBuffer& packet);
void ReceiveDisconnect(NetHost& host, NetPacketBuffer& packet);
// The accepted peer's first data packet (sequence) confirms the connection: connect event.
void ConfirmAccepted(NetHost& host, NetConnectionSlot& slot, uint16_t sequence, uint32_t now);
// A timer of the wheel came due.
void OnTimer(NetHost& host, NetTimerList list, NetTimerEntry& entry, uint32_t now);

// Sends the next connect request, or ends the connection when its attempts are used up.
void SendConnectRequest(NetHost& host, NetConnectionSlot& slot, uint32_t now);
// A connection through a relay: the relay connect packet (kind 5) and its retries until the
// relay names the routing slots, then connect requests through the relay (kind 2).
void SendRelayConnect(NetHost& host, NetConnectionSlot& slot, uint32_t now);
void SendRoutedConnectRequest(NetHost& host, NetConnectionSlot& slot, uint32_t now);
void SendPing(NetHost& host, NetConnectionSlot& slot, uint32_t now);
void SendDisconnect(NetHost& host, NetConnectionSlot& slot);
// Resets the connection, publishes state 3 and posts its disconnect event.
void Close(NetHost& host, NetConnectionSlot& slot, uint32_t now);

}  // namespace NetConnectionLifecycle
