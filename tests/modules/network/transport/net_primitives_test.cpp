// The transport's queue, pool, timer wheel, clock and random source.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "modules/network/transport/net_clock.h"
#include "modules/network/transport/net_pool.h"
#include "modules/network/transport/net_queue.h"
#include "modules/network/transport/net_random.h"
#include "modules/network/transport/net_timer_wheel.h"
#include "tests/support/report_capture.h"

// Checks the transport's building blocks one at a time, with neither a host nor a socket behind
// them. Two of the tests start a second thread, so that a queue or pool is used from both of its
// sides. The wheel tests pass time in as plain numbers and let Run report into a Fired record,
// which keeps the firing order for comparison. The clock test swaps the clock source for a
// variable and has to put it back before it ends.
TEST(NetRandom, SameSeedSameSequence)
{
    NetRandom random(1700000000u);
    EXPECT_EQ(random.Next(), 0x2F11A868u);
    EXPECT_EQ(random.Next(), 0xEA6B0F96u);
    EXPECT_EQ(random.Next(), 0xA7EA3C5Fu);
    // A new generator with the same seed starts at the first value again, although the one above
    // has already moved on by three.
    NetRandom again(1700000000u);
    EXPECT_EQ(again.Next(), 0x2F11A868u);
}

TEST(NetQueue, DeliversInOrderAndRecyclesPassedNodes)
{
    NetQueue queue(2);
    // Just the addresses serve as distinct payloads; the integers are never set or read. Round 2
    // with i = 199 uses element 599, the last.
    int values[600];
    void* payload = nullptr;
    EXPECT_FALSE(queue.Pop(payload));
    // Rounds far longer than the reserve: passed nodes carry the later rounds.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 200; ++i)
            ASSERT_TRUE(queue.Push(&values[round * 200 + i]));
        EXPECT_EQ(queue.Count(), 200);
        for (int i = 0; i < 200; ++i) {
            ASSERT_TRUE(queue.Pop(payload));
            EXPECT_EQ(payload, &values[round * 200 + i]);
        }
        EXPECT_FALSE(queue.Pop(payload));
        EXPECT_EQ(queue.Count(), 0);
    }
}

TEST(NetQueue, CarriesEveryPayloadAcrossTwoThreads)
{
    NetQueue queue(16);
    constexpr uintptr_t Total = 200000;
    std::thread producer([&queue] {
        // Payloads start at 1 so that none is a null pointer. A refused push is tried again with
        // the same value, so the consumer may expect a sequence without gaps.
        for (uintptr_t i = 1; i <= Total; ++i)
            while (!queue.Push(reinterpret_cast<void*>(i))) {
            }
    });
    uintptr_t expected = 1;
    while (expected <= Total) {
        void* payload = nullptr;
        if (queue.Pop(payload)) {
            ASSERT_EQ(reinterpret_cast<uintptr_t>(payload), expected);
            ++expected;
        }
    }
    producer.join();
}

TEST(NetPool, RecordsReleasedOnTheOtherThreadComeBackThroughTheFreeQueue)
{
    NetPool pool(sizeof(NetPacketBuffer) + 64, 4);
    NetPacketBuffer* buffer = pool.AcquireCounted(64);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->references.load(), 1);
    EXPECT_EQ(buffer->capacity, 64u);
    // The count is now 2, so the first release on the other thread must leave the buffer alive and
    // the second one returns it.
    buffer->AddReference();
    std::thread other([buffer] {
        buffer->Release(NetPoolSide::Other);
        buffer->Release(NetPoolSide::Other);
    });
    // Joining before the next acquire makes sure both releases are done, so the result doesn't
    // depend on thread timing.
    other.join();
    // The block pool would hand out a fresh element; the free queue gives this one back.
    NetPacketBuffer* again = pool.AcquireCounted(32);
    EXPECT_EQ(again, buffer);
    EXPECT_EQ(again->references.load(), 1);
    EXPECT_EQ(again->usedLength, 0);
    again->Release(NetPoolSide::Owner);
}

TEST(NetPool, AcquireWithLimitWaitsWhileMoreThanTheLimitIsPosted)
{
    NetPool pool(sizeof(NetMessage), 2);
    // The limit is 2 and is compared with the records already posted: the three acquires see 0, 1
    // and 2, none above the limit. The next one sees 3 and gets null.
    for (int i = 0; i < 3; ++i) {
        void* record = pool.AcquireWithLimit();
        ASSERT_NE(record, nullptr) << i;
        ASSERT_TRUE(pool.Post(record));
    }
    EXPECT_EQ(pool.Queued(), 3);
    EXPECT_EQ(pool.AcquireWithLimit(), nullptr);
    EXPECT_NE(pool.Acquire(), nullptr) << "the limit binds only acquires that ask for it";
    void* taken = nullptr;
    ASSERT_TRUE(pool.TakePosted(taken));
    pool.Release(taken, NetPoolSide::Other);
    EXPECT_EQ(pool.Queued(), 2);
    EXPECT_NE(pool.AcquireWithLimit(), nullptr);
}

