/*
 * Checks how archive headers, block tables and directories are parsed, by mounting byte images
 * assembled in memory or written to test files. It covers the current layout, the older stream
 * layouts with raw or compressed data, and the indexed layout with its padded stream. Mount
 * answers 0 for a mounted archive, -1 for one that is invalid, and 1 when more bytes could still
 * complete it; the invalid case also produces a report. Where the directory is stored inside a
 * compressed stream, mounting succeeds before the nodes are known, and reading the decoded data
 * from its start makes them appear.
 */
#include "files/archive/archive_format.h"

#include <gtest/gtest.h>

#include "archive_test_support.h"
#include "tests/files/file_test_support.h"
#include "tests/files/lzma_test_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// The nodes cut "hello" from bytes 0 to 4 and "archive" from bytes 7 to 13 of the single 14-byte
// block, leaving the comma and space to neither. Several tests below patch or cut the built image
// and rely on this exact shape.
CurrentArchive TwoFileArchive()
{
    CurrentArchive archive;
    archive.blocks = {StoredBlock(TextBytes("hello, archive"))};
    archive.nodes = {{0, 5, 0, "a/hello"}, {7, 7, NodeFlagSerializedFile, "a/archive"}};
    return archive;
}

}  // namespace

TEST(ArchiveFormatTest, HeaderSizeCountsTheThreeTextsAndTheLegacySignatureFlag)
{
    ArchiveHeader header;
    EXPECT_EQ(header.version, 6u);
    // Beyond the signature's characters there are 39 bytes: its terminator, a 4-byte version,
    // texts of 6 and 8 bytes with terminators, and 20 bytes for the 8-byte archive size and three
    // 4-byte words.
    EXPECT_EQ(header.Size(), std::strlen(ArchiveSignature) + 5 + 7 + 27);
    EXPECT_EQ(header.BlockInfoOffset(), header.Size());
    header.blockInfoCompressedSize = 100;
    EXPECT_EQ(header.DataOffset(), header.Size() + 100);
    header.flags = ArchiveFlagLegacySignature;
    // With this flag the signature counts as 10 bytes including its terminator, which makes 48 in
    // total.
    EXPECT_EQ(header.Size(), 10u + 4 + 6 + 8 + 20);

    // Block info at the end: found from the archive size, not computable without one.
    header.flags = ArchiveFlagBlockInfoAtEnd;
    header.archiveSize = 1000;
    // 1000 minus the 100 bytes of compressed block info. The data then follows the header
    // directly, and mounting needs the whole archive because the block info is its last part.
    EXPECT_EQ(header.BlockInfoOffset(), 900u);
    EXPECT_EQ(header.DataOffset(), header.Size());
    EXPECT_EQ(header.BytesNeededToMount(), 1000u);
    header.archiveSize = 0;
    // All bits set marks an offset that cannot be computed. Code that uses the offset has to test
    // for this value before seeking.
    EXPECT_EQ(header.BlockInfoOffset(), ~uint64_t(0));
    EXPECT_EQ(header.BytesNeededToMount(), 0u);
}

TEST(ArchiveFormatTest, CurrentLayoutsMountWithTheirDirectory)
{
    struct Case {
        const char* name;
        uint32_t blockInfoCodec;
        bool atEnd;
    };
    for (const Case& c : {Case{"raw", 0, false}, Case{"lz4 block info", 2, false}, Case{"at end", 0, true},
                          Case{"lz4 at end", 2, true}}) {
        CurrentArchive built = TwoFileArchive();
        built.blockInfoCodec = c.blockInfoCodec;
        built.atEnd = c.atEnd;
        MountedBytes mounted(built.Build());
        ASSERT_EQ(mounted.result, 0) << c.name;
        ASSERT_TRUE(mounted.archive->IsDirectoryKnown()) << c.name;
        ASSERT_EQ(mounted.archive->Nodes().size(), 2u) << c.name;
        EXPECT_EQ(mounted.archive->Nodes()[1].path, "a/archive") << c.name;
        EXPECT_EQ(mounted.archive->Nodes()[1].flags, NodeFlagSerializedFile) << c.name;
        EXPECT_EQ(mounted.ReadText(7, 7), "archive") << c.name;
        // The 14-byte block is stored uncompressed, and the read above ended at its last byte, so
        // the raw position is 14 past the data start. This holds for block info at either end.
        EXPECT_EQ(mounted.archive->RawPosition(), mounted.archive->Header().DataOffset() + 14) << c.name;
    }

    // Without the directory flag the directory is empty and known.
    CurrentArchive bare = TwoFileArchive();
    bare.directoryInBlockInfo = false;
    MountedBytes mounted(bare.Build());
    ASSERT_EQ(mounted.result, 0);
    EXPECT_TRUE(mounted.archive->IsDirectoryKnown());
    EXPECT_TRUE(mounted.archive->Nodes().empty());
}

