// Uploads against the loopback test server, whose record shows every body and header: the
// request shapes and their headers, splitting a batch, retries and their delays, burst
// pauses, what each answer does to the batch, invalid events and expired batches. Time is
// stepped through the analytics clocks.

#include "modules/web/analytics/analytics_uploader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/hash/spooky_hash.h"
#include "modules/web/analytics/analytics_event.h"
#include "modules/web/analytics/analytics_request_body.h"
#include "tests/modules/web/analytics/analytics_store_fixture.h"
#include "tests/modules/web/analytics/refusing_file_system.h"

namespace {

using HttpTest::ReceivedRequest;
using HttpTest::Route;

// Texts("n", 2) gives {"n":0} and {"n":1}. Each event holds exactly one closing brace, which
// EventsIn depends on.
std::vector<std::string> Texts(const std::string& prefix, int32_t count)
{
    std::vector<std::string> texts;
    for (int32_t index = 0; index < count; ++index)
        texts.push_back("{\"" + prefix + "\":" + std::to_string(index) + "}");
    return texts;
}

// Counts closing braces and takes off two, one for the common header and one for the whole body. A
// body with 50 flat events has 52 braces and gives 50. Nested events or a nested header would make
// the result too high.
size_t EventsIn(const std::string& body) { return static_cast<size_t>(std::count(body.begin(), body.end(), '}')) - 2; }

class AnalyticsUploaderTest : public AnalyticsStoreFixture {
protected:
    // The settings go to the store here, so a test changes them before this call. After the store
    // is reopened they have to be handed over again.
    void Start() { ASSERT_TRUE(store.SetUploadSettings(settings, noHeaders)); }
    std::vector<ReceivedRequest> Requests() const { return server.Requests(); }
    static std::string Header(const ReceivedRequest& request, const char* name)
    {
        return request.Header(name).value_or("<none>");
    }
};

// Three lines are stored but one is not JSON, so the body holds two events and Event-Count says 2.
// The checksum is computed again from the bytes the server received, so it covers exactly what was
// sent.
TEST_F(AnalyticsUploaderTest, DocumentBodyCarriesHeaderEventsAndTheirHeaders)
{
    const std::string name = StoreBatch({"{\"a\":1}", "not json", "{\"c\":3}"}, IdAt(1700000000, 1));
    Start();
    Settle();
    const std::vector<ReceivedRequest> requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    const ReceivedRequest& request = requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/document");
    EXPECT_EQ(request.body, "{\"common\":{\"h\":1},\"events\":[{\"a\":1},{\"c\":3}]}");
    EXPECT_EQ(Header(request, "Event-Count"), "2");
    EXPECT_EQ(Header(request, "Body-Checksum"),
              AnalyticsRequestBodies::DigestText(request.body.data(), request.body.size()).c_str());
    EXPECT_EQ(Header(request, "Delivery-Attempt"), "1");
    EXPECT_EQ(Header(request, "Burst-Request-Slot"), "1");
    EXPECT_EQ(Header(request, "Expired-Batches-Dropped"), "0");
    EXPECT_EQ(Header(request, "Accept"), "*/*");
    EXPECT_EQ(Header(request, "Content-Type"), "application/json");
    // Accepted: all three events are gone, the invalid one with them.
    EXPECT_TRUE(BatchNames().empty());
}

TEST_F(AnalyticsUploaderTest, DigestIsSpookyHashOfTheBodyInByteOrder)
{
    // SpookyHash V2 with seeds 0 over "abc": the two halves' bytes, least significant first.
    uint64_t first = 0, second = 0;
    SpookyHash128("abc", 3, &first, &second);
    char expected[33];
    // Bytes 0 to 7 come from the first half and 8 to 15 from the second. Byte 9, for example, is
    // bits 8 to 15 of second. Each snprintf writes two digits and a terminator that the next one
    // overwrites, and the last terminator fills the 33rd place.
    for (int32_t byte = 0; byte < 16; ++byte)
        std::snprintf(expected + 2 * byte, 3, "%02x",
                      static_cast<unsigned>(((byte < 8 ? first : second) >> (8 * (byte % 8))) & 0xFF));
    EXPECT_EQ(std::string(AnalyticsRequestBodies::DigestText("abc", 3).c_str()), expected);
}

TEST_F(AnalyticsUploaderTest, LinesAndSingleEventFormsGoToTheirAddresses)
{
    // Form 2 sends the lines body to linesAddress. It applies to the first batch, which has no key
    // of its own.
    settings.bodyForm = 2;
    StoreBatch({"{\"a\":1}", "{\"b\":2}"}, IdAt(1700000000, 1));
    // The key holds a form and an address of its own, and both win over the settings: this batch
    // goes out in form 3 to /single. That body is the bare event, without the common header.
    StoreBatch({"{\"single\":1}"}, IdAt(1700000000, 2), "{\"h\":1}", "3:" + server.Url("/single"));
    server.SetRoute("/single", Route::Text(200, "OK", ""));
    Start();
    Settle();
    const std::vector<ReceivedRequest> requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/lines");
    EXPECT_EQ(requests[0].body, "common={\"h\":1}\n{\"a\":1}\n{\"b\":2}\n");
    EXPECT_EQ(requests[1].target, "/single");
    EXPECT_EQ(requests[1].body, "{\"single\":1}");
    EXPECT_TRUE(BatchNames().empty());
}

// With a limit of 50, the 120 events go out as 50, 50 and 20. Delivery-Attempt stays 1 on all
// three, because sending the next part of a batch is not a retry.
TEST_F(AnalyticsUploaderTest, ALargeBatchGoesOutInRequestsOfTheLimit)
{
    settings.maxEventsPerRequest = 50;
    StoreBatch(Texts("n", 120), IdAt(1700000000, 1));
    Start();
    Settle();
    const std::vector<ReceivedRequest> requests = Requests();
    ASSERT_EQ(requests.size(), 3u);
    std::vector<size_t> counts;
    for (const ReceivedRequest& request : requests) {
        counts.push_back(EventsIn(request.body));
        EXPECT_EQ(Header(request, "Delivery-Attempt"), "1");
    }
    EXPECT_EQ(counts, (std::vector<size_t>{50, 50, 20}));
    EXPECT_EQ(Header(requests[0], "Event-Count"), "50");
    EXPECT_EQ(Header(requests[2], "Event-Count"), "20");
    EXPECT_TRUE(BatchNames().empty());
}

TEST_F(AnalyticsUploaderTest, FailuresWaitTheRetryDelaysAndResetRetryRestartsAtTheFirst)
{
    // The first failure already waits the second entry, 30 seconds. The next waits 300, and after
    // that the last entry repeats, which gives 30, 300, 300. The first entry, 5, is used after
    // ResetRetry.
    settings.retryDelays = {5, 30, 300};
    server.SetRoute("/document", Route::Text(503, "Unavailable", ""));
    StoreBatch({"{\"a\":1}"}, IdAt(1700000000, 1));
    Start();
    Settle();
    std::vector<uint32_t> waits;
    waits.push_back(store.Uploader().Delay());
    for (int32_t failure = 1; failure < 3; ++failure) {
        const size_t before = Requests().size();
        // Stops one second short of the delay to show that nothing is sent early, then takes the
        // last second. The two rounds advance 29 + 1 and 299 + 1 seconds, and each ends in one
        // more failed request.
        Advance(waits.back() - 1);
        EXPECT_EQ(Requests().size(), before) << "resent before its delay";
        Advance(1);
        waits.push_back(store.Uploader().Delay());
    }
    EXPECT_EQ(waits, (std::vector<uint32_t>{30, 300, 300}));
    const std::vector<ReceivedRequest> requests = Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(Header(requests[2], "Delivery-Attempt"), "3");

    // The reset also shortens the wait already running, from 300 seconds to 5.
    ASSERT_TRUE(store.ResetRetry());
    EXPECT_EQ(store.Uploader().Delay(), 5u);
    Advance(4);
    EXPECT_EQ(Requests().size(), 3u);
    // The answer changes before the last second passes, so the fourth request is the one that
    // succeeds and removes the batch.
    server.SetRoute("/document", Route::Text(200, "OK", ""));
    Advance(1);
    EXPECT_EQ(Requests().size(), 4u);
    EXPECT_TRUE(BatchNames().empty());
}

TEST_F(AnalyticsUploaderTest, EachAnswerDecidesWhetherTheBatchStays)
{
    struct Case {
        int status;
        bool kept;
    };
    // A 204 and the 4xx answers end the batch, since sending it again would not change the result.
    // The 503 and the 302 keep it for a later attempt.
    for (const Case& answer : {Case{404, false}, Case{400, false}, Case{204, false}, Case{503, true}, Case{302, true}}) {
        // The store is reopened with its batches deleted, so a batch kept by one case is not
        // counted in the next. This matters for 302, which follows a case that keeps its batch.
        store.Close();
        ASSERT_TRUE(store.Open(CoreString("project"), AnalyticsOpenDeleteBatches));
        server.SetRoute("/document", Route::Text(answer.status, "Answer", ""));
        StoreBatch({"{\"a\":1}"}, IdAt(1700000000, 1));
        Start();
        Settle();
        EXPECT_EQ(BatchNames().size(), answer.kept ? 1u : 0u) << answer.status;
    }
}

// Nothing listens on the closed port, so the request fails without any HTTP status. That is
// handled like a failed answer, and with no retryDelays set the wait is the default one.
TEST_F(AnalyticsUploaderTest, AnUnreachableServerKeepsTheBatchForARetry)
{
    settings.documentAddress = ("http://127.0.0.1:" + std::to_string(HttpTest::ClosedPort()) + "/document").c_str();
    StoreBatch({"{\"a\":1}"}, IdAt(1700000000, 1));
    Start();
    Settle();
    EXPECT_EQ(store.Uploader().Delay(), AnalyticsUploadSettings::DefaultRetrySeconds);
    EXPECT_EQ(BatchNames().size(), 1u);
}

// A bare word, an empty text and an unclosed object are all invalid. With no event left there is
// no request whose answer could remove the batch, so the uploader deletes the folder itself.
TEST_F(AnalyticsUploaderTest, AllInvalidEventsSendNothingAndDeleteTheFolder)
{
    StoreBatch({"x", "", "{unclosed"}, IdAt(1700000000, 1));
    Start();
    Settle();
    EXPECT_TRUE(Requests().empty());
    EXPECT_TRUE(BatchNames().empty());
}

TEST_F(AnalyticsUploaderTest, AFolderWhoseEventsCannotBeReadIsKeptWhileOneWithoutEventsGoes)
{
    const std::string batches = store.BatchFolder().c_str();
    const std::string unreadable = std::to_string(IdAt(1700000000, 1)) + "_00000000";
    // A folder stands where the events file belongs, so the name exists but cannot be read as a
    // file. The uploader keeps such a batch, because its events may still be there.
    std::filesystem::create_directories(batches + "/" + unreadable + "/" + AnalyticsStoreNames::EventsFile);
    const std::string empty = std::to_string(IdAt(1700000000, 2)) + "_00000000";
    // This folder has a header but no events file, so it holds nothing to send and is removed.
    AnalyticsTestFolder::WriteFile(batches + "/" + empty + "/" + AnalyticsStoreNames::HeaderFile, "{}");
    // A sound batch with the highest id shows that the unreadable one does not hold up those after
    // it. It accounts for the single request.
    StoreBatch({"{\"a\":1}"}, IdAt(1700000000, 3));
    Start();
    Settle();
    EXPECT_EQ(Requests().size(), 1u);
    EXPECT_EQ(BatchNames(), std::vector<std::string>{unreadable});
    // Tried again by the next scan, and kept again.
    ASSERT_TRUE(store.Flush());
    Settle();
    EXPECT_EQ(BatchNames(), std::vector<std::string>{unreadable});
}

TEST_F(AnalyticsUploaderTest, TheEleventhRequestOfABurstWaitsThePause)
{
    settings.burstSize = 10;
    settings.burstPauseSeconds = 60;
    // One event per request turns the 12 events into 12 requests: ten in the first burst and two
    // after the pause.
    settings.maxEventsPerRequest = 1;
    StoreBatch(Texts("n", 12), IdAt(1700000000, 1));
    Start();
    Settle();
    EXPECT_EQ(Requests().size(), 10u);
    EXPECT_EQ(store.Uploader().Delay(), 60u);
    // After 59 of the 60 seconds the count is still 10. The last second lets the remaining two go
    // out together.
    Advance(59);
    EXPECT_EQ(Requests().size(), 10u);
    Advance(1);
    const std::vector<ReceivedRequest> requests = Requests();
    ASSERT_EQ(requests.size(), 12u);
    EXPECT_EQ(Header(requests[9], "Burst-Request-Slot"), "10");
    // The slot starts again at 1 after the pause. Delivery-Attempt also reads 1, because waiting
    // out a pause is not a failed delivery.
    EXPECT_EQ(Header(requests[10], "Burst-Request-Slot"), "1");
    EXPECT_EQ(Header(requests[10], "Delivery-Attempt"), "1");
    EXPECT_EQ(Header(requests[11], "Burst-Request-Slot"), "2");
}

TEST_F(AnalyticsUploaderTest, ABatchPastTheAgeLimitIsDeletedUnsentAndCounted)
{
    settings.maxBatchAgeSeconds = 3600;
    // A batch's age is the wall clock minus the seconds in its id. The first batch is 100000
    // seconds old, past the limit of 3600, and the second is 1 second old.
    wallTime = 1700100000;
    StoreBatch({"{\"old\":1}"}, IdAt(1700000000, 1));
    StoreBatch({"{\"new\":1}"}, IdAt(1700099999, 2));
    Start();
    Settle();
    const std::vector<ReceivedRequest> requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body.find("old"), std::string::npos);
    // The next request that goes out reports the dropped batch, so the server learns of it
    // although its events never arrive.
    EXPECT_EQ(Header(requests[0], "Expired-Batches-Dropped"), "1");
    EXPECT_TRUE(BatchNames().empty());
}

