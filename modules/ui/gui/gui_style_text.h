#pragma once
// The GUI style's text: a content's text laid out by the text module's shared cached generator
// (with the style's font, alignment, wrapping, rich-text flag and size), and what depends on it:
// the sizes of a content, its minimum and maximum widths, its height at a width, the line
// height, how many characters fit, and the cursor's position and index. Generators belong to
// the text module's cache: they are used at once and never kept. Main thread.

#include <cstdint>
#include <string_view>

#include "math/color.h"
#include "math/rect.h"
#include "math/vector2.h"
#include "modules/ui/gui/gui_control_content.h"
#include "modules/ui/gui_control_style.h"

class GUIState;
class TextGenerator;

namespace GUIStyleText {

// Tab stops, in spaces, of GUI text.
constexpr float TabSize = 4.0f;
// The narrowest width a word-wrapped text is asked to fit.
constexpr float MinimumWrapWidth = 32.0f;
// The height of the rect a text's height at a width is laid out in.
constexpr float LargeHeight = 100000.0f;

// The generator of the content's text inside rect (less the padding): null for an empty text,
// image position 2, or no font. colour, when given, replaces the normal state's tinted colour.
TextGenerator* Generate(const GUIState& state, const GUIControlStyle& style, const Rectf& rect,
                        const GUIControlContent& content, const ColorRGBA32* colour = nullptr);
// The generator's laid-out width and height; zero without one.
Vector2f TextSize(const TextGenerator* generator);
// The size of the content's image (0, 0 without a live texture or with image position 3).
Vector2f ImageSize(const GUIControlStyle& style, const GUIControlContent& content);

// The chosen font's line spacing, scaled to the style's font size (at most 500); 0 without a font.
float GetLineHeight(const GUIControlStyle& style);

// maxWidth and maxHeight 0: no limit. Padding included; a fixed width or height wins.
Vector2f CalcSizeWithConstraints(const GUIState& state, const GUIControlStyle& style,
                                 const GUIControlContent& content, float maxWidth, float maxHeight);
Vector2f CalcSize(const GUIState& state, const GUIControlStyle& style, const GUIControlContent& content);
struct WidthRange {
    float minimum = 0.0f;
    float maximum = 0.0f;
};
WidthRange CalcMinMaxWidth(const GUIState& state, const GUIControlStyle& style, const GUIControlContent& content);
float CalcHeight(const GUIState& state, const GUIControlStyle& style, const GUIControlContent& content, float width);
// 0 without a font.
int32_t CountCharactersThatFit(const GUIControlStyle& style, std::u16string_view text, float width);

// Where the cursor before the character sits, content and clip offsets included.
Vector2f GetCursorPixelPosition(const GUIState& state, const GUIControlStyle& style, const Rectf& rect,
                                const GUIControlContent& content, int32_t index);
// The character index nearest to the point; 0 without a generator.
int32_t GetCursorStringIndex(const GUIState& state, const GUIControlStyle& style, const Rectf& rect,
                             const GUIControlContent& content, Vector2f point);

}  // namespace GUIStyleText
