// The realtime lighting data readers: typed records with their options, blocks, grids, variant
// names, file names and the open with its fallback folder. Every failing read is checked to
// free what it took.

#include "render/lighting/realtime/gi_data_file_readers.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "files/file_handle.h"
#include "render/lighting/realtime/gi_data_file_names.h"
#include "tests/render/lighting/realtime/gi_data_fixture.h"
#include "tests/support/report_capture.h"

namespace {

using namespace gi_fixture;

TEST(GIDataFileReadersTest, EachTypeReadsItsHeaderAndTheSubArraysItsOptionsAsk)
{
    // The count is taken first and compared at the end, so blocks alive before this test do not
    // matter. Each record below must be destroyed for the two to match.
    const int64_t live = GILiveBlockCount();
    {
        MemoryStream stream(FullRecord(GIRecordType::SystemRecord, {1, 2, 3}));
        GISystemRecord* record = ReadGISystemRecord(stream);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->header[0], 1);
        // Three header values were given, and the rest of the header reads as zero.
        EXPECT_EQ(record->header[15], 0);
        for (int32_t i = 0; i < 4; ++i) {
            ASSERT_EQ(record->subArrays[i].byteCount, i + 1);
            // Sub-array i holds i + 1 bytes, so index i is its last byte. Checking that one shows
            // that the payload was read to its end.
            EXPECT_EQ(static_cast<uint8_t*>(record->subArrays[i].data)[i], 0x10 + i);
            EXPECT_EQ(record->subArrays[i].tag, i);
            // The payloads have to start on a 16-byte boundary.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(record->subArrays[i].data) % 16, 0u);
        }
        // The type is passed again because the destroy call takes it separately from the record,
        // so it must match the reader used.
        GIDestroyRecord(GIRecordType::SystemRecord, record);
    }
    {
        // Options 0x04: the second sub-array is kept and the third skipped, to the file's end.
        MemoryStream stream(FullRecord(GIRecordType::SystemDescriptor, DescriptorHeader(HashOf(1), 4, 2)));
        GIDescriptorRecord* record = ReadGIDescriptorRecord(stream);
        ASSERT_NE(record, nullptr);
        EXPECT_NE(record->subArrays[0].data, nullptr);
        EXPECT_NE(record->subArrays[1].data, nullptr);
        EXPECT_EQ(record->subArrays[2].data, nullptr);
        EXPECT_EQ(record->subArrays[2].byteCount, 0);
        // The skipped sub-array still has to be consumed; otherwise whatever follows in the stream
        // would be read from the wrong place.
        EXPECT_EQ(stream.Remaining(), 0u);
        EXPECT_EQ(GIDescriptorOutputWidth(*record), 4);
        EXPECT_EQ(GIDescriptorOutputHeight(*record), 2);
        GIDestroyRecord(GIRecordType::SystemDescriptor, record);
    }
    {
        MemoryStream stream(FullRecord(GIRecordType::ProbeSetRecord));
        GIProbeSetRecord* record = ReadGIProbeSetRecord(stream);
        ASSERT_NE(record, nullptr);
        // For this type the record itself must be aligned to 16 bytes, not just its payloads.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(record) % 16, 0u);
        for (int32_t i = 0; i < 5; ++i)
            EXPECT_EQ(record->subArrays[i].byteCount, i + 1);
        GIDestroyRecord(GIRecordType::ProbeSetRecord, record);
    }
    EXPECT_EQ(GILiveBlockCount(), live);
}

TEST(GIDataFileReadersTest, AnEmptySubArrayLeavesANullPointer)
{
    MemoryStream stream(TypedRecord(GIRecordType::SystemLayout, {}, {SubArray{1, 2, {}}, SubArray{3, 4, {9}}}));
    GILayoutRecord* record = ReadGILayoutRecord(stream);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->subArrays[0].data, nullptr);
    // The entry's own fields are read even when its payload is empty, and the sub-array after it
    // is still found.
    EXPECT_EQ(record->subArrays[0].variantCode, 2);
    EXPECT_NE(record->subArrays[1].data, nullptr);
    GIDestroyRecord(GIRecordType::SystemLayout, record);
}

