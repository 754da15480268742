// The exception reporter against a loopback exception server: one post per distinct
// exception and its repetitions at the next flush, the texts' limits, the switch-offs at
// 100 distinct exceptions and 10000 repetitions, what is not collected, posts that could not
// be started, and the manager's reporter across the session announcements.

#include "modules/web/analytics/exception_reporter.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "modules/web/analytics/analytics_classes.h"
#include "modules/web/analytics/analytics_manager.h"
#include "modules/web/analytics/exception_reporter_manager.h"
#include "objects/global_manager_table.h"
#include "objects/native_object.h"
#include "core/startup/global_callbacks.h"
#include "runtime/project_settings.h"
#include "tests/modules/web/http_test_server.h"
#include "tests/modules/web/web_module_test_scope.h"
#include "tests/support/engine_test_libraries.h"
#include "tests/support/engine_test_startup.h"

namespace {

// OnLogMessage takes the log type as a plain integer.
constexpr int32_t Exception = static_cast<int32_t>(LogType::Exception);

class ExceptionReporterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Started());
        server.SetRoute("/errors/projects/p1/exceptions", HttpTest::Route::Text(200, "OK", ""));
        web.Start();
    }
    // Reporters are locals of the tests, so they are gone before the module stops, while the
    // server is still up.
    void TearDown() override { web.Stop(); }

    std::string Address() const { return server.Url("/errors"); }
    // The bodies the server received once it received `count` requests (at most 20 s).
    std::vector<std::string> Bodies(size_t count)
    {
        // Posts run in the background, so their arrival is polled against the system clock. At the
        // time limit the bodies received so far are returned, so callers check the size before
        // they index.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (server.Requests().size() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::vector<std::string> bodies;
        for (const HttpTest::ReceivedRequest& request : server.Requests())
            bodies.push_back(request.body);
        return bodies;
    }
    // Reads one member as text: a string as it is, a number in decimal. Anything that is neither a
    // string nor an unsigned integer breaks GetUint64's precondition. The bracketed texts make a
    // bad body show up in the failure message.
    static std::string Member(const std::string& body, const char* name)
    {
        rapidjson::Document document;
        if (document.Parse(body.c_str()).HasParseError() || !document.IsObject())
            return "<not json>";
        const auto found = document.FindMember(name);
        if (found == document.MemberEnd())
            return "<missing>";
        return found->value.IsString() ? std::string(found->value.GetString())
                                       : std::to_string(found->value.GetUint64());
    }

    // Declared before the web scope, so the server is destroyed after it.
    HttpTest::Server server;
    WebModuleTestScope web;
};

TEST_F(ExceptionReporterTest, OneExceptionIsPostedOnceAndItsRepetitionsAtTheNextFlush)
{
    ExceptionReporter reporter(CoreString(Address().c_str()), CoreString("p1"));
    EXPECT_EQ(std::string(reporter.UploadAddress().c_str()), server.Url("/errors/projects/p1/exceptions"));
    // The first call is posted at once with count 1. The other two only raise the count held in
    // the reporter, so the flush posts a count of 2, not 3.
    for (int i = 0; i < 3; ++i)
        reporter.OnLogMessage("NullReferenceException: x", "at Player.Update ()", Exception);
    std::vector<std::string> bodies = Bodies(1);
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(Member(bodies[0], ExceptionReportName::Count), "1");
    EXPECT_EQ(Member(bodies[0], ExceptionReportName::Message), "NullReferenceException: x");
    EXPECT_EQ(Member(bodies[0], ExceptionReportName::StackTrace), "at Player.Update ()");
    EXPECT_EQ(Member(bodies[0], ExceptionReportName::ProjectId), "p1");
    const HttpTest::ReceivedRequest first = server.Requests()[0];
    EXPECT_EQ(first.method, "POST");
    EXPECT_EQ(first.Header("Content-Type").value_or(""), ExceptionReportName::JsonContentType);

    // Flush returns the number of posts it started, one for each exception that has repetitions
    // waiting.
    EXPECT_EQ(reporter.Flush(), 1);
    bodies = Bodies(2);
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(Member(bodies[1], ExceptionReportName::Count), "2");
    // The flush forgot them: nothing more to post.
    EXPECT_EQ(reporter.PendingCount(), 0u);
    EXPECT_EQ(reporter.Flush(), 0);
    EXPECT_TRUE(reporter.IsActive());
}

