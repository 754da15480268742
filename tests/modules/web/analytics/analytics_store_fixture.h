/*
 * Gives each test an open store whose work can be stepped by hand and whose results can be read
 * back from disk. SetUp installs the clocks and the base folder before it opens the store, and
 * TearDown closes the store before it takes them away. Batches get into the store through its
 * queue with Add, or straight onto the disk with StoreBatch. Settle then runs the store until its
 * uploader rests, and Advance moves the real-time clock first. The upload settings are only filled
 * in here, so a test can change them before it passes them to the store.
 */
#pragma once
// A store of kind 1 opened in a temporary base folder, with the two analytics clocks under
// the test's hand and a loopback server for its uploads. Step drives the store the way the
// frame loop does and waits for its worker, so the tests step time instead of sleeping.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "modules/web/analytics/analytics_clock.h"
#include "modules/web/analytics/analytics_event_store.h"
#include "modules/web/analytics/analytics_queue_item.h"
#include "modules/web/analytics/analytics_store_names.h"
#include "tests/modules/web/analytics/analytics_test_folder.h"
#include "tests/modules/web/http_test_server.h"

class AnalyticsStoreFixture : public ::testing::Test {
protected:
    // The clocks are installed as functions without an object, so their values are static. They
    // outlive a test, which is why SetUp sets both back to their starting values.
    static inline double realTime = 1000.0;
    static inline uint64_t wallTime = 1700000000;
    static double RealTime() { return realTime; }
    static uint64_t WallTime() { return wallTime; }

    // A failed ASSERT here leaves SetUp at once. GoogleTest then skips the test body but still
    // runs TearDown.
    void SetUp() override
    {
        ASSERT_FALSE(folder.Path().empty());
        ASSERT_TRUE(server.Started());
        HttpTest::ClearProxyVariables();
        realTime = 1000.0;
        wallTime = 1700000000;
        AnalyticsClock::SetRealTimeClock(&RealTime);
        AnalyticsClock::SetWallClock(&WallTime);
        AnalyticsEventStore::SetBaseFolder(folder.Path().c_str());
        // These addresses reach the store only when a test calls SetUploadSettings. Until then
        // batches gather on disk and nothing is sent.
        settings.documentAddress = server.Url("/document").c_str();
        settings.linesAddress = server.Url("/lines").c_str();
        // Both addresses accept everything by default. A test that needs another answer sets the
        // route again.
        server.SetRoute("/document", HttpTest::Route::Text(200, "OK", ""));
        server.SetRoute("/lines", HttpTest::Route::Text(200, "OK", ""));
        ASSERT_TRUE(store.Open(CoreString("project"), 0));
    }
    // The store closes while its clocks and base folder are still in place. The three setters
    // change state shared by the whole process, so they are cleared for whatever test runs next.
    // Some tests have closed the store themselves, so Close can run a second time here.
    void TearDown() override
    {
        store.Close();
        AnalyticsEventStore::SetBaseFolder(nullptr);
        AnalyticsClock::SetRealTimeClock(nullptr);
        AnalyticsClock::SetWallClock(nullptr);
    }

