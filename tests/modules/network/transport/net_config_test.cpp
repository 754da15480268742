/*
 * Pins the rules of connection configurations and topologies to exact numbers: size and count
 * limits, the acknowledgement mode, header sizes, the checksum, and the values worked out from a
 * set of configurations. Tests of refused input look at the state left behind and at the reports
 * captured, as a return value alone may not show the refusal. The captures are created ahead of
 * the calls whose reports they count.
 */
#include "modules/network/transport/net_config.h"

#include <gtest/gtest.h>

#include "modules/network/transport/net_channel_kind.h"
#include "tests/support/report_capture.h"

namespace {

constexpr uint8_t Kind(NetChannelKindId id)
{
    return static_cast<uint8_t>(id);
}

}  // namespace

TEST(NetConfig, PacketSizeBelowTheMinimumIsRefusedAndKept)
{
    ReportCapture reports;
    NetConnectionConfig config;
    EXPECT_FALSE(config.SetPacketSize(27));
    EXPECT_EQ(config.packetSize, 1500);
    EXPECT_EQ(reports.CountContaining({"27", "28"}), 1u);
    EXPECT_TRUE(config.SetPacketSize(28));
    EXPECT_EQ(config.packetSize, 28);
}

TEST(NetConfig, HoldsAtMost254ChannelsWithIdsInOrder)
{
    ReportCapture reports;
    NetConnectionConfig config;
    for (uint32_t i = 0; i < 254; ++i)
        ASSERT_EQ(config.AddChannel(Kind(NetChannelKindId::Unreliable)), i);
    EXPECT_EQ(reports.Count(), 0u);
    // The refused call returns 0, which is also the id of the first channel, so the result can't
    // reveal the failure. The channel count and the report do.
    EXPECT_EQ(config.AddChannel(Kind(NetChannelKindId::Reliable)), 0);
    EXPECT_EQ(config.ChannelCount(), 254);
    EXPECT_EQ(reports.CountContaining({"254"}), 1u);
    // The refused reliable kind left the acknowledgement mode alone.
    EXPECT_EQ(config.ackMode, 0u);
    // The last valid id is 253, so 254 is one past the end and gives the fallback 0 with a report.
    EXPECT_EQ(config.GetChannel(254), 0);
    EXPECT_EQ(reports.CountContaining({"254", "out of range"}), 1u);
}

TEST(NetConfig, AckModeFollowsReliableKindsAndThe64BitFlag)
{
    NetConnectionConfig config;
    // The flag is remembered while the mode stays 0. It takes effect when the first reliable kind
    // is added, so the order of the two calls doesn't matter.
    config.SetUse64BitAcks(true);
    EXPECT_EQ(config.ackMode, 0u) << "no reliable kind yet";
    config.AddChannel(Kind(NetChannelKindId::Unreliable));
    EXPECT_EQ(config.ackMode, 0u);
    config.AddChannel(Kind(NetChannelKindId::ReliableSequenced));
    EXPECT_EQ(config.ackMode, 2u);
    config.SetUse64BitAcks(false);
    EXPECT_EQ(config.ackMode, 1u);
}

// Works out each header from the flags: 3 bytes for all, 2 more if reliable, then 3 if fragmented
// or else 1 if sequenced or a state update. Reliable and fragmented gives 8, reliable and
// sequenced gives 6.
TEST(NetConfig, KindTableFollowsTheHeaderRuleAndRefusesUnknownKinds)
{
    for (uint32_t kind = 0; kind < NetChannelKindCount; ++kind) {
        const NetChannelKind& entry = NetChannelKindTable[kind];
        uint32_t expected = 3;
        if (entry.flags & NetChannelFlag::Reliable)
            expected += 2;
        if (entry.flags & NetChannelFlag::Fragmented)
            expected += 3;
        else if (entry.flags & (NetChannelFlag::Sequenced | NetChannelFlag::StateUpdate))
            expected += 1;
        EXPECT_EQ(entry.headerSize, expected) << "kind " << kind;
        // Compares each pair once; no two kinds may have the same set of flags.
        for (uint32_t other = 0; other < kind; ++other)
            EXPECT_NE(NetChannelKindTable[other].flags, entry.flags) << "kinds " << other << " and " << kind;
    }
    ReportCapture reports;
    // Both numbers lie past the table's end and fall back to its first entry, with one report
    // each.
    EXPECT_EQ(&LookUpChannelKind(9), &NetChannelKindTable[0]);
    EXPECT_EQ(&LookUpChannelKind(200), &NetChannelKindTable[0]);
    EXPECT_EQ(reports.CountContaining({"out of range"}), 2u);
}

