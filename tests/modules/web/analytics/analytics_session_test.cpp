// The analytics session against a loopback configuration and event server: the phases, the
// configuration request, the events it queues of its own and the items held until it runs.

#include "modules/web/analytics/analytics_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/hash/spooky_hash.h"
#include "core/services/process_service_slots.h"
#include "core/threads/background_object_worker.h"
#include "modules/web/analytics/analytics_clock.h"
#include "modules/web/analytics/analytics_event.h"
#include "modules/web/analytics/analytics_event_store.h"
#include "modules/web/analytics/analytics_time.h"
#include "modules/web/web_request_headers.h"
#include "tests/modules/web/analytics/analytics_test_folder.h"
#include "tests/modules/web/http_test_server.h"

namespace {

using Phase = AnalyticsSessionPhase;

// The preference store in memory, so that the record kept there stays inside the test.
struct MemoryPreferences {
    // Static because the slots take plain functions, which have no object to reach. SetUp empties
    // it, but Finish does not, so a second session in the same test finds what the first one
    // stored.
    static inline std::map<std::string, std::string> values;
    static bool Write(const char*, const char* key, const char* value)
    {
        values[key] = value;
        return true;
    }
    // The unnamed argument is ignored, so all keys share one map. An absent key gives the caller's
    // default, and a null default gives empty text.
    static void Read(CoreString& out, const char*, const char* key, const char* defaultValue)
    {
        const auto found = values.find(key);
        out = found != values.end() ? found->second.c_str() : (defaultValue != nullptr ? defaultValue : "");
    }
    static int32_t Select() { return 0; }
};

// Each test gets its own folder, loopback server and session, with clocks and preferences replaced
// by test versions. The usual course is SetConfig if the default answer does not suit, Start,
// ReachPhase to pump until the answer is applied, then Uploaded to read what was sent. Nothing
// reaches the session's main-thread side between pumps except the test's own calls.
class AnalyticsSessionTest : public ::testing::Test {
protected:
    // Kept across tests: Uploaded moves this clock forward and SetUp does not set it back, so
    // tests should rely on differences and not on the value 1000.
    static inline double realTime = 1000.0;
    static inline uint64_t wallTime = 1700000000;
    static double RealTime() { return realTime; }
    static uint64_t WallTime() { return wallTime; }

    void SetUp() override
    {
        ASSERT_TRUE(server.Started());
        HttpTest::ClearProxyVariables();
        // Copied whole before it is replaced, so that TearDown can put the process's own slots
        // back.
        savedPreferences = GetPreferenceStoreSlots();
        // Reset first, so that slots not assigned below hold their defaults instead of functions
        // left from the process.
        GetPreferenceStoreSlots() = PreferenceStoreSlots{};
        GetPreferenceStoreSlots().Write = &MemoryPreferences::Write;
        GetPreferenceStoreSlots().Read = &MemoryPreferences::Read;
        GetPreferenceStoreSlots().SelectStore = &MemoryPreferences::Select;
        // With no stored record, the first session of each test counts as the first run of an
        // installation.
        MemoryPreferences::values.clear();
        BackgroundObjectWorker::Get();  // the session hands its loading and completions to it
        AnalyticsClock::SetRealTimeClock(&RealTime);
        AnalyticsClock::SetWallClock(&WallTime);
        AnalyticsEventStore::SetBaseFolder(folder.Path().c_str());
        server.SetRoute("/document", HttpTest::Route::Text(200, "OK", ""));
        // The default answer enables analytics. A test that needs another one must set it before
        // Start, which is what sets the configuration request going.
        SetConfig(200, "{\"analytics\":{\"enabled\":true}}");
    }
    void TearDown() override
    {
        // Must come first: the session finishes its work while the clocks, the folder and the
        // preference slots it uses are still the test's own.
        Finish();
        // Its queue shares the process-wide job records, which a later test's main job queue
        // frees, and Get starts a worker it makes: it goes with the test (a later Get makes a
        // new one).
        BackgroundObjectWorker::DestroyInstance();
        AnalyticsEventStore::SetBaseFolder(nullptr);
        AnalyticsClock::SetRealTimeClock(nullptr);
        AnalyticsClock::SetWallClock(nullptr);
        GetPreferenceStoreSlots() = savedPreferences;
    }