    // The caller owns the reference that Create gives and has to Release it, as Add and StoreBatch
    // do.
    static AnalyticsQueueItem* MakeItem(const std::string& text, uint32_t flags = 0, int32_t kind = 0,
                                        const std::string& name = "")
    {
        AnalyticsQueueItem* item = AnalyticsQueueItem::Create();
        item->text = text.c_str();
        item->flags = flags;
        item->kind = kind;
        item->name = name.c_str();
        return item;
    }
    // Releases its own reference whether or not the store accepted the item, so callers only look
    // at the result.
    bool Add(const std::string& text, uint32_t flags = 0, int32_t kind = 0, const std::string& name = "")
    {
        AnalyticsQueueItem* item = MakeItem(text, flags, kind, name);
        const bool added = store.AddEvent(item);
        item->Release();
        return added;
    }
    // Steps the store until its uploader rests: idle, or waiting out a delay.
    void Settle()
    {
        // The time limit uses the system's steady clock, because the test clocks stand still
        // during the loop and would never end it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int32_t quiet = 0;
        // One quiet pass is not enough, since the next Step can still find new work. Three in a
        // row are needed, and a busy pass starts the count again at 0.
        while (std::chrono::steady_clock::now() < deadline && quiet < 3) {
            store.Step();
            store.WaitForWorker();
            AnalyticsUploader& uploader = store.Uploader();
            quiet = uploader.Idle() || uploader.Delay() != 0 ? quiet + 1 : 0;
            // Sleeps only after a busy pass, which gives a running transfer real time to progress.
            if (quiet == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // A failed ASSERT returns from Settle only, and the calling test carries on with its own
        // checks.
        ASSERT_GE(quiet, 3) << "the uploader never came to rest";
    }
    // Moves the real-time clock alone. Batch ages follow the wall clock, so a test about expiry
    // has to change wallTime itself, and before this call, because Settle already runs the
    // uploader.
    void Advance(double seconds)
    {
        realTime += seconds;
        Settle();
    }
    std::vector<std::string> BatchNames() const
    {
        std::vector<std::string> names;
        // Iterating a folder that does not exist would throw, so a missing folder counts as no
        // batches.
        if (!std::filesystem::exists(store.BatchFolder().c_str()))
            return names;
        for (const auto& entry : std::filesystem::directory_iterator(store.BatchFolder().c_str()))
            names.push_back(entry.path().filename().string());
        // The directory iterator gives no fixed order. Sorting as text matches the order of the
        // ids as long as they have the same number of digits.
        std::sort(names.begin(), names.end());
        return names;
    }
    // A missing file reads as an empty string, so it looks the same as an empty one.
    std::string BatchFile(const std::string& name, const char* file) const
    {
        return AnalyticsTestFolder::ReadFile(std::string(store.BatchFolder().c_str()) + "/" + name + "/" + file);
    }
    // Counts line ends, so a last line without one is not included, and a missing events file
    // gives 0.
    size_t LineCount(const std::string& name) const
    {
        const std::string events = BatchFile(name, AnalyticsStoreNames::EventsFile);
        return static_cast<size_t>(std::count(events.begin(), events.end(), '\n'));
    }
    // A batch written straight into the store's folder, as an earlier run leaves it.
    std::string StoreBatch(const std::vector<std::string>& texts, uint64_t id, const std::string& header = "{\"h\":1}",
                           const std::string& key = "")
    {
        // Fills a batch by hand and saves it without going through the store's queue, so the store
        // first meets it as a folder on disk.
        AnalyticsBatch batch;
        batch.folder = store.BatchFolder();
        batch.SetId(id);
        batch.header = header.c_str();
        batch.key = key.c_str();
        batch.headerDirty = true;
        for (const std::string& text : texts) {
            AnalyticsQueueItem* item = MakeItem(text);
            batch.AddItem(item);
            item->Release();
        }
        // EXPECT is used because ASSERT needs a function that returns void.
        EXPECT_TRUE(AnalyticsBatch::Save(batch));
        return batch.name.c_str();
    }
    // Packs a time in seconds and a sequence number into one id: 1700000000 and 1 give
    // 170000000000001. The sequence has to stay below 100000, or it would spill into the seconds
    // from which a batch's age is taken.
    static uint64_t IdAt(uint64_t seconds, uint64_t sequence) { return seconds * 100000 + sequence; }

    // Members are destroyed in reverse order, so the store goes before the server it uploads to,
    // and the folder is removed last.
    AnalyticsTestFolder folder;
    HttpTest::Server server;
    AnalyticsEventStore store{1, AnalyticsStoreNames::KindNames[1]};
    AnalyticsUploadSettings settings;
    WebRequestHeaders noHeaders;
};
