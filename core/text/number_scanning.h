#pragma once
// Reading numbers out of text.

#include <cstdint>
#include <string_view>

struct NumberScan {
    bool isNumber;
    uint32_t scannedLength;   // characters walked before the scan ended or stopped
};

// Walks the text: a sign ('+' or '-') only as the first character, at most one decimal
// separator ('.' or ','), digits. Any other character stops the scan there with isNumber
// false; reaching the end gives isNumber true when a digit was seen.
NumberScan ScanNumber(std::string_view text);
bool IsNumber(std::string_view text);

// Optional sign, decimal digits, optionally '.' and fraction digits (no exponent, no ','),
// accumulated in double precision. consumed (when not null) receives the characters used.
float StringToFloat(const char* text, uint32_t* consumed);

// Decimal conversions as strtol / strtoll do them; a value outside the 32-bit range is
// clamped to it, as a 32-bit strtol would.
int32_t StringToInt(const char* text);
int64_t StringToInteger64(const char* text);
