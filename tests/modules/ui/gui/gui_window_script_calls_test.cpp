// The module's window calls on the fake runtime, with the GUI script half's window call and
// exception method declared in the core assembly: once the module has started, a declared
// window's turn runs its function through the window call with the window's own arguments, inside
// the window, and a script exception from it is offered to the exception method and logged only
// when that does not handle it.

#include "modules/ui/gui/gui_window_script_calls.h"

#include <gtest/gtest.h>

#include <cstring>

#include "modules/ui/gui/gui_module.h"
#include "modules/ui/gui/gui_script_classes.h"
#include "modules/ui/gui/gui_state.h"
#include "tests/scripting/bindings/binding_fixture.h"

namespace {

// What the window call was handed.
struct WindowCallSeen {
    ScriptObjectPtr function = nullptr;
    int32_t id = 0;
    ScriptObjectPtr passThrough = nullptr;
    int32_t forceRect = 0;
    float width = 0.0f;
    float height = 0.0f;
    ScriptObjectPtr style = nullptr;
    int32_t currentWindowId = 0;  // the state's window while the function ran
};

template <class T>
T Read(void* argument)
{
    T value;
    std::memcpy(&value, argument, sizeof(value));
    return value;
}

class GUIWindowScriptCallsTest : public BindingTest {
protected:
    void SetUp() override
    {
        BindingTest::SetUp();
        if (HasFatalFailure())
            return;
        ScriptClassPtr windowCall = fake.AddClass(engine, GUIScriptClasses::NameSpace, GUIScriptClasses::WindowClass, root);
        ScriptClassPtr intClass = fake.CoreClass("Int32");
        ScriptClassPtr floatClass = fake.CoreClass("Single");
        AddMethod(windowCall, "CallWindowFunction", {root, intClass, root, intClass, floatClass, floatClass, root},
                  nullptr, true, [this](void*, void** arguments, ScriptObjectPtr* exception) -> ScriptObjectPtr {
                      WindowCallSeen call;
                      call.function = static_cast<ScriptObjectPtr>(arguments[0]);
                      call.id = Read<int32_t>(arguments[1]);
                      call.passThrough = static_cast<ScriptObjectPtr>(arguments[2]);
                      call.forceRect = Read<int32_t>(arguments[3]);
                      call.width = Read<float>(arguments[4]);
                      call.height = Read<float>(arguments[5]);
                      call.style = static_cast<ScriptObjectPtr>(arguments[6]);
                      call.currentWindowId = GUIState::At(0)->currentWindowId;
                      seen.push_back(call);
                      if (throwFromFunction)
                          *exception = fake.NewException("System", "Exception", "window broke");
                      return nullptr;
                  });
        ScriptClassPtr utility = fake.AddClass(engine, GUIScriptClasses::NameSpace, GUIScriptClasses::UtilityClass, root);
        AddMethod(utility, "HandleGUIException", {root}, fake.CoreClass("Boolean"), true,
                  [this](void*, void**, ScriptObjectPtr*) -> ScriptObjectPtr {
                      ++offered;
                      return Boxed(handlerHandles ? 1 : 0);
                  });
        // A class cache built before these classes existed would miss them.
        GUIScriptClasses::Drop();
        GUIModule::Initialise();
        reports.Clear();
    }
    void TearDown() override
    {
        GUIModule::Shutdown();
        GUIScriptClasses::Drop();
        BindingTest::TearDown();
    }

    // One layout event on display 0, as the dispatcher walks it: the windows' first pass, a client
    // declaring window 3, and the windows' last pass, which runs them.
    void LayoutWindow()
    {
        GUIState& state = *GUIState::At(0);
        InputEvent event;
        event.Init(0);
        event.type = InputEventType::Layout;
        state.SetEvent(event);
        GUIWindowManager::BeginWindows(state, true, false);
        state.clipStack.Reset(state.Event());
        GUIWindowDeclaration window;
        window.id = 3;
        window.rect = Rectf(10, 20, 150, 90);
        window.function = function;
        window.passThrough = passThrough;
        window.forceRect = true;
        GUIWindowManager::DoWindow(state, window);
        GUIWindowManager::EndWindows(state, false);
        state.clipStack.EndEvent(state.Event());
    }

    ScriptObjectPtr function = fake.NewObject(fake.CoreClass("Object"));
    ScriptObjectPtr passThrough = fake.NewObject(fake.CoreClass("Object"));
    std::vector<WindowCallSeen> seen;
    bool throwFromFunction = false;
    bool handlerHandles = false;
    int32_t offered = 0;
};

TEST_F(GUIWindowScriptCallsTest, ADeclaredWindowRunsItsFunctionThroughTheWindowCall)
{
    LayoutWindow();
    ASSERT_EQ(seen.size(), 1u) << "the window's turn calls its function once";
    const WindowCallSeen& call = seen[0];
    EXPECT_EQ(call.function, function);
    EXPECT_EQ(call.id, 3);
    EXPECT_EQ(call.passThrough, passThrough);
    EXPECT_EQ(call.forceRect, 1);
    EXPECT_EQ(call.width, 150.0f);
    EXPECT_EQ(call.height, 90.0f);
    EXPECT_EQ(call.style, nullptr);
    EXPECT_EQ(call.currentWindowId, 3) << "the function runs inside its window";
    EXPECT_EQ(GUIState::At(0)->currentWindowId, -1) << "and the window is left afterwards";
    EXPECT_EQ(offered, 0);
    EXPECT_EQ(reports.Count(), 0u);

    GUIModule::Shutdown();
    seen.clear();
    GUIModule::Initialise();
    LayoutWindow();
    EXPECT_EQ(seen.size(), 1u) << "a restarted module gives windows their calls again";
}

TEST_F(GUIWindowScriptCallsTest, AnExceptionOfTheFunctionIsLoggedUnlessTheExceptionMethodHandlesIt)
{
    throwFromFunction = true;
    for (const bool handles : {false, true}) {
        SCOPED_TRACE(handles ? "handled" : "not handled");
        handlerHandles = handles;
        offered = 0;
        reports.Clear();
        LayoutWindow();
        EXPECT_EQ(offered, 1);
        EXPECT_EQ(reports.Count(), handles ? 0u : 1u) << "only the exception's log";
        EXPECT_EQ(GUIState::At(0)->currentWindowId, -1);
        EXPECT_EQ(GUIState::At(0)->nestingCount, 0) << "the window's GUI call ended";
    }
}

}  // namespace
