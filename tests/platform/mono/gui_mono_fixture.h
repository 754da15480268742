#pragma once
// Test fixture of the immediate-mode GUI on the installed Mono: the script world with the GUI
// test assembly, the UI library's native calls registered as the module's start-up registers
// them, and the GUI module started for each case. Run calls a static method of a test class.

#include <gtest/gtest.h>

#include <string>

#include "core/startup/module_callbacks.h"
#include "modules/ui/canvas/ui_canvas_module.h"
#include "modules/ui/gui/gui_module.h"
#include "scripting/script_api.h"
#include "scripting/script_invocation.h"
#include "tests/platform/mono/mono_script_world_fixture.h"

class GUIMonoTest : public MonoScriptWorldTest {
protected:
    GUIMonoTest() : MonoScriptWorldTest("EngineTestGUI.dll", "EngineTests.GUI") {}

    // The UI library's native calls join the runtime start's registrations, as the module's
    // start-up puts them there.
    void BeforeRuntimeStart() override
    {
        ModuleCallbacks::Get()->Register<ModuleList::NativeBindingRegistration>(&UICanvasModule::RegisterNativeCalls);
    }
    void SetUp() override
    {
        MonoScriptWorldTest::SetUp();
        if (HasFatalFailure())
            return;
        GUIModule::Initialise();
    }
    void TearDown() override
    {
        GUIModule::Shutdown();
        MonoScriptWorldTest::TearDown();
        if (ModuleCallbacks* callbacks = ModuleCallbacks::Get())
            callbacks->Unregister<ModuleList::NativeBindingRegistration>(&UICanvasModule::RegisterNativeCalls);
    }

    ScriptObjectPtr Run(const char* className, const char* method)
    {
        ScriptInvocation invocation(ScriptClass::FindMethodAny(UserClass(className), method));
        ScriptObjectPtr exception = nullptr;
        ScriptObjectPtr result = invocation.Invoke(&exception);
        EXPECT_EQ(exception, nullptr) << method << " threw";
        return result;
    }
    std::string Text(const char* className, const char* method)
    {
        ScriptObjectPtr text = Run(className, method);
        return text != nullptr ? ScriptString::ToStdString(static_cast<ScriptStringPtr>(text)) : "<null>";
    }
};
