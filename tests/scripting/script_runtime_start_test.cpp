/*
 * Starts and shuts down the script runtime against a fake one and checks what the start asks of
 * it, in which order, and what remains after the shut-down. The fixture installs the fake, sends
 * printed log lines into a shared list and registers one binding callback, so a test can compare
 * the fake's call log, the log lines and the callback's run count. The log lines and run count
 * outlive a test, so SetUp resets them. Tests clear the fake's call log just before the step they
 * measure.
 */
#include "scripting/script_runtime_start.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/log/log.h"
#include "core/log/report.h"
#include "core/startup/module_callbacks.h"
#include "platform/script_fake/script_fake_runtime.h"
#include "runtime/runtime_service_slots.h"
#include "scripting/core_binding_registration.h"
#include "scripting/core_script_classes.h"
#include "scripting/native_backed_bindings.h"
#include "scripting/script_coroutine.h"
#include "tests/support/report_capture.h"

namespace {

// The print hook is a plain function with no context argument, so the lines live in a static that
// both the hook and the tests can reach.
std::vector<std::string>& InfoLines()
{
    static std::vector<std::string> lines;
    return lines;
}

bool KeepLine(int32_t, const char* format, va_list arguments)
{
    // vsnprintf cuts a line after 1023 characters, so text beyond that cannot be found by
    // LinesContaining.
    char line[1024];
    std::vsnprintf(line, sizeof(line), format, arguments);
    InfoLines().push_back(line);
    return true;
}

// Counts lines, not occurrences: a line holding the text twice adds one.
size_t LinesContaining(const std::string& text)
{
    size_t count = 0;
    for (const std::string& line : InfoLines())
        count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
}

// Tells whether a start ran the registered callback: 1 after a full start, 0 when the root domain
// fails.
int nativeBindingRuns = 0;

// The tests compare only the addresses of these three functions; none of them is called.
void NativeCallForTests() {}
void FirstCallForTests() {}
int32_t SecondCallForTests() { return 2; }

void RegisterTestBinding()
{
    ++nativeBindingRuns;
    static const NativeCallBinding calls[] = {BindNativeCall<&NativeCallForTests>("Engine.Tests::Native")};
    RegisterNativeCallTable(calls);
}

class ScriptRuntimeStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fake.Install());
        // The static list still holds the previous test's lines, so it is emptied before the hook
        // adds new ones.
        InfoLines().clear();
        Log::SetPrintHook(&KeepLine);
        nativeBindingRuns = 0;
        ModuleCallbacks::Get()->Register<ModuleList::NativeBindingRegistration>(&RegisterTestBinding);
        // The folder is named but not created here; the start and the path check get no real
        // assembly to look at.
        folder = std::filesystem::temp_directory_path().string() + "/start_test_assemblies";
    }
    void TearDown() override
    {
        // Also runs after tests that have shut down already or never started. It comes first,
        // while the fake, a member of the fixture, is still alive to receive the cleanup calls.
        ScriptRuntimeShutdown();
        // The callback list is shared by the whole process, so the callback is taken off before
        // the next SetUp registers it again.
        ModuleCallbacks::Get()->Unregister<ModuleList::NativeBindingRegistration>(&RegisterTestBinding);
        Log::SetPrintHook(nullptr);
    }

    bool Start(std::vector<const char*> folders, int32_t optionCount = 0, const char* const* options = nullptr)
    {
        return ScriptRuntimeStart(folders, "/etc/engine-config", optionCount, options);
    }

    ScriptFakeRuntime fake;
    std::string folder;
};

}  // namespace

