/*
 * Passes sized blocks of bytes through a stream ring, first alone in growable mode, then from a
 * caller's buffer and finally between two threads. A block is stored as its size, followed by
 * padded chunks that are each closed by a marker. Reader and writer must therefore use the same
 * size, alignment and chunk arguments, or the reader would look for markers in the wrong places.
 */
#include "core/threads/blocking_stream_ring.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

TEST(BlockingStreamRing, GrowableModeGrowsByTheStepOrBySpanWhenLarger)
{
    struct Case {
        uint32_t span;
        uint32_t wantGrowth;
    };
    // Growth is the larger of the step of 8192 and the span: 100 gives 8192, while 20000 is taken
    // as it is.
    for (const Case c : {Case{100, 8192}, Case{20000, 20000}}) {
        BlockingStreamRing ring(BlockingStreamRingMode::Growable, 0);
        uint32_t begin = 0, end = c.span;
        ASSERT_TRUE(ring.WaitForSpace(begin, end));
        EXPECT_EQ(ring.Capacity(), c.wantGrowth) << c.span;
        // A span that fits grows nothing.
        begin = 0;
        end = c.span;
        ASSERT_TRUE(ring.WaitForSpace(begin, end));
        EXPECT_EQ(ring.Capacity(), c.wantGrowth) << c.span;
    }
}

TEST(BlockingStreamRing, ChunkedWriteStoresSizeThenPaddedChunksEachWithMarker)
{
    BlockingStreamRing ring(BlockingStreamRingMode::Growable, 0);
    const uint8_t source[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Ten bytes in chunks of 4 make three chunks: 4 for the size, then three times 4 of data and 4
    // of marker, 28 in all. The last chunk has two source bytes and two zero bytes.
    ring.Write(source, sizeof(source), 4, 4);
    ASSERT_EQ(ring.SizeOrCapacity(), 28u);
    const uint8_t* stored = ring.Buffer();
    auto word = [&](uint32_t offset) {
        uint32_t value;
        std::memcpy(&value, stored + offset, 4);
        return value;
    };
    EXPECT_EQ(word(0), 10u);
    EXPECT_EQ(std::memcmp(stored + 4, source, 4), 0);
    EXPECT_EQ(word(8), BlockingStreamRing::ChunkMarker);
    EXPECT_EQ(std::memcmp(stored + 12, source + 4, 4), 0);
    EXPECT_EQ(word(16), BlockingStreamRing::ChunkMarker);
    EXPECT_EQ(std::memcmp(stored + 20, source + 8, 2), 0);
    EXPECT_EQ(stored[22], 0);
    EXPECT_EQ(stored[23], 0);
    EXPECT_EQ(word(24), BlockingStreamRing::ChunkMarker);

    // The same ring reads the stream back; past its end a single-threaded ring answers false.
    uint8_t out[10] = {};
    ASSERT_TRUE(ring.Read(out, sizeof(out), 4, 4));
    EXPECT_EQ(std::memcmp(out, source, sizeof(out)), 0);
    EXPECT_FALSE(ring.Read(out, 4, 4, 4));
}

TEST(BlockingStreamRing, ReadsACallersBuffer)
{
    // Size 8, both words and one marker: a chunk argument of 0 in the read takes the payload as a
    // single chunk.
    const uint32_t stream[] = {8, 0x11111111, 0x22222222, BlockingStreamRing::ChunkMarker};
    BlockingStreamRing ring;
    ring.AttachForReading(stream, sizeof(stream));
    uint32_t out[2] = {};
    ASSERT_TRUE(ring.Read(out, 8, 4, 0));
    EXPECT_EQ(out[0], 0x11111111u);
    EXPECT_EQ(out[1], 0x22222222u);
}

// A small ring between two threads: the writer blocks on a full ring, drops nothing and
// both sides wrap many times.
TEST(BlockingStreamRing, TwoThreadsPassAStreamLargerThanTheRing)
{
    // Size and data alone take 16 bytes a message, so at least 80000 bytes pass through a ring of
    // 256.
    constexpr uint32_t Messages = 5000;
    BlockingStreamRing ring(BlockingStreamRingMode::TwoThreads, 256);
    ring.spinCount = 10;  // make both sides sleep often
    std::thread reader([&ring] {
        for (uint32_t i = 0; i < Messages; ++i) {
            uint32_t value[3] = {};
            ASSERT_TRUE(ring.Read(value, sizeof(value), 4, 8));
            ASSERT_EQ(value[0], i);
            ASSERT_EQ(value[2], i * 3);
        }
    });
    for (uint32_t i = 0; i < Messages; ++i) {
        const uint32_t value[3] = {i, i * 2, i * 3};
        ring.Write(value, sizeof(value), 4, 8);
    }
    reader.join();
}
