/*
 * Checks the bookkeeping of a single connection with no sockets and no clock: times and sequence
 * numbers are passed in as plain values, and the results are read from the object's own fields.
 * Packet numbers go through the tracker, whose gaps feed the loss counters from which the rates
 * are computed. Round-trip samples set the clock offset, and reported loss stretches or shrinks
 * the send interval. Much of the state carries over between calls, so within a test the order of
 * the steps is part of the case.
 */
#include "modules/network/transport/net_connection.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One run of the tracker. gap is how many numbers the judged packet skipped, and tracked is how
// many it adds to the count, the skipped ones included: from 100 to 104 the gap is 3 and 4 are
// tracked.
struct TrackCase {
    const char* name;
    uint16_t start;
    std::vector<uint16_t> feeds;  // the last one is judged
    bool duplicate;
    uint32_t gap;
    uint32_t tracked;
    uint16_t newestAfter;
};

}  // namespace

TEST(NetPacketTracker, Table)
{
    const TrackCase cases[] = {
        {"duplicate of the newest", 100, {100}, true, 0, 0, 100},
        {"next packet", 100, {101}, false, 0, 1, 101},
        {"gap of three", 100, {104}, false, 3, 4, 104},
        {"32 ahead is still in the window", 100, {132}, false, 31, 32, 132},
        {"5 older with its bit clear is accepted", 100, {110, 105}, false, 0, 1, 110},
        {"5 older with its bit set is a duplicate", 100, {105, 100}, true, 0, 0, 105},
        {"an old packet beyond the window is accepted", 100, {68}, false, 0, 1, 100},
        {"wrap at 16 bits", 65534, {1}, false, 2, 3, 1},
        {"far ahead: accepted, not counted, not advanced", 100, {140}, false, 0, 0, 100},
        {"two far jumps still do not move it", 100, {140, 141}, false, 0, 0, 100},
        {"the third far jump in a row restarts the tracker", 100, {140, 141, 142}, false, 0, 1, 142},
        {"after a restart the packets before it are late, not duplicates", 100, {140, 141, 142, 141}, false, 0, 1,
         142},
        {"an ordinary packet between jumps ends the run", 100, {140, 101, 141, 142}, false, 0, 0, 101},
    };
    for (const TrackCase& test : cases) {
        SCOPED_TRACE(test.name);
        NetPacketTracker tracker;
        tracker.Start(test.start);
        NetTrackResult result;
        for (uint16_t sequence : test.feeds)
            result = tracker.Track(sequence);
        EXPECT_EQ(result.duplicate, test.duplicate);
        EXPECT_EQ(result.gap, test.gap);
        EXPECT_EQ(result.tracked, test.tracked);
        EXPECT_EQ(tracker.newest, test.newestAfter);
    }
}

TEST(NetPacketTracker, DisabledTracksNothingAndFarJumpsNeverWrapTheLossCounters)
{
    NetConnection connection;
    // A tracker that was never started calls nothing a duplicate and counts nothing.
    EXPECT_FALSE(connection.TrackPacket(7));
    EXPECT_EQ(connection.packetsTracked, 0u);

    connection.packetTracker.Start(1000);
    // 2000, 3000 and 4000 make a run of three, and the third restarts the tracker there. 5000 and
    // 6000 begin a new run that is still one short, so newest stays at 4000.
    for (uint16_t jump : {2000, 3000, 4000, 5000, 6000})
        EXPECT_FALSE(connection.TrackPacket(jump));
    EXPECT_EQ(connection.packetsLost, 0u);
    EXPECT_EQ(connection.lostTotal, 0u);
    EXPECT_EQ(connection.packetTracker.newest, 4000u) << "restarted at the third jump of the run";
    EXPECT_TRUE(connection.TrackPacket(4000));
    // 4001 and 4002 are missing, the first real loss counted; the jumps before added none.
    EXPECT_FALSE(connection.TrackPacket(4003));
    EXPECT_EQ(connection.lostTotal, 2u);
}

TEST(NetConnectionMeasurements, SmallestRoundTripSetsTheClockOffset)
{
    NetConnection connection;
    // Peer clock 5000 when it sent; our clock 960 was echoed and it came back at 1000 after
    // the peer held it 10 ms: a 30 ms sample.
    connection.SampleRoundTrip(1000, 5000, 960, 10);
    EXPECT_TRUE(connection.hasRttSample);
    EXPECT_EQ(connection.minRtt, 30u);
    EXPECT_EQ(connection.clockOffset, 1000 - 15 - 5000);
    EXPECT_EQ(connection.smoothedRtt, 3u) << "30 x 0.125, truncated";

    connection.SampleRoundTrip(2000, 7000, 1940, 0);  // 60: larger, the offset stays
    EXPECT_EQ(connection.minRtt, 30u);
    EXPECT_EQ(connection.clockOffset, 1000 - 15 - 5000);
    // The peer's latest clock and its time of arrival are stored even when the sample is too large
    // to move the offset.
    EXPECT_EQ(connection.peerClock, 7000u);
    EXPECT_EQ(connection.peerClockReceivedAt, 2000u);

    connection.SampleRoundTrip(3000, 9000, 2990, 50);  // the delay exceeds the sample: 0
    EXPECT_EQ(connection.minRtt, 0u);
    EXPECT_EQ(connection.clockOffset, 3000 - 9000);

    NetConnection fresh;
    fresh.SampleRoundTrip(500, 42, 0, 0);  // nothing echoed yet: no sample
    EXPECT_FALSE(fresh.hasRttSample);
    // The largest value stands for no sample, so whatever comes first is smaller and sets the
    // offset.
    EXPECT_EQ(fresh.minRtt, 0xFFFFFFFFu);
    EXPECT_EQ(fresh.peerClock, 42u);
}