TEST_F(ScriptRuntimeStartTest, StartCallsTheRuntimeInOrderAndEndsWithTheNativeCalls)
{
    fake.ClearCalls();
    ASSERT_TRUE(Start({"/usr/lib/runtime", folder.c_str()}));
    using E = ScriptRuntimeEntry;
    std::vector<ScriptRuntimeEntry> expected = {
        E::SetDirectories,    E::SetAssemblySearchPath, E::LoadConfiguration, E::EnableDebugInformation,
        E::SetupQuery,        E::SetupApply,            E::ParseOptions,      E::CreateRootDomain,
        E::CurrentThread,     E::SetMainThread,         E::SetSettingsRecord, E::SetupFinal};
    // The core binding table's calls, then the list's, each registered once.
    expected.insert(expected.end(), fake.InternalCalls().size(), E::RegisterInternalCall);
    // The whole log is compared, so an extra, missing or swapped call fails. The number of
    // registrations is read from the fake after the start: with n internal calls the log must hold
    // 12 + n entries, and a new binding needs no change here.
    EXPECT_EQ(fake.CallLog(), expected);
    EXPECT_TRUE(IsScriptRuntimeStarted());
    EXPECT_EQ(nativeBindingRuns, 1);
    EXPECT_NE(fake.FindInternalCall(ScriptCoroutine::FinaliserCallName), nullptr);
    EXPECT_NE(fake.FindInternalCall(NativeBackedBindings::CurveCreateName), nullptr);
    // This name comes only from RegisterTestBinding's table, so finding it shows that the
    // callback's table reached the runtime.
    EXPECT_EQ(fake.FindInternalCall("Engine.Tests::Native"), ScriptNativeCallAddress<&NativeCallForTests>());

    // Paths keep '/'; the first folder is the runtime's; the search path joins them with ':'.
    EXPECT_EQ(fake.AssemblyFolder(), "/usr/lib/runtime");
    EXPECT_EQ(fake.ConfigurationFolder(), "/etc/engine-config");
    EXPECT_EQ(fake.AssemblySearchPath(), "/usr/lib/runtime:" + folder);
    // With no options given the parser still finds one empty string, although the count passed to
    // it is 0.
    EXPECT_EQ(fake.ParsedOptions(), std::vector<std::string>{""});
    EXPECT_NE(fake.SettingsRecord(), nullptr);
    EXPECT_EQ(LinesContaining("Script assembly folder 0: /usr/lib/runtime"), 1u);
    EXPECT_EQ(LinesContaining("Script assembly folder 1: " + folder), 1u);
    EXPECT_EQ(LinesContaining("Script configuration folder: /etc/engine-config"), 1u);

    fake.ClearCalls();
    ScriptRuntimeShutdown();
    const std::vector<ScriptRuntimeEntry> cleanup = {E::BeforeCleanup1, E::BeforeCleanup2, E::BeforeCleanup3,
                                                     E::BeforeCleanup4, E::RootDomain, E::Cleanup};
    EXPECT_EQ(fake.CallLog(), cleanup);
    EXPECT_FALSE(IsScriptRuntimeStarted());
    EXPECT_TRUE(ScriptAssemblyFolders().empty());
}

TEST_F(ScriptRuntimeStartTest, OptionsReachTheParserAsGiven)
{
    const char* options[] = {"--debug", "--optimize=all"};
    ASSERT_TRUE(Start({folder.c_str()}, 2, options));
    EXPECT_EQ(fake.ParsedOptions(), (std::vector<std::string>{"--debug", "--optimize=all"}));
}

TEST_F(ScriptRuntimeStartTest, NullOptionsReachTheParserAsOneEmptyOptionNeverCountedPastIt)
{
    // Static, because a lambda without captures, the kind that converts to a plain function
    // pointer, can use statics but not locals.
    static int32_t seenCount = 0;
    static decltype(ScriptRuntimeApi::ParseOptions) parse = nullptr;
    ScriptRuntimeApi api = fake.Api();
    // The fake's own entry is kept and called by the replacement, so ParsedOptions still records
    // what arrives.
    parse = api.ParseOptions;
    api.ParseOptions = [](int32_t count, const char* const* options, int32_t zero) {
        seenCount = count;
        parse(count, options, zero);
    };
    // SetUp has already installed the fake's table, so it is taken out before the copy with the
    // counting entry goes in.
    UninstallScriptRuntimeApi();
    ASSERT_TRUE(InstallScriptRuntimeApi(api, ScriptFakeRuntime::Layout()));
    struct Case {
        int32_t given;
        int32_t passed;
    };
    // Null options stand for a single empty string, so the count passed is the smaller of the
    // given one and 1: 3 becomes 1, while 0 and -1 go through unchanged.
    for (const Case each : {Case{0, 0}, Case{1, 1}, Case{3, 1}, Case{-1, -1}}) {
        ASSERT_TRUE(Start({folder.c_str()}, each.given, nullptr));
        EXPECT_EQ(seenCount, each.passed) << each.given;
        if (each.given >= 0) {
            EXPECT_EQ(fake.ParsedOptions(), std::vector<std::string>{""}) << each.given;
        }
        // Each case needs a fresh start; TearDown would shut down only the last one.
        ScriptRuntimeShutdown();
    }
}

TEST_F(ScriptRuntimeStartTest, AFailingRootDomainReturnsFalseAndRegistersNothing)
{
    fake.SetRootDomainFails(true);
    fake.ClearCalls();
    EXPECT_FALSE(Start({folder.c_str()}));
    // Fatal, because back() on an empty log is undefined. The last entry being CreateRootDomain
    // shows that the start went no further.
    ASSERT_FALSE(fake.CallLog().empty());
    EXPECT_EQ(fake.CallLog().back(), ScriptRuntimeEntry::CreateRootDomain);
    EXPECT_TRUE(fake.InternalCalls().empty());
    EXPECT_EQ(nativeBindingRuns, 0);
    EXPECT_FALSE(IsScriptRuntimeStarted());
    EXPECT_TRUE(ScriptAssemblyFolders().empty());
    // Nothing started, so the shut-down asks nothing of the runtime.
    fake.ClearCalls();
    ScriptRuntimeShutdown();
    EXPECT_TRUE(fake.CallLog().empty());
}

