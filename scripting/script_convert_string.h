#pragma once
// The string converters of script fields (element type code 14), for single fields and for the
// elements of string arrays and lists. A string is stored as a native string field: a u32 byte
// count, the UTF-8 bytes and alignment to 4; an array or list as a u32 count and every string
// in that form, exactly as the native text-vector transfers store it.
//
// Texts are measured up to their first zero byte both ways: a managed string with an embedded
// zero character keeps only what precedes it, and so does a stored text. A null string writes
// count 0; every read stores a new managed string, the empty one for an empty text, never null.
// Strings are stored into fields and array elements through the runtime's write barrier.
//
// Single fields: StringFieldTree, StringWrite, StringRead, StringReadSwapped, StringReadByName.
// Elements (under the array adapters of script_array_field.h): StringArrayFieldTree,
// StringArrayWrite, StringArrayRead, StringArrayReadSwapped, StringArrayReadByName. No remap
// converter: a string holds no object reference. The converters report nothing; a stored
// count that cannot fit in the data fails the read through the reader, with 0 elements read.

#include "scripting/script_field_converters.h"

namespace ScriptStringConverters {
ScriptFieldConverterSet Field();
ScriptElementConverterSet Element();
// Registers both for code 14.
void Register();
}  // namespace ScriptStringConverters
