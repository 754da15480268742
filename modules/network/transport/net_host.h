#pragma once
// NetHost: one UDP host of a transport, built from a copied topology. It owns the connection
// slots, their send queues, the event pool whose record queue is the host's event queue, the
// message pool, and its engine (the worker's side). The caller's thread receives events here
// (Receive) while the worker posts them; the two meet only through the event queue, the pools
// and the slots' atomic state words.

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/memory/stl_allocator.h"
#include "modules/network/transport/net_config.h"
#include "modules/network/transport/net_connection.h"
#include "modules/network/transport/net_connection_slot.h"
#include "modules/network/transport/net_error.h"
#include "modules/network/transport/net_pool.h"

class NetHostEngine;

// Where a host stands between the caller and the worker.
enum class NetHostAddState : uint8_t {
    PendingAdd = 0,       // the add could not be posted yet
    AddRequested = 1,
    RemoveRequested = 2,
    Active = 3,
};

class NetHost {
public:
    // Builds the host and opens its socket; null, reported, when the socket cannot be opened.
    // The topology must have passed ValidateTopology.
    static NetHost* Create(const NetTopology& topology, NetPool& incomingPool, const char* address, uint16_t port);
    static void Destroy(NetHost* host);

    // The next event for the caller; see NetTransport::Receive for the outs.
    NetEventKind Receive(int32_t* connectionId, int32_t* channelId, void* buffer, int32_t bufferSize,
                         int32_t* receivedSize, NetError* error);
    // The connection and channel checks of a send; no slot can be connected before the
    // connection handshake exists, so every send is answered with WrongConnection for now.
    bool Send(int32_t connectionId, int32_t channelId, const void* bytes, int32_t length, NetError* error);
    // Caller thread: takes a slot for an outgoing connection by compare-and-swap of its state
    // from 1 to 0. A nonzero slot must be a special slot; 0 takes the first free default slot.
    // The slot id, or 0 with a report and error 4 (none free) or a nonzero id that is not a special slot).
    uint16_t ReserveConnection(int32_t slotId, NetError* error);
    uint32_t SpecialCount() const { return static_cast<uint32_t>(specialConfigs.size()); }
    // Worker thread: what a slot's send queue still holds goes back to the caller's pools.
    void DrainSendQueueOnWorker(NetConnectionSlot& slot);

    // Worker side: an event record from the event pool (none while the queue is full) and its
    // posting; Post answers false when no queue node was free.
    NetMessage* AcquireEvent() { return static_cast<NetMessage*>(eventPool.AcquireWithLimit()); }
    bool PostEvent(NetMessage* event) { return eventPool.Post(event); }
    NetPool& EventPool() { return eventPool; }

    NetHostEngine& Engine() { return *engine; }
    NetConnectionSlot& Slot(uint32_t id) { return slots[id]; }
    uint32_t SlotCount() const { return layout.slotCount; }
    const NetTopologyLayout& Layout() const { return layout; }
    const NetTopology& Topology() const { return topology; }

    NetHostAddState AddState() const { return static_cast<NetHostAddState>(addState.load()); }
    void SetAddState(NetHostAddState state) { addState.store(static_cast<uint8_t>(state)); }

    int32_t hostId = -1;
    uint32_t hostStamp = 0;
    bool removed = false;

    // Through Create and Destroy.
    NetHost(const NetTopology& topology, NetPool& incomingPool);
    ~NetHost();
    NetHost(const NetHost&) = delete;
    NetHost& operator=(const NetHost&) = delete;

private:

    void Release(NetMessage* event);
    void DrainSendQueue(NetConnectionSlot& slot);
    NetEventKind Deliver(NetMessage* event, int32_t* connectionId, int32_t* channelId, void* buffer,
                         int32_t bufferSize, int32_t* receivedSize, NetError* error);

    NetTopology topology;
    NetTopologyLayout layout;
    NetConnectionConfigCopy defaultConfig;
    std::vector<NetConnectionConfigCopy, StlAllocator<NetConnectionConfigCopy, Label80>> specialConfigs;
    std::atomic<uint8_t> addState{static_cast<uint8_t>(NetHostAddState::PendingAdd)};
    NetConnectionSlot* slots = nullptr;
    NetConnection* connections = nullptr;
    NetPool eventPool;
    NetPool messagePool;
    NetHostEngine* engine = nullptr;
    NetMessage* current = nullptr;  // the event whose delivery continues on the next receive
};
