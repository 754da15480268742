#pragma once
// The built-in controls that native code runs: the button, the toggle and the label. Each takes
// its id from the current GUI state, reacts to the event the state's filters let through, and
// draws on repaint. Main thread.

#include <cstdint>

#include "math/rect.h"
#include "modules/ui/gui/gui_control_content.h"
#include "modules/ui/gui_control_style.h"

class GUIState;

namespace GUIControls {

// The id hint every native button asks with.
constexpr int32_t ButtonHint = 0x77471352;
// The key that activates the control with keyboard focus (space).
constexpr uint16_t ActivateKey = 32;

bool DoButton(GUIState& state, const Rectf& rect, const GUIControlContent& content, const GUIControlStyle& style);
bool Button(GUIState& state, const Rectf& rect, const GUIControlContent& content, const GUIControlStyle& style,
            int32_t id);
bool Toggle(GUIState& state, const Rectf& rect, int32_t id, bool value, const GUIControlContent& content,
            const GUIControlStyle& style);
void DoLabel(GUIState& state, const Rectf& rect, const GUIControlContent& content, const GUIControlStyle& style);

}  // namespace GUIControls