TEST(NetConfig, ChecksumCoversWhatPeersMustShare)
{
    NetConnectionConfig plain;
    // Fixed values catch a change in what enters the checksum or in how it is computed, which
    // comparing two fresh objects would miss.
    EXPECT_EQ(plain.Checksum(), 0xDB7956ADu);
    NetConnectionConfig flagged;
    flagged.extraFlag = 1;
    EXPECT_EQ(flagged.Checksum(), 0xAC7E663Bu);

    NetConnectionConfig a;
    NetConnectionConfig b;
    a.AddChannel(Kind(NetChannelKindId::Reliable));
    b.AddChannel(Kind(NetChannelKindId::Reliable));
    b.ackDelay = 99;
    b.minUpdateInterval = 40;
    b.lossThreshold = 1;
    b.maxSendQueue = 7;
    EXPECT_EQ(a.Checksum(), b.Checksum()) << "local tuning does not enter the checksum";
    NetConnectionConfig c;
    c.AddChannel(Kind(NetChannelKindId::QuickResend));
    EXPECT_NE(a.Checksum(), c.Checksum());
    NetConnectionConfig d = a;
    d.pingInterval = 501;
    EXPECT_NE(a.Checksum(), d.Checksum());
}

TEST(NetConfig, CopyReplacesAZeroUpdateIntervalAndDerivesTheLongestTimer)
{
    ReportCapture reports;
    NetConnectionConfig config;
    config.minUpdateInterval = 0;
    config.relayKeepAliveInterval = 7000;
    const NetConnectionConfigCopy copy = CopyConnectionConfig(config);
    EXPECT_EQ(copy.config.minUpdateInterval, 10u);
    EXPECT_EQ(reports.CountContaining({"0 ms"}), 1u);
    // The longest interval, 7000, plus the corrected update interval of 10. The zero has to be
    // replaced before this sum is made.
    EXPECT_EQ(copy.longestTimer, 7010u);
    EXPECT_EQ(copy.checksum, copy.config.Checksum());
}

TEST(NetTopology, DerivesSlotsAndLimitsFromItsConfigurations)
{
    NetConnectionConfig base;
    base.AddChannel(Kind(NetChannelKindId::Unreliable));
    base.AddChannel(Kind(NetChannelKindId::Reliable));
    NetTopology topology(base, 4);
    NetConnectionConfig fast;
    fast.minUpdateInterval = 5;
    fast.packetSize = 1200;
    fast.AddChannel(Kind(NetChannelKindId::StateUpdate));
    NetConnectionConfig large;
    large.packetSize = 1800;
    large.disconnectTimeout = 9000;
    EXPECT_EQ(topology.AddSpecialConfig(fast), 1u);
    EXPECT_EQ(topology.AddSpecialConfig(large), 2u);

    const NetTopologyLayout layout = ComputeTopologyLayout(topology);
    // Four default connections, two special ones and one more place.
    EXPECT_EQ(layout.slotCount, 7u);
    EXPECT_EQ(layout.maxPacketSize, 1800);
    // The smallest update interval among the configurations, set by fast. The packet size above
    // takes the largest instead.
    EXPECT_EQ(layout.tickGranularity, 5u);
    // The 9000 ms disconnect timeout of large plus its update interval of 10.
    EXPECT_EQ(layout.timerSpan, 9010u);
    // The base's two channels count for its four connections and one extra place, which makes 10.
    // Then fast adds one and large none, for a total of 11.
    EXPECT_EQ(layout.channelTotal, (4u + 1u) * 2u + 1u + 0u);
}

TEST(NetTopology, ValidationRefusesOversizedPacketsAndBadConnectionCounts)
{
    ReportCapture reports;
    const NetGlobalConfig global;
    NetConnectionConfig config;
    NetTopology fits(config, 2);
    EXPECT_TRUE(ValidateTopology(fits, global));

    NetConnectionConfig large;
    large.packetSize = 2001;
    NetTopology oversized(config, 2);
    oversized.AddSpecialConfig(large);
    EXPECT_FALSE(ValidateTopology(oversized, global));
    // The report numbers special configurations from 0, while AddSpecialConfig returns 1 for the
    // first.
    EXPECT_EQ(reports.CountContaining({"configuration 0", "2001", "2000"}), 1u);

    // Zero and 65535 lie just outside the two ends of the permitted range.
    NetTopology none(config, 0);
    EXPECT_FALSE(ValidateTopology(none, global));
    NetTopology tooMany(config, 65535);
    EXPECT_FALSE(ValidateTopology(tooMany, global));
    EXPECT_EQ(reports.CountContaining({"1 to 65534"}), 2u);
}
