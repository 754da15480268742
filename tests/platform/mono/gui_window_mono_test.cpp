// GUI windows on the installed Mono: with the GUI module started, a window declared with a C#
// window function runs that function, with the window's id, through the core assembly's window
// call in the windows' pass of a layout event; a function that throws has its exception logged
// once, and the windows' pass ends in order. Through the GUI's native calls, a C# GUI method
// declares a window whose button, pressed and released inside it, runs the script's handler.
#include <gtest/gtest.h>

#include <string>

#include "modules/ui/gui/gui_state.h"
#include "modules/ui/gui/gui_window.h"
#include "scripting/script_exception.h"
#include "tests/platform/mono/gui_mono_fixture.h"

namespace {

class GUIWindowMonoTest : public GUIMonoTest {
protected:
    ScriptObjectPtr Run(const char* method) { return GUIMonoTest::Run("GUICases", method); }
    using GUIMonoTest::Run;
    std::string Seen(const char* className = "GUICases") { return Text(className, "Seen"); }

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
