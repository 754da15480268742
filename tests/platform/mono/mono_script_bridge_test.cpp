// The script bridge end to end on the installed Mono: native test objects bound to script
// wrappers, native calls registered on the native-binding list that raise into C#, and the
// lower libraries' users of the bridge's slots. Mono starts once per process: every case runs
// in its own process (gtest_discover_tests). The raise paths hold heap texts across the raise;
// the tests run under LeakSanitizer, which ignores only the runtime library's own blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/services/deferred_result_registry.h"
#include "core/services/service_slots.h"
#include "core/startup/module_callbacks.h"
#include "core/text/wide_text.h"
#include "files/file_system.h"
#include "objects/instance_id_map.h"
#include "objects/native_object.h"
#include "objects/tag_layer_manager_script.h"
#include "platform/mono/mono_script_runtime.h"
#include "platform/script_runtime/script_native_call.h"
#include "platform/script_runtime/script_runtime_api.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_api.h"
#include "scripting/script_bridge_slots.h"
#include "scripting/script_core.h"
#include "scripting/script_exception.h"
#include "scripting/script_invocation.h"
#include "scripting/script_wrapper.h"
#include "tests/objects/test_class_registration.h"
#include "tests/platform/mono/mono_test_runtime.h"
#include "tests/scripting/scripting_test_library.h"
#include "tests/support/engine_test_libraries.h"
#include "tests/support/engine_test_startup.h"
#include "tests/support/report_capture.h"

namespace {

const std::string ScriptDir = ENGINE_TEST_SCRIPT_DIR;
const std::string BridgeSource = ENGINE_TEST_BRIDGE_SOURCE;
// The project's data folder in these cases: the folder of the C# sources, so that their frames
// are the project's.
const std::string SourceFolder = BridgeSource.substr(0, BridgeSource.rfind('/'));
constexpr int32_t UncaughtCallLine = 20;  // BridgeUser.cs: the call of ElementAt in Uncaught

// The native object behind a Probe wrapper: four elements that scripts read by index.
class BridgeProbe : public NativeObject {
public:
    static constexpr int32_t PersistentId = 310;
    static inline TypeRecord typeRecord{};
    static void RegisterClass()
    {
        RegisterRecord(typeRecord, &NativeObject::typeRecord, "BridgeProbe", PersistentId,
                       &ConstructObject<BridgeProbe>);
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    BridgeProbe(MemoryLabel label, CreateMode mode) : NativeObject(label, mode) {}

    static constexpr int32_t ElementCount = 4;
    int32_t elements[ElementCount] = {11, 22, 33, 44};
};

// Probe.ElementAt: finds the native object by the wrapper's instance id and raises out of range
// for a bad index. The message is formatted into a heap text first, which the raise must free.
int32_t ProbeElementAt(ScriptObjectPtr self, int32_t index)
{
    const int32_t instanceId = ScriptWrapper::InstanceId(self);
    NativeObject* native = nullptr;
    {
        ObjectLockScope lock;
        native = instanceId != 0 ? InstanceIdMap::Get()->Find(instanceId) : nullptr;
    }
    if (native == nullptr)
        ScriptException::ThrowNullReferenceNoMessage();
    const std::string what = "of the probe " + std::to_string(instanceId) + " with its elements";
    if (index < 0 || index >= BridgeProbe::ElementCount)
        ScriptException::ThrowA("Index %d is outside 0..%d %s", index, BridgeProbe::ElementCount - 1, what.c_str());
    return static_cast<BridgeProbe*>(native)->elements[index];
}

// The test's native binding file: two parallel tables registered through the boundary.
void RegisterBridgeCalls()
{
    static const char* const names[] = {
        "EngineTests.Bridge.Probe::ElementAt",
        "EngineTests.Bridge.BridgeCalls::TagIndex",
        nullptr,
    };
    static const void* const functions[] = {
        ScriptNativeCallAddress<&ProbeElementAt>(),
        ScriptNativeCallAddress<&TagIndexFromScriptString>(),
    };
    for (int i = 0; names[i] != nullptr; ++i)
        ScriptApi::RegisterInternalCall(names[i], functions[i]);
}

class MonoScriptBridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        options.libraries = {SerializeTestLibrary(), RuntimeTestLibrary(), ScriptingTestLibrary()};
        options.registerClasses = [] { BridgeProbe::RegisterClass(); };
        startup.Start(EngineTestStage::ClassTransfers, std::move(options));
        FileSystem::Create();
        FileSystem::SetDataFolder(SourceFolder.c_str());

        ASSERT_TRUE(StartMonoForTests(ScriptDir, "engine-bridge-tests"));
        api = &GetScriptRuntimeApi();
        core = LoadTestAssembly(ScriptDir + "/" + ScriptCore::CoreAssemblyName);
        user = LoadTestAssembly(ScriptDir + "/EngineTestBridge.dll");
        ASSERT_NE(core, nullptr);
        ASSERT_NE(user, nullptr);

