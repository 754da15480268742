/*
 * Sends events through the GUI manager to fake behaviours and checks who is called in which order,
 * whether the event ends as used, and where keyboard focus goes. The fakes write their calls to a
 * shared log, which Dispatch empties first so that a test reads the calls of one event. A window
 * exists once a fake has declared it in a layout call, so a repaint goes ahead of the press that
 * should find it. The pump and the repaint are also run against the real input queue.
 */
#include "modules/ui/gui/gui_manager.h"

#include <gtest/gtest.h>

#include "graphics/texture/screen_manager.h"
#include "runtime/input_event_queue.h"
#include "tests/modules/ui/gui/gui_test_support.h"
#include "core/log/report_once.h"
#include "tests/support/report_capture.h"

namespace {

using Names = std::vector<std::string>;

class GUIManagerTest : public GUIDispatchFixture {
protected:
    // The fake declares window 1 in its layout calls.
    void DeclaresWindow(FakeGUIBehaviour& fake, const Rectf& rect, bool modal = false)
    {
        const GUIWindowDeclaration declaration = Window(1, rect, modal);
        // The declaration is captured by value, because the body runs after this method has
        // returned. Answering false leaves the event unused, so the walk goes on to the others.
        fake.body = [declaration](GUIState& state, int32_t) {
            if (state.Event().type == InputEventType::Layout)
                GUIWindowManager::DoWindow(state, declaration);
            return false;
        };
    }
    // The walk order of the non-layout calls.
    static Names WalkOf(int32_t type) { return GUICallLog::NamesFor(type); }

