// The session tracker over a test clock and an in-memory preference store: its announcements
// on list 23 as their five words, what it keeps across restarts and preference deletions,
// and the usage ping to a loopback server.

#include "modules/web/analytics/analytics_session_tracker.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/services/preferences.h"
#include "core/services/preferences_cleared_event.h"
#include "core/services/process_service_slots.h"
#include "core/startup/command_line.h"
#include "core/startup/global_callbacks.h"
#include "modules/web/analytics/analytics_clock.h"
#include "modules/web/analytics/analytics_persistent_state.h"
#include "modules/web/analytics/analytics_time.h"
#include "tests/modules/web/http_test_server.h"

namespace {

using Words = std::array<uint32_t, 5>;

// Static members again, since the slots hold plain functions. Tests also read the map directly
// where they must tell an absent key from a stored zero.
struct MemoryPreferences {
    static inline std::map<std::string, std::string> values;
    static bool Write(const char*, const char* key, const char* value)
    {
        values[key] = value;
        return true;
    }
    static void Read(CoreString& out, const char*, const char* key, const char* defaultValue)
    {
        const auto found = values.find(key);
        out = found != values.end() ? found->second.c_str() : (defaultValue != nullptr ? defaultValue : "");
    }
    static int32_t Select() { return 0; }
};

// Time stands still unless a test calls Wait, and each announcement is recorded as it arrives, so
// a test can compare the whole sequence exactly. The tracker is created by the tests and not here,
// so that they can first prepare the stored values it starts from.
class AnalyticsSessionTrackerTest : public ::testing::Test {
protected:
    static inline uint64_t nowMs = 0;
    static inline uint64_t wallSeconds = 0;
    static inline uint64_t counter = 0;
    static inline std::vector<Words> announced;
    static uint64_t Now() { return nowMs; }
    static uint64_t Wall() { return wallSeconds; }
    // Each reading differs from the one before (7919, 15838, 23757), and SetUp restarts the
    // series, so every run of a test sees the same values.
    static uint64_t Counter() { return ++counter * 7919; }
    static void Record(int32_t state, uint32_t idLow, uint32_t idHigh, uint32_t msLow, uint32_t msHigh)
    {
        // The id and the elapsed time are 64-bit values that arrive as low and high halves. They
        // are stored unjoined, so that a wrong split or order shows up in the comparison.
        announced.push_back({static_cast<uint32_t>(state), idLow, idHigh, msLow, msHigh});
    }

    void SetUp() override
    {
        // Both clocks start at the same instant, one in milliseconds and one in seconds.
        nowMs = 1700000000000ull;
        wallSeconds = 1700000000;
        counter = 0;
        announced.clear();
        savedPreferences = GetPreferenceStoreSlots();
        GetPreferenceStoreSlots() = PreferenceStoreSlots{};
        GetPreferenceStoreSlots().Write = &MemoryPreferences::Write;
        GetPreferenceStoreSlots().Read = &MemoryPreferences::Read;
        GetPreferenceStoreSlots().SelectStore = &MemoryPreferences::Select;
        MemoryPreferences::values.clear();
        AnalyticsTime::SetMillisecondClock(&Now);
        AnalyticsTime::SetNanosecondCounter(&Counter);
        AnalyticsClock::SetWallClock(&Wall);
        // Registered before any test makes a tracker, so the first announcement is caught too.
        // TearDown has to remove the same function, or the next test would record each
        // announcement more than once.
        GlobalCallbacks::Get().Register<GlobalList::AnalyticsSessionChanged>(&Record);
    }
    void TearDown() override
    {
        GlobalCallbacks::Get().Unregister<GlobalList::AnalyticsSessionChanged>(&Record);
        // The ping settings are shared by the whole process. Without this reset, later tests would
        // go on with pings allowed and with the address of a server that is gone.
        AnalyticsSessionTracker::Ping() = AnalyticsSessionTracker::PingSettings{};
        AnalyticsClock::SetWallClock(nullptr);
        AnalyticsTime::SetNanosecondCounter(nullptr);
        AnalyticsTime::SetMillisecondClock(nullptr);
        GetPreferenceStoreSlots() = savedPreferences;
    }
    // Gives 0 both for a key that is absent and for one that holds 0; a test that needs the
    // difference has to look into the map.
    static uint64_t Stored(const char* key) { return AnalyticsPrefs::ReadInt64(key, 0); }
    static Words WordsOf(int32_t state, uint64_t id, uint64_t ms)
    {
        // Splits as the announcement does: the id 0x100000002 becomes low word 2 and high word 1.
        return {static_cast<uint32_t>(state), static_cast<uint32_t>(id), static_cast<uint32_t>(id >> 32),
                static_cast<uint32_t>(ms), static_cast<uint32_t>(ms >> 32)};
    }
    static void Wait(uint64_t ms)
    {
        // The seconds clock drops any remainder, so 1500 ms would move it by only 1. The tests
        // wait for whole seconds, which keeps the two clocks together.
        nowMs += ms;
        wallSeconds += ms / 1000;
    }

