/*
 * Drives ArchiveWriter through its order of calls: Begin, a block or stream mode, writes and
 * nodes, then Finish. The blocks and buffer counts are checked along the way, and finished files
 * are mounted again, so the writer is tested against the reader and not only against itself. The
 * flag given to Begin picks the file layout: with a CRC the block info goes in front of the data,
 * without one behind it. Refused calls are recognised by their return value and, for many, by the
 * captured report.
 */
#include "files/archive/archive_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "archive_test_support.h"
#include "core/hash/crc32.h"
#include "tests/files/file_test_support.h"
#include "tests/support/report_capture.h"

namespace {

constexpr uint32_t Block = 4096;

// A fixed starting state gives the same bytes on each run, and they are irregular enough that LZ4
// cannot shrink a block of them.
Bytes Noise(size_t count)
{
    Bytes bytes(count);
    uint32_t state = 99;
    for (uint8_t& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = uint8_t(state >> 23);
    }
    return bytes;
}

class ArchiveWriterTest : public FileSystemTest {
protected:
    Bytes ReadBack(const std::string& relative)
    {
        std::ifstream in(Path(relative), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

}  // namespace

// The pattern block gets smaller and is kept as LZ4; the noise block does not, so it is stored at
// its full 4096 bytes.
TEST_F(ArchiveWriterTest, BlocksAreCompressedWhenSmallerAndStoredOtherwise)
{
    const Bytes text = PatternBytes(Block, 1);
    const Bytes noise = Noise(Block);
    ArchiveWriter writer;
    ASSERT_TRUE(writer.Begin(Path("mixed.archive").c_str(), false));
    ASSERT_TRUE(writer.SetBlockMode(CodecLz4, 1, Block));
    ASSERT_TRUE(writer.Write(text.data(), text.size()));
    ASSERT_TRUE(writer.Write(noise.data(), noise.size()));
    ASSERT_EQ(writer.Blocks().Size(), 2u);
    EXPECT_EQ(writer.Blocks()[0].Codec(), CodecLz4);
    EXPECT_LT(writer.Blocks()[0].compressedSize, Block);
    EXPECT_EQ(writer.Blocks()[1].Codec(), CodecNone);
    EXPECT_EQ(writer.Blocks()[1].compressedSize, Block);
    EXPECT_EQ(writer.Blocks()[1].uncompressedSize, Block);
    // Whole blocks arriving in one call are never copied.
    EXPECT_EQ(writer.BufferedCopyBytes(), 0u);

    // One byte more than a block stays buffered until the next write.
    const Bytes more = PatternBytes(Block + 1, 2);
    // 4097 bytes make one block and leave 1 behind. The next write of 4095 fills that up to 4096
    // and empties the buffer.
    ASSERT_TRUE(writer.Write(more.data(), more.size()));
    EXPECT_EQ(writer.Blocks().Size(), 3u);
    EXPECT_EQ(writer.BufferedBytes(), 1u);
    ASSERT_TRUE(writer.Write(more.data(), Block - 1));
    EXPECT_EQ(writer.Blocks().Size(), 4u);
    EXPECT_EQ(writer.BufferedBytes(), 0u);
    ASSERT_TRUE(writer.Write(more.data(), 1));
    uint32_t crc = 99;
    ASSERT_TRUE(writer.Finish(crc));
    EXPECT_EQ(crc, 0u);
    // The single byte written last is still buffered when Finish is called, and Finish has to turn
    // it into a short fifth block.
    EXPECT_EQ(writer.Blocks().Size(), 5u);
    EXPECT_EQ(writer.Blocks()[4].uncompressedSize, 1u);
}

TEST_F(ArchiveWriterTest, BothModesMountAndReadBackByteForByte)
{
    // The lengths do not fall on block borders: of the third block, bytes 8192 to 12287, the first
    // write gives 1,808 and the second 2,288. The last block holds 712.
    const Bytes first = PatternBytes(10000, 3);
    const Bytes second = Noise(3000);
    Bytes all = first;
    all.insert(all.end(), second.begin(), second.end());
    for (bool computeCrc : {false, true}) {
        const std::string name = computeCrc ? "crc.archive" : "inplace.archive";
        ArchiveWriter writer;
        ASSERT_TRUE(writer.Begin(Path(name).c_str(), computeCrc));
        ASSERT_TRUE(writer.SetBlockMode(CodecLz4, 1, Block));
        ASSERT_TRUE(writer.Write(first.data(), first.size()));
        ASSERT_TRUE(writer.Write(second.data(), second.size()));
        ASSERT_TRUE(writer.AddNode("data/first", NodeFlagSerializedFile, 0, first.size()));
        ASSERT_TRUE(writer.AddNode("data/second", 0, first.size(), second.size()));
        // A directory node has no data. It stands at the end, at 13,000, where an empty range
        // overlaps no other node.
        ASSERT_TRUE(writer.AddNode("data", NodeFlagDirectory, all.size(), 0));
        uint32_t crc = 0;
        ASSERT_TRUE(writer.Finish(crc));
        // The CRC covers the data as it was written, before compression. Without computeCrc the
        // result is 0.
        EXPECT_EQ(crc, computeCrc ? Crc32::Finish(Crc32::Update(Crc32::Start, all.data(), all.size())) : 0u);
        EXPECT_FALSE(std::filesystem::exists(Path(name + ArchiveWriter::TemporarySuffix)));

        const Bytes file = ReadBack(name);
        const ArchiveHeader& header = writer.Header();
        // The size in the header must be the real file length, though it is known only once
        // everything is written.
        EXPECT_EQ(header.archiveSize, file.size());
        EXPECT_EQ((header.flags & ArchiveFlagBlockInfoAtEnd) != 0, !computeCrc);
        EXPECT_EQ(header.flags & ArchiveFlagDirectoryInBlockInfo, ArchiveFlagDirectoryInBlockInfo);
        // Temporary-file mode: header, block-info section, data; in place: header, data, section.
        EXPECT_EQ(writer.DataOffset(), computeCrc ? header.Size() + header.blockInfoCompressedSize : header.Size());

        MountedBytes mounted(file);
        ASSERT_EQ(mounted.result, 0) << name;
        // The reader has to find the section by itself from the header: right after it in one
        // mode, counted back from the end of the file in the other.
        EXPECT_EQ(mounted.archive->Header().BlockInfoOffset(),
                  computeCrc ? header.Size() : file.size() - header.blockInfoCompressedSize);
        EXPECT_EQ(mounted.ReadText(0, all.size()), std::string(all.begin(), all.end())) << name;
        ASSERT_EQ(mounted.archive->Nodes().size(), 3u);
        EXPECT_EQ(mounted.archive->Nodes()[1].path, "data/second");
        EXPECT_EQ(mounted.archive->Nodes()[1].offset, first.size());
        EXPECT_EQ(mounted.archive->Nodes()[2].flags, NodeFlagDirectory);
    }
}

// No mode is chosen here: Finish accepts that as long as nothing was written, while a Write
// without a mode is refused.
TEST_F(ArchiveWriterTest, EmptyArchiveHasTheSmallestBlockInfoSection)
{
    ArchiveWriter writer;
    ASSERT_TRUE(writer.Begin(Path("empty.archive").c_str(), false));
    uint32_t crc = 1;
    ASSERT_TRUE(writer.Finish(crc));
    // 16 bytes, then a block count and a node count of 4 bytes each.
    EXPECT_EQ(writer.Header().blockInfoCompressedSize, 24u);
    EXPECT_EQ(ReadBack("empty.archive").size(), writer.Header().Size() + 24);
    MountedBytes mounted(ReadBack("empty.archive"));
    EXPECT_EQ(mounted.result, 0);
    EXPECT_TRUE(mounted.archive->Nodes().empty());
}

TEST_F(ArchiveWriterTest, StreamModeWritesOneStoredBlock)
{
    const Bytes data = PatternBytes(70000, 8);
    ArchiveWriter writer;
    ASSERT_TRUE(writer.Begin(Path("stream.archive").c_str(), false));
    ASSERT_TRUE(writer.SetStreamMode(CodecNone, 1));
    ASSERT_TRUE(writer.Write(data.data(), 30000));
    ASSERT_TRUE(writer.Write(data.data() + 30000, data.size() - 30000));
    uint32_t crc = 0;
    ASSERT_TRUE(writer.Finish(crc));
    ASSERT_EQ(writer.Blocks().Size(), 1u);
    // Exact equality also shows that no other flag bit is set. The two writes, 30,000 and 40,000
    // bytes, go into the same block.
    EXPECT_EQ(writer.Blocks()[0].flags, BlockFlagStreamed);
    EXPECT_EQ(writer.Blocks()[0].uncompressedSize, data.size());
    MountedBytes mounted(ReadBack("stream.archive"));
    ASSERT_EQ(mounted.result, 0);
    EXPECT_EQ(mounted.ReadText(0, data.size()), std::string(data.begin(), data.end()));
}

// One capture spans the test, so each count of 1 also shows that the refusals before and after it
// did not raise the same report.
TEST_F(ArchiveWriterTest, RefusalsAreReported)
{
    ReportCapture capture;
    ArchiveWriter writer;
    ASSERT_TRUE(writer.Begin(Path("refusals.archive").c_str(), false));
    EXPECT_FALSE(writer.Write("x", 1));
    EXPECT_EQ(capture.CountContaining({"no compression chosen"}), 1u);
    EXPECT_FALSE(writer.SetBlockMode(CodecLzma, 1, Block));   // no encoder: the factory reports
    EXPECT_FALSE(writer.SetStreamMode(CodecLz4, 1));         // LZ4 has no stream form

    struct Node {
        const char* path;
        uint64_t offset;
        uint64_t size;
        bool accepted;
    };
    // The order matters, as a node is checked against those accepted before it. c starts at 9, the
    // last byte of a; the second a has a free range but a used name. An empty node is refused
    // inside another, as d is at 5, but e may stand at 20, where b ends. For f, offset plus size
    // wraps round to 1. No data has been written yet, so nodes may be added ahead of it.
    const Node added[] = {
        {"a", 0, 10, true}, {"b", 10, 10, true}, {"c", 9, 11, false}, {"a", 100, 1, false},
        {"d", 5, 0, false}, {"e", 20, 0, true},  {"f", ~uint64_t(0), 2, false},
    };
    for (const Node& node : added)
        EXPECT_EQ(writer.AddNode(node.path, 0, node.offset, node.size), node.accepted) << node.path;
    EXPECT_EQ(capture.CountContaining({"duplicate node", "a"}), 1u);
    EXPECT_EQ(capture.CountContaining({"node c overlaps node a"}), 1u);

    // A streamed block stops short of 4 GiB: refused before any byte is read.
    ASSERT_TRUE(writer.SetStreamMode(CodecNone, 1));
    ASSERT_TRUE(writer.Write("abc", 3));
    // With 3 bytes already in the block the total would be MaxStreamedBlockSize + 1. The literal
    // is far shorter than the length given, so the check has to come before the data is touched.
    EXPECT_FALSE(writer.Write("x", ArchiveWriter::MaxStreamedBlockSize - 2));
    EXPECT_EQ(capture.CountContaining({"4 GiB"}), 1u);

    ArchiveWriter unopenable;
    EXPECT_FALSE(unopenable.Begin(Path("missing/folder/x.archive").c_str(), true));
    EXPECT_EQ(capture.CountContaining({"cannot create", "missing/folder"}), 1u);
}
