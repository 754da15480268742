/*
 * Runs ArchiveStreamConverter from the outside: a test builds a source archive in memory, feeds it
 * in pieces, calls Finish, then mounts or compares the file that came out. TestReceiver sits in
 * between, as its mount callback opens the output and so sets the target codec and block size.
 * Where the source blocks already suit the target the bytes are copied unchanged, otherwise they
 * are re-encoded; both ways are tried with the converter's thread flag off and on. A feed answers
 * -1 on failure, and Finish gives the final verdict.
 */
#include "files/archive/archive_stream_converter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "archive_test_support.h"
#include "core/threads/sleep.h"
#include "files/archive/archive_file_system.h"
#include "files/streams/streaming_buffer.h"
#include "tests/files/file_test_support.h"
#include "tests/files/lzma_test_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// Set path, codec and blockSize before the first feed, because the mount callback reads them. The
// converter is given a pointer to the receiver, so the tests declare the receiver first and it
// outlives the converter.
struct TestReceiver final : ArchiveConverterReceiver {
    bool OnArchiveMounted(ArchiveStreamConverter& converter, ArchiveFileSystem&) override
    {
        ++mountedCalls;
        // With acceptMount false the output is not opened, so such a test needs no path; the false
        // return alone makes the conversion fail.
        return acceptMount && converter.OpenOutput(path.c_str(), codec, blockSize);
    }
    bool OnDirectoryKnown(ArchiveStreamConverter&, ArchiveFileSystem&) override
    {
        ++directoryCalls;
        return true;
    }
    std::string path;
    uint32_t codec = CodecLz4;
    uint32_t blockSize = 128 * 1024;
    bool acceptMount = true;
    int mountedCalls = 0;
    int directoryCalls = 0;
};

