/*
 * Exercises the raising, describing and logging of script exceptions, and the search of a stack
 * trace for the source position to report, all on a fake script runtime. Raises run inside a
 * native call's boundary, which turns them into a pending exception that the test then takes from
 * the fake. A second fixture adds the core script classes with a description and a filter method
 * whose texts and failures are set through its fields. The stack trace tests work on plain
 * strings. The file system is global state: the tests that create it destroy it again, and others
 * rely on its absence.
 */
#include "scripting/script_exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "files/file_system.h"
#include "platform/script_fake/script_fake_runtime.h"
#include "tests/scripting/core_classes_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// Works without the core script classes, so it shows what raising and logging do before those are
// loaded.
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

    // Declared before the fake, so it is constructed first and destroyed last, and still captures
    // while the fake is being torn down.
    ReportCapture reports;
    ScriptFakeRuntime fake;
};

// The raise functions take no parameters because each one is passed as a template argument of type
// void (*)(); their message arguments are therefore fixed in their bodies.
void RaiseLong()
{
    // Has to be longer than ScriptRaise::MessageCapacity, or there would be no cut to observe.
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
    // This call is meant to return, so that the null passed to the next one is what raises.
    ScriptException::ThrowIfNullArgument("set");
    ScriptException::ThrowIfNullArgument(nullptr);
}

}  // namespace

TEST_F(ScriptExceptionTest, EachRaiseMakesItsKindPending)
{
    struct Case {
        // Points to an instantiation of the fixture's member template, one for each raise
        // function, which is why the loop calls it through `this`.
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
        // Looks for the text anywhere in the message, so "target" may stand inside a longer
        // sentence. The empty text of the case without a message is found in any string, which
        // leaves the class name as the real check there.
        EXPECT_NE(fake.ExceptionMessage(exception).find(c.message), std::string::npos) << c.className;
    }
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(ScriptExceptionTest, LongMessageIsCutToTheBufferAndStillRaised)
{
    ScriptExceptionPtr exception = RaiseThroughBoundary<&RaiseLong>();
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(fake.ClassNameOf(exception), "IndexOutOfRangeException");
    // One character of the capacity goes to the terminator, so MessageCapacity - 1 characters of
    // the 6000 remain.
    EXPECT_EQ(fake.ExceptionMessage(exception), std::string(ScriptRaise::MessageCapacity - 1, 'x'));
}

TEST_F(ScriptExceptionTest, LogReportsOneScriptExceptionWithItsContext)
{
    ScriptExceptionPtr exception = fake.NewException("System", "InvalidOperationException", "broken");
    ScriptException::Log(exception, 42, "While starting: ");
    // A null exception adds no report, so the count below stays at one.
    ScriptException::Log(nullptr, 42, nullptr);
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::ScriptException);
    EXPECT_EQ(reports.Reports()[0].context, 42);
    EXPECT_EQ(reports.CountContaining({"While starting: "}), 1u);
    // Without the core script classes nothing describes it: no class name stands in.
    EXPECT_EQ(reports.CountContaining({"InvalidOperationException"}), 0u);
}

// ---- over the core script classes ----

namespace {

// These two values are the keys under which Build declares the fake methods; the filter's key is
// also what Build uses to leave that method out.
constexpr int32_t TextFilterWord = 112;
constexpr int32_t DescriptionWord = 114;

// Writes an out parameter: the argument slot holds the address of the caller's object pointer, so
// the value is stored through it and not in the slot.
void SetOut(void** arguments, int index, ScriptObjectPtr value)
{
    *static_cast<ScriptObjectPtr*>(arguments[index]) = value;
}

// The description method answers the texts it is given (null for none) or raises; the filter
// drops the runtime's frames and remembers the mode it was asked for.
class ScriptExceptionCoreTest : public CoreClassesFixture {
protected:
    // Declares both methods as lambdas that capture the fixture and read its fields when they are
    // called. A test can therefore change the texts or the raise flags after building; only adding
    // or leaving out the filter needs another Build.
    void Build(bool withFilter = true)
    {
        std::map<int32_t, ScriptFakeMethodDeclaration> declared;
        declared[DescriptionWord] =
            Static({objectType, stringType, stringType}, [this](void*, void** arguments, ScriptObjectPtr* exception) {
                // A script method raises by filling in the exception slot and returning null. Both
                // out texts stay unwritten on this path.
                if (describeRaises) {
                    *exception = fake.NewException("System", "ArgumentException", "cannot describe");
                    return ScriptObjectPtr{};
                }
                // A null field yields a null string object, not an empty one, so the reader has to
                // cope with both.
                SetOut(arguments, 1, message != nullptr ? fake.NewString(message) : nullptr);
                SetOut(arguments, 2, trace != nullptr ? fake.NewString(trace) : nullptr);
                return ScriptObjectPtr{};
            });
        declared[TextFilterWord] =
            Static({stringType, intType}, [this](void*, void** arguments, ScriptObjectPtr* exception) -> ScriptObjectPtr {
                // The argument is the address of the integer, hence the copy. It is taken before
                // the raise check, so the mode is recorded even when the filter fails.
                std::memcpy(&filterMode, arguments[1], sizeof(filterMode));
                if (filterRaises) {
                    *exception = fake.NewException("System", "ArgumentException", "cannot filter");
                    return nullptr;
                }
                const std::string text = TextArgument(arguments, 0);
                // Everything before the first line break is replaced by the marker and the break
                // itself is kept: the two-line trace becomes "(filtered)", a line break and the
                // Game.Mover.Update frame. The text passed in must contain a line break.
                const size_t firstFrame = text.find('\n');
                return fake.NewString(u"(filtered)" + std::u16string(text.begin() + static_cast<std::ptrdiff_t>(firstFrame),
                                                                     text.end()));
            });
        CoreClassesFixture::Build(std::move(declared), withFilter ? std::set<int32_t>{} : std::set<int32_t>{TextFilterWord});
    }

