#pragma once
// The three records that configure a network transport: NetGlobalConfig (one per transport:
// worker pacing, pool sizes, largest datagram), NetConnectionConfig (per connection: sizes,
// timers, acknowledgements, channel kinds) and NetTopology (per host: the default connection
// configuration, how many default slots, and the special configurations). A host copies its
// topology when it is added, so later changes to a caller's records never reach a running host.
// Plain values, no threads; setters report and refuse bad values, nothing throws.

#include <array>
#include <cstdint>
#include <vector>

#include "core/memory/stl_allocator.h"

struct NetConnectionConfig {
    static constexpr uint16_t MinPacketSize = 28;
    static constexpr uint32_t MaxChannels = 254;
    static constexpr uint32_t DefaultMinUpdateInterval = 10;  // ms

    uint16_t packetSize = 1500;  // bytes, the largest datagram of the connection
    uint16_t fragmentSize = 500; // payload bytes per fragment
    uint32_t resendTimeoutMax = 1200;   // ms
    uint32_t disconnectTimeout = 2000;  // ms
    uint32_t connectInterval = 2000;    // ms
    uint32_t pingInterval = 500;        // ms
    uint32_t reducedPingInterval = 100; // ms
    uint32_t relayConnectInterval = 5000;   // ms
    uint32_t relayKeepAliveInterval = 5000; // ms
    uint32_t quickResendDelay = 20;     // ms
    uint32_t ackMode = 0;  // 0 no reliable kind, 1 32-bit, 2 64-bit acknowledgements; derived
    uint8_t use64BitAcks = 0;
    uint8_t extraFlag = 0;  // kept only for the checksum
    uint8_t lossThreshold = 5;
    uint8_t overflowThreshold = 5;
    uint8_t maxConnectAttempts = 10;
    uint32_t ackDelay = 33;  // ms
    uint32_t minUpdateInterval = DefaultMinUpdateInterval;  // ms
    uint16_t maxCombinedSize = 100;
    uint16_t maxCombinedCount = 10;
    uint16_t maxSendQueue = 1024;
    uint16_t extraValue = 0;
    std::array<uint8_t, MaxChannels> channelKinds{};  // kind number per channel id
    uint8_t channelCount = 0;

    // Below 28: reported with the value and the minimum, false, nothing stored.
    bool SetPacketSize(uint16_t value);
    // With a reliable kind listed, ackMode follows: 2 when set, 1 when cleared.
    void SetUse64BitAcks(bool flag);
    // The new channel id; at 254 channels reported and 0. A reliable kind sets ackMode.
    uint8_t AddChannel(uint8_t kind);
    // The kind of a channel; an index at or beyond the count is reported and gives 0.
    uint8_t GetChannel(uint32_t index) const;
    uint8_t ChannelCount() const { return channelCount; }

    // The CRC-32 that two peers compare at the handshake: the channel kinds, the sizes, the
    // eight timers and the acknowledgement bytes, multi-byte values big-endian.
    uint32_t Checksum() const;
    // The largest of the eight timers, plus minUpdateInterval (ms).
    uint32_t LongestTimer() const;

private:
    bool HasReliableKind() const;
};

// A host's copy of a configuration, with what the copy derives.
struct NetConnectionConfigCopy {
    NetConnectionConfig config;
    uint32_t checksum = 0;
    uint32_t longestTimer = 0;  // ms
};

// The copy a host keeps; a minUpdateInterval of 0 is reported and becomes 10.
NetConnectionConfigCopy CopyConnectionConfig(const NetConnectionConfig& config);

struct NetGlobalConfig {
    uint32_t wakePeriod = 10;  // ms, the worker's pacing period
    uint8_t reactorMode = 0;   // 0 wait on sockets, 1 fixed step, 2 paced step; above 2 acts as 0
    uint16_t maxReceivePerTick = 1024;  // datagrams per worker tick; the incoming pool's limit
    uint16_t maxSendPool = 1024;        // limit of the message buffer pool and the packet pool
    uint16_t maxPacketSize = 2000;      // bytes, the largest datagram of any host
};

struct NetTopology {
    static constexpr uint32_t MaxSpecialConfigs = 65535;
    static constexpr float DefaultTuning = 0.125f;  // stored with the host, not used

    NetTopology(const NetConnectionConfig& defaultConfig, uint16_t defaultConnections)
        : defaultConnections(defaultConnections), defaultConfig(defaultConfig) {}

    // The new count; with 65535 entries already, reported and nothing appended.
    uint32_t AddSpecialConfig(const NetConnectionConfig& config);

    uint16_t defaultConnections;
    uint16_t receiveQueueSize = 1024;  // the host's event pool
    uint16_t sendQueueSize = 1024;     // the host's message pool
    float tuning = DefaultTuning;
    NetConnectionConfig defaultConfig;
    std::vector<NetConnectionConfig, StlAllocator<NetConnectionConfig, Label80>> specialConfigs;
};

// Whether a host may be built from the topology under the transport's configuration: every
// packetSize within maxPacketSize, and 1 to 65534 connections. Each refusal is reported.
bool ValidateTopology(const NetTopology& topology, const NetGlobalConfig& global);

// What a host derives from its topology. Slot 0 holds no connection; slots 1 .. special count
// take the special configurations in order, the rest the default one.
struct NetTopologyLayout {
    uint32_t slotCount = 0;
    uint16_t maxPacketSize = 0;    // the largest packetSize
    uint32_t tickGranularity = 0;  // ms, the smallest minUpdateInterval
    uint32_t timerSpan = 0;        // ms, the largest longestTimer
    uint32_t channelTotal = 0;     // (defaultConnections + 1) x default channels + special channels
};

NetTopologyLayout ComputeTopologyLayout(const NetTopology& topology);
