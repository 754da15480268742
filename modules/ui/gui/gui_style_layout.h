#pragma once
// The GUI style's decisions that need no device: which interaction state a control shows, where
// its image and text go inside its padded rect, how large a content is, and the line height.
// Text sizes come from the caller (the text generator's size of the content's text). Main thread.

#include <cmath>
#include <cstdint>

#include "math/rect.h"
#include "math/vector2.h"
#include "modules/ui/gui_control_style.h"

namespace GUIStyleLayout {

// Image positions.
constexpr int32_t ImageLeft = 0;
constexpr int32_t ImageAbove = 1;
constexpr int32_t ImageOnly = 2;
constexpr int32_t TextOnly = 3;

// Where content sits when aligned to the middle of a row or column.
constexpr float MiddleFactor = 0.5f;
// The gap between an image and the text beside it.
constexpr float ImageTextGap = 1.0f;
// Line heights never use a font size above this.
constexpr int32_t LargestFontSize = 500;

// Adds 0.5 and takes the floor. Inline and without branches or integer conversions: every
// drawn control rounds its rect, and the calls then overlap. Below 2^23, adding and taking away
// 2^23 rounds a magnitude to the nearest whole number, and a step down where that went up gives
// the floor; floats at or beyond 2^23 (and NaN) are whole already. No library call is needed on
// targets without a rounding instruction.
inline float Round(float value)
{
    constexpr float WholeFrom = 8388608.0f;
    const float shifted = value + 0.5f;
    const float magnitude = std::fabs(shifted);
    const float nearest = std::copysign((magnitude + WholeFrom) - WholeFrom, shifted);
    const float floored = nearest > shifted ? nearest - 1.0f : nearest;
    return magnitude < WholeFrom ? floored : shifted;
}

// A state is usable when its background resolves to a live texture.
bool IsUsable(const GUIControlStyleState& state);
// The state a control shows for the flags; the normal (or on-normal) state when the GUI is
// disabled or the wanted state has no usable background.
const GUIControlStyleState& ChooseState(const GUIControlStyle& style, bool hover, bool active, bool on, bool focus,
                                        bool guiEnabled);

// The rect less the style's padding.
Rectf Padded(const GUIControlStyle& style, const Rectf& rect);

struct Placement {
    Vector2f contentSize;
    Rectf imageRect;
    Rectf textRect;
    bool hasImage = false;  // the rects are produced only where their part exists
    bool hasText = false;
};
// Places an image of imageSize and a text of textSize in the padded rect by the style's image
// position, alignment and content offset. iconSize (both non-zero) replaces the image's size.
Placement PlaceContent(const GUIControlStyle& style, const Rectf& padded, Vector2f imageSize, Vector2f textSize,
                       Vector2f iconSize);

// The size of a content with text of textSize and an image of imageSize (zero sizes for the parts
// a content lacks), limited by maxWidth and maxHeight (0 = no limit), padding included.
// emptyLineHeight is the height of a content without text or image.
Vector2f CalcSizeWithConstraints(const GUIControlStyle& style, Vector2f textSize, Vector2f imageSize, float maxWidth,
                                 float maxHeight, Vector2f iconSize, float emptyLineHeight);

// The line height of a font with the line spacing and font size for the style's font size.
float LineHeight(const GUIControlStyle& style, float fontLineSpacing, int32_t fontFontSize);

}  // namespace GUIStyleLayout
