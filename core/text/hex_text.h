#pragma once
// Bytes as hexadecimal text, high nibble first, lower-case digits.

#include <cstdint>

#include "core/containers/core_string.h"

// 2 × count characters.
CoreString BytesToHexString(const void* data, uint32_t count);

// count bytes from 2 × count characters; both letter cases are read. There is no
// validation: a character that is not a hexadecimal digit counts as 0, and a text that ends
// (NUL) early leaves the remaining nibbles 0 without reading past it.
void HexStringToBytes(const char* text, uint32_t count, void* out);

// The lower-case digit table, and the value of one digit (0 for any other character).
inline constexpr char LowerHexDigits[] = "0123456789abcdef";
uint8_t HexDigitValue(char digit);
