/*
 * Checks the receiving and sending sides of sequenced delivery by calling the windows directly,
 * with no socket. NetReceiveWindow gives a verdict on each incoming sequence and keeps a mask of
 * what came, while NetSendWindow holds messages until ProcessAck() is given that same kind of
 * pair, a newest sequence and a mask. Bit k of a mask stands for newest minus k. Sequences are 16
 * bits wide and start at 1, so both halves are also run across the wrap from 65535 to 0.
 */
#include "modules/network/transport/net_reliable_windows.h"

#include <gtest/gtest.h>

#include <vector>

#include "modules/network/transport/net_pool.h"
#include "tests/support/report_capture.h"

namespace {

// One row of the table: the window is brought into a state by committing `before`, then `sequence`
// is judged against it.
struct AcceptCase {
    const char* name;
    uint32_t window;
    std::vector<uint16_t> before;  // committed first, each must be accepted
    uint16_t sequence;
    NetReliableVerdict verdict;
};

}  // namespace

TEST(NetReceiveWindow, Table)
{
    using V = NetReliableVerdict;
    const AcceptCase cases[] = {
        {"first message", 32, {}, 1, V::Accepted},
        {"a whole window ahead at the start", 32, {}, 32, V::Accepted},
        {"one past the window", 32, {}, 33, V::TooFarAhead},
        {"64-bit window reaches further", 64, {}, 64, V::Accepted},
        {"64-bit window, one past", 64, {}, 65, V::TooFarAhead},
        {"duplicate of the newest", 32, {1, 2}, 2, V::Duplicate},
        {"duplicate of an older one", 32, {1, 2, 3}, 1, V::Duplicate},
        {"a skipped one arrives late", 32, {1, 3}, 2, V::Accepted},
        {"31 behind is still in the window", 32, {1, 32}, 1, V::Duplicate},
        {"32 behind is too old", 32, {32}, 0, V::TooOld},
        {"after a full jump the skipped ones are owed", 32, {32}, 33, V::Gap},
        {"ahead while an old one is owed", 32, {1, 3, 33}, 35, V::Gap},
        {"ahead once the owed one came", 32, {1, 3, 33, 2}, 35, V::Accepted},
    };
    for (const AcceptCase& test : cases) {
        SCOPED_TRACE(test.name);
        ReportCapture reports;
        NetReceiveWindow window(test.window);
        for (uint16_t sequence : test.before)
            ASSERT_EQ(window.Accept(sequence, true), V::Accepted) << sequence;
        // The check must come before the commit. A committed sequence would be seen as a Duplicate
        // the second time, while a check leaves the verdict unchanged for the call below.
        EXPECT_EQ(window.Accept(test.sequence, false), test.verdict) << "check only";
        EXPECT_EQ(window.Accept(test.sequence, true), test.verdict);
    }
}

TEST(NetReceiveWindow, CommitsMoveTheMaskAndCheckOnlyLeavesIt)
{
    NetReceiveWindow window(32);
    EXPECT_EQ(window.Accept(1, false), NetReliableVerdict::Accepted);
    EXPECT_EQ(window.Newest(), 0u);
    EXPECT_EQ(window.AckOwed(), 3u);
    EXPECT_EQ(window.Accept(3, true), NetReliableVerdict::Accepted);
    EXPECT_EQ(window.Newest(), 3u);
    // With 3 as the newest, bit 0 is 3, and bits 1 and 2 (sequences 2 and 1) are clear, giving the
    // low byte 0xF9. The higher bits, for 0 and before, start out set, so nothing from before the
    // start counts as missing.
    EXPECT_EQ(window.Mask(), 0xFFFFFFF9ull) << "bits for 3 and the start, not 1 or 2";

    // Across the 16-bit wrap, in steps within the window.
    NetReceiveWindow wrapping(64);
    uint16_t sequence = 0;
    // 70000 / 60 gives 1166 rounds, so 69960 sequences are committed in order and the last one is
    // 69960 - 65536 = 4424.
    for (uint32_t i = 0; i < 70000 / 60; ++i) {
        for (uint32_t j = 0; j < 60; ++j)
            ASSERT_EQ(wrapping.Accept(static_cast<uint16_t>(sequence + j + 1), true), NetReliableVerdict::Accepted);
        sequence = static_cast<uint16_t>(sequence + 60);
    }
    EXPECT_EQ(wrapping.Newest(), sequence);
    EXPECT_EQ(wrapping.Mask(), ~0ull);
    EXPECT_EQ(wrapping.Accept(sequence, true), NetReliableVerdict::Duplicate);
}