    // The session's posted work done, then the session gone.
    void Finish()
    {
        // The order matters. The store's worker finishes first, then the completions run while the
        // session still exists, and only then is it destroyed. The checks cover tests that never
        // made a session and sessions without a store.
        if (session != nullptr && session->Store() != nullptr)
            session->Store()->WaitForWorker();
        BackgroundObjectWorker::Get().RunCompletions();
        session.reset();
    }
    void SetConfig(int status, const std::string& body)
    {
        server.SetRoute("/config/app", HttpTest::Route::Text(status, status == 200 ? "OK" : "Error", body));
    }
    // A session of its own, started as the tracker starts one: Begin, then announcement 1.
    AnalyticsSession& Start(uint64_t id = 41)
    {
        // Assigning destroys any session still held. Tests that model a second run call Finish
        // before this, so that the earlier run's work is done first.
        session = std::make_unique<AnalyticsSession>();
        session->environment.engineVersion = "7.1";
        session->environment.appVersion = "2.0";
        session->environment.platformName = "Linux";
        session->environment.platformNumber = 13;
        // Only the base of the address: the session appends a slash and the application id, which
        // gives the /config/app route served by SetConfig. Both addresses are set before Begin.
        session->configAddressOverride = server.Url("/config").c_str();
        session->eventAddressOverride = server.Url("/document").c_str();
        session->Begin(CoreString("app"), CoreString("0123456789abcdef0123456789abcdef"), 0);
        // State 1 with 0 ms elapsed. The answer to the configuration request is not handled until
        // the test pumps, so what a test does right after Start happens before the session runs.
        session->OnLifecycle(1, id, 0);
        return *session;
    }
    // Drives the store, its worker and the main-thread completions as the frame loop does.
    bool PumpUntil(const std::function<bool()>& done)
    {
        // Measured on the real clock, since the test clock moves only when a test moves it. After
        // 20 seconds the caller gets false instead of a hanging test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            // Asked for again in each round, because a session may have no store yet when pumping
            // begins.
            if (AnalyticsEventStore* store = session->Store()) {
                store->Step();
                store->WaitForWorker();
            }
            // Runs before the condition is checked, so that done sees the effects of the worker's
            // results from this same round.
            BackgroundObjectWorker::Get().RunCompletions();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    bool ReachPhase(Phase phase)
    {
        // Looks once per round. A phase that is entered and left within a single round goes
        // unnoticed, so this suits phases in which the session stays.
        return PumpUntil([&] { return session->Phase() == phase; });
    }
    size_t ConfigRequests() const
    {
        // A prefix match, because the request target carries the application id after /config.
        size_t count = 0;
        for (const HttpTest::ReceivedRequest& request : server.Requests())
            count += request.target.rfind("/config", 0) == 0 ? 1 : 0;
        return count;
    }
    // Every file the store keeps in its batch folder, read whole.
    std::string StoredBatches() const
    {
        // Directory order is unspecified, so the joined text is good for counting names but says
        // nothing about the order of events.
        std::string all;
        const std::string batches = session->Store()->BatchFolder().c_str();
        // Iterating a folder that does not exist would throw; no folder simply means no batches.
        if (!std::filesystem::exists(batches))
            return all;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(batches))
            if (entry.is_regular_file())
                all += AnalyticsTestFolder::ReadFile(entry.path().string());
        return all;
    }
    size_t RequestCount() const { return server.Requests().size(); }
    // Flushes the store and waits for the uploads; the texts of every posted document.
    std::string Uploaded()
    {
        // The result is cumulative: it holds every document the server has received since the test
        // began, not just those from this flush. Expected counts after a second call therefore
        // include the events of the first, also across two sessions in one test.
        session->Store()->Flush();
        std::string bodies;
        PumpUntil([&] {
            // One second of test time per round, so that delays measured on this clock pass within
            // a few real milliseconds.
            realTime += 1.0;
            // Rebuilt from the server's full list in each round; appending without clearing would
            // count documents several times.
            bodies.clear();
            for (const HttpTest::ReceivedRequest& request : server.Requests())
                if (request.target == "/document")
                    bodies += request.body;
            // Both parts are needed: an idle uploader alone could mean that nothing has been sent
            // yet, and a first body alone that more are on the way. If time runs out, whatever has
            // arrived is returned.
            return !bodies.empty() && session->Store()->Uploader().Idle();
        });
        return bodies;
    }
    static size_t Count(const std::string& text, const std::string& part)
    {
        // The search resumes one character after each hit, so overlapping matches count: "aa"
        // occurs twice in "aaa".
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }
    void QueueNamed(const char* name)
    {
        AnalyticsCustomEvent event(name);
        session->Queue(event, false);
    }

