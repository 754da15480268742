/*
 * Checks the GUI state of a display: control ids and names, keyboard focus, the event type a
 * control gets to see, the stack of current displays and the current event. New ids come from a
 * counter shared by the displays, and a record lets a later call find the ids of an earlier one by
 * the order of the hints. Tests of ids set the event type, begin a call with a record, request the
 * ids and end the call. Tests of focus and events then read what was left in the record or the
 * state.
 */
#include "modules/ui/gui/gui_state.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/memory/labelled_new.h"
#include "tests/support/report_capture.h"

namespace {

// The eight display states, made and freed as the module does.
class GUIStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A display that can't be created ends the setup here, before the state pointer is taken.
        for (int32_t display = 0; display < GUIDisplayCount; ++display)
            ASSERT_TRUE(GUIState::Create(display));
        state = GUIState::At(0);
        state->clipStack.Reset(state->Event());
    }
    void TearDown() override
    {
        for (int32_t display = 0; display < GUIDisplayCount; ++display)
            GUIState::Destroy(display);
    }

    // One GUI call of the record with the event type, requesting the hints in order.
    std::vector<int32_t> Call(BehaviourGUIState& record, int32_t type, std::initializer_list<int32_t> hints,
                              int32_t focusType = GUIFocusType::Focusable)
    {
        // The type is set before the call begins, because it decides how requests are answered: a
        // used event gives no ids and a key press also records focus neighbours.
        state->Event().type = type;
        state->BeginGUI(&record);
        std::vector<int32_t> ids;
        for (const int32_t hint : hints)
            ids.push_back(state->GetControlID(hint, focusType));
        state->EndGUI();
        return ids;
    }

    GUIState* state = nullptr;
};

constexpr int32_t X = 10, Y = 20, Z = 30, W = 40;

TEST_F(GUIStateTest, HintsKeepTheirIdsWhileTheyComeInTheSameOrder)
{
    BehaviourGUIState record;
    const std::vector<int32_t> first = Call(record, InputEventType::Layout, {X, Y, Z});
    // The record is empty at first, so the three ids come straight from the counter, one after the
    // other.
    EXPECT_EQ(first[1], first[0] + 1);
    EXPECT_EQ(first[2], first[0] + 2);
    EXPECT_EQ(Call(record, InputEventType::Repaint, {X, Y, Z}), first);

    // Skipping Y keeps X and Z.
    const std::vector<int32_t> skipped = Call(record, InputEventType::Repaint, {X, Z});
    // Z is found by looking past the entry of Y: with first ids 1, 2 and 3 this call answers 1 and
    // 3.
    EXPECT_EQ(skipped, (std::vector<int32_t>{first[0], first[2]}));

    // A new hint before Y: it and everything after it get new ids.
    const std::vector<int32_t> inserted = Call(record, InputEventType::Repaint, {X, W, Y, Z});
    EXPECT_EQ(inserted[0], first[0]);
    // Ids from the counter keep growing, so being greater than the last old id proves that an id
    // is new, even for Y and Z, which had ids before.
    for (int i = 1; i < 4; ++i)
        EXPECT_GT(inserted[i], first[2]);
}

TEST_F(GUIStateTest, RequestsWithoutARecordAreNewAndAUsedEventAnswersMinusOne)
{
    state->Event().type = InputEventType::Repaint;
    const int32_t a = state->GetControlID(X, GUIFocusType::Passive);
    // There is no record to look in, so the same hint gets a second id.
    EXPECT_EQ(state->GetControlID(X, GUIFocusType::Passive), a + 1);

    BehaviourGUIState record;
    // The counter is read before the call to show that a used event takes no id from it.
    const int32_t next = GUIState::Shared().nextControlId;
    EXPECT_EQ(Call(record, InputEventType::Used, {X, Y}), (std::vector<int32_t>{-1, -1}));
    EXPECT_EQ(GUIState::Shared().nextControlId, next);
    EXPECT_EQ(record.entries.Size(), 0u);
}

