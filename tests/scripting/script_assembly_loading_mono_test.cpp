// Assembly loading on the installed Mono runtime: the runtime started as the player starts it,
// then the tree's core assembly and a small user assembly loaded by the script core. Mono starts
// once per process: every case runs in its own process (gtest_discover_tests).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "files/file_system.h"
#include "objects/native_object.h"
#include "platform/mono/mono_script_runtime.h"
#include "scripting/script_api.h"
#include "scripting/script_assembly_loading.h"
#include "scripting/script_core.h"
#include "scripting/script_invocation.h"
#include "scripting/script_runtime_start.h"
#include "tests/platform/mono/mono_test_runtime.h"
#include "tests/scripting/scripting_test_library.h"
#include "tests/support/fresh_process.h"
#include "tests/support/report_capture.h"

namespace {

const std::string ScriptDir = ENGINE_TEST_SCRIPT_DIR;
constexpr const char* UserAssembly = "EngineTestUser.dll";

// The value of a parameterless static property getter of ScriptSupport.
ScriptObjectPtr SupportProperty(const char* getter)
{
    ScriptInvocation invocation(ScriptCore::FindMethod(ScriptCore::CoreAssemblyName, "Engine.Core", "ScriptSupport",
                                                       getter));
    ScriptObjectPtr exception = nullptr;
    return invocation.Invoke(&exception);
}

}  // namespace

TEST(ScriptAssemblyLoadingMonoTest, TheCoreAndAUserAssemblyLoadOnTheInstalledRuntime)
{
    // Mono starts once per process, and this executable runs whole in one.
    InAFreshProcess([] {
        const std::string data = MakeScriptDataFolder(ScriptDir, {"EngineCore.dll", "EngineCore.dll.mdb", UserAssembly});
        ASSERT_FALSE(data.empty());
        const std::string scripts = data + "/" + ScriptAssemblyLoading::AssemblyFolder;

        FileSystem::Create();
        FileSystem::SetDataFolder(data.c_str());
        FileSystem::Get().SetCurrentDirectory(data.c_str());
        EngineTestStartup startup;
        EngineTestStartupOptions options;
        options.libraries = {ScriptingTestLibrary()};
        startup.Start(EngineTestStage::ClassTransfers, std::move(options));

        ASSERT_TRUE(MonoScriptRuntimeInstall());
        const char* folders[] = {"/usr/lib", scripts.c_str()};
        // As the player starts it: no ahead-of-time images, which the engine never ships and which
        // the runtime would otherwise probe for through the native library hooks.
        const char* runtimeOptions[] = {"-O=-aot"};
        ASSERT_TRUE(ScriptRuntimeStart(folders, "/etc", 1, runtimeOptions));
        auto* core = static_cast<ScriptCore*>(ProduceObject(&ScriptCore::typeRecord, 0, Label50, CreateMode::Normal));
        ASSERT_NE(core, nullptr);
        ScriptCore::AssemblyNames names;
        for (const char* name : {ScriptCore::CoreAssemblyName, "", UserAssembly})
            names.emplace_back(name);
        core->SetAssemblyNames(std::move(names));

        {
            ReportCapture reports;
            EXPECT_EQ(core->LoadAssemblies(), ScriptAssemblyLoading::Loaded);
            for (const ReportCapture::Entry& report : reports.Reports())
                ADD_FAILURE() << report.text;
        }
        ASSERT_EQ(core->Images().size(), 3u);
        EXPECT_NE(core->Images()[0], nullptr);
        EXPECT_EQ(core->Images()[1], nullptr);
        EXPECT_NE(core->Images()[2], nullptr);
        EXPECT_NE(ScriptCore::FindClass(UserAssembly, "EngineTests", "Circle"), nullptr);

        // The core assembly's initialisation ran, and the scripts were told the data folder.
        ScriptObjectPtr initialised = SupportProperty("get_IsInitialised");
        ASSERT_NE(initialised, nullptr);
        EXPECT_TRUE(*static_cast<const bool*>(ScriptLayoutBoxedValue(GetScriptObjectLayout(), initialised)));
        EXPECT_EQ(ScriptString::ToStdString(static_cast<ScriptStringPtr>(SupportProperty("get_DataPath"))), data + "/");

        NativeObject::DestroyWithoutStore(core);
        ScriptRuntimeShutdown();
        MonoScriptRuntimeUninstall();
        startup.Stop();
        FileSystem::Destroy();
        std::filesystem::remove_all(data);
    });
}
