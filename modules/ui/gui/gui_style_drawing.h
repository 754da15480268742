#pragma once
// Drawing a GUI style: the chosen state's background (a nine-sliced texture grown by the
// overflow) and the content's image, placed inside the padded rect and clipped to the visible
// rect of the clip stack. Runs inside repaint events, on the calling thread's device. Main thread.

#include <cstdint>

#include "math/rect.h"
#include "modules/ui/gui/gui_control_content.h"
#include "modules/ui/gui_control_style.h"

class GUIState;

namespace GUIStyleDrawing {

// The factor of the alpha of everything a disabled GUI draws.
constexpr float DisabledAlpha = 0.5f;

// Nothing when the rect lies wholly above or below the visible rect.
void Draw(GUIState& state, const GUIControlStyle& style, const Rectf& rect, const GUIControlContent& content,
          bool hover, bool active, bool on, bool focus);
// The flags from the control's id: hover and active follow the hot control, focus the keyboard
// control; the content's tooltip becomes the mouse or keyboard tooltip.
void DrawForControl(GUIState& state, const GUIControlStyle& style, const Rectf& rect,
                    const GUIControlContent& content, int32_t controlId, bool on);

// The rect Draw uses: the fixed sides replace the rect's, and the edges are rounded.
Rectf DrawingRect(const GUIControlStyle& style, const Rectf& rect);

}  // namespace GUIStyleDrawing