TEST_F(AnalyticsUploaderTest, ABatchThatExpiresWhileRetriedIsDropped)
{
    settings.maxBatchAgeSeconds = 100;
    settings.retryDelays = {200};
    server.SetRoute("/document", Route::Text(500, "Error", ""));
    // The batch is 50 seconds old at first, within the limit of 100, so it is sent once and kept
    // after the 500.
    wallTime = 1700000050;
    StoreBatch({"{\"a\":1}"}, IdAt(1700000000, 1));
    Start();
    Settle();
    ASSERT_EQ(BatchNames().size(), 1u);
    // Both clocks have to move: the wall clock takes the age to 250 seconds, and Advance ends the
    // retry delay. The age is checked again before the resend, so the batch goes without a second
    // request.
    wallTime += 200;
    Advance(200);
    EXPECT_EQ(Requests().size(), 1u);
    EXPECT_TRUE(BatchNames().empty());
}

TEST_F(AnalyticsUploaderTest, QueuedBatchesAreUploadedAsTheyAreSubmitted)
{
    Start();
    Settle();
    // The queue closes a batch after 3 events. The five added below and the event record make six,
    // which fill two batches exactly. A seventh would stay in the open batch, which is not
    // uploaded, and the folder would not end up empty.
    ASSERT_TRUE(store.StartQueue(CoreString("{\"q\":1}"), 3, 3600));
    for (int32_t index = 0; index < 5; ++index)
        Add("{\"n\":" + std::to_string(index) + "}");
    // An item as the session makes it, from an event record.
    AnalyticsCustomEvent record("level_done");
    record.timestamp = 1700000000123;
    record.params.AddInt32("score", 7);
    AnalyticsQueueItem* item = AnalyticsQueueItem::Create();
    record.ToJsonText(item->text, 0, 0);
    ASSERT_TRUE(store.AddEvent(item));
    item->Release();
    Settle();
    size_t events = 0;
    std::string bodies;
    // The events are summed over the requests, so the test does not depend on how many requests
    // carried them.
    for (const ReceivedRequest& request : Requests()) {
        // rfind with position 0 looks only at the start of the text, so this checks a prefix.
        EXPECT_EQ(request.body.rfind("{\"common\":{\"q\":1},", 0), 0u) << request.body;
        events += static_cast<size_t>(std::stoi(Header(request, "Event-Count")));
        bodies += request.body;
    }
    EXPECT_EQ(events, 6u);
    // The leading comma and the closing brackets place the record last in its body, after other
    // events. It is the sixth item and so the third of its batch.
    EXPECT_NE(bodies.find(",{\"type\":\"custom\",\"ts\":1700000000123,\"name\":\"level_done\","
                          "\"custom_params\":{\"score\":7}}]}"),
              std::string::npos)
        << bodies;
    EXPECT_TRUE(BatchNames().empty());
}

