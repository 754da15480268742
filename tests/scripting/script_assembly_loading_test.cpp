/*
 * Loads script assemblies from a temporary folder through the script core, with a fake runtime
 * that recognises an image by its file's bytes. Each test writes files, gives the core its list of
 * assembly names and calls LoadAssemblies, then checks the status, the image per list position,
 * and what was reported or printed. Static hooks in LoadLog record reports, lines, notices and
 * cache callbacks, so they must be cleared between loads that are counted separately. The fixture
 * starts the file system, engine and script runtime in that order and destroys the core before the
 * runtime shuts down.
 */
#include "scripting/script_assembly_loading.h"
#include "scripting/behaviour.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/log/log.h"
#include "core/log/report.h"
#include "core/startup/global_callbacks.h"
#include "files/file_system.h"
#include "objects/build_configuration.h"
#include "objects/global_manager_table.h"
#include "objects/native_object.h"
#include "platform/script_fake/script_fake_runtime.h"
#include "scripting/script_api.h"
#include "scripting/script_class_cache.h"
#include "scripting/script_core.h"
#include "runtime/frame_service_slots.h"
#include "runtime/runtime_service_slots.h"
#include "scripting/script_runtime_slots.h"
#include "scripting/script_runtime_start.h"
#include "tests/scripting/scripting_test_library.h"
#include "tests/support/callback_list_snapshot.h"

namespace {

// Reports with their context object, and the informational lines.
struct LoadLog {
    struct Report {
        uint32_t mode;
        int32_t context;
        std::string text;
    };
    // The hooks are plain function pointers with no object behind them, so the record is static
    // and shared by the tests in the process. It has to be cleared before anything is counted.
    static inline std::vector<Report> reports;
    static inline std::vector<std::string> lines;
    static inline std::vector<int32_t> reloadNotices;
    static inline int loadedListRuns = 0;
    static inline int cacheBuilds = 0;
    static inline int cacheDrops = 0;

    static void Keep(const char* text, int32_t, const char*, int32_t, uint32_t mode, int32_t context, uint32_t,
                     uint32_t)
    {
        // A null text is kept as an empty string, since building a std::string from null is
        // undefined.
        reports.push_back(Report{mode, context, text != nullptr ? text : ""});
    }
    static bool Line(int32_t, const char* format, va_list arguments)
    {
        // Longer lines are cut to 2047 characters, and vsnprintf still ends them with a zero.
        char line[2048];
        std::vsnprintf(line, sizeof(line), format, arguments);
        lines.emplace_back(line);
        return true;
    }
    static void Notice(int32_t value) { reloadNotices.push_back(value); }
    static void Loaded() { ++loadedListRuns; }
    static void Build() { ++cacheBuilds; }
    static void Drop() { ++cacheDrops; }

