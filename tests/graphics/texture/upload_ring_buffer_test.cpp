// The upload ring: reservations that wrap at the end, releases in reservation order, and a
// random run that checks no live reservation is ever handed out twice.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <random>

#include "graphics/texture/upload_ring_buffer.h"

namespace {

// Ends a ring through UploadRingBuffer::Destroy, the counterpart of Create, so a test that an
// ASSERT leaves early still gives its ring back. unique_ptr does not run the deleter on a null
// pointer.
struct RingDeleter {
    void operator()(UploadRingBuffer* ring) const { UploadRingBuffer::Destroy(ring); }
};
using RingPointer = std::unique_ptr<UploadRingBuffer, RingDeleter>;

}  // namespace

TEST(UploadRingBufferTest, CapacityIsTheNextPowerOfTwoAndTwoGiBIsTheCeiling)
{
    RingPointer ring(UploadRingBuffer::Create(100, LabelGraphicsDevice));
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->GetCapacity(), 128u);
    // Four bytes above 4 MiB must go up to 8 MiB, not down to the nearer power.
    EXPECT_EQ(UploadRingBuffer::PowerOfTwoAtLeast((uint64_t(4) << 20) + 4), uint64_t(8) << 20);
    EXPECT_EQ(UploadRingBuffer::Create(UploadRingBuffer::MaximumCapacity + 1, LabelGraphicsDevice), nullptr);
}

TEST(UploadRingBufferTest, AReservationThatDoesNotFitBeforeTheEndStartsAgainAtZero)
{
    RingPointer ring(UploadRingBuffer::Create(16, LabelGraphicsDevice));
    const uint8_t* base = ring->GetData();
    EXPECT_EQ(ring->Reserve(8), base);
    EXPECT_EQ(ring->Reserve(4), base + 8);
    EXPECT_EQ(ring->Reserve(8), nullptr) << "4 bytes to the end, none before the reader";
    ring->Release(8);
    EXPECT_EQ(ring->Reserve(8), base) << "the 8 released bytes before the reader";
    EXPECT_TRUE(ring->IsWrapped());
    EXPECT_EQ(ring->Reserve(1), nullptr) << "a wrapped ring keeps one byte between writer and reader";
    ring->Release(4);  // the reservation at 8; the 4 skipped bytes at the end go with it
    EXPECT_TRUE(ring->IsWrapped());
    ring->Release(8);  // crosses the wrap
    EXPECT_FALSE(ring->IsWrapped());
    EXPECT_EQ(ring->GetReadOffset(), 8u);
    EXPECT_EQ(ring->GetWriteOffset(), 8u);
    // Both offsets stand at 8 here, so 16 bytes fit only because an empty ring starts again at
    // zero.
    EXPECT_EQ(ring->Reserve(16), base) << "an empty ring takes its whole capacity from the start";
}

TEST(UploadRingBufferTest, RandomReservationsNeverOverlapALiveOne)
{
    RingPointer ring(UploadRingBuffer::Create(256, LabelGraphicsDevice));
    struct Live {
        uint64_t start;
        uint64_t count;
    };
    std::deque<Live> live;
    // The fixed seed makes the run repeat exactly, so a reported step can be reached again.
    std::mt19937 random(20261228);
    for (int step = 0; step < 20000; ++step) {
        // With nothing live there is nothing to release, so the step must reserve.
        if (live.empty() || random() % 2 == 0) {
            const uint64_t count = 1 + random() % 96;
            uint8_t* at = ring->Reserve(count);
            // A refusal is a valid answer when the ring is full; it leaves no reservation to
            // record.
            if (at == nullptr)
                continue;
            const uint64_t start = uint64_t(at - ring->GetData());
            ASSERT_LE(start + count, ring->GetCapacity());
            // The ranges are half open: [0, 8) and [8, 12) touch without overlapping.
            for (const Live& other : live)
                ASSERT_TRUE(start + count <= other.start || other.start + other.count <= start)
                    << "step " << step << ": [" << start << ", " << start + count << ") overlaps ["
                    << other.start << ", " << other.start + other.count << ")";
            live.push_back({start, count});
        } else {
            // The ring frees from its read end, so the oldest reservation goes first, with the
            // count it was reserved with.
            ring->Release(live.front().count);
            live.pop_front();
        }
    }
    while (!live.empty()) {
        ring->Release(live.front().count);
        live.pop_front();
    }
    // Once everything is released, reader and writer must meet, wherever in the ring that is.
    EXPECT_EQ(ring->GetReadOffset(), ring->GetWriteOffset());
    EXPECT_FALSE(ring->IsWrapped());
}
