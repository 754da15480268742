#pragma once
// The immediate-mode GUI's style record as far as its JSON forms need it: the style, its
// eight interaction states and its four edge-inset records, with the defaults of a new style.
// Drawing, sizing and the module resources come with the GUI itself.

#include <cstdint>

#include "core/containers/core_string.h"
#include "math/color.h"
#include "math/vector2.h"
#include "objects/object_ref.h"

// Insets of a rectangle's four edges, in whole units.
struct EdgeInsets {
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;

    bool operator==(const EdgeInsets&) const = default;
};

// One interaction state: the background texture (drawn only when it resolves to a live
// texture) and the text colour.
struct GUIControlStyleState {
    ObjectRef background;
    ColorRGBAf textColor{0.0f, 0.0f, 0.0f, 1.0f};
};

struct GUIControlStyle {
    CoreString name;
    GUIControlStyleState normal;
    GUIControlStyleState hover;
    GUIControlStyleState active;
    GUIControlStyleState focused;
    GUIControlStyleState onNormal;
    GUIControlStyleState onHover;
    GUIControlStyleState onActive;
    GUIControlStyleState onFocused;
    EdgeInsets border;
    EdgeInsets margin;
    EdgeInsets padding;
    EdgeInsets overflow;
    ObjectRef font;  // may be empty
    int32_t alignment = 0;  // row * 3 + column: rows upper, middle, lower; columns left, centre, right
    uint8_t wordWrap = 0;
    uint8_t richText = 1;
    int32_t clipping = 0;  // non-zero: clip content that does not fit
    int32_t imagePosition = 0;  // 0 image left of the text, 1 above it, 2 image only, 3 text only
    Vector2f contentOffset;
    Vector2f clipOffset;
    float fixedWidth = 0.0f;  // 0: not fixed
    float fixedHeight = 0.0f;
    int32_t fontSize = 0;  // 0: the font's own size
    int32_t fontStyle = 0;
    uint8_t stretchWidth = 1;
    uint8_t stretchHeight = 0;
};
