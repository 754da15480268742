/*
 * Checks a block cache writer by the bytes its in-memory store ends up with and the locks it
 * takes. Init locks block 0, writes fill the locked block and move to the next as soon as it is
 * full, and Complete unlocks the last block and sets the store's length to the position. Until
 * then the store holds whole blocks, so Bytes is compared only after Complete.
 */
#include "files/cache/block_cache_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "files/cache/block_cache_reader.h"
#include "tests/files/cache/block_cache_test_support.h"

namespace {

using Kind = ProviderCall::Kind;

// The values wrap after 255, so a long sequence repeats every 256 bytes.
std::vector<uint8_t> Sequence(size_t n, uint8_t first)
{
    std::vector<uint8_t> out(n);
    std::iota(out.begin(), out.end(), first);
    return out;
}

TEST(BlockCacheWriterTest, WriteEndingOnABlockBoundaryLocksTheNextBlockAtOnce)
{
    MemoryWriteProvider store;
    BlockCacheWriter writer;
    writer.Init(&store);
    const std::vector<uint8_t> data = Sequence(256, 0);
    writer.Write(data.data(), 200);
    writer.Write(data.data() + 200, 56);
    const std::vector<ProviderCall> expected = {{Kind::Lock, 0, 0}, {Kind::Unlock, 0, 0}, {Kind::Lock, 1, 0}};
    EXPECT_EQ(store.calls, expected);
    EXPECT_EQ(writer.blockIndex, 1u);
    // The writer already stands at the start of an empty block 1, unlike the reader, which stays
    // at the end of a used-up block until the next read.
    EXPECT_EQ(writer.cursor, writer.blockStart);
    EXPECT_EQ(writer.Position(), 256u);

    EXPECT_TRUE(writer.Complete());
    // Two blocks exist by now, but the length leaves out the unused second one.
    EXPECT_EQ(store.length, 256u);
    EXPECT_EQ(store.setLengthCalls, 1);
    EXPECT_EQ(store.calls.back(), (ProviderCall{Kind::Unlock, 1, 0}));
    EXPECT_EQ(store.Bytes(), data);
}

TEST(BlockCacheWriterTest, AlignWithZerosPadsToAMultipleOfFourFromTheStreamStart)
{
    const struct {
        uint32_t written, aligned;
    } cases[] = {{0, 0}, {5, 8}, {8, 8}, {254, 256}, {255, 256}, {257, 260}};
    for (const auto& c : cases) {
        MemoryWriteProvider store;
        BlockCacheWriter writer;
        writer.Init(&store);
        const std::vector<uint8_t> data(c.written, 0x11);
        writer.WriteLarge(data.data(), c.written);
        writer.AlignWithZeros();
        EXPECT_EQ(writer.Position(), c.aligned) << c.written;
        // Padding from 254 or 255 fills block 0 exactly, so the writer must already be in block 1.
        EXPECT_EQ(writer.blockIndex, c.aligned / TestBlockSize) << c.written;
        writer.Complete();
        // Fresh blocks hold 0xCC, so zeros here prove that the padding was written and not just
        // skipped.
        std::vector<uint8_t> expected(c.aligned, 0);
        std::fill(expected.begin(), expected.begin() + c.written, 0x11);
        EXPECT_EQ(store.Bytes(), expected) << c.written;
    }
}

TEST(BlockCacheWriterTest, WriteLargeFromMidBlockCrossesSeveralBlocks)
{
    MemoryWriteProvider store;
    BlockCacheWriter writer;
    writer.Init(&store);
    const std::vector<uint8_t> head = Sequence(10, 200);
    const std::vector<uint8_t> body = Sequence(1000, 0);
    writer.Write(head.data(), 10);
    // Puts 246 bytes in the rest of block 0, 512 in blocks 1 and 2, and 242 in block 3.
    writer.WriteLarge(body.data(), 1000);
    EXPECT_EQ(writer.Position(), 1010u);
    EXPECT_EQ(writer.blockIndex, 3u);
    writer.Complete();
    std::vector<uint8_t> expected = head;
    expected.insert(expected.end(), body.begin(), body.end());
    EXPECT_EQ(store.Bytes(), expected);
    EXPECT_EQ(store.blocks.size(), 4u);
}

TEST(BlockCacheWriterTest, U32StraddlingTwoBlocksReadsBackThroughTheSlowPath)
{
    MemoryWriteProvider store;
    BlockCacheWriter writer;
    writer.Init(&store);
    const std::vector<uint8_t> filler(254, 0x22);
    writer.Write(filler.data(), 254);
    const uint32_t value = 0xA1B2C3D4;
    // Two bytes go at the end of block 0 and two at the start of block 1.
    writer.Write(&value, sizeof value);
    EXPECT_EQ(writer.Position(), 258u);
    EXPECT_EQ(writer.blockIndex, 1u);
    writer.Complete();

    MemoryReadProvider source(store.Bytes());
    BlockCacheReader reader;
    reader.Init(&source, 0, 258);
    reader.Skip(254);
    ASSERT_LT(reader.blockEnd - reader.cursor, 4) << "the value must not fit the inline path";
    uint32_t readBack = 0;
    reader.Read(&readBack, sizeof readBack);
    EXPECT_EQ(readBack, value);
    EXPECT_EQ(reader.End(), 258u);
    EXPECT_FALSE(reader.HasError());
}

TEST(BlockCacheWriterTest, CompletePassesTheStoresVerdictOn)
{
    class FullStore : public MemoryWriteProvider {
    public:
        bool SetLength(uint32_t newLength) override
        {
            // Records the length before refusing, so the test can tell that Complete asked for the
            // right length and returned the store's false.
            MemoryWriteProvider::SetLength(newLength);
            return false;
        }
    };
    FullStore store;
    BlockCacheWriter writer;
    writer.Init(&store);
    const uint32_t value = 7;
    writer.Write(&value, 4);
    EXPECT_FALSE(writer.Complete());
    EXPECT_EQ(store.length, 4u);
}

}  // namespace
