/*
 * Checks a block cache reader over in-memory stores by its bytes, positions, reports and the
 * provider calls it makes. Init opens a byte range and locks the block where it starts, reads and
 * skips move on and change the locked block when needed, and End returns the position and unlocks.
 * Positions count from the start of the store, not of the range. A move outside the range or the
 * store sets an error state in which reads give zeros, and that state outlasts End and Init until
 * Construct clears it.
 */
#include "files/cache/block_cache_reader.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/files/cache/block_cache_test_support.h"
#include "tests/support/report_capture.h"

namespace {

constexpr uint32_t RangeErrorMode = 0x8011;

using Kind = ProviderCall::Kind;

// Reads n bytes through Read and checks them against the store.
void ExpectRead(BlockCacheReader& reader, MemoryReadProvider& store, uint32_t n)
{
    // Taken before the read, which moves the position, and kept in 64 bits so that adding i can't
    // wrap near 4 GB.
    const uint64_t position = reader.Position();
    std::vector<uint8_t> out(n, 0xEE);
    reader.Read(out.data(), n);
    for (uint32_t i = 0; i < n; ++i)
        ASSERT_EQ(out[i], store.ByteAt(position + i)) << "byte " << i << " of a read at " << position;
}

// Matches both the mode and the store's name, so other reports are not counted. Tests that allow
// no others check capture.Count() as well.
size_t CountRangeErrors(const ReportCapture& capture)
{
    size_t count = 0;
    for (const ReportCapture::Entry& entry : capture.Reports())
        count += entry.mode == RangeErrorMode && entry.text.find("memory/store.bin") != std::string::npos ? 1 : 0;
    return count;
}

TEST(BlockCacheReaderTest, ReadEndingAtTheRangeEndSucceedsAndOneByteMoreFailsOnceWithZeros)
{
    ReportCapture capture;
    MemoryReadProvider store(1024);
    BlockCacheReader reader;
    reader.Init(&store, 100, 300);  // [100, 400): ends inside block 1
    // Covers [100, 300) and so crosses the block boundary at 256; the next read ends exactly at
    // 400.
    ExpectRead(reader, store, 200);
    ExpectRead(reader, store, 100);
    EXPECT_EQ(reader.Position(), 400u);
    EXPECT_EQ(capture.Count(), 0u);
    EXPECT_FALSE(reader.HasError());

    // 396 + 5 is 401, one past the range end. All five bytes must be zero, even the four that lie
    // in the range, and the position stays at 396.
    reader.Seek(396);
    std::vector<uint8_t> out(5, 0xEE);
    reader.Read(out.data(), 5);
    EXPECT_EQ(out, std::vector<uint8_t>(5, 0));
    EXPECT_EQ(CountRangeErrors(capture), 1u);
    EXPECT_EQ(capture.Count(), 1u);
    EXPECT_TRUE(reader.HasError());

    // Every later read, inline or out of line, small or large, gives zeros and no report;
    // seeks, skips and aligns do not move.
    reader.Seek(100);
    reader.Skip(1);
    reader.Align();
    std::vector<uint8_t> small(4, 0xEE);
    EXPECT_GE(reader.cursor, reader.blockEnd) << "the inline read path must fail over to Read";
    reader.Read(small.data(), 4);
    EXPECT_EQ(small, std::vector<uint8_t>(4, 0));
    std::vector<uint8_t> large(700, 0xEE);
    reader.ReadLarge(large.data(), 700);
    EXPECT_EQ(large, std::vector<uint8_t>(700, 0));
    EXPECT_EQ(reader.End(), 396u);
    EXPECT_EQ(capture.Count(), 1u);
    EXPECT_FALSE(store.locked);
}

TEST(BlockCacheReaderTest, EachKindOfRangeFaultIsReported)
{
    struct Case {
        const char* name;
        uint32_t storeLength, offset, size;
        uint32_t seekTo, readSize;
    };
    // Each case breaks one bound by one byte and keeps the others, so just one report is due: 590
    // + 11 = 601 against a range end of 600, 690 + 11 = 701 against a length of 700, and 299
    // against a start of 300.
    const Case cases[] = {
        {"past the range end", 1024, 0, 600, 590, 11},
        {"past the store's length", 700, 0, 1024, 690, 11},
        {"before the range start", 1024, 300, 300, 299, 1},
    };
    for (const Case& c : cases) {
        ReportCapture capture;
        MemoryReadProvider store(c.storeLength);
        BlockCacheReader reader;
        reader.Init(&store, c.offset, c.size);
        reader.Seek(c.seekTo);
        std::vector<uint8_t> out(c.readSize, 0xEE);
        reader.Read(out.data(), c.readSize);
        EXPECT_EQ(out, std::vector<uint8_t>(c.readSize, 0)) << c.name;
        EXPECT_EQ(CountRangeErrors(capture), 1u) << c.name;
        reader.End();
    }
}

TEST(BlockCacheReaderTest, EndsAreComparedInSixtyFourBits)
{
    ReportCapture capture;
    // A skip whose end wraps to 0 in 32 bits must not pass the check.
    MemoryReadProvider store(1024);
    BlockCacheReader reader;
    reader.Init(&store, 0, 1024);
    reader.Seek(16);
    reader.Skip(0xFFFFFFF0u);
    EXPECT_TRUE(reader.HasError());
    EXPECT_EQ(reader.End(), 16u);
    EXPECT_EQ(CountRangeErrors(capture), 2u);  // past the length and past the range end

    // A range whose offset + size passes 4 GB reads up to the store's end and no further.
    capture.Clear();
    MemoryReadProvider huge(0xFFFFFFFFu);
    BlockCacheReader high;
    // The range end is 0x100000100, which would be 0x100 in 32 bits and put every position past
    // it.
    high.Init(&huge, 0xFFFFFF00u, 0x200);
    high.Seek(0xFFFFFFF0u);
    // 0xFFFFFFF0 + 15 is 0xFFFFFFFF, exactly the store's length.
    ExpectRead(high, huge, 15);
    EXPECT_EQ(capture.Count(), 0u);
    uint8_t out[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    high.Read(out, 8);
    // The read would end at 0x100000007, past the length but still short of the range end, so
    // there is one report here and not two as above.
    EXPECT_EQ(CountRangeErrors(capture), 1u);
    for (uint8_t b : out)
        EXPECT_EQ(b, 0);
    EXPECT_EQ(high.End(), 0xFFFFFFFFu);
}

TEST(BlockCacheReaderTest, FirstBlockIsClippedToARangeEndingInsideIt)
{
    MemoryReadProvider store(1024);
    BlockCacheReader reader;
    reader.Init(&store, 260, 40);  // [260, 300) inside block 1
    EXPECT_EQ(reader.blockIndex, 1u);
    // Block 1 starts at 256, so the range start 260 is 4 bytes in and the range end 300 is 44
    // bytes in.
    EXPECT_EQ(reader.cursor - reader.blockStart, 4);
    EXPECT_EQ(reader.blockEnd - reader.blockStart, 44);
    EXPECT_EQ(reader.blockEnd - reader.cursor, 40) << "the inline path can read the range and no more";
    reader.End();

    // A range running past the first block keeps the provider's end.
    reader.Init(&store, 260, 400);
    // The range now ends at 660, beyond block 1's end at 512, so nothing is clipped.
    EXPECT_EQ(reader.blockEnd - reader.blockStart, 256);
    reader.End();
}

TEST(BlockCacheReaderTest, ReadEndingAtABlockEndLocksNoFurtherBlock)
{
    MemoryReadProvider store(1024);
    BlockCacheReader reader;
    reader.Init(&store, 0, 1024);
    reader.Seek(200);
    ExpectRead(reader, store, 56);
    EXPECT_EQ(reader.cursor, reader.blockEnd);
    EXPECT_EQ(reader.blockIndex, 0u);
    // The one lock is Init's. The reader waits for the next read before it changes blocks, so
    // reading up to the end of a store asks for no block after the last.
    EXPECT_EQ(store.CountCalls(Kind::Lock), 1u);

    // The next read switches blocks; one that straddles a boundary reads both halves.
    ExpectRead(reader, store, 4);
    EXPECT_EQ(reader.blockIndex, 1u);
    // Bytes 510 and 511 come from block 1, 512 and 513 from block 2.
    reader.Seek(510);
    ExpectRead(reader, store, 4);
    EXPECT_EQ(reader.blockIndex, 2u);
    EXPECT_EQ(reader.Position(), 514u);
    reader.End();
}

TEST(BlockCacheReaderTest, ReadLargeTakesHeadFromTheBlockWholeBlocksDirectAndTailThroughRead)
{
    MemoryReadProvider store(2048);
    BlockCacheReader reader;
    reader.Init(&store, 0, 2048);
    reader.Seek(100);
    // Drops the lock made by Init, so that the list below holds only the calls of ReadLarge.
    store.calls.clear();

    // [100, 1000): head [100, 256), whole blocks [256, 768), tail [768, 1000).
    std::vector<uint8_t> out(900, 0xEE);
    reader.ReadLarge(out.data(), 900);
    for (uint32_t i = 0; i < 900; ++i)
        ASSERT_EQ(out[i], store.ByteAt(100 + i)) << i;
    // The 156 head bytes come from block 0, already locked, and need no call. The direct read
    // covers blocks 1 and 2 while block 0 is still locked; only the 232-byte tail swaps it for
    // block 3.
    const std::vector<ProviderCall> expected = {
        {Kind::ReadDirect, 256, 512},
        {Kind::Unlock, 0, 0},
        {Kind::Lock, 3, 0},
    };
    EXPECT_EQ(store.calls, expected);
    EXPECT_EQ(reader.Position(), 1000u);
    ExpectRead(reader, store, 8);
    EXPECT_EQ(reader.End(), 1008u);
}

TEST(BlockCacheReaderTest, ReadLargeInsideTheLockedBlockMakesNoCall)
{
    MemoryReadProvider store(1024);
    BlockCacheReader reader;
    reader.Init(&store, 0, 1024);
    store.calls.clear();
    std::vector<uint8_t> out(256);
    // The size is a whole block, yet it must not go direct, because the locked block already holds
    // all of it.
    reader.ReadLarge(out.data(), 256);
    EXPECT_TRUE(store.calls.empty());
    EXPECT_EQ(out[255], store.ByteAt(255));
    reader.End();
}

TEST(BlockCacheReaderTest, AlignRoundsTheStorePositionNotTheRangePosition)
{
    // With the range starting at 2, rounding the range position would take 9 (7 in the range) to
    // 10 instead of 12, and would move 8. From 254 the cursor stops at the end of block 0, and the
    // read that follows locks block 1.
    const struct {
        uint32_t from, to;
    } cases[] = {{8, 8}, {9, 12}, {11, 12}, {254, 256}};
    for (const auto& c : cases) {
        MemoryReadProvider store(1024);
        BlockCacheReader reader;
        reader.Init(&store, 2, 1000);
        reader.Seek(c.from);
        reader.Align();
        EXPECT_EQ(reader.Position(), c.to) << c.from;
        EXPECT_EQ(reader.blockIndex, 0u) << "no block switch in Align";
        ExpectRead(reader, store, 4);
        reader.End();
    }
}

// An object whose data ends short of its padding (a truncated or corrupt entry) must not
// move the reader past its data: the padding is checked like an out-of-line read. (Inside a
// later block, which keeps the provider's end, it moves inline and End reports the range.)
TEST(BlockCacheReaderTest, AlignPastTheRangeEndOrTheStoreIsARangeFaultAndStaysPut)
{
    // Alignment would go from 31 to 32 in a range ending at 31, and from 301 to 304 in a store of
    // 301 bytes.
    const struct {
        const char* name;
        uint32_t storeLength, offset, size, alignFrom;
    } cases[] = {
        {"range ends inside the first block", 1024, 0, 31, 31},
        {"store ends short of the padding", 301, 0, 1024, 301},
    };
    for (const auto& c : cases) {
        ReportCapture capture;
        MemoryReadProvider store(c.storeLength);
        BlockCacheReader reader;
        reader.Init(&store, c.offset, c.size);
        reader.Seek(c.alignFrom);
        // Standing exactly at the end is no fault; only the padding beyond it is.
        ASSERT_FALSE(reader.HasError()) << c.name;
        reader.Align();
        EXPECT_TRUE(reader.HasError()) << c.name;
        EXPECT_EQ(CountRangeErrors(capture), 1u) << c.name;
        EXPECT_EQ(reader.End(), c.alignFrom) << c.name;
        EXPECT_EQ(capture.Count(), 1u) << c.name << ": End reports nothing more";
    }
}

TEST(BlockCacheReaderTest, SkipMovesInlineOrSeeksAndEndUnlocks)
{
    ReportCapture capture;
    MemoryReadProvider store(1024);
    BlockCacheReader reader;
    reader.Init(&store, 0, 1024);
    reader.Skip(10);
    EXPECT_EQ(reader.Position(), 10u);
    // 10 + 500 is 510, in block 1, so this skip has to change blocks. The read after it straddles
    // 512 and ends at 514.
    reader.Skip(500);
    EXPECT_EQ(reader.blockIndex, 1u);
    ExpectRead(reader, store, 4);
    EXPECT_EQ(reader.End(), 514u);
    EXPECT_EQ(reader.blockIndex, BlockCacheReader::NoBlock);
    EXPECT_FALSE(store.locked);
    EXPECT_EQ(capture.Count(), 0u);
}

TEST(BlockCacheReaderTest, ConstructClearsTheErrorFlagAndInitKeepsIt)
{
    ReportCapture capture;
    MemoryReadProvider store(1024);
    BlockCacheReader reader;
    reader.Init(&store, 0, 10);
    // One byte past the 10-byte range is enough to set the error.
    reader.Skip(11);
    EXPECT_TRUE(reader.HasError());
    reader.End();

    reader.Init(&store, 0, 10);
    EXPECT_TRUE(reader.HasError());
    EXPECT_EQ(reader.cursor, reader.blockEnd) << "the inline path stays shut in the error state";
    reader.End();

    reader.Construct();
    EXPECT_FALSE(reader.HasError());
    EXPECT_EQ(reader.blockIndex, BlockCacheReader::NoBlock);
    reader.Init(&store, 0, 10);
    ExpectRead(reader, store, 10);
    reader.End();
    // The one report is the failed skip's: opening and ending a range in the error state adds
    // none.
    EXPECT_EQ(capture.Count(), 1u);
}

TEST(BlockCacheReaderTest, ProviderWithoutDirectReadGivesZerosWithItsReport)
{
    class NoDirectRead : public MemoryReadProvider {
    public:
        using MemoryReadProvider::MemoryReadProvider;
        // Goes past the in-memory version to the base class, so the test sees what a provider gets
        // that doesn't implement direct reads.
        bool ReadDirect(void* dest, uint32_t offset, uint32_t size) override
        {
            return ReadCacheProvider::ReadDirect(dest, offset, size);
        }
    };
    ReportCapture capture;
    NoDirectRead store(1024);
    BlockCacheReader reader;
    reader.Init(&store, 0, 1024);
    std::vector<uint8_t> out(600, 0xEE);
    reader.ReadLarge(out.data(), 600);  // [0, 512) would come direct
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 512), std::vector<uint8_t>(512, 0));
    // The failed direct read doesn't stop the tail, which still comes from block 2 with its real
    // bytes, and the position moves over all 600.
    EXPECT_EQ(out[512], store.ByteAt(512));
    EXPECT_EQ(capture.Count(), 1u);
    EXPECT_EQ(capture.Reports()[0].mode, 1u);
    EXPECT_EQ(reader.End(), 600u);
}

}  // namespace
