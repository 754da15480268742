#pragma once
// Test fixture of the core assembly's value types, native-backed classes and script-facing JSON
// on the installed Mono: the core assembly and the EngineTestCoreTypes user assembly loaded into
// a script core, the core classes built, the runtime start's native-call registration and the
// field converters, and a native test object whose wrapper class the user assembly defines.
// Mono starts once per process: every case runs in its own process (gtest_discover_tests).

#include <gtest/gtest.h>

#include <string>

#include "core/memory/memory_label.h"
#include "core/startup/module_static_initialisers.h"
#include "objects/native_object.h"
#include "platform/mono/mono_script_runtime.h"
#include "platform/script_runtime/script_runtime_api.h"
#include "scripting/core_script_classes.h"
#include "scripting/json/script_json.h"
#include "scripting/native_backed_bindings.h"
#include "scripting/script_api.h"
#include "scripting/script_bridge_slots.h"
#include "scripting/script_converter_registration.h"
#include "scripting/script_core.h"
#include "scripting/script_invocation.h"
#include "scripting/script_runtime_start.h"
#include "tests/objects/test_class_registration.h"
#include "tests/platform/mono/mono_test_runtime.h"
#include "tests/scripting/scripting_test_library.h"
#include "tests/support/engine_test_libraries.h"
#include "tests/support/engine_test_startup.h"
#include "tests/support/report_capture.h"

// The native object behind an EngineTests.CoreTypes.Marker wrapper.
class CoreTypesMarker : public NativeObject {
public:
    static constexpr int32_t PersistentId = 313;
    static inline TypeRecord typeRecord{};
    static void RegisterClass()
    {
        RegisterRecord(typeRecord, &NativeObject::typeRecord, "CoreTypesMarker", PersistentId,
                       &ConstructObject<CoreTypesMarker>);
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    CoreTypesMarker(MemoryLabel label, CreateMode mode) : NativeObject(label, mode) {}
};

class CoreTypesMonoTest : public ::testing::Test {
protected:
    static constexpr const char* UserAssembly = "EngineTestCoreTypes.dll";
    static constexpr const char* UserNamespace = "EngineTests.CoreTypes";

    void SetUp() override
    {
        // The JSON module in its place, as the shell puts it there: its static initialiser
        // registers the JSON script calls.
        SetModuleStaticInitialiser(ModuleStaticInitialiser::JsonScriptSerialization, &ScriptJson::RegisterStatics);
        EngineTestStartupOptions options;
        options.libraries = {SerializeTestLibrary(), RuntimeTestLibrary(), ScriptingTestLibrary()};
        options.registerClasses = [] { CoreTypesMarker::RegisterClass(); };
        startup.Start(EngineTestStage::ClassTransfers, std::move(options));

        const std::string scriptDir = ENGINE_TEST_SCRIPT_DIR;
        ASSERT_TRUE(StartMonoForTests(scriptDir, "engine-core-type-tests"));
        api = &GetScriptRuntimeApi();
        core = LoadTestAssembly(scriptDir + "/" + ScriptCore::CoreAssemblyName);
        user = LoadTestAssembly(scriptDir + "/" + UserAssembly);
        ASSERT_NE(core, nullptr);
        ASSERT_NE(user, nullptr);
        ScriptClassPtr engineObject = api->FindClass(core, "Engine.Core", "EngineObject");
        ASSERT_NE(engineObject, nullptr);
        SetScriptWrapperNativePointerOffset(api->FieldOffset(api->FieldByName(engineObject, "nativePointer")));
        InstallScriptBridgeSlots();

        // Both assemblies in the script core, as an assembly load leaves them: the user classes
        // are then serializable nested classes.
        scriptCore = MakeScriptCoreOverImages(core, user, UserAssembly);
        ASSERT_NE(scriptCore, nullptr);

        // What the runtime start does after its set-up: the native calls, then the converters.
        RegisterAllInternalCalls();
        RegisterScriptFieldConverters();
        baseline = NativeBackedBindings::LiveRecordCount();
        ASSERT_EQ(reports.Count(), 0u);
    }

    // A frame of no size of its own: the dead frame of the test body below it is cleared
    // before the collection, so no stale word of it keeps an object.
    void TearDown() override
    {
        ZeroDeadStack();
        FreeRecordsAndStop();
    }

    [[gnu::noinline]] void FreeRecordsAndStop()
    {
        // The records that objects still hold go with their objects, before the engine does.
        CollectUntilFreed();
        EXPECT_EQ(NativeBackedBindings::LiveRecordCount(), baseline);
        ClearScriptFieldConverters();
        CoreScriptClasses::Drop();
        startup.Stop();  // destroys the markers and the script core
        UninstallScriptBridgeSlots();
        MonoScriptRuntimeUninstall();
    }

    ScriptClassPtr UserClass(const char* name) { return api->FindClass(user, UserNamespace, name); }

    ScriptMethodHandle Method(const char* className, const char* name)
    {
        return ScriptClass::FindMethodAny(UserClass(className), name);
    }

    // A static method of the user class with no argument or one object argument.
    ScriptObjectPtr Call(const char* className, const char* name, ScriptObjectPtr argument = nullptr)
    {
        ScriptInvocation invocation(Method(className, name));
        if (argument != nullptr)
            invocation.PushObject(argument);
        ScriptObjectPtr exception = nullptr;
        ScriptObjectPtr result = invocation.Invoke(&exception);
        EXPECT_EQ(exception, nullptr) << className << "." << name << " threw";
        return result;
    }

    std::string CallText(const char* className, const char* name, ScriptObjectPtr argument = nullptr)
    {
        ScriptObjectPtr result = Call(className, name, argument);
        return result != nullptr ? ScriptString::ToStdString(static_cast<ScriptStringPtr>(result)) : "<null>";
    }

    void CollectAll() { Call("NativeBackedCalls", "CollectAll"); }

    // Collections until the finalisers freed every record made since set-up; the runtime scans
    // stacks conservatively, so a stale word may keep an object for one more collection.
    void CollectUntilFreed()
    {
        for (int round = 0; round < 4 && NativeBackedBindings::LiveRecordCount() > baseline; ++round)
            CollectAll();
    }

    CoreTypesMarker* NewMarker()
    {
        return static_cast<CoreTypesMarker*>(
            ProduceObject(&CoreTypesMarker::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    }

    ReportCapture reports;
    EngineTestStartup startup;
    const ScriptRuntimeApi* api = nullptr;
    ScriptImagePtr core = nullptr;
    ScriptImagePtr user = nullptr;
    ScriptCore* scriptCore = nullptr;
    int32_t baseline = 0;
};