TEST_F(GUIStateTest, TheRectVariantStoresTheRectOnlyForFocusableControlsOutsideLayout)
{
    BehaviourGUIState record;
    const Rectf rect(1, 2, 3, 4);
    // Both passes use one record: the layout pass makes the entries, and the repaint pass finds
    // them again and fills in the rect.
    for (const int32_t type : {InputEventType::Layout, InputEventType::Repaint}) {
        state->Event().type = type;
        state->BeginGUI(&record);
        state->GetControlIDWithRect(X, GUIFocusType::Focusable, rect);
        state->GetControlIDWithRect(Y, GUIFocusType::Passive, rect);
        state->EndGUI();
        EXPECT_EQ(record.entries[0].rect == rect, type == InputEventType::Repaint);
        // The passive control keeps the rect of minus ones that a new entry starts with, in both
        // passes.
        EXPECT_EQ(record.entries[1].rect, Rectf(-1, -1, -1, -1));
    }
}

TEST_F(GUIStateTest, NamedControlsFocusByNameAndAnIdKeepsOnlyItsLastName)
{
    BehaviourGUIState record;
    state->Event().type = InputEventType::Repaint;
    state->BeginGUI(&record);
    // The name waits in the state until the next id request takes it.
    state->SetNameOfNextControl("first");
    const int32_t id = state->GetControlID(X, GUIFocusType::Focusable);
    state->EndGUI();
    state->BeginGUI(&record);
    state->SetNameOfNextControl("second");
    // The same hint gives the same id, so the control now has a second name and the first must
    // stop working.
    EXPECT_EQ(state->GetControlID(X, GUIFocusType::Focusable), id);
    state->SetNameOfNextControl("native");
    state->GetControlID(Y, GUIFocusType::Native);  // takes no name: it is dropped at the end
    state->EndGUI();
    EXPECT_EQ(state->pendingName, nullptr);

    state->FocusControl("first");
    // The first name was replaced, so looking it up finds no control.
    EXPECT_EQ(state->keyboardControl, 0);
    state->FocusControl("second");
    EXPECT_EQ(state->keyboardControl, id);
    EXPECT_EQ(state->GetNameOfFocusedControl(), CoreString("second"));
    state->FocusControl("native");
    // The focus was on the control before this, so the 0 shows that an unknown name clears the
    // focus instead of leaving it.
    EXPECT_EQ(state->keyboardControl, 0);
    EXPECT_EQ(state->GetNameOfFocusedControl(), CoreString());
    // The name table is freed with its label and the pointer cleared, so the teardown does not
    // meet a dangling pointer.
    DeleteLabelled(state->namedControls, Label93);
    state->namedControls = nullptr;
}

TEST_F(GUIStateTest, KeyEventsRecordTheFocusableNeighboursOfTheKeyboardControl)
{
    BehaviourGUIState record;
    // The layout call serves to learn the ids, so that the second one can be given the focus
    // before the key press.
    const std::vector<int32_t> ids = Call(record, InputEventType::Layout, {X, Y, Z, W});
    state->keyboardControl = ids[1];
    Call(record, InputEventType::KeyPress, {X, Y, Z, W});
    // With focus on the second of four controls, first and previous are the same one, while next
    // and last differ.
    EXPECT_EQ(record.first, ids[0]);
    EXPECT_EQ(record.previous, ids[0]);
    EXPECT_EQ(record.next, ids[2]);
    EXPECT_EQ(record.last, ids[3]);
    EXPECT_TRUE(record.hasKeyboardControl);

    // Passive controls and a disabled GUI take no part.
    BehaviourGUIState passive;
    Call(passive, InputEventType::KeyPress, {X, Y}, GUIFocusType::Passive);
    // None of the requested controls can take focus, so the record keeps its mark for no id.
    EXPECT_EQ(passive.first, BehaviourGUIState::NoId);
}

