/*
 * These tests write object files in memory with ObjectFileImage, damage or vary chosen parts, and
 * check what ObjectFile makes of the bytes. The usual path is Build() to bytes, OpenImage() to the
 * fixture's `file`, then either the result code and captured reports, or ReadObject() into a
 * record from MakePair(). The record counts how it was read, so a test can tell a stream read, a
 * byte-swapped read and a read by field name apart. Derived fixtures register another record class
 * in SetUp, which changes what MakePair() returns and whether the stored layout still matches. The
 * last test takes a real file through the file system and the file read thread, which must be
 * created before the open and destroyed after the release.
 */
#include "serialize/object_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>

#include "tests/serialize/object_file_test_support.h"
#include "files/file_read_thread.h"
#include "files/file_system.h"
#include "objects/type_registry.h"
#include "serialize/transfer_rename.h"
#include "tests/support/report_capture.h"

namespace {

// Rewrites the big-endian header word at the byte offset.
void SetHeaderWord(std::vector<uint8_t>& file, size_t offset, uint32_t value)
{
    // The most significant byte goes first whatever the byte order of the file's contents: 18
    // becomes 0, 0, 0, 18. The caller must leave four bytes from the offset on, since nothing here
    // checks the size.
    for (int index = 0; index < 4; ++index)
        file[offset + index] = uint8_t(value >> (24 - 8 * index));
}

// Many tests rely on this order: objects[0] is local id 5 with 11 and 22, objects[1] is local id 2
// with 33 and 44. The ids are stored unsorted, so a lookup that trusted the file order would fail,
// and id 2 owns the last 8 bytes of the data.
ObjectFileImage PairFile(uint32_t version, bool bigEndian)
{
    ObjectFileImage image(version, bigEndian);
    image.AddPair(5, 11, 22);
    image.AddPair(2, 33, 44);
    return image;
}

// ===== Layouts =====

// Version 2 and 3 trees have forms of their own, which the field-tree tests cover.
TEST_F(ObjectFileTest, EveryVersionInBothByteOrdersOpensAndReadsItsObjects)
{
    for (uint32_t version : {4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 16u, 17u}) {
        for (bool bigEndian : {false, true}) {
            // Names the version and byte order in every failure below, which would otherwise look
            // alike for all 28 files.
            SCOPED_TRACE(testing::Message() << "version " << version << (bigEndian ? " big" : " little"));
            ObjectFileImage image = PairFile(version, bigEndian);
            ASSERT_EQ(OpenImage(image.Build()), ObjectFileOpened);
            EXPECT_EQ(file->Version(), version);
            EXPECT_EQ(file->IsBigEndian(), bigEndian);
            TwoFieldRecord& pair = MakePair();
            // Both outputs start at the opposite of what is expected, so the checks below pass
            // only if ReadObject wrote them.
            FieldTree* storedTree = nullptr;
            bool byName = true;
            // Local id 2 is the second object in the data, so a start offset wrongly taken as 0
            // would give 11 and 22. The fourth argument is what makes the record persistent after
            // the read.
            ASSERT_TRUE(file->ReadObject(2, ObjectFileReadMode::Plain, true, storedTree, byName, pair));
            EXPECT_FALSE(byName);
            EXPECT_NE(storedTree, nullptr);
            EXPECT_EQ(pair.first, 33);
            EXPECT_EQ(pair.second, 44);
            EXPECT_TRUE(pair.IsPersistent());
            // Exactly one of the two counters moves: a big-endian file goes through the swapping
            // read, a little-endian one through the plain stream read.
            EXPECT_EQ(pair.swappedReads, bigEndian ? 1 : 0);
            EXPECT_EQ(pair.streamReads, bigEndian ? 0 : 1);
        }
    }
}

TEST_F(ObjectFileTest, VersionEightKeepsItsByteOrderAndMetadataAtTheEndAndCountsFromTheRangeStart)
{
    ObjectFileImage image = PairFile(8, true);
    std::vector<uint8_t> bytes = image.Build();
    // The first header word is the metadata size, put together from its big-endian bytes. In this
    // version the block is found by counting that many bytes back from the end.
    const size_t metadataSize = (size_t(bytes[0]) << 24) | (size_t(bytes[1]) << 16) | (size_t(bytes[2]) << 8) | bytes[3];
    EXPECT_EQ(bytes[bytes.size() - metadataSize], 1);  // the endianness byte leads the block
    // The stored size includes the leading endianness byte, while Metadata() returns the block
    // without it, hence the difference of one.
    EXPECT_EQ(image.Metadata().size(), metadataSize - 1);
    // The same file inside a larger one: positions count from the range start.
    std::vector<uint8_t> embedded(100 + bytes.size() + 50, 0xCD);
    // The filler differs before and after the file, and neither value is a valid endianness byte.
    // The 50 bytes behind it matter as much as the 100 in front: metadata counted back from the
    // end of the larger file, not of the range, would start at the wrong place.
    std::fill_n(embedded.begin(), 100, uint8_t{0xAB});
    std::copy(bytes.begin(), bytes.end(), embedded.begin() + 100);
    ASSERT_EQ(OpenImage(embedded, 0, 100, int64_t(bytes.size())), ObjectFileOpened);
    TwoFieldRecord& pair = MakePair();
    FieldTree* tree = nullptr;
    bool byName = false;
    ASSERT_TRUE(file->ReadObject(5, ObjectFileReadMode::Plain, false, tree, byName, pair));
    EXPECT_EQ(pair.first, 11);
    EXPECT_EQ(pair.second, 22);
}

TEST_F(ObjectFileTest, VersionEighteenIsTooNewAndItsMetadataIsNeverRead)
{
    // The file starts out valid, then its version word at offset 8 is raised and everything behind
    // the header becomes 0xFF. A parser that went on to the metadata would meet garbage and answer
    // Invalid, not TooNew.
    std::vector<uint8_t> bytes = PairFile(17, false).Build();
    SetHeaderWord(bytes, 8, 18);
    std::fill(bytes.begin() + ObjectFile::HeaderSize, bytes.end(), 0xFF);
    EXPECT_EQ(OpenImage(bytes), ObjectFileTooNew);
    for (const ProviderCall& call : store->calls)
        EXPECT_EQ(call.first, 0u) << call;  // only the header's block
    // A refused file leaves an empty object table, so nothing half parsed can be looked up.
    EXPECT_EQ(file->Objects().Size(), 0u);

    // A version below the supported ones is Invalid. TooNew is kept for those above the newest.
    SetHeaderWord(bytes, 8, 1);
    EXPECT_EQ(OpenImage(bytes), ObjectFileInvalid);
}

TEST_F(ObjectFileTest, VersionTenReadsTheFlatTreeAndElevenTheRecursiveForm)
{
    // The form does not simply change once: 9 and 11 take the recursive form, 10 and 12 the flat
    // one. Versions 10 and 11 are also tried with each other's form, which must be refused rather
    // than misread.
    const struct {
        uint32_t version;
        bool flatBlob;
        int32_t result;
    } cases[] = {{10, true, ObjectFileOpened}, {10, false, ObjectFileInvalid},
                 {11, false, ObjectFileOpened}, {11, true, ObjectFileInvalid},
                 {12, true, ObjectFileOpened}, {9, false, ObjectFileOpened}};
    for (const auto& test : cases) {
        ObjectFileImage image = PairFile(test.version, false);
        // Both blobs come from one tree of the record's own layout, so within a version the
        // encoding is the only thing that differs between the accepted and the refused file.
        FieldTree tree(Label75);
        TwoFieldRecord record(Label68, CreateMode::NoLock);
        FieldTree::BuildForObject(record, tree, 0);
        image.types[0].tree = test.flatBlob ? WriteFlatBlob(tree, false) : WriteRecursiveBlob(tree, false);
        EXPECT_EQ(OpenImage(image.Build()), test.result) << test.version << " flat " << test.flatBlob;
    }
}

// Lookups take the entry at its distance from the first id where the ids run without gaps,
// and search otherwise: both must agree with the table around gaps and below zero.
TEST_F(ObjectFileTest, LocalIdLookupsFindEveryObjectAcrossRunsAndGaps)
{
    // Sorted, the table is -4, 1, 2, 3, 7, 8. Id 1 lies 5 past the first id, but index 5 holds 8,
    // so the entry at that distance must be compared with the id before it is taken.
    ObjectFileImage image(17, false);
    for (const int64_t id : {int64_t(8), int64_t(-4), int64_t(2), int64_t(1), int64_t(7), int64_t(3)})
        image.AddPair(id, 1, 2);
    ASSERT_EQ(OpenImage(image.Build()), ObjectFileOpened);
    for (const int64_t id : {int64_t(-4), int64_t(1), int64_t(2), int64_t(3), int64_t(7), int64_t(8)})
        EXPECT_EQ(file->TypeRecordOf(id), &TwoFieldRecord::typeRecord) << id;
    // These ids lie before, between and after the stored ones. The largest int64 minus the first
    // id, -4, does not fit in 64 signed bits, so a distance computed without care would overflow.
    for (const int64_t id : {int64_t(-5), int64_t(-3), int64_t(0), int64_t(4), int64_t(6), int64_t(9),
                             std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()})
        EXPECT_FALSE(file->HasObject(id)) << id;
}

TEST_F(ObjectFileTest, FromVersionFourteenLocalIdsAreAlignedFromTheMetadataStart)
{
    for (uint32_t version : {14u, 17u}) {
        // The loop below calls Metadata() for its side effect: it fills objectEntryOffsets, which
        // has to be recomputed after each added letter.
        ObjectFileImage image = PairFile(version, false);
        // Lengthen the version text until the cursor before the first object entry is one
        // past a multiple of 4 (13 and the like): the parser must skip three bytes.
        while (image.Metadata(), image.objectEntryOffsets[0] % 4 != 1)
            image.engineVersion += "x";
        // The script references are parsed after the object entries, so a wrong skip there would
        // shift them too. The id needs 41 bits, so a read of only 32 would lose it.
        image.scriptReferences = {{0, int64_t(1) << 40}};
        ASSERT_EQ(OpenImage(image.Build()), ObjectFileOpened) << version;
        EXPECT_TRUE(file->HasObject(5));
        EXPECT_TRUE(file->HasObject(2));
        ASSERT_EQ(file->ScriptReferences().Size(), 1u);
        EXPECT_EQ(file->ScriptReferences()[0].localId, int64_t(1) << 40);
    }
}

TEST_F(ObjectFileTest, AnObjectMayEndExactlyAtTheDataLimitButNotOneBytePast)
{
    // Version 8 and version 17 place their metadata differently, so the limit is checked for both
    // layouts.
    for (uint32_t version : {8u, 17u}) {
        ObjectFileImage image = PairFile(version, false);
        ReportCapture reports;
        EXPECT_EQ(OpenImage(image.Build()), ObjectFileOpened);  // the last pair ends the data
        // The last pair grows from 8 to 9 bytes, one past the end of the data. An object that is
        // not last could grow without leaving the data, so it would not test the limit.
        image.objects.back().size += 1;
        EXPECT_EQ(OpenImage(image.Build()), ObjectFileInvalid) << version;
        image.objects.back().size = 0x100;
        // 0xFFFFFFF0 + 0x100 is 0x1000000F0. Kept in 32 bits the sum would be 0xF0, so an end
        // computed that way would look small; the check has to be made in a wider type.
        image.objects.back().start = 0xFFFFFFF0u;  // would wrap in 32 bits
        EXPECT_EQ(OpenImage(image.Build()), ObjectFileInvalid) << version;
        EXPECT_EQ(reports.Count(), 0u);
    }
}

TEST_F(ObjectFileTest, OnlyTheKnownTargetPlatformsAreAccepted)
{
    for (int32_t platform : {2, 3, 4, 5, 6, 7, 17, 19, 21, 24, 25, 27})
        EXPECT_EQ(OpenImage([&] {
                      // A fresh image is built for each platform, so only the platform number
                      // differs from a file known to open.
                      ObjectFileImage image = PairFile(17, false);
                      image.platform = platform;
                      return image.Build();
                  }()),
                  ObjectFileOpened)
            << platform;
    // The refused numbers lie next to accepted ones, such as 18 and 20 around 19, so a check by
    // range instead of by value would let some through.
    for (int32_t platform : {-1, 0, 1, 8, 18, 20, 26, 28}) {
        ObjectFileImage image = PairFile(17, false);
        image.platform = platform;
        ReportCapture reports;
        EXPECT_EQ(OpenImage(image.Build()), ObjectFileInvalid);
        // Unlike plain damage, an unknown platform is reported, once, and the report carries the
        // number.
        EXPECT_EQ(reports.CountContaining({std::to_string(platform).c_str()}), 1u) << platform;
    }
}

// ===== Bad input =====

TEST_F(ObjectFileTest, DamagedHeadersAndSizesAreInvalidWithoutAReport)
{
    // One capture spans all the cases, so the count at the end shows that none of them reported
    // anything.
    ReportCapture reports;
    using Damage = void (*)(std::vector<uint8_t>&);
    // The damages patch the header by byte offset: metadata size at 0, file size at 4, data offset
    // at 12, endianness byte at 16. Version 8 has its endianness byte in the metadata at the end,
    // so that case steps back by the metadata size, of which it reads the low 16 bits; that is
    // enough while the block is under 65536 bytes.
    const struct {
        uint32_t version;
        Damage damage;
        const char* what;
    } cases[] = {
        {17, [](std::vector<uint8_t>& f) { f.resize(19); }, "header cut"},
        {17, [](std::vector<uint8_t>& f) { SetHeaderWord(f, 0, 0xFFFFFFFF); }, "metadata size all ones"},
        {17, [](std::vector<uint8_t>& f) { SetHeaderWord(f, 0, 0x7FFFFFFF); }, "metadata beyond the file"},
        {17, [](std::vector<uint8_t>& f) { f[16] = 2; }, "endianness byte 2"},
        {17, [](std::vector<uint8_t>& f) { SetHeaderWord(f, 12, uint32_t(f.size()) + 1); }, "data offset"},
        {17, [](std::vector<uint8_t>& f) { SetHeaderWord(f, 4, 0); }, "file size 0"},
        {17, [](std::vector<uint8_t>& f) { SetHeaderWord(f, 4, 0xFFFFFFFF); }, "file size all ones"},
        {17, [](std::vector<uint8_t>& f) { SetHeaderWord(f, 4, uint32_t(f.size()) + 1); }, "file size past the end"},
        {8, [](std::vector<uint8_t>& f) { SetHeaderWord(f, 0, 0); }, "old metadata size 0"},
        {8, [](std::vector<uint8_t>& f) { SetHeaderWord(f, 0, uint32_t(f.size()) + 1); }, "old metadata too big"},
        {8, [](std::vector<uint8_t>& f) { f[f.size() - (f[3] | f[2] << 8)] = 7; }, "old endianness byte"},
        {8, [](std::vector<uint8_t>& f) { SetHeaderWord(f, 4, uint32_t(f.size()) + 1); }, "old file size"},
    };
    for (const auto& test : cases) {
        // Each case starts from an intact file, so one damage cannot hide behind another.
        std::vector<uint8_t> bytes = PairFile(test.version, false).Build();
        test.damage(bytes);
        EXPECT_EQ(OpenImage(bytes), ObjectFileInvalid) << test.what;
    }
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(ObjectFileTest, EveryTruncationOfAFileIsInvalid)
{
    // The three versions cover metadata at the end (8), the recursive tree form (11) and the
    // newest layout (17).
    for (uint32_t version : {8u, 11u, 17u}) {
        for (bool bigEndian : {false, true}) {
            const std::vector<uint8_t> bytes = PairFile(version, bigEndian).Build();
            // Length 0, the empty file, is included and the full length is not. The first wrong
            // answer stops the test, and the message gives the exact cut.
            for (size_t length = 0; length < bytes.size(); ++length)
                ASSERT_EQ(OpenImage(std::vector<uint8_t>(bytes.begin(), bytes.begin() + length)), ObjectFileInvalid)
                    << version << " cut at " << length;
        }
    }
}

TEST_F(ObjectFileTest, TheMetadataCutShortOrWithImpossibleCountsIsInvalid)
{
    // The header claims the real sizes but the metadata block ends early: every count and
    // entry must be checked against what is left. Only the texts at the very end (the last
    // path and the trailing text) may be cut, since texts end at the block's end.
    for (uint32_t version : {9u, 13u, 17u}) {
        ObjectFileImage image = PairFile(version, true);
        // With one script reference and one external file in the image, the cut also passes
        // through the entries of those tables instead of meeting only their zero counts.
        image.scriptReferences = {{0, 3}};
        image.externals = {{"other.file", {1, 2, 3, 4}, 3}};
        const std::vector<uint8_t> metadata = image.Metadata();
        // "other.file" has 10 characters; its terminator and the one byte of the empty trailing
        // text make 12. The loop stops short of those 12 bytes, because a cut inside them may
        // still parse.
        const size_t trailingTexts = image.externals[0].path.size() + 2;
        for (size_t kept = 0; kept < metadata.size() - trailingTexts; ++kept) {
            std::vector<uint8_t> bytes = image.Build();
            // Only the claimed size shrinks; the real metadata still follows in the buffer. A
            // parser that read past the claimed end would find valid bytes and open the file, so
            // the refusal has to come from the bounds check.
            SetHeaderWord(bytes, 0, uint32_t(kept));
            ASSERT_EQ(OpenImage(bytes), ObjectFileInvalid) << version << " kept " << kept;
        }
    }
    // A count of 0x7FFFFFFF elements is refused before anything is sized.
    ObjectFileImage image = PairFile(17, false);
    std::vector<uint8_t> bytes = image.Build();
    // The type count follows the version text with its terminator and five more bytes. The sum
    // uses the image's own text length, so it holds if the default text changes, but a new field
    // in front of the count would have to be added here.
    const size_t typeCountAt = ObjectFile::HeaderSize + image.engineVersion.size() + 1 + 4 + 1;
    // Little-endian FF FF FF 7F is 2147483647, the largest positive int32. A check for negative
    // counts alone would let it through.
    bytes[typeCountAt] = 0xFF, bytes[typeCountAt + 1] = 0xFF, bytes[typeCountAt + 2] = 0xFF, bytes[typeCountAt + 3] = 0x7F;
    EXPECT_EQ(OpenImage(bytes), ObjectFileInvalid);
}

TEST_F(ObjectFileTest, AnUnreadableTreeBlobIsInvalid)
{
    ObjectFileImage image = PairFile(17, false);
    // The blob is just its two counts: 1 node and 0xFFFF, that is 65535, bytes of strings. It ends
    // after these 8 bytes, so neither the node nor the strings are there.
    image.types[0].tree = {1, 0, 0, 0, 0xFF, 0xFF, 0, 0};  // one node, strings past the end
    EXPECT_EQ(OpenImage(image.Build()), ObjectFileInvalid);
}

// A stored flat tree of no nodes once opened, and the first load of its objects, comparing the
// class's layout with it, found no root. The object-file fuzz corpus keeps the little-endian
// file; with ENGINE_WRITE_FUZZ_SEEDS set to that folder the test writes it there.
TEST_F(ObjectFileTest, AStoredTreeWithoutNodesIsInvalid)
{
    // Without the variable nothing is written and the test only checks the result.
    const char* folder = std::getenv("ENGINE_WRITE_FUZZ_SEEDS");
    for (const bool bigEndian : {false, true}) {
        ObjectFileImage image = PairFile(17, bigEndian);
        image.types[0].tree = {0, 0, 0, 0, 0, 0, 0, 0};  // no nodes, no strings
        const std::vector<uint8_t> bytes = image.Build();
        // Zero counts look the same in both byte orders, but the file around them does not. Only
        // the little-endian file goes to the corpus, in line with its name.
        if (folder != nullptr && !bigEndian) {
            std::ofstream out(std::string(folder) + "/v17_little_empty_flat_tree", std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        EXPECT_EQ(OpenImage(bytes), ObjectFileInvalid) << bigEndian;
    }
}

TEST_F(ObjectFileTest, AnObjectNamingNoStoredTypeIsInvalidWithAReportNamingTheFile)
{
    ReportCapture reports;
    ObjectFileImage image = PairFile(17, false);
    // In version 17 the object's type is an index into the type table, so with one entry 0 is the
    // only valid value and 1 is the first one past the end.
    image.objects[0].type = 1;  // one type only
    EXPECT_EQ(OpenImage(image.Build()), ObjectFileInvalid);
    ObjectFileImage empty = PairFile(12, false);
    // An older file falls back to entry 0 for a key it does not know, as the end of this test
    // shows, but with an empty table there is no entry 0 to take.
    empty.types.clear();
    EXPECT_EQ(OpenImage(empty.Build()), ObjectFileInvalid);
    // The capture has been open since the start of the test, so the 2 is one report for each of
    // the two refused files.
    EXPECT_EQ(reports.CountContaining({"memory/store.bin"}), 2u);

    // Below version 16 an unknown key still means entry 0.
    ObjectFileImage unknownKey = PairFile(12, false);
    unknownKey.objects[0].type = 999;
    ASSERT_EQ(OpenImage(unknownKey.Build()), ObjectFileOpened);
    EXPECT_EQ(file->TypeRecordOf(5), &TwoFieldRecord::typeRecord);
}

TEST_F(ObjectFileTest, ADifferingStrippedFlagWithinOneTypeIsInvalidWithAReportNamingTheFile)
{
    ObjectFileImage image = PairFile(15, false);
    image.types[0].classId = TwoFieldRecord::PersistentId;
    // Both pairs share type entry 0. Marking only the second makes them disagree about one flag
    // that belongs to the shared type.
    image.objects[1].stripped = 1;
    ReportCapture reports;
    EXPECT_EQ(OpenImage(image.Build()), ObjectFileInvalid);
    EXPECT_EQ(reports.CountContaining({"memory/store.bin"}), 1u);
}

TEST_F(ObjectFileTest, WithoutFieldTreesTheEngineVersionMustMatchUnlessTheFileIsUnchecked)
{
    // Two texts match: the engine's own constant and the two-line "build\nrev-1". The same text
    // with rev-2 is refused, so what follows the line break counts as well.
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {{ObjectFile::EngineVersionText, true}, {"0.9.9a1", false}, {"build\nrev-1", true},
                 {"build\nrev-2", false}, {"", false}};
    for (const auto& test : cases) {
        ObjectFileImage image = PairFile(14, false);
        // Without stored trees there is no layout to compare the classes with, so the version text
        // is the only sign that the data fits them.
        image.fieldTrees = false;
        image.engineVersion = test.text;
        ReportCapture reports;
        EXPECT_EQ(OpenImage(image.Build()), test.accepted ? ObjectFileOpened : ObjectFileInvalid) << test.text;
        if (!test.accepted) {
            // The report has to give the refused text as well as the file, so that the user can
            // see which build wrote it.
            EXPECT_EQ(reports.CountContaining({"memory/store.bin", test.text}), 1u) << test.text;
        }
        // The flag lifts the check for every text in the table, including those just refused.
        EXPECT_EQ(OpenImage(image.Build(), FlagBits(TransferFlags::UncheckedFileGroup)), ObjectFileOpened);
    }
}

// ===== Old script objects =====

// A version 10 file of one script object whose stored tree puts its script reference after a
// 4-byte member.
ObjectFileImage OldScriptFile(const char* referenceName, uint32_t objectSize)
{
    // The layout puts the reference at offset 4, right behind "enabled", with a size of 8. An
    // object therefore needs 4 + 8 = 12 bytes to hold it whole, which is why the callers pass 12
    // for a good file and 11 for a bad one.
    ObjectFileImage image(10, false);
    FieldTree tree(Label75);
    FieldTreeBuilder builder(tree, 0, nullptr, 0);
    builder.BeginField(CommonString::Root, "Behaviour", nullptr, 0);
    builder.BeginField("enabled", "int", nullptr, 0);
    // The byte sizes matter here: the place of the reference in the data follows from the size of
    // the member in front of it.
    builder.SetByteSize(4);
    builder.EndField();
    builder.BeginField(referenceName, "reference", nullptr, 0);
    builder.SetByteSize(8);
    builder.EndField();
    builder.EndField();
    image.types[0].classId = -3;  // a script type, keyed by its raw value
    image.types[0].tree = WriteFlatBlob(tree, false);
    ObjectSpec object;
    object.localId = 9;
    // The key has to equal the raw bits of the entry's class: -3 as uint32_t is 0xFFFFFFFD. The
    // object's own class, 114, is stored separately.
    object.type = uint32_t(-3);
    object.classId = 114;
    object.size = objectSize;
    image.objects = {object};
    ByteImage data(false);
    // The words are 1 for "enabled", then 2 and 700 for the reference's file index and local id.
    // The four zero bytes lie behind the 12-byte object, so even the 11-byte case fails on the
    // object's size and not on the end of the data.
    data.U32(1).U32(2).U32(700).Zeros(4);
    image.data = data.bytes;
    return image;
}

TEST_F(ObjectFileTest, AnOldScriptObjectTakesItsScriptReferenceFromItsData)
{
    ASSERT_EQ(OpenImage(OldScriptFile(ObjectFile::ScriptReferenceFieldName, 12).Build()), ObjectFileOpened);
    int32_t classId = 0;
    // The reference starts zeroed, so 2 and 700 can only have come from the object's data.
    ScriptReference script{};
    MemoryLabel label = Label0;
    const TypeRecord* record = nullptr;
    ASSERT_TRUE(file->GetObjectInfo(9, classId, record, script, label));
    EXPECT_EQ(classId, 114);
    EXPECT_EQ(script.fileIndex, 2);
    EXPECT_EQ(script.localId, 700);

    // One case has a member of the right size and place but the wrong name, the other the right
    // name with the last byte of the reference cut off. Each is refused with a single report.
    const struct {
        const char* member;
        uint32_t size;
    } failing[] = {{"otherName", 12}, {ObjectFile::ScriptReferenceFieldName, 11}};
    for (const auto& test : failing) {
        ReportCapture reports;
        EXPECT_EQ(OpenImage(OldScriptFile(test.member, test.size).Build()), ObjectFileInvalid) << test.member;
        EXPECT_EQ(reports.Count(), 1u);
    }
}

TEST_F(ObjectFileTest, AnOldScriptObjectWithoutAStoredTreeIsInvalidWithAReport)
{
    // Its type entry stores another class, so the object gets a new entry without a tree.
    ObjectFileImage image = OldScriptFile(ObjectFile::ScriptReferenceFieldName, 12);
    // The key 200 does find the entry, but the object still says its class is 114. The stored tree
    // describes class 200 and cannot be used to find the script reference.
    image.types[0].classId = 200;
    image.objects[0].type = 200;
    ReportCapture reports;
    EXPECT_EQ(OpenImage(image.Build()), ObjectFileInvalid);
    EXPECT_EQ(reports.Count(), 1u);
}

// ===== Class fix-ups and queries =====

TEST_F(ObjectFileTest, StoredClassesAreMovedToTheirNewClassesWithTheOldEntryAsSource)
{
    ObjectFileImage image(17, false);
    // The first four classes are replaced on opening; the last is the registered record class,
    // which must stay as it is. The expected list further down runs in the same order.
    const int32_t stored[] = {241, 243, 245, 1012, TwoFieldRecord::PersistentId};
    image.types.clear();
    for (int32_t classId : stored) {
        TypeSpec type;
        type.classId = classId;
        // The 9 marks the source entries, so the check on the appended entries can tell a copied
        // hash from a fresh one.
        type.typeHashByte = 9;
        image.types.push_back(type);
    }
    for (uint32_t index = 0; index < std::size(stored); ++index) {
        // Ids run down from 100 to 96 while the type index runs up from 0 to 4, so the sorted
        // object table is the reverse of the stored order and a mix-up of the two shows.
        image.AddPair(100 - index, 1, 2);
        image.objects.back().type = index;
    }
    ASSERT_EQ(OpenImage(image.Build()), ObjectFileOpened);
    const int32_t expected[] = {240, 273, 272, 1011, TwoFieldRecord::PersistentId};
    for (uint32_t index = 0; index < std::size(stored); ++index) {
        int32_t classId = 0;
        ScriptReference script{};
        MemoryLabel label = Label0;
        const TypeRecord* record = nullptr;
        ASSERT_TRUE(file->GetObjectInfo(100 - index, classId, record, script, label));
        EXPECT_EQ(classId, expected[index]);
        // The record follows the class the entry moved to, not the stored one.
        EXPECT_EQ(record, TypeRegistry::FindByPersistentID(expected[index])) << expected[index];
        EXPECT_EQ(label, Label50);
        EXPECT_EQ(script.fileIndex, -1);
    }
    // The five stored entries stay at 0 to 4, and each of the four moved classes gets its own
    // entry at 5 to 8. The originals are not overwritten, since they are the source of the tree
    // and the hash.
    ASSERT_EQ(file->Types().Size(), 9u);  // four moved entries appended
    for (uint32_t index = 5; index < 9; ++index) {
        EXPECT_NE(file->Types()[index].tree, nullptr);  // copied from the source
        EXPECT_EQ(file->Types()[index].typeHash.bytes[0], 9);
    }

    // The sorted table answers the queries.
    EXPECT_EQ(file->HighestLocalId(), 100);
    EXPECT_EQ(file->Objects()[0].localId, 96);
    EXPECT_FALSE(file->HasObject(101));
    EXPECT_EQ(file->TypeRecordOf(96), &TwoFieldRecord::typeRecord);
    EXPECT_EQ(file->TypeRecordOf(100), nullptr);  // class 240 is not registered
    DynamicArray<int64_t> ids(Label68);
    file->ListLocalIds(ids);
    // Five objects are stored, but the list holds only the one whose class has a type record.
    // Objects of unregistered classes can still be looked up by id, as the loop above does.
    ASSERT_EQ(ids.Size(), 1u);
    EXPECT_EQ(ids[0], 96);
}

TEST_F(ObjectFileTest, ABuiltinScriptBecomesClass218)
{
    // The class changes only for local id 12000, and then if either the guid word is 14 or the
    // path is the builtin file name. Rows one and two meet one of the two conditions each, row
    // three has both but the wrong id, and row four has the right id with neither.
    const struct {
        int64_t localId;
        uint32_t guidWord2;
        const char* path;
        int32_t classId;
    } cases[] = {{12000, 14, "elsewhere", 218},
                 {12000, 0, ObjectFile::BuiltinResourceFileName, 218},
                 {12001, 14, ObjectFile::BuiltinResourceFileName, 114},
                 {12000, 15, "Resources/Builtin_Resources", 114}};
    for (const auto& test : cases) {
        ObjectFileImage image(17, false);
        image.types[0].classId = 114;
        image.types[0].scriptIndex = 0;
        image.AddPair(4, 1, 2);
        // File index 1 means the first external file, externals[0].
        image.scriptReferences = {{1, test.localId}};
        ExternalSpec external;
        external.path = test.path;
        external.guid[2] = test.guidWord2;
        image.externals = {external};
        ASSERT_EQ(OpenImage(image.Build()), ObjectFileOpened);
        int32_t classId = 0;
        ScriptReference script{};
        MemoryLabel label = Label0;
        const TypeRecord* record = nullptr;
        ASSERT_TRUE(file->GetObjectInfo(4, classId, record, script, label));
        EXPECT_EQ(classId, test.classId) << test.localId << " " << test.path;
        ASSERT_EQ(file->ExternalCount(), 1u);
        // Recognising the builtin file leaves its entry in the external table unchanged.
        EXPECT_EQ(file->External(0).path, test.path);
    }
}

// ===== Reading objects =====

TEST_F(ObjectFileTest, AnUnchangedLayoutIsComparedOnceAndReadByStream)
{
    ASSERT_EQ(OpenImage(PairFile(17, false).Build()), ObjectFileOpened);
    // The counter is static and shared by all records, so it is cleared after the open to count
    // only the builds that the reads cause.
    TwoFieldRecord::treeBuilds = 0;
    for (int64_t localId : {2, 5}) {
        TwoFieldRecord& pair = MakePair();
        FieldTree* tree = nullptr;
        bool byName = true;
        ASSERT_TRUE(file->ReadObject(localId, ObjectFileReadMode::Plain, false, tree, byName, pair));
        EXPECT_FALSE(byName);
        EXPECT_EQ(pair.streamReads, 1);
    }
    // Two reads but one build: the first read compares the layouts and keeps the verdict in the
    // type's readMode, which the second read uses.
    EXPECT_EQ(TwoFieldRecord::treeBuilds, 1);
    EXPECT_EQ(file->Types()[0].readMode, TypeReadMode::ByStream);

    // Id 3 lies between the stored 2 and 5. The call asks for a persistent object and byName
    // starts true, so the checks show that a failed lookup clears byName and leaves the object
    // alone.
    TwoFieldRecord& absent = MakePair();
    FieldTree* tree = nullptr;
    bool byName = true;
    EXPECT_FALSE(file->ReadObject(3, ObjectFileReadMode::Plain, true, tree, byName, absent));
    EXPECT_FALSE(byName);
    EXPECT_FALSE(absent.IsPersistent());
}

// The context flags of both reads: the file flags with file references, the byte order
// and the mode.
struct ContextFlagCase {
    bool bigEndian;
    uint32_t openFlags;
    ObjectFileReadMode mode;
    uint32_t expected;
};
// Each row changes one thing against the first, 0x101: big-endian data adds 0x200, the object
// store mode adds 0x800000, and the open flag 0x10 is carried through as it is.
constexpr ContextFlagCase ContextFlagCases[] = {{false, 0, ObjectFileReadMode::Plain, 0x101},
                                                {true, 0, ObjectFileReadMode::Plain, 0x301},
                                                {false, 0, ObjectFileReadMode::ForObjectStore, 0x800101},
                                                {false, 0x10, ObjectFileReadMode::Plain, 0x111}};

class ObjectFileFlagsTest : public ObjectFileTest {
protected:
    // Registers a class that notes the flags of its read; MakePair() then returns one, and
    // flagsSeen can be read through the base reference.
    void SetUp() override { Start(&FlagRecordingPair::RegisterClass); }
};

TEST_F(ObjectFileFlagsTest, TheContextFlagsAreTheFileFlagsWithReferencesByteOrderAndMode)
{
    for (const ContextFlagCase& test : ContextFlagCases) {
        ASSERT_EQ(OpenImage(PairFile(17, test.bigEndian).Build(), test.openFlags), ObjectFileOpened);
        TwoFieldRecord& pair = MakePair();
        FieldTree* tree = nullptr;
        bool byName = false;
        ASSERT_TRUE(file->ReadObject(5, test.mode, false, tree, byName, pair));
        EXPECT_EQ(pair.flagsSeen, test.expected);
    }
}

// ---- Reading by field name ----------------------------------------------------------------------

// The class has gained "third" since its files were written.
class ObjectFileGrownClassTest : public ObjectFileTest {
protected:
    void SetUp() override { Start(&GrownTwoFieldRecord::RegisterClass); }
    void TearDown() override
    {
        // Registered renames are global. Left in place, the one from the rename test would let
        // later tests find a field they expect to miss.
        TransferRename::DestroyGlobal();
        ObjectFileTest::TearDown();
    }
    // The cast is unchecked and holds only because SetUp registered GrownTwoFieldRecord as the
    // class MakePair() creates.
    GrownTwoFieldRecord& MakeGrown() { return static_cast<GrownTwoFieldRecord&>(MakePair()); }
    // An object file whose one type stores the named 32-bit members.
    static ObjectFileImage StoredAs(const std::vector<const char*>& members, bool bigEndian = false)
    {
        // The image has a type but no objects yet; the caller adds them with as many 32-bit values
        // as the tree has members, unless it wants a mismatch.
        ObjectFileImage image(17, bigEndian);
        image.types[0].tree = image.Int32Tree(members);
        return image;
    }
    // Reads an object and checks on the way that it went by name and that the tree handed back is
    // the type's stored one. Both hold for a failing read too, so the return value is left to the
    // caller.
    bool Read(int64_t localId, GrownTwoFieldRecord& object, ObjectFileReadMode mode = ObjectFileReadMode::Plain)
    {
        FieldTree* tree = nullptr;
        bool byName = false;
        const bool read = file->ReadObject(localId, mode, false, tree, byName, object);
        EXPECT_TRUE(byName);
        EXPECT_EQ(tree, file->Types()[0].tree);
        return read;
    }
};

TEST_F(ObjectFileGrownClassTest, AFileOfTheOldLayoutGoesByNameAndTheNewMemberKeepsItsDefault)
{
    for (const bool bigEndian : {false, true}) {
        ObjectFileImage image = StoredAs({"first", "second"}, bigEndian);
        image.AddPair(5, 11, 22);
        image.AddPair(2, 33, 44);
        ASSERT_EQ(OpenImage(image.Build()), ObjectFileOpened);
        TwoFieldRecord::treeBuilds = 0;
        const struct {
            int64_t localId;
            int32_t first;
            int32_t second;
        } objects[] = {{5, 11, 22}, {2, 33, 44}};
        for (const auto& expected : objects) {
            GrownTwoFieldRecord& grown = MakeGrown();
            grown.third = 5;  // the read resets the object first
            ReportCapture reports;
            ASSERT_TRUE(Read(expected.localId, grown)) << bigEndian;
            EXPECT_EQ(reports.Count(), 0u);
            EXPECT_EQ(grown.first, expected.first) << bigEndian;
            EXPECT_EQ(grown.second, expected.second) << bigEndian;
            // The 77 is the class default. A read that skipped the reset would leave the 5 set
            // above, since the file has no "third" to overwrite it.
            EXPECT_EQ(grown.third, 77);
            EXPECT_EQ(grown.nameReads, 1);
            EXPECT_EQ(grown.streamReads + grown.swappedReads, 0);  // never read as if the layout were current
        }
        EXPECT_EQ(TwoFieldRecord::treeBuilds, 1);  // the verdict is kept for the type
        EXPECT_EQ(file->Types()[0].readMode, TypeReadMode::ByName);
    }
}

TEST_F(ObjectFileGrownClassTest, AReadByNameHasTheContextFlagsOfTheStreamRead)
{
    for (const ContextFlagCase& test : ContextFlagCases) {
        ObjectFileImage image = StoredAs({"first", "second"}, test.bigEndian);
        image.AddPair(5, 11, 22);
        ASSERT_EQ(OpenImage(image.Build(), test.openFlags), ObjectFileOpened);
        GrownTwoFieldRecord& grown = MakeGrown();
        ASSERT_TRUE(Read(5, grown, test.mode));
        EXPECT_EQ(grown.flagsSeen, test.expected);
        // The value shows that the flags were noted by a read that also found its fields, in both
        // byte orders.
        EXPECT_EQ(grown.second, 22);
    }
}

TEST_F(ObjectFileGrownClassTest, ARenamedMemberIsFoundThroughItsFormerName)
{
    ObjectFileImage image = StoredAs({"first", "formerSecond"});
    image.AddPair(5, 11, 22);
    ASSERT_EQ(OpenImage(image.Build()), ObjectFileOpened);
    // The unregistered pass must come first, because a rename stays registered until TearDown.
    // Both passes read the same open file, so the kept ByName verdict must not fix the outcome of
    // the field lookup.
    for (const bool registered : {false, true}) {
        if (registered)
            TransferRename::RegisterRenamedField("TwoFieldRecord", "formerSecond", "second");
        GrownTwoFieldRecord& grown = MakeGrown();
        // The 99 separates three outcomes: 22 is the stored value, -1 the class default after a
        // miss, and 99 would mean the object was never reset.
        grown.second = 99;
        ASSERT_TRUE(Read(5, grown));
        EXPECT_EQ(grown.first, 11);
        EXPECT_EQ(grown.second, registered ? 22 : -1) << registered;  // unfound: the class default
    }
}

TEST_F(ObjectFileGrownClassTest, AReadByNameMayEndBeforeTheStoredSizeButNotPastItsData)
{
    // A stored member the class no longer has is skipped: the read ends 4 bytes early.
    ObjectFileImage dropped = StoredAs({"first", "second", "third", "dropped"});
    // The object has 16 bytes and the class reads 12 of them. Reading by name this is normal and
    // brings no report, whereas a stream read that consumes a different size is reported.
    dropped.AddInt32s(5, {11, 22, 33, 44});
    ASSERT_EQ(OpenImage(dropped.Build()), ObjectFileOpened);
    GrownTwoFieldRecord& grown = MakeGrown();
    {
        ReportCapture reports;
        ASSERT_TRUE(Read(5, grown));
        EXPECT_EQ(reports.Count(), 0u);
    }
    EXPECT_EQ(grown.third, 33);

    // A stored tree that promises more than the object's bytes: the reader's one report,
    // zeros, and the read fails.
    ObjectFileImage truncated = StoredAs({"first", "second", "third", "dropped"});
    // The tree describes 16 bytes but the pair has only 8, so "first" and "second" fit and "third"
    // starts exactly at the end of the object.
    truncated.AddPair(5, 11, 22);
    truncated.AddPair(6, 33, 44);  // the object's range ends before the store does
    ASSERT_EQ(OpenImage(truncated.Build()), ObjectFileOpened);
    GrownTwoFieldRecord& cut = MakeGrown();
    ReportCapture reports;
    EXPECT_FALSE(Read(5, cut));
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.CountContaining({"memory/store.bin"}), 1u);
    EXPECT_EQ(cut.second, 22);
    // The next object's 33 lies directly behind this one in the data. A 33 here would mean the
    // reader was bounded by the file and not by the object.
    EXPECT_EQ(cut.third, 0);
}

class ObjectFileOverreadTest : public ObjectFileTest {
protected:
    void SetUp() override { Start(&OverreadingPair::RegisterClass); }
};

// The object aligns past its stored size: the padding lies outside its data, so the align is
// the reader's range fault (one report) and the position stays at the stored end.
TEST_F(ObjectFileOverreadTest, AnAlignByNamePastTheStoredSizeIsOneRangeFaultAndTheObjectStaysAsRead)
{
    ObjectFileImage image(17, false);
    image.types[0].tree = image.StoredTree({{"first"}, {"flag", TransferName::UnsignedByteType, 1}});
    // This writes 8 bytes. In little-endian order the value 1 puts its low byte at offset 4, where
    // the one-byte flag is read, and leaves three zero bytes behind it.
    image.AddInt32s(5, {11, 1});
    // 4 bytes for first and 1 for flag make 5. The three bytes after them exist in the file but
    // not in the object, so the align has to be stopped by the object's range.
    image.objects[0].size = 5;  // first and flag
    ASSERT_EQ(OpenImage(image.Build()), ObjectFileOpened);

    auto& pair = static_cast<OverreadingPair&>(MakePair());
    FieldTree* tree = nullptr;
    bool byName = false;
    ReportCapture reports;
    // The read fails because of the range fault, although both fields were read correctly before
    // it.
    EXPECT_FALSE(file->ReadObject(5, ObjectFileReadMode::Plain, false, tree, byName, pair));
    EXPECT_TRUE(byName);
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.CountContaining({"memory/store.bin", "outside its data"}), 1u);
    EXPECT_EQ(pair.first, 11);  // the object stays as read
    EXPECT_EQ(pair.flag, 1);
}

TEST_F(ObjectFileTest, AConsumedSizeThatDiffersIsReportedWithBothSizesAndTheObjectStaysAsRead)
{
    ObjectFileImage image = PairFile(17, false);
    // Object 1 starts at byte 8, so a size of 12 ends at 20. Without the four extra bytes the data
    // would end at 16 and the file would be refused on opening.
    image.data.resize(image.data.size() + 4, 0);
    image.objects[1].size = 12;  // local id 2 consumes 8
    ASSERT_EQ(OpenImage(image.Build()), ObjectFileOpened);
    TwoFieldRecord& pair = MakePair();
    FieldTree* tree = nullptr;
    bool byName = false;
    ReportCapture reports;
    // A size mismatch in a stream read is only reported: the call still returns true, unlike the
    // range faults in the reads by name. The spaces around the 8 keep it from matching part of
    // another number.
    EXPECT_TRUE(file->ReadObject(2, ObjectFileReadMode::Plain, false, tree, byName, pair));
    EXPECT_EQ(reports.CountContaining({"TwoFieldRecord", " 8 ", "12"}), 1u);
    EXPECT_EQ(pair.first, 33);
    EXPECT_EQ(pair.second, 44);
}

TEST_F(ObjectFileTest, AnUncheckedFilesObjectsGainTheFlagGroupAndLoseItsTopFlag)
{
    ASSERT_EQ(OpenImage(PairFile(17, false).Build(), FlagBits(TransferFlags::UncheckedFileGroup)), ObjectFileOpened);
    // Starting once with no flags and once with 0x7F shows that the result does not depend on what
    // was set before.
    for (uint32_t before : {0u, 0x7Fu}) {
        TwoFieldRecord& pair = MakePair();
        pair.SetHandlingFlags(before);
        FieldTree* tree = nullptr;
        bool byName = false;
        ASSERT_TRUE(file->ReadObject(5, ObjectFileReadMode::Plain, false, tree, byName, pair));
        // The mask 0xFE000 covers seven bits, 13 to 19, and 0x7E000 is the lower six of them.
        // Merely adding the group would leave bit 19 set in the second pass, so the read has to
        // clear it as well.
        EXPECT_EQ(pair.GetWord() & 0xFE000u, 0x7E000u) << before;
    }
}

}  // namespace

namespace {

// The object file of a real file: read through the file read cache and the file read thread.
TEST_F(ObjectFileTest, AFileOnDiskIsReadThroughTheFileReadCache)
{
    // mkdtemp replaces the six X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/object_file_test_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/objects.bin";
    FileSystem::Create();
    FileReadThread::Create();
    ObjectFileImage image(17, true);
    // 400 pairs of 8 bytes make 3200 bytes, or 12.5 blocks of 256. Object id n holds n - 1 and 1 -
    // n, so id 200 must read 199 and -199, and a wrong block shows at once.
    for (int32_t index = 0; index < 400; ++index)  // several 256-byte blocks of data
        image.AddPair(index + 1, index, -index);
    const std::vector<uint8_t> bytes = image.Build();
    ASSERT_TRUE(FileSystem::WriteAllBytes(bytes.data(), bytes.size(), path.c_str()));

    ObjectFile* onDisk = ObjectFile::Create();
    ASSERT_EQ(onDisk->Open(path.c_str(), nullptr, TestBlockSize, 0, 0, 0, -1), ObjectFileOpened);
    // The order jumps from the last object to the first and then to the middle, so the cache
    // cannot get by with reading forward.
    for (int64_t localId : {400, 1, 200}) {
        TwoFieldRecord& pair = MakePair();
        FieldTree* tree = nullptr;
        bool byName = false;
        ASSERT_TRUE(onDisk->ReadObject(localId, ObjectFileReadMode::Plain, false, tree, byName, pair));
        EXPECT_EQ(pair.first, localId - 1);
        EXPECT_EQ(pair.second, 1 - localId);
        EXPECT_EQ(pair.swappedReads, 1);
    }
    // The file is released while the read thread and the file system still exist, since its reads
    // go through both.
    onDisk->Release();
    // A failed open still leaves an object that the caller has to release.
    ObjectFile* missing = ObjectFile::Create();
    EXPECT_EQ(missing->Open((std::string(folder) + "/missing").c_str(), nullptr, TestBlockSize, 0, 0, 0, -1),
              ObjectFileInvalid);
    missing->Release();
    // Torn down in the reverse order of creation, the thread before the file system it was started
    // after.
    FileReadThread::Destroy();
    FileSystem::Destroy();
    // rmdir removes only an empty folder, so the file has to go first.
    std::remove(path.c_str());
    rmdir(folder);
}

}  // namespace