TEST_F(ScriptRuntimeStartTest, TheFolderListHoldsAbsoluteFormsAndLeavesOutFolderWithoutOne)
{
    const std::string current = std::filesystem::current_path().string();
    ASSERT_TRUE(Start({folder.c_str(), "relative/x/../assemblies/", ""}));
    const std::span<const CoreString> folders = ScriptAssemblyFolders();
    // Three folders go in and two come out: the empty one is dropped with a log line. In the
    // second, "x/.." cancels out and the trailing slash goes, so from /work it becomes
    // /work/relative/assemblies.
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0], folder.c_str());
    EXPECT_EQ(folders[1], (current + "/relative/assemblies").c_str());
    EXPECT_EQ(LinesContaining("has no absolute form"), 1u);
}

TEST_F(ScriptRuntimeStartTest, ThePathCheckAcceptsOnlyFilesDirectlyInAListedFolder)
{
    const std::string current = std::filesystem::current_path().string();
    ASSERT_TRUE(Start({folder.c_str(), "relative/assemblies", ""}));
    // Every separator is turned round, the leading one included, so this path is accepted only if
    // backslashes count as separators.
    std::string backslashed = folder + "/User.dll";
    for (char& c : backslashed)
        c = c == '/' ? '\\' : c;
    struct Case {
        std::string path;
        int32_t accepted;
    };
    // A path is judged by its folder once dots are resolved: "/./" drops out and still matches,
    // "/../" leads to the parent folder and "/sub/" to a deeper one, and both are refused.
    const Case cases[] = {
        {folder + "/User.dll", 1},
        {backslashed, 1},
        {folder + "/./User.dll", 1},
        {current + "/relative/assemblies/User.dll", 1},
        {"relative/assemblies/User.dll", 1},
        {"/elsewhere/User.dll", 0},
        {"\\elsewhere\\User.dll", 0},
        {folder + "/sub/User.dll", 0},
        {folder + "/../User.dll", 0},
        {folder + "\\..\\User.dll", 0},
        // No folder: its absolute form fails, and no entry is empty to match it.
        {"User.dll", 0},
        {"", 0},
    };
    for (const Case& each : cases) {
        // Cleared for each case, so the one line counted below belongs to this check.
        InfoLines().clear();
        EXPECT_EQ(ScriptPathCheck(each.path.c_str()), each.accepted) << each.path;
        EXPECT_EQ(LinesContaining(each.accepted ? "path accepted" : "path refused"), 1u) << each.path;
    }
    // The runtime asks through the installed hook, never around it.
    ScriptRuntimeShutdown();
    // The same path was accepted above; the shut-down emptied the folder list, so nothing is left
    // to match.
    EXPECT_EQ(ScriptPathCheck((folder + "/User.dll").c_str()), 0);
}

// The record names the runtime's methods: one left over would be called on the next start's
// first load, after the runtime that owned them was gone.
TEST_F(ScriptRuntimeStartTest, AShutDownDropsTheCoreClassRecord)
{
    ASSERT_TRUE(Start({"/usr/lib/runtime", folder.c_str()}));
    CoreScriptClasses::Build();
    // Without this check the null expected after the shut-down would also pass if the record had
    // never been built.
    ASSERT_NE(CoreScriptClasses::Current(), nullptr);
    ScriptRuntimeShutdown();
    EXPECT_EQ(CoreScriptClasses::Current(), nullptr);
}

TEST_F(ScriptRuntimeStartTest, NativeCallTablesRegisterUpToTheirNullName)
{
    // The end mark stands third of four, so the two entries before it are registered and "After"
    // is not. The test needs no start: registration goes straight to the installed fake.
    static const NativeCallBinding calls[] = {BindNativeCall<&FirstCallForTests>("Engine.Tests::First"),
                                              BindNativeCall<&SecondCallForTests>("Engine.Tests::Second"),
                                              NativeCallBinding::EndMark(),
                                              BindNativeCall<&FirstCallForTests>("Engine.Tests::After")};
    fake.ClearCalls();
    EXPECT_EQ(RegisterNativeCallTable(calls), 2u);
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::RegisterInternalCall), 2u);
    EXPECT_EQ(fake.FindInternalCall("Engine.Tests::First"), ScriptNativeCallAddress<&FirstCallForTests>());
    EXPECT_EQ(fake.FindInternalCall("Engine.Tests::Second"), ScriptNativeCallAddress<&SecondCallForTests>());
    EXPECT_EQ(fake.FindInternalCall("Engine.Tests::After"), nullptr);
    EXPECT_EQ(RegisterNativeCallTable({}), 0u);
}