TEST_F(ExceptionReporterTest, TextsAreCutToTheirLimitsAndExceptionsEqualWithinThemAreOne)
{
    // The texts are exactly as long as the limits, and the one character added to each below falls
    // past them. The first two calls therefore become equal once cut.
    const std::string message255(255, 'm');
    const std::string stack4096(4096, 's');
    ExceptionReporter reporter(CoreString(Address().c_str()), CoreString("p1"));
    reporter.OnLogMessage((message255 + "a").c_str(), (stack4096 + "x").c_str(), Exception);
    reporter.OnLogMessage((message255 + "b").c_str(), (stack4096 + "y").c_str(), Exception);
    EXPECT_EQ(reporter.PendingCount(), 1u);
    // The same message with another stack is a new exception, because both texts decide whether
    // two are equal.
    reporter.OnLogMessage(message255.c_str(), "other stack", Exception);
    EXPECT_EQ(reporter.PendingCount(), 2u);
    const std::vector<std::string> bodies = Bodies(2);
    ASSERT_EQ(bodies.size(), 2u);
    for (const std::string& body : bodies)
        EXPECT_EQ(Member(body, ExceptionReportName::Message), message255);

    // Built directly, a record keeps up to 65535 characters of stack, so 70000 are cut to that.
    // The shorter limit above comes from the OnLogMessage path.
    const ExceptionRecord record =
        ExceptionRecord::Construct(CoreString("p"), CoreString("short"), CoreString(std::string(70000, 't').c_str()));
    EXPECT_STREQ(record.message.c_str(), "short");
    EXPECT_EQ(record.stackTrace.size(), 65535u);
    EXPECT_EQ(record.count, 1u);
}

TEST_F(ExceptionReporterTest, TheHundredAndFirstDistinctExceptionIsPostedThenTheReporterSwitchesOff)
{
    ExceptionReporter reporter(CoreString(Address().c_str()), CoreString("p1"));
    // The hundred distinct exceptions are posted right away but stay pending, since they are kept
    // to recognise repetitions. The reporter is still active at exactly 100.
    for (int i = 0; i < 100; ++i)
        reporter.OnLogMessage(("error " + std::to_string(i)).c_str(), "", Exception);
    EXPECT_TRUE(reporter.IsActive());
    EXPECT_EQ(reporter.PendingCount(), 100u);
    reporter.OnLogMessage("error 0", "", Exception);  // a repetition counts, but is not new
    // The 101st distinct exception goes over the limit. It is still posted, then the reporter
    // flushes and switches off, which leaves nothing pending.
    reporter.OnLogMessage("error 100", "", Exception);
    EXPECT_FALSE(reporter.IsActive());
    EXPECT_EQ(reporter.PendingCount(), 0u);
    // 101 first posts, then the switch-off's flush with the one repetition.
    const std::vector<std::string> bodies = Bodies(102);
    EXPECT_EQ(bodies.size(), 102u);
    size_t hundredth = 0;
    for (const std::string& body : bodies)
        hundredth += Member(body, ExceptionReportName::Message) == "error 100" ? 1 : 0;
    // Exactly one post for "error 100" shows that the closing flush does not send it again, as it
    // has no repetition.
    EXPECT_EQ(hundredth, 1u);
    // After the switch-off a new exception is ignored, so the pending count stays 0.
    reporter.OnLogMessage("error 101", "", Exception);
    EXPECT_EQ(reporter.PendingCount(), 0u);
}

TEST_F(ExceptionReporterTest, TheTenThousandAndFirstRepetitionSwitchesTheReporterOff)
{
    ExceptionReporter reporter(CoreString(Address().c_str()), CoreString("p1"));
    // The first of the 10001 calls is the post and the other 10000 are repetitions, which is the
    // most the reporter takes.
    for (int i = 0; i < 10001; ++i)
        reporter.OnLogMessage("again", "", Exception);
    EXPECT_TRUE(reporter.IsActive()) << "the first post and 10000 repetitions";
    // This is repetition 10001. It is still counted before the reporter switches off, so the
    // closing flush posts 10001.
    reporter.OnLogMessage("again", "", Exception);
    EXPECT_FALSE(reporter.IsActive());
    const std::vector<std::string> bodies = Bodies(2);
    ASSERT_EQ(bodies.size(), 2u);
    // The first post and the flush can both be under way at once and arrive in either order, so
    // the count may be in either body.
    EXPECT_TRUE(Member(bodies[0], ExceptionReportName::Count) == "10001" ||
                Member(bodies[1], ExceptionReportName::Count) == "10001");
}

