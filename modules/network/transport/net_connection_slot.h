#pragma once
// The connection slot records a host shares between its caller thread and its worker, and the
// worker's own side of each connection. Slot states are written by both threads with
// sequentially consistent atomics (full barriers).

#include <atomic>
#include <cstdint>

#include "modules/network/transport/net_config.h"

class NetQueue;
struct NetSendChannel;
struct NetReceiveChannel;

enum class NetSlotState : int32_t {
    Free = 1,
    DisconnectRequested = 2,
    Disconnected = 3,          // disconnect event pending
    Connecting = 4,
    Connected = 8,             // connect event pending
    ConnectedReported = 12,
    Accepted = 20,             // accepted a peer's request; waiting for its first packet
};

struct NetConnectionSlot {
    uint16_t id = 0;  // the slot index
    std::atomic<int32_t> state{static_cast<int32_t>(NetSlotState::Free)};
    std::atomic<uint8_t> error{0};  // reason of the next disconnect event
    const NetConnectionConfigCopy* config = nullptr;
    NetQueue* sendQueue = nullptr;
    // One of each per channel of the configuration, channel id = index.
    NetSendChannel* sendChannels = nullptr;
    NetReceiveChannel* receiveChannels = nullptr;

    NetSlotState State() const { return static_cast<NetSlotState>(state.load()); }
    void SetState(NetSlotState value) { state.store(static_cast<int32_t>(value)); }
    bool IsConnected() const
    {
        const NetSlotState current = State();
        return current == NetSlotState::Connected || current == NetSlotState::ConnectedReported;
    }
};
