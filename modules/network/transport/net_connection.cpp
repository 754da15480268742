/*
 * Holds the arithmetic of one connection: received packets and pings feed it, and the pings and
 * timers of the lifecycle code use the results. TrackPacket fills the loss counters that
 * ComputeRates later turns into percentages and clears. Pings drive SampleRoundTrip and
 * AdaptSendInterval, whose smoothedRtt and sendInterval then go into ResendTime. Reset comes
 * first, since it draws the token and sets the window sizes.
 */
#include "modules/network/transport/net_connection.h"

#include <cstddef>

#include "modules/network/transport/net_packet.h"
#include "modules/network/transport/net_random.h"

using namespace NetConnectionConstants;

// ---- Packet tracker -------------------------------------------------------------------------

void NetPacketTracker::Start(uint16_t sequence)
{
    // With all 32 bits set, a packet up to 31 older than the first one counts as a duplicate, not
    // as late.
    mask = 0xFFFFFFFFu;
    newest = sequence;
    enabled = true;
    farJumps = 0;
}

NetTrackResult NetPacketTracker::Track(uint16_t sequence)
{
    NetTrackResult result;
    if (!enabled)
        return result;
    // The signed 16-bit difference survives the wrap: newest 65534 and sequence 1 give a distance
    // of 3, so gap 2 and tracked 3.
    const int16_t distance = static_cast<int16_t>(static_cast<uint16_t>(sequence - newest));
    if (distance > static_cast<int16_t>(Window)) {
        if (++farJumps < JumpsToResync)
            return result;
        newest = sequence;
        mask = 1;
        farJumps = 0;
        result.tracked = 1;
        return result;
    }
    farJumps = 0;
    if (distance > 0) {
        result.gap = static_cast<uint32_t>(distance) - 1;
        result.tracked = result.gap + 1;
        newest = sequence;
        // A shift by the full width would be undefined; it leaves only the new bit.
        mask = (distance < static_cast<int16_t>(Window) ? mask << distance : 0u) | 1u;
        return result;
    }
    const uint32_t age = static_cast<uint32_t>(-static_cast<int32_t>(distance));
    if (age < Window && (mask & (1u << age)) != 0) {
        result.duplicate = true;
        return result;
    }
    // An older packet whose bit is clear, or one beyond the window, is late, not new: it is
    // accepted without marking the window.
    result.tracked = 1;
    return result;
}

// ---- Connection -----------------------------------------------------------------------------

void NetConnection::ApplyAckMode(uint32_t ackMode)
{
    headerSize = static_cast<uint16_t>(NetPacket::DataHeaderSize[ackMode <= 2 ? ackMode : 0]);
    // Clears the prefix offset too, so StartRouting has to come after this.
    headerOffset = 0;
    const uint32_t window = ackMode == 2 ? 64 : 32;
    sendWindow.Reset(window);
    receiveWindow.Reset(window);
}

void NetConnectionRelay::WritePrefix(uint8_t* bytes) const
{
    NetPacket::WriteBig16(bytes, destinationSlot);
    NetPacket::WriteBig16(bytes + 2, ownSlot);
}

void NetConnection::StartRouting(uint16_t destination, uint16_t own)
{
    relay.destinationSlot = destination;
    if (relay.ownSlot == 0)
        relay.ownSlot = own;
    relayMode = NetRelayMode::Routed;
    headerOffset = NetConnectionRelay::PrefixLength;
}

void NetConnection::Reset(const NetConnectionConfig& config, uint32_t now)
{
    // The assignment below overwrites the timer entry, so it has to leave the wheel first. It also
    // nulls openPacket and pending without releasing them; Close calls ReleaseConnection before it
    // comes here.
    NetTimerWheel::Cancel(timer);
    const uint16_t id = connectionId;
    *this = NetConnection{};
    connectionId = id;
    sendInterval = config.minUpdateInterval;
    connectAttemptsLeft = config.maxConnectAttempts;
    packetSequence = static_cast<uint16_t>(NetRandom::Shared().Next());
    // The lowest bit keeps the token from being 0, the value a refusal carries.
    const uint16_t drawn = static_cast<uint16_t>(NetRandom::Shared().Next() | 1u);
    NetPacket::WriteBig16(token, drawn);
    lastReceive = now - InitialSilence;
    // Clock values are compared wrap-safe, so they start from now, never from 0.
    nextFlush = now;
    lastSend = now - config.ackDelay - 1;
    ApplyAckMode(config.ackMode);
}