    // The mode must match exactly, while an empty fragment matches any text. Count(mode, "") is
    // therefore the number of reports in that mode.
    static size_t Count(uint32_t mode, const std::string& fragment)
    {
        return size_t(std::count_if(reports.begin(), reports.end(), [&](const Report& report) {
            return report.mode == mode && report.text.find(fragment) != std::string::npos;
        }));
    }
    static size_t Lines(const std::string& fragment)
    {
        return size_t(std::count_if(lines.begin(), lines.end(),
                                    [&](const std::string& line) { return line.find(fragment) != std::string::npos; }));
    }
    static void Clear()
    {
        reports.clear();
        lines.clear();
        reloadNotices.clear();
        loadedListRuns = cacheBuilds = cacheDrops = 0;
    }
};

// These bytes act as the images' identity. A file holding UserBytes loads as the image "User4"
// whatever the file is called, and a file with unknown bytes is not an image.
constexpr const char* CoreBytes = "core assembly image";
constexpr const char* UserBytes = "user assembly image";

class ScriptAssemblyLoadingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fake.Install());
        // mkdtemp replaces the X characters in place, so the template has to be a writable array
        // and holds the real folder name afterwards.
        ASSERT_NE(mkdtemp(folderBuffer), nullptr);
        data = folderBuffer;
        scripts = data + "/" + ScriptAssemblyLoading::AssemblyFolder;
        std::filesystem::create_directory(scripts);
        FileSystem::Create();
        FileSystem::SetDataFolder(data.c_str());
        FileSystem::Get().SetCurrentDirectory(data.c_str());

        EngineTestStartupOptions options;
        options.libraries = {ScriptingTestLibrary()};
        startup.Start(EngineTestStage::ClassTransfers, std::move(options));

        // The images must be known to the fake before a test loads files with their bytes.
        DeclareCoreAssembly();
        userImage = fake.AddImage("User4");
        fake.AddImageData(userImage, UserBytes);

        LoadLog::Clear();
        Log::SetReportHook(&LoadLog::Keep);
        Log::SetPrintHook(&LoadLog::Line);
        Log::SetAssemblyLoadHook(&LoadLog::Notice);
        GlobalCallbacks::Get().Register<GlobalList::AssembliesLoaded>(&LoadLog::Loaded);
        ScriptClassCache::Register(&LoadLog::Build, &LoadLog::Drop);

        const char* folders[] = {"/usr/lib/fake-runtime", scripts.c_str()};
        ASSERT_TRUE(ScriptRuntimeStart(folders, "/etc", 0, nullptr));
        core = static_cast<ScriptCore*>(ProduceObject(&ScriptCore::typeRecord, 0, Label50, CreateMode::Normal));
        ASSERT_NE(core, nullptr);
        // Discards what starting the runtime and producing the core logged, so that a test counts
        // only its own loads.
        LoadLog::Clear();
    }

    void TearDown() override
    {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so the core may still be
        // null. It is destroyed while the script runtime is still up.
        if (core != nullptr)
            NativeObject::DestroyWithoutStore(core);
        ScriptRuntimeShutdown();
        // The callback list outlives the fixture, so a callback left in it would run again in
        // later tests.
        GlobalCallbacks::Get().Unregister<GlobalList::AssembliesLoaded>(&LoadLog::Loaded);
        Log::SetAssemblyLoadHook(nullptr);
        Log::SetPrintHook(nullptr);
        Log::SetReportHook(nullptr);
        startup.Stop();
        FileSystem::Destroy();
        std::filesystem::remove_all(data);
    }

    // The class cache lists are the process's: the test's own cache leaves them with it.
    const CallbackListSnapshot cacheBuildList{ScriptClassCache::BuildList()};
    const CallbackListSnapshot cacheDropList{ScriptClassCache::DropList()};

    // The core assembly's initialisation and data-path methods, as the scripts' support class
    // declares them.
    void DeclareCoreAssembly()
    {
        coreImage = fake.AddImage("EngineCore");
        fake.AddImageData(coreImage, CoreBytes);
        ScriptClassPtr support = fake.AddClass(coreImage, "Engine.Core", "ScriptSupport", fake.CoreClass("Object"));
        ScriptFakeMethodDeclaration initialise;
        initialise.isStatic = true;
        // Counts in the fixture and not in LoadLog, so LoadLog::Clear does not reset it and it
        // adds up over several loads.
        initialise.body = [this](void*, void**, ScriptObjectPtr*) -> ScriptObjectPtr {
            ++initialiseCalls;
            return nullptr;
        };
        fake.AddMethod(support, "Initialise", initialise);
        ScriptFakeMethodDeclaration setDataPath;
        setDataPath.isStatic = true;
        setDataPath.parameters = {ScriptFakeRuntime::TypeOf(fake.CoreClass("String"))};
        setDataPath.body = [this](void*, void** arguments, ScriptObjectPtr*) -> ScriptObjectPtr {
            // A string argument arrives as the object itself, not as a pointer to a value.
            dataPaths.push_back(ScriptString::ToStdString(static_cast<ScriptStringPtr>(arguments[0])));
            return nullptr;
        };
        fake.AddMethod(support, "SetDataPath", setDataPath);
    }

    void Write(const std::string& name, const std::string& bytes)
    {
        // ASSERT leaves only this helper when it fails; the calling test goes on with the failure
        // recorded.
        ASSERT_TRUE(FileSystem::WriteAllBytes(bytes.data(), bytes.size(), (scripts + "/" + name).c_str()));
    }

    // The position of a name here is the position of its image in Images(), so an empty name keeps
    // its place with a null image.
    void Name(std::vector<const char*> names)
    {
        ScriptCore::AssemblyNames list;
        for (const char* name : names)
            list.emplace_back(name);
        core->SetAssemblyNames(std::move(list));
    }

    // Asks the fake runtime and not the core, which shows an assembly that was loaded even if the
    // core kept no image for it.
    bool Loaded(const char* assemblyName) const
    {
        const std::vector<std::string> loaded = fake.LoadedAssemblyNames();
        return std::find(loaded.begin(), loaded.end(), assemblyName) != loaded.end();
    }

    char folderBuffer[64] = "/tmp/assembly_loading_test_XXXXXX";
    std::string data;
    std::string scripts;
    ScriptFakeRuntime fake;
    EngineTestStartup startup;
    ScriptCore* core = nullptr;
    ScriptImagePtr coreImage = nullptr;
    ScriptImagePtr userImage = nullptr;
    int initialiseCalls = 0;
    std::vector<std::string> dataPaths;
};

}  // namespace

