// The GUI window calls on the fake runtime, through their registered addresses, on display 0's
// state: declaring, moving and ordering windows, focus, the bounding rect, and the window errors
// (a second modal window, a drag from outside any window) reaching scripts as the manager gives
// them.

#include "modules/ui/bindings/gui_window_bindings.h"

#include <gtest/gtest.h>

#include <string>

#include "modules/ui/bindings/gui_content_conversion.h"
#include "modules/ui/gui/gui_state.h"
#include "modules/ui/gui/gui_window.h"
#include "scripting/bindings/binding_glue.h"
#include "tests/scripting/bindings/binding_fixture.h"

namespace {

// Drives the GUI window calls by address and checks what they leave in the window manager of
// display 0. Each test starts inside a Layout event with a fresh GUI state; windows are declared
// through the script calls, then read back through out parameters or directly from the manager.
// Ordering requests take effect only when a later BeginWindows sorts the windows, so the tests run
// a window pass before looking at the order.
std::string Name(const char* call) { return std::string(GUIWindowBindings::ClassPrefix) + call; }

class GUIWindowBindingsTest : public BindingTest {
protected:
    void SetUp() override
    {
        BindingTest::SetUp();
        if (HasFatalFailure())
            return;
        contentClass = EngineClass("GUIContent", root);
        const ScriptTypePtr stringType = ScriptFakeRuntime::TypeOf(fake.CoreClass("String"));
        // The field names come from the conversion code itself, so the fake content class has the
        // fields under the names the conversion uses.
        fake.AddField(contentClass, GUIContentConversion::TextField, stringType, 1);
        fake.AddField(contentClass, GUIContentConversion::TooltipField, stringType, 1);
        fake.AddField(contentClass, GUIContentConversion::ImageField, ScriptFakeRuntime::TypeOf(root), 1);
        core->RebuildNativeClassIndex();
        registered = GUIWindowBindings::RegisterAll();
        // The state has to exist before Begin, which dereferences it without a check.
        ASSERT_TRUE(GUIState::Create(0));
        Begin(InputEventType::Layout);
        reports.Clear();
    }
    // The window manager is destroyed through its own call and its pointer cleared before the
    // state goes. The null test covers a SetUp that returned before the state was made.
    void TearDown() override
    {
        if (GUIState* state = GUIState::At(0)) {
            GUIWindowManager::Destroy(state->windowManager);
            state->windowManager = nullptr;
        }
        GUIState::Destroy(0);
        BindingTest::TearDown();
    }
    // Puts the state into a new event of the given type. The clip stack is reset from the state's
    // stored event, so SetEvent has to come first.
    void Begin(int32_t type)
    {
        GUIState& state = *GUIState::At(0);
        InputEvent event;
        event.Init(0);
        event.type = type;
        state.SetEvent(event);
        state.clipStack.Reset(state.Event());
    }
    // Declares a window with a plain object as its function and empty content, and returns the
    // rect the call writes to its last argument. That rect can differ from the one passed in, as
    // after a move.
    Rectf Declare(int32_t id, const Rectf& rect)
    {
        Rectf out;
        Call<void>(Name("DoWindowNative").c_str(), id, &rect, fake.NewObject(root), fake.NewObject(contentClass),
                   ScriptObjectPtr(nullptr), ScriptObjectPtr(nullptr), int32_t(0), &out);
        return out;
    }
    Rectf DeclareModal(int32_t id, const Rectf& rect)
    {
        Rectf out;
        Call<void>(Name("DoModalWindowNative").c_str(), id, &rect, fake.NewObject(root), fake.NewObject(contentClass),
                   ScriptObjectPtr(nullptr), ScriptObjectPtr(nullptr), &out);
        return out;
    }
    Rectf WindowRect(int32_t id)
    {
        // Starts from a nonzero rect, so the zero rect expected for an unknown window must have
        // been written by the call.
        Rectf out(1, 1, 1, 1);
        Call<void>(Name("GetWindowRectNative").c_str(), id, &out);
        return out;
    }
    // Dereferences both the state and its manager unchecked, so the tests use it only after
    // declaring a window.
    GUIWindowManager& Manager() { return *GUIState::At(0)->windowManager; }