namespace {

// Collects what ProcessAck() hands to its two callbacks, in call order. The lists grow over
// several calls until a test clears them.
struct AckLog {
    std::vector<NetMessage*> acked;
    std::vector<NetMessage*> retired;
    bool Process(NetSendWindow& window, uint16_t newest, uint64_t mask)
    {
        return window.ProcessAck(
            newest, mask, [&](NetMessage* message) { acked.push_back(message); },
            [&](NetMessage* message) { retired.push_back(message); });
    }
};

}  // namespace

TEST(NetSendWindow, AFullWindowWaitsForAnAcknowledgementOfItsOldest)
{
    NetMessage messages[33] = {};
    NetSendWindow window(32);
    for (uint32_t i = 0; i < 32; ++i) {
        EXPECT_EQ(window.NextSequence(), i + 1);
        ASSERT_TRUE(window.Push(&messages[i]));
    }
    EXPECT_TRUE(window.Full());
    EXPECT_FALSE(window.Push(&messages[32])) << "the 33rd waits";

    // 2 and 3 acknowledged: nothing retires while 1 is owed.
    AckLog log;
    // Mask 0b11 with newest 3 names 3 (bit 0) and 2 (bit 1), so the callback order is newest
    // first.
    EXPECT_TRUE(log.Process(window, 3, 0b11));
    EXPECT_EQ(log.acked, (std::vector<NetMessage*>{&messages[2], &messages[1]}));
    EXPECT_TRUE(log.retired.empty());
    EXPECT_TRUE(window.Full());

    // 1 now: all three retire, oldest first; repeated bits are not acknowledged again.
    EXPECT_TRUE(log.Process(window, 3, 0b111));
    EXPECT_EQ(log.acked.size(), 3u);
    EXPECT_EQ(log.retired, (std::vector<NetMessage*>{&messages[0], &messages[1], &messages[2]}));
    EXPECT_EQ(window.InFlight(), 29u);
    // The refused push used up no sequence, so the 33rd message still gets 33.
    EXPECT_EQ(window.NextSequence(), 33u);
    EXPECT_TRUE(window.Push(&messages[32]));
}

TEST(NetSendWindow, StaleAcknowledgementsAndTheSixteenBitWrap)
{
    NetMessage messages[64] = {};
    NetSendWindow window(64);
    AckLog log;
    // Run the counter up to just below the wrap, each message acknowledged at once.
    for (uint32_t i = 0; i < 65530; ++i) {
        const uint16_t sequence = window.NextSequence();
        // One message can serve for all these sequences because it retires before it is pushed
        // again.
        ASSERT_TRUE(window.Push(&messages[0]));
        ASSERT_TRUE(log.Process(window, sequence, 1));
    }
    log.acked.clear();
    log.retired.clear();
    for (uint32_t i = 0; i < 12; ++i) {
        window.NextSequence();
        ASSERT_TRUE(window.Push(&messages[i]));
    }
    // The 12 pushes take 65531 to 65535 and then 0 to 6.
    EXPECT_EQ(window.NewestSequence(), 6u) << "wrapped past 65535";

    // 513 behind the newest: stale, nothing changes. 512 behind: read, but names nothing in
    // flight.
    EXPECT_FALSE(log.Process(window, static_cast<uint16_t>(6 - 513), ~0ull));
    // 6 - 512 wraps to 65030, and 64 mask bits reach down to 64967, all below 65531, the oldest in
    // flight.
    EXPECT_TRUE(log.Process(window, static_cast<uint16_t>(6 - 512), ~0ull));
    EXPECT_TRUE(log.acked.empty());

    // The newest acknowledged across the wrap with the 64-bit mask: bit k for 6 - k.
    EXPECT_TRUE(log.Process(window, 6, (1ull << 12) - 1));
    EXPECT_EQ(log.acked.size(), 12u);
    EXPECT_EQ(log.retired.size(), 12u);
    EXPECT_EQ(log.retired.front(), &messages[0]);
    EXPECT_EQ(window.InFlight(), 0u);
}

TEST(NetSendWindow, ClearHandsBackEveryMessageInFlight)
{
    NetMessage messages[3] = {};
    NetSendWindow window(32);
    for (NetMessage& message : messages) {
        window.NextSequence();
        window.Push(&message);
    }
    AckLog log;
    // Acknowledges 2 alone. It can't retire while 1 is owed, so Clear() still finds it in flight
    // and reports it as acknowledged.
    log.Process(window, 2, 1);
    std::vector<std::pair<NetMessage*, bool>> cleared;
    window.Clear([&](NetMessage* message, bool acked) { cleared.push_back({message, acked}); });
    EXPECT_EQ(cleared, (std::vector<std::pair<NetMessage*, bool>>{
                           {&messages[0], false}, {&messages[1], true}, {&messages[2], false}}));
    EXPECT_EQ(window.InFlight(), 0u);
}