TEST_F(ScriptAssemblyLoadingTest, UserAssembliesLoadWhenTheirFileExistsAndAFailingOneIsReported)
{
    Write("EngineCore.dll", CoreBytes);
    // The second name in the list is passed over. Its file exists and holds a loadable image, yet
    // its place stays null and no printed line mentions it.
    Write("Second.dll", CoreBytes);
    Write("u3.dll", "not an image");
    Write("u4.dll", UserBytes);
    Name({"EngineCore.dll", "Second.dll", "u2.dll", "u3.dll", "u4.dll"});

    // One failing user assembly sets the result but does not stop the load: u4, listed after the
    // bad u3, still gets its image.
    EXPECT_EQ(core->LoadAssemblies(), ScriptAssemblyLoading::UserAssemblyFailed);
    ASSERT_EQ(core->Images().size(), 5u);
    EXPECT_EQ(core->Images()[0], coreImage);
    EXPECT_EQ(core->Images()[1], nullptr);
    EXPECT_EQ(core->Images()[2], nullptr);
    EXPECT_EQ(core->Images()[3], nullptr);
    EXPECT_EQ(core->Images()[4], userImage);

    // u2 has no file: neither attempted nor reported. u3 is reported once, naming the script core.
    EXPECT_EQ(LoadLog::Count(ScriptAssemblyLoading::LoadFailedMode, ""), 1u);
    // Matches the folder, the name and the closing quote, so the message must give the path with
    // the folder in front.
    const std::string u3 = std::string(ScriptAssemblyLoading::AssemblyFolder) + "/u3.dll\" failed!";
    ASSERT_EQ(LoadLog::Count(ScriptAssemblyLoading::LoadFailedMode, u3), 1u);
    for (const LoadLog::Report& report : LoadLog::reports) {
        EXPECT_EQ(report.text.find("u2.dll"), std::string::npos) << report.text;
        // The context lets a report be traced to its object, here the script core's instance id.
        if (report.mode == ScriptAssemblyLoading::LoadFailedMode) {
            EXPECT_EQ(report.context, core->GetInstanceId());
        }
    }
    EXPECT_EQ(LoadLog::Lines("u2.dll"), 0u);
    EXPECT_EQ(LoadLog::Lines("Second.dll"), 0u);

    // The steps after loading run once even though u3 failed: the callback list, the notice with
    // the core's id, the cache build, Initialise, and the data path, which is passed with a
    // trailing slash.
    EXPECT_EQ(LoadLog::loadedListRuns, 1);
    EXPECT_EQ(LoadLog::reloadNotices, std::vector<int32_t>{core->GetInstanceId()});
    EXPECT_EQ(LoadLog::cacheBuilds, 1);
    EXPECT_EQ(initialiseCalls, 1);
    EXPECT_EQ(dataPaths, std::vector<std::string>{data + "/"});
    EXPECT_EQ(LoadLog::Lines("Loading the script assemblies"), 1u);
    EXPECT_EQ(LoadLog::Lines("Script assemblies loaded in "), 1u);
}