// Wrong magic: a level-16 report. Wrong type: quiet. Truncated records of every type, the
// layout among them: a report, nothing kept, null.
TEST(GIDataFileReadersTest, BadRecordsAnswerNullAndFreeWhatTheyTook)
{
    GIReportCollector collector;
    const int64_t live = GILiveBlockCount();
    MemoryStream wrongMagic(TypedRecord(GIRecordType::SystemRecord, {}, {}, 0x12345678));
    EXPECT_EQ(ReadGISystemRecord(wrongMagic), nullptr);
    ASSERT_EQ(collector.reports.size(), 1u);
    EXPECT_EQ(collector.reports[0].level, GIErrorLevel);

    MemoryStream wrongType(FullRecord(GIRecordType::SystemLayout));
    EXPECT_EQ(ReadGISystemRecord(wrongType), nullptr);
    // The count is still the one from the wrong magic, so a mismatched type adds no report.
    EXPECT_EQ(collector.reports.size(), 1u);

    for (GIRecordType type : {GIRecordType::SystemLayout, GIRecordType::SystemRecord, GIRecordType::SystemDescriptor,
                              GIRecordType::ProbeSetRecord}) {
        const Bytes whole = FullRecord(type);
        // The cuts fall one byte into the header, right after the complete header, and one byte
        // before the end of the last payload. The last one leaves the most blocks to free. The 8
        // is the part in front of the header.
        for (size_t cut : {size_t(9), size_t(8 + HeaderSize(type)), whole.size() - 1}) {
            // Cleared for each cut, so that exactly one report per failed read can be checked.
            collector.reports.clear();
            MemoryStream truncated(Bytes(whole.begin(), whole.begin() + ptrdiff_t(cut)));
            EXPECT_EQ(ReadGITypedRecord(truncated, type, 255), nullptr) << uint32_t(type) << " cut " << cut;
            EXPECT_EQ(collector.reports.size(), 1u) << uint32_t(type) << " cut " << cut;
            EXPECT_EQ(GILiveBlockCount(), live) << uint32_t(type) << " cut " << cut;
        }
    }

    // A byte count beyond the file, or negative, is refused before anything is allocated.
    Bytes huge = TypedRecord(GIRecordType::SystemLayout, {}, {SubArray{0, 0, {1, 2}}});
    // The offset skips the 8 leading bytes, the 16-byte layout header and the 4 bytes before the
    // count. The count was 2; with 0xFF in its lowest byte and 0x7F in its highest it becomes
    // 0x7F0000FF, more than two billion.
    huge[8 + 16 + 4] = 0xFF;
    huge[8 + 16 + 7] = 0x7F;
    MemoryStream hugeStream(huge);
    EXPECT_EQ(ReadGILayoutRecord(hugeStream), nullptr);
    // The highest byte now sets the sign bit, so the same count reads as -16776961.
    huge[8 + 16 + 7] = 0xFF;
    MemoryStream negativeStream(huge);
    EXPECT_EQ(ReadGILayoutRecord(negativeStream), nullptr);
    EXPECT_EQ(GILiveBlockCount(), live);
}

TEST(GIDataFileReadersTest, AFailedAllocationEndsTheReadWithNothingKept)
{
    const int64_t live = GILiveBlockCount();
    // The refusal stays on until it is switched off, so it has to be cleared below or later tests
    // would fail to allocate.
    GISetRefusal(GIRefusal::Allocate, true);
    MemoryStream stream(FullRecord(GIRecordType::SystemRecord));
    EXPECT_EQ(ReadGISystemRecord(stream), nullptr);
    MemoryStream blob(Blob({1, 2}));
    EXPECT_EQ(ReadGIBlob(blob), nullptr);
    GISetRefusal(GIRefusal::Allocate, false);
    EXPECT_EQ(GILiveBlockCount(), live);
}

TEST(GIDataFileReadersTest, BlocksAndGridsReadWholeOrNotAtAll)
{
    const int64_t live = GILiveBlockCount();
    MemoryStream blobStream(Blob({7, 8, 9}));
    int32_t bytes = 0;
    void* block = ReadGIBlob(blobStream, &bytes);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(bytes, 3);
    EXPECT_EQ(static_cast<uint8_t*>(block)[2], 9);
    FreeGIBlob(block);
    Bytes shortBlob = Blob({7, 8, 9});
    // The stored length still says 3 while only two bytes follow.
    shortBlob.pop_back();
    MemoryStream shortStream(shortBlob);
    EXPECT_EQ(ReadGIBlob(shortStream), nullptr);
    EXPECT_EQ(GILiveBlockCount(), live);

    struct Case {
        const char* name;
        Bytes file;
        bool read;
        bool hasData;
    };
    // The product of -1 and -2 is 2, which matches the two values supplied, so checking the
    // product alone would accept that grid. A zero width is a valid empty grid without data.
    const std::vector<Case> cases = {
        {"2 x 1", Grid(2, 1, {1.0f, 2.0f}), true, true},
        {"width 0", Grid(0, 5, {}), true, false},
        {"negative with a positive product", Grid(-1, -2, {1.0f, 2.0f}), false, false},
        {"values missing", Grid(2, 2, {1.0f}), false, true},
        {"height missing", Bytes{2, 0, 0, 0}, false, false},
    };
    for (const Case& test : cases) {
        GIFloatGrid* grid = GIFloatGrid::Create(0, 0);
        MemoryStream stream(test.file);
        EXPECT_EQ(GIFloatGrid::Read(*grid, stream), test.read) << test.name;
        // The data pointer is checked only after a successful read, so hasData has no effect in
        // the rows that fail.
        if (test.read) {
            EXPECT_EQ(grid->data != nullptr, test.hasData) << test.name;
        }
        if (test.read && test.hasData) {
            EXPECT_EQ(grid->data[1], 2.0f);
        }
        // The grid is destroyed after failed reads as well, so Read must leave it in a state that
        // Destroy can handle.
        GIFloatGrid::Destroy(grid);
    }
}

