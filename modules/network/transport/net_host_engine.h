#pragma once
// NetHostEngine: the worker's side of one host: its socket, its timer wheel and the three
// bounded receive lists (connect requests, disconnects, pings) that the receive dispatch fills
// and the tick empties. It reads datagrams into buffers of the transport's incoming pool,
// checks each against the packet layouts before reading a field, and never lets a dropped
// datagram touch a slot. Worker thread only (the dispatch runs without a socket in tests and
// the fuzz target).
//
// The connection handshake, relay and discovery processing are other units' work; they reach
// the engine through NetSystemPacketHandlers. A handler left empty drops what it would get.

#include <sys/socket.h>

#include <cstdint>

#include "modules/network/transport/net_config.h"
#include "modules/network/transport/net_connection.h"
#include "modules/network/transport/net_connection_slot.h"
#include "modules/network/transport/net_timer_wheel.h"

class NetPool;
class UdpSocket;
struct NetPacketBuffer;
class NetHostEngine;

// Where the dispatch hands a datagram.
enum class NetDispatchResult : uint8_t {
    Dropped,          // refused by a length, id, kind or token check (with a log line)
    Ignored,          // names a receiver slot that is free or disconnecting: not answered
    ConnectRequest,   // queued on the connect-request list
    Disconnect,       // queued on the disconnect list
    Ping,             // queued on the ping list
    ListFull,         // a receive list was full: dropped without growth
    RelayAnswer,      // handed to the relay-answer handler
    RelayNotice,      // handed to the relay-notice handler
    Discovery,        // handed to discovery
    DataNotConnected, // a data packet for a slot without a connection: dropped
    DataPacket,       // handed to the data-packet reader of a connected slot
};

struct NetSystemPacketHandlers {
    using PacketHandler = void (*)(void* context, NetHostEngine& engine, NetPacketBuffer& packet);
    using DataHandler = void (*)(void* context, NetHostEngine& engine, uint16_t connectionId,
                                 NetPacketBuffer& packet, bool truncated);
    void* context = nullptr;
    PacketHandler relayAnswer = nullptr;
    PacketHandler relayNotice = nullptr;
    PacketHandler discovery = nullptr;
    // Each queued packet of a receive list, at the end of the tick that read it.
    PacketHandler connectRequest = nullptr;
    PacketHandler disconnect = nullptr;
    PacketHandler ping = nullptr;
    DataHandler dataPacket = nullptr;
    NetTimerWheel::Handler timer = nullptr;
    // The pass over the slots after each run of the timer wheel.
    using UpdateHandler = void (*)(void* context, NetHostEngine& engine, uint32_t now);
    UpdateHandler update = nullptr;
};

class NetHostEngine {
public:
    static constexpr uint32_t MaxConnectRequests = 50;
    static constexpr uint32_t MaxDisconnects = 50;
    static constexpr uint32_t MaxPings = 200;

    // slots and connections have slotCount entries and outlive the engine. maxPacketSize is
    // the host's largest datagram; the incoming pool's buffers hold at least that.
    NetHostEngine(NetConnectionSlot* slots, NetConnection* connections, uint32_t slotCount,
                  uint16_t maxPacketSize, uint32_t tickGranularity, uint32_t timerSpan, NetPool& incomingPool);
    ~NetHostEngine();
    NetHostEngine(const NetHostEngine&) = delete;
    NetHostEngine& operator=(const NetHostEngine&) = delete;

    // Opens the bound socket (null host: any address); false, reported, when it fails.
    bool OpenSocket(const char* host, uint16_t port);
    // Closes and frees the socket (the worker does this when the host leaves it).
    void DestroySocket();
    UdpSocket* Socket() const { return socket; }
    int32_t Family() const { return family; }

    // Reads datagrams while budget lasts (each read lowers it), then empties the receive lists.
    void Tick(uint32_t& budget);
    // Runs the timer wheel.
    void Update(uint32_t now);

    void ReceivePackets(uint32_t& budget);
    // Checks one datagram (usedLength bytes) and hands it on. truncated: the datagram was
    // longer than the host's largest. The caller keeps its own reference.
    NetDispatchResult Dispatch(NetPacketBuffer& packet, bool truncated);
    // Hands every queued packet to its handler and releases it.
    void ProcessReceiveLists();

    NetSystemPacketHandlers& Handlers() { return handlers; }
    NetTimerWheel& Wheel() { return wheel; }
    NetConnection& Connection(uint16_t id) { return connections[id]; }
    uint32_t SlotCount() const { return slotCount; }
    uint32_t QueuedConnectRequests() const { return connectRequests.count; }
    uint32_t QueuedDisconnects() const { return disconnects.count; }
    uint32_t QueuedPings() const { return pings.count; }
    NetPacketBuffer* QueuedConnectRequest(uint32_t index) const { return connectRequests.items[index]; }
    NetPacketBuffer* QueuedDisconnect(uint32_t index) const { return disconnects.items[index]; }
    NetPacketBuffer* QueuedPing(uint32_t index) const { return pings.items[index]; }
    // Datagrams dropped because a receive list was full (statistics, any thread).
    uint32_t ListOverflows() const { return listOverflows; }

private:
    template <uint32_t Capacity>
    struct ReceiveList {
        NetPacketBuffer* items[Capacity];
        uint32_t count = 0;
    };

    NetDispatchResult DispatchSystem(NetPacketBuffer& packet, bool truncated);
    NetDispatchResult DispatchPing(uint16_t receiver, NetPacketBuffer& packet);
    NetDispatchResult DispatchData(uint16_t connectionId, NetPacketBuffer& packet, bool truncated);
    template <uint32_t Capacity>
    NetDispatchResult Queue(ReceiveList<Capacity>& list, NetPacketBuffer& packet, NetDispatchResult result);
    template <uint32_t Capacity>
    void Drain(ReceiveList<Capacity>& list, NetSystemPacketHandlers::PacketHandler handler);

    NetConnectionSlot* slots;
    NetConnection* connections;
    uint32_t slotCount;
    uint16_t maxPacketSize;
    NetPool& incomingPool;
    NetPacketBuffer* scratch = nullptr;  // where a datagram with no free buffer is read and lost
    UdpSocket* socket = nullptr;
    int32_t family = 0;
    NetTimerWheel wheel;
    ReceiveList<MaxConnectRequests> connectRequests;
    ReceiveList<MaxDisconnects> disconnects;
    ReceiveList<MaxPings> pings;
    uint32_t listOverflows = 0;
    NetSystemPacketHandlers handlers;
};