// The signature text alone does not choose the layout. The older compressed signature followed by
// version 6 must be parsed as the current layout, with a 48-byte header: 9 characters plus 39.
TEST(ArchiveFormatTest, LegacyCompressedSignatureFollowedBySixIsTheCurrentLayout)
{
    CurrentArchive built = TwoFileArchive();
    built.signature = LegacyCompressedSignature;
    built.extraFlags = ArchiveFlagLegacySignature;
    MountedBytes mounted(built.Build());
    ASSERT_EQ(mounted.result, 0);
    EXPECT_EQ(mounted.archive->Header().layout, ArchiveLayout::Current);
    EXPECT_EQ(mounted.archive->Header().Size(), 9u + 5 + 7 + 27);
    EXPECT_EQ(mounted.ReadText(0, 5), "hello");
}

TEST(ArchiveFormatTest, StoredBlockWithACodecAndEqualSizesIsCopied)
{
    CurrentArchive built;
    // Not LZ4 data: decoding it would fail.
    built.blocks = {TestBlock{8, TextBytes("\xF0\xF0plain!"), 2}};
    MountedBytes mounted(built.Build());
    ASSERT_EQ(mounted.result, 0);
    EXPECT_EQ(mounted.ReadText(0, 8), "\xF0\xF0plain!");
}

TEST(ArchiveFormatTest, LegacyStreamHeadersCarryTheirOptionalFieldsByVersion)
{
    const Bytes content = TextBytes("0123456789");
    // The directory takes 4 bytes plus name length and 9 more per entry: 4 + 19 + 14 = 37. Node
    // offsets count from the start of the stream, so the contents begin at 37 and "scene" at 41.
    const uint32_t directorySize = 4 + (10 + 9) + (5 + 9);
    Bytes stream = LegacyDirectory({{directorySize, 4, 0, "docs/a.txt"}, {directorySize + 4, 6, 0, "scene"}});
    stream.insert(stream.end(), content.begin(), content.end());
    for (uint32_t version : {1u, 2u, 3u, 4u}) {
        const Bytes bytes = LegacyStreamArchive(LegacyRawSignature, version, stream, uint32_t(stream.size()));
        MountedBytes mounted(bytes);
        ASSERT_EQ(mounted.result, 0) << version;
        const ArchiveHeader& header = mounted.archive->Header();
        // Version 1 has no archive size field, so the header keeps zero there.
        EXPECT_EQ(header.archiveSize, version >= 2 ? bytes.size() : 0u) << version;
        ASSERT_EQ(mounted.archive->Nodes().size(), 2u) << version;
        EXPECT_EQ(mounted.archive->Nodes()[0].flags, 0u) << version;
        // Both entries were written with flags 0, so this flag is worked out while mounting and
        // not read from the table.
        EXPECT_EQ(mounted.archive->Nodes()[1].flags, NodeFlagSerializedFile) << version;
        EXPECT_EQ(mounted.ReadText(mounted.archive->Nodes()[1].offset, 6), "456789") << version;
        EXPECT_EQ(header.BytesNeededToMount(), header.legacyDataOffset) << version;
    }
}

