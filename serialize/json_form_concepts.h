#pragma once
// The shapes of the value classes whose JSON forms are written for any record of that shape:
// four-float vectors (Vector4f, Quaternionf), rectangles (Rectf) and layer masks. The forms
// name the components, not the class, so every record with these members travels the same.

#include <concepts>
#include <cstdint>

template <class T>
concept JsonFourFloatRecord = requires(T& value) {
    requires std::same_as<decltype(value.x), float>;
    requires std::same_as<decltype(value.y), float>;
    requires std::same_as<decltype(value.z), float>;
    requires std::same_as<decltype(value.w), float>;
};

template <class T>
concept JsonRectRecord = requires(T& value) {
    requires std::same_as<decltype(value.x), float>;
    requires std::same_as<decltype(value.y), float>;
    requires std::same_as<decltype(value.width), float>;
    requires std::same_as<decltype(value.height), float>;
};

template <class T>
concept JsonLayerMaskRecord = requires(T& value) {
    requires std::same_as<decltype(value.bits), uint32_t>;
};
