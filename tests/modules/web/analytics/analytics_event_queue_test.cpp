// Batching through the store's worker, observed on disk: a batch is submitted (saved into a
// folder of its own) when full, when an item asks for it, when its key changes, or when the
// flush timer runs out while the queue runs. No upload settings are given, so submitted
// batches stay on disk.

#include "modules/web/analytics/analytics_event_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/modules/web/analytics/analytics_store_fixture.h"
#include "tests/support/report_capture.h"

namespace {

class AnalyticsEventQueueTest : public AnalyticsStoreFixture {};

TEST_F(AnalyticsEventQueueTest, TenItemsFillABatchAndTheEleventhOpensANewOne)
{
    ASSERT_TRUE(store.StartQueue(CoreString("{\"id\":1}"), 10, 3600));
    for (int32_t index = 0; index < 11; ++index)
        ASSERT_TRUE(Add("{\"n\":" + std::to_string(index) + "}"));
    store.WaitForWorker();
    const std::vector<std::string> names = BatchNames();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(LineCount(names[0]), 10u);
    EXPECT_EQ(BatchFile(names[0], AnalyticsStoreNames::HeaderFile), "{\"id\":1}");
    const uint32_t current = store.Queue().CurrentIndex();
    ASSERT_LT(current, 4u);
    EXPECT_EQ(store.Queue().Batch(static_cast<int32_t>(current)).items.size(), 1u);

    // Stopping saves the last batch.
    ASSERT_TRUE(store.StopQueue());
    store.WaitForWorker();
    EXPECT_EQ(BatchNames().size(), 2u);
}

TEST_F(AnalyticsEventQueueTest, KeysKeepKindThreeItemsAloneAndNeverMixInABatch)
{
    ASSERT_TRUE(store.StartQueue(CoreString("h"), 100, 3600));
    Add("{\"a\":1}", 0, 3, "http://127.0.0.1/one");
    Add("{\"a\":2}", 0, 3, "http://127.0.0.1/one");
    Add("{\"b\":1}", 0, 2);
    Add("{\"b\":2}", 0, 2);
    Add("{\"c\":1}", 0, 3, "http://127.0.0.1/two");
    Add("{\"d\":1}", 0, 2);
    Add("{\"e\":1}", 0, 0);
    store.StopQueue();
    store.WaitForWorker();

    struct Batch {
        std::string key;
        size_t lines;
        bool operator==(const Batch&) const = default;
    };
    std::vector<std::pair<std::string, Batch>> found;
    for (const std::string& name : BatchNames())
        found.push_back({name, {BatchFile(name, AnalyticsStoreNames::KeyFile), LineCount(name)}});
    // Names begin with the id, which grows batch by batch within one second.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return AnalyticsBatch::ParseId(a.first.c_str()) < AnalyticsBatch::ParseId(b.first.c_str());
    });
    std::vector<Batch> batches;
    for (const auto& entry : found)
        batches.push_back(entry.second);
    EXPECT_EQ(batches, (std::vector<Batch>{{"3:http://127.0.0.1/one", 1},
                                           {"3:http://127.0.0.1/one", 1},
                                           {"2", 2},
                                           {"3:http://127.0.0.1/two", 1},
                                           {"2", 1},
                                           {"", 1}}));
}

TEST_F(AnalyticsEventQueueTest, SendNowFlagSubmitsAtOnce)
{
    ASSERT_TRUE(store.StartQueue(CoreString("h"), 100, 3600));
    Add("{\"a\":1}");
    store.WaitForWorker();
    EXPECT_TRUE(BatchNames().empty());
    Add("{\"a\":2}", AnalyticsItemSendNow);
    store.WaitForWorker();
    const std::vector<std::string> names = BatchNames();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(BatchFile(names[0], AnalyticsStoreNames::EventsFile), "{\"a\":1}\n#1 {\"a\":2}\n");
}