TEST(ArchiveFormatTest, LegacyCompressedDirectoryIsDiscoveredFromTheDecodedStream)
{
    const Bytes packed(LzmaLegacyStreamFixture, LzmaLegacyStreamFixture + sizeof LzmaLegacyStreamFixture);
    // Read from offset 0 in one piece, and in pieces that first stop inside the directory.
    for (uint64_t firstPiece : {uint64_t(LzmaLegacyStreamSize), uint64_t(10)}) {
        MountedBytes mounted(LegacyStreamArchive(LegacyCompressedSignature, 3, packed, LzmaLegacyStreamSize));
        ASSERT_EQ(mounted.result, 0);
        // A successful mount does not imply a known directory here. Callers must check before
        // relying on Nodes().
        EXPECT_FALSE(mounted.archive->IsDirectoryKnown());
        EXPECT_TRUE(mounted.archive->HasStreamedCompressedBlocks());
        EXPECT_EQ(mounted.ReadText(0, firstPiece).size(), firstPiece);
        if (firstPiece < LzmaLegacyDirectorySize) {
            EXPECT_FALSE(mounted.archive->IsDirectoryKnown());
            // Decoded bytes 0 to 9 have been seen and this read starts at 15, so bytes 10 to 14
            // would be missing from the directory.
            mounted.ReadText(firstPiece + 5, 20);  // leaves a gap: ignored
            EXPECT_FALSE(mounted.archive->IsDirectoryKnown());
            // Starts exactly at offset 10, where the collected prefix ends, and reaches far enough
            // to complete the directory.
            mounted.ReadText(firstPiece, 60);
        }
        ASSERT_TRUE(mounted.archive->IsDirectoryKnown()) << firstPiece;
        ASSERT_EQ(mounted.archive->Nodes().size(), 2u);
        const ArchiveNode& readme = mounted.archive->Nodes()[0];
        EXPECT_EQ(readme.path, "docs/readme.txt");
        EXPECT_EQ(mounted.ReadText(readme.offset, readme.size), "read me first, then play");
    }
}

TEST(ArchiveFormatTest, IndexedLayoutReadsItsTablesAndThePaddedStreamSkipsEightBytes)
{
    Bytes data;
    for (int i = 0; i < 21; ++i)
        data.push_back(uint8_t('a' + i));
    // File bytes of block 0: data 0-4, eight padding bytes, data 5-20.
    Bytes stored(data.begin(), data.begin() + 5);
    stored.insert(stored.end(), 8, '#');
    stored.insert(stored.end(), data.begin() + 5, data.end());
    const Bytes second = TextBytes("second block");
    MountedBytes mounted(IndexedArchive({TestBlock{21, stored, 0}, Lz4Block(second)},
                                        {{0, 21, 0, "letters"}, {21, 12, NodeFlagDirectory, "dir"}}));
    ASSERT_EQ(mounted.result, 0);
    EXPECT_TRUE(mounted.archive->IsPaddedStream());
    EXPECT_TRUE(mounted.archive->IsDirectoryKnown());
    // The block takes 29 bytes in the file: 21 of data and 8 of padding. The padding is taken out
    // of the recorded size, which then equals the uncompressed size and makes the block a plain
    // copy.
    EXPECT_EQ(mounted.archive->Blocks()[0].compressedSize, 21u);
    EXPECT_EQ(mounted.archive->Header().flags, ArchiveFlagDirectoryInBlockInfo);
    EXPECT_EQ(mounted.ReadText(0, 21), std::string(data.begin(), data.end()));
    // The range crosses the padding: "de" sits at file bytes 3 and 4 of the block, "fg" at 13 and
    // 14. A reader that forgot the skip would return padding characters for the second half.
    EXPECT_EQ(mounted.ReadText(3, 4), "defg");
    EXPECT_EQ(mounted.ReadText(21, 12), "second block");
    EXPECT_EQ(mounted.archive->Nodes()[1].path, "dir");
}

