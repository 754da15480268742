/*
 * Builds and checks the connection settings and derives from them what a host must reserve. Each
 * configuration is filled through its setters, which report a bad value and leave the old one.
 * CopyConnectionConfig then corrects the interval and stores the checksum and longest timer with
 * the copy. ValidateTopology tests the configurations together against the global limits, while
 * ComputeTopologyLayout only adds up sizes and reports nothing.
 */
#include "modules/network/transport/net_config.h"

#include <algorithm>

#include "core/hash/crc32.h"
#include "core/log/report.h"
#include "core/text/format_string.h"
#include "modules/network/transport/net_channel_kind.h"

namespace {

// Bytes are fed high one first, so the checksum does not depend on the host's byte order: 0x0102
// goes in as 01, 02.
uint32_t FeedBigEndian16(uint32_t crc, uint16_t value)
{
    const uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    return Crc32::Update(crc, bytes, sizeof(bytes));
}

uint32_t FeedBigEndian32(uint32_t crc, uint32_t value)
{
    const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                              static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    return Crc32::Update(crc, bytes, sizeof(bytes));
}

// The interval a copy would keep: 0 is not a usable timer granularity.
uint32_t EffectiveMinUpdateInterval(const NetConnectionConfig& config)
{
    return config.minUpdateInterval == 0 ? NetConnectionConfig::DefaultMinUpdateInterval : config.minUpdateInterval;
}

// The interval is a parameter so that a caller can pass the corrected one. It is added on top of
// the longest timer: 2000 ms with an interval of 10 gives 2010.
uint32_t LongestTimerWith(const NetConnectionConfig& config, uint32_t minUpdateInterval)
{
    const uint32_t timers[] = {config.resendTimeoutMax,       config.disconnectTimeout,   config.connectInterval,
                               config.pingInterval,           config.reducedPingInterval, config.relayConnectInterval,
                               config.relayKeepAliveInterval, config.quickResendDelay};
    return *std::max_element(std::begin(timers), std::end(timers)) + minUpdateInterval;
}

}  // namespace

bool NetConnectionConfig::SetPacketSize(uint16_t value)
{
    // Only the lower bound is checked here; the upper one depends on the global configuration and
    // is left to ValidateTopology.
    if (value < MinPacketSize) {
        ReportAt(FormatString("Packet size %u is below the minimum of %u bytes", value, MinPacketSize).c_str(),
                 ReportMode::Error);
        return false;
    }
    packetSize = value;
    return true;
}

bool NetConnectionConfig::HasReliableKind() const
{
    for (uint32_t i = 0; i < channelCount; ++i) {
        // The range test guards the table lookup; a kind outside the table counts as not reliable.
        if (channelKinds[i] < NetChannelKindCount && (NetChannelKindTable[channelKinds[i]].flags & NetChannelFlag::Reliable))
            return true;
    }
    return false;
}

void NetConnectionConfig::SetUse64BitAcks(bool flag)
{
    // The choice is stored even without a reliable channel, so that AddChannel can apply it later.
    // Either order of calls gives mode 2 for 64-bit acknowledgements and 1 otherwise.
    use64BitAcks = flag ? 1 : 0;
    if (HasReliableKind())
        ackMode = flag ? 2 : 1;
}

uint8_t NetConnectionConfig::AddChannel(uint8_t kind)
{
    if (channelCount >= MaxChannels) {
        ReportAt(FormatString("Too many channels: a connection holds at most %u", MaxChannels).c_str(), ReportMode::Error);
        // 0 is also the id of the first channel, so the return value alone does not show that the
        // list was full.
        return 0;
    }
    const uint8_t id = channelCount;
    channelKinds[id] = kind;
    ++channelCount;
    if (LookUpChannelKind(kind).flags & NetChannelFlag::Reliable)
        ackMode = use64BitAcks ? 2 : 1;
    return id;
}

uint8_t NetConnectionConfig::GetChannel(uint32_t index) const
{
    if (index >= channelCount) {
        ReportAt(FormatString("Channel index %u is out of range (%u channels)", index, channelCount).c_str(),
                 ReportMode::Error);
        return 0;
    }
    return channelKinds[index];
}

// The order and width of the fields fed here define the value; changing either changes the
// checksum. Only the channels in use are included. The minimum update interval is left out, so
// correcting it in a copy does not alter the result.
uint32_t NetConnectionConfig::Checksum() const
{
    uint32_t crc = Crc32::Start;
    crc = Crc32::Update(crc, channelKinds.data(), channelCount);
    crc = FeedBigEndian16(crc, packetSize);
    crc = FeedBigEndian16(crc, fragmentSize);
    for (uint32_t timer : {resendTimeoutMax, disconnectTimeout, connectInterval, pingInterval, reducedPingInterval,
                           relayConnectInterval, relayKeepAliveInterval, quickResendDelay})
        crc = FeedBigEndian32(crc, timer);
    const uint8_t tail[3] = {static_cast<uint8_t>(ackMode), use64BitAcks, extraFlag};
    crc = Crc32::Update(crc, tail, sizeof(tail));
    return Crc32::Finish(crc);
}