void NetConnection::ComputeRates()
{
    if (bytesReceived != 0) {
        overflowRate = static_cast<uint8_t>(static_cast<uint64_t>(bytesDropped) * RateScale / bytesReceived);
        bytesDropped = 0;
        bytesReceived = 0;
    } else {
        overflowRate = 0;
    }
    // Up to 100 tracked packets the counters keep adding up over several pings and the last
    // lossRate stands; 12 lost of 150 give 8.
    if (packetsTracked > LossSampleMinimum) {
        lossRate = static_cast<uint8_t>(static_cast<uint64_t>(packetsLost) * RateScale / packetsTracked);
        packetsLost = 0;
        packetsTracked = 0;
    }
}

bool NetConnection::TrackPacket(uint16_t sequence)
{
    const NetTrackResult result = packetTracker.Track(sequence);
    if (result.duplicate)
        return true;
    packetsLost += result.gap;
    lostTotal += result.gap;
    packetsTracked += result.tracked;
    return false;
}

void NetConnection::SampleRoundTrip(uint32_t receivedAt, uint32_t peerClockValue, uint32_t echoed, uint32_t peerDelay)
{
    // Stored even when no sample follows, because the next ping echoes it.
    peerClock = peerClockValue;
    peerClockReceivedAt = receivedAt;
    if (echoed == 0)
        return;
    uint32_t sample = receivedAt - echoed;
    sample = sample > peerDelay ? sample - peerDelay : 0;
    smoothedRtt = static_cast<uint32_t>(smoothedRtt * RttKeep + sample * RttSample);
    hasRttSample = true;
    // The sample with the least delay gives the best offset, with half of it taken as the way
    // here: receivedAt 10000, sample 40 and peer clock 7000 give 2980.
    if (sample <= minRtt) {
        minRtt = sample;
        clockOffset = static_cast<int32_t>(receivedAt - sample / 2 - peerClockValue);
    }
}

bool NetConnection::AdaptSendInterval(const NetConnectionConfig& config, uint8_t peerOverflow, uint8_t peerLoss)
{
    peerOverflowRate = peerOverflow;
    peerLossRate = peerLoss;
    if (peerOverflow > config.overflowThreshold || peerLoss > config.lossThreshold) {
        // Truncation would hold 1, 2 and 3 in place, hence the doubling; 10 grows to 12, then 15,
        // and passes 2000 after 25 lossy reports in a row.
        const uint32_t grown = static_cast<uint32_t>(sendInterval * IntervalGrowth);
        sendInterval = grown != sendInterval ? grown : sendInterval * 2;
    } else {
        sendInterval = static_cast<uint32_t>(sendInterval * IntervalDecay);
        if (sendInterval < config.minUpdateInterval)
            sendInterval = config.minUpdateInterval;
    }
    return sendInterval <= config.disconnectTimeout;
}

NetConnection& NetConnection::FromTimer(NetTimerEntry& entry)
{
    // Valid only for an entry that is the timer member of a NetConnection.
    return *reinterpret_cast<NetConnection*>(reinterpret_cast<char*>(&entry) - offsetof(NetConnection, timer));
}

uint32_t NetConnection::ResendTime(const NetConnectionConfig& config) const
{
    // A round trip of 100, ackDelay 33 and sendInterval 10 give 200 + 49.5 + 20, cut to 269 ms.
    const double time = smoothedRtt * ResendRttFactor + config.ackDelay * ResendAckFactor + 2.0 * sendInterval;
    return time < config.resendTimeoutMax ? static_cast<uint32_t>(time) : config.resendTimeoutMax;
}

// ---- Bandwidth bucket -----------------------------------------------------------------------

bool NetBandwidthBucket::Take(uint32_t bytes, uint32_t now)
{
    if (rate == 0)
        return true;
    // At 500 bytes per second, 1 ms earns 0 bytes and leaves lastRefill alone; 2 ms earn 1.
    const uint64_t refill = uint64_t{now - lastRefill} * rate / 1000;
    // The clock moves on only with whole bytes earned, so frequent checks at a low rate still
    // add up.
    if (refill != 0) {
        lastRefill = now;
        tokens = static_cast<uint32_t>(tokens + refill < capacity ? tokens + refill : capacity);
    }
    if (tokens < bytes)
        return false;
    tokens -= bytes;
    return true;
}
