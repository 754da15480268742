// Batch folders on disk in a temporary folder: names, the round trip of items, flags, header
// and key, the line rules of the events file read in chunks, and what a load reports for missing, empty and
// unreadable events files.

#include "modules/web/analytics/analytics_batch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/hash/spooky_hash.h"
#include "modules/web/analytics/analytics_queue_item.h"
#include "modules/web/analytics/analytics_store_names.h"
#include "tests/modules/web/analytics/analytics_test_folder.h"
#include "tests/modules/web/analytics/refusing_file_system.h"

namespace {

// The helper drops its own reference after handing the item over, so the batch must hold one of
// its own for the item to be readable later.
void AddItem(AnalyticsBatch& batch, const char* text, uint32_t flags)
{
    AnalyticsQueueItem* item = AnalyticsQueueItem::Create();
    item->text = text;
    item->flags = flags;
    batch.AddItem(item);
    item->Release();
}

// A plain copy of one item, so whole lists compare with one equality check and print no pointers
// into a batch that is loaded again.
struct Line {
    uint32_t flags;
    std::string text;
    bool operator==(const Line&) const = default;
};

std::vector<Line> Lines(const AnalyticsBatch& batch)
{
    std::vector<Line> lines;
    for (const AnalyticsQueueItem* item : batch.items)
        lines.push_back({item->flags, item->text.c_str()});
    return lines;
}

// Tests fill and save batch, then load into slot. Both point at the same temporary folder, so
// whatever matches has gone through the disk. One slot may be loaded several times within a test.
class AnalyticsBatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body. Without it an empty folder path would make
        // BatchPath return "/name", at the root of the disk.
        ASSERT_FALSE(folder.Path().empty());
        batch.folder = folder.Path().c_str();
        slot.folder = folder.Path().c_str();
    }
    std::string BatchPath(const std::string& name) const { return folder.Path() + "/" + name; }
    // The buffer size is the chunk in which the events file is read, so a test can move the chunk
    // boundaries.
    AnalyticsBatchLoad Load(const std::string& name, size_t bufferSize = 2048)
    {
        std::vector<char> buffer(bufferSize);
        return AnalyticsBatch::Load(slot, name.c_str(), buffer.data(), buffer.size());
    }

    AnalyticsTestFolder folder;
    AnalyticsBatch batch;
    AnalyticsBatch slot;
};

TEST_F(AnalyticsBatchTest, SavedBatchLoadsBackWithItsIdFlagsHeaderAndNoKeyFile)
{
    // An id is the creation second times 100000 plus a sequence number: 1700000000 and 7 give
    // 170000000000007, which the load below splits again.
    batch.SetId(uint64_t(1700000000) * 100000 + 7);
    batch.header = "{\"app\":1}";
    batch.headerDirty = true;
    // The three items cover the line forms: zero flags write the bare text, non-zero flags write
    // "#5 " before it, and an empty text still gets its line.
    AddItem(batch, "{\"a\":1}", 0);
    AddItem(batch, "{\"b\":2}", 5);
    AddItem(batch, "", 1);
    batch.dirty = true;
    ASSERT_TRUE(AnalyticsBatch::Save(batch));
    EXPECT_FALSE(batch.dirty);
    EXPECT_FALSE(batch.headerDirty);

    const std::string name = batch.name.c_str();
    // The fifteen digits of the id and the underscore fill positions 0 to 15, so the header's hash
    // word starts at position 16.
    EXPECT_EQ(name.rfind("170000000000007_", 0), 0u) << name;
    // The two variables carry the seeds in and the hash out. Only the low 32 bits of the first go
    // into the name, as eight zero-padded hex digits.
    uint64_t first = 0x12345678, second = 0x12345678;
    SpookyHash128(batch.header.data(), batch.header.size(), &first, &second);
    char word[9];
    std::snprintf(word, sizeof(word), "%08x", static_cast<uint32_t>(first));
    EXPECT_EQ(name.substr(16), word);
    // The batch has no key, and then Save writes no key file.
    EXPECT_FALSE(std::filesystem::exists(BatchPath(name) + "/" + AnalyticsStoreNames::KeyFile));
    EXPECT_EQ(AnalyticsTestFolder::ReadFile(BatchPath(name) + "/" + AnalyticsStoreNames::EventsFile),
              "{\"a\":1}\n#5 {\"b\":2}\n#1 \n");

    ASSERT_EQ(Load(name), AnalyticsBatchLoad::Loaded);
    EXPECT_EQ(slot.created, 1700000000u);
    EXPECT_EQ(slot.sequence, 7u);
    EXPECT_EQ(slot.header, batch.header);
    EXPECT_TRUE(slot.key.empty());
    // Counts the items whose flags are not zero, here those with 5 and 1.
    EXPECT_EQ(slot.flaggedCount, 2u);
    EXPECT_EQ(Lines(slot), (std::vector<Line>{{0, "{\"a\":1}"}, {5, "{\"b\":2}"}, {1, ""}}));
}

