// The files a store keeps for its session beside the batches: whole-file writes and reads,
// reads on the worker, and downloads into the store's folder with their entity tags.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/web/analytics/analytics_store_listener.h"
#include "tests/modules/web/analytics/analytics_store_fixture.h"

namespace {

using HttpTest::Route;

// Keeps every callback in order of arrival. The texts are copied into strings of its own, so they
// can be checked after the callback has returned.
struct RecordingListener final : AnalyticsStoreListener {
    struct Download {
        std::string file, tag;
        bool changed;
        int32_t status;
    };
    struct Read {
        std::string file, content;
        bool success;
    };
    std::vector<Download> downloads;
    std::vector<Read> reads;

    void OnConfigDownloaded(const CoreString& file, const CoreString& tag, bool changed, int32_t status) override
    {
        downloads.push_back({file.c_str(), tag.c_str(), changed, status});
    }
    void OnConfigText(const CoreString& file, const CoreString& content, bool success) override
    {
        // Built from pointer and length, so file content with zero bytes in it is kept whole; the
        // name is taken as a C string.
        reads.push_back({file.c_str(), std::string(content.data(), content.size()), success});
    }
};

class AnalyticsStoreFilesTest : public AnalyticsStoreFixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up first; only then is the listener attached to its store,
        // before any test can start a read or a download.
        AnalyticsStoreFixture::SetUp();
        store.SetListener(&listener);
    }
    void StepUntilDownloads(size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Downloads advance only while the store is stepped, so the loop has to drive it.
        // Receiving more downloads than asked for fails below just as too few do.
        while (listener.downloads.size() < count && std::chrono::steady_clock::now() < deadline) {
            store.Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(listener.downloads.size(), count);
    }

    RecordingListener listener;
};

TEST_F(AnalyticsStoreFilesTest, WholeFilesAreWrittenAndReadInTheStoreFolder)
{
    ASSERT_TRUE(store.WriteText("state/saved.json", CoreString("{\"x\":1}")));
    CoreString text;
    ASSERT_TRUE(store.ReadFile("state/saved.json", text));
    EXPECT_EQ(text, "{\"x\":1}");
    ASSERT_TRUE(store.WriteFile("empty", "", 0));
    // An empty file is written successfully but reads as a failure, the same as a missing one, so
    // a caller cannot tell the two apart.
    EXPECT_FALSE(store.ReadFile("empty", text));
    EXPECT_FALSE(store.ReadFile("missing", text));

    // True means only that the read was accepted: the missing file is accepted as well, and its
    // failure arrives through the listener.
    ASSERT_TRUE(store.ReadFileAsync("state/saved.json"));
    ASSERT_TRUE(store.ReadFileAsync("missing"));
    store.WaitForWorker();
    // The results come in the order of the requests, which is why they can be checked by index.
    ASSERT_EQ(listener.reads.size(), 2u);
    EXPECT_EQ(listener.reads[0].content, "{\"x\":1}");
    EXPECT_TRUE(listener.reads[0].success);
    EXPECT_FALSE(listener.reads[1].success);

    // A closed store refuses new writes and reads at the call, so no callback is to be expected
    // for them.
    store.Close();
    EXPECT_FALSE(store.WriteText("late", CoreString("x")));
    EXPECT_FALSE(store.ReadFileAsync("state/saved.json"));
}

TEST_F(AnalyticsStoreFilesTest, DownloadsRunOneAtATimeAndTheTagTellsWhetherTheContentChanged)
{
    Route fresh = Route::Text(200, "OK", "{\"config\":1}");
    fresh.headers = {{"ETag", "\"v1\""}};
    server.SetRoute("/config", fresh);
    // Stands for unchanged content: status 304, the same tag and no body.
    Route same = Route::Text(304, "Not Modified", "");
    same.headers = {{"ETag", "\"v1\""}};
    server.SetRoute("/unchanged", same);

    ASSERT_TRUE(store.StartDownload("config.json", CoreString(server.Url("/config").c_str()), nullptr));
    WebRequestHeaders condition;
    condition.Set(CoreString("If-None-Match"), CoreString("\"v1\""));
    // Started before the store has been stepped, so the first download is still outstanding. The
    // second is accepted and waits for its turn, although both name the same file.
    ASSERT_TRUE(store.StartDownload("config.json", CoreString(server.Url("/unchanged").c_str()), &condition));
    StepUntilDownloads(2);

    EXPECT_EQ(listener.downloads[0].file, "config.json");
    EXPECT_EQ(listener.downloads[0].tag, "\"v1\"");
    EXPECT_TRUE(listener.downloads[0].changed);
    EXPECT_EQ(listener.downloads[0].status, 200);
    // The tag that came back equals the one sent as the condition, so the content is reported as
    // unchanged.
    EXPECT_FALSE(listener.downloads[1].changed);
    EXPECT_EQ(listener.downloads[1].status, 304);
    // The second answer carried no body: the first one's file stays.
    CoreString text;
    ASSERT_TRUE(store.ReadFile("config.json", text));
    EXPECT_EQ(text, "{\"config\":1}");
    const std::vector<HttpTest::ReceivedRequest> requests = server.Requests();
    // The server lists requests in order of arrival, so index 1 is the conditional one.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].Header("If-None-Match").value_or(""), "\"v1\"");
}

}  // namespace
