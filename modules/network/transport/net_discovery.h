#pragma once
// NetDiscovery: a host announcing itself on the local network. One record per transport,
// made on the first start and kept until the transport goes: the worker sends its packet
// (kind 9) from the record's own IPv4 broadcast socket to every directed broadcast address at
// the set interval, and any host whose filter matches the packet's key, version and subversion
// receives it as a discovery event carrying the announcing host's own port.
//
// Threads: the caller fills the record while its state is 0 and publishes state 1 with a full
// barrier; the worker only reads the packet in state 1 and turns a requested stop (2) into 0.
// A start is refused until the worker has seen the stop, so the packet is never rewritten
// under a send.

#include <atomic>
#include <cstdint>

class NetHost;
class NetHostEngine;
class UdpSocket;
struct NetPacketBuffer;

enum class NetDiscoveryState : int32_t { Idle = 0, Broadcasting = 1, StopRequested = 2 };

struct NetDiscovery {
    uint32_t clock = 0;        // ms: the start, then the last send
    uint32_t interval = 0;     // ms
    uint16_t port = 0;         // destination port, network order
    uint16_t packetLength = 0;
    UdpSocket* socket = nullptr;
    std::atomic<int32_t> state{static_cast<int32_t>(NetDiscoveryState::Idle)};
    uint8_t* packet = nullptr;  // networking label

    NetDiscoveryState State() const { return static_cast<NetDiscoveryState>(state.load()); }
};

// A host's discovery filter, as the packet holds it (the key block is the key then 32 zero
// bytes). All zero until set. Written by the caller, read by the worker.
struct NetDiscoveryFilter {
    std::atomic<uint32_t> key{0};
    std::atomic<uint32_t> version{0};
    std::atomic<uint32_t> subversion{0};
};

namespace NetDiscoveryPacket {

constexpr uint32_t PortOffset = 3;
constexpr uint32_t KeyOffset = 5;
constexpr uint32_t KeyBlockLength = 36;
constexpr uint32_t VersionOffset = 41;
constexpr uint32_t SubversionOffset = 45;
constexpr uint32_t PayloadOffset = 49;

// Worker: a kind 9 packet for the host; a match is posted as a discovery event.
void Receive(NetHost& host, NetPacketBuffer& packet);

// Worker, each tick: a stop request is seen; a running broadcast sends when its interval has
// passed to every address of the table (IPv4, network order).
void Broadcast(NetDiscovery& discovery, const uint32_t* addresses, int32_t count, uint32_t now);

}  // namespace NetDiscoveryPacket
