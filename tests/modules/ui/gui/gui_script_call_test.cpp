/*
 * Runs a behaviour's GUI method through the script call on a fake runtime and checks how its
 * outcome turns into the used answer. The method is a lambda that edits the current event or hands
 * back an exception. After the call the tests look at the nesting count, the clip stack and the
 * reports, which must be in order whether the method ended well or not.
 */
#include "modules/ui/gui/gui_module.h"

#include <gtest/gtest.h>

#include "modules/ui/gui/gui_state.h"
#include "platform/script_fake/script_fake_runtime.h"
#include "tests/support/report_capture.h"

namespace {

// A behaviour's GUI method on the fake runtime, without the GUI's script half: the call still
// begins and ends the GUI call around it, and an exception is logged with the behaviour's id.
class GUIScriptCallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The runtime has to be installed before the class and the object are made on it.
        ASSERT_TRUE(runtime.Install());
        ASSERT_TRUE(GUIState::Create(0));
        klass = runtime.AddClass(runtime.AddImage("Game.dll"), "", "Menu", runtime.CoreClass("Object"));
        instance = runtime.NewObject(klass);
    }
    void TearDown() override { GUIState::Destroy(0); }

    ScriptMethodHandle MethodWith(ScriptFakeRuntime::Body body)
    {
        ScriptFakeRuntime::MethodDeclaration declaration;
        declaration.body = std::move(body);
        ScriptMethodHandle handle;
        handle.method = runtime.AddMethod(klass, "OnGUI", declaration);
        // The method is called on an object, so the handle is marked as an instance method.
        handle.isInstance = 1;
        return handle;
    }

    ScriptFakeRuntime runtime;
    ScriptClassPtr klass = nullptr;
    ScriptObjectPtr instance = nullptr;
    BehaviourGUIState record;
};

constexpr int32_t BehaviourId = 4242;

TEST_F(GUIScriptCallTest, AUsedEventEndsTheCallAsUsed)
{
    GUIState& state = *GUIState::At(0);
    state.Event().type = InputEventType::PointerPress;
    // Starts at -1, so a body that was not run differs from one that ran at nesting 0.
    int32_t nesting = -1;
    const ScriptMethodHandle method = MethodWith([&](void*, void**, ScriptObjectPtr*) -> ScriptObjectPtr {
        nesting = GUIState::At(0)->nestingCount;
        GUIState::At(0)->Event().type = InputEventType::Used;
        return nullptr;
    });
    EXPECT_TRUE(GUIScriptCall::CallScriptGUI(0, &record, 1, 0, method, instance, BehaviourId));
    EXPECT_EQ(nesting, 1);
    EXPECT_EQ(state.nestingCount, 0);
    // The record was attached for the length of the call and must not stay attached after it.
    EXPECT_EQ(state.objectState, nullptr);
}

TEST_F(GUIScriptCallTest, AnUnhandledExceptionIsLoggedWithTheBehaviourAndCountsAsUnused)
{
    ReportCapture reports;
    GUIState& state = *GUIState::At(0);
    state.Event().type = InputEventType::PointerPress;
    const ScriptMethodHandle method = MethodWith([&](void*, void**, ScriptObjectPtr* exception) -> ScriptObjectPtr {
        GUIState& inner = *GUIState::At(0);
        inner.clipStack.Push(inner.Event(), Rectf(0, 0, 5, 5), 0, 0, Vector2f(), false);  // left unbalanced
        // The event is marked used before the exception is set, so the false answer below shows
        // that the exception outweighs it.
        inner.Event().type = InputEventType::Used;
        *exception = runtime.NewException("System", "Exception", "menu broke");
        return nullptr;
    });
    EXPECT_FALSE(GUIScriptCall::CallScriptGUI(0, &record, 1, 0, method, instance, BehaviourId));
    EXPECT_EQ(state.clipStack.EntryCount(), 0u);  // emptied without the unbalanced-clip report
    EXPECT_EQ(state.nestingCount, 0);
    // The one report is the exception's, with the behaviour's id as its context.
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].context, BehaviourId);
}

}  // namespace