    const char16_t* message = u"InvalidOperationException: d\u00e9j\u00e0 vu";
    // The first frame names no source file and the second one lies under /game/data, so a correct
    // search has to pass over the first.
    const char16_t* trace = u"  at (wrapper managed-to-native) Game.Native:Call ()\n"
                            u"  at Game.Mover.Update () [0x00001] in /game/data/Scripts/Mover.cs:8\n";
    bool describeRaises = false;
    bool filterRaises = false;
    // Stays -1 until the filter method has been called.
    int32_t filterMode = -1;
};

}  // namespace

TEST_F(ScriptExceptionCoreTest, ExtractInfoDescribesFiltersAndFindsTheProjectFrame)
{
    Build();
    FileSystem::Create();
    // This folder is what decides whether a frame belongs to the project, so it must be set before
    // the exception is described.
    FileSystem::SetDataFolder("/game/data");
    ScriptExceptionPtr exception = fake.NewException("System", "InvalidOperationException", "unused");
    ScriptExceptionInfo info;
    ScriptException::ExtractInfo(exception, info);
    EXPECT_EQ(info.message, "InvalidOperationException: d\xC3\xA9j\xC3\xA0 vu");
    EXPECT_EQ(info.stackTrace, "  at (wrapper managed-to-native) Game.Native:Call ()\n"
                               "  at Game.Mover.Update () [0x00001] in /game/data/Scripts/Mover.cs:8\n");
    EXPECT_EQ(info.filteredStackTrace, "(filtered)\n  at Game.Mover.Update () [0x00001] in /game/data/Scripts/Mover.cs:8\n");
    EXPECT_EQ(filterMode, ScriptException::TraceFilterMode);
    EXPECT_EQ(info.errorId, 0);
    EXPECT_EQ(info.file, "/game/data/Scripts/Mover.cs");
    EXPECT_EQ(info.line, 8);
    EXPECT_EQ(fake.OutstandingCopies(), 0);  // every runtime text released

    // The log record carries the same, with the context and the prefix.
    ScriptException::Log(exception, 7, "In Update: ");
    ASSERT_EQ(reports.Count(), 1u);
    const ReportCapture::Entry& report = reports.Reports()[0];
    EXPECT_EQ(report.mode, ReportMode::ScriptException);
    EXPECT_EQ(report.context, 7);
    EXPECT_EQ(report.file, "/game/data/Scripts/Mover.cs");
    EXPECT_EQ(report.line, 8);
    // rfind with position 0 matches only at the start, so the prefix must come first with the
    // message directly after it.
    EXPECT_EQ(report.text.rfind("In Update: InvalidOperationException: d\xC3\xA9j\xC3\xA0 vu", 0), 0u) << report.text;
    // Left in place, the file system would make the next test find a frame where it expects line
    // -1, and would fail the later test that asserts there is none.
    FileSystem::Destroy();
}