TEST_F(ScriptRuntimeStartTest, TheAbortHandlerWritesItsLine)
{
    // In this style the child process runs the test binary afresh up to the death statement, so
    // the start happens in the child and the parent's runtime stays unstarted. The expected text
    // is searched for in the child's stderr, so a line kept only by the print hook would not
    // match.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Start({folder.c_str()});
            std::abort();
        },
        "The process is aborting");
}

TEST_F(ScriptRuntimeStartTest, TheStartFillsTheRuntimeSlotsAndTheShutDownEmptiesThem)
{
    ASSERT_TRUE(Start({folder.c_str()}));
    RuntimeScriptSlots& slots = GetRuntimeScriptSlots();
    ASSERT_NE(slots.CaptureScriptDomain, nullptr);
    void* domain = slots.CaptureScriptDomain();
    EXPECT_NE(domain, nullptr);

    // The background-job worker's thread: unattached until it attaches, then attached.
    bool attachedInside = false;
    // Both flags begin as the opposite of what is expected, so a worker that never set them would
    // fail the checks.
    bool attachedBefore = true;
    std::thread worker([&] {
        attachedBefore = fake.Api().CurrentThread() != nullptr;
        void* thread = slots.AttachThreadToScriptDomain(domain);
        attachedInside = fake.Api().CurrentThread() != nullptr;
        slots.DetachThreadFromScript(thread);
    });
    // The flags are plain bools written by the worker; the join must come before they are read.
    worker.join();
    EXPECT_FALSE(attachedBefore);
    EXPECT_TRUE(attachedInside);
    // The worker's CurrentThread query before attaching is not counted, so 0 means that no other
    // call came from an unattached thread.
    EXPECT_EQ(fake.UnattachedCalls(), 0u);

    fake.ClearCalls();
    slots.CollectScriptGarbage();
    EXPECT_EQ(fake.CallLog(), (std::vector<ScriptRuntimeEntry>{ScriptRuntimeEntry::OldestGeneration,
                                                                ScriptRuntimeEntry::Collect}));

    ScriptRuntimeShutdown();
    // The reference taken before the shut-down still names the same slots, so these checks see
    // them emptied.
    EXPECT_EQ(slots.CaptureScriptDomain, nullptr);
    EXPECT_EQ(slots.AttachThreadToScriptDomain, nullptr);
    EXPECT_EQ(slots.CollectScriptGarbage, nullptr);
    EXPECT_EQ(slots.InvokeStaticScriptMethod, nullptr);
}

TEST_F(ScriptRuntimeStartTest, StartUpMethodSlotsFindTheClassesOwnMethodsAndLogWhatTheyThrow)
{
    ASSERT_TRUE(Start({folder.c_str()}));
    ScriptImagePtr image = fake.AddImage("User");
    ScriptClassPtr base = fake.AddClass(image, "", "Base", fake.CoreClass("Object"));
    ScriptClassPtr derived = fake.AddClass(image, "", "Derived", base);
    int calls = 0;
    ScriptFakeRuntime* runtime = &fake;
    ScriptFakeMethodDeclaration throwing;
    throwing.isStatic = true;
    // Throws the way the runtime does, by filling the exception argument and returning null. It
    // captures the counter by reference, so the counter must outlive the invocation.
    throwing.body = [&](void*, void**, ScriptObjectPtr* exception) -> ScriptObjectPtr {
        ++calls;
        *exception = runtime->NewException("System", "Exception", "start-up method failed");
        return nullptr;
    };
    ScriptMethodPtr inBase = fake.AddMethod(base, "OnStart", throwing);

    const RuntimeScriptSlots& slots = GetRuntimeScriptSlots();
    // Only the class's own methods: the manager walks the bases itself.
    EXPECT_EQ(slots.FindScriptMethodInClass(derived, "OnStart"), nullptr);
    EXPECT_EQ(slots.ScriptBaseClassOf(derived), base);
    // Together these make the walk for an inherited method: Derived has none, its base is Base,
    // and Base gives the method.
    EXPECT_EQ(slots.FindScriptMethodInClass(base, "OnStart"), inBase);

    ReportCapture reports;
    // The script exception does not reach the caller: the body runs once and the exception ends as
    // one report of the ScriptException mode.
    slots.InvokeStaticScriptMethod(inBase);
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::ScriptException);
}
