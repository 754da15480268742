#pragma once
// Test fixture of a script world on the installed Mono, started as the player starts it: a data
// folder whose assembly folder holds the core assembly and one user assembly, the file system,
// the file read thread and the object store, the engine libraries to the message matrix, the
// runtime start (which registers the native calls and every field converter family) and a
// script core that loaded both assemblies. Mono starts once per process: every case runs in its
// own process (gtest_discover_tests).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "files/file_read_thread.h"
#include "files/file_system.h"
#include "objects/object_system.h"
#include "platform/mono/mono_script_runtime.h"
#include "scripting/script_assembly_loading.h"
#include "scripting/script_core.h"
#include "scripting/script_runtime_start.h"
#include "serialize/object_store.h"
#include "tests/platform/mono/mono_test_runtime.h"
#include "tests/scripting/scripting_test_library.h"
#include "tests/support/engine_test_libraries.h"
#include "tests/support/report_capture.h"

class MonoScriptWorldTest : public ::testing::Test {
protected:
    // The user assembly's file name and the namespace of its classes; both texts are constants.
    MonoScriptWorldTest(const char* userAssembly, const char* userNamespace)
        : userAssembly(userAssembly), userNamespace(userNamespace)
    {
    }

    // The cases' own native classes, registered with the engine's classes.
    virtual void RegisterTestClasses() {}
    // Runs with the runtime table installed, just before the runtime starts.
    virtual void BeforeRuntimeStart() {}
    // More engine libraries for the start-up, after the serialization, runtime and scripting ones.
    virtual void ExtendStartup(EngineTestStartupOptions&) {}

    void SetUp() override
    {
        const std::string scriptDir = ENGINE_TEST_SCRIPT_DIR;
        data = MakeScriptDataFolder(scriptDir, {"EngineCore.dll", "EngineCore.dll.mdb", userAssembly});
        ASSERT_FALSE(data.empty());
        const std::string scripts = data + "/" + ScriptAssemblyLoading::AssemblyFolder;

        FileSystem::Create();
        FileSystem::SetDataFolder(data.c_str());
        FileSystem::Get().SetCurrentDirectory(data.c_str());
        FileReadThread::Create();
        store = ObjectStore::Create();
        EngineTestStartupOptions options;
        options.libraries = {SerializeTestLibrary(), RuntimeTestLibrary(), ScriptingTestLibrary()};
        options.registerClasses = [this] { RegisterTestClasses(); };
        ExtendStartup(options);
        startup.Start(EngineTestStage::MessageMatrix, std::move(options));

        ASSERT_TRUE(MonoScriptRuntimeInstall());
        BeforeRuntimeStart();
        const char* folders[] = {"/usr/lib", scripts.c_str()};
        const char* runtimeOptions[] = {"-O=-aot"};
        ASSERT_TRUE(ScriptRuntimeStart(folders, "/etc", 1, runtimeOptions));
        core = static_cast<ScriptCore*>(ProduceObject(&ScriptCore::typeRecord, 0, Label50, CreateMode::Normal));
        ASSERT_NE(core, nullptr);
        ScriptCore::AssemblyNames names;
        for (const char* name : {ScriptCore::CoreAssemblyName, "", userAssembly})
            names.emplace_back(name);
        core->SetAssemblyNames(std::move(names));
        ReportCapture loading;
        ASSERT_EQ(core->LoadAssemblies(), ScriptAssemblyLoading::Loaded);
    }

    void TearDown() override
    {
        startup.Stop();
        ObjectStore::Destroy();
        FileReadThread::Destroy();
        ScriptRuntimeShutdown();
        MonoScriptRuntimeUninstall();
        FileSystem::Destroy();
        std::filesystem::remove_all(data);
    }

    ScriptClassPtr UserClass(const char* name) const
    {
        return ScriptCore::FindClass(userAssembly, userNamespace, name);
    }

    const char* const userAssembly;
    const char* const userNamespace;
    std::string data;
    EngineTestStartup startup;
    ObjectStore* store = nullptr;
    ScriptCore* core = nullptr;
};