TEST_F(ExceptionReporterTest, OtherLogTypesAndAClearedCaptureCollectNothing)
{
    ExceptionReporter reporter(CoreString(Address().c_str()), CoreString("p1"));
    // Only the Exception type is collected. The other types are dropped even with capture on.
    for (const LogType type : {LogType::Error, LogType::Assert, LogType::Warning, LogType::Log})
        reporter.OnLogMessage("message", "stack", static_cast<int32_t>(type));
    // Capture stops collecting without ending the reporter: once it is set again, the same message
    // is taken as a first occurrence and posted.
    reporter.capture = false;
    reporter.OnLogMessage("message", "stack", Exception);
    EXPECT_EQ(reporter.PendingCount(), 0u);
    reporter.capture = true;
    reporter.OnLogMessage("message", "stack", Exception);
    EXPECT_EQ(reporter.PendingCount(), 1u);
    EXPECT_EQ(Bodies(1).size(), 1u);
}

TEST_F(ExceptionReporterTest, ExceptionsLoggedOnSeveralThreadsWhileTheMainThreadFlushesAreEachCountedOnce)
{
    // Four threads log 200 messages each, 800 in all. With i % 5 each thread has five texts, so
    // there are 20 distinct exceptions and neither switch-off limit is reached.
    ExceptionReporter reporter(CoreString(Address().c_str()), CoreString("p1"));
    std::vector<std::thread> loggers;
    for (int thread = 0; thread < 4; ++thread)
        loggers.emplace_back([&reporter, thread] {
            for (int i = 0; i < 200; ++i)
                reporter.OnLogMessage(("thread " + std::to_string(thread) + " error " + std::to_string(i % 5)).c_str(),
                                      "", Exception);
        });
    int32_t flushed = 0;
    for (int i = 0; i < 20; ++i) {
        flushed += reporter.Flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (std::thread& logger : loggers)
        logger.join();
    // Flushes once more after the join, so repetitions logged after the last flush in the loop are
    // posted too.
    flushed += reporter.Flush();
    EXPECT_TRUE(reporter.IsActive()) << "20 distinct exceptions";
    EXPECT_EQ(reporter.PendingCount(), 0u);
    // Each occurrence is counted once: in the post of a first occurrence (count 1) or in a
    // flush (the repetitions since); a flush forgets the entries, so an exception seen again
    // after it is posted as new.
    EXPECT_GT(flushed, 0);
    size_t counted = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The number of posts depends on timing, but the sum of their counts does not. Each pass adds
    // up the whole record again from 0, because Requests returns everything received so far.
    while (counted < 800 && std::chrono::steady_clock::now() < deadline) {
        counted = 0;
        for (const HttpTest::ReceivedRequest& request : server.Requests())
            counted += std::stoul(Member(request.body, ExceptionReportName::Count));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(counted, 800u);
}

TEST(ExceptionReporterPostTest, APostThatCouldNotStartKeepsItsCountForTheNextFlush)
{
    // The test needs the web module to be down at first, so it does without the fixture, whose
    // SetUp starts the module.
    ASSERT_FALSE(WebModule::IsInitialised());
    HttpTest::Server server;
    ASSERT_TRUE(server.Started());
    server.SetRoute("/errors/projects/p1/exceptions", HttpTest::Route::Text(200, "OK", ""));
    ExceptionReporter reporter(CoreString(server.Url("/errors").c_str()), CoreString("p1"));
    // The post cannot start without the module, so the first occurrence stays in the reporter as a
    // count of 1 waiting to be sent.
    reporter.OnLogMessage("before the module", "", Exception);
    EXPECT_EQ(reporter.PendingCount(), 1u);

    WebModuleTestScope web;
    web.Start();
    EXPECT_EQ(reporter.Flush(), 1) << "the first occurrence was never posted";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (server.Requests().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(server.Requests().size(), 1u);
    // The count is 1: the failed attempt neither lost the occurrence nor added another.
    EXPECT_NE(server.Requests()[0].body.find("\"count\":1"), std::string::npos) << server.Requests()[0].body;
    web.Stop();
}

// The manager over engine start-up: project settings (slot 0), the analytics settings (slot
// 22) and the manager itself (slot 23).
class ExceptionReporterManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        EngineTestLibrary analytics;
        analytics.registerClasses = &AnalyticsClasses::Register;
        analytics.registerTransfers = &AnalyticsClasses::RegisterTransfers;
        options.libraries = {SerializeTestLibrary(), RuntimeTestLibrary(), analytics};
        // The start-up goes as far as registering class transfers, which the objects produced next
        // rely on for their types.
        startup.Start(EngineTestStage::ClassTransfers, std::move(options));
        project = Produce<ProjectSettings>();
        settings = Produce<AnalyticsManager>();
        manager = Produce<ExceptionReporterManager>();
        SetGlobalManager(ProjectSettings::Slot, project);
        SetGlobalManager(22, settings);
        SetGlobalManager(ExceptionReporterManager::GlobalManagerSlot, manager);
    }
    // The slots are cleared first, so no lookup finds an object that is being destroyed. The
    // objects then go in reverse order of creation, and the start-up that registered their types
    // stops last.
    void TearDown() override
    {
        SetGlobalManager(ProjectSettings::Slot, nullptr);
        SetGlobalManager(22, nullptr);
        SetGlobalManager(ExceptionReporterManager::GlobalManagerSlot, nullptr);
        for (auto it = produced.rbegin(); it != produced.rend(); ++it)
            NativeObject::Destroy(*it);
        startup.Stop();
    }
    template <class T>
    T* Produce()
    {
        // Each object is noted in produced, which makes TearDown responsible for destroying it.
        // The cast is unchecked, and it holds because the object is made from T's own type record.
        auto* object = static_cast<T*>(ProduceObject(&T::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        produced.push_back(object);
        return object;
    }
    // Sends a session change to the registered callbacks. In this test state 1 starts a session, 0
    // stops it, and 2 leaves an existing reporter in place. The other arguments are the same in
    // every call.
    static void Announce(int32_t state) { GlobalCallbacks::Get().Invoke<GlobalList::AnalyticsSessionChanged>(state, 1u, 0u, 0u, 0u); }

    EngineTestStartup startup;
    std::vector<NativeObject*> produced;
    ProjectSettings* project = nullptr;
    AnalyticsManager* settings = nullptr;
    ExceptionReporterManager* manager = nullptr;
};

TEST_F(ExceptionReporterManagerTest, AStartedSessionMakesAReporterOnlyWithAProjectIdAndEnabledSettings)
{
    struct Case {
        const char* what;
        const char* projectId;
        bool enabled;
        bool made;
    };
    // The case that makes a reporter comes last, because a reporter stays until a stop is
    // announced and would spoil a later case that expects none.
    for (const Case& c : {Case{"empty project id", "", true, false}, Case{"reporting disabled", "p1", false, false},
                          Case{"both", "p1", true, true}}) {
        project->identifierText1 = c.projectId;
        settings->exceptionReporting.enabled = c.enabled ? 1 : 0;
        settings->exceptionReporting.serverAddress = "http://127.0.0.1:9";
        Announce(1);
        EXPECT_EQ(manager->Reporter() != nullptr, c.made) << c.what;
        // GetCapture answers for the current reporter and is false when there is none, so it has
        // to match whether one was made.
        EXPECT_EQ(ExceptionReporter::GetCapture(), c.made) << c.what;
    }
    ExceptionReporter* reporter = manager->Reporter();
    ASSERT_NE(reporter, nullptr);
    // The upload address is the server address followed by /projects/, the project id and
    // /exceptions.
    EXPECT_EQ(std::string(reporter->UploadAddress().c_str()), "http://127.0.0.1:9/projects/p1/exceptions");
    // A second start keeps the reporter; a stop destroys it; the next start makes a new one.
    Announce(1);
    EXPECT_EQ(manager->Reporter(), reporter);
    // Clears capture on the living reporter. State 2 then leaves that reporter in place.
    ExceptionReporter::SetCapture(false);
    EXPECT_FALSE(ExceptionReporter::GetCapture());
    Announce(2);
    EXPECT_NE(manager->Reporter(), nullptr);
    Announce(0);
    EXPECT_EQ(manager->Reporter(), nullptr);
    EXPECT_FALSE(ExceptionReporter::GetCapture());
    ExceptionReporter::SetCapture(true);  // ignored without a reporter
    Announce(1);
    ASSERT_NE(manager->Reporter(), nullptr);
    // The new reporter starts with capture on, so the value cleared on the earlier one is not
    // carried over.
    EXPECT_TRUE(ExceptionReporter::GetCapture());
}

}  // namespace
