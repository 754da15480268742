#pragma once
// Test fixture of a script world on the installed Mono, started as the player starts it: a data
// folder whose assembly folder holds the core assembly and one user assembly, the file system,
// the file read thread and the object store, the engine libraries to the message matrix, the
// runtime start (which registers the native calls and every field converter family) and a
// script core that loaded both assemblies. Mono starts once per process: every case runs in its
// own process (gtest_discover_tests). A case that asks for it (RecordRegistrations in its
// constructor) also gets the names the runtime start registers, in order: the installed table's
// two registration entries are wrapped before the start, and the table as it was is installed
// again at the start of TearDown.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/file_read_thread.h"
#include "files/file_system.h"
#include "objects/object_system.h"
#include "platform/mono/mono_script_runtime.h"
#include "platform/script_runtime/script_runtime_api.h"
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
        if (recordRegistrations)
            StartRecording();
        if (HasFatalFailure())
            return;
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
        StopRecording();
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

    // Asks for the registered names; called in the case's constructor.
    void RecordRegistrations() { recordRegistrations = true; }
    // Every name the runtime start registered, in order (both kinds of call).
    static const std::vector<std::string>& RegisteredNames() { return Recorder().names; }

    const char* const userAssembly;
    const char* const userNamespace;
    std::string data;
    EngineTestStartup startup;
    ObjectStore* store = nullptr;
    ScriptCore* core = nullptr;

private:
    struct RegistrationRecorder {
        std::vector<std::string> names;
        ScriptRuntimeApi real{};
        bool recording = false;
    };
    static RegistrationRecorder& Recorder()
    {
        static RegistrationRecorder recorder;
        return recorder;
    }
    static void RecordingRegister(const char* name, const void* function)
    {
        Recorder().names.emplace_back(name);
        Recorder().real.RegisterInternalCall(name, function);
    }
    static void RecordingQuickRegister(const char* name, const void* function)
    {
        Recorder().names.emplace_back(name);
        Recorder().real.RegisterQuickInternalCall(name, function);
    }

    // The installed table again, its registration entries wrapped.
    void StartRecording()
    {
        RegistrationRecorder& recorder = Recorder();
        recorder.names.clear();
        recorder.real = GetScriptRuntimeApi();
        ScriptRuntimeApi recording = recorder.real;
        recording.RegisterInternalCall = &RecordingRegister;
        recording.RegisterQuickInternalCall = &RecordingQuickRegister;
        const ScriptObjectLayout layout = GetScriptObjectLayout();
        UninstallScriptRuntimeApi();
        recorder.recording = InstallScriptRuntimeApi(recording, layout);
        if (!recorder.recording)
            InstallScriptRuntimeApi(recorder.real, layout);
        ASSERT_TRUE(recorder.recording);
    }
    // The table as it was before StartRecording; nothing when no recording was installed.
    static void StopRecording()
    {
        RegistrationRecorder& recorder = Recorder();
        if (!recorder.recording)
            return;
        recorder.recording = false;
        const ScriptObjectLayout layout = GetScriptObjectLayout();
        UninstallScriptRuntimeApi();
        EXPECT_TRUE(InstallScriptRuntimeApi(recorder.real, layout));
    }

    bool recordRegistrations = false;
};