    AnalyticsTestFolder folder;
    HttpTest::Server server;
    // Declared after the folder and the server, so it would also be destroyed before them.
    std::unique_ptr<AnalyticsSession> session;
    PreferenceStoreSlots savedPreferences;
};

TEST_F(AnalyticsSessionTest, EventsQueuedBeforeTheConfigurationReachTheStoreInOrderOnceRunning)
{
    AnalyticsSession& s = Start();
    QueueNamed("first_custom");
    QueueNamed("second_custom");
    // Nothing has been pumped since Start, so both events are still held. The session's own start
    // marker is not among these two, yet it must precede them in the upload.
    EXPECT_EQ(s.PendingCount(), 2u);
    ASSERT_TRUE(ReachPhase(Phase::Running));
    EXPECT_EQ(s.PendingCount(), 0u);
    const std::string sent = Uploaded();
    const size_t start = sent.find(SessionMarkerEvent::StartTypeName);
    const size_t first = sent.find("first_custom");
    const size_t second = sent.find("second_custom");
    ASSERT_NE(start, std::string::npos) << sent;
    ASSERT_NE(first, std::string::npos) << sent;
    ASSERT_NE(second, std::string::npos) << sent;
    // Positions in the joined request bodies stand for the order of sending, so this covers order
    // across batches as well as within one.
    EXPECT_LT(start, first);
    EXPECT_LT(first, second);
}

TEST_F(AnalyticsSessionTest, AConfigurationThatDisablesAnalyticsPausesWithNothingPending)
{
    // Set before Start so that the session's first request already gets this answer.
    SetConfig(200, "{\"analytics\":{\"enabled\":false}}");
    AnalyticsSession& s = Start();
    QueueNamed("dropped");
    ASSERT_TRUE(ReachPhase(Phase::Paused));
    EXPECT_FALSE(s.enabled);
    // The event queued while configuring is discarded on the pause, not held back for a later
    // resume.
    EXPECT_EQ(s.PendingCount(), 0u);
}

TEST_F(AnalyticsSessionTest, WithoutACacheAndAFailedDownloadTheDefaultConfigurationRuns)
{
    // The only answer is an error, and no earlier run in this test has left a configuration to
    // fall back on.
    SetConfig(500, "");
    AnalyticsSession& s = Start();
    ASSERT_TRUE(ReachPhase(Phase::Running));
    EXPECT_TRUE(s.configApplied);
    // Exactly one request: the failed download is not repeated on the way to Running.
    EXPECT_EQ(ConfigRequests(), 1u);
}

TEST_F(AnalyticsSessionTest, AResumeWithTheSameIdRunsAtOnceAndANewIdConfiguresAndStartsAgain)
{
    HttpTest::Route tagged = HttpTest::Route::Text(200, "OK", "{\"analytics\":{\"enabled\":true}}");
    tagged.headers.push_back({"ETag", "\"v7\""});
    server.SetRoute("/config/app", tagged);
    AnalyticsSession& s = Start(41);
    ASSERT_TRUE(ReachPhase(Phase::Running));
    // Remembered so that the later checks show how many requests were added, whatever the count
    // was before.
    const size_t requests = ConfigRequests();
    // The first request has no condition because no tag is stored yet.
    EXPECT_FALSE(server.Requests().front().Header("If-None-Match").has_value());
    EXPECT_EQ(server.Requests().front().Header("AppId").value_or(""), "app");
    EXPECT_EQ(server.Requests().front().Header("SessionId").value_or(""), "41");
    // Pause and resume take effect inside OnLifecycle itself, so the phase can be checked at once,
    // without pumping.
    s.OnLifecycle(2, 41, 5000);
    EXPECT_EQ(s.Phase(), Phase::Paused);
    s.OnLifecycle(3, 41, 5000);
    EXPECT_EQ(s.Phase(), Phase::Running);
    EXPECT_EQ(ConfigRequests(), requests);

    s.OnLifecycle(2, 41, 6000);
    // Id 42 differs from the 41 that was paused, so the resume is treated as a new session: it
    // goes back to Configuring and asks the server again.
    s.OnLifecycle(3, 42, 0);
    EXPECT_EQ(s.Phase(), Phase::Configuring);
    ASSERT_TRUE(ReachPhase(Phase::Running));
    EXPECT_EQ(ConfigRequests(), requests + 1);
    // The second request is conditional on the tag of the first answer.
    std::optional<std::string> condition;
    // The loop runs to the end without a break, so the value left is that of the last
    // configuration request.
    for (const HttpTest::ReceivedRequest& request : server.Requests())
        if (request.target.rfind("/config", 0) == 0)
            condition = request.Header("If-None-Match");
    EXPECT_EQ(condition.value_or(""), "\"v7\"");
    EXPECT_EQ(s.header.sessionId, 42u);
    // One start marker for session 41 and one for 42; the resume with the same id added none. The
    // quotes make the search match the whole name and not a longer name that contains it.
    EXPECT_EQ(Count(Uploaded(), std::string("\"") + SessionMarkerEvent::StartTypeName + "\""), 2u);
}

TEST_F(AnalyticsSessionTest, RunningTimeIsQueuedFromOneWholeSecond)
{
    AnalyticsSession& s = Start();
    ASSERT_TRUE(ReachPhase(Phase::Running));
    // 999 ms is less than a whole second, so this pause queues nothing. The next one, at 1999 ms,
    // is 1000 ms further on and is reported as a duration of 1.
    s.OnLifecycle(2, 41, 999);
    s.OnLifecycle(3, 41, 999);
    EXPECT_EQ(Count(Uploaded(), RunningTimeEvent::TypeName), 0u);
    s.OnLifecycle(2, 41, 1999);
    s.OnLifecycle(3, 41, 1999);
    const std::string sent = Uploaded();
    EXPECT_EQ(Count(sent, RunningTimeEvent::TypeName), 1u);
    EXPECT_EQ(Count(sent, "\"duration\":1"), 1u) << sent;
}

TEST_F(AnalyticsSessionTest, TheFirstRunOfAnInstallationIsQueuedOnceWithBothVersions)
{
    AnalyticsSession& s = Start();
    ASSERT_TRUE(ReachPhase(Phase::Running));
    EXPECT_TRUE(s.persistentState.installed);
    const std::string sent = Uploaded();
    // Fatal on purpose: if the name were missing, find would return npos and the substr below
    // would throw.
    ASSERT_EQ(Count(sent, VersionInfoEvent::FirstRunTypeName), 1u);
    // The first-run item alone (the device information carries the versions as well).
    const size_t firstRunAt = sent.find(VersionInfoEvent::FirstRunTypeName);
    // The cut ends at the first closing brace, so it works only as long as the item holds no
    // nested object before its version fields.
    const std::string firstRun = sent.substr(firstRunAt, sent.find('}', firstRunAt) - firstRunAt);
    EXPECT_EQ(Count(firstRun, "\"engine_version\":\"7.1\""), 1u) << sent;
    EXPECT_EQ(Count(firstRun, "\"app_version\":\"2.0\""), 1u) << sent;
    // State 0 ends the run and leaves the phase Stopped without any pumping.
    s.OnLifecycle(0, 41, 0);
    EXPECT_EQ(s.Phase(), Phase::Stopped);

    // The next run of the same installation reads the stored record: no first run.
    Finish();
    AnalyticsSession& next = Start(77);
    ASSERT_TRUE(ReachPhase(Phase::Running));
    EXPECT_TRUE(next.persistentState.installed);
    // Covers both runs, since the server keeps its requests: the first-run item still appears once
    // in total, while the start marker now appears twice.
    const std::string both = Uploaded();
    EXPECT_EQ(Count(both, VersionInfoEvent::FirstRunTypeName), 1u) << both;
    EXPECT_EQ(Count(both, std::string("\"") + SessionMarkerEvent::StartTypeName + "\""), 2u) << both;
}

TEST_F(AnalyticsSessionTest, DeviceInformationIsQueuedOnTheFirstRunAndAfterAVersionChangeOnly)
{
    // Searched with the quotes included, so that a field or event whose name merely contains this
    // one is not counted.
    const std::string device = std::string("\"") + DeviceInfoEvent::TypeName + "\"";
    const std::string change = std::string("\"") + VersionInfoEvent::ChangeTypeName + "\"";
    AnalyticsSession& first = Start();
    ASSERT_TRUE(ReachPhase(Phase::Running));
    // Kept from the record of the first run, to compare with the later runs: equal for the same
    // versions, different once the application version changes.
    const uint32_t hash = first.persistentState.deviceInfoHash;
    EXPECT_NE(hash, 0u);
    std::string sent = Uploaded();
    EXPECT_EQ(Count(sent, device), 1u) << sent;
    // The first-run item has to come before the device information it goes with.
    EXPECT_LT(sent.find(VersionInfoEvent::FirstRunTypeName), sent.find(device)) << sent;
    EXPECT_EQ(Count(sent, "\"device_info_hash\":" + std::to_string(hash)), 1u) << sent;
    first.OnLifecycle(0, 41, 0);

    // Same device and versions: none of the three.
    Finish();
    AnalyticsSession& same = Start(42);
    ASSERT_TRUE(ReachPhase(Phase::Running));
    EXPECT_EQ(same.persistentState.deviceInfoHash, hash);
    sent = Uploaded();
    // Still 1 in the cumulative text, so the second run added none of its own.
    EXPECT_EQ(Count(sent, device), 1u) << sent;
    EXPECT_EQ(Count(sent, change), 0u) << sent;
    EXPECT_EQ(Count(sent, VersionInfoEvent::FirstRunTypeName), 1u) << sent;
    same.OnLifecycle(0, 42, 0);

    // Only the application version changed: a version change with only it, then the device.
    Finish();
    // Put together by hand, because Start always uses application version 2.0. The id is new as
    // well, but the stored record is the one the earlier runs left.
    session = std::make_unique<AnalyticsSession>();
    session->environment.engineVersion = "7.1";
    session->environment.appVersion = "2.1";
    session->configAddressOverride = server.Url("/config").c_str();
    session->eventAddressOverride = server.Url("/document").c_str();
    session->Begin(CoreString("app"), CoreString("0123456789abcdef0123456789abcdef"), 0);
    session->OnLifecycle(1, 43, 0);
    ASSERT_TRUE(ReachPhase(Phase::Running));
    EXPECT_NE(session->persistentState.deviceInfoHash, hash);
    EXPECT_STREQ(session->persistentState.lastAppVersion.c_str(), "2.1");
    sent = Uploaded();
    EXPECT_EQ(Count(sent, device), 2u) << sent;
    // Fatal, because the cut below needs the item to be present.
    ASSERT_EQ(Count(sent, change), 1u) << sent;
    const size_t changeAt = sent.find(change);
    const std::string changeItem = sent.substr(changeAt, sent.find('}', changeAt) - changeAt);
    EXPECT_NE(changeItem.find("\"app_version\":\"2.1\""), std::string::npos) << changeItem;
    // A version that did not change is left out of the item altogether, not sent with its old
    // value.
    EXPECT_EQ(changeItem.find("engine_version"), std::string::npos) << changeItem;
    // Searched from the end, because the first device item in the text belongs to the first run;
    // the last one is what this run queued after the change.
    EXPECT_LT(changeAt, sent.rfind(device)) << sent;
}

TEST_F(AnalyticsSessionTest, TheIdentityHashIsSpookyHashOfTheIdentityTextWithBothSeeds)
{
    const DeviceInfoEvent event = DeviceInfoEvent::ConstructIdentity(CoreString("7.1"), CoreString("2.0"));
    // The text puts the application version before the engine version, the reverse of the argument
    // order above. Empty fields keep their separators, hence the two bars at the end. Any change
    // to this layout changes the hash, and every installation would then count as a changed
    // device.
    const std::string text = std::string(event.systemText1.c_str()) + "|2.0|7.1|0|0||";
    // In and out: the two variables pass the seeds in and receive the 128-bit hash. Only the low
    // 32 bits of the first half are kept.
    uint64_t first = 0x12345678;
    uint64_t second = 0x12345678;
    SpookyHash128(text.data(), text.size(), &first, &second);
    EXPECT_EQ(event.identityHash, static_cast<uint32_t>(first));
    EXPECT_TRUE(event.desktopMode.empty()) << "the body is filled only when the identity changed";
}

TEST_F(AnalyticsSessionTest, AReportWithTextAndNoOtherTextIsQueuedAsARawDeviceEvent)
{
    AnalyticsSession& s = Start();
    // Not pumped, so the session is still configuring and queued items can be read from the
    // pending list instead of an upload.
    const size_t before = s.PendingCount();
    // A report without text and one with a second text are both ignored; only text with an empty
    // second text is queued.
    s.OnReport(CoreString(), 3, CoreString());
    s.OnReport(CoreString("crash"), 3, CoreString("other"));
    EXPECT_EQ(s.PendingCount(), before);
    s.OnReport(CoreString("crash"), 3, CoreString());
    ASSERT_EQ(s.PendingCount(), before + 1);
    const std::string text = s.PendingTexts().back().c_str();
    EXPECT_NE(text.find(std::string("\"") + DeviceInfoEvent::TypeName + "\""), std::string::npos) << text;
    // The closing brace is part of the search, so the two raw fields must be the last in the item.
    EXPECT_NE(text.find("\"raw\":\"crash\",\"raw_flag\":true}"), std::string::npos) << text;
    EXPECT_EQ(text.find("device_info_hash"), std::string::npos) << text;
    EXPECT_FALSE(s.RegisterReportSink());
}

TEST_F(AnalyticsSessionTest, TheConfigurationRequestCarriesItsHeadersAndTheTagOnlyOnceStored)
{
    // The largest 64-bit value, 2^64 - 1. It must appear in the header in full as an unsigned
    // number; a signed conversion would print -1.
    AnalyticsSession& s = Start(18446744073709551615ull);
    s.header.userId = "user";
    WebRequestHeaders headers;
    s.ConfigHeaders(headers);
    const char* const* names = AnalyticsSessionName::RequestHeaders;
    // Headers without a value are sent too, as empty text: entries 1 and 5 are present though
    // nothing filled them. Name 10, the condition, is missing until a tag is stored, so the size
    // check also proves its absence.
    const std::vector<std::pair<const char*, const char*>> expected = {
        {names[0], "Linux"},  {names[1], ""},   {names[2], "user"},
        {names[3], "false"},  {names[4], "13"}, {names[5], ""},
        {names[6], "7.1"},    {names[7], "0123456789abcdef0123456789abcdef"},
        {names[8], "app"},    {names[9], "18446744073709551615"}};
    EXPECT_EQ(headers.Size(), expected.size());
    for (const auto& [name, value] : expected) {
        const CoreString* found = headers.Find(CoreString(name));
        ASSERT_NE(found, nullptr) << name;
        EXPECT_STREQ(found->c_str(), value) << name;
    }
    // Written straight into the stored state, in place of a download that would bring it.
    s.persistentState.configTag = "\"v7\"";
    headers.Clear();
    s.ConfigHeaders(headers);
    ASSERT_NE(headers.Find(CoreString(names[10])), nullptr);
    EXPECT_STREQ(headers.Find(CoreString(names[10]))->c_str(), "\"v7\"");
    EXPECT_EQ(std::string(s.ConfigAddress().c_str()), server.Url("/config") + "/app");
}

TEST_F(AnalyticsSessionTest, StoppingTwiceOrFromIdleDoesNothing)
{
    // Begin has not been called on this one, so there is no run to stop: End reports false and the
    // phase stays Idle.
    session = std::make_unique<AnalyticsSession>();
    session->Stop();
    EXPECT_FALSE(session->End());
    EXPECT_EQ(session->Phase(), Phase::Idle);

    AnalyticsSession& s = Start();
    ASSERT_TRUE(ReachPhase(Phase::Running));
    s.Stop();
    EXPECT_EQ(s.Phase(), Phase::Stopped);
    s.Stop();
    EXPECT_EQ(s.Phase(), Phase::Stopped);
    // The stop marker is looked for in the batch files, so the worker has to finish writing first.
    // A second Stop that did anything would leave a second marker here.
    s.Store()->WaitForWorker();
    EXPECT_EQ(Count(StoredBatches(), SessionMarkerEvent::StopTypeName), 1u);
}

}  // namespace
