// The lighting data store and its buffered file reader over real files in a temporary folder.

#include "render/lighting/realtime/lighting_data_map.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include "files/file_handle.h"
#include "render/lighting/realtime/gi_data_file_readers.h"
#include "render/lighting/realtime/gi_file_reader.h"
#include "tests/render/lighting/realtime/gi_data_fixture.h"
#include "tests/support/report_capture.h"

namespace {

using namespace gi_fixture;

// Gives each test a file system and a private temporary folder, and records the number of live GI
// blocks before the body runs. A test loads from files it has just written under that folder, then
// compares GILiveBlockCount() with the stored number to show that nothing was left allocated.
class LightingDataMapTest : public testing::Test {
protected:
    void SetUp() override
    {
        FileSystem::Create();
        // mkdtemp replaces the trailing XXXXXX of root in place, so root has to be a writable
        // array and folder can be built from it only afterwards.
        ASSERT_NE(mkdtemp(root), nullptr);
        folder = std::string(root) + "/Scene_gidata";
        // Taken after FileSystem::Create, so anything that call allocates belongs to the baseline
        // and is not mistaken for a leak.
        live = GILiveBlockCount();
    }
    void TearDown() override
    {
        // The folder is removed while the file system still exists; Destroy has to come second.
        FileSystem::DeleteRecursive(root);
        FileSystem::Destroy();
    }
    char root[64] = "/tmp/lighting_data_map_test_XXXXXX";
    std::string folder;
    int64_t live = 0;
};

TEST_F(LightingDataMapTest, FileReaderServesAPageFromItsBufferAndCrossingReadsFromTheFile)
{
    Bytes data(3 * 4096);
    // The values wrap at 256, so an expected byte follows from its offset alone: offset 4000 gives
    // 28000 mod 256 = 96.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 7);
    const std::string path = folder + "/pages.bin";
    WriteFile(path, data);
    FileHandle handle;
    ASSERT_TRUE(handle.OpenPath(path.c_str(), FileOpenMode::Read, 3));
    FileReader reader(handle);
    uint8_t bytes[64];
    // A count of zero returns 0 and leaves the position where it was.
    EXPECT_EQ(reader.Read(bytes, 4, 0), 0u);
    EXPECT_EQ(reader.Position(), 0u);

    ASSERT_TRUE(reader.Seek(4000));
    // Read takes an item size and an item count and returns whole items: 8 items of 4 bytes move
    // the position from 4000 to 4032. The range lies inside the first page, so the buffer is
    // filled from offset 0, not from 4000.
    EXPECT_EQ(reader.Read(bytes, 4, 8), 8u);
    EXPECT_EQ(bytes[0], uint8_t(4000 * 7));
    EXPECT_EQ(reader.BufferStart(), 0u);
    EXPECT_EQ(reader.Buffered(), 4096u);

    // 4032 + 100 crosses into the second page: straight from the file, buffer untouched.
    uint8_t crossing[100];
    EXPECT_EQ(reader.Read(crossing, 1, 100), 100u);
    EXPECT_EQ(crossing[99], uint8_t((4032 + 99) * 7));
    EXPECT_EQ(reader.BufferStart(), 0u);
    EXPECT_EQ(reader.Position(), 4132u);
    EXPECT_TRUE(reader.IsOk());

    // Past the end: short, and the ok byte is cleared for good.
    ASSERT_TRUE(reader.Seek(3 * 4096 - 2));
    // Two bytes remain at offset 12286, less than one 4-byte item, so the result is 0 items.
    EXPECT_EQ(reader.Read(bytes, 4, 1), 0u);
    EXPECT_FALSE(reader.IsOk());
}

TEST_F(LightingDataMapTest, FileReaderWritesThroughItsPageBuffer)
{
    const std::string path = folder + "/written.bin";
    WriteFile(path, {});
    {
        FileHandle handle;
        ASSERT_TRUE(handle.OpenPath(path.c_str(), FileOpenMode::ReadWrite, 3));
        FileReader writer(handle);
        const Bytes small(10, 0xAB);
        // Larger than one 4096-byte page and starting at offset 10, so this write cannot fit in
        // the page buffer.
        const Bytes big(5000, 0xCD);
        EXPECT_EQ(writer.Write(small.data(), 1, small.size()), small.size());
        EXPECT_EQ(writer.Write(big.data(), 1, big.size()), big.size());
        EXPECT_TRUE(writer.Flush());
        EXPECT_TRUE(writer.IsOk());
        EXPECT_EQ(writer.Position(), 5010u);
    }
    FileHandle handle;
    ASSERT_TRUE(handle.OpenPath(path.c_str(), FileOpenMode::Read, 3));
    EXPECT_EQ(handle.GetSize(), 5010u);
    uint8_t edge[2];
    uint64_t read = 0;
    // Offset 9 is the last byte of the small write and offset 10 the first of the big one, so a
    // gap, overlap or swap at the seam would show here.
    ASSERT_TRUE(handle.ReadAt(9, 2, edge, read));
    EXPECT_EQ(edge[0], 0xAB);
    EXPECT_EQ(edge[1], 0xCD);
}

TEST_F(LightingDataMapTest, ACompleteSystemAndProbeSetLoadMergeAndUnloadWithNothingLeft)
{
    const Hash128 system = HashOf(0x0F, 1);
    const Hash128 probes = HashOf(0x20, 2);
    WriteSystemFiles(folder, system, 4, 2);
    WriteProbeSetFiles(folder, probes, 3);
    {
        LightingDataMap map;
        ReportCapture reports;
        ASSERT_TRUE(map.LoadSystem(folder, system));
        ASSERT_TRUE(map.LoadProbeSet(folder, probes));
        EXPECT_EQ(reports.Count(), 0u);
        // Six files for the system and two for the probe set.
        EXPECT_EQ(map.filesOpened, 8u);
        // Nothing has been merged yet, so the lookup must also find entries that are still in
        // newSystems.
        SystemDataEntry* entry = map.FindSystem(system);
        ASSERT_NE(entry, nullptr);
        EXPECT_NE(entry->systemRecord, nullptr);
        EXPECT_EQ(entry->systemBlobBytes, 3);
        ASSERT_NE(entry->staticImage, nullptr);
        EXPECT_EQ(entry->staticImage->width, 4);
        ASSERT_NE(entry->valueGrid, nullptr);
        EXPECT_EQ(entry->valueGrid->data[1], 1.5f);
        ProbeSetEntry* set = map.FindProbeSet(probes);
        ASSERT_NE(set, nullptr);
        ASSERT_NE(set->probeRecords, nullptr);
        EXPECT_EQ(set->probeRecords->records.Size(), 3u);
        EXPECT_EQ(set->probeRecords->records[2].words[3], 11u);

        EXPECT_EQ(map.newSystems.Size(), 1u);
        map.MergeNew();
        EXPECT_EQ(map.newSystems.Size(), 0u);
        EXPECT_EQ(map.inUseSystems.Size(), 1u);
        EXPECT_EQ(map.inUseProbeSets.Size(), 1u);

        // An empty wanted set means that no system is kept. The probe set must survive this call,
        // as the two kinds are unloaded separately.
        SortedHashVector<Hash128> wanted(MemoryLabel::LabelTempThread);
        map.UnloadUnwantedSystems(wanted);
        EXPECT_EQ(map.FindSystem(system), nullptr);
        EXPECT_EQ(map.inUseSystems.Size(), 0u);
        EXPECT_NE(map.FindProbeSet(probes), nullptr);
        // With its hash in the wanted set, the probe set stays loaded.
        wanted.Append(probes);
        map.UnloadUnwantedProbeSets(wanted);
        EXPECT_NE(map.FindProbeSet(probes), nullptr);
    }
    EXPECT_EQ(GILiveBlockCount(), live);
}

// Any of the six files missing or unreadable: no entry, not in newSystems, everything freed.
// The record file missing is the case that used to enter a system without its record.
TEST_F(LightingDataMapTest, AnIncompleteSystemLeavesNoEntryWhicheverFileFails)
{
    const Hash128 system = HashOf(0x33);
    for (GIDataFileType missing : {GIDataFileType::SystemRecord, GIDataFileType::SystemBlob, GIDataFileType::Descriptor,
                                   GIDataFileType::Image, GIDataFileType::Grid, GIDataFileType::Layout}) {
        // All six files are written again on each pass, which restores the one removed by the
        // previous pass and leaves exactly one missing.
        WriteSystemFiles(folder, system, 2, 2);
        unlink(PathOf(folder, system, missing).c_str());
        LightingDataMap map;
        ReportCapture reports;
        EXPECT_FALSE(map.LoadSystem(folder, system)) << int32_t(missing);
        EXPECT_EQ(map.FindSystem(system), nullptr) << int32_t(missing);
        EXPECT_EQ(map.newSystems.Size(), 0u) << int32_t(missing);
        // The failure is reported once, and the report names the file that was missing.
        EXPECT_EQ(reports.CountContaining({GIDataFileRelativeName(system, missing).c_str()}), 1u) << int32_t(missing);
        // The map is still alive here, so the failed load itself must have freed the parts it had
        // already read; the destructor cannot hide a leftover.
        EXPECT_EQ(GILiveBlockCount(), live) << int32_t(missing);
    }
    // Unreadable content is reported as such.
    WriteSystemFiles(folder, system, 2, 2);
    // The file exists but holds just three bytes, so opening it succeeds and parsing it fails.
    WriteFile(PathOf(folder, system, GIDataFileType::Layout), {1, 2, 3});
    LightingDataMap map;
    ReportCapture reports;
    EXPECT_FALSE(map.LoadSystem(folder, system));
    EXPECT_EQ(reports.CountContaining({"not readable"}), 1u);
}

TEST_F(LightingDataMapTest, AProbeRecordCountBeyondTheRecordsFailsAndLeavesNoEntry)
{
    const Hash128 probes = HashOf(0x44);
    WriteProbeSetFiles(folder, probes, 2);
    // The header claims 3 records while the data holds 2.
    WriteFile(PathOf(folder, probes, GIDataFileType::ProbeRecords), ProbeRecords(3, 2));
    ReportCapture reports;
    LightingDataMap map;
    EXPECT_FALSE(map.LoadProbeSet(folder, probes));
    EXPECT_EQ(map.FindProbeSet(probes), nullptr);
    EXPECT_EQ(map.newProbeSets.Size(), 0u);
    // A stream cut off after two bytes gives null, not an object with no records.
    MemoryStream empty(Bytes{1, 0});
    EXPECT_EQ(ReadProbeRecordFile(empty), nullptr);
    EXPECT_EQ(GILiveBlockCount(), live);
}

TEST_F(LightingDataMapTest, MergeNewWithNothingNewOnlyMarksTheInUseSetsChanged)
{
    const Hash128 system = HashOf(0x55);
    WriteSystemFiles(folder, system, 1, 1);
    LightingDataMap map;
    ASSERT_TRUE(map.LoadSystem(folder, system));
    map.MergeNew();
    // Both sets are normalised after the first merge so that the dirty flags checked below come
    // from the second MergeNew.
    map.inUseSystems.Normalise();
    map.inUseProbeSets.Normalise();
    const Hash128 before = map.inUseSystems.ContentHash();
    map.MergeNew();
    EXPECT_TRUE(map.inUseSystems.IsSortDirty());
    // No probe set was ever loaded, yet this set is marked as well: the flag does not depend on
    // anything having been added.
    EXPECT_TRUE(map.inUseProbeSets.IsSortDirty());
    EXPECT_EQ(map.inUseSystems.Size(), 1u);
    // Being marked dirty does not alter the contents, so the hash matches the one taken before the
    // empty merge.
    EXPECT_TRUE(map.inUseSystems.ContentHash() == before);
    EXPECT_NE(map.FindSystem(system), nullptr);
}

}  // namespace