TEST_F(AnalyticsUploaderTest, EventsOfOneRunAreSentInTheNextExactlyOnceButNotTheOpenBatch)
{
    // With 10 events to a batch, 25 events make batches of 10, 10 and 5. StopQueue closes the
    // short one, so three folders remain. No upload settings were given in this run, so nothing
    // has been sent.
    ASSERT_TRUE(store.StartQueue(CoreString("{\"run\":1}"), 10, 3600));
    for (int32_t index = 0; index < 25; ++index)
        ASSERT_TRUE(Add("{\"n\":" + std::to_string(index) + "}"));
    ASSERT_TRUE(store.StopQueue());
    store.Close();
    EXPECT_EQ(BatchNames().size(), 3u);
    EXPECT_TRUE(Requests().empty());

    // A second store opens the same project folder, as the next run would. BatchNames still reads
    // through the closed fixture store, whose folder is the same.
    AnalyticsEventStore next(1, AnalyticsStoreNames::KindNames[1]);
    ASSERT_TRUE(next.Open(CoreString("project"), 0));
    ASSERT_TRUE(next.StartQueue(CoreString("{\"run\":2}"), 10, 3600));
    // The item asks to be saved at once, and the wait for the worker puts its batch on disk before
    // uploads begin. The uploader therefore finds the folder and has to pass over it because the
    // queue still has it open.
    AnalyticsQueueItem* open = MakeItem("{\"open\":1}", AnalyticsItemSaveNow);
    ASSERT_TRUE(next.AddEvent(open));
    open->Release();
    next.WaitForWorker();
    ASSERT_TRUE(next.SetUploadSettings(settings, noHeaders));
    // Settle drives the fixture's own store, so this one is stepped here. Being idle is not enough
    // to stop, as the three stored batches may not have been picked up yet. The limit of 200
    // passes ends the loop if they never go out.
    for (int32_t pass = 0; pass < 200 && (!next.Uploader().Idle() || Requests().size() < 3); ++pass) {
        next.Step();
        next.WaitForWorker();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::vector<int32_t> numbers;
    for (const ReceivedRequest& request : Requests()) {
        EXPECT_EQ(request.body.find("open"), std::string::npos);
        // The number starts 5 characters after the match, just past {"n":, and stoi stops at the
        // closing brace.
        for (size_t at = request.body.find("{\"n\":"); at != std::string::npos; at = request.body.find("{\"n\":", at + 1))
            numbers.push_back(std::stoi(request.body.substr(at + 5)));
    }
    // Requests may come in any order, so the numbers are sorted. A lost event or one sent twice
    // would make the list differ from 0 to 24.
    std::sort(numbers.begin(), numbers.end());
    std::vector<int32_t> expected(25);
    for (int32_t index = 0; index < 25; ++index)
        expected[static_cast<size_t>(index)] = index;
    EXPECT_EQ(numbers, expected);
    // Only the open batch is left.
    EXPECT_EQ(BatchNames().size(), 1u);
    next.Close();
}

TEST_F(AnalyticsUploaderTest, AFolderThatResistsDeletionIsMarkedReportedOnceAndRetriedByLaterScans)
{
    // The store has to be closed and opened again to move to the new base folder.
    store.Close();
    RefusingFileSystem files(AnalyticsStoreNames::EventsFile);
    AnalyticsEventStore::SetBaseFolder("refuse:/base");
    ASSERT_TRUE(store.Open(CoreString("project"), 0));
    const std::string name = StoreBatch({"{\"a\":1}"}, IdAt(1700000000, 1));
    Start();
    Settle();
    std::vector<ReceivedRequest> requests = Requests();
    // The first request carries the batch and is accepted. Deleting the folder then fails on the
    // events file, and the second request reports that under the batch's own header, with a result
    // for each file.
    ASSERT_EQ(requests.size(), 2u);
    const std::string& report = requests[1].body;
    EXPECT_EQ(report.rfind("{\"common\":{\"h\":1},\"events\":[{\"type\":\"batch_delete_failed\"", 0), 0u) << report;
    EXPECT_NE(report.find("\"batch\":\"" + name + "\""), std::string::npos);
    EXPECT_NE(report.find("{\"file\":\"events\",\"deleted\":false"), std::string::npos) << report;
    EXPECT_NE(report.find("{\"file\":\"header\",\"deleted\":true"), std::string::npos) << report;
    EXPECT_EQ(Header(requests[1], "Event-Count"), "1");
    // Counted when reported, and again by the scan that follows the report.
    EXPECT_EQ(store.Uploader().SkippedCount(name.c_str()), 2u);
    const std::string folderPath = std::string(store.BatchFolder().c_str()) + "/" + name;

    // Later scans only retry the deletion: nothing is sent again.
    ASSERT_TRUE(store.Flush());
    Settle();
    // The count of requests stays at 2 while the skipped count grows, so the batch is remembered
    // as already sent even though its events are still on disk.
    EXPECT_EQ(Requests().size(), 2u);
    EXPECT_EQ(store.Uploader().SkippedCount(name.c_str()), 3u);
    // Once the deletion is allowed, the next scan removes the folder and forgets the batch, so its
    // count returns to 0.
    files.refusing = false;
    ASSERT_TRUE(store.Flush());
    Settle();
    EXPECT_EQ(Requests().size(), 2u);
    EXPECT_EQ(store.Uploader().SkippedCount(name.c_str()), 0u);
    EXPECT_FALSE(FileSystem::Exists(folderPath.c_str()));
    // Closes the store while the refusing file system still exists. It is a local of this test and
    // is gone by the time TearDown runs.
    store.Close();
}

}  // namespace
