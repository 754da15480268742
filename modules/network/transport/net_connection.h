#pragma once
// NetConnection: the worker's side of one connection slot: the peer's identity and address,
// the packet counter and token, the round-trip and clock measurements, the adaptive send
// interval, the loss and overflow rates sent in pings, and the packet tracker. Worker thread
// only, except that a caller that has reserved a slot (state 0) writes the peer address
// before it publishes state 4 with a full barrier.
//
// The measurements are pure arithmetic here; when packets go out and what ends a connection
// is NetConnectionLifecycle's work.

#include <sys/socket.h>

#include <cstdint>

#include "modules/network/transport/net_config.h"
#include "modules/network/transport/net_reliable_windows.h"
#include "modules/network/transport/net_timer_wheel.h"

// Build constants of the measurements. Round trip: smoothed = old x A + sample x B. Send
// interval: x G on a lossy report (G > 1), x D on a clean one (D < 1). Rates are fractions
// scaled by S, the scale the configuration's thresholds use.
namespace NetConnectionConstants {
constexpr double RttKeep = 0.875;     // A
constexpr double RttSample = 0.125;   // B
constexpr double IntervalGrowth = 1.25;  // G
constexpr double IntervalDecay = 0.9;    // D
constexpr uint32_t RateScale = 100;      // S: rates in percent
constexpr uint32_t EarlyPings = 32;
// A fresh connection counts as silent for this long already.
constexpr uint32_t InitialSilence = 1500;  // ms
// Packets tracked before a loss rate is computed.
constexpr uint32_t LossSampleMinimum = 100;
// Resend time: smoothed round trip x R1 + ackDelay x R2 + 2 x sendInterval, at most
// resendTimeoutMax. R2 covers a peer that holds its acknowledgement for the whole delay.
constexpr double ResendRttFactor = 2.0;  // R1
constexpr double ResendAckFactor = 1.5;  // R2
// F0: a relay connection's bandwidth bucket holds at least this many seconds of its rate.
constexpr double BucketFactorMinimum = 1.0;
static_assert(RttKeep + RttSample == 1.0);
static_assert(IntervalGrowth > 1.0 && IntervalDecay < 1.0);
}  // namespace NetConnectionConstants

// What the tracker says of one packet sequence number.
struct NetTrackResult {
    bool duplicate = false;
    // Packets skipped before this one; counted as lost.
    uint32_t gap = 0;
    // Packets this one accounts for in the loss rate's sample (gap + 1, or 0 for a packet far
    // ahead of the window that is accepted but tells nothing of loss).
    uint32_t tracked = 0;
};

// Data packet sequence tracking over a 32-packet window. A packet far ahead of the window
// (more than 32 newer) is accepted but moves nothing: one stray packet must not throw the
// window away. A third such packet in a row means the peer's counter really moved, and the
// tracker restarts at it.
struct NetPacketTracker {
    static constexpr uint32_t Window = 32;
    static constexpr uint8_t JumpsToResync = 3;

    uint32_t mask = 0;
    uint16_t newest = 0;
    bool enabled = false;
    uint8_t farJumps = 0;  // packets in a row that landed far ahead

    // Enables the tracker at the sequence of the packet that connected, every bit set.
    void Start(uint16_t sequence);
    NetTrackResult Track(uint16_t sequence);
};

// Pacing of a connection that runs through a relay: bytes per second with a burst capacity.
// A rate of 0 is unlimited.
struct NetBandwidthBucket {
    uint32_t rate = 0;  // bytes per second
    uint32_t capacity = 0;
    uint32_t tokens = 0;
    uint32_t lastRefill = 0;  // ms

    // Refills for the time since the last refill, then takes bytes; false when too few are left.
    bool Take(uint32_t bytes, uint32_t now);
    // Takes what is there, down to 0.
    void Spend(uint32_t bytes) { tokens = tokens > bytes ? tokens - bytes : 0; }
};

struct NetPacketBuffer;
struct NetMessage;

// Where a connection's packets go: straight to the peer, or through a relay server, first
// waiting for the relay's answer, then routed with the relay slots of both ends.
enum class NetRelayMode : uint32_t {
    Direct = 0,
    Waiting = 4,
    Routed = 12,
};

// A connection's relay identity and routing. Routed packets start with the prefix
// {destinationSlot, ownSlot}, big-endian; the relay removes it before it forwards them.
struct NetConnectionRelay {
    static constexpr uint16_t PrefixLength = 4;

