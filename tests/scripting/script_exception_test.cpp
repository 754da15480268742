#include "scripting/script_exception.h"

#include <gtest/gtest.h>

#include <string>

#include "files/file_system.h"
#include "platform/script_fake/script_fake_runtime.h"
#include "tests/support/report_capture.h"

namespace {

class ScriptExceptionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fake.Install()); }

    // Runs the raise inside a native call's boundary; answers the pending exception.
    template <void (*Raise)()>
    ScriptExceptionPtr RaiseThroughBoundary()
    {
        ScriptNativeCall<Raise>::Call();
        return fake.TakePendingException();
    }

    ReportCapture reports;
    ScriptFakeRuntime fake;
};

void RaiseLong()
{
    const std::string message(6000, 'x');
    ScriptException::ThrowA("%s", message.c_str());
}
void RaiseNullReference()
{
    ScriptException::ThrowNullReference("missing %d", 3);
}
void RaiseInvalidArgument()
{
    ScriptException::ThrowC("bad %s", "value");
}
void RaiseInvalidOperation()
{
    ScriptException::ThrowD("not now");
}
void RaiseRefused()
{
    ScriptException::ThrowE("no instance");
}
void RaiseNoMessage()
{
    ScriptException::ThrowNullReferenceNoMessage();
}
void RaiseArgumentNull()
{
    ScriptException::ThrowArgumentNull("target");
}
void RaiseIfNull()
{
    ScriptException::ThrowIfNullArgument("set");
    ScriptException::ThrowIfNullArgument(nullptr);
}

}  // namespace

TEST_F(ScriptExceptionTest, EachRaiseMakesItsKindPending)
{
    struct Case {
        ScriptExceptionPtr (ScriptExceptionTest::*raise)();
        const char* className;
        const char* message;
    };
    const Case cases[] = {
        {&ScriptExceptionTest::RaiseThroughBoundary<&RaiseNullReference>, "NullReferenceException", "missing 3"},
        {&ScriptExceptionTest::RaiseThroughBoundary<&RaiseInvalidArgument>, "ArgumentException", "bad value"},
        {&ScriptExceptionTest::RaiseThroughBoundary<&RaiseInvalidOperation>, "InvalidOperationException", "not now"},
        {&ScriptExceptionTest::RaiseThroughBoundary<&RaiseRefused>, "MemberAccessException", "no instance"},
        {&ScriptExceptionTest::RaiseThroughBoundary<&RaiseNoMessage>, "NullReferenceException", ""},
        {&ScriptExceptionTest::RaiseThroughBoundary<&RaiseIfNull>, "NullReferenceException", "A required argument is null"},
        {&ScriptExceptionTest::RaiseThroughBoundary<&RaiseArgumentNull>, "ArgumentNullException", "target"},
    };
    for (const Case& c : cases) {
        ScriptExceptionPtr exception = (this->*c.raise)();
        ASSERT_NE(exception, nullptr) << c.className;
        EXPECT_EQ(fake.ClassNameOf(exception), c.className);
        EXPECT_NE(fake.ExceptionMessage(exception).find(c.message), std::string::npos) << c.className;
    }
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(ScriptExceptionTest, LongMessageIsCutToTheBufferAndStillRaised)
{
    ScriptExceptionPtr exception = RaiseThroughBoundary<&RaiseLong>();
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(fake.ClassNameOf(exception), "IndexOutOfRangeException");
    EXPECT_EQ(fake.ExceptionMessage(exception), std::string(ScriptRaise::MessageCapacity - 1, 'x'));
}

TEST_F(ScriptExceptionTest, LogReportsOneScriptExceptionWithItsContext)
{
    ScriptExceptionPtr exception = fake.NewException("System", "InvalidOperationException", "broken");
    ScriptException::Log(exception, 42, "While starting: ");
    ScriptException::Log(nullptr, 42, nullptr);
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::ScriptException);
    EXPECT_EQ(reports.CountContaining({"While starting: "}), 1u);
}

// ---- stack traces ----

TEST(ScriptStackTraceTest, FindsTheFrameTheLogNames)
{
    struct Case {
        const char* trace;
        const char* file;
        int32_t line;
    };
    const std::string base = "/game/data";
    const Case cases[] = {
        // No frame separator: nothing changes.
        {"  at A.B () <0x0>", "", -1},
        {"", "", -1},
        // A drive letter's colon is not the line's.
        {"  at A.B () in C:\\work\\Game\\Player.cs:17\n", "C:/work/Game/Player.cs", 17},
        // The first frame in the project is taken as it is.
        {"  at A.B () in /game/data/Scripts/Mover.cs:8\n  at C.D () in Other.cs:9\n", "/game/data/Scripts/Mover.cs", 8},
        // Outside the project: the first later relative frame.
        {"  at A.B () in /usr/lib/x.cs:1\n  at C.D () in /opt/y.cs:2\n  at E.F () in Scripts/Z.cs:3\n", "Scripts/Z.cs", 3},
        // All outside: the first frame stays.
        {"  at A.B () in /usr/lib/x.cs:1\n  at C.D () in D:\\y.cs:2\n", "/usr/lib/x.cs", 1},
        // A folder that only begins with the base folder's name is outside it.
        {"  at A.B () in /game/database/x.cs:4\n  at C.D () in q.cs:5\n", "q.cs", 5},
        // Line numbers: blanks and sign, none, too long for 32 bits.
        {"  at A.B () in a.cs: 12", "a.cs", 12},
        {"  at A.B () in a.cs:-3", "a.cs", -3},
        {"  at A.B () in a.cs:x", "a.cs", 0},
        {"  at A.B () in a.cs:99999999999999999999", "a.cs", INT32_MAX},
        // A separator without a colon after it is no frame.
        {"  at A.B () in nowhere", "", -1},
        {" in ", "", -1},
    };
    for (const Case& c : cases) {
        int32_t line = -1;
        std::string file;
        ScriptStackTrace::FindProjectFrameIn(c.trace, base, &line, &file);
        EXPECT_EQ(file, c.file) << c.trace;
        EXPECT_EQ(line, c.line) << c.trace;
    }
}

TEST(ScriptStackTraceTest, ProjectPaths)
{
    struct Case {
        const char* path;
        bool inProject;
    };
    const Case cases[] = {
        {"", true},         {"Scripts/A.cs", true},   {"/game/data", true}, {"/game/data/A.cs", true},
        {"/game/A.cs", false}, {"/", false},          {"C:/game/data/A.cs", false},
        {"/game/datab/A.cs", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScriptStackTrace::IsProjectPath(c.path, "/game/data"), c.inProject) << c.path;
}

TEST(ScriptStackTraceTest, WithoutFileSystemNothingIsRead)
{
    ASSERT_FALSE(FileSystem::IsCreated());
    int32_t line = -1;
    std::string file;
    ScriptStackTrace::FindProjectFrame("  at A.B () in a.cs:3", &line, &file);
    EXPECT_EQ(line, -1);
    EXPECT_EQ(file, "");

    FileSystem::Create();
    FileSystem::SetDataFolder("/game/data");
    ScriptStackTrace::FindProjectFrame("  at A.B () in /x/a.cs:3\n  at C.D () in /game/data/b.cs:4", &line, &file);
    EXPECT_EQ(line, 3);
    EXPECT_EQ(file, "/x/a.cs");
    EXPECT_TRUE(ScriptStackTrace::IsProjectPath("/game/data/b.cs"));
    FileSystem::Destroy();
}