TEST(ArchiveFormatTest, MountRefusesInvalidArchivesAndWaitsForTruncatedOnes)
{
    const Bytes good = TwoFileArchive().Build();
    // Works on a fresh copy of the valid image, so a case carries just its own defect. The offsets
    // below follow the header's fields, whose numbers are big-endian.
    auto patched = [&](size_t offset, std::initializer_list<uint8_t> values) {
        Bytes bytes = good;
        std::copy(values.begin(), values.end(), bytes.begin() + long(offset));
        return bytes;
    };
    const size_t versionAt = std::strlen(ArchiveSignature) + 1;
    const size_t sizesAt = versionAt + 4 + 6 + 8 + 8;  // block-info compressed size
    const size_t flagsAt = sizesAt + 8;
    const size_t sectionAt = flagsAt + 4;
    CurrentArchive overflow = TwoFileArchive();
    // The offset is 2^64 - 3, so adding the size 5 wraps round to 2. A check that merely compared
    // the sum with the data size would let this node pass.
    overflow.nodes.push_back({~uint64_t(0) - 2, 5, 0, "wraps"});
    CurrentArchive hugeSection = TwoFileArchive();
    hugeSection.blockInfoCodec = 2;
    Bytes hugeBytes = hugeSection.Build();
    // Uncompressed block-info size above the cap.
    hugeBytes[sizesAt + 4] = 0x7F;
    Bytes indexedVersion4 = IndexedArchive({StoredBlock(TextBytes("abc"))}, {}, {}, 4);
    Bytes decreasing = IndexedArchive({StoredBlock(TextBytes("abc")), StoredBlock(TextBytes("de"))}, {});
    // The second block record's file offset (the last 24 bytes before the data are the
    // closing record; the one before it is block 1's).
    const size_t closing = decreasing.size() - 5 - 16;
    decreasing[closing - 16 + 7] = 0;  // block 1's offset low byte -> before block 0's
    decreasing[closing - 16 + 6] = 0;

    // The level count (after signature, version, two texts and three words) says 2^20 levels.
    Bytes manyLevels = LegacyStreamArchive(LegacyRawSignature, 3, LegacyDirectory({}), 4);
    // The index lands on the second byte of a big-endian 32-bit count, where 0x10 is worth
    // 0x100000.
    manyLevels[std::strlen(LegacyRawSignature) + 1 + 4 + 3 + 3 + 12 + 1] = 0x10;
    struct Case {
        const char* name;
        Bytes bytes;
        int32_t result;
    };
    // The section starts with 16 bytes, then a 4-byte block count, one 10-byte block record and
    // the node count. That is why the counts are patched at 16 and 30; the bytes 0, 1, 0, 0 mean
    // 65536 entries. The last case cuts the section right before the node count.
    const Case cases[] = {
        {"unknown signature", patched(0, {'X'}), -1},
        {"version 7", patched(versionAt + 3, {7}), -1},
        {"block info smaller when unpacked", patched(sizesAt + 7, {0}), -1},
        {"block-info codec without decoder", patched(flagsAt + 3, {0x40 | 5}), -1},
        {"block count beyond the section", patched(sectionAt + 16, {0, 1, 0, 0}), -1},
        {"node count beyond the section", patched(sectionAt + 20 + 10, {0, 1, 0, 0}), -1},
        {"node range wraps", overflow.Build(), -1},
        {"block info above the cap", hugeBytes, -1},
        {"indexed version 4", indexedVersion4, -1},
        {"indexed offsets decrease", decreasing, -1},
        {"legacy level table beyond the data offset", manyLevels, -1},
        {"legacy required levels above the levels",
         LegacyStreamArchive(LegacyRawSignature, 3, LegacyDirectory({}), 4, 1, 2), 1},
        {"truncated signature", Bytes(good.begin(), good.begin() + 4), 1},
        {"truncated header", Bytes(good.begin(), good.begin() + long(flagsAt)), 1},
        {"truncated block info", Bytes(good.begin(), good.begin() + long(sectionAt) + 30), 1},
    };
    for (const Case& c : cases) {
        // A new capture for every case keeps the report counts apart. Refusals must report exactly
        // once, while cases that wait for more bytes must stay silent.
        ReportCapture capture;
        MountedBytes mounted(c.bytes);
        EXPECT_EQ(mounted.result, c.result) << c.name;
        EXPECT_EQ(capture.CountContaining({"Not a valid block archive"}), c.result < 0 ? 1u : 0u) << c.name;
    }

    // Block info at the end with no archive size: nothing can be mounted.
    CurrentArchive noSize = TwoFileArchive();
    noSize.atEnd = true;
    noSize.zeroArchiveSize = true;
    MountedBytes mounted(noSize.Build());
    EXPECT_NE(mounted.result, 0);
}