TEST_F(AnalyticsBatchTest, KeyRoundTripsAndTwoBatchesOfOneSecondGetDifferentNames)
{
    batch.header = "h";
    batch.key = "3:https://127.0.0.1/x";
    batch.headerDirty = true;
    AddItem(batch, "{}", 0);
    ASSERT_TRUE(AnalyticsBatch::Save(batch));
    ASSERT_EQ(Load(batch.name.c_str()), AnalyticsBatchLoad::Loaded);
    EXPECT_EQ(slot.key, batch.key);

    AnalyticsBatch other;
    other.AssignNewId();
    batch.AssignNewId();
    // The remainder is the sequence part of the id. Comparing it alone keeps the test meaningful
    // when the clock moves to the next second between the two calls.
    EXPECT_NE(other.id % 100000, batch.id % 100000);
}

TEST_F(AnalyticsBatchTest, EventsLinesFollowTheLineRulesAcrossChunkBoundaries)
{
    // Only an events file is written under this name. The load still succeeds and leaves the
    // header empty.
    const std::string name = "170000000000001_00000000";
    AnalyticsTestFolder::WriteFile(BatchPath(name) + "/" + AnalyticsStoreNames::EventsFile,
                                   "{\"a\":1}\n#3 {\"b\":2}\n#x {c}\n#4294967296 {d}\n#4 \n#7\r\n{cr}\r\nno line feed");
    // With one byte per chunk every position is a boundary. With three, the "#" at offset 8 ends
    // one chunk and "3 {" starts the next, so a prefix must survive the cut.
    for (const size_t chunk : {size_t(1), size_t(3), size_t(2048)}) {
        ASSERT_EQ(Load(name, chunk), AnalyticsBatchLoad::Loaded);
        // A prefix counts only as "#", a number that fits 32 bits and a space. 4294967296 is one
        // too large and "#7\r" has no space, so both lines stay whole with flags 0. A carriage
        // return is kept as text, and the last line is dropped because no line feed ends it.
        EXPECT_EQ(Lines(slot), (std::vector<Line>{{0, "{\"a\":1}"},
                                                  {3, "{\"b\":2}"},
                                                  {0, "#x {c}"},
                                                  {0, "#4294967296 {d}"},
                                                  {4, ""},
                                                  {0, "#7\r"},
                                                  {0, "{cr}\r"}}))
            << "chunk " << chunk;
        EXPECT_TRUE(slot.header.empty());
    }
}

TEST_F(AnalyticsBatchTest, LoadTellsNothingToSendFromUnreadable)
{
    const std::string absent = "1_0";
    std::filesystem::create_directories(BatchPath(absent));
    EXPECT_EQ(Load(absent), AnalyticsBatchLoad::Nothing);

    const std::string empty = "2_0";
    AnalyticsTestFolder::WriteFile(BatchPath(empty) + "/" + AnalyticsStoreNames::EventsFile, "");
    EXPECT_EQ(Load(empty), AnalyticsBatchLoad::Nothing);

    // A folder in the file's place exists but cannot be read as a file, whatever rights the test
    // runs with.
    const std::string directory = "3_0";
    std::filesystem::create_directories(BatchPath(directory) + "/" + AnalyticsStoreNames::EventsFile);
    EXPECT_EQ(Load(directory), AnalyticsBatchLoad::Unreadable);

    // The id parse saturates instead of wrapping.
    EXPECT_EQ(AnalyticsBatch::ParseId("99999999999999999999999_1"), UINT64_MAX);
    // The largest value itself, without an underscore, parses exactly; a name that does not start
    // with a digit gives 0.
    EXPECT_EQ(AnalyticsBatch::ParseId("18446744073709551615"), UINT64_MAX);
    EXPECT_EQ(AnalyticsBatch::ParseId("x1"), 0u);
}