class ArchiveStreamConverterTest : public FileSystemTest {
protected:
    // A file that cannot be opened gives an empty vector, not an error, so the comparison or mount
    // that follows has to catch it.
    Bytes ReadBack(const std::string& relative)
    {
        std::ifstream in(Path(relative), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Feeds the bytes in pieces; the last Feed result.
    static int32_t FeedAll(ArchiveStreamConverter& converter, const Bytes& bytes, size_t piece)
    {
        int32_t result = 1;
        // The last piece is cut to what remains: 12 bytes in pieces of 7 go as 7 and 5. A piece of
        // 0 would loop for ever, and empty input returns 1 without any feed.
        for (size_t offset = 0; offset < bytes.size(); offset += piece)
            result = converter.Feed(bytes.data() + offset, std::min(piece, bytes.size() - offset));
        return result;
    }
};

// Cuts the data into blocks of at most 40,000 bytes, so 100,000 give 40,000, 40,000 and 20,000,
// with the index behind them. Tests that check contents rebuild them with PatternBytes(size, 5),
// so the seed must stay equal in both places.
CurrentArchive Lz4Archive(size_t size)
{
    CurrentArchive built;
    const Bytes data = PatternBytes(size, 5);
    for (size_t offset = 0; offset < size; offset += 40000) {
        const Bytes piece(data.begin() + long(offset), data.begin() + long(std::min(size, offset + 40000)));
        built.blocks.push_back(Lz4Block(piece, offset == 0 ? 3 : 2));
    }
    built.nodes = {{0, size, 0, "all"}};
    built.atEnd = true;
    return built;
}

// Bytes LZ4 hardly shrinks, so that compressed blocks reach over many fed pieces.
Bytes NoisyBytes(size_t count, uint32_t seed)
{
    Bytes bytes(count);
    uint32_t state = seed * 2654435761u + 1;
    for (uint8_t& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        // The low bits of a generator of this kind repeat after short cycles, so the byte is taken
        // from the top eight.
        byte = uint8_t(state >> 24);
    }
    return bytes;
}

// An archive of several blocks with its index first, so that it mounts long before its data
// has arrived: every third block stored, the others made by the given block maker. Two
// nodes split the data.
template <class MakeBlock>
CurrentArchive SeveralBlocks(const Bytes& data, size_t blockSize, MakeBlock makeBlock)
{
    CurrentArchive built;
    size_t index = 0;
    for (size_t offset = 0; offset < data.size(); offset += blockSize, ++index) {
        const Bytes piece(data.begin() + long(offset), data.begin() + long(std::min(data.size(), offset + blockSize)));
        // Blocks 1, 4, 7 and so on are stored: of 700,000 bytes in blocks of 70,000, three blocks
        // out of ten.
        built.blocks.push_back(index % 3 == 1 ? StoredBlock(piece) : makeBlock(piece));
    }
    // The second node takes an odd byte, so no gap is left: 7 bytes split into 3 and 4.
    const uint64_t half = data.size() / 2;
    built.nodes = {{0, half, 0, "first"}, {half, data.size() - half, 0, "second"}};
    return built;
}

}  // namespace

TEST_F(ArchiveStreamConverterTest, NoHeaderIsReadFromTwelveBytesOrFewer)
{
    TestReceiver receiver;
    ArchiveStreamConverter converter(&receiver, false);
    Bytes garbage(StreamingBuffer::BlockSize, 'Z');
    garbage[20] = 0;  // a text that is no signature
    EXPECT_EQ(converter.Feed(garbage.data(), 12), 1);
    // This feed starts again at the first byte of garbage, so the zero lands at byte 32 of the
    // stream, and both feeds together make exactly one StreamingBuffer::BlockSize.
    EXPECT_EQ(converter.Feed(garbage.data(), garbage.size() - 12), -1);
    EXPECT_EQ(receiver.mountedCalls, 0);
}

// The source mixes codec numbers 3 and 2, and its 40,000-byte blocks differ from the receiver's
// 128 KiB; neither keeps the converter from copying.
TEST_F(ArchiveStreamConverterTest, MatchingLz4BlocksAreCopiedVerbatim)
{
    const Bytes source = Lz4Archive(100000).Build();
    TestReceiver receiver;
    receiver.path = Path("copy.archive");
    ArchiveStreamConverter converter(&receiver, false);
    EXPECT_GE(FeedAll(converter, source, 5000), 0);
    // Starting at 1 shows that Finish itself wrote the 0 expected below.
    uint32_t crc = 1;
    ASSERT_TRUE(converter.Finish(crc));
    EXPECT_TRUE(converter.IsCopyMode());
    EXPECT_EQ(crc, 0u);
    EXPECT_EQ(receiver.mountedCalls, 1);
    EXPECT_EQ(receiver.directoryCalls, 1);
    EXPECT_EQ(ReadBack("copy.archive"), source);
    EXPECT_FLOAT_EQ(converter.Progress(), 1.0f);
}

TEST_F(ArchiveStreamConverterTest, OtherCodecsAndLegacyArchivesAreReencoded)
{
    const Bytes packed(LzmaLegacyStreamFixture, LzmaLegacyStreamFixture + sizeof LzmaLegacyStreamFixture);
    CurrentArchive stored;
    stored.blocks = {StoredBlock(TextBytes("stored bytes"))};
    // Byte 6, the space between the words, belongs to no node, so this directory has a gap.
    stored.nodes = {{0, 6, 0, "stored"}, {7, 5, 0, "bytes"}};
    struct Case {
        const char* name;
        Bytes source;
        uint32_t codec;
        const char* node;
        const char* contents;
    };
    const Case cases[] = {
        {"legacy compressed", LegacyStreamArchive(LegacyCompressedSignature, 4, packed, LzmaLegacyStreamSize),
         CodecLz4, "docs/readme.txt", "read me first, then play"},
        {"stored blocks to lz4", stored.Build(), CodecLz4, "bytes", "bytes"},
        {"lz4 to one stored stream", Lz4Archive(50000).Build(), CodecNone, "all", nullptr},
    };
    for (const Case& c : cases) {
        TestReceiver receiver;
        receiver.path = Path("out.archive");
        receiver.codec = c.codec;
        ArchiveStreamConverter converter(&receiver, false);
        // Pieces of 7 bytes split header fields and index entries across feeds. The result is not
        // looked at, since Finish is asserted next.
        FeedAll(converter, c.source, 7);
        uint32_t crc = 1;
        ASSERT_TRUE(converter.Finish(crc)) << c.name;
        EXPECT_FALSE(converter.IsCopyMode()) << c.name;
        EXPECT_GT(converter.EstimatedOutputSize(), 0u) << c.name;
        MountedBytes result(ReadBack("out.archive"));
        ASSERT_EQ(result.result, 0) << c.name;
        // Stored blocks are accepted under an LZ4 target too, because the writer stores a block
        // that compression does not make smaller.
        for (const ArchiveBlock& block : result.archive->Blocks())
            EXPECT_TRUE(block.Codec() == c.codec || block.Codec() == CodecNone) << c.name;
        // Without this flag a result that lost the node would pass, as the loop would have nothing
        // to check.
        bool found = false;
        for (const ArchiveNode& node : result.archive->Nodes()) {
            if (node.path != c.node)
                continue;
            found = true;
            const std::string text = result.ReadText(node.offset, node.size);
            if (c.contents != nullptr)
                EXPECT_EQ(text, c.contents) << c.name;
            else
                EXPECT_EQ(text.size(), node.size) << c.name;
        }
        EXPECT_TRUE(found) << c.name;
    }
}

// The refusal comes before any mount, so the callback count stays 0. The answer of FeedAll is not
// checked, which leaves open at which feed the refusal shows.
TEST_F(ArchiveStreamConverterTest, LegacyIndexedArchivesAreRefused)
{
    TestReceiver receiver;
    ArchiveStreamConverter converter(&receiver, false);
    FeedAll(converter, IndexedArchive({StoredBlock(TextBytes("abc"))}, {{0, 3, 0, "abc"}}), 100);
    uint32_t crc = 0;
    EXPECT_FALSE(converter.Finish(crc));
    EXPECT_EQ(receiver.mountedCalls, 0);
}

TEST_F(ArchiveStreamConverterTest, ThreadedConversionFollowsTheFeedAndFinishes)
{
    const Bytes source = Lz4Archive(600000).Build();
    const Bytes data = PatternBytes(600000, 5);
    // LZ4 target: a verbatim copy; a stored target: a re-encode through the bounded buffer.
    for (uint32_t codec : {CodecLz4, CodecNone}) {
        TestReceiver receiver;
        receiver.path = Path("threaded.archive");
        receiver.codec = codec;
        receiver.blockSize = 65536;
        ArchiveStreamConverter converter(&receiver, true);
        EXPECT_EQ(FeedAll(converter, source, 10000), 0);
        uint32_t crc = 1;
        ASSERT_TRUE(converter.Finish(crc)) << codec;
        EXPECT_EQ(converter.IsCopyMode(), codec == CodecLz4);
        MountedBytes result(ReadBack("threaded.archive"));
        ASSERT_EQ(result.result, 0) << codec;
        // Contents are compared, not file bytes: a re-encoded file differs from its source, but
        // the data inside must not.
        EXPECT_EQ(result.ReadText(0, data.size()), std::string(data.begin(), data.end())) << codec;
    }
}

TEST_F(ArchiveStreamConverterTest, AFailedThreadedConverterReleasesItsBufferAndRefusesFeeds)
{
    const Bytes source = Lz4Archive(400000).Build();
    TestReceiver receiver;
    receiver.acceptMount = false;
    ArchiveStreamConverter converter(&receiver, true);
    size_t offset = 0;
    int32_t result = 0;
    // Feeding never blocks on the dead converter; once it has failed, feeds answer -1.
    for (int round = 0; round < 100000 && result == 0; ++round) {
        // A piece stops at the end of the source, so offset reaches exactly source.size() and the
        // remainder takes it back to 0. The source is then fed over again, because the failure may
        // come after the first pass.
        const size_t piece = std::min<size_t>(4096, source.size() - offset);
        result = converter.Feed(source.data() + offset, piece);
        offset = (offset + piece) % source.size();
        // The converter may fail just after a feed that still answered 0. One more byte is fed at
        // once, and its answer has to be -1.
        if (result == 0 && converter.HasFailed())
            result = converter.Feed(source.data(), 1);
        // A pause after a full pass gives the converter time to fail before the rounds run out.
        if (result == 0 && offset == 0)
            SleepSeconds(0.001);
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(receiver.mountedCalls, 1);
    uint32_t crc = 0;
    EXPECT_FALSE(converter.Finish(crc));
}

// Fed on the caller's thread in pieces of 10,000 bytes, compressed blocks arrive in parts;
// a read that meets one only partly arrived must leave its first bytes in the receive buffer
// until the whole block is there.
TEST_F(ArchiveStreamConverterTest, BlocksThatArriveInPartsAreReencodedWhole)
{
    const Bytes noisy = NoisyBytes(700000, 3);
    const std::string text = LzmaFixtureText();
    struct Case {
        const char* name;
        Bytes data;
        Bytes source;
    };
    const Bytes packedText(LzmaFixture, LzmaFixture + sizeof LzmaFixture);
    const auto lz4 = [](const Bytes& piece) { return Lz4Block(piece); };
    Bytes lzmaData;
    CurrentArchive lzma;
    // Blocks 1, 4 and 7 are stored noise, the other six the same LZMA fixture. lzmaData grows in
    // step with them, so it holds the exact unpacked contents.
    for (int index = 0; index < 9; ++index) {
        if (index % 3 == 1) {
            const Bytes piece = NoisyBytes(90000, uint32_t(index));
            lzma.blocks.push_back(StoredBlock(piece));
            lzmaData.insert(lzmaData.end(), piece.begin(), piece.end());
        } else {
            lzma.blocks.push_back(TestBlock{uint32_t(text.size()), packedText, 1});
            lzmaData.insert(lzmaData.end(), text.begin(), text.end());
        }
    }
    lzma.nodes = {{0, lzmaData.size(), 0, "all"}};
    const Case cases[] = {
        {"lz4 mixed with stored", noisy, SeveralBlocks(noisy, 70000, lz4).Build()},
        {"lzma mixed with stored", lzmaData, lzma.Build()},
    };
    for (const Case& c : cases) {
        TestReceiver receiver;
        receiver.path = Path("reencoded.archive");
        ArchiveStreamConverter converter(&receiver, false);
        for (size_t offset = 0; offset < c.source.size(); offset += 10000)
            ASSERT_GE(converter.Feed(c.source.data() + offset, std::min<size_t>(10000, c.source.size() - offset)), 0)
                << c.name << " at " << offset;
        // The target is LZ4 in both cases, but the blocks of other codecs rule out a plain copy.
        EXPECT_FALSE(converter.IsCopyMode()) << c.name;
        uint32_t crc = 0;
        ASSERT_TRUE(converter.Finish(crc)) << c.name;
        EXPECT_FLOAT_EQ(converter.Progress(), 1.0f) << c.name;

        MountedBytes result(ReadBack("reencoded.archive"));
        ASSERT_EQ(result.result, 0) << c.name;
        const ArchiveBlockList& blocks = result.archive->Blocks();
        // The output is cut by the receiver's block size, not the source's: 700,000 bytes in
        // blocks of 131,072 round up to 6, five full ones and a last one of 44,640.
        ASSERT_EQ(blocks.Size(), (c.data.size() + receiver.blockSize - 1) / receiver.blockSize) << c.name;
        for (uint32_t index = 0; index < blocks.Size(); ++index) {
            EXPECT_TRUE(blocks[index].Codec() == CodecLz4 || blocks[index].Codec() == CodecNone) << c.name;
            if (index + 1 < blocks.Size()) {
                EXPECT_EQ(blocks[index].uncompressedSize, receiver.blockSize) << c.name;
            }
        }
        // Comparing inside EXPECT_TRUE keeps a failure from printing both texts in full.
        EXPECT_TRUE(result.ReadText(0, c.data.size()) == std::string(c.data.begin(), c.data.end())) << c.name;
        // A lost or shortened node would leave the block data intact, so the sizes are summed as
        // well: 350,000 twice in the LZ4 case.
        uint64_t nodeBytes = 0;
        for (const ArchiveNode& node : result.archive->Nodes())
            nodeBytes += node.size;
        EXPECT_EQ(nodeBytes, c.data.size()) << c.name;
    }
}

TEST_F(ArchiveStreamConverterTest, AFinishThatFailsAlwaysReports)
{
    const Bytes noisy = NoisyBytes(300000, 5);
    const Bytes source = SeveralBlocks(noisy, 70000, [](const Bytes& piece) { return Lz4Block(piece); }).Build();
    // The archive ends before all of its data: the converter waits for bytes that never come.
    TestReceiver receiver;
    receiver.path = Path("cut.archive");
    ArchiveStreamConverter cut(&receiver, false);
    // The index comes first, and the last block, number 4, is stored with 20,000 bytes, so the
    // missing 5,000 all belong to it. The feed itself is no error; the shortage shows in Finish.
    EXPECT_GE(cut.Feed(source.data(), source.size() - 5000), 0);
    {
        ReportCapture reports;
        uint32_t crc = 0;
        EXPECT_FALSE(cut.Finish(crc));
        EXPECT_EQ(reports.CountContaining({"ended"}), 1u);
    }
    // A receiver that refuses the archive reports nothing itself.
    TestReceiver refusing;
    refusing.acceptMount = false;
    ArchiveStreamConverter refused(&refusing, false);
    EXPECT_EQ(refused.Feed(source.data(), source.size()), -1);
    {
        // Opened after the feed, so that only what Finish reports is counted.
        ReportCapture reports;
        uint32_t crc = 0;
        EXPECT_FALSE(refused.Finish(crc));
        EXPECT_EQ(reports.Count(), 1u);
    }
}

// The archive reader takes directories that the writer refuses; a re-encode of one must fail
// with the writer's report instead of finishing without the refused node.
TEST_F(ArchiveStreamConverterTest, AReencodeOfADirectoryTheWriterRefusesFails)
{
    struct Case {
        const char* name;
        std::vector<TestNode> nodes;
        const char* report;
    };
    // The first pair covers bytes 0 to 5 and 7 to 11 and clashes by name only; the second covers 0
    // to 5 and 3 to 8 under different names. Each case thus meets one refusal alone.
    const Case cases[] = {
        {"one path twice", {{0, 6, 0, "twice"}, {7, 5, 0, "twice"}}, "duplicate"},
        {"overlapping nodes", {{0, 6, 0, "first"}, {3, 6, 0, "second"}}, "overlaps"},
    };
    for (const Case& c : cases) {
        CurrentArchive stored;
        stored.blocks = {StoredBlock(TextBytes("stored bytes"))};
        stored.nodes = c.nodes;
        TestReceiver receiver;
        receiver.path = Path("refused.archive");
        receiver.codec = CodecLz4;
        ArchiveStreamConverter converter(&receiver, false);
        EXPECT_GE(FeedAll(converter, stored.Build(), 7), 0) << c.name;
        ReportCapture reports;
        uint32_t crc = 0;
        EXPECT_FALSE(converter.Finish(crc)) << c.name;
        EXPECT_EQ(reports.CountContaining({c.report}), 1u) << c.name;
    }
}

// A copy starts at the archive's first byte: an index larger than a chunk of the receive
// buffer must still be there when the copy begins.
TEST_F(ArchiveStreamConverterTest, ACopyKeepsAnIndexLargerThanABufferChunk)
{
    const Bytes noisy = NoisyBytes(200000, 9);
    CurrentArchive built;
    // 200,000 divides evenly by 50,000, so no slice needs cutting at the end. No block is stored,
    // as the test needs a source that is copied.
    for (size_t offset = 0; offset < noisy.size(); offset += 50000)
        built.blocks.push_back(Lz4Block(Bytes(noisy.begin() + long(offset), noisy.begin() + long(offset + 50000))));
    // A node takes 20 bytes of numbers, its path and a closing zero. With 31 characters before the
    // number, 2,000 nodes come to 110,890 bytes; at 100 bytes of data each they cover the 200,000
    // exactly.
    for (uint64_t index = 0; index < 2000; ++index)
        built.nodes.push_back({index * 100, 100, 0, "folder/a-rather-long-file-name-" + std::to_string(index)});
    const Bytes source = built.Build();
    // Noise takes about its own size in the file, so the difference is roughly the index. If
    // BlockSize grew, this would stop the test from passing without reaching its case.
    ASSERT_GT(source.size() - noisy.size(), 2u * StreamingBuffer::BlockSize);

    TestReceiver receiver;
    receiver.path = Path("copied.archive");
    ArchiveStreamConverter converter(&receiver, false);
    for (size_t offset = 0; offset < source.size(); offset += 10000)
        ASSERT_GE(converter.Feed(source.data() + offset, std::min<size_t>(10000, source.size() - offset)), 0);
    uint32_t crc = 1;
    ASSERT_TRUE(converter.Finish(crc));
    EXPECT_TRUE(converter.IsCopyMode());
    EXPECT_TRUE(ReadBack("copied.archive") == source);
}