TEST(ArchiveFormatTest, SignaturesAreSniffedFromTheFirstText)
{
    for (const char* text : {ArchiveSignature, LegacyCompressedSignature, LegacyRawSignature, LegacyIndexedSignature}) {
        // Version 1 follows the signature in all four cases, so sniffing has to accept the text
        // without judging whether the version fits. The bytes are declared before the entry and
        // handle and therefore outlive them.
        Bytes bytes = BigEndianBytes().Text(text).U32(1).bytes;
        FileEntry entry;
        MakeMemoryFile(entry, LabelFileSystem, MemoryStreamMode::ReadOnly, bytes.data(), bytes.size(), false);
        FileHandle handle;
        ASSERT_TRUE(handle.Open(entry, FileOpenMode::Read, 0));
        ArchiveInput input(handle, 0);
        EXPECT_TRUE(ArchiveIsSignature(input)) << text;
    }
    Bytes other = BigEndianBytes().Text("BlockArchiveX").bytes;
    FileEntry entry;
    MakeMemoryFile(entry, LabelFileSystem, MemoryStreamMode::ReadOnly, other.data(), other.size(), false);
    FileHandle handle;
    ASSERT_TRUE(handle.Open(entry, FileOpenMode::Read, 0));
    ArchiveInput input(handle, 0);
    EXPECT_FALSE(ArchiveIsSignature(input));
}

TEST_F(FileSystemTest, InvalidArchiveFileIsReportedWithItsPath)
{
    // The explicit length 17 keeps the embedded zero byte and the four characters after it;
    // without it the string would end after 12.
    WriteFile("broken.archive", std::string("NotAnArchive\0rest", 17));
    ReportCapture capture;
    ArchiveFileSystem* archive = NewLabelled<ArchiveFileSystem>(LabelFileSystem);
    EXPECT_EQ(archive->Mount(Path("broken.archive").c_str(), 0), -1);
    EXPECT_EQ(capture.CountContaining({"Not a valid block archive", "broken.archive"}), 1u);
    archive->Release();

    // A file that ends inside the header is only missing bytes: no report.
    const Bytes good = TwoFileArchive().Build();
    WriteFile("partial.archive", std::string(good.begin(), good.begin() + 20));
    capture.Clear();
    archive = NewLabelled<ArchiveFileSystem>(LabelFileSystem);
    EXPECT_EQ(archive->Mount(Path("partial.archive").c_str(), 0), 1);
    EXPECT_EQ(capture.Count(), 0u);
    archive->Release();

    // An archive inside a larger file at a start offset.
    WriteFile("embedded.bin", "PREFIX" + std::string(good.begin(), good.end()));
    archive = NewLabelled<ArchiveFileSystem>(LabelFileSystem);
    // The start offset 6 skips "PREFIX". Offsets passed to Read afterwards still count from the
    // archive's own data, so "archive" is again at 7.
    ASSERT_EQ(archive->Mount(Path("embedded.bin").c_str(), 6), 0);
    char out[7];
    uint64_t read = 0;
    ASSERT_TRUE(archive->Read(7, 7, out, read));
    // The buffer has room for exactly seven characters and no terminator, so the string is built
    // from the returned count.
    EXPECT_EQ(std::string(out, read), "archive");
    archive->CloseFile();
    archive->Release();
}
