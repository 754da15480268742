#pragma once
// The JSON commands of script fields: for every field kind the command that moves the field to
// a JsonWrite document (transfer kind 8) or from a JsonRead document (kind 9). Each family's
// registered converter sets carry them in their jsonWrite and jsonRead words, so that the command
// builder picks them for the JSON kinds exactly as it picks the stream converters.
//
// Values of primitive kinds and of the in-place engine value types are copied through a local
// value (managed fields need not be aligned as the native types are); strings and references
// are stored back through the runtime's write barrier, and only when their member was read.

#include <cstdint>

#include "scripting/script_field_converters.h"

enum class ScriptJsonValueType : uint8_t {
    Vector2f,
    Vector3f,
    Vector4f,
    Quaternionf,
    Rectf,
    Matrix4x4f,
    AABB,
    ColorRGBAf,
    ColorRGBA32,
    LayerMask,
};
constexpr int32_t ScriptJsonValueTypeCount = 10;

namespace ScriptJsonConverters {
// Only the jsonWrite and jsonRead words are set.
ScriptFieldConverterSet Scalar(int32_t code);
ScriptElementConverterSet ScalarElement(int32_t code);
ScriptFieldConverterSet String();
ScriptElementConverterSet StringElement();
ScriptFieldConverterSet ValueType(ScriptJsonValueType type);
ScriptElementConverterSet ValueTypeElement(ScriptJsonValueType type);
ScriptFieldConverterSet Reference();
ScriptElementConverterSet ReferenceElement();
ScriptFieldConverterSet NestedField();
ScriptElementConverterSet NestedElement();
// The array adapters of the JSON kinds.
ScriptFieldConverterSet ArrayAdapters();

// Copies the two JSON words of from into to.
template <class Set>
void AddJson(Set& to, const Set& from)
{
    to.jsonWrite = from.jsonWrite;
    to.jsonRead = from.jsonRead;
}
}  // namespace ScriptJsonConverters
