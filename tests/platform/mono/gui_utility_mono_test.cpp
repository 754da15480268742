// The GUI's calls into the core assembly's script half, on the installed Mono: a state taking an
// event makes it the script's current event, read and written in place; the display mask comes
// from a GUI method's displays attribute; every GUI method runs between a begin and an end that
// tell the script its caller; an early exit is handled while other exceptions are logged; and
// the built-in object calls answer through the drawing class.
#include <gtest/gtest.h>

#include <string>

#include "modules/ui/gui/gui_state.h"
#include "scripting/behaviour_gui_state.h"
#include "tests/platform/mono/gui_mono_fixture.h"

namespace {

class GUIUtilityMonoTest : public GUIMonoTest {
protected:
    static InputEvent EventOf(int32_t display, int32_t type, float x)
    {
        InputEvent event;
        event.Init(display);
        event.type = type;
        event.pointerPosition = Vector2f(x, 5);
        return event;
    }
    std::string CurrentEvent() { return Text("GUICaller", "CurrentEvent"); }
};

TEST_F(GUIUtilityMonoTest, AStateTakingAnEventMakesItTheScriptsCurrentEventInPlace)
{
    EXPECT_EQ(CurrentEvent(), "none");
    GUIState& second = *GUIState::At(2);
    second.SetEvent(EventOf(2, InputEventType::PointerPress, 12));
    EXPECT_EQ(CurrentEvent(), "0 2 12");
    const InputEvent* scripts = &second.Event();

    Run("GUICaller", "UseCurrentEvent");
    EXPECT_EQ(second.Event().type, InputEventType::Used) << "the script's use reaches the state";

    GUIState::At(0)->SetEvent(EventOf(0, InputEventType::Repaint, 30));
    EXPECT_EQ(CurrentEvent(), "7 0 30");
    EXPECT_EQ(second.Event().type, InputEventType::Used) << "each display has its own event";

    second.SetEvent(EventOf(2, InputEventType::KeyPress, 40));
    EXPECT_EQ(&second.Event(), scripts) << "the display's event object is used again";
    EXPECT_EQ(CurrentEvent(), "4 2 40");
}

TEST_F(GUIUtilityMonoTest, TheDisplayMaskComesFromTheGUIMethodsDisplaysAttribute)
{
    ImmediateGuiInterface* gui = GetImmediateGuiInterface();
    ASSERT_NE(gui, nullptr);
    const struct {
        const char* object;
        int32_t mask;
    } cases[] = {
        {"none", 1},               // no GUI method: display 0
        {"default", 1},            // a GUI method without the attribute
        {"second and fourth", 0b1010},
        {"inherited", 0b1010},     // the base's method
        {"out of range", 0b10000000},  // the most derived method; -1 and 8 name no display
    };
    for (const auto& c : cases) {
        ScriptInvocation make(ScriptClass::FindMethodAny(UserClass("GUIDisplayCases"), "Make"));
        make.PushString(c.object);
        ScriptObjectPtr exception = nullptr;
        ScriptObjectPtr object = make.Invoke(&exception);
        ASSERT_NE(object, nullptr) << c.object;
        EXPECT_EQ(gui->BehaviourWordForClass(object), c.mask) << c.object;
    }
    EXPECT_EQ(gui->BehaviourWordForClass(nullptr), 1);
}

TEST_F(GUIUtilityMonoTest, AGUIMethodKnowsItsCallerAndAnEarlyExitIsHandledWhereOtherExceptionsAreLogged)
{
    constexpr int32_t InstanceId = 4242;
    const struct {
        int32_t mode;
        int32_t layoutMode;
        bool used;
        const char* seen;
        size_t logged;
    } cases[] = {
        {0, 1, false, "4242 True 0 0 9 ended", 0},  // plain, in the layout pass
        {0, 0, false, "4242 False 0 0 9 ended", 0},  // a behaviour without the layout pass
        {1, 1, true, "4242 True 0 0 9", 0},         // used, then left early
        {2, 1, false, "4242 True 0 0 9", 0},        // left early without using
        {3, 1, false, "4242 True 0 0 9", 1},        // an exception of its own
    };
    GUIState& state = *GUIState::At(0);
    for (const auto& c : cases) {
        state.SetEvent(EventOf(0, InputEventType::PointerPress, 9));
        ScriptInvocation make(ScriptClass::FindMethodAny(UserClass("GUICaller"), "Make"));
        make.PushInt(c.mode);
        ScriptObjectPtr exception = nullptr;
        ScriptObjectPtr caller = make.Invoke(&exception);
        ASSERT_NE(caller, nullptr);
        const ScriptMethodHandle method = ScriptClass::FindMethodAny(UserClass("GUICaller"), "OnGUI");
        BehaviourGUIState controls;
        ReportCapture reports;
        EXPECT_EQ(GUIScriptCall::CallScriptGUI(0, &controls, c.layoutMode, 0, method, caller, InstanceId), c.used)
            << c.mode;
        EXPECT_EQ(Text("GUICaller", "Seen"), c.seen) << c.mode;
        EXPECT_EQ(reports.CountContaining({"the GUI method broke"}), c.logged) << c.mode;
        EXPECT_EQ(reports.Count(), c.logged) << c.mode;
        EXPECT_EQ(Text("GUICaller", "Outside"), "0 False") << "the GUI call ended, mode " << c.mode;
        EXPECT_EQ(state.nestingCount, 0);
    }
}

TEST_F(GUIUtilityMonoTest, TheBuiltinObjectCallsAnswerNullWithoutTheResourceAndRefuseAnIndexPastTheTable)
{
    ReportCapture reports;
    EXPECT_EQ(Text("GUIBuiltinCases", "Calls"), "True True out of range");
}

}  // namespace
