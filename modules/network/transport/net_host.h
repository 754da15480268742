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
#include "modules/network/transport/net_channel.h"
#include "modules/network/transport/net_connection.h"
#include "modules/network/transport/net_connection_slot.h"
#include "modules/network/transport/net_discovery.h"
#include "modules/network/transport/net_error.h"
#include "modules/network/transport/net_pool.h"
#include "modules/network/transport/net_relay.h"

class NetHostEngine;

// The transport's pools a host works with: datagrams read (worker-owned), message payloads
// (caller-owned) and packets being packed (worker-owned).
struct NetHostPools {
    NetPool& incoming;
    NetPool& messageBuffers;
    NetPool& packets;
};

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
    static NetHost* Create(const NetTopology& topology, const NetHostPools& pools, const char* address, uint16_t port);
    static void Destroy(NetHost* host);

    // The next event for the caller; see NetTransport::Receive for the outs.
    NetEventKind Receive(int32_t* connectionId, int32_t* channelId, void* buffer, int32_t bufferSize,
                         int32_t* receivedSize, NetError* error);
    // Queues a message for the worker: split into fragments on a fragmented channel, into the
    // channel's newest slot on a state-update channel. Errors 2 (not connected and reported),
    // 3 (no such channel), 4 (queue full, too many fragments, no record or buffer), 7 (too
    // long for one packet, or a fragment buffer missing), 8 (a shared message is prepared).
    bool Send(int32_t connectionId, int32_t channelId, const void* bytes, int32_t length, NetError* error);

    // One payload for several connections of the default configuration, stored once. Errors
    // as NetTransport's shared-message operations.
    bool PrepareSharedMessage(int32_t channelId, const void* bytes, int32_t length, NetError* error);
    bool SendSharedMessage(int32_t connectionId, NetError* error);
    bool ReleaseSharedMessage(NetError* error);
    uint32_t SharedBufferCount() const { return sharedCount; }
    NetPacketBuffer* SharedBuffer(uint32_t index) const { return sharedBuffers[index]; }

    // Send records, counted against the topology's sendQueueSize; caller acquires.
    NetMessage* AcquireMessage();
    void ReleaseMessage(NetMessage* message, NetPoolSide side);
    NetPool& MessageBufferPool() { return pools.messageBuffers; }
    NetPool& PacketPool() { return pools.packets; }
    // Messages queued as events since the host was built (any thread).
    uint32_t ReceivedMessages() const { return receivedMessages.load(std::memory_order_relaxed); }
    void CountReceived(uint32_t count) { receivedMessages.fetch_add(count, std::memory_order_relaxed); }
    // Caller thread: takes a slot for an outgoing connection by compare-and-swap of its state
    // from 1 to 0. A nonzero slot must be a special slot; 0 takes the first free default slot.
    // The slot id, or 0 with a report and error 4 (none free) or a nonzero id that is not a special slot).
    uint16_t ReserveConnection(int32_t slotId, NetError* error);
    uint32_t SpecialCount() const { return static_cast<uint32_t>(specialConfigs.size()); }
    // Worker thread: what a slot's send queue and its channels' newest state updates still
    // hold goes back to the caller's pools.
    void DrainSendQueueOnWorker(NetConnectionSlot& slot);
    // Everything the worker holds for a connection (messages in flight, the open packet, the
    // pending message, newest state updates, parked messages) back to its pools, and the
    // worker's channel counters to their start. onWorker: called from the worker thread.
    void ReleaseConnection(NetConnectionSlot& slot, bool onWorker);

    // Worker side: an event record from the event pool (none while the queue is full) and its
    // posting; Post answers false when no queue node was free.
    NetMessage* AcquireEvent() { return static_cast<NetMessage*>(eventPool.AcquireWithLimit()); }
    bool PostEvent(NetMessage* event) { return eventPool.Post(event); }
    NetPool& EventPool() { return eventPool; }

    NetHostEngine& Engine() { return *engine; }
    NetDiscoveryFilter& DiscoveryFilter() { return discoveryFilter; }
    NetRelayRecord& Relay() { return relay; }
    // The discovery event the last receive returned, or null.
    const NetMessage* CurrentDiscovery() const
    {
        return current != nullptr && current->connectionId == 0 ? current : nullptr;
    }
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
    NetHost(const NetTopology& topology, const NetHostPools& pools);
    ~NetHost();
    NetHost(const NetHost&) = delete;
    NetHost& operator=(const NetHost&) = delete;

private:

    void Release(NetMessage* event);
    // A send record and its buffer back, from the caller's side.
    void ReleaseSend(NetMessage* message);
    void DrainSendQueue(NetConnectionSlot& slot);
    // The caller's half of a slot's end: queue, newest state updates, assemblies, numbering.
    void ResetCallerChannels(NetConnectionSlot& slot);
    // Pushes a filled record: into `latest` on a state-update channel (marker: a record
    // without buffer taken beforehand, pushed only when `latest` was empty), else onto the
    // queue. False when the queue could not take it (the record is released).
    bool Queue(NetConnectionSlot& slot, NetSendChannel& channel, NetMessage* message, NetMessage* marker,
               NetError* error);
    NetMessage* NewSendRecord(NetPacketBuffer* buffer, uint16_t connectionId, uint8_t channelId, uint32_t length);
    // Copies length bytes into fragment buffers of fragmentSize payload each; their count, or
    // 0 after a report (too many, or a buffer missing: every taken buffer released).
    uint32_t SplitIntoFragments(const uint8_t* bytes, uint32_t length, uint32_t fragmentSize, uint32_t headerSize,
                                NetPacketBuffer** out, NetError* error);
    NetEventKind Deliver(NetMessage* event, int32_t* connectionId, int32_t* channelId, void* buffer,
                         int32_t bufferSize, int32_t* receivedSize, NetError* error);
    NetEventKind DeliverCombined(NetMessage* event, int32_t* connectionId, int32_t* channelId, void* buffer,
                                 int32_t bufferSize, int32_t* receivedSize, NetError* error);
    NetEventKind DeliverAssembly(NetReceiveChannel& channel, uint16_t connectionId, uint8_t channelId, void* buffer,
                                 int32_t bufferSize, int32_t* receivedSize, NetError* error, int32_t* outConnection,
                                 int32_t* outChannel);
    // A data event through its channel's kind; Nothing when it only fed a state-update slot
    // or an unfinished assembly.
    NetEventKind DeliverData(NetMessage* event, int32_t* connectionId, int32_t* channelId, void* buffer,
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
    // A complete fragmented message the caller's buffer was too small for.
    NetReceiveChannel* currentAssembly = nullptr;
    uint16_t currentAssemblyConnection = 0;
    uint8_t currentAssemblyChannel = 0;
    NetHostPools pools;
    NetSendChannel* sendChannels = nullptr;
    NetReceiveChannel* receiveChannels = nullptr;
    uint32_t channelRecordCount = 0;
    std::atomic<int32_t> messagesOut{0};
    std::atomic<uint32_t> receivedMessages{0};
    NetDiscoveryFilter discoveryFilter;
    NetRelayRecord relay;
    // The prepared shared message: its buffers (one per fragment), and its channel.
    static constexpr uint32_t MaxSharedBuffers = 128;
    NetPacketBuffer* sharedBuffers[MaxSharedBuffers] = {};
    uint32_t sharedCount = 0;
    uint8_t sharedChannel = 0;
};