    PreferenceStoreSlots savedPreferences;
};

constexpr uint64_t Minute = 60000;

TEST_F(AnalyticsSessionTrackerTest, PausesShorterThanHalfAnHourKeepTheSessionAndLongerOnesBeginANewOne)
{
    AnalyticsSessionTracker tracker;
    tracker.SetState(AnalyticsSessionTracker::Started);
    const uint64_t first = tracker.SessionId();
    ASSERT_NE(first, 0u);
    EXPECT_EQ(Stored(AnalyticsTrackerKey::SessionId), first);
    Wait(10000);
    tracker.SetState(AnalyticsSessionTracker::Paused);
    Wait(29 * Minute);
    tracker.SetState(AnalyticsSessionTracker::Resumed);
    EXPECT_EQ(tracker.SessionId(), first);
    // The 29 minutes of pause are not counted: only the 10 s before it are. The next 5 s of
    // running bring the total to 15000.
    EXPECT_EQ(tracker.ElapsedMs(), 10000u);

    Wait(5000);
    tracker.SetState(AnalyticsSessionTracker::Paused);
    EXPECT_EQ(tracker.ElapsedMs(), 15000u);
    // Past the half hour, so the resume makes a new id and starts its elapsed time from 0.
    Wait(31 * Minute);
    tracker.SetState(AnalyticsSessionTracker::Resumed);
    EXPECT_NE(tracker.SessionId(), first);
    EXPECT_EQ(tracker.ElapsedMs(), 0u);
    EXPECT_EQ(Stored(AnalyticsTrackerKey::SessionId), tracker.SessionId()) << "stored at once";
    EXPECT_EQ(Stored(AnalyticsTrackerKey::ElapsedMs), 0u);

    // The new session is announced as a resume (3) carrying an unfamiliar id, not as a start (1).
    // Receivers have to compare ids to notice it.
    const std::vector<Words> expected = {
        WordsOf(1, first, 0), WordsOf(2, first, 10000), WordsOf(3, first, 10000), WordsOf(2, first, 15000),
        WordsOf(3, tracker.SessionId(), 0)};
    EXPECT_EQ(announced, expected);
}

TEST_F(AnalyticsSessionTrackerTest, RequestsThatChangeNothingAnnounceNothing)
{
    AnalyticsSessionTracker tracker;
    // No start has been requested, so the tracker counts as stopped and ignores pause, resume and
    // stop.
    tracker.SetState(AnalyticsSessionTracker::Paused);
    tracker.SetState(AnalyticsSessionTracker::Resumed);
    tracker.OnStop();
    EXPECT_TRUE(announced.empty()) << "stopped: only a start is taken";
    tracker.SetState(AnalyticsSessionTracker::Started);
    tracker.SetState(AnalyticsSessionTracker::Paused);
    tracker.SetState(AnalyticsSessionTracker::Resumed);
    // The repeated resume is dropped: four requests give three announcements.
    tracker.SetState(AnalyticsSessionTracker::Resumed);
    EXPECT_EQ(announced.size(), 3u);
}

TEST_F(AnalyticsSessionTrackerTest, ARestartContinuesTheStoredSessionUnlessItsTimeIsZeroOrItIsOld)
{
    const struct {
        const char* what;
        uint64_t storedElapsed;
        // Signed, because one case puts the last pause in the future.
        int64_t sincePause;
        bool same;
    } cases[] = {
        {"restart within the half hour", 4000, 10 * Minute, true},
        {"clock set back before the last pause", 4000, -60 * int64_t(Minute), true},
        {"stored elapsed time 0", 0, 1 * Minute, false},
        {"restart after the half hour", 4000, 31 * Minute, false},
    };
    for (const auto& item : cases) {
        MemoryPreferences::values.clear();
        // Stored before the tracker of this round exists, as if left by an earlier run of the
        // program.
        AnalyticsPrefs::WriteInt64(AnalyticsTrackerKey::SessionId, 99);
        AnalyticsPrefs::WriteInt64(AnalyticsTrackerKey::ElapsedMs, item.storedElapsed);
        // A negative offset adds: -60 minutes stores a pause one hour ahead of the clock. That
        // counts as recent, so the session goes on.
        AnalyticsPrefs::WriteInt64(AnalyticsTrackerKey::LastPauseMs, nowMs - item.sincePause);
        AnalyticsSessionTracker tracker;
        tracker.SetState(AnalyticsSessionTracker::Started);
        EXPECT_EQ(tracker.SessionId() == 99, item.same) << item.what;
        // A continued session takes up its stored time, 4000 ms here, while a new one begins at 0.
        EXPECT_EQ(tracker.ElapsedMs(), item.same ? item.storedElapsed : 0) << item.what;
        tracker.OnStop();
        EXPECT_EQ(announced.back()[0], 0u) << item.what;
    }
}

TEST_F(AnalyticsSessionTrackerTest, ADeletionOfAllPreferencesKeepsTheTrackersValuesButNotTheZeroOnes)
{
    AnalyticsSessionTracker tracker;
    tracker.SetState(AnalyticsSessionTracker::Started);  // elapsed 0 stored, no pause yet
    Preferences::SetText(AnalyticsTrackerKey::UserText, "tester");
    MemoryPreferences::values["other"] = "gone";
    // Raised by hand on both sides of the clearing: the tracker takes its values at the first and
    // writes them back at the second. The map is empty in between, so whatever it holds afterwards
    // came from the tracker.
    PreferencesClearedEvent::Raise(PreferencesClearedEvent::BeforeDeletion);
    MemoryPreferences::values.clear();
    PreferencesClearedEvent::Raise(PreferencesClearedEvent::AfterDeletion);
    EXPECT_EQ(Stored(AnalyticsTrackerKey::SessionId), tracker.SessionId());
    EXPECT_EQ(MemoryPreferences::values[AnalyticsTrackerKey::UserText], "tester");
    // Counted in the map, because Stored would give 0 for an absent key as well. The elapsed time
    // was stored as 0 before the deletion and is not written back.
    EXPECT_EQ(MemoryPreferences::values.count(AnalyticsTrackerKey::ElapsedMs), 0u);
    EXPECT_EQ(MemoryPreferences::values.count(AnalyticsTrackerKey::LastPauseMs), 0u);
    EXPECT_EQ(MemoryPreferences::values.count("other"), 0u);
}

TEST_F(AnalyticsSessionTrackerTest, AResumeMoreThanHalfAnHourAfterThePauseSendsOnePing)
{
    HttpTest::Server server;
    ASSERT_TRUE(server.Started());
    HttpTest::ClearProxyVariables();
    server.SetRoute("/ping", HttpTest::Route::Text(200, "OK", ""));
    // A precondition of the ping, checked here so that a non-interactive run fails at this point
    // and not later at a missing request.
    ASSERT_TRUE(CommandLine::IsInteractive());
    AnalyticsSessionTracker::Ping().allowed = true;
    AnalyticsSessionTracker::Ping().address = server.Url("/ping").c_str();
    AnalyticsSessionTracker::Ping().systemText = "Linux 6.1";
    AnalyticsSessionTracker tracker;
    // The ampersand separates form fields, so it must be sent as %26; in the same way the space in
    // the system text becomes a plus sign.
    tracker.SetUserText("a&b");
    tracker.SetState(AnalyticsSessionTracker::Started);
    tracker.SetState(AnalyticsSessionTracker::Paused);
    // The limit is exclusive: exactly 1800 s sends nothing, and 1801 s sends the ping.
    Wait(1800 * 1000);
    tracker.SetState(AnalyticsSessionTracker::Resumed);
    EXPECT_EQ(tracker.PingRequest(), nullptr) << "1800 s";
    tracker.SetState(AnalyticsSessionTracker::Paused);
    Wait(1801 * 1000);
    tracker.SetState(AnalyticsSessionTracker::Resumed);
    ASSERT_NE(tracker.PingRequest(), nullptr) << "1801 s";

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Waits on the real clock, because the request runs for real while the test clocks stand
    // still.
    while (server.Requests().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const std::vector<HttpTest::ReceivedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/ping");
    // The body begins with the separator itself: each field, the first included, is preceded by an
    // ampersand.
    EXPECT_EQ(requests[0].body, "&version=1.0.0.0&os=Linux+6.1&extra=a%26b");
    EXPECT_EQ(requests[0].Header("Content-Type").value_or(""), AnalyticsPingName::ContentType);
}

}  // namespace
