#pragma once
// Arrays and lists of primitive elements (booleans, chars, the integers of 8 to 64 bits, floats
// and doubles) in script fields: the element converters that the array adapters
// (scripting/script_array_field_run.h) call. In a stream such a field is stored exactly as a
// native dynamic array of the same element type: a u32 count, the elements in the stream's byte
// order, and zero padding to 4 after 1- and 2-byte elements. Booleans declare the unsigned 8-bit
// type name and chars the unsigned 16-bit one, as single fields do.
//
// Stored counts are checked against the bytes that remain before anything is allocated (each
// element takes its width); an impossible count is reported by the reader and read as none.
// Element bytes are copied raw into the managed array: primitives hold no references.
//
// Also the registration of the families this file's neighbours build: array adapters, nested
// classes (scripting/script_convert_nested.h) and references (scripting/script_convert_reference.h).

#include <cstdint>

#include "scripting/script_field_converters.h"

// The element converters of element type code 2 to 13 (every kind but remap, which never keeps
// primitive arrays; the JSON kinds included); an empty set for other codes.
ScriptElementConverterSet PrimitiveArrayElementConverters(int32_t code);

// The type name one element declares (null for codes without primitive elements).
const char* PrimitiveElementTypeName(int32_t code);

// Registers the array adapters, the nested runners and the reference converters, each with its
// JSON commands. Runs after the scalar and string families registered: it reads their sets back
// and sets them again completed with the primitive array elements and the JSON commands.
void RegisterArrayNestedReferenceConverters();