TEST(GUIFocusCycleTest, CyclesOverTheRecordsInBothDirections)
{
    auto Record = [](int32_t first, int32_t last, int32_t previous, int32_t next, bool holds) {
        BehaviourGUIState record;
        record.first = first;
        record.last = last;
        record.previous = previous;
        record.next = next;
        record.hasKeyboardControl = holds ? 1 : 0;
        return record;
    };
    constexpr int32_t None = BehaviourGUIState::NoId;
    // The keyboard control is the last focusable control of the last record.
    BehaviourGUIState a = Record(1, 3, None, None, false);
    // The record holds focus on 6, its last control, so it has a previous one but no next.
    BehaviourGUIState b = Record(4, 6, 5, None, true);
    BehaviourGUIState* list[] = {&a, &b};
    // The holder has no next, so the search moves on to the record after it, which is the first
    // one again.
    EXPECT_EQ(GUIState::CycleKeyboardFocus(list, 2, true), 1);   // wraps to the first record's first
    EXPECT_EQ(GUIState::CycleKeyboardFocus(list, 2, false), 5);  // its own previous

    // Nobody holds focus: backwards starts at the last record's last.
    b.hasKeyboardControl = 0;
    // The record still has 5 as its previous control, but that counts only while it holds the
    // focus, so the answer is its last control, 6.
    EXPECT_EQ(GUIState::CycleKeyboardFocus(list, 2, false), 6);
    EXPECT_EQ(GUIState::CycleKeyboardFocus(list, 2, true), 1);

    // The holder is the first control of the first record: backwards wraps to the last record.
    a = Record(1, 3, None, 2, true);
    // The list points at the records themselves, so it sees the new values. The holder has no
    // previous control, and the step back from the first record leads to the second one's last.
    EXPECT_EQ(GUIState::CycleKeyboardFocus(list, 2, false), 6);
    EXPECT_EQ(GUIState::CycleKeyboardFocus(list, 2, true), 2);

    // No focusable control anywhere.
    BehaviourGUIState empty1, empty2;
    BehaviourGUIState* none[] = {&empty1, &empty2};
    // 0 stands for no focus, so cycling over records without focusable controls ends instead of
    // going round forever.
    EXPECT_EQ(GUIState::CycleKeyboardFocus(none, 2, true), 0);
    EXPECT_EQ(GUIState::CycleKeyboardFocus(none, 2, false), 0);
}

TEST_F(GUIStateTest, TypeForControlFollowsTheHotAndKeyboardControls)
{
    // One situation and the type that control 7 should see in it; the order of the fields is the
    // order in the table below.
    struct Case {
        const char* name;
        int32_t enabled;
        bool inside;  // the pointer inside the clip
        int32_t hot;
        int32_t keyboard;
        int32_t type;
        int32_t expected;
    };
    constexpr int32_t Control = 7, Other = 8;
    // A disabled GUI still passes repaint, layout and used events. Outside the clip a press is
    // ignored but a key is not. Once a control is hot, a drag or release outside the clip is for
    // that control and keys are for the keyboard control.
    const Case cases[] = {
        {"disabled repaint", 0, true, 0, 0, InputEventType::Repaint, InputEventType::Repaint},
        {"disabled layout", 0, true, 0, 0, InputEventType::Layout, InputEventType::Layout},
        {"disabled used", 0, true, 0, 0, InputEventType::Used, InputEventType::Used},
        {"disabled press", 0, true, 0, 0, InputEventType::PointerPress, InputEventType::Ignore},
        {"disabled key", 0, true, 0, 0, InputEventType::KeyPress, InputEventType::Ignore},
        {"press outside", 1, false, 0, 0, InputEventType::PointerPress, InputEventType::Ignore},
        {"context click outside", 1, false, 0, 0, InputEventType::ContextClick, InputEventType::Ignore},
        {"key outside", 1, false, 0, 0, InputEventType::KeyPress, InputEventType::KeyPress},
        {"drag outside, no hot", 1, false, 0, 0, InputEventType::PointerDrag, InputEventType::PointerDrag},
        {"hot: drag outside reaches the hot control", 1, false, Control, 0, InputEventType::PointerDrag,
         InputEventType::PointerDrag},
        {"hot: release outside misses another control", 1, false, Other, 0, InputEventType::PointerRelease,
         InputEventType::Ignore},
        {"hot: key outside reaches the keyboard control", 1, false, Other, Control, InputEventType::KeyPress,
         InputEventType::KeyPress},
        {"hot: press outside misses the keyboard control", 1, false, Other, Control, InputEventType::PointerPress,
         InputEventType::Ignore},
        {"hot: repaint always passes", 0, false, Other, 0, InputEventType::Repaint, InputEventType::Repaint},
        {"hot: disabled drag of the hot control", 0, true, Control, 0, InputEventType::PointerDrag,
         InputEventType::Ignore},
    };
    for (const Case& c : cases) {
        state->enabled = c.enabled;
        // Twice the root size lies beyond the largest clip, so the pointer is outside once the
        // stack is reset from this event.
        state->Event().pointerPosition = c.inside ? Vector2f(1, 1) : Vector2f(GUIClipStack::RootSize * 2, 0);
        state->Event().delta = Vector2f();
        state->clipStack.Reset(state->Event());
        GUIState::Shared().hotControl = c.hot;
        state->keyboardControl = c.keyboard;
        // Just the type is filled in here; whether the pointer is inside comes from the state's
        // clip stack, not from this event.
        InputEvent event;
        event.type = c.type;
        EXPECT_EQ(state->GetTypeForControl(event, Control), c.expected) << c.name;
    }
    // The hot control is shared and not part of one display, so it is put back for the tests that
    // follow.
    GUIState::Shared().hotControl = 0;
}