    ScriptClassPtr contentClass = nullptr;
    uint32_t registered = 0;
};

TEST_F(GUIWindowBindingsTest, WindowsAreDeclaredMovedAndOrderedFromScripts)
{
    EXPECT_EQ(GUIWindowBindings::Entries().size(), 13u);
    EXPECT_EQ(registered, 12u);

    EXPECT_EQ(Declare(1, Rectf(0, 0, 100, 100)), Rectf(0, 0, 100, 100));
    EXPECT_EQ(Declare(2, Rectf(50, 50, 100, 100)), Rectf(50, 50, 100, 100));
    EXPECT_EQ(WindowRect(2), Rectf(50, 50, 100, 100));
    EXPECT_EQ(WindowRect(7), Rectf()) << "an unknown window has the zero rect";
    Rectf bounds;
    Call<void>(Name("GetBoundingRectNative").c_str(), &bounds);
    // The union of both windows: one spans 0 to 100 and the other 50 to 150 on each axis, giving a
    // rect at 0, 0 of size 150 x 150.
    EXPECT_EQ(bounds, Rectf(0, 0, 150, 150));

    const Rectf moved(200, 10, 40, 30);
    Call<void>(Name("MoveWindowNative").c_str(), int32_t(1), &moved);
    // The first declaration after the move answers the moved rect and uses it up; the second
    // answers the script's own rect again. A script that wants to keep a move must pass the
    // returned rect back in.
    EXPECT_EQ(Declare(1, Rectf(0, 0, 100, 100)), moved) << "the moved rect wins once";
    EXPECT_EQ(Declare(1, Rectf(0, 0, 100, 100)), Rectf(0, 0, 100, 100));

    // Window 1 was declared first, so it starts in front; sent back, it is behind at the next sort,
    // which a script's own window pass makes (a key event: no window runs, none is dropped).
    Begin(InputEventType::KeyPress);
    Call<void>(Name("BringWindowToBack").c_str(), int32_t(1));
    Call<void>(Name("BeginWindows").c_str());
    ASSERT_EQ(Manager().WindowCount(), 2u);
    // Index 0 is the front window, and a window's depth equals its index after the sort.
    EXPECT_EQ(Manager().WindowAt(0)->id, 2);
    EXPECT_EQ(Manager().WindowAt(1)->id, 1);
    EXPECT_EQ(Manager().WindowAt(1)->depth, 1);
    Call<void>(Name("EndWindows").c_str());
    // The request alone does not reorder the list, so a second BeginWindows and EndWindows pair
    // follows before the order is read.
    Call<void>(Name("BringWindowToFront").c_str(), int32_t(1));
    Call<void>(Name("BeginWindows").c_str());
    Call<void>(Name("EndWindows").c_str());
    ASSERT_EQ(Manager().WindowCount(), 2u);
    EXPECT_EQ(Manager().WindowAt(0)->id, 1);
    EXPECT_EQ(Manager().WindowAt(0)->depth, 0);

    Call<void>(Name("FocusWindow").c_str(), int32_t(2));
    EXPECT_EQ(Manager().FocusedId(), 2);
    Call<void>(Name("UnfocusWindow").c_str());
    // An id of -1 means that no window has focus.
    EXPECT_EQ(Manager().FocusedId(), -1);
    EXPECT_EQ(Raised(), "");
}

TEST_F(GUIWindowBindingsTest, TheWindowErrorsReachScriptsAsTheManagerGivesThem)
{
    const Rectf first(10, 10, 60, 40);
    EXPECT_EQ(DeclareModal(3, first), first);
    EXPECT_TRUE(GUIWindowManager::HasModalWindow(*GUIState::At(0)));
    const Rectf second(80, 80, 20, 20);
    EXPECT_EQ(DeclareModal(4, second), second) << "a second modal window answers the given rect";
    EXPECT_EQ(reports.CountContaining({"Only one GUI window can be modal"}), 1u);
    // The refused window is not added to the manager, although its call returned a rect as usual.
    // Callers cannot tell the refusal from the result, only from the report.
    EXPECT_EQ(Manager().FindWindow(4), nullptr);

    Call<void>(Name("FocusWindow").c_str(), int32_t(9));
    EXPECT_EQ(Manager().FocusedId(), -1) << "only the modal window can take focus while it is open";

    // Drops the modal window's report, so the count below covers the drag alone.
    reports.Clear();
    const Rectf drag(0, 0, 10, 10);
    Call<void>(Name("DragWindowNative").c_str(), &drag);
    EXPECT_EQ(reports.CountContaining({"can only be dragged from inside its window function"}), 1u);
    // These errors arrive as reports; no script exception is raised, so the calling script carries
    // on.
    EXPECT_EQ(Raised(), "");
}

}  // namespace
