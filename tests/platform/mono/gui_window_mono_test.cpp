// GUI windows on the installed Mono: with the GUI module started, a window declared with a C#
// window function runs that function, with the window's id, through the core assembly's window
// call in the windows' pass of a layout event; a function that throws has its exception logged
// once, and the windows' pass ends in order. Through the GUI's native calls, a C# GUI method
// declares a window whose button, pressed and released inside it, runs the script's handler.
#include <gtest/gtest.h>

#include <string>

#include "core/startup/module_callbacks.h"
#include "modules/ui/canvas/ui_canvas_module.h"
#include "modules/ui/gui/gui_module.h"
#include "modules/ui/gui/gui_state.h"
#include "modules/ui/gui/gui_window.h"
#include "scripting/script_api.h"
#include "scripting/script_exception.h"
#include "scripting/script_invocation.h"
#include "tests/platform/mono/mono_script_world_fixture.h"

namespace {

class GUIWindowMonoTest : public MonoScriptWorldTest {
protected:
    GUIWindowMonoTest() : MonoScriptWorldTest("EngineTestGUI.dll", "EngineTests.GUI") {}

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

    ScriptObjectPtr Run(const char* method) { return Run("GUICases", method); }
    ScriptObjectPtr Run(const char* className, const char* method)
    {
        ScriptInvocation invocation(ScriptClass::FindMethodAny(UserClass(className), method));
        ScriptObjectPtr exception = nullptr;
        ScriptObjectPtr result = invocation.Invoke(&exception);
        EXPECT_EQ(exception, nullptr) << method << " threw";
        return result;
    }
    std::string Seen(const char* className = "GUICases")
    {
        ScriptObjectPtr seen = Run(className, "Seen");
        return seen != nullptr ? ScriptString::ToStdString(static_cast<ScriptStringPtr>(seen)) : "<null>";
    }
    // One event on display 0 as the dispatcher gives it to one client, the menu's GUI method: a
    // layout pass first (which declares the window anew), then the event itself.
    void DispatchToMenu(int32_t type, Vector2f at)
    {
        GUIState& state = *GUIState::At(0);
        for (const int32_t pass : {int32_t(InputEventType::Layout), type}) {
            InputEvent event;
            event.Init(0);
            event.type = pass;
            event.pointerPosition = at;
            state.SetEvent(event);
            GUIWindowManager::BeginWindows(state, true, false);
            state.clipStack.Reset(state.Event());
            Run("GUIMenu", "OnGUI");
            GUIWindowManager::EndWindows(state, false);
            state.clipStack.EndEvent(state.Event());
        }
    }

    // One layout event on display 0 as the dispatcher walks it: the windows' first pass, a client
    // declaring the window, and the windows' last pass, which runs it.
    void LayoutWindow(int32_t id, ScriptObjectPtr function)
    {
        GUIState& state = *GUIState::At(0);
        InputEvent event;
        event.Init(0);
        event.type = InputEventType::Layout;
        state.SetEvent(event);
        GUIWindowManager::BeginWindows(state, true, false);
        state.clipStack.Reset(state.Event());
        GUIWindowDeclaration window;
        window.id = id;
        window.rect = Rectf(10, 20, 150, 90);
        window.function = function;
        GUIWindowManager::DoWindow(state, window);
        GUIWindowManager::EndWindows(state, false);
        state.clipStack.EndEvent(state.Event());
    }
};

}  // namespace

TEST_F(GUIWindowMonoTest, AScriptWindowFunctionRunsWithItsWindowsId)
{
    ASSERT_EQ(Seen(), "0 0");
    ReportCapture reports;
    LayoutWindow(7, Run("Counting"));
    EXPECT_EQ(Seen(), "1 7");
    LayoutWindow(7, Run("Counting"));
    EXPECT_EQ(Seen(), "2 7") << "once per event";
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(GUIWindowMonoTest, AnExceptionOfAScriptWindowFunctionIsLoggedOnce)
{
    ReportCapture reports;
    LayoutWindow(4, Run("Throwing"));
    EXPECT_EQ(reports.CountContaining({"window 4 broke"}), 1u);
    GUIState& state = *GUIState::At(0);
    EXPECT_EQ(state.nestingCount, 0) << "the window's GUI call ended";
    EXPECT_EQ(state.currentWindowId, -1);
    EXPECT_EQ(state.windowManager->Current(), nullptr);
}

TEST_F(GUIWindowMonoTest, AButtonInAScriptWindowRunsItsHandlerAfterAPressAndReleaseOnIt)
{
    ReportCapture reports;
    const Vector2f onButton(20 + 10 + 20, 16 + 48 + 10);
    DispatchToMenu(InputEventType::Layout, onButton);
    EXPECT_EQ(Seen("GUIMenu"), "2 False") << "the window's contents run in both layout passes";
    DispatchToMenu(InputEventType::PointerPress, onButton);
    EXPECT_EQ(GUIState::At(0)->Event().type, InputEventType::Used) << "the button took the press";
    DispatchToMenu(InputEventType::PointerRelease, onButton);
    EXPECT_EQ(Seen("GUIMenu"), "6 True");
    const Vector2f outside(300, 230);
    DispatchToMenu(InputEventType::PointerPress, outside);
    DispatchToMenu(InputEventType::PointerRelease, outside);
    EXPECT_EQ(Seen("GUIMenu"), "8 True") << "a click outside the window reaches none of its controls";
    EXPECT_EQ(reports.Count(), 0u);
}