    uint32_t networkId[2] = {0, 0};  // low word first
    uint32_t sourceId[2] = {0, 0};
    uint16_t nodeId = 0;
    uint16_t relaySlotId = 0;  // the peer's relay slot as the caller named it, or as the peer sent it
    uint16_t destinationSlot = 0;
    uint16_t ownSlot = 0;

    // The prefix at bytes (PrefixLength bytes).
    void WritePrefix(uint8_t* bytes) const;
};

struct NetConnection {
    uint16_t connectionId = 0;
    uint16_t peerConnectionId = 0;
    uint8_t peerToken[2] = {0, 0};  // the peer's connection token, as its bytes came
    bool peerTokenKnown = false;
    sockaddr_storage peerAddress{};
    uint32_t peerAddressLength = 0;
    uint32_t lastReceive = 0;  // ms
    uint16_t packetSequence = 0;
    uint8_t token[2] = {0, 0};  // own token, big-endian, odd
    uint32_t smoothedRtt = 0;        // ms
    uint32_t minRtt = 0xFFFFFFFFu;   // ms
    int32_t clockOffset = 0;         // local clock minus peer clock, ms
    bool hasRttSample = false;
    uint32_t peerClock = 0;
    uint32_t peerClockReceivedAt = 0;
    uint8_t overflowRate = 0;
    uint8_t lossRate = 0;
    uint8_t peerOverflowRate = 0;
    uint8_t peerLossRate = 0;
    uint32_t bytesReceived = 0;
    uint32_t bytesDropped = 0;
    uint32_t packetsTracked = 0;
    uint32_t packetsLost = 0;
    uint32_t lostTotal = 0;
    uint8_t sentThisPeriod = 0;
    uint32_t sentLastPeriod = 0;
    uint8_t receivedThisPeriod = 0;
    uint32_t receivedLastPeriod = 0;
    uint8_t earlyPings = NetConnectionConstants::EarlyPings;
    uint32_t sendInterval = 0;  // ms
    uint32_t connectAttemptsLeft = 0;
    NetPacketTracker packetTracker;
    NetRelayMode relayMode = NetRelayMode::Direct;
    NetConnectionRelay relay;
    uint16_t headerSize = 0;    // bytes of this connection's data packet header
    uint16_t headerOffset = 0;  // where the header starts in a datagram
    NetTimerEntry timer;
    // Reliable delivery: what the peer has acknowledged of ours, and what we accepted of its.
    NetSendWindow sendWindow;
    NetReceiveWindow receiveWindow;
    // Packing: the packet being filled, the message that did not fit yet, when the connection
    // may send next and when it last sent a packet or a reliable message.
    NetPacketBuffer* openPacket = nullptr;
    NetMessage* pending = nullptr;
    uint32_t nextFlush = 0;  // ms
    uint32_t lastSend = 0;   // ms
    NetBandwidthBucket bandwidth;

    // Back to the state of a fresh slot under its configuration at clock now.
    void Reset(const NetConnectionConfig& config, uint32_t now);
    // The data packet header and the window sizes of the acknowledgement mode (32 messages
    // for mode 1, 64 for mode 2).
    void ApplyAckMode(uint32_t ackMode);

    // From now on every packet goes through the relay with the routing prefix: data packets
    // start their header behind it.
    void StartRouting(uint16_t destinationSlot, uint16_t ownSlot);

    // The two rates sent in the next ping, from the counters since the last one.
    void ComputeRates();
    // Feeds the tracker and adds what it reports to the loss counters; true for a duplicate.
    bool TrackPacket(uint16_t sequence);
    // A round-trip sample from a ping received at receivedAt that echoed our clock value
    // echoed, after the peer held it for peerDelay ms. Nothing when echoed is 0.
    void SampleRoundTrip(uint32_t receivedAt, uint32_t peerClockValue, uint32_t echoed, uint32_t peerDelay);
    // Adapts sendInterval to the peer's reported rates; false when it grew beyond the
    // disconnect time-out.
    bool AdaptSendInterval(const NetConnectionConfig& config, uint8_t peerOverflow, uint8_t peerLoss);

    // When a reliable message sent now is due again if unacknowledged (ms).
    uint32_t ResendTime(const NetConnectionConfig& config) const;

    static NetConnection& FromTimer(NetTimerEntry& entry);
};
