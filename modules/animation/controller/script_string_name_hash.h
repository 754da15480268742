#pragma once
// The id of a parameter, layer or state that scripts name by text: the CRC-32 of the name's
// UTF-8 bytes (Crc32OfCString), computed from the UTF-16 units a managed string holds. Names of
// ASCII units only are hashed from the units' low bytes as they are checked, without a copy;
// any other name is converted to UTF-8 first, so both paths give the same id. A null or empty
// name gives 0.
//
// Any thread; the string form needs a thread attached to the script runtime.

#include <cstdint>

#include "scripting/script_api.h"

// The id of count UTF-16 units; null units give 0.
uint32_t NameHashOfUnits(const char16_t* units, uint32_t count);

// The string's units are read in place.
uint32_t ScriptStringNameHash(ScriptStringArg name);