        ScriptClassPtr engineObject = api->FindClass(core, "Engine.Core", "EngineObject");
        ASSERT_NE(engineObject, nullptr);
        SetScriptWrapperNativePointerOffset(api->FieldOffset(api->FieldByName(engineObject, "nativePointer")));
        InstallScriptBridgeSlots();

        // The script core with the core assembly in its first image slot, and the core script
        // classes built from it, as an assembly load leaves them.
        scriptCore = static_cast<ScriptCore*>(ProduceObject(&ScriptCore::typeRecord, 0, Label50, CreateMode::Normal));
        ASSERT_NE(scriptCore, nullptr);
        scriptCore->Images().assign(1, core);
        ScriptCore::AssemblyNames names;
        names.emplace_back(ScriptCore::CoreAssemblyName);
        scriptCore->SetAssemblyNames(std::move(names));
        CoreScriptClasses::Build();
        ASSERT_EQ(reports.Count(), 0u);

        ModuleCallbacks::Get()->Register<ModuleList::NativeBindingRegistration>(&RegisterBridgeCalls);
        ModuleCallbacks::Get()->Invoke<ModuleList::NativeBindingRegistration>();

        probeClass = api->FindClass(user, "EngineTests.Bridge", "Probe");
        callsClass = api->FindClass(user, "EngineTests.Bridge", "BridgeCalls");
        ASSERT_NE(probeClass, nullptr);
        ASSERT_NE(callsClass, nullptr);
    }

    void TearDown() override
    {
        CoreScriptClasses::Drop();
        startup.Stop();  // destroys the probes and the script core, which release their handles
        UninstallScriptBridgeSlots();
        if (FileSystem::IsCreated())
            FileSystem::Destroy();
        MonoScriptRuntimeUninstall();
    }

