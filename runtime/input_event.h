#pragma once
// InputEvent: one pointer, key or GUI event as the immediate-mode GUI and its scripts see it.
// A plain record: copies duplicate the command text, which the event owns (UTF-8).

#include <cstdint>

#include "core/containers/core_string.h"
#include "math/vector2.h"

// The type field's values. The GUI also writes Repaint, Layout, Ignore and Used into events.
namespace InputEventType {
constexpr int32_t PointerPress = 0;
constexpr int32_t PointerRelease = 1;
constexpr int32_t PointerMove = 2;
constexpr int32_t PointerDrag = 3;
constexpr int32_t KeyPress = 4;
constexpr int32_t KeyRelease = 5;
constexpr int32_t Scroll = 6;
constexpr int32_t Repaint = 7;
constexpr int32_t Layout = 8;
constexpr int32_t DragUpdate = 9;
constexpr int32_t DragPerform = 10;
constexpr int32_t Ignore = 11;
constexpr int32_t Used = 12;
constexpr int32_t DragExit = 15;
constexpr int32_t ContextClick = 16;
}  // namespace InputEventType

// Bit 0 of the modifiers: shift, which reverses keyboard focus cycling.
constexpr int32_t InputModifierShift = 1;

struct InputEvent {
    int32_t type = InputEventType::Ignore;
    Vector2f pointerPosition;
    Vector2f delta;
    int32_t button = 0;
    int32_t modifiers = 0;
    float pressure = 0.0f;
    int32_t clickCount = 0;
    uint16_t keyCode = 0;
    char16_t character = 0;
    int32_t displayIndex = 0;
    CoreString commandName;
    uint8_t flag = 0;

    // Type Ignore, every other field zero or empty, the display index as passed.
    void Init(int32_t display)
    {
        *this = InputEvent();
        displayIndex = display;
    }
};