namespace {

struct Fired {
    std::vector<std::pair<NetTimerList, NetTimerEntry*>> entries;
    // Static, so it can be passed as a plain function pointer; the context argument carries the
    // Fired object to fill.
    static void Record(void* context, NetTimerList list, NetTimerEntry* entry)
    {
        static_cast<Fired*>(context)->entries.emplace_back(list, entry);
    }
};

}  // namespace

TEST(NetTimerWheel, RefusesADoubleScheduleAndWrapsLongDelays)
{
    ReportCapture reports;
    // The count follows from 100 / 10 + 1: one bucket per step of the longest delay, plus the
    // current one.
    NetTimerWheel wheel(10, 100, 5000);  // 11 buckets
    ASSERT_EQ(wheel.BucketCount(), 11u);
    NetTimerEntry entry;
    EXPECT_TRUE(wheel.Schedule(entry, NetTimerList::Update, 30, 5000));
    EXPECT_EQ(entry.due, 5030u);
    EXPECT_EQ(wheel.BucketOf(entry), 3);
    EXPECT_FALSE(wheel.Schedule(entry, NetTimerList::Update, 50, 5000));
    EXPECT_EQ(entry.due, 5030u) << "the first due time holds";
    EXPECT_EQ(wheel.BucketOf(entry), 3);
    EXPECT_EQ(reports.CountContaining({"already"}), 1u);

    NetTimerEntry far;
    // False doesn't mean unscheduled here, unlike the double schedule above: the entry is still
    // placed, as far ahead as the wheel reaches, (0 + 10) % 11 = 10.
    EXPECT_FALSE(wheel.Schedule(far, NetTimerList::Resend, 500, 5000));
    EXPECT_EQ(wheel.BucketOf(far), 10) << "the bucket just behind the current one";
    EXPECT_EQ(reports.CountContaining({"500 ms"}), 1u);

    NetTimerEntry soon;
    EXPECT_TRUE(wheel.Schedule(soon, NetTimerList::Connect, 0, 5000));
    EXPECT_EQ(wheel.BucketOf(soon), 1) << "at least one bucket ahead";
}

TEST(NetTimerWheel, ALateRunCatchesUpBucketByBucket)
{
    NetTimerWheel wheel(10, 100, 1000);
    NetTimerEntry update;
    NetTimerEntry resend;
    NetTimerEntry connect;
    wheel.Schedule(update, NetTimerList::Update, 20, 1000);
    wheel.Schedule(resend, NetTimerList::Resend, 20, 1000);
    wheel.Schedule(connect, NetTimerList::Connect, 40, 1000);
    Fired fired;
    EXPECT_EQ(wheel.Run(1000, &Fired::Record, &fired), 0u) << "not after the first due time";
    // 45 ms late: buckets 0 to 4 are each processed once.
    EXPECT_EQ(wheel.Run(1045, &Fired::Record, &fired), 5u);
    ASSERT_EQ(fired.entries.size(), 3u);
    EXPECT_EQ(fired.entries[0].second, &update) << "connect, update, then resend within a bucket";
    EXPECT_EQ(fired.entries[1].second, &resend);
    // Connect comes last despite its rank within a bucket, because 40 ms puts it in bucket 4 and
    // the other two are in bucket 2.
    EXPECT_EQ(fired.entries[2].second, &connect);
    EXPECT_FALSE(update.IsScheduled());
    EXPECT_EQ(wheel.CurrentBucket(), 5u);
    EXPECT_EQ(wheel.NextDue(), 1050u);
}

namespace {

uint32_t fakeNow = 0;
uint32_t FakeClock()
{
    return fakeNow;
}

}  // namespace

TEST(NetClock, ComparisonsAndTheWheelHoldAcrossTheWrap)
{
    fakeNow = 0xFFFFFFF0u;
    SetNetClockSource(&FakeClock);
    EXPECT_EQ(NetNowMs(), 0xFFFFFFF0u);
    EXPECT_TRUE(NetTimeAfter(0x00000005u, 0xFFFFFFF0u));
    EXPECT_FALSE(NetTimeAfter(0xFFFFFFF0u, 0x00000005u));
    EXPECT_FALSE(NetTimeAfter(0xFFFFFFF0u, 0xFFFFFFF0u));

    NetTimerWheel wheel(10, 100, NetNowMs());
    NetTimerEntry entry;
    wheel.Schedule(entry, NetTimerList::Update, 20, NetNowMs());
    // 0xFFFFFFF0 + 20 overflows 32 bits and leaves 4.
    EXPECT_EQ(entry.due, 0x00000004u);
    Fired fired;
    fakeNow = 0x00000008u;  // 24 ms later, past the wrap
    // The buckets due at 0xFFFFFFF0, 0xFFFFFFFA and 0x00000004 all lie before 8, and the entry
    // sits in the third.
    EXPECT_EQ(wheel.Run(NetNowMs(), &Fired::Record, &fired), 3u);
    EXPECT_EQ(fired.entries.size(), 1u);
    SetNetClockSource(nullptr);
    EXPECT_NE(NetNowMs(), 0x00000008u);
}
