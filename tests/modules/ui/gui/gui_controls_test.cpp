/*
 * Feeds hand-made events to the button, toggle and tooltip code on display 0, then checks the
 * answers and the state they leave. A test fills in the event, resets the clip stack with it, and
 * runs the controls between BeginGUI and EndGUI. A click spans several such calls: the hot control
 * in the shared state and the ids in the record carry it from press to release.
 */
#include "modules/ui/gui/gui_controls.h"

#include <gtest/gtest.h>

#include <vector>

#include "modules/ui/gui/gui_state.h"
#include "modules/ui/gui/gui_style_drawing.h"

namespace {

class GUIControlsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(GUIState::Create(0)); }
    void TearDown() override { GUIState::Destroy(0); }

    // One GUI call on an event of the type with the pointer at (x, y); answers the button's result.
    bool ButtonCall(int32_t type, float x, float y)
    {
        GUIState& state = *GUIState::At(0);
        state.Event().type = type;
        state.Event().pointerPosition = Vector2f(x, y);
        state.Event().delta = Vector2f();
        // The event gets its type and pointer before this, because the clip stack is reset from
        // the event as it stands.
        state.clipStack.Reset(state.Event());
        state.BeginGUI(&record);
        const bool clicked = GUIControls::DoButton(state, Rectf(10, 10, 50, 20), content, style);
        // The button is the one control requested in this call, so entry 0 is its entry.
        buttonId = record.entries[0].id;
        state.EndGUI();
        state.clipStack.EndEvent(state.Event());
        return clicked;
    }

    // Kept across the calls of a test, so that the button finds the same id again on press, drag
    // and release.
    BehaviourGUIState record;
    GUIControlContent content;
    GUIControlStyle style;
    int32_t buttonId = 0;
};

TEST_F(GUIControlsTest, AButtonClicksOnlyWhenPressedAndReleasedInside)
{
    struct Step {
        int32_t type;
        float x, y;
        bool clicked;
        bool hot;  // the button is the hot control afterwards
    };
    // The button covers x 10 to 60 and y 10 to 30: (20, 15) and (25, 15) are inside, (200, 15) is
    // too far right and (0, 0) misses on both axes.
    const std::vector<std::vector<Step>> sequences = {
        // pressed inside, dragged away and back, released inside: a click
        {{InputEventType::PointerPress, 20, 15, false, true},
         {InputEventType::PointerDrag, 200, 15, false, true},
         {InputEventType::PointerRelease, 25, 15, true, false}},
        // pressed inside, released outside: no click, and the button lets go
        {{InputEventType::PointerPress, 20, 15, false, true}, {InputEventType::PointerRelease, 200, 15, false, false}},
        // pressed outside: a release inside does nothing
        {{InputEventType::PointerPress, 0, 0, false, false}, {InputEventType::PointerRelease, 20, 15, false, false}},
    };
    // Nothing is reset between sequences, so each has to end with the button no longer hot, or the
    // next would start in the wrong state.
    for (size_t sequence = 0; sequence < sequences.size(); ++sequence) {
        for (const Step& step : sequences[sequence]) {
            EXPECT_EQ(ButtonCall(step.type, step.x, step.y), step.clicked) << sequence << " " << step.type;
            EXPECT_EQ(GUIState::Shared().hotControl == buttonId, step.hot) << sequence << " " << step.type;
        }
    }
    EXPECT_EQ(record.entries[0].hint, GUIControls::ButtonHint);
    EXPECT_EQ(record.entries[0].focusable, 0);
}

TEST_F(GUIControlsTest, SpaceOnTheFocusedToggleFlipsItAndMarksTheChange)
{
    GUIState& state = *GUIState::At(0);
    state.clipStack.Reset(state.Event());
    // Both start values are tried, so a toggle that just answered true would fail on the second
    // pass.
    for (const bool value : {false, true}) {
        state.Event().type = InputEventType::KeyPress;
        state.Event().keyCode = GUIControls::ActivateKey;
        // The toggle is handed its id directly, so the call needs no record.
        state.BeginGUI(nullptr);
        const int32_t id = 77;
        state.keyboardControl = id;
        EXPECT_EQ(GUIControls::Toggle(state, Rectf(0, 0, 10, 10), id, value, content, style), !value);
        EXPECT_EQ(state.changed, 1);
        EXPECT_EQ(state.Event().type, InputEventType::Used);
        state.EndGUI();
    }
    // Another key, or without focus, keeps the value.
    state.Event().type = InputEventType::KeyPress;
    state.Event().keyCode = 13;
    state.BeginGUI(nullptr);
    // The value passed in is true, so a kept value answers true where a flip would answer false.
    EXPECT_TRUE(GUIControls::Toggle(state, Rectf(0, 0, 10, 10), 77, true, content, style));
    EXPECT_EQ(state.changed, 0);
    state.EndGUI();
    state.clipStack.EndEvent(state.Event());
}

TEST_F(GUIControlsTest, RepaintsRaiseTheTooltipsOfHoveredAndFocusedControls)
{
    GUIState& state = *GUIState::At(0);
    content.tooltip = u"tip";
    state.Event().type = InputEventType::Repaint;
    state.Event().pointerPosition = Vector2f(5, 5);
    state.clipStack.Reset(state.Event());
    state.BeginGUI(nullptr);
    state.keyboardControl = 9;
    // Control 8 lies under the pointer at (5, 5) while control 9 has the focus, so this draw sets
    // the mouse tooltip alone.
    GUIStyleDrawing::DrawForControl(state, style, Rectf(0, 0, 10, 10), content, 8, false);
    ASSERT_NE(state.mouseTooltip, nullptr);
    EXPECT_EQ(*state.mouseTooltip, GUIText(u"tip"));
    EXPECT_EQ(state.keyboardTooltip, nullptr);
    EXPECT_EQ(state.mouseUsed, 1);
    GUIStyleDrawing::DrawForControl(state, style, Rectf(50, 50, 10, 10), content, 9, false);
    ASSERT_NE(state.keyboardTooltip, nullptr);
    state.EndGUI();
    EXPECT_EQ(state.mouseTooltip, nullptr);  // tooltips never outlive the call
    state.clipStack.EndEvent(state.Event());
}

TEST(GUIStyleDrawingTest, TheDrawingRectRoundsItsEdgesAndTakesFixedSides)
{
    GUIControlStyle style;
    // The edges are rounded, not the size: the right edge 1.4 + 10.2 = 11.6 becomes 12, which
    // leaves a width of 12 - 1 = 11, where rounding 10.2 would give 10. The bottom edge 7.6
    // becomes 8, so the height is 8 - 3 = 5.
    EXPECT_EQ(GUIStyleDrawing::DrawingRect(style, Rectf(1.4f, 2.6f, 10.2f, 5.0f)), Rectf(1, 3, 11, 5));
    style.fixedWidth = 20;
    // The fixed width replaces the computed 11, while the position and the height still come from
    // the rounded edges.
    EXPECT_EQ(GUIStyleDrawing::DrawingRect(style, Rectf(1.4f, 2.6f, 10.2f, 5.0f)), Rectf(1, 3, 20, 5));
}

}  // namespace