TEST_F(GUIStateTest, DisplaysOutsideTheTableAndADeepStackAreRefused)
{
    ReportCapture reports;
    EXPECT_EQ(GUIState::At(8), nullptr);
    EXPECT_EQ(GUIState::At(-1), nullptr);
    EXPECT_FALSE(GUIState::PushDisplay(8));
    // A refused push leaves the current display as it was and needs no pop.
    EXPECT_EQ(GUIState::CurrentDisplay(), 0);

    int32_t pushed = 0;
    // The loop ends at the first refused push, so the count covers just the pushes that need a
    // pop.
    while (GUIState::PushDisplay(3))
        ++pushed;
    EXPECT_EQ(pushed, GUIDisplayStackCapacity);
    EXPECT_EQ(&GUIState::Current(), GUIState::At(3));
    for (int32_t i = 0; i < pushed; ++i)
        GUIState::PopDisplay();
    EXPECT_EQ(GUIState::CurrentDisplay(), 0);
    // The refusal of display 8 is not counted here, as it has nothing to do with depth.
    EXPECT_EQ(reports.CountContaining({"nested too deeply"}), 1u);
}

TEST_F(GUIStateTest, TheEventIsCopiedInAndCanPointAtAScriptsEvent)
{
    InputEvent source;
    source.Init(2);
    source.type = InputEventType::KeyPress;
    source.commandName = "Copy";
    state->SetEvent(source);
    // Changing the source after the call shows that the state holds a copy, with its own command
    // name.
    source.commandName = "Paste";
    EXPECT_EQ(state->Event().commandName, CoreString("Copy"));

    InputEvent scripts;
    // The state now refers to this local event without owning it, so it has to be forgotten before
    // the test ends.
    state->SetEventPointer(&scripts);
    EXPECT_EQ(&state->Event(), &scripts);
    state->SetEvent(source);
    EXPECT_EQ(&state->Event(), &scripts) << "the script's event is read and written in place";
    EXPECT_EQ(scripts.commandName, CoreString("Paste"));

    GUIState::ForgetEvent(&scripts);
    EXPECT_NE(&state->Event(), &scripts) << "a forgotten event is never read again";
    // The state's own event last held Copy, so Paste shows that forgetting an event keeps the
    // latest contents.
    EXPECT_EQ(state->Event().commandName, CoreString("Paste"));
    source.commandName = "Cut";
    state->SetEvent(source);
    // The later Cut goes to the state's own event and leaves the forgotten one alone.
    EXPECT_EQ(scripts.commandName, CoreString("Paste"));
}

}  // namespace
