#pragma once
// The JSON commands of script fields: for every field kind the command that moves the field to
// a JsonWrite document (transfer kind 8) or from a JsonRead document (kind 9). Each family's
// registered converter sets carry them in their jsonWrite and jsonRead words, so that the command
// builder picks them for the JSON kinds exactly as it picks the stream converters.
//
// Values of primitive kinds and of the in-place engine value types are copied through a local
// value (managed fields need not be aligned as the native types are); strings and references
// are stored back through the runtime's write barrier, and only when their member was read.
// The native-backed classes (curve, gradient, edge insets, GUI style) write a copy of the
// object's record, or the default record for a null field without making an object, and read
// into a default record that reaches the field's object (a new one for a null field, stored
// through the write barrier) only when the member was read; a style then gets its post-read
// call, after an array read on every non-null element in index order.

#include <cstdint>

#include "scripting/script_convert_value_type.h"
#include "scripting/script_field_converters.h"


namespace ScriptJsonConverters {
// Only the jsonWrite and jsonRead words are set.
ScriptFieldConverterSet Scalar(int32_t code);
ScriptElementConverterSet ScalarElement(int32_t code);
ScriptFieldConverterSet String();
ScriptElementConverterSet StringElement();
// Every value kind: the in-place value types and the native-backed classes (curve, gradient,
// edge insets, GUI style), whose fields and elements are script objects holding the record.
ScriptFieldConverterSet ValueType(ScriptValueKind kind);
ScriptElementConverterSet ValueTypeElement(ScriptValueKind kind);
ScriptFieldConverterSet Reference();
ScriptElementConverterSet ReferenceElement();
ScriptFieldConverterSet NestedField();
ScriptElementConverterSet NestedElement();
// The JSON words of every value kind, as the value and native-backed families take them at
// registration.
ScriptValueFamilyJson ValueFamily();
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
