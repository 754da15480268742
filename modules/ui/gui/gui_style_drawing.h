#pragma once
// Drawing a GUI style: the chosen state's background (a nine-sliced texture grown by the
// overflow), the content's text and image, placed inside the padded rect and clipped to the
// visible rect of the clip stack, and the text editing visuals (cursor, selection, underline).
// Runs inside repaint events, on the calling thread's device. Main thread.

#include <cstdint>

#include "math/color.h"
#include "math/rect.h"
#include "modules/ui/gui/gui_colour.h"
#include "modules/ui/gui/gui_control_content.h"
#include "modules/ui/gui_control_style.h"

class GUIState;

namespace GUIStyleDrawing {

// An underline's thickness and the place of its top below a line's top, in line heights; a
// selection end within this much of a line's top lies on that line.
constexpr float UnderlineThickness = 0.06f;
constexpr float UnderlineOffset = 0.95f;
constexpr float LineTolerance = 0.5f;

// Nothing when the rect lies wholly above or below the visible rect.
void Draw(GUIState& state, const GUIControlStyle& style, const Rectf& rect, const GUIControlContent& content,
          bool hover, bool active, bool on, bool focus);
// The flags from the control's id: hover and active follow the hot control, focus the keyboard
// control; the content's tooltip becomes the mouse or keyboard tooltip.
void DrawForControl(GUIState& state, const GUIControlStyle& style, const Rectf& rect,
                    const GUIControlContent& content, int32_t controlId, bool on);
// A text field: with focus the selection between the cursor and the selection index (first an
// underline of that range when underline is set, which then collapses the selection to the
// cursor), under the content.
void DrawWithTextSelection(GUIState& state, const GUIControlStyle& style, const Rectf& rect,
                           const GUIControlContent& content, bool hover, bool active, bool on, bool focus,
                           bool underline, int32_t cursorIndex, int32_t selectionIndex, const ColorRGBAf& cursorColor,
                           const ColorRGBAf& selectionColor);
// A 1-unit wide, line-high cursor before the character; nothing while the GUI is disabled.
void DrawCursor(GUIState& state, const GUIControlStyle& style, const Rectf& rect, const GUIControlContent& content,
                int32_t index, const ColorRGBAf& cursorColor);

// The rect Draw uses: the fixed sides replace the rect's, and the edges are rounded.
Rectf DrawingRect(const GUIControlStyle& style, const Rectf& rect);

}  // namespace GUIStyleDrawing
