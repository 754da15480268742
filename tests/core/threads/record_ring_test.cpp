/*
 * Drives RecordRing through its cycle of Reserve, optional WritePayload, Commit and Read, first on
 * one thread and then with several producers and one consumer. Reserve claims space and answers
 * null when there is too little; Commit makes the record readable; Read copies out the oldest
 * record and frees its space. Small rings are used so that the full state and the wrap at the end
 * are reached quickly.
 */
#include "core/threads/record_ring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "tests/core/threads/thread_test_support.h"

TEST(RecordRing, AnEmptyRingTakesAPayloadUpToFourBytesShortOfItsSize)
{
    RecordRing ring;
    ASSERT_TRUE(ring.Construct(64));
    // Header 4 + 60 would end where the read offset stands: the ring would look empty.
    EXPECT_EQ(ring.Reserve(60), nullptr);
    EXPECT_EQ(ring.Reserve(1000), nullptr);
    // Header 4 + 56 takes 60 of the 64 bytes. The last 4 must stay unused, which is why even an
    // empty payload, needing just a header, is refused below.
    uint32_t* record = ring.Reserve(56);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(*record, 56u);
    // Nothing is readable before the commit, and the ring is now full.
    uint8_t out[64];
    EXPECT_FALSE(ring.Read(out));
    EXPECT_EQ(ring.Reserve(0), nullptr);
}

TEST(RecordRing, APayloadThatPassesTheEndReadsBackWhole)
{
    RecordRing ring;
    ASSERT_TRUE(ring.Construct(64));
    uint8_t out[64] = {};
    // Move both offsets to 40.
    const uint8_t filler[36] = {};
    ring.Commit(ring.Reserve(36), filler, 0, 36);
    ASSERT_TRUE(ring.Read(out));

    uint8_t payload[40];
    for (uint32_t i = 0; i < sizeof(payload); ++i)
        payload[i] = static_cast<uint8_t>(i + 1);
    // The header takes bytes 40 to 43 and the payload starts at 44, so its first 20 bytes reach
    // the end at 64 and the other 20 continue from 0.
    uint32_t* record = ring.Reserve(sizeof(payload));
    ASSERT_NE(record, nullptr);
    ring.WritePayload(record, payload, 0, 10);
    // The commit brings the remaining 30 bytes, starting at payload offset 10, so this second
    // piece is the one that is split at the end of the ring.
    ring.Commit(record, payload + 10, 10, sizeof(payload) - 10);
    EXPECT_EQ(ring.PeekLength(), 40);
    ASSERT_TRUE(ring.Read(out));
    EXPECT_EQ(std::memcmp(out, payload, sizeof(payload)), 0);
    EXPECT_FALSE(ring.Read(out));
}

TEST(RecordRing, CommitsPublishInReservationOrder)
{
    RecordRing ring;
    ASSERT_TRUE(ring.Construct(256));
    uint32_t* a = ring.Reserve(4);
    uint32_t* b = ring.Reserve(4);
    const uint32_t valueA = 0xA, valueB = 0xB;
    std::atomic<bool> bCommitted{false};
    // B needs a thread of its own: its Commit does not return until A is committed, so calling it
    // here would block before A's commit is reached.
    std::thread producerB([&] {
        ring.Commit(b, &valueB, 0, 4);
        bCommitted = true;
    });
    // B cannot publish before A: the consumer sees nothing yet.
    uint32_t out = 0;
    for (int look = 0; look < 100; ++look) {
        EXPECT_FALSE(ring.Read(&out));
        std::this_thread::yield();
    }
    EXPECT_FALSE(bCommitted.load());
    ring.Commit(a, &valueA, 0, 4);
    producerB.join();
    ASSERT_TRUE(ring.Read(&out));
    EXPECT_EQ(out, valueA);
    ASSERT_TRUE(ring.Read(&out));
    EXPECT_EQ(out, valueB);
}

TEST(RecordRing, ManyProducersDeliverEveryRecordOnce)
{
    constexpr uint32_t Producers = 4;
    constexpr uint32_t PerProducer = 2000;
    RecordRing ring;
    // A record takes 12 bytes, so at most 85 fit at once. The 8000 records go round the ring many
    // times and producers must cope with a null Reserve.
    ASSERT_TRUE(ring.Construct(1024));
    std::vector<std::thread> producers;
    for (uint32_t p = 0; p < Producers; ++p) {
        producers.emplace_back([&ring, p] {
            for (uint32_t i = 0; i < PerProducer; ++i) {
                uint32_t* record = nullptr;
                while ((record = ring.Reserve(8)) == nullptr)
                    std::this_thread::yield();
                const uint32_t payload[2] = {p, i};
                ring.Commit(record, payload, 0, 8);
            }
        });
    }
    // The next sequence number expected from each producer; a lost, repeated or reordered record
    // breaks the match.
    std::vector<uint32_t> next(Producers, 0);
    for (uint32_t received = 0; received < Producers * PerProducer;) {
        uint32_t payload[2];
        if (!ring.Read(payload)) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_LT(payload[0], Producers);
        EXPECT_EQ(payload[1], next[payload[0]]);  // each producer's records stay in order
        ++next[payload[0]];
        ++received;
    }
    for (std::thread& producer : producers)
        producer.join();
}