TEST_F(ScriptAssemblyLoadingTest, EveryFaultOfAUserAssemblyFileIsReportedOnceAndTheOthersLoad)
{
    Write("EngineCore.dll", CoreBytes);
    Write("u4.dll", UserBytes);
    ScriptImagePtr refusedOpen = fake.AddImage("OpenRefused");
    // The last two numbers are the statuses the fake gives for opening and for loading. With 4 and
    // 0 the open fails; with 0 and 5, used below, the open succeeds and the load after it fails.
    fake.AddImageData(refusedOpen, "image whose open fails", 4, 0);
    ScriptImagePtr refusedLoad = fake.AddImage("LoadRefused");
    fake.AddImageData(refusedLoad, "image whose load fails", 0, 5);
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Each case fails at a different stage or for a different reason. The truncated one keeps just
    // "user as", which matches none of the declared images.
    const Case cases[] = {
        {"empty", ""},
        {"not an image", "MZ plain bytes"},
        {"truncated", std::string(UserBytes).substr(0, 7)},
        {"open status", "image whose open fails"},
        {"load status", "image whose load fails"},
    };
    // The same core loads again for each case with bad.dll rewritten, so the log is cleared each
    // time to make "once" mean once per case.
    for (const Case& each : cases) {
        Write("bad.dll", each.bytes);
        Name({"EngineCore.dll", "", "bad.dll", "u4.dll"});
        LoadLog::Clear();
        EXPECT_EQ(core->LoadAssemblies(), ScriptAssemblyLoading::UserAssemblyFailed) << each.what;
        EXPECT_EQ(LoadLog::Count(ScriptAssemblyLoading::LoadFailedMode, "bad.dll"), 1u) << each.what;
        ASSERT_EQ(core->Images().size(), 4u) << each.what;
        EXPECT_EQ(core->Images()[2], nullptr) << each.what;
        EXPECT_EQ(core->Images()[3], userImage) << each.what;
    }
    // An image that opened but failed to load must not be left among the runtime's assemblies.
    EXPECT_FALSE(Loaded("LoadRefused"));
}