uint32_t NetConnectionConfig::LongestTimer() const
{
    return LongestTimerWith(*this, minUpdateInterval);
}

NetConnectionConfigCopy CopyConnectionConfig(const NetConnectionConfig& config)
{
    NetConnectionConfigCopy copy;
    copy.config = config;
    if (config.minUpdateInterval == 0) {
        ReportAt(FormatString("A minimum update interval of 0 ms is not usable; %u ms is used",
                              NetConnectionConfig::DefaultMinUpdateInterval)
                     .c_str(),
                 ReportMode::Error);
        copy.config.minUpdateInterval = NetConnectionConfig::DefaultMinUpdateInterval;
    }
    // Both values are taken from the copy after the correction, because the longest timer includes
    // the minimum update interval.
    copy.checksum = copy.config.Checksum();
    copy.longestTimer = copy.config.LongestTimer();
    return copy;
}

uint32_t NetTopology::AddSpecialConfig(const NetConnectionConfig& config)
{
    if (specialConfigs.size() >= MaxSpecialConfigs) {
        ReportAt(FormatString("Too many special connection configurations: at most %u", MaxSpecialConfigs).c_str(),
                 ReportMode::Error);
        return static_cast<uint32_t>(specialConfigs.size());
    }
    specialConfigs.push_back(config);
    // The result counts from 1: the first special configuration gives 1. When the list is full,
    // the unchanged size is returned, which is the number of the last one accepted.
    return static_cast<uint32_t>(specialConfigs.size());
}

bool ValidateTopology(const NetTopology& topology, const NetGlobalConfig& global)
{
    // Checking goes on after a failure, so one call reports each problem it finds.
    bool valid = true;
    auto check = [&](const NetConnectionConfig& config, int64_t index) {
        if (config.packetSize > global.maxPacketSize) {
            ReportAt(FormatString("Connection configuration %lld: packet size %u exceeds the transport's limit of %u",
                                  static_cast<long long>(index), config.packetSize, global.maxPacketSize)
                         .c_str(),
                     ReportMode::Error);
            valid = false;
        }
    };
    // The default configuration is index -1 in the report; the special ones count from 0.
    check(topology.defaultConfig, -1);
    for (size_t i = 0; i < topology.specialConfigs.size(); ++i)
        check(topology.specialConfigs[i], static_cast<int64_t>(i));
    // The sum is made in 64 bits so that it cannot wrap before the range test. The largest
    // accepted total, 65534, becomes 65535 slots with the extra one in ComputeTopologyLayout.
    const uint64_t connections = uint64_t{topology.defaultConnections} + topology.specialConfigs.size();
    if (connections == 0 || connections >= 65535) {
        ReportAt(FormatString("A host needs 1 to 65534 connections; the topology has %llu",
                              static_cast<unsigned long long>(connections))
                     .c_str(),
                 ReportMode::Error);
        valid = false;
    }
    return valid;
}

NetTopologyLayout ComputeTopologyLayout(const NetTopology& topology)
{
    NetTopologyLayout layout;
    // One slot is added beyond the connections, and it gets the default configuration's channels
    // below. With 10 default connections of 2 channels and one special connection of 3, there are
    // 12 slots and 11 * 2 + 3 = 25 channels.
    layout.slotCount = topology.defaultConnections + static_cast<uint32_t>(topology.specialConfigs.size()) + 1;
    auto include = [&layout](const NetConnectionConfig& config) {
        const uint32_t interval = EffectiveMinUpdateInterval(config);
        layout.maxPacketSize = std::max(layout.maxPacketSize, config.packetSize);
        // A granularity of 0 means none has been taken yet. After that the smallest interval wins:
        // 10 and 5 give 5.
        layout.tickGranularity = layout.tickGranularity == 0 ? interval : std::min(layout.tickGranularity, interval);
        layout.timerSpan = std::max(layout.timerSpan, LongestTimerWith(config, interval));
    };
    include(topology.defaultConfig);
    layout.channelTotal = (uint32_t{topology.defaultConnections} + 1) * topology.defaultConfig.channelCount;
    for (const NetConnectionConfig& config : topology.specialConfigs) {
        include(config);
        layout.channelTotal += config.channelCount;
    }
    return layout;
}