TEST_F(ScriptExceptionCoreTest, ExtractInfoOfMissingTextsFailingFiltersAndFailingDescriptions)
{
    struct Case {
        const char* what;
        bool withFilter;  // the cases without come first: a rebuild adds the filter method
        bool filterRaises;
        bool describeRaises;
        bool noTexts;
        const char* filtered;  // null: the record is left as it was
    };
    const char* raw = "  at (wrapper managed-to-native) Game.Native:Call ()\n"
                      "  at Game.Mover.Update () [0x00001] in /game/data/Scripts/Mover.cs:8\n";
    const Case cases[] = {
        {"no filter method: the raw trace stands", false, false, false, false, raw},
        {"the filter raises: the raw trace stands, silently", true, true, false, false, raw},
        {"null texts: empty texts and no frame", true, false, false, true, ""},
        {"the description raises: one error, the record untouched", true, false, true, false, nullptr},
    };
    bool built = false;
    bool builtWithFilter = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rebuilds only when the presence of the filter changes: once for the first case and once
        // for the second. The remaining cases just set fields.
        if (!built || builtWithFilter != c.withFilter) {
            Build(c.withFilter);
            built = true;
            builtWithFilter = c.withFilter;
        }
        filterRaises = c.filterRaises;
        describeRaises = c.describeRaises;
        message = c.noTexts ? nullptr : u"m";
        trace = c.noTexts ? nullptr : u"  at (wrapper managed-to-native) Game.Native:Call ()\n"
                                      u"  at Game.Mover.Update () [0x00001] in /game/data/Scripts/Mover.cs:8\n";
        ScriptExceptionInfo info;
        // These marker values tell an untouched record from a rewritten one: a failed description
        // must leave "before" and 99, while a successful one replaces them, the line becoming -1
        // when no frame is looked up.
        info.message = "before";
        info.line = 99;
        ScriptException::ExtractInfo(fake.NewException("System", "InvalidOperationException", "x"), info);
        if (c.filtered == nullptr) {
            EXPECT_EQ(info.message, "before");
            EXPECT_EQ(info.line, 99);
            // The ArgumentException named here is the one raised by the description method, not
            // the InvalidOperationException that was to be described.
            EXPECT_EQ(reports.CountContaining({"cannot be described", "ArgumentException"}), 1u);
            EXPECT_EQ(reports.Count(), 1u);
        } else {
            EXPECT_EQ(info.message, c.noTexts ? "" : "m");
            EXPECT_EQ(info.stackTrace, c.noTexts ? "" : raw);
            EXPECT_EQ(info.filteredStackTrace, c.filtered);
            EXPECT_EQ(info.line, -1);  // no file system: no frame is looked up
            EXPECT_EQ(info.file, "");
            EXPECT_EQ(reports.Count(), 0u);
        }
        EXPECT_EQ(fake.OutstandingCopies(), 0);
        // The counts above are for a single case, so the reports must not carry over into the next
        // one.
        reports.Clear();
    }
}

namespace {

void RaiseViaCore()
{
    ScriptException::ThrowViaCore("repeat rate %d is below %s", 0, "the minimum");
}

}  // namespace

TEST_F(ScriptExceptionCoreTest, ThrowViaCoreRaisesTheEngineExceptionOrInvalidOperationBeforeTheCoreLoads)
{
    // Has to run before Build: with the core classes not yet loaded, the raise falls back to
    // InvalidOperationException. The same function is called again after Build and then gives the
    // engine's own class, with the same formatted message.
    ScriptNativeCall<&RaiseViaCore>::Call();
    ScriptExceptionPtr early = fake.TakePendingException();
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(fake.ClassNameOf(early), "InvalidOperationException");
    EXPECT_EQ(fake.ExceptionMessage(early), "repeat rate 0 is below the minimum");

    Build();
    ScriptNativeCall<&RaiseViaCore>::Call();
    ScriptExceptionPtr engine = fake.TakePendingException();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(fake.ClassNameOf(engine), "EngineException");
    // Compares the class object itself, which a different class with the same name would not
    // satisfy.
    EXPECT_EQ(ScriptObject::Class(engine), CoreScriptClasses::Current()->EngineException());
    EXPECT_EQ(fake.ExceptionMessage(engine), "repeat rate 0 is below the minimum");
    EXPECT_EQ(reports.Count(), 0u);
}

// ---- stack traces ----

TEST(ScriptStackTraceTest, FindsTheFrameTheLogNames)
{
    struct Case {
        const char* trace;
        const char* file;
        int32_t line;
    };
    // The base folder is passed in directly, so these cases need no file system.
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
        // The rows that expect -1 and an empty file rely on these start values: when no frame is
        // found, both outputs are left alone.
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
    // Empty and relative paths count as part of the project, and so does the base folder itself.
    // An absolute path must continue with a slash after the base: "/game/datab/A.cs" shares all
    // ten characters of "/game/data" but goes on with "b". A drive letter makes a path absolute,
    // so "C:/game/data/A.cs" is outside.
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
    // Depends on earlier tests having destroyed the file system they created.
    ASSERT_FALSE(FileSystem::IsCreated());
    int32_t line = -1;
    std::string file;
    ScriptStackTrace::FindProjectFrame("  at A.B () in a.cs:3", &line, &file);
    // The frame "a.cs:3" could be read, yet without a file system there is no data folder to judge
    // it by, so both outputs keep their start values.
    EXPECT_EQ(line, -1);
    EXPECT_EQ(file, "");

    FileSystem::Create();
    FileSystem::SetDataFolder("/game/data");
    ScriptStackTrace::FindProjectFrame("  at A.B () in /x/a.cs:3\n  at C.D () in /game/data/b.cs:4", &line, &file);
    EXPECT_EQ(line, 3);
    EXPECT_EQ(file, "/x/a.cs");
    // Called without a base folder, the check uses the data folder set above.
    EXPECT_TRUE(ScriptStackTrace::IsProjectPath("/game/data/b.cs"));
    FileSystem::Destroy();
}
