/*
 * Checks how a view id is packed into a bit stream and how an allocator hands out id numbers in
 * batches. The id tests write ids at the edge of each form, read them back, and feed in streams
 * that end too early. The allocator tests call Reset first, then give it batches, and look at what
 * Take, BatchesNeeded and OwnerOf answer. A batch b of size s covers the numbers b * s to b * s +
 * s - 1, without number 0.
 */
#include "modules/network/multiplayer/network_view_id.h"

#include <gtest/gtest.h>

#include "modules/network/multiplayer/view_id_allocator.h"
#include "tests/support/report_capture.h"

namespace {

TEST(NetworkViewIdTest, PicksTheShortestFormAndReadsItBack)
{
    struct Case {
        NetworkViewId id;
        uint32_t bits;
    };
    // With a last field of 0, the short form holds numbers up to 16383 and the long form up to
    // 536870911. With 1, the first field shares the room: up to 15 and 1023 in the short form,
    // 32767 and 16383 in the long.
    const Case cases[] = {
        {{0, 0, 0}, 16},          {{0, 16383, 0}, 16},     {{0, 16384, 0}, 32},
        {{0, 536870911, 0}, 32},  {{15, 1023, 1}, 16},     {{16, 5, 1}, 32},
        {{3, 1024, 1}, 32},       {{32767, 16383, 1}, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.ToText());
        PacketBitStream stream;
        ASSERT_TRUE(c.id.Write(stream));
        EXPECT_EQ(stream.BitsUsed(), c.bits);
        // Starts at nines so that a field Read leaves untouched fails the comparison.
        NetworkViewId read{9, 9, 9};
        ASSERT_TRUE(read.Read(stream));
        EXPECT_EQ(read, c.id);
    }
}

TEST(NetworkViewIdTest, IdsBeyondTheLongFormAreNotWritten)
{
    ReportCapture reports;
    // Each id breaks one limit of the long form by one, or is negative.
    const NetworkViewId ids[] = {{0, 536870912, 0}, {32768, 1, 1}, {1, 16384, 1}, {0, -1, 0}};
    for (const NetworkViewId& id : ids) {
        PacketBitStream stream;
        EXPECT_FALSE(id.Write(stream)) << id.ToText();
        // The refusal comes before the first bit, so a failed write leaves no partial id in the
        // stream.
        EXPECT_EQ(stream.BitsUsed(), 0u);
    }
    EXPECT_EQ(reports.CountContaining({"does not fit"}), 4u);
}

TEST(NetworkViewIdTest, ShortStreamsFailWithTheZeroId)
{
    PacketBitStream fifteen;
    // One bit less than the 16 of the short form.
    fifteen.WriteUnsigned(0x3FFF, 15);
    NetworkViewId id{1, 2, 3};
    EXPECT_FALSE(id.Read(fifteen));
    EXPECT_TRUE(id.IsZero());

    // The long form announced with too few bits after it.
    PacketBitStream longShort;
    longShort.WriteUnsigned(0b10, 2);
    longShort.WriteUnsigned(0, 20);
    id = NetworkViewId{1, 2, 3};
    EXPECT_FALSE(id.Read(longShort));
    EXPECT_TRUE(id.IsZero());

    // The unused 64-bit form: only the kind is taken, and it needs all 62 bits.
    PacketBitStream wide;
    wide.WriteUnsigned(0b110, 3);
    // 3 + 61 = 64 bits: two that announce the form and the 62 after them.
    wide.WriteUnsigned(0, 61);
    ASSERT_TRUE(id.Read(wide));
    EXPECT_EQ(id, (NetworkViewId{0, 0, 1}));
    PacketBitStream wideShort;
    wideShort.WriteUnsigned(0b11, 2);
    wideShort.WriteUnsigned(0, 40);
    EXPECT_FALSE(id.Read(wideShort));
}

TEST(ViewIdAllocatorTest, BatchesCoverTheirNumbersAndBatchZeroSkipsZero)
{
    ViewIdAllocator allocator;
    allocator.Reset(50, 100, 0, -1);
    EXPECT_EQ(allocator.AddBatchOwner(0), 0);
    allocator.AddOwnBatch(0);
    EXPECT_EQ(allocator.Take(), (NetworkViewId{0, 1, 0}));

    ViewIdAllocator client;
    client.Reset(50, 100, 0, 4);
    client.AddReceivedBatch(3);
    client.AddReceivedBatch(7);
    // Batch 3 of 50 starts at 3 * 50 = 150, batch 7 at 350.
    for (int32_t number = 150; number <= 199; ++number)
        ASSERT_EQ(client.Take().number, number);
    EXPECT_EQ(client.Take().number, 350);  // the range of count 1 went: the next one follows
    EXPECT_EQ(client.FreeRanges().size(), 1u);

    ViewIdAllocator single;
    single.Reset(1, 0, 0, -1);
    single.AddOwnBatch(0);  // batch 0 of size 1 holds nothing: number 0 is never handed out
    single.AddOwnBatch(2);
    EXPECT_EQ(single.Take().number, 2);
    EXPECT_TRUE(single.Take().IsZero());
}

TEST(ViewIdAllocatorTest, BatchesNeeded)
{
    struct Case {
        int32_t freeIds;
        int32_t requested;
        int32_t expected;
    };
    // The expected values follow the batches that fill up to 100, less those requested: with 30
    // free, 70 are lacking, so 2 batches, or 1 when one is already on its way.
    const Case cases[] = {{30, 0, 2}, {100, 0, 0}, {0, 0, 2}, {99, 0, 1}, {30, 1, 1}, {0, 2, 0}, {51, 0, 1}};
    for (const Case& c : cases) {
        // Free ids from whole batches of 50, less the ones taken.
        ViewIdAllocator allocator;
        allocator.Reset(50, 100, 0, 1);
        const int32_t batches = (c.freeIds + 49) / 50;
        // Starts at batch 1, because batch 0 would give 49 ids instead of 50. For 51 free ids, 2
        // batches arrive and 49 ids are taken.
        for (int32_t batch = 1; batch <= batches; ++batch)
            allocator.AddReceivedBatch(batch);
        for (int32_t taken = 0; taken < batches * 50 - c.freeIds; ++taken)
            allocator.Take();
        allocator.AddRequestedBatches(c.requested);
        EXPECT_EQ(allocator.BatchesNeeded(), c.expected) << c.freeIds << " free, " << c.requested << " requested";
    }
}

TEST(ViewIdAllocatorTest, OwnerFollowsSceneServerAndClientRules)
{
    ViewIdAllocator server;
    server.Reset(50, 100, 0, -1);
    server.AddBatchOwner(0);
    server.AddBatchOwner(3);
    EXPECT_EQ(server.OwnerOf({0, 10, 0}), 0);
    // Owners are listed in batch order: the second AddBatchOwner call gave batch 1, the numbers 50
    // to 99, to player 3.
    EXPECT_EQ(server.OwnerOf({0, 60, 0}), 3);
    EXPECT_EQ(server.OwnerOf({0, 100, 0}), -1);
    EXPECT_EQ(server.OwnerOf({2, 60, 1}), 0);

    ViewIdAllocator client;
    client.Reset(50, 100, 7, 5);
    client.AddReceivedBatch(2);
    EXPECT_EQ(client.OwnerOf({0, 120, 0}), 5);
    EXPECT_EQ(client.OwnerOf({0, 20, 0}), 7);
    // Number 120 lies in the client's own batch, but a last field of 1 keeps the batches out of
    // the answer.
    EXPECT_EQ(client.OwnerOf({0, 120, 1}), 7);
}

}  // namespace