TEST(GIDataFileReadersTest, VariantNamesAreFixedPerCode)
{
    EXPECT_STREQ(GetGIDataVariantName(1), GetGIDataVariantName(-1));
    EXPECT_STRNE(GetGIDataVariantName(0), GetGIDataVariantName(1));
    EXPECT_STRNE(GetGIDataVariantName(5), GetGIDataVariantName(1));
    // Two codes without a name of their own share one fallback name, whatever their sign.
    EXPECT_STREQ(GetGIDataVariantName(7), GetGIDataVariantName(-9));
    // The cast selects the overload that takes a record; a null record is named like code 0.
    EXPECT_STREQ(GetGIDataVariantName(static_cast<const GISystemRecord*>(nullptr)), GetGIDataVariantName(0));
    for (int32_t code : {0, 1, 5, 2})
        EXPECT_LE(std::strlen(GetGIDataVariantName(code)), 3u);
}

TEST(GIDataFileNamesTest, ANameIsTheFirstByteFolderThenAllDigitsThenTheSuffix)
{
    Hash128 hash;
    for (int32_t i = 0; i < 16; ++i)
        hash.bytes[i] = uint8_t(0x0F + i * 0x11);
    // The sum wraps to a byte: for i = 15 it is 0x10E, stored as 0e. Bytes below 16 keep their
    // leading zero, so the name always has 32 digits, and the first byte appears both as the
    // folder and in the name.
    EXPECT_EQ(std::string(MakeGIDataFileName(hash, "abc").c_str()),
              "0f/0f2031425364758697a8b9cadbecfd0e.abc");
}

TEST(GIDataFileNamesTest, FolderNamesFromScenesMustBeRelativeAndPlain)
{
    for (const char* good : {"Scenes/Level_gidata", "a"})
        EXPECT_TRUE(IsSafeLightingDataFolder(good)) << good;
    // The refused forms are an empty name, an absolute path, a climb through parent folders, an
    // empty part and a leading dot part.
    for (const char* bad : {"", "/etc", "a/../../b", "a//b", "./a"})
        EXPECT_FALSE(IsSafeLightingDataFolder(bad)) << bad;
}

class GIDataFileOpenTest : public testing::Test {
protected:
    void SetUp() override
    {
        FileSystem::Create();
        ASSERT_NE(mkdtemp(root), nullptr);
    }
    void TearDown() override
    {
        // The folder is removed while the file system still exists, since the removal goes through
        // it.
        FileSystem::DeleteRecursive(root);
        FileSystem::Destroy();
    }
    // This must be a writable array, because mkdtemp replaces the six X characters in place. Each
    // test has its own fixture object and so starts from the pattern again.
    char root[64] = "/tmp/gi_data_files_test_XXXXXX";
};

TEST_F(GIDataFileOpenTest, TheFallbackFolderIsTriedOnlyForTheLightingDataSuffix)
{
    const std::string base(root);
    // The single byte in each file tells which folder it came from.
    WriteFile(base + "/LightData/xx/name.gsr", {1});
    WriteFile(base + "/own/xx/name.gsr", {2});
    ReportCapture reports;
    {
        FileHandle handle;
        EXPECT_TRUE(OpenWithFallback(handle, base + "/Scenes/Level_gidata", "xx/name.gsr", false));
        uint8_t byte = 0;
        uint64_t read = 0;
        EXPECT_TRUE(handle.ReadAt(0, 1, &byte, read));
        // Level_gidata was never created, so the byte 1 shows that the file came from LightData.
        EXPECT_EQ(byte, 1);
    }
    {
        FileHandle handle;
        // A file found in the requested folder needs no suffix, since the fallback is not
        // involved.
        EXPECT_TRUE(OpenWithFallback(handle, base + "/own", "xx/name.gsr", false));
    }
    EXPECT_EQ(reports.Count(), 0u);
    {
        // Without the suffix the fallback is never tried.
        FileHandle handle;
        EXPECT_FALSE(OpenWithFallback(handle, base + "/Scenes/Level", "xx/name.gsr", false));
        EXPECT_EQ(reports.CountContaining({"xx/name.gsr"}), 1u);
        // The last argument silences the report: the open fails just the same, but the count stays
        // at one.
        EXPECT_FALSE(OpenWithFallback(handle, base + "/Scenes/Level", "xx/name.gsr", true));
        EXPECT_EQ(reports.Count(), 1u);
    }
}

}  // namespace
