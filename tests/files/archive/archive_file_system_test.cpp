/*
 * Builds small archives in memory, mounts them and compares what ReadText returns with the bytes
 * the blocks were made from. Offsets in these reads count uncompressed bytes across the
 * concatenated blocks, not positions in the archive file. A failed read and a successful short
 * read are different outcomes, so many checks look at ok beside the text. Blocks with
 * BlockFlagStreamed are read piece by piece through a record, the others are decoded whole, and
 * the reader and decode counters show whether work was reused. Two of the tests read from several
 * threads at once.
 */
#include "files/archive/archive_file_system.h"

#include <gtest/gtest.h>

#include <thread>

#include "archive_test_support.h"
#include "tests/files/lzma_test_fixture.h"
#include "tests/support/report_capture.h"

namespace {

Bytes LzmaFixtureBytes() { return Bytes(LzmaFixture, LzmaFixture + sizeof LzmaFixture); }

}  // namespace

// An offset equal to the data size fails, whereas a read that starts inside the data is clipped:
// 100 bytes from offset 7 of ten give the last three and succeed.
TEST(ArchiveFileSystemTest, ReadsStopAtTheEndOfTheData)
{
    CurrentArchive built;
    built.blocks = {StoredBlock(TextBytes("0123456789"))};
    MountedBytes mounted(built.Build());
    ASSERT_EQ(mounted.result, 0);
    bool ok = false;
    EXPECT_EQ(mounted.ReadText(10, 1, &ok), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(mounted.ReadText(7, 100, &ok), "789");
    EXPECT_TRUE(ok);

    // With no blocks the data size is zero, so offset 0 is already the end and fails as offset 10
    // does above. Mounting still succeeds.
    CurrentArchive empty;
    MountedBytes none(empty.Build());
    ASSERT_EQ(none.result, 0);
    EXPECT_EQ(none.ReadText(0, 1, &ok), "");
    EXPECT_FALSE(ok);
}

TEST(ArchiveFileSystemTest, ReadSpanningBlocksOfEveryCodecConcatenatesThem)
{
    const std::string text = LzmaFixtureText();
    const Bytes stored = PatternBytes(1000, 1);
    const Bytes lz4 = PatternBytes(3000, 2);
    const Bytes lz4Alt = PatternBytes(500, 3);
    CurrentArchive built;
    built.blocks = {StoredBlock(stored), Lz4Block(lz4), TestBlock{uint32_t(text.size()), LzmaFixtureBytes(), 1},
                    Lz4Block(lz4Alt, 3)};
    MountedBytes mounted(built.Build());
    ASSERT_EQ(mounted.result, 0);
    std::string expected(stored.begin(), stored.end());
    expected.append(lz4.begin(), lz4.end());
    expected += text;
    expected.append(lz4Alt.begin(), lz4Alt.end());
    EXPECT_EQ(mounted.ReadText(0, expected.size()), expected);
    // The stored block covers offsets 0 to 999, so this read joins 100 bytes from it with 100 from
    // the LZ4 block. The read after it takes the last 100 bytes of the LZMA text and the whole
    // 500-byte final block.
    EXPECT_EQ(mounted.ReadText(900, 200), expected.substr(900, 200));
    EXPECT_EQ(mounted.ReadText(expected.size() - 600, 600), expected.substr(expected.size() - 600));
    EXPECT_EQ(mounted.archive->DataSize(), expected.size());
    // The LZMA block has codec 1 without BlockFlagStreamed, so it counts as a whole block and not
    // as a streamed one.
    EXPECT_FALSE(mounted.archive->HasStreamedCompressedBlocks());
    // Read-ahead hint: the largest whole compressed block over the smallest ratio.
    EXPECT_GE(mounted.archive->ReadAheadHint(), 65536u);
}

TEST(ArchiveFileSystemTest, TwoThreadsReadingOneWholeBlockDecodeItOnce)
{
    const Bytes data = PatternBytes(128 * 1024, 7);
    CurrentArchive built;
    built.blocks = {Lz4Block(data)};
    MountedBytes mounted(built.Build());
    ASSERT_EQ(mounted.result, 0);
    std::string first;
    std::string second;
    // The second range lies inside the first, so both threads need the same block. The counts
    // below must be one in whichever order the threads run: the later one has to share the decoded
    // block.
    std::thread one([&] { first = mounted.ReadText(0, data.size()); });
    std::thread two([&] { second = mounted.ReadText(100, 1000); });
    one.join();
    two.join();
    EXPECT_EQ(first, std::string(data.begin(), data.end()));
    EXPECT_EQ(second, std::string(data.begin() + 100, data.begin() + 1100));
    EXPECT_EQ(mounted.archive->WholeBlockDecodes(), 1u);
    EXPECT_EQ(mounted.archive->ReaderCount(), 1u);
}

TEST(ArchiveFileSystemTest, StreamedBlockIsReadSequentiallyAndBackwardsFromAFreshRecord)
{
    const std::string text = LzmaFixtureText();
    CurrentArchive built;
    built.blocks = {TestBlock{uint32_t(text.size()), LzmaFixtureBytes(), uint16_t(1 | BlockFlagStreamed)}};
    MountedBytes mounted(built.Build());
    ASSERT_EQ(mounted.result, 0);
    EXPECT_TRUE(mounted.archive->HasStreamedCompressedBlocks());

    // Sequential pieces keep one record; a piece ending exactly at the next offset matches.
    std::string sequential;
    for (uint64_t offset = 0; offset < text.size(); offset += 65536)
        sequential += mounted.ReadText(offset, 65536);
    EXPECT_EQ(sequential, text);
    EXPECT_EQ(mounted.archive->ReaderCount(), 1u);

    // The loop left the record at the end of the text, so this read goes backwards as well.
    EXPECT_EQ(mounted.ReadText(100000, 50), text.substr(100000, 50));
    // The record is past offset 10: the free record is reset and decodes from the start.
    EXPECT_EQ(mounted.ReadText(10, 50), text.substr(10, 50));
    // Offset 60 is where the previous read, 50 bytes from offset 10, stopped, so this one can
    // continue from the same record.
    EXPECT_EQ(mounted.ReadText(60, 50), text.substr(60, 50));
    EXPECT_EQ(mounted.archive->ReaderCount(), 1u);
}

TEST(ArchiveFileSystemTest, FailedBlocksFailTheirReadAndLeaveTheArchiveUsable)
{
    const Bytes good = TextBytes("good bytes");
    const Bytes shortData = PatternBytes(100, 4);
    // The LZ4 data unpacks to 100 bytes while the block claims 200. The mount cannot tell, so the
    // mismatch shows up when the block is read.
    TestBlock yieldsTooFew = Lz4Block(shortData);
    yieldsTooFew.uncompressedSize = 200;
    TestBlock unknownCodec{20, TextBytes("0123456789"), 7};
    TestBlock corrupt{64, Bytes(30, 0xFF), 2};
    CurrentArchive built;
    // Claimed sizes 10, 200, 20, 64 and 10 put the blocks at offsets 0, 10, 210, 230 and 294. The
    // loop below hits the three bad ones, and offset 294 shows that a later block is still found.
    built.blocks = {StoredBlock(good), yieldsTooFew, unknownCodec, corrupt, StoredBlock(good)};
    ReportCapture capture;
    MountedBytes mounted(built.Build());
    ASSERT_EQ(mounted.result, 0);
    bool ok = true;
    for (uint64_t offset : {10u, 210u, 230u}) {
        mounted.ReadText(offset, 5, &ok);
        EXPECT_FALSE(ok) << offset;
        mounted.ReadText(offset, 5, &ok);  // the record was freed, not kept half-filled
        EXPECT_FALSE(ok) << offset;
    }
    EXPECT_EQ(mounted.ReadText(0, 10, &ok), "good bytes");
    EXPECT_EQ(mounted.ReadText(294, 10, &ok), "good bytes");
    EXPECT_TRUE(ok);
}

TEST(ArchiveFileSystemTest, MissingBytesGiveShortReadsWithoutReports)
{
    const Bytes data = PatternBytes(40000, 9);
    CurrentArchive built;
    built.blocks = {StoredBlock(data), Lz4Block(data)};
    const Bytes whole = built.Build();
    // Block info comes before the data in this layout, so subtracting both stored sizes from the
    // total gives the file position of the first block.
    const size_t dataStart = whole.size() - data.size() - built.blocks[1].stored.size();
    ReportCapture capture;
    // Only the first block and part of the second have arrived.
    MountedBytes mounted(Bytes(whole.begin(), whole.begin() + long(dataStart + data.size() + 100)));
    ASSERT_EQ(mounted.result, 0);
    bool ok = false;
    // Ten bytes come from the end of the first block. The other ten need the LZ4 block, of which
    // 100 stored bytes are present, so the read succeeds short.
    EXPECT_EQ(mounted.ReadText(39990, 20, &ok).size(), 10u);
    EXPECT_TRUE(ok);
    // Nothing can be decoded yet, but offset 40000 lies inside the declared data, so the answer is
    // success with zero bytes, unlike a read at the end of the data.
    EXPECT_EQ(mounted.ReadText(40000, 20, &ok).size(), 0u);
    EXPECT_TRUE(ok);
    EXPECT_EQ(capture.Count(), 0u);

    // A streamed block decodes as far as its bytes go.
    const std::string text = LzmaFixtureText();
    CurrentArchive streamed;
    streamed.blocks = {TestBlock{uint32_t(text.size()), LzmaFixtureBytes(), uint16_t(1 | BlockFlagStreamed)}};
    const Bytes streamedBytes = streamed.Build();
    MountedBytes partial(Bytes(streamedBytes.begin(), streamedBytes.end() - 1500));
    ASSERT_EQ(partial.result, 0);
    const std::string got = partial.ReadText(0, text.size(), &ok);
    EXPECT_TRUE(ok);
    EXPECT_GT(got.size(), 0u);
    EXPECT_LT(got.size(), text.size());
    EXPECT_EQ(got, text.substr(0, got.size()));
}

TEST(ArchiveFileSystemTest, WholeBlocksAboveTheCapAreRefusedBeforeAllocating)
{
    CurrentArchive built;
    // Four stored bytes claim one byte more than the cap for whole blocks. Mounting accepts the
    // claim; the refusal comes with the read.
    built.blocks = {TestBlock{ArchiveMaxWholeBlockSize + 1, TextBytes("tiny"), 2}};
    MountedBytes mounted(built.Build());
    ASSERT_EQ(mounted.result, 0);
    bool ok = true;
    mounted.ReadText(0, 10, &ok);
    EXPECT_FALSE(ok);
}

TEST(ArchiveFileSystemTest, ConcurrentReadersOfMixedBlocksAllSeeTheRightBytes)
{
    const std::string text = LzmaFixtureText();
    const Bytes lz4 = PatternBytes(70000, 11);
    const Bytes stored = PatternBytes(9000, 12);
    CurrentArchive built;
    built.blocks = {Lz4Block(lz4), TestBlock{uint32_t(text.size()), LzmaFixtureBytes(), uint16_t(1 | BlockFlagStreamed)},
                    StoredBlock(stored), Lz4Block(lz4, 3)};
    MountedBytes mounted(built.Build());
    ASSERT_EQ(mounted.result, 0);
    std::string expected(lz4.begin(), lz4.end());
    expected += text;
    expected.append(stored.begin(), stored.end());
    expected.append(lz4.begin(), lz4.end());
    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        // The thread index is captured by value because the loop changes it. The other captures
        // are references, which stay valid since the threads are joined before the locals go away.
        threads.emplace_back([&, t] {
            uint32_t state = uint32_t(t) * 2654435761u + 1;
            for (int i = 0; i < 60; ++i) {
                state = state * 1664525u + 1013904223u;
                const uint64_t offset = state % expected.size();
                // Lengths run from 1 to 40000. Thread 0 starts from state 1, steps to 1015568748,
                // and shifting right by 8 gives 3967065, so its first length is 7066. Ranges that
                // pass the end are clipped by both ReadText and substr.
                const uint64_t length = 1 + (state >> 8) % 40000;
                if (mounted.ReadText(offset, length) != expected.substr(offset, length))
                    ++mismatches[size_t(t)];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Each thread writes its own slot, so the counters need no lock, and they are read after the
    // joins.
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}
