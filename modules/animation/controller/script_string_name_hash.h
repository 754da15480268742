#pragma once
// The id of a parameter, layer or state that scripts name by text: the CRC-32 of the name's
// UTF-8 bytes (Crc32OfCString), computed from the UTF-16 units a managed string holds. Names of
// ASCII units only are hashed from the units' low bytes without a conversion; any other name is
// converted to UTF-8 first, so both paths give the same id. A null or empty name gives 0.
//
// Any thread; the string form needs a thread attached to the script runtime.

#include <cstdint>

#include "scripting/script_api.h"

// CRC-32 of the low byte of each of count units (every unit must be below 128).
uint32_t NameHashUtf16(const char16_t* units, uint32_t count);

// The id of count UTF-16 units; null units give 0.
uint32_t NameHashOfUnits(const char16_t* units, uint32_t count);

uint32_t ScriptStringNameHash(ScriptStringArg name);
