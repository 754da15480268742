#pragma once
// The per-frame objects of frame synchronisation. The master's Step waits once for its slaves,
// then each frame sends the frame packet to every slave and waits for their acknowledgements
// (slaves that miss the time-out are dropped for good). The slave's Step connects once and
// waits for the start byte, then each frame waits for the frame packet, acknowledges it and
// applies it; after one time-out it is failed and runs alone from then on.
//
// Waits poll the transport and sleep PollSleepMs between attempts; time-outs are measured on
// the transport clock, wrap-safe. Main thread, inside the frame hook.

#include <cstdint>
#include <string>
#include <vector>

#include "core/containers/dynamic_array.h"
#include "modules/network/cluster/cluster_frame_packet.h"
#include "modules/network/cluster/cluster_node.h"
#include "modules/network/transport/net_error.h"

class ClusterSync {
public:
    static constexpr uint32_t PollSleepMs = 1;
    static constexpr uint32_t DefaultTimeoutMs = 1000;
    static constexpr uint16_t DefaultPacketSize = 3500;
    static constexpr uint16_t DefaultFragmentSize = 3000;

    ClusterSync(bool master, int32_t nodeIndex) : isMaster(master ? 1 : 0), nodeIndex(nodeIndex) {}
    virtual ~ClusterSync() = default;
    ClusterSync(const ClusterSync&) = delete;
    ClusterSync& operator=(const ClusterSync&) = delete;

    virtual void Step() = 0;
    virtual bool IsDesynchronised() const = 0;

    // The states the node packs or takes over; empty (the default) means the process's own,
    // looked up at each frame.
    void SetStates(const ClusterFrameStates& own) { states = own; hasOwnStates = true; }
    ClusterFrameStates States() const { return hasOwnStates ? states : ClusterFrameStates::Globals(); }

    const uint8_t isMaster;
    int32_t nodeIndex;

private:
    ClusterFrameStates states;
    bool hasOwnStates = false;
};

class ClusterMaster : public ClusterSync {
public:
    // The node's host must be open.
    ClusterMaster(ClusterMasterNode* node, uint32_t expectedSlaves, uint32_t timeoutMs);
    ~ClusterMaster() override;

    void Step() override;
    bool IsDesynchronised() const override { return false; }

    ClusterMasterNode& Node() { return *node; }
    bool Started() const { return started != 0; }
    uint32_t TimeoutMs() const { return timeoutMs; }

private:
    void WaitForSlaves();
    void CollectAcknowledgements();
    // One receive; a message longer than the scratch buffer grows it and is taken whole.
    NetEventKind Receive(int32_t& connection, int32_t& channel, int32_t& size);

    ClusterMasterNode* node;
    uint8_t started = 0;
    uint32_t expectedSlaves;
    uint32_t timeoutMs;
    DynamicArray<uint8_t> packet;
    DynamicArray<uint8_t> scratch;
};

class ClusterSlave : public ClusterSync {
public:
    // The node's host must be open and its master address set.
    ClusterSlave(ClusterSlaveNode* node, int32_t nodeIndex, uint32_t timeoutMs);
    ~ClusterSlave() override;

    void Step() override;
    bool IsDesynchronised() const override { return failed != 0; }

    ClusterSlaveNode& Node() { return *node; }
    bool Connected() const { return connected != 0; }
    uint32_t TimeoutMs() const { return timeoutMs; }
    uint32_t ReceiveCapacity() const { return node->receiveCapacity; }

private:
    enum class Received { Nothing, Start, Frame, Disconnected };
    static constexpr uint32_t GrowthFactor = 2;

    void ConnectAndWaitForStart();
    bool ReceiveFrame();
    // One receive into the buffer, growing it for a message that does not fit; only messages
    // of the master connection count.
    Received ReceiveFromMaster(int32_t& size);
    void KeepFrame(int32_t size);

    ClusterSlaveNode* node;
    int32_t nodeIndexCopy;
    uint32_t timeoutMs;
    uint8_t failed = 0;
    uint8_t connected = 0;
    DynamicArray<uint8_t> buffer;
    // The frame packet to apply. One may overtake the start byte (the two travel on different
    // channels): it is kept here for the first frame.
    DynamicArray<uint8_t> frame;
    bool hasEarlyFrame = false;
};
