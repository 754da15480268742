/*
 * Checks the memory-backed block stream from both ends. Bytes written through a BlockCacheWriter
 * land in a MemoryBlockStream, whose block list, length and block size then feed a
 * BlockListReadProvider that a BlockCacheReader reads back. Further tests drive the stream's own
 * locking and resizing, and count the block locks that CopyFromReadProvider makes on a recording
 * store. Expected bytes come from PatternByte, so a byte that lands at the wrong offset can be
 * noticed.
 */
#include "files/cache/block_list_read_provider.h"

#include <gtest/gtest.h>

#include "files/cache/block_cache_reader.h"
#include "files/cache/block_cache_writer.h"
#include "files/cache/memory_block_stream.h"
#include "tests/files/cache/block_cache_test_support.h"

namespace {

TEST(MemoryBlockStreamTest, BlockListReadProviderReadsBackExactlyWhatWasWritten)
{
    // blocksKept is length / 256 + 1 in whole numbers, so an exact multiple keeps one block more
    // than its bytes fill: 1000 gives 3 + 1 = 4, and 1024 gives 4 + 1 = 5.
    const struct {
        uint32_t length;
        uint32_t blocksKept;
    } cases[] = {{0, 1}, {1, 1}, {255, 1}, {256, 2}, {1000, 4}, {1024, 5}};
    for (const auto& test : cases) {
        MemoryBlockStream stream(LabelTempArray);
        std::vector<uint8_t> written(test.length);
        for (uint32_t index = 0; index < test.length; ++index)
            written[index] = PatternByte(index);
        BlockCacheWriter writer;
        writer.Init(&stream);
        writer.WriteLarge(written.data(), test.length);
        ASSERT_TRUE(writer.Complete());
        EXPECT_EQ(stream.GetLength(), test.length);
        EXPECT_EQ(stream.BlockCount(), test.blocksKept) << test.length;
        EXPECT_GT(stream.AccessCount(), 0u);

        // The length has to travel with the blocks, since the blocks alone give a multiple of 256:
        // 1000 bytes sit in 4 blocks, which span 1024.
        BlockListReadProvider provider(stream.Blocks(), stream.GetLength(), stream.GetBlockSize());
        BlockCacheReader reader;
        reader.Init(&provider, 0, test.length);
        std::vector<uint8_t> read(test.length);
        reader.ReadLarge(read.data(), test.length);
        EXPECT_EQ(reader.End(), test.length);
        EXPECT_FALSE(reader.HasError());
        EXPECT_EQ(read, written) << test.length;
    }
}

TEST(MemoryBlockStreamTest, LockingGrowsToTheBlockAndShrinkingFreesTheRest)
{
    MemoryBlockStream stream(LabelTempArray);
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    // The stream is still empty here, so locking index 9 has to create blocks 0 to 9, ten in all.
    stream.LockBlock(9, start, end);
    EXPECT_EQ(stream.BlockCount(), 10u);
    EXPECT_EQ(end - start, 256);
    start[255] = 7;  // the whole block is writable (ASan)
    stream.UnlockBlock(9);
    EXPECT_EQ(stream.AccessCount(), 1u);
    // 300 bytes end 44 bytes into block 1, so blocks 0 and 1 stay and the other eight go.
    EXPECT_TRUE(stream.SetLength(300));
    EXPECT_EQ(stream.BlockCount(), 2u);
}

TEST(CopyFromReadProviderTest, LocksEachTouchedBlockOnceAndNothingForSizeZero)
{
    MemoryReadProvider store(1000);
    uint8_t bytes[600] = {};
    CopyFromReadProvider(store, bytes, 300, 0);
    EXPECT_TRUE(store.calls.empty());

    CopyFromReadProvider(store, bytes, 300, 100);  // inside block 1
    EXPECT_EQ(store.calls, (std::vector<ProviderCall>{{ProviderCall::Kind::Lock, 1, 0},
                                                      {ProviderCall::Kind::Unlock, 1, 0}}));
    EXPECT_EQ(bytes[0], PatternByte(300));
    EXPECT_EQ(bytes[99], PatternByte(399));

    store.calls.clear();
    CopyFromReadProvider(store, bytes, 200, 600);  // blocks 1 to 3
    // Bytes 200 to 799 touch blocks 0 to 3: the last 56 bytes of block 0, blocks 1 and 2 whole,
    // and the first 32 bytes of block 3.
    EXPECT_EQ(store.CountCalls(ProviderCall::Kind::Lock), 4u);
    for (uint32_t index = 0; index < 600; ++index)
        ASSERT_EQ(bytes[index], PatternByte(200 + index)) << index;

    // Past the store's end the copy is zeros, never stale bytes.
    std::memset(bytes, 0xEE, sizeof(bytes));
    // The store holds 1000 bytes, so 900 to 999 fill the first 100 places and the other 100 must
    // be overwritten with zeros.
    CopyFromReadProvider(store, bytes, 900, 200);
    EXPECT_EQ(bytes[99], PatternByte(999));
    EXPECT_EQ(bytes[100], 0);
    EXPECT_EQ(bytes[199], 0);
}

}  // namespace