TEST(NetConnectionMeasurements, SendIntervalGrowsOnLossAndShrinksToTheMinimum)
{
    NetConnectionConfig config;
    config.minUpdateInterval = 10;
    config.lossThreshold = 5;
    config.overflowThreshold = 5;
    config.disconnectTimeout = 100;
    NetConnection connection;
    connection.sendInterval = 10;

    // The steps run on one connection, each starting from the interval the last one left. A rate
    // equal to the threshold of 5 still counts as clean, so 15 falls to 13 and then 11, and the
    // minimum stops it at 10.
    struct Step {
        uint8_t overflow, loss;
        uint32_t interval;
    };
    const Step steps[] = {
        {0, 6, 12}, {6, 0, 15}, {0, 5, 13}, {5, 0, 11}, {0, 0, 10}, {0, 0, 10},
    };
    for (const Step& step : steps) {
        EXPECT_TRUE(connection.AdaptSendInterval(config, step.overflow, step.loss));
        EXPECT_EQ(connection.sendInterval, step.interval);
    }
    EXPECT_EQ(connection.peerLossRate, 0u);

    // Growth that truncates to no change doubles instead.
    config.minUpdateInterval = 1;
    connection.sendInterval = 1;
    // A quarter more than 1 is 1.25, cut back to 1, so without the doubling the interval could
    // never leave 1.
    EXPECT_TRUE(connection.AdaptSendInterval(config, 0, 50));
    EXPECT_EQ(connection.sendInterval, 2u);

    connection.sendInterval = 90;
    EXPECT_FALSE(connection.AdaptSendInterval(config, 0, 50)) << "112 ms is beyond the 100 ms time-out";
}

TEST(NetConnectionMeasurements, RatesFromTheCountersSinceTheLastPing)
{
    NetConnection connection;
    connection.bytesReceived = 400;
    connection.bytesDropped = 100;
    connection.packetsTracked = 100;  // not yet above 100: the loss rate keeps its value
    connection.packetsLost = 50;
    connection.lossRate = 7;
    connection.ComputeRates();
    EXPECT_EQ(connection.overflowRate, 25u);
    EXPECT_EQ(connection.bytesReceived, 0u);
    EXPECT_EQ(connection.lossRate, 7u);

    // The 50 lost packets of the first call were kept, since the rate was not yet due: 50 x 100 /
    // 101 is 49 when truncated. Only now are both counters cleared.
    connection.packetsTracked = 101;
    connection.ComputeRates();
    EXPECT_EQ(connection.overflowRate, 0u) << "nothing received since";
    EXPECT_EQ(connection.lossRate, 49u);
    EXPECT_EQ(connection.packetsTracked, 0u);
    EXPECT_EQ(connection.packetsLost, 0u);
}

TEST(NetConnectionMeasurements, ResetDrawsAnOddTokenAndKeepsTheId)
{
    NetConnectionConfig config;
    config.AddChannel(3);  // reliable: 32-bit acknowledgements
    config.maxConnectAttempts = 4;
    NetConnection connection;
    connection.connectionId = 9;
    connection.lostTotal = 5;
    connection.Reset(config, 10000);
    EXPECT_EQ(connection.connectionId, 9u);
    EXPECT_EQ(connection.lostTotal, 0u);
    EXPECT_EQ(connection.token[1] & 1, 1);
    EXPECT_EQ(connection.headerSize, 12u);
    EXPECT_EQ(connection.sendWindow.InFlight(), 0u);
    EXPECT_EQ(connection.receiveWindow.Size(), 32u);
    // The wider acknowledgements add 4 bytes to the header and double the receive window, which
    // holds one packet per bit. The second Reset has to resize what the first one set up.
    config.SetUse64BitAcks(true);
    connection.Reset(config, 10000);
    EXPECT_EQ(connection.headerSize, 16u);
    EXPECT_EQ(connection.receiveWindow.Size(), 64u);
    EXPECT_EQ(connection.connectAttemptsLeft, 4u);
    EXPECT_EQ(connection.sendInterval, config.minUpdateInterval);
    // A new connection is dated back, so it counts as having been silent already.
    EXPECT_EQ(connection.lastReceive, 10000u - NetConnectionConstants::InitialSilence);
    EXPECT_FALSE(connection.packetTracker.enabled);
}
