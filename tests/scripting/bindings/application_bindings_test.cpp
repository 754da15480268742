/*
 * Exercises the script entries for application-wide state: build settings, command line, stack
 * trace styles, crash requests, opening of web addresses, project settings, frame rate, scenes and
 * user authorization. The fixture's two call helpers prepend a script class name to the entry name
 * and pass the arguments on. Much of this state belongs to the whole process, so tests install the
 * managers or values they need and put them back through guards or in TearDown. Requests that end
 * the process run in child processes, and addresses are opened by a small shell script found
 * through PATH.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/log/log.h"
#include "core/log/report.h"
#include "core/startup/command_line.h"
#include "objects/build_configuration.h"
#include "objects/global_manager_table.h"
#include "runtime/async_operation.h"
#include "runtime/background_job_worker.h"
#include "runtime/frame_flags.h"
#include "runtime/project_settings.h"
#include "runtime/scene_manager.h"
#include "runtime/time_manager.h"
#include "runtime/user_authorization.h"
#include "tests/scripting/bindings/binding_fixture.h"

namespace {

class ApplicationBindingsTest : public BindingTest {
protected:
    void TearDown() override
    {
        // Parsing an empty command line drops the options a test has set. Left in place, the crash
        // diagnostics option would change what ForceCrash does in a later test.
        CommandLine::Parse(0, nullptr);
        BindingTest::TearDown();
    }

    // Argument types are deduced from the call, so the caller fixes what the entry receives, as in
    // int32_t(5). The joined name is a temporary that lives until the call has returned.
    template <class Result = void, class... Arguments>
    Result App(const char* entry, Arguments... arguments)
    {
        return Call<Result>((std::string("Engine.Core.Application::") + entry).c_str(), arguments...);
    }
    template <class Result = void, class... Arguments>
    Result Info(const char* entry, Arguments... arguments)
    {
        return Call<Result>((std::string("Engine.Core.ApplicationInfo::") + entry).c_str(), arguments...);
    }
    // The command line of a program started with the arguments.
    static void CommandLineOf(std::initializer_list<const char*> arguments)
    {
        // Static, so the pointer array handed to Parse stays valid after this function returns.
        // The next call overwrites it and parses again. The strings are not copied, and callers
        // pass literals.
        static std::vector<const char*> kept;
        kept.assign({"scripting_tests"});
        kept.insert(kept.end(), arguments.begin(), arguments.end());
        CommandLine::Parse(int32_t(kept.size()), kept.data());
    }
};

// Sets an environment variable for the test's duration; the old value (or its absence) returns.
class ScopedVariable {
public:
    // A null value removes the variable for the duration instead of setting it.
    ScopedVariable(const char* name, const char* value) : name(name)
    {
        // The old text is copied into a string because the pointer from getenv may no longer be
        // valid once the variable is changed.
        const char* old = std::getenv(name);
        hadValue = old != nullptr;
        if (hadValue)
            oldValue = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable()
    {
        if (hadValue)
            setenv(name, oldValue.c_str(), 1);
        else
            unsetenv(name);
    }

private:
    // Not copied, so the name must outlive this object.
    const char* name;
    // Kept apart from oldValue, because a variable that was set to an empty text must come back
    // empty, not be removed.
    bool hadValue = false;
    std::string oldValue;
};

}  // namespace

TEST_F(ApplicationBindingsTest, TheSceneListAndTheBuildFlagsAnswerOnlyForTheLoadedBuildSettings)
{
    auto* build = static_cast<BuildConfiguration*>(
        ProduceObject(&BuildConfiguration::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    build->scenePaths = {"Assets/first.scene", "Assets/second.scene"};
    build->sceneDataNames = {"level0", "level1"};
    build->Flag(1) = 0;
    build->Flag(2) = 1;
    // Flag 2 is already 1 on the object, but the object is not yet in its global slot, so the
    // entry still answers 0.
    EXPECT_EQ(App<int32_t>("GetBuildFlagB"), 0);
    SetGlobalManager(BuildConfiguration::Slot, build);
    EXPECT_EQ(App<int32_t>("GetBuildFlagA"), 0);
    EXPECT_EQ(App<int32_t>("GetBuildFlagB"), 1);
    struct Case {
        int32_t index;
        float progress;
    };
    // With two scenes, 0 and 1 are the valid indices; -1 and 2 lie just outside on either side and
    // answer as not loadable with no progress.
    for (const Case& c : {Case{-1, 0.0f}, Case{0, 1.0f}, Case{1, 1.0f}, Case{2, 0.0f}}) {
        EXPECT_EQ(Info<float>("GetSceneStreamProgress", c.index), c.progress) << c.index;
        EXPECT_EQ(Info<int32_t>("CanLoadSceneByIndex", c.index), c.progress == 1.0f ? 1 : 0) << c.index;
    }
    // The name matches a scene path without its folder and extension: "second" finds
    // Assets/second.scene.
    EXPECT_EQ(Info<int32_t>("CanLoadSceneByName", Text("second")), 1);
    EXPECT_EQ(Info<int32_t>("CanLoadSceneByName", Text("third")), 0);
    NativeObject::Destroy(build);
    // Once the build settings are destroyed, the entries answer as they do when none are loaded,
    // even for index 0 and a name that was found before.
    EXPECT_EQ(Info<float>("GetSceneStreamProgress", int32_t(0)), 0.0f);
    EXPECT_EQ(Info<int32_t>("CanLoadSceneByName", Text("second")), 0);
}

TEST_F(ApplicationBindingsTest, OptionValuesStopAtTheNextOption)
{
    // "-first" is followed by another option and so has no value. "-second" takes "value" only and
    // leaves "more" alone. The single dash after "-third" counts as a value, not as the start of
    // an option.
    CommandLineOf({"-first", "-second", "value", "more", "-third", "-"});
    struct Case {
        const char* option;
        bool present;
        const char* value;
    };
    for (const Case& c : {Case{"first", true, ""}, Case{"second", true, "value"}, Case{"third", true, "-"},
                          Case{"fourth", false, ""}}) {
        // The value is empty both for an option without one and for an absent option; only
        // HasCommandLineOption tells "first" from "fourth".
        EXPECT_EQ(Info<int32_t>("HasCommandLineOption", Text(c.option)), c.present ? 1 : 0) << c.option;
        EXPECT_EQ(TextOf(Info<ScriptStringPtr>("GetCommandLineOptionValue", Text(c.option))), c.value) << c.option;
    }
}

TEST_F(ApplicationBindingsTest, PlatformAnswersAndStackTraceStylesPerKind)
{
    EXPECT_EQ(App<int32_t>("GetDeviceKind"), 0);
    EXPECT_EQ(App<int32_t>("IsDeviceKindThreeOrFive"), 0);
    EXPECT_EQ(App<int32_t>("IsBackgroundWorkPending"), 0);
    {
        // Doubled and trailing slashes are removed from the configured folder.
        ScopedVariable data("XDG_DATA_HOME", "/tmp/home//data/");
        EXPECT_EQ(TextOf(Info<ScriptStringPtr>("GetPlatformFolderA")), "/tmp/home/data");
    }
    {
        // Without XDG_DATA_HOME the folder is built from HOME, whose trailing slash must not
        // produce a double one.
        ScopedVariable data("XDG_DATA_HOME", nullptr);
        ScopedVariable home("HOME", "/home/someone/");
        EXPECT_EQ(TextOf(Info<ScriptStringPtr>("GetPlatformFolderA")), "/home/someone/.local/share");
    }

    // Kind 5 lies past the five kinds the entries accept. Its value is read directly from the log,
    // so that a write slipping through the entry would show.
    const int32_t storedOnly = Log::GetStackTraceStyle(5);
    const int32_t before[5] = {Log::GetStackTraceStyle(0), Log::GetStackTraceStyle(1), Log::GetStackTraceStyle(2),
                               Log::GetStackTraceStyle(3), Log::GetStackTraceStyle(4)};
    App("SetLogStackTraceStyle", int32_t(2), int32_t(StackTraceStyle::Full));
    // Set after kind 2 on purpose for the checks below: kind 2 still reads Full, so the general
    // style does not spread to it, while kind 3 takes the general style.
    App("SetStackTraceStyle", int32_t(StackTraceStyle::ScriptOnly));
    App("SetLogStackTraceStyle", int32_t(5), int32_t(StackTraceStyle::Full));
    EXPECT_EQ(App<int32_t>("GetLogStackTraceStyle", int32_t(2)), int32_t(StackTraceStyle::Full));
    EXPECT_EQ(App<int32_t>("GetLogStackTraceStyle", int32_t(3)), int32_t(StackTraceStyle::ScriptOnly));
    EXPECT_EQ(App<int32_t>("GetStackTraceStyle"), int32_t(StackTraceStyle::ScriptOnly));
    // For a kind out of range the entry answers 0 whatever the log holds, and the write above has
    // left the log's own value unchanged.
    EXPECT_EQ(App<int32_t>("GetLogStackTraceStyle", int32_t(5)), 0);
    EXPECT_EQ(Log::GetStackTraceStyle(5), storedOnly);
    // The styles belong to the process-wide log, so the values saved above go back for later
    // tests.
    for (int32_t kind = 0; kind < 5; ++kind)
        Log::SetStackTraceStyle(kind, before[kind]);
}

TEST_F(ApplicationBindingsTest, WithoutTheDiagnosticsOptionACrashRequestIsOneErrorAndNothingElse)
{
    for (int32_t mode : {0, 1, 2, 3}) {
        // Cleared for each mode, so a count of one means exactly one report for this request.
        reports.Clear();
        App("ForceCrash", mode);
        ASSERT_EQ(reports.Count(), 1u) << mode;
        EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Error);
        EXPECT_NE(reports.Reports()[0].text.find(CommandLineOption::ScriptCrashDiagnostics), std::string::npos);
    }
    CommandLineOf({"-script-crash-diagnostics"});
    reports.Clear();
    // With the option present, mode 1 files an out-of-memory report. The test goes on afterwards
    // only because the report collector of the fixture receives it.
    App("ForceCrash", int32_t(1));
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::OutOfMemory);
    // Mode 7 is unknown and does nothing. The reports are not cleared in between, so the count
    // stays at the one from mode 1.
    App("ForceCrash", int32_t(7));
    EXPECT_EQ(reports.Count(), 1u);
}

TEST_F(ApplicationBindingsTest, WithTheDiagnosticsOptionACrashRequestEndsTheProcess)
{
    // In this style GoogleTest starts the test program anew for each death test instead of
    // continuing in a plain fork. The option is therefore parsed inside the statement, in the
    // child, and the parent's command line stays as it was.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // An access violation, which a sanitizer catches and ends with its own status.
    EXPECT_EXIT(
        {
            CommandLineOf({"-script-crash-diagnostics"});
            App("ForceCrash", int32_t(0));
            std::_Exit(0);
        },
        [](int status) {
            // A child that survives the request reaches _Exit(0), and status 0 satisfies neither
            // branch, so a request that returns fails the test.
            return WIFSIGNALED(status) ? WTERMSIG(status) == SIGSEGV : WIFEXITED(status) && WEXITSTATUS(status) != 0;
        },
        "");
    // Mode 2 must end by abort, so any exit status or other signal is a failure.
    EXPECT_EXIT(
        {
            CommandLineOf({"-script-crash-diagnostics"});
            App("ForceCrash", int32_t(2));
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGABRT), "");
}

TEST_F(ApplicationBindingsTest, OnlyWebAddressesReachTheOpenerAsItsOneArgument)
{
    // The process id in the name keeps test programs running at the same time out of each other's
    // folder.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("opener_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path record = folder / "opened";
    {
        std::ofstream opener(folder / "xdg-open");
        // The script appends its argument count and first argument as one line. An address split
        // at a space would log a count of 2, and one expanded by a shell would log different text.
        opener << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << record.string() << "'\n";
    }
    chmod((folder / "xdg-open").c_str(), 0755);
    // The folder comes first in PATH so that this xdg-open is found before an installed one.
    const std::string path = folder.string() + ":" + (std::getenv("PATH") != nullptr ? std::getenv("PATH") : "");
    ScopedVariable searched("PATH", path.c_str());

    struct Case {
        const char* address;
        bool opened;
    };
    // The prefix is matched in lower case only, so HTTPS is refused. A line feed or the 0x7f
    // character is refused even after a valid prefix, while a space and shell characters are
    // passed on unchanged.
    const Case cases[] = {
        {"https://example.org/a?b=1&c=$(ls)", true},
        {"http://example.org/two words", true},
        {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},
        {"--help", false},
        {"javascript:alert(1)", false},
        {"https://example.org/\nsecond", false},
        {"https://example.org/\x7f", false},
        {"HTTPS://example.org", false},
        {"", false},
    };
    std::string expected;
    for (const Case& c : cases) {
        reports.Clear();
        EXPECT_EQ(Info<int32_t>("OpenAddress", Text(c.address)), c.opened ? 1 : 0) << c.address;
        // A refusal is one report and the result 0; an opened address reports nothing.
        EXPECT_EQ(reports.Count(), c.opened ? 0u : 1u) << c.address;
        if (c.opened)
            expected += std::string("1|") + c.address + "\n";
    }
    EXPECT_EQ(Info<int32_t>("OpenAddress", NullText()), 0);
    // Nothing here waits for the script, so the comparison needs it to have finished, in call
    // order, by the time OpenAddress returns.
    std::ifstream opened(record);
    std::stringstream text;
    text << opened.rdbuf();
    EXPECT_EQ(text.str(), expected);
    std::filesystem::remove_all(folder);
}

// The project's texts and its run-in-background flag read the loaded project settings; before
// they are loaded the texts are empty, the flag false and setting it does nothing. Turning the
// flag on restarts the frame timing, turning it off does not.
TEST_F(ApplicationBindingsTest, ProjectTextsAndTheRunFlagFollowTheLoadedProjectSettings)
{
    EXPECT_EQ(TextOf(Info<ScriptStringPtr>("GetProjectTextB")), "");
    App("SetRunFlag", int32_t(1));
    EXPECT_EQ(App<int32_t>("GetRunFlag"), 0);

    auto* settings = static_cast<ProjectSettings*>(
        ProduceObject(&ProjectSettings::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    ASSERT_NE(settings, nullptr);
    auto* time =
        static_cast<TimeManager*>(ProduceObject(&TimeManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    ASSERT_NE(time, nullptr);
    SetGlobalManager(ProjectSettings::Slot, settings);
    SetGlobalManager(TimeManager::GlobalManagerSlot, time);
    // Empties both slots before destroying the objects, so that no slot refers to a destroyed
    // manager. As a local object it also runs when an assertion leaves the test early.
    struct Guard {
        NativeObject* settings;
        NativeObject* time;
        ~Guard()
        {
            SetGlobalManager(TimeManager::GlobalManagerSlot, nullptr);
            SetGlobalManager(ProjectSettings::Slot, nullptr);
            NativeObject::Destroy(time);
            NativeObject::Destroy(settings);
        }
    } guard{settings, time};
    settings->companyName = "Company";
    settings->productName = "Product";
    settings->settingsText2 = "2.5";
    settings->identifierText1 = "com.company.product";
    // The third text is not assigned above, so its entry must return the default one.
    const struct {
        const char* entry;
        const char* text;
    } texts[] = {{"GetProjectTextA", "Company"},
                 {"GetProjectTextB", "Product"},
                 {"GetProjectTextC", ProjectSettingsFields::DefaultSettingsText1},
                 {"GetProjectTextD", "2.5"},
                 {"GetProjectTextE", "com.company.product"}};
    for (const auto& c : texts)
        EXPECT_EQ(TextOf(Info<ScriptStringPtr>(c.entry)), c.text) << c.entry;

    // A new clock starts on the nominal step; its first frames take that mark away.
    for (int32_t frame = 0; frame < 2 && time->GetState().useNominalDeltaNext != 0; ++frame)
        time->Update();
    // The restart is recognised by this mark going from 0 to 1, so it has to be 0 before the flag
    // is touched.
    ASSERT_EQ(time->GetState().useNominalDeltaNext, 0);
    // Only the argument's low byte counts.
    App("SetRunFlag", int32_t(0x100));
    // 0x100 is not zero as a whole, but its low byte is, so the flag reads as off and the timing
    // is not restarted.
    EXPECT_EQ(App<int32_t>("GetRunFlag"), 0);
    EXPECT_EQ(time->GetState().useNominalDeltaNext, 0);
    App("SetRunFlag", int32_t(1));
    EXPECT_EQ(App<int32_t>("GetRunFlag"), 1);
    EXPECT_EQ(settings->runInBackground, 1);
    EXPECT_EQ(time->GetState().useNominalDeltaNext, 1);
}

// The target frame rate and the background worker's priority: stored and read back; a priority
// outside 0 to 4 changes nothing, and without a worker the priority is the one a worker starts
// with.
TEST_F(ApplicationBindingsTest, TheFrameRateAndTheBackgroundPriorityAreStoredAndReadBack)
{
    // Takes the frame rate when constructed, before the test changes it, and also removes the
    // worker the test creates.
    struct Guard {
        int32_t rate = GetTargetFrameRate();
        ~Guard()
        {
            SetTargetFrameRate(rate);
            DestroyBackgroundJobWorker();
        }
    } guard;
    App("SetGlobalValue", int32_t(45));
    EXPECT_EQ(App<int32_t>("GetGlobalValue"), 45);
    EXPECT_EQ(GetTargetFrameRate(), 45);

    // Has to come before GetBackgroundJobWorker, which brings the worker into being; from then on
    // the entry answers for that worker.
    EXPECT_EQ(App<int32_t>("GetBackgroundPriority"), BackgroundJobWorker::InitialPriority);
    GetBackgroundJobWorker();
    // The accepted values include both limits and end on 3, so 3 is what must remain after 5 and
    // -1 are refused.
    for (const int32_t priority : {4, 0, 3})
        App("SetBackgroundPriority", priority);
    for (const int32_t refused : {5, -1})
        App("SetBackgroundPriority", refused);
    EXPECT_EQ(App<int32_t>("GetBackgroundPriority"), 3);
    EXPECT_EQ(FindBackgroundJobWorker()->GetPriority(), 3);
}

// Keeping objects across scenes: a child warns and stays in its parent's scene; a root, named
// by one of its components, moves into the surviving scene; a null object raises.
TEST_F(ApplicationBindingsTest, OnlyRootObjectsAreKeptAcrossScenes)
{
    SceneManager::Create();
    struct Guard {
        ~Guard() { SceneManager::Destroy(); }
    } guard;
    SceneManager* manager = SceneManager::Get();
    // The new scene becomes the active one, and the entities made next belong to it, as the
    // assertion on the root confirms.
    Scene* scene = manager->CreateEmptySceneAndActivate();
    Entity* root = MakeEntity("Root");
    Entity* child = MakeEntity("Child");
    Parent(child, root);
    ASSERT_EQ(Transform::GetScene(root->GetTransform()), scene);

    Info("KeepAcrossScenes", WrapperOf(child));
    EXPECT_EQ(Raised(), "");
    ASSERT_EQ(reports.Reports().size(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Warning);
    EXPECT_EQ(child->GetTransform()->GetParent(), root->GetTransform());
    EXPECT_EQ(Transform::GetScene(root->GetTransform()), scene);

    Info("KeepAcrossScenes", WrapperOf(root->GetTransform()));
    EXPECT_EQ(Raised(), "");
    // Still the one warning from the child; moving a root adds none.
    EXPECT_EQ(reports.Reports().size(), 1u);
    EXPECT_EQ(Transform::GetScene(root->GetTransform()), &manager->SurvivingScene());
    // The child keeps its parent through the move, so it goes to the surviving scene along with
    // the root.
    EXPECT_EQ(child->GetTransform()->GetParent(), root->GetTransform());

    Info("KeepAcrossScenes", ScriptObjectPtr(nullptr));
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    // The child goes first, while its parent still exists, and both go before the guard destroys
    // the scene manager.
    NativeObject::Destroy(child);
    NativeObject::Destroy(root);
}

// User authorization: a request is pending until answered; a second one meanwhile is one error
// and a completed operation; granted bits answer later requests at once, and a refusal grants
// nothing.
TEST_F(ApplicationBindingsTest, AuthorizationRequestsWaitForTheirAnswer)
{
    // Grants and a pending request are process-wide, so they are reset even when an assertion ends
    // the test early.
    struct Guard {
        ~Guard() { UserAuthorization::Reset(); }
    } guard;
    // Finds the native operation through the pointer field inside the script object, at the offset
    // the class reports. A null object is recorded as a failure and gives null, and the caller's
    // ASSERT_NE then stops the test.
    const auto operationOf = [&](ScriptObjectPtr object) {
        EXPECT_NE(object, nullptr);
        const int32_t offset = ScriptField::Offset(ScriptClass::FieldByName(asyncOperationClass, "nativePointer"));
        return object == nullptr ? nullptr
                                 : static_cast<AsyncOperation*>(
                                       *reinterpret_cast<void**>(reinterpret_cast<char*>(object) + offset));
    };
    // Each operation object is released once, after the last look at its native pointer.
    const auto release = [&](ScriptObjectPtr object) {
        Call<void>("Engine.Core.AsyncOperation::ReleaseOperation", object);
    };

    const ScriptObjectPtr pendingObject = Info<ScriptObjectPtr>("RequestUserAuthorization", int32_t(3));
    AsyncOperation* pending = operationOf(pendingObject);
    ASSERT_NE(pending, nullptr);
    EXPECT_FALSE(pending->IsDone());
    EXPECT_EQ(App<int32_t>("GetRequestedAuthorization"), 3);
    // Bit 1 is part of the pending request for 3, but nothing counts as granted before the answer.
    EXPECT_EQ(App<int32_t>("HasUserAuthorization", int32_t(1)), 0);

    const ScriptObjectPtr secondObject = Info<ScriptObjectPtr>("RequestUserAuthorization", int32_t(4));
    AsyncOperation* second = operationOf(secondObject);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->IsDone());
    ASSERT_EQ(reports.Reports().size(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Error);
    // The refused request for 4 is not merged into the pending one: the requested bits stay 3
    // instead of becoming 7.
    EXPECT_EQ(App<int32_t>("GetRequestedAuthorization"), 3);
    release(secondObject);

    App("CompleteUserAuthorization", int32_t(1), int32_t(0));
    EXPECT_TRUE(pending->IsDone());
    EXPECT_EQ(App<int32_t>("GetRequestedAuthorization"), 0);
    EXPECT_EQ(App<int32_t>("HasUserAuthorization", int32_t(3)), 1);
    // All the bits asked for must be granted: 7 is 3 plus 4, and 4 was never granted, so the
    // answer is 0.
    EXPECT_EQ(App<int32_t>("HasUserAuthorization", int32_t(7)), 0);
    release(pendingObject);

    // Bit 2 is contained in the granted 3, so the operation is complete on return and no request
    // becomes pending.
    const ScriptObjectPtr grantedObject = Info<ScriptObjectPtr>("RequestUserAuthorization", int32_t(2));
    AsyncOperation* granted = operationOf(grantedObject);
    ASSERT_NE(granted, nullptr);
    EXPECT_TRUE(granted->IsDone());
    EXPECT_EQ(App<int32_t>("GetRequestedAuthorization"), 0);
    release(grantedObject);

    const ScriptObjectPtr refusedObject = Info<ScriptObjectPtr>("RequestUserAuthorization", int32_t(8));
    AsyncOperation* refused = operationOf(refusedObject);
    ASSERT_NE(refused, nullptr);
    // The opposite pair of arguments to the grant above: the operation still completes, so a
    // waiting script goes on, but bit 8 stays ungranted.
    App("CompleteUserAuthorization", int32_t(0), int32_t(1));
    EXPECT_TRUE(refused->IsDone());
    EXPECT_EQ(App<int32_t>("HasUserAuthorization", int32_t(8)), 0);
    // The single report is the error from the overlapping request; a refusal is not reported.
    EXPECT_EQ(reports.Reports().size(), 1u);
    release(refusedObject);
}