    void Dispatch(InputEvent event, bool isInput)
    {
        GUICallLog::Calls().clear();
        GUIManager::Get()->DispatchEvent(event, isInput);
        // The event is a copy, so the caller's own stays unchanged and can be sent again; the type
        // it ended with is kept here.
        lastType = event.type;
    }
    int32_t lastType = 0;
};

TEST_F(GUIManagerTest, WindowsTakeTheirTurnBetweenTheDepthsInBothWalks)
{
    struct Case {
        const char* name;
        int32_t depthA, depthB;
        bool modal;
        Names input, paint;
    };
    // Input meets the lower depth first and paint meets it last, so that what is painted on top
    // gets the input first. At equal depths the behaviour added first gets the input first. A
    // modal window leaves its place between the depths and goes to the front for input and to the
    // end for paint.
    const Case cases[] = {
        {"depths 1 and -1", 1, -1, false, {"b", "window1", "a"}, {"a", "window1", "b"}},
        {"depths 0 and 0", 0, 0, false, {"a", "window1", "b"}, {"b", "window1", "a"}},
        {"a modal window", 1, -1, true, {"window1", "b", "a"}, {"a", "b", "window1"}},
    };
    for (const Case& c : cases) {
        // Each case starts with a new manager, so the fakes and the window of the case before
        // don't show up in the walk.
        InstallManager();
        FakeGUIBehaviour& a = AddFake("a", c.depthA);
        AddFake("b", c.depthB);
        DeclaresWindow(a, Rectf(200, 200, 10, 10), c.modal);
        Dispatch(EventAt(InputEventType::Repaint, 0, 0), false);  // declares the window
        // A press on the window; behind a modal window the clients see it as Ignore.
        Dispatch(EventAt(InputEventType::PointerPress, 205, 205), true);
        Names input;
        // Layout calls are filtered out rather than presses picked, because behind the modal
        // window the logged type is no longer that of the press.
        for (const GUICallLog::Call& call : GUICallLog::Calls())
            if (call.type != InputEventType::Layout)
                input.push_back(call.name);
        EXPECT_EQ(input, c.input) << c.name;
        Dispatch(EventAt(InputEventType::Repaint, 0, 0), false);
        EXPECT_EQ(WalkOf(InputEventType::Repaint), c.paint) << c.name;
    }
}

TEST_F(GUIManagerTest, AnUnusedPressClearsTheKeyboardControl)
{
    AddFake("a", 1);
    // The fake uses no event, so the press goes by unused and the focus on 42 has to drop to 0.
    GUIManager::Get()->SavedSlice(0).keyboardControl = 42;
    Dispatch(EventAt(InputEventType::PointerPress, 5, 5), true);
    EXPECT_EQ(GUIManager::Get()->SavedSlice(0).keyboardControl, 0);
    EXPECT_NE(lastType, InputEventType::Used);
}

TEST_F(GUIManagerTest, TabMovesFocusBothWaysUnlessTheKeyWasUsed)
{
    FakeGUIBehaviour& a = AddFake("a", 1);
    std::vector<int32_t> ids;
    bool useKeys = false;
    // Requesting the same hints in the same order on every call keeps the ids stable, so the ids
    // read after the repaint still fit the later key events.
    a.body = [&](GUIState& state, int32_t) {
        ids.clear();
        for (int32_t hint : {1, 2, 3})
            ids.push_back(state.GetControlID(hint, GUIFocusType::Focusable));
        if (useKeys && state.Event().type == InputEventType::KeyPress)
            state.Event().type = InputEventType::Used;
        return false;
    };
    Dispatch(EventAt(InputEventType::Repaint, 0, 0), false);
    GUISavedSlice& slice = GUIManager::Get()->SavedSlice(0);
    // Focus starts on the middle control, so there is a neighbour on both sides and neither step
    // has to wrap.
    slice.keyboardControl = ids[1];

    InputEvent tab = EventAt(InputEventType::KeyPress, 0, 0);
    tab.keyCode = 9;
    Dispatch(tab, true);
    EXPECT_EQ(slice.keyboardControl, ids[2]);
    // With shift held and this key code, the focus goes back from the third control to the second.
    tab.keyCode = 25;
    tab.modifiers = InputModifierShift;
    Dispatch(tab, true);
    EXPECT_EQ(slice.keyboardControl, ids[1]);

    useKeys = true;
    Dispatch(tab, true);
    // The same key would have moved the focus to ids[0] if the behaviour had not used it first.
    EXPECT_EQ(slice.keyboardControl, ids[1]);
    EXPECT_EQ(lastType, InputEventType::Used);
}

TEST_F(GUIManagerTest, ABehaviourWithoutLayoutRunsOnceWithLayoutModeZero)
{
    FakeGUIBehaviour& plain = AddFake("plain", 1);
    plain.usesLayout = false;
    AddFake("laid out", 1);
    Dispatch(EventAt(InputEventType::KeyPress, 0, 0), true);
    int32_t plainCalls = 0;
    for (const GUICallLog::Call& call : GUICallLog::Calls()) {
        if (call.name != "plain")
            continue;
        ++plainCalls;
        // A behaviour without layout gets the event itself and no layout call ahead of it.
        EXPECT_EQ(call.layoutMode, 0);
        EXPECT_EQ(call.type, InputEventType::KeyPress);
    }
    EXPECT_EQ(plainCalls, 1);
    // The behaviour without layout is not counted as a client, so the other one is left.
    EXPECT_EQ(GUIManager::Get()->ClientCount(), 1u);

    // When it uses the event, no client is called.
    plain.body = [](GUIState&, int32_t) { return true; };
    Dispatch(EventAt(InputEventType::KeyPress, 0, 0), true);
    EXPECT_EQ(WalkOf(InputEventType::KeyPress), Names{"plain"});
    // The body left the event's type alone, so answering true is enough for the event to end as
    // used.
    EXPECT_EQ(lastType, InputEventType::Used);
}

TEST_F(GUIManagerTest, ThePumpErasesExactlyTheUsedEventsAndSkipsMoves)
{
    FakeGUIBehaviour& a = AddFake("a", 1);
    a.body = [](GUIState& state, int32_t) {
        // Uses presses at x = 1 only.
        if (state.Event().type == InputEventType::PointerPress && state.Event().pointerPosition.x == 1) {
            state.Event().type = InputEventType::Used;
            return true;
        }
        return false;
    };
    InputEventQueue& queue = InputEventQueue::Get();
    queue.Clear();
    // Of these five events the two presses at x = 1 go. The move at x = 1 stays because it is not
    // dispatched, and the other two stay because nobody uses them, so three are left in their old
    // order.
    queue.Push(EventAt(InputEventType::PointerPress, 1, 0));
    queue.Push(EventAt(InputEventType::PointerMove, 1, 0));
    queue.Push(EventAt(InputEventType::PointerPress, 2, 0));
    queue.Push(EventAt(InputEventType::PointerPress, 1, 0));
    queue.Push(EventAt(InputEventType::KeyRelease, 3, 0));
    GUICallLog::Calls().clear();
    GUIManager::FrameHook();
    ASSERT_EQ(queue.Count(), 3u);
    EXPECT_EQ(queue.At(0)->type, InputEventType::PointerMove);
    EXPECT_EQ(queue.At(0)->pointerPosition.x, 1.0f);
    EXPECT_EQ(queue.At(1)->pointerPosition.x, 2.0f);
    EXPECT_EQ(queue.At(2)->type, InputEventType::KeyRelease);
    EXPECT_TRUE(GUICallLog::NamesFor(InputEventType::PointerMove).empty());

    // The repaint paints with the newest event's pointer.
    FakeGUIBehaviour& painter = *fakes.back();
    // No queued event has x = -1, so a painter that is not called can't pass by accident.
    float seenX = -1;
    painter.body = [&](GUIState& state, int32_t) {
        seenX = state.Event().pointerPosition.x;
        return false;
    };
    GUIManager::RepaintDisplay(0);
    // The newest event left in the queue is the key release at x = 3, so its pointer counts
    // although it is no pointer event.
    EXPECT_EQ(seenX, 3.0f);
    // The queue is shared by the whole process, so what is left in it would reach later tests.
    queue.Clear();
}

TEST_F(GUIManagerTest, WithoutBehavioursOnlyTheUsedFlagChanges)
{
    GUISavedSlice& slice = GUIManager::Get()->SavedSlice(0);
    slice.keyboardControl = 7;
    InputEvent event = EventAt(InputEventType::PointerPress, 5, 5);
    GUIManager::Get()->DispatchEvent(event, true);
    EXPECT_EQ(event.type, InputEventType::PointerPress);
    // With a behaviour present an unused press clears the focus; without one the saved focus has
    // to stay.
    EXPECT_EQ(slice.keyboardControl, 7);
    EXPECT_FALSE(GUIManager::Get()->LastEventUsed());
}

TEST_F(GUIManagerTest, EventsOfDisplaysOutsideTheTableAreNotDispatched)
{
    ReportCapture reports;
    // Forgets what was already reported, since a report made once by an earlier test would
    // otherwise be missing from the counts below.
    ReportOnce::Clear();
    // This fake uses whatever event reaches it, so an unchanged type shows that it was not called.
    AddFake("a", 1).body = [](GUIState& state, int32_t) {
        state.Event().type = InputEventType::Used;
        return true;
    };
    InputEvent event = EventAt(InputEventType::PointerPress, 5, 5, 9);
    GUIManager::Get()->DispatchEvent(event, true);
    EXPECT_EQ(event.type, InputEventType::PointerPress);
    event.displayIndex = -3;
    GUIManager::Get()->DispatchEvent(event, true);
    EXPECT_TRUE(GUICallLog::Calls().empty());
    EXPECT_EQ(reports.CountContaining({"display 9"}), 1u);
    EXPECT_EQ(reports.CountContaining({"display -3"}), 1u);
}

TEST_F(GUIManagerTest, TheDisplayMaskPicksTheDisplaysABehaviourRunsOn)
{
    // Each bit of the mask is one display: 1 is bit 0 for display 0, and 4 is bit 2 for display 2.
    // The event below is on display 2, so it reaches the second fake alone.
    AddFake("zero", 1).displayMask = 1;
    AddFake("two", 1).displayMask = 4;
    Dispatch(EventAt(InputEventType::KeyPress, 0, 0, 2), true);
    EXPECT_EQ(WalkOf(InputEventType::KeyPress), Names{"two"});
}

TEST_F(GUIManagerTest, AFarAwayCursorMissesEveryControl)
{
    ScreenManager::Create(320, 240);
    // In this cursor state the behaviours get a pointer far to the negative side on both axes,
    // although the event itself says (5, 5).
    ScreenManager::Get()->SetCursorState(1);
    FakeGUIBehaviour& a = AddFake("a", 1);
    Vector2f seen;
    a.body = [&](GUIState& state, int32_t) {
        seen = state.Event().pointerPosition;
        return false;
    };
    Dispatch(EventAt(InputEventType::PointerPress, 5, 5), true);
    EXPECT_LT(seen.x, -1000.0f);
    EXPECT_LT(seen.y, -1000.0f);
    // The screen manager is global, so the test that created it also takes it down.
    ScreenManager::Destroy();
}

}  // namespace
