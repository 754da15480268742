/*
 * Sends reports through the log and compares what its receivers get: the print hook, the
 * listeners, the LogMessageDispatched callbacks and the report hook. The capture functions append
 * to one shared record, seen, which the tests read after each report. The fixture installs them
 * before a test and takes them out afterwards, because hooks, listeners and styles belong to the
 * process and would leak into the next test. For a single report the callbacks run before the
 * listeners and the report hook after them, which the nested report test relies on.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/log/log.h"
#include "core/services/service_slots.h"
#include "core/startup/global_callbacks.h"
#include "core/threads/thread_identity.h"

namespace {

std::string Format(const char* format, va_list arguments)
{
    // Text beyond 4095 characters is cut by vsnprintf, so the messages compared here must stay
    // shorter.
    char buffer[4096];
    std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    return buffer;
}

// What each receiver saw, in order.
struct Seen {
    std::vector<int32_t> printLevels;
    std::vector<std::string> printed;
    std::vector<LogType> listenerTypes;
    std::vector<std::string> listenerTexts;
    std::vector<std::string> list46Messages;
    std::vector<std::string> list46Traces;
    std::vector<LogType> list46Types;
    std::vector<bool> list46MainThread;
    std::vector<std::string> hookTexts;
    std::vector<std::string> hookFiles;
    std::vector<int32_t> hookLines;
};
// Global because the receivers are plain function pointers and have no context argument through
// which to reach the fixture.
Seen seen;

bool CapturePrint(int32_t level, const char* format, va_list arguments)
{
    seen.printLevels.push_back(level);
    seen.printed.push_back(Format(format, arguments));
    // Answering false keeps the line from being printed, so the test output stays free of it.
    return false;
}
uint8_t CaptureListener(LogType type, const char* format, va_list arguments)
{
    seen.listenerTypes.push_back(type);
    seen.listenerTexts.push_back(Format(format, arguments));
    return 0;
}
void CaptureList46(const char* message, const char* stackTrace, LogType type, bool isMainThread)
{
    seen.list46Messages.push_back(message);
    seen.list46Traces.push_back(stackTrace);
    seen.list46Types.push_back(type);
    seen.list46MainThread.push_back(isMainThread);
}
void CaptureReportHook(const char* fullText, int32_t, const char* file, int32_t line, uint32_t, int32_t, uint32_t,
                       uint32_t)
{
    seen.hookTexts.push_back(fullText);
    seen.hookFiles.push_back(file);
    seen.hookLines.push_back(line);
}
void FakeNativeStackTrace(CoreString& out, int32_t) { out = "frame-a\nframe-b\n"; }

class LogDispatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        seen = Seen{};
        // Makes the thread that runs the test count as the main thread; the isMainThread values
        // expected later depend on it.
        SetMainThreadIdentity(GetCurrentThreadIdentity());
        Log::SetPrintHook(&CapturePrint);
        Log::SetReportHook(&CaptureReportHook);
        Log::AddListener(&CaptureListener);
        GlobalCallbacks::Get().Register<GlobalList::LogMessageDispatched>(&CaptureList46);
    }
    void TearDown() override
    {
        GlobalCallbacks::Get().Unregister<GlobalList::LogMessageDispatched>(&CaptureList46);
        Log::RemoveAllListeners();
        Log::SetPrintHook(nullptr);
        Log::SetReportHook(nullptr);
        Log::SetScriptStackTraceProvider(nullptr);
        SetNativeStackTraceFunction(nullptr);
        // Runs even when a test has stopped at a failed ASSERT, so a changed style does not reach
        // the next test.
        for (int32_t entry = 0; entry < StackTraceStyleEntryCount; ++entry)
            Log::SetStackTraceStyle(entry, savedStyles[entry]);
    }

    // The log's style table is the process's: the tests that set styles leave it as it was.
    std::vector<int32_t> savedStyles = [] {
        // This initializer runs while the fixture object is constructed, before SetUp and the test
        // body. A new object is made for each test, so the values are those in force before that
        // test changed anything.
        std::vector<int32_t> styles;
        for (int32_t entry = 0; entry < StackTraceStyleEntryCount; ++entry)
            styles.push_back(Log::GetStackTraceStyle(entry));
        return styles;
    }();
};

// How a row's printed text is compared: not at all, as message plus traces and file:line, or as
// exactly the message with nothing added.
enum class Printed { Unchecked, LongForm, BareMessage };

// One report and its expected outcome. styleEntry selects the table entry that is set to style
// before reporting; printLevel is the level the print hook should receive.
struct ReportCase {
    const char* name;
    uint32_t mode;
    int32_t styleEntry;  // -1: leave the table as it starts
    StackTraceStyle style;
    LogType type;
    int32_t printLevel;
    Printed printed;
    const char* trace;  // expected stack trace; null: unchecked
};

TEST_F(LogDispatchTest, ModesClassifyPrintAndAttachTraces)
{
    const ReportCase cases[] = {
        {"0x1000 is a warning printed at level 0", 0x1000, -1, StackTraceStyle::None, LogType::Warning, 0,
         Printed::Unchecked, nullptr},
        {"0x20000 is an exception printed at level 0", 0x20000, -1, StackTraceStyle::None, LogType::Exception, 0,
         Printed::Unchecked, nullptr},
        {"0x200 prints long although the warning style is None", 0x200, 2, StackTraceStyle::None, LogType::Warning,
         2, Printed::LongForm, ""},
        {"0x100 prints long although the error style is None", 0x100, 0, StackTraceStyle::None, LogType::Error, 0,
         Printed::LongForm, ""},
        {"4 with style None prints the bare message", 4, 3, StackTraceStyle::None, LogType::Log, 3,
         Printed::BareMessage, ""},
        {"Full style attaches the native trace", 1, 0, StackTraceStyle::Full, LogType::Error, 0, Printed::LongForm,
         "frame-a\nframe-b\n"},
        {"0x40000 on a Full type carries empty traces", 0x40000, 3, StackTraceStyle::Full, LogType::Log, 0,
         Printed::LongForm, ""},
        {"ScriptOnly without a provider: empty traces, long form", 1, 0, StackTraceStyle::ScriptOnly, LogType::Error,
         0, Printed::LongForm, ""},
        {"an unknown style: empty traces, long form", 0x200002, 1, static_cast<StackTraceStyle>(7), LogType::Assert,
         1, Printed::LongForm, ""},
    };
    SetNativeStackTraceFunction(&FakeNativeStackTrace);
    for (const ReportCase& row : cases) {
        SCOPED_TRACE(row.name);
        seen = Seen{};
        // Resets all entries before one is overridden, so a row does not inherit the style set by
        // the row before it. Rows with styleEntry -1 run with ScriptOnly throughout.
        Log::SetAllStackTraceStyles(static_cast<int32_t>(StackTraceStyle::ScriptOnly));
        if (row.styleEntry >= 0)
            Log::SetStackTraceStyle(row.styleEntry, static_cast<int32_t>(row.style));

        Report("something happened", 0, "unit.cpp", 42, row.mode, 0, 0, 0);

        // ASSERT leaves the test when a count is wrong, so the [0] accesses below never touch an
        // empty vector. A count of exactly 1 also proves that a report is delivered once to each
        // receiver.
        ASSERT_EQ(seen.list46Types.size(), 1u);
        ASSERT_EQ(seen.listenerTypes.size(), 1u);
        ASSERT_EQ(seen.printLevels.size(), 1u);
        ASSERT_EQ(seen.hookTexts.size(), 1u);
        EXPECT_EQ(seen.list46Types[0], row.type);
        EXPECT_EQ(seen.listenerTypes[0], row.type);
        EXPECT_EQ(seen.printLevels[0], row.printLevel);
        if (row.printed == Printed::BareMessage) {
            EXPECT_EQ(seen.printed[0], "something happened");
        }
        if (row.printed == Printed::LongForm) {
            // rfind with position 0 can match only at the start, so this is a prefix test; the
            // long form adds more text after the message.
            EXPECT_EQ(seen.printed[0].rfind("something happened", 0), 0u) << seen.printed[0];
            EXPECT_NE(seen.printed[0].find("unit.cpp:42"), std::string::npos) << seen.printed[0];
        }
        if (row.trace != nullptr) {
            EXPECT_EQ(seen.list46Traces[0], row.trace);
            // The report hook gets message, line feed and trace. With an empty trace the text is
            // therefore "something happened\n", ending in the line feed.
            EXPECT_EQ(seen.hookTexts[0], std::string("something happened\n") + row.trace);
            if (row.printed == Printed::LongForm) {
                EXPECT_NE(seen.printed[0].find(std::string("something happened\n") + row.trace), std::string::npos);
            }
        }
    }
}

TEST_F(LogDispatchTest, ListenersReceiveTheMessageAndTheErrorIdWhenThereIsOne)
{
    Report("plain", 0, "", 0, 4, 0, 0, 0);
    // The second argument is the error id. The first report passes 0, which means none, so its
    // listener text must equal the message exactly; here 1234 must appear after the message.
    Report("numbered", 1234, "", 0, 1, 0, 0, 0);
    ASSERT_EQ(seen.listenerTexts.size(), 2u);
    EXPECT_EQ(seen.listenerTexts[0], "plain");
    EXPECT_EQ(seen.listenerTexts[1].rfind("numbered", 0), 0u);
    EXPECT_NE(seen.listenerTexts[1].find("1234"), std::string::npos);
    EXPECT_NE(seen.printed[1].find("1234"), std::string::npos);  // long form names the id too
}

namespace provider {
std::string receivedMessage;
// Stands in for the script runtime. It gives the full and the stripped trace different texts, so
// that the test can tell which receiver was handed which, and it overwrites file and line through
// their references.
void FillTraces(const CoreString& message, CoreString& stackTrace, CoreString& strippedStackTrace, int32_t,
                CoreString& file, int32_t& line, uint32_t, int32_t)
{
    receivedMessage = message.c_str();
    stackTrace = "Script.Full()\n";
    strippedStackTrace = "Script()\n";
    file = "Assets/Script.cs";
    line = 7;
}
}  // namespace provider

TEST_F(LogDispatchTest, ScriptProviderFillsBothTracesAndMayRenameFileAndLine)
{
    Log::SetScriptStackTraceProvider(&provider::FillTraces);
    // Mode 1 is classified as Error, so it is the Error entry of the table that decides how this
    // report gets its trace.
    Log::SetStackTraceStyle(LogType::Error, StackTraceStyle::ScriptOnly);
    Report("script failure", 0, "native.cpp", 99, 1, 0, 0, 0);
    EXPECT_EQ(provider::receivedMessage, "script failure");
    ASSERT_EQ(seen.hookTexts.size(), 1u);
    EXPECT_EQ(seen.hookTexts[0], "script failure\nScript.Full()\n");
    EXPECT_EQ(seen.hookFiles[0], "Assets/Script.cs");
    EXPECT_EQ(seen.hookLines[0], 7);
    EXPECT_EQ(seen.list46Traces[0], "Script.Full()\n");
    // The printed form shows the stripped trace and the replaced location.
    EXPECT_NE(seen.printed[0].find("script failure\nScript()\n"), std::string::npos) << seen.printed[0];
    EXPECT_NE(seen.printed[0].find("Assets/Script.cs:7"), std::string::npos) << seen.printed[0];
}

TEST_F(LogDispatchTest, WriteTakesAReadyRecordWithItsOwnTraces)
{
    SetNativeStackTraceFunction(&FakeNativeStackTrace);
    Log::SetAllStackTraceStyles(static_cast<int32_t>(StackTraceStyle::Full));
    // The record holds the message, the full trace and the stripped trace, then error id, file,
    // line and mode. Mode 0x20104 combines 0x20000, 0x100 and 4, and the expected type is that of
    // 0x20000, Exception.
    const LogRecord record{"exception", "Managed.Trace()\r\n", "Managed()\r\n", 0, "x.cs", 3, 0x20104, 0, 0, 0};
    Log::Write(record);
    ASSERT_EQ(seen.hookTexts.size(), 1u);
    // Only the record's own trace follows the message: no native frames are added although the
    // style is Full and a native function is set. This text also keeps its \r\n, unlike the
    // printed one.
    EXPECT_EQ(seen.hookTexts[0], "exception\nManaged.Trace()\r\n");
    EXPECT_EQ(seen.list46Types[0], LogType::Exception);
    // Windows line breaks in the printed text become plain ones.
    EXPECT_NE(seen.printed[0].find("exception\nManaged()\n"), std::string::npos) << seen.printed[0];
    EXPECT_EQ(seen.printed[0].find('\r'), std::string::npos);
}

namespace reentry {
std::atomic<int> listenerCalls{0};
uint8_t ReportsAgain(LogType, const char*, va_list)
{
    // fetch_add returns the count before the increment, so only the first call reports again. The
    // call caused by the other thread sees 1 and returns, which ends the recursion.
    if (listenerCalls.fetch_add(1) == 0) {
        Report("inner report", 0, "", 0, 1, 0, 0, 0);  // same thread: dropped
        // Another thread is not inside Write: its report goes through.
        std::thread other([] { Report("other thread", 0, "", 0, 1, 0, 0, 0); });
        // Waiting here keeps the outer report inside its listener call while the other one runs to
        // its end. A lock held by the log across listener calls would block that thread and the
        // join would never return. The wait also keeps the two threads from appending to seen at
        // the same time.
        other.join();
    }
    return 0;
}
}  // namespace reentry

TEST_F(LogDispatchTest, ReportFromAListenerIsDroppedOnlyOnItsOwnThread)
{
    reentry::listenerCalls = 0;
    Log::AddListener(&reentry::ReportsAgain);
    Report("outer report", 0, "", 0, 1, 0, 0, 0);
    // One call comes from the outer report and one from the other thread; a third would mean that
    // the inner report was not dropped.
    EXPECT_EQ(reentry::listenerCalls.load(), 2);
    EXPECT_EQ(seen.list46Messages, (std::vector<std::string>{"outer report", "other thread"}));
    EXPECT_EQ(seen.list46MainThread, (std::vector<bool>{true, false}));
    // The other thread's report finished first, inside the outer listener call.
    EXPECT_EQ(seen.hookTexts, (std::vector<std::string>{"other thread\n", "outer report\n"}));

    // The guard is released afterwards: the next report goes through.
    Report("next report", 0, "", 0, 1, 0, 0, 0);
    EXPECT_EQ(seen.hookTexts.back(), "next report\n");
}

TEST_F(LogDispatchTest, StyleTableKeepsSixEntriesAndIgnoresOthers)
{
    Log::SetAllStackTraceStyles(2);
    // Entries 0 to 5 exist. The writes to 6 and -1 must change nothing: entries 0 to 4 keep 2,
    // entry 5 keeps its 0, and reading entry 6 gives 0 rather than the 1 written to it.
    Log::SetStackTraceStyle(5, 0);
    Log::SetStackTraceStyle(6, 1);
    Log::SetStackTraceStyle(-1, 1);
    for (int32_t entry = 0; entry < 5; ++entry)
        EXPECT_EQ(Log::GetStackTraceStyle(entry), 2);
    EXPECT_EQ(Log::GetStackTraceStyle(5), 0);
    EXPECT_EQ(Log::GetStackTraceStyle(6), 0);
}

namespace assembly {
int32_t received = 0;
void Hook(int32_t value) { received = value; }
}  // namespace assembly

TEST_F(LogDispatchTest, AssemblyLoadHookIsCalledOnlyWhenInstalled)
{
    // With no hook installed this call must simply return.
    Log::CallAssemblyLoadHook(3);
    Log::SetAssemblyLoadHook(&assembly::Hook);
    Log::CallAssemblyLoadHook(4);
    EXPECT_EQ(assembly::received, 4);
    // TearDown does not reset this hook, so the test has to do it itself.
    Log::SetAssemblyLoadHook(nullptr);
}

}  // namespace