TEST_F(AnalyticsBatchTest, AFailedSaveKeepsTheBatchDirty)
{
    batch.name = "5_0";
    // An ordinary file at the batch's path keeps the folder from being created, so nothing can be
    // saved.
    AnalyticsTestFolder::WriteFile(BatchPath("5_0"), "a file where the folder belongs");
    AddItem(batch, "{}", 0);
    batch.dirty = true;
    EXPECT_FALSE(AnalyticsBatch::Save(batch));
    EXPECT_TRUE(batch.dirty);

    // An events path that is a folder: the header is written, the save still fails.
    batch.name = "6_0";
    batch.header = "h";
    batch.headerDirty = true;
    std::filesystem::create_directories(BatchPath("6_0") + "/" + AnalyticsStoreNames::EventsFile);
    EXPECT_FALSE(AnalyticsBatch::Save(batch));
    EXPECT_TRUE(batch.dirty);
    // Each flag is cleared by its own write: the header is on disk, while the items still wait for
    // a save that succeeds.
    EXPECT_FALSE(batch.headerDirty);
}

TEST_F(AnalyticsBatchTest, DeleteFolderRemovesTheBatchAndMarkerIsSeen)
{
    AddItem(batch, "{}", 0);
    ASSERT_TRUE(AnalyticsBatch::Save(batch));
    // No id or name was set by hand, so the name is read only after Save.
    const std::string name = batch.name.c_str();
    EXPECT_FALSE(AnalyticsBatch::HasMarker(batch, name.c_str()));
    ASSERT_TRUE(AnalyticsBatch::WriteMarker(batch, name.c_str()));
    EXPECT_TRUE(AnalyticsBatch::HasMarker(batch, name.c_str()));
    EXPECT_TRUE(AnalyticsBatch::DeleteFolder(batch, name.c_str()));
    EXPECT_FALSE(std::filesystem::exists(BatchPath(name)));
}

}  // namespace

namespace {

TEST(AnalyticsBatchDeleteTest, AnEventsFileThatResistsDeletionIsEmptiedAndReported)
{
    AnalyticsTestFolder folder;  // also makes the file-system manager when the process has none
    RefusingFileSystem files(AnalyticsStoreNames::EventsFile);
    AnalyticsBatch batch;
    batch.folder = "refuse:/batches";
    ASSERT_TRUE(FileSystem::CreateDirectoryRecursive(batch.folder.c_str()));
    batch.header = "h";
    batch.headerDirty = true;
    AnalyticsQueueItem* item = AnalyticsQueueItem::Create();
    item->text = "{\"sent\":1}";
    batch.AddItem(item);
    item->Release();
    ASSERT_TRUE(AnalyticsBatch::Save(batch));
    const std::string name = batch.name.c_str();

    EXPECT_FALSE(AnalyticsBatch::DeleteFolder(batch, name.c_str()));
    using namespace AnalyticsDeleteStatus;
    // Masking leaves just the bits under test, so other bits in the status do not matter.
    EXPECT_EQ(batch.status[Folder] & (Exists | IsDirectory), Exists | IsDirectory);
    EXPECT_EQ(batch.status[Events] & Exists, Exists);
    EXPECT_EQ(batch.status[EventsDeleted], 0);
    // The refused events file does not stop the deletion: the header file is removed all the same.
    EXPECT_EQ(batch.status[HeaderDeleted], 1);
    CoreString events;
    ASSERT_TRUE(FileSystem::ReadAllBytes(events, batch.FilePath(name.c_str(), AnalyticsStoreNames::EventsFile).c_str()));
    // The content is replaced by a lone line feed, so the event already sent cannot be read from
    // the leftover file again.
    EXPECT_EQ(events, "\n");

    // A second call finishes the job on a folder that is already half deleted and has no header
    // file left.
    files.refusing = false;
    EXPECT_TRUE(AnalyticsBatch::DeleteFolder(batch, name.c_str()));
    EXPECT_FALSE(FileSystem::Exists(batch.FolderPath(name.c_str()).c_str()));
}

}  // namespace