TEST_F(ScriptAssemblyLoadingTest, AFileAboveTheReadLimitIsNotReadAndIsReported)
{
    Write("EngineCore.dll", CoreBytes);
    // Sparse: the size is what the limit is about, not the bytes.
    const std::string huge = scripts + "/huge.dll";
    const int descriptor = open(huge.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(descriptor, 0);
    // Extending the file sets its size to one byte over the limit without writing that much data.
    ASSERT_EQ(ftruncate(descriptor, off_t(FileSystem::ReadAllBytesMaxSize) + 1), 0);
    close(descriptor);
    Name({"EngineCore.dll", "", "huge.dll"});
    EXPECT_EQ(core->LoadAssemblies(), ScriptAssemblyLoading::UserAssemblyFailed);
    EXPECT_EQ(LoadLog::Count(ScriptAssemblyLoading::LoadFailedMode, "huge.dll"), 1u);
}

TEST_F(ScriptAssemblyLoadingTest, AnUnreadableCoreLoadsNothingElseAndLeavesTheCachesEmpty)
{
    Write("u4.dll", UserBytes);
    // The first round has no core file and the second has one that is not an image. Both are
    // failures with a report, whereas a missing user assembly is passed over silently.
    for (const bool present : {false, true}) {
        if (present)
            Write("EngineCore.dll", "not an image");
        Name({"EngineCore.dll", "", "u4.dll"});
        LoadLog::Clear();
        EXPECT_EQ(core->LoadAssemblies(), ScriptAssemblyLoading::CoreAssemblyFailed);
        EXPECT_EQ(LoadLog::Count(ScriptAssemblyLoading::LoadFailedMode, "EngineCore.dll"), 1u);
        // u4.dll is present and loadable, so its absence shows that the load stopped at the core.
        EXPECT_FALSE(Loaded("User4"));
        EXPECT_TRUE(core->CommonClasses().IsEmpty());
        EXPECT_TRUE(core->GetNativeTypePairs().empty());
        EXPECT_EQ(initialiseCalls, 0);
        // Nothing after the first pass runs.
        EXPECT_EQ(LoadLog::loadedListRuns, 0);
        EXPECT_EQ(LoadLog::cacheBuilds, 0);
    }
}

TEST_F(ScriptAssemblyLoadingTest, AnAssemblyOutsideTheAssemblyFolderIsRefused)
{
    Write("EngineCore.dll", CoreBytes);
    // The file holds a valid user image, and "../outside.dll" leads to it from the assembly
    // folder. Its place alone is thus the reason for the refusal, not its contents.
    ASSERT_TRUE(FileSystem::WriteAllBytes(UserBytes, std::strlen(UserBytes), (data + "/outside.dll").c_str()));
    Name({"EngineCore.dll", "", "../outside.dll"});
    EXPECT_EQ(core->LoadAssemblies(), ScriptAssemblyLoading::UserAssemblyFailed);
    EXPECT_FALSE(Loaded("User4"));
    EXPECT_EQ(LoadLog::Count(ScriptAssemblyLoading::LoadFailedMode, "outside.dll"), 1u);
    EXPECT_EQ(LoadLog::Lines("path refused"), 1u);
}

TEST_F(ScriptAssemblyLoadingTest, WithoutAssemblyNamesNothingLoads)
{
    // The runtime may already have assemblies of its own, so the list is compared with its earlier
    // state and not with an empty one.
    const std::vector<std::string> before = fake.LoadedAssemblyNames();
    // An empty list counts as success: there was nothing that could fail.
    EXPECT_EQ(core->LoadAssemblies(), ScriptAssemblyLoading::Loaded);
    EXPECT_EQ(fake.LoadedAssemblyNames(), before);
    EXPECT_TRUE(core->Images().empty());
    EXPECT_EQ(LoadLog::Count(ScriptAssemblyLoading::LoadFailedMode, ""), 0u);
    EXPECT_EQ(LoadLog::Count(ReportMode::Error, ""), 0u);
    EXPECT_EQ(initialiseCalls, 0);
}

TEST_F(ScriptAssemblyLoadingTest, ASecondLoadReportsOnceDropsTheWrappersAndRebuilds)
{
    Write("EngineCore.dll", CoreBytes);
    Write("u4.dll", UserBytes);
    Name({"EngineCore.dll", "", "u4.dll"});
    ASSERT_EQ(core->LoadAssemblies(), ScriptAssemblyLoading::Loaded);
    // The baseline for the second load, which must give the same number of reports and one more,
    // the "loaded already" error.
    const size_t firstReports = LoadLog::reports.size();
    EXPECT_EQ(LoadLog::Count(ReportMode::Error, "loaded already"), 0u);

    // Gives the core a wrapper so that its removal by the next load can be seen.
    core->SetScriptWrapper(fake.NewObject(fake.CoreClass("Object")));
    ASSERT_NE(core->GetScriptWrapper(), nullptr);
    LoadLog::Clear();
    EXPECT_EQ(core->LoadAssemblies(), ScriptAssemblyLoading::Loaded);
    EXPECT_EQ(LoadLog::reports.size(), firstReports + 1);
    EXPECT_EQ(LoadLog::Count(ReportMode::Error, "loaded already"), 1u);
    EXPECT_EQ(core->GetScriptWrapper(), nullptr);
    // Counted since the clearing, so the second load dropped the old cache once and built a new
    // one once.
    EXPECT_EQ(LoadLog::cacheDrops, 1);
    EXPECT_EQ(LoadLog::cacheBuilds, 1);
    // Not cleared with the log, so this is the total: one call for each of the two loads.
    EXPECT_EQ(initialiseCalls, 2);
    EXPECT_EQ(core->Images()[0], coreImage);
    EXPECT_EQ(core->Images()[2], userImage);
    // The entry point is the same load.
    EXPECT_EQ(core->LoadEntry(7), ScriptAssemblyLoading::Loaded);
    EXPECT_EQ(initialiseCalls, 3);
}

TEST_F(ScriptAssemblyLoadingTest, ALoadReleasesEveryBehavioursScriptFirst)
{
    Write("EngineCore.dll", CoreBytes);
    Name({"EngineCore.dll"});
    Behaviour* behaviour =
        static_cast<Behaviour*>(ProduceObject(&Behaviour::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    ASSERT_NE(behaviour, nullptr);
    // Even with null arguments this leaves the behaviour with class info, which gives the load
    // something to release.
    behaviour->SetScriptClass(nullptr, nullptr, nullptr);
    ASSERT_NE(behaviour->ClassInfo(), nullptr);
    core->LoadAssemblies();
    // The load takes the class info and the instance away but leaves the behaviour object alive;
    // the test destroys it itself.
    EXPECT_EQ(behaviour->ClassInfo(), nullptr);
    EXPECT_EQ(behaviour->Instance(), nullptr);
    EXPECT_EQ(LoadLog::Count(ReportMode::Error, "alive after"), 1u);
    NativeObject::Destroy(behaviour);
}

TEST_F(ScriptAssemblyLoadingTest, AfterALoadTheSceneFrameAndStartUpSlotsReachTheCoreScripts)
{
    // The scene events and the per-frame method, as the core assembly declares them.
    std::vector<std::string> calls;
    ScriptClassPtr events = fake.AddClass(coreImage, "Engine.Core.Scenes", "SceneEvents", fake.CoreClass("Object"));
    const ScriptTypePtr intType = ScriptFakeRuntime::TypeOf(fake.CoreClass("Int32"));
    // Builds a method that logs its name and its integer arguments. name and count are captured by
    // value because the body runs after record has returned, while calls is shared by reference.
    auto record = [&calls](const char* name, int count) {
        ScriptFakeMethodDeclaration declaration;
        declaration.isStatic = true;
        declaration.body = [&calls, name, count](void*, void** arguments, ScriptObjectPtr*) -> ScriptObjectPtr {
            std::string call = name;
            // Integer arguments arrive as pointers to their values, so each is read through its
            // pointer: -2 and 2 passed to "loaded" give "loaded -2 2".
            for (int index = 0; index < count; ++index)
                call += " " + std::to_string(*static_cast<const int32_t*>(arguments[index]));
            calls.push_back(call);
            return nullptr;
        };
        return declaration;
    };
    ScriptFakeMethodDeclaration changed = record("changed", 2);
    changed.parameters = {intType, intType};
    fake.AddMethod(events, "SendActiveSceneChanged", changed);
    ScriptFakeMethodDeclaration loaded = record("loaded", 2);
    loaded.parameters = {intType, intType};
    fake.AddMethod(events, "SendSceneLoaded", loaded);
    ScriptFakeMethodDeclaration unloaded = record("unloaded", 1);
    unloaded.parameters = {intType};
    fake.AddMethod(events, "SendSceneUnloaded", unloaded);
    ScriptClassPtr support = ScriptImage::FindClass(coreImage, "Engine.Core", "ScriptSupport");
    ScriptFakeMethodDeclaration frame = record("frame", 0);
    ScriptFakeRuntime* runtime = &fake;
    // Replaces the body made by record with one that also throws; the declaration stays static.
    // The log must remain empty later, which shows that the exception is swallowed.
    frame.body = [&calls, runtime](void*, void**, ScriptObjectPtr* exception) -> ScriptObjectPtr {
        calls.push_back("frame");
        // Dropped without a report.
        *exception = runtime->NewException("System", "Exception", "frame");
        return nullptr;
    };
    fake.AddMethod(support, "FrameUpdate", frame);

    // Fetched before the load and used again after it, so the same slots must begin to reach the
    // scripts once the core assembly is there.
    const RuntimeScriptSlots& slots = GetRuntimeScriptSlots();
    // Before the core assembly is loaded the listeners have no methods to call.
    slots.OnSceneLoadedForScripts(-2, 2);
    EXPECT_TRUE(calls.empty());

    Write("EngineCore.dll", CoreBytes);
    Write("u4.dll", UserBytes);
    Name({"EngineCore.dll", "", "u4.dll"});
    ASSERT_NE(core->LoadAssemblies(), ScriptAssemblyLoading::CoreAssemblyFailed);
    // The slots are called in a different order from the declarations, and the log must show the
    // calls in the order made, with their arguments unswapped.
    slots.OnSceneLoadedForScripts(-2, 2);
    slots.OnActiveSceneChangedForScripts(0, -2);
    slots.OnSceneUnloadedForScripts(-4);
    EXPECT_EQ(calls, (std::vector<std::string>{"loaded -2 2", "changed 0 -2", "unloaded -4"}));

    // The per-frame method runs only while the build configuration's per-frame flag is set.
    auto* configuration = static_cast<BuildConfiguration*>(
        ProduceObject(&BuildConfiguration::typeRecord, 0, Label50, CreateMode::Normal));
    // The frame method reads its flag from the build configuration registered here, so this has to
    // come before the first frame call.
    SetGlobalManager(BuildConfiguration::Slot, configuration);
    calls.clear();
    LoadLog::Clear();
    const RuntimeScriptSlots& frames = GetRuntimeScriptSlots();
    frames.InvokeCoreScriptFrameMethod(1);
    // The flag is set in a new configuration, so the first call runs the method. Once it is zero
    // the second does nothing, which leaves a single "frame" in the log.
    configuration->Flag(ScriptSupportFrameMethod::BuildConfigurationFlag) = 0;
    frames.InvokeCoreScriptFrameMethod(1);
    EXPECT_EQ(calls, std::vector<std::string>{"frame"});
    EXPECT_TRUE(LoadLog::reports.empty());
    // Taken out of the manager table before it is destroyed, so the table does not keep a pointer
    // to a dead object.
    SetGlobalManager(BuildConfiguration::Slot, nullptr);
    NativeObject::DestroyWithoutStore(configuration);

    // The start-up methods find classes through the script core's assembly names only.
    EXPECT_EQ(slots.FindScriptClassInAssembly("EngineCore.dll", "Engine.Core.Scenes", "SceneEvents"), events);
    // The class exists in the loaded core image, but this assembly name is not in the core's list,
    // so the search gives null.
    EXPECT_EQ(slots.FindScriptClassInAssembly("Second.dll", "Engine.Core.Scenes", "SceneEvents"), nullptr);
}