    BridgeProbe* NewProbe()
    {
        return static_cast<BridgeProbe*>(ProduceObject(&BridgeProbe::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    }

    ScriptMethodHandle Call(const char* name) { return ScriptClass::FindMethodAny(callsClass, name); }

    // A static method of BridgeCalls with one object argument and, when given, an integer.
    std::string CallText(const char* name, ScriptObjectPtr object, const int32_t* value = nullptr)
    {
        ScriptInvocation invocation(Call(name));
        invocation.PushObject(object);
        if (value != nullptr)
            invocation.PushInt(*value);
        ScriptObjectPtr exception = nullptr;
        ScriptObjectPtr result = invocation.Invoke(&exception);
        return exception != nullptr ? "<threw>" : ScriptString::ToStdString(static_cast<ScriptStringPtr>(result));
    }

    ReportCapture reports;
    EngineTestStartup startup;
    const ScriptRuntimeApi* api = nullptr;
    ScriptImagePtr core = nullptr;
    ScriptImagePtr user = nullptr;
    ScriptClassPtr probeClass = nullptr;
    ScriptClassPtr callsClass = nullptr;
    ScriptCore* scriptCore = nullptr;
};

}  // namespace

TEST_F(MonoScriptBridgeTest, BoundWrapperHoldsTheNativePointerAtTheLayoutOffset)
{
    BridgeProbe* probe = NewProbe();
    ASSERT_NE(probe, nullptr);
    ScriptObjectPtr wrapper = ScriptObject::NewBound(probeClass, probe);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(probe->GetScriptWrapper(), wrapper);

    const uint32_t offset = GetScriptObjectLayout().wrapperNativePointerOffset;
    EXPECT_EQ(offset, GetScriptObjectLayout().objectHeaderSize);  // the base class's first field
    void* stored = nullptr;
    std::memcpy(&stored, reinterpret_cast<const char*>(wrapper) + offset, sizeof(stored));
    EXPECT_EQ(stored, probe);
    EXPECT_EQ(ScriptWrapper::InstanceId(wrapper), probe->GetInstanceId());

    // Script code sees the binding, and its end once the native object is gone.
    ScriptInvocation isBound(Call("IsBound"));
    isBound.PushObject(wrapper);
    EXPECT_TRUE(isBound.InvokeBool(nullptr));
    ScriptGCHandle keep = ScriptGCHandles::NewPinned(wrapper);
    NativeObject::Destroy(probe);
    EXPECT_FALSE(isBound.InvokeBool(nullptr));
    EXPECT_EQ(ScriptWrapper::InstanceId(wrapper), 0);
    ScriptGCHandles::Free(keep);
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(MonoScriptBridgeTest, NativeCallRaiseIsCaughtByScriptCodeWithItsMessage)
{
    BridgeProbe* probe = NewProbe();
    ScriptObjectPtr wrapper = ScriptObject::NewBound(probeClass, probe);
    const int32_t good = 2;
    EXPECT_EQ(CallText("Caught", wrapper, &good), "33");
    const int32_t bad = 7;
    EXPECT_EQ(CallText("Caught", wrapper, &bad),
              "Index 7 is outside 0..3 of the probe " + std::to_string(probe->GetInstanceId()) + " with its elements");
    EXPECT_EQ(ScriptNativeCallDepth(), 0u);
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(MonoScriptBridgeTest, DeferredResultCallsTheScriptListenerAndFreesItsHandle)
{
    // The handle slot is wrapped to see the listener's handle go.
    static int freed = 0;
    static void (*realFree)(ScriptGCHandle) = nullptr;
    realFree = GetScriptBridgeSlots().FreeHandle;
    GetScriptBridgeSlots().FreeHandle = [](ScriptGCHandle handle) {
        ++freed;
        realFree(handle);
    };

    DeferredResultRegistryHolder().EnsureCreated();
    DeferredResultRegistry* registry = GetDeferredResultRegistry();
    ASSERT_NE(registry, nullptr);
    registry->StoreResult("g\xC3\xA9nial", 5, "second", DeferredResultRegistry::ClockSeconds());

    ScriptInvocation make(Call("NewListener"));
    ScriptObjectPtr listener = make.Invoke(nullptr);
    ASSERT_NE(listener, nullptr);
    EXPECT_EQ(registry->AddScriptListener(listener), 1);
    EXPECT_TRUE(registry->scriptListeners.empty());
    EXPECT_EQ(freed, 1);

    ScriptInvocation received(Call("Received"));
    EXPECT_EQ(ScriptString::ToStdString(static_cast<ScriptStringPtr>(received.Invoke(nullptr))),
              "g\xC3\xA9nial|5|second");
    DeferredResultRegistryHolder().Destroy();
    GetScriptBridgeSlots().FreeHandle = realFree;
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(MonoScriptBridgeTest, WideTextRoundTripsNonAsciiTextThroughScriptStrings)
{
    // ü, ß, € and two CJK characters: two- and three-byte sequences, one unit each.
    const char* text = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC";
    WideText original = WideText::FromUtf8(text, Label66);
    ASSERT_EQ(original.Length(), 10u);

    void* script = original.ToScriptString();
    ASSERT_NE(script, nullptr);
    ScriptInvocation count(Call("UnitCount"));
    count.PushManagedString(static_cast<ScriptStringPtr>(static_cast<ScriptObjectPtr>(script)));
    EXPECT_EQ(count.InvokeInt(nullptr), 10);

    ScriptInvocation twice(Call("Twice"));
    twice.PushManagedString(static_cast<ScriptStringPtr>(static_cast<ScriptObjectPtr>(script)));
    ScriptObjectPtr doubled = twice.Invoke(nullptr);
    ASSERT_NE(doubled, nullptr);
    WideText view;
    view.ViewScriptString(doubled);
    EXPECT_FALSE(view.IsOwned());
    ASSERT_EQ(view.Length(), 20u);
    const std::u16string expected = std::u16string(original.Data(), original.Length());
    EXPECT_EQ(std::u16string(view.Data(), view.Length()), expected + expected);
    EXPECT_EQ(ScriptString::ToStdString(static_cast<ScriptStringPtr>(doubled)), std::string(text) + text);
}

TEST_F(MonoScriptBridgeTest, UncaughtNativeCallRaiseGivesNullAndOneReportNamingTheScriptSource)
{
    BridgeProbe* probe = NewProbe();
    ScriptObjectPtr wrapper = ScriptObject::NewBound(probeClass, probe);
    ScriptInvocation invocation(Call("Uncaught"));
    invocation.PushObject(wrapper);
    invocation.PushInt(-1);
    invocation.context = probe->GetInstanceId();
    ScriptObjectPtr exception = nullptr;
    EXPECT_EQ(invocation.Invoke(&exception), nullptr);
    ASSERT_NE(exception, nullptr);
    ASSERT_EQ(reports.Count(), 1u);
    const ReportCapture::Entry& report = reports.Reports()[0];
    EXPECT_EQ(report.mode, ReportMode::ScriptException);
    EXPECT_EQ(report.context, probe->GetInstanceId());
    EXPECT_NE(report.text.find("IndexOutOfRangeException: Index -1 is outside 0..3"), std::string::npos) << report.text;
    EXPECT_EQ(report.file, BridgeSource);
    // Mono maps a frame's return address to the statement after the call when the call ends
    // its statement: the call's line or the next one.
    EXPECT_TRUE(report.line == UncaughtCallLine || report.line == UncaughtCallLine + 1) << report.line;
}

TEST_F(MonoScriptBridgeTest, UnknownTagRaisesTheEngineExceptionThatScriptCodeCatches)
{
    ScriptInvocation invocation(Call("CatchTag"));
    invocation.PushString("NoSuchTag");
    EXPECT_EQ(ScriptString::ToStdString(static_cast<ScriptStringPtr>(invocation.Invoke(nullptr))),
              "The tag \"NoSuchTag\" is not defined");
    EXPECT_EQ(ScriptNativeCallDepth(), 0u);
    EXPECT_EQ(reports.Count(), 0u);
}
