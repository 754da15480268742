#pragma once
// The shapes of the records whose JSON forms are written for any record of that shape, which
// no engine value has yet: four-float vectors (Vector4f), rectangles (Rectf) and layer masks.
// The forms name the components, not the class, so every record with these members travels
// the same. Each shape's field list is a view over such a record, run through the JSON
// visitor like the lists of the value records; a record with a field list of its own
// (Quaternionf) travels by its own list instead.

#include <concepts>
#include <cstdint>

#include "core/transfer/field_list.h"
#include "serialize/json_names.h"

template <class T>
concept JsonFourFloatRecord = !FieldList::HasFieldList<T> && requires(T& value) {
    requires std::same_as<decltype(value.x), float>;
    requires std::same_as<decltype(value.y), float>;
    requires std::same_as<decltype(value.z), float>;
    requires std::same_as<decltype(value.w), float>;
};

template <class T>
concept JsonRectRecord = !FieldList::HasFieldList<T> && requires(T& value) {
    requires std::same_as<decltype(value.x), float>;
    requires std::same_as<decltype(value.y), float>;
    requires std::same_as<decltype(value.width), float>;
    requires std::same_as<decltype(value.height), float>;
};

template <class T>
concept JsonLayerMaskRecord = !FieldList::HasFieldList<T> && requires(T& value) {
    requires std::same_as<decltype(value.bits), uint32_t>;
};

// x, y, z, w: a maths value.
template <JsonFourFloatRecord T>
struct JsonFourFloatForm {
    static constexpr const char* TypeName = JsonName::Vector4Type;
    static constexpr uint32_t NodeMetaFlags = JsonName::MathsValueScope;
    T& value;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Float(JsonName::X, value.x);
        visitor.Float(JsonName::Y, value.y);
        visitor.Float(JsonName::Z, value.z);
        visitor.Float(JsonName::W, value.w);
    }
};

// Version 2: x, y, width, height.
template <JsonRectRecord T>
struct JsonRectForm {
    static constexpr const char* TypeName = JsonName::RectType;
    static constexpr int32_t Version = 2;
    T& value;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Float(JsonName::X, value.x);
        visitor.Float(JsonName::Y, value.y);
        visitor.Float(JsonName::Width, value.width);
        visitor.Float(JsonName::Height, value.height);
    }
};

// Version 2: the mask bits. JsonRead completes a mask read without version 2.
template <JsonLayerMaskRecord T>
struct JsonLayerMaskForm {
    static constexpr const char* TypeName = JsonName::LayerMaskType;
    static constexpr int32_t Version = 2;
    T& value;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.UInt32(JsonName::Bits, value.bits, JsonName::LayerMaskBitsFlags);
    }
};
