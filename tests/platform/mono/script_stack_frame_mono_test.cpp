// The description of native code addresses inside compiled script code on the installed Mono:
// the C# caller of a native call, found in backtrace(3) from inside the native call, is named
// with its class and, from the assembly's debug symbols, its file and line.
#include "scripting/script_stack_frame.h"

#include <execinfo.h>
#include <pthread.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/mono/mono_script_runtime.h"
#include "platform/script_runtime/script_native_call.h"
#include "platform/script_runtime/script_runtime_api.h"
#include "scripting/script_core.h"
#include "tests/platform/mono/mono_test_runtime.h"
#include "tests/scripting/scripting_test_library.h"
#include "tests/support/engine_test_libraries.h"
#include "tests/support/engine_test_startup.h"
#include "tests/support/report_capture.h"

namespace {

const std::string ScriptDir = ENGINE_TEST_SCRIPT_DIR;
const std::string UserSource = ENGINE_TEST_USER_SOURCE;
// TestUser.cs: CallNativeWhere calls the native call NativeWhere on this line.
constexpr int32_t NativeCallLine = 54;

struct Described {
    bool found = false;
    ScriptStackFrameInfo info;
};
Described wrapperFrame;
Described callerFrame;
int32_t describedBeforeCaller = 0;

void Consider(const void* address)
{
    ScriptStackFrameInfo info;
    if (callerFrame.found || !ScriptStackFrame::Describe(address, info))
        return;
    ++describedBeforeCaller;
    // A conservative scan also meets stale words of earlier calls (the runtime's invoke
    // wrappers among them): only the two methods of the call are taken.
    const std::string method = info.method.c_str();
    if (method != "NativeWhere" && method != "CallNativeWhere")
        return;
    // Words into the caller's code that are not its return address have no source position.
    if (method == "CallNativeWhere" && info.file.empty())
        return;
    Described& slot = method == "NativeWhere" ? wrapperFrame : callerFrame;
    if (!slot.found) {
        slot.found = true;
        slot.info = info;
    }
}

// Inside the native call: a frame the runtime maps to the native call's own method is the
// runtime's managed-to-native wrapper; one mapped to CallNativeWhere is the C# caller.
// backtrace(3) stops at the first frame of compiled script code (the unwinder has no unwind
// tables for it), and that code keeps no frame-pointer chain, so the search goes on with the
// words on the stack above this frame, up to the stack's end, as a conservative scan reads
// them. The scan reads other frames' words, which the address sanitizer would take for
// overflows.
__attribute__((no_sanitize_address, noinline)) void NativeWhere()
{
    void* frames[64];
    const int count = backtrace(frames, 64);
    for (int index = 0; index < count; ++index)
        Consider(frames[index]);

    pthread_attr_t attributes;
    void* stackLow = nullptr;
    size_t stackSize = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return;
    pthread_attr_getstack(&attributes, &stackLow, &stackSize);
    pthread_attr_destroy(&attributes);
    auto* word = static_cast<void* const*>(__builtin_frame_address(0));
    auto* end = reinterpret_cast<void* const*>(static_cast<char*>(stackLow) + stackSize);
    for (int index = 0; index < 8192 && word + index < end && !callerFrame.found; ++index)
        Consider(word[index]);
}

class ScriptStackFrameMonoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        options.libraries = {SerializeTestLibrary(), RuntimeTestLibrary(), ScriptingTestLibrary()};
        startup.Start(EngineTestStage::ClassTransfers, std::move(options));
        ASSERT_TRUE(StartMonoForTests(ScriptDir, "engine-stack-frame-tests"));
        api = &GetScriptRuntimeApi();
        ASSERT_NE(LoadTestAssembly(ScriptDir + "/" + ScriptCore::CoreAssemblyName), nullptr);
        user = LoadTestAssembly(ScriptDir + "/EngineTestUser.dll");
        ASSERT_NE(user, nullptr);
        api->RegisterInternalCall("EngineTests.Calls::NativeWhere", ScriptNativeCallAddress<&NativeWhere>());
    }
    void TearDown() override
    {
        startup.Stop();
        MonoScriptRuntimeUninstall();
    }
    void MakeScriptCore()
    {
        scriptCore = static_cast<ScriptCore*>(ProduceObject(&ScriptCore::typeRecord, 0, Label50, CreateMode::Normal));
        ASSERT_NE(scriptCore, nullptr);
    }
    void CallNativeWhere()
    {
        ScriptClassPtr calls = api->FindClass(user, "EngineTests", "Calls");
        ASSERT_NE(calls, nullptr);
        ScriptMethodPtr method = nullptr;
        void* iterator = nullptr;
        while (ScriptMethodPtr candidate = api->IterateMethods(calls, &iterator)) {
            if (std::string(api->MethodName(candidate)) == "CallNativeWhere")
                method = candidate;
        }
        ASSERT_NE(method, nullptr);
        ScriptObjectPtr exception = nullptr;
        api->Invoke(method, nullptr, nullptr, &exception);
        ASSERT_EQ(exception, nullptr);
    }

    ReportCapture reports;
    EngineTestStartup startup;
    const ScriptRuntimeApi* api = nullptr;
    ScriptImagePtr user = nullptr;
    ScriptCore* scriptCore = nullptr;
};

}  // namespace

TEST_F(ScriptStackFrameMonoTest, TheCallerOfANativeCallIsNamedWithItsClassFileAndLine)
{
    MakeScriptCore();
    CallNativeWhere();
    ASSERT_TRUE(callerFrame.found) << "no script frame on the stack";
    EXPECT_EQ(std::string(callerFrame.info.method.c_str()), "CallNativeWhere");
    EXPECT_EQ(std::string(callerFrame.info.className.c_str()), "EngineTests.Calls");
    EXPECT_EQ(std::string(callerFrame.info.methodFull.c_str()), "EngineTests.Calls:CallNativeWhere");
    EXPECT_EQ(std::string(callerFrame.info.file.c_str()), UserSource);
    // A return address may map to the statement after the call.
    EXPECT_TRUE(callerFrame.info.line == NativeCallLine || callerFrame.info.line == NativeCallLine + 1)
        << callerFrame.info.line;

    ASSERT_TRUE(wrapperFrame.found) << "the runtime's wrapper frame";
    EXPECT_EQ(std::string(wrapperFrame.info.className.c_str()), "EngineTests.Calls");
    EXPECT_TRUE(wrapperFrame.info.file.empty());
    EXPECT_EQ(wrapperFrame.info.line, 0);
}

TEST_F(ScriptStackFrameMonoTest, AnAddressOutsideScriptCodeOrWithoutAScriptCoreIsNotDescribed)
{
    ScriptStackFrameInfo info;
    int local = 0;
    void* frames[4];
    ASSERT_GT(backtrace(frames, 4), 0);
    MakeScriptCore();
    EXPECT_FALSE(ScriptStackFrame::Describe(&local, info));
    EXPECT_FALSE(ScriptStackFrame::Describe(frames[0], info)) << "native code of the test";
    EXPECT_FALSE(ScriptStackFrame::Describe(reinterpret_cast<const void*>(&NativeWhere), info));

    // Without a script core even script code is not described.
    NativeObject::Destroy(scriptCore);
    scriptCore = nullptr;
    describedBeforeCaller = 0;
    CallNativeWhere();
    EXPECT_EQ(describedBeforeCaller, 0);
}
