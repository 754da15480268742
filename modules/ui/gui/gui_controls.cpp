/*
 * Runs buttons, toggles and labels against the event held by the GUI state. On a repaint a control
 * just draws; on other events the button and the toggle share one click handler, which claims
 * hotControl on a press and completes the click on the release. Since these are separate events,
 * the same control has to come with the same id each time. An event that a click control reacts to
 * becomes Used.
 */
#include "modules/ui/gui/gui_controls.h"

#include "modules/ui/gui/gui_clip_stack.h"
#include "modules/ui/gui/gui_state.h"
#include "modules/ui/gui/gui_style_drawing.h"

namespace GUIControls {

namespace {

// What a click-like control did with the event.
enum class ClickResult {
    None,
    Clicked,  // a completed click inside, or the activate key on the focused control
};

// type: the event's type as the control sees it (GUIState::GetTypeForControl).
ClickResult HandleClick(GUIState& state, const Rectf& rect, int32_t id, int32_t type)
{
    InputEvent& event = state.Event();
    const bool inside = GUIRectContains(rect, event.pointerPosition);
    GUISharedState& shared = *state.shared;
    switch (type) {
    case InputEventType::PointerPress:
        if (inside) {
            // Claiming hotControl ties the coming drags and release to this control, even when the
            // pointer has left the rect by then.
            shared.hotControl = id;
            event.type = InputEventType::Used;
        }
        return ClickResult::None;
    case InputEventType::PointerRelease:
        if (shared.hotControl != id)
            return ClickResult::None;
        // The claim ends before the inside test, so a release outside cancels the click but still
        // frees hotControl and uses the event.
        shared.hotControl = 0;
        event.type = InputEventType::Used;
        if (!inside)
            return ClickResult::None;
        state.changed = 1;
        return ClickResult::Clicked;
    case InputEventType::PointerDrag:
        if (shared.hotControl == id)
            event.type = InputEventType::Used;
        return ClickResult::None;
    case InputEventType::KeyPress:
        // The key needs keyboard focus on this id; where the pointer is does not matter.
        if (event.keyCode != ActivateKey || state.keyboardControl != id)
            return ClickResult::None;
        event.type = InputEventType::Used;
        state.changed = 1;
        return ClickResult::Clicked;
    default:
        return ClickResult::None;
    }
}

}  // namespace

bool DoButton(GUIState& state, const Rectf& rect, const GUIControlContent& content, const GUIControlStyle& style)
{
    const int32_t id = state.GetControlIDWithRect(ButtonHint, GUIFocusType::Passive, rect);
    return Button(state, rect, content, style, id);
}

bool Button(GUIState& state, const Rectf& rect, const GUIControlContent& content, const GUIControlStyle& style,
            int32_t id)
{
    const int32_t type = state.GetTypeForControl(state.Event(), id);
    if (type == InputEventType::Repaint) {
        GUIStyleDrawing::DrawForControl(state, style, rect, content, id, false);
        return false;
    }
    return HandleClick(state, rect, id, type) == ClickResult::Clicked;
}

bool Toggle(GUIState& state, const Rectf& rect, int32_t id, bool value, const GUIControlContent& content,
            const GUIControlStyle& style)
{
    const int32_t type = state.GetTypeForControl(state.Event(), id);
    if (type == InputEventType::Repaint) {
        GUIStyleDrawing::DrawForControl(state, style, rect, content, id, value);
        return value;
    }
    // The toggle keeps no value of its own: the caller has to store the answer and pass it in next
    // time.
    return HandleClick(state, rect, id, type) == ClickResult::Clicked ? !value : value;
}

void DoLabel(GUIState& state, const Rectf& rect, const GUIControlContent& content, const GUIControlStyle& style)
{
    if (state.Event().type != InputEventType::Repaint)
        return;
    GUIStyleDrawing::Draw(state, style, rect, content, false, false, false, false);
    const Vector2f pointer = state.Event().pointerPosition;
    // The visible rect is tested too, so a part of the label that is clipped away shows no
    // tooltip.
    if (!content.tooltip.empty() && GUIRectContains(rect, pointer) &&
        GUIRectContains(state.clipStack.VisibleRect(), pointer))
        state.SetMouseTooltip(content.tooltip);
}

}  // namespace GUIControls