TEST_F(AnalyticsEventQueueTest, FlushTimerSubmitsAfterItsSecondsWhileRunningOnly)
{
    ASSERT_TRUE(store.StartQueue(CoreString("h"), 100, 30));
    Add("{\"a\":1}");
    store.WaitForWorker();
    store.Step();  // the timer starts counting at the first check after it was armed
    for (const double at : {10.0, 19.0}) {
        realTime = 1000.0 + at;
        Add("{\"more\":1}");
        store.WaitForWorker();
        store.Step();
        store.WaitForWorker();
    }
    realTime = 1029.0;
    store.Step();
    store.WaitForWorker();
    EXPECT_TRUE(BatchNames().empty());
    realTime = 1030.0;
    store.Step();
    store.WaitForWorker();
    ASSERT_EQ(BatchNames().size(), 1u);
    EXPECT_EQ(LineCount(BatchNames()[0]), 3u);

    // Paused: the timer does not run.
    ASSERT_TRUE(store.PauseQueue(false));
    Add("{\"paused\":1}");
    store.WaitForWorker();
    for (const double at : {1031.0, 2000.0, 9000.0}) {
        realTime = at;
        store.Step();
        store.WaitForWorker();
    }
    EXPECT_EQ(BatchNames().size(), 1u);
}

TEST_F(AnalyticsEventQueueTest, PauseWithFlushAndFlushSubmitTheCurrentBatch)
{
    ASSERT_TRUE(store.StartQueue(CoreString("h"), 100, 3600));
    Add("{\"a\":1}");
    ASSERT_TRUE(store.PauseQueue(true));
    store.WaitForWorker();
    EXPECT_EQ(BatchNames().size(), 1u);
    // Paused, items are still taken; a flush submits them.
    ASSERT_TRUE(Add("{\"b\":1}"));
    ASSERT_TRUE(store.Flush());
    store.WaitForWorker();
    EXPECT_EQ(BatchNames().size(), 2u);
    EXPECT_FALSE(store.PauseQueue(true));  // paused already
}

TEST_F(AnalyticsEventQueueTest, StoreOperationsFollowTheStatesAndKindTwoIsNeverStepped)
{
    // Not started: nothing is accepted.
    EXPECT_FALSE(Add("{}"));
    EXPECT_FALSE(store.PauseQueue(false));
    EXPECT_FALSE(store.StopQueue());
    EXPECT_FALSE(store.Step());
    store.Close();
    EXPECT_FALSE(store.StartQueue(CoreString("h"), 1, 1));
    EXPECT_FALSE(store.Flush());
    EXPECT_TRUE(store.Step());

    AnalyticsEventStore config(2, AnalyticsStoreNames::KindNames[2]);
    ASSERT_TRUE(config.Open(CoreString("project"), 0));
    EXPECT_TRUE(config.Step());
    config.Close();
}

TEST_F(AnalyticsEventQueueTest, OpenRefusesIdentitiesThatAreNotOnePlainFolderName)
{
    store.Close();
    ReportCapture reports;
    const std::filesystem::path victim = std::filesystem::path(folder.Path()) / "keep";
    std::filesystem::create_directories(victim / "inside");
    for (const char* identity : {"", ".", "..", "../keep", "a/b", "a\\b", "/abs"}) {
        AnalyticsEventStore other(1, AnalyticsStoreNames::KindNames[1]);
        EXPECT_FALSE(other.Open(CoreString(identity), AnalyticsOpenDeleteRoot | AnalyticsOpenDeleteBatches))
            << identity;
    }
    EXPECT_EQ(reports.CountContaining({"Analytics store not opened"}), 7u);
    EXPECT_TRUE(std::filesystem::exists(victim / "inside"));
    std::vector<std::string> identities;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(folder.Path()) / AnalyticsStoreNames::RootFolder))
        identities.push_back(entry.path().filename().string());
    EXPECT_EQ(identities, std::vector<std::string>{"project"});

    // Open flag 2 starts the store's own folder afresh.
    ASSERT_TRUE(store.Open(CoreString("project"), 0));
    ASSERT_TRUE(store.WriteText("kept.txt", CoreString("x")));
    store.Close();
    ASSERT_TRUE(store.Open(CoreString("project"), AnalyticsOpenDeleteRoot));
    CoreString text;
    EXPECT_FALSE(store.ReadFile("kept.txt", text));
}

}  // namespace
