#pragma once
// UTF-8 to UTF-16 conversion, the one converter of the engine (the application runtime's
// front ends call it too). Lenient mode only: every well-formed sequence yields exactly one
// UTF-16 unit, so a target of as many units as the source has bytes always suffices. Only the
// Basic Multilingual Plane is produced: code points above U+FFFF (and surrogate code points)
// become U+FFFD, never surrogate pairs. An ill-formed sequence stops the conversion; a source
// that ends inside a sequence keeps the units converted before it.

#include <cstdint>

enum class Utf8ConversionResult : int32_t {
    Complete = 0,
    SourceExhausted = 1,   // the source ends inside a sequence
    TargetExhausted = 2,   // target full (only the UTF-16 to UTF-8 direction can answer it)
    SourceIllegal = 3,
};

// True when the sequence of 1 to 4 bytes is well-formed UTF-8 (no overlong forms, no encoded
// surrogates, nothing above U+10FFFF). Lengths 5 and 6 (the obsolete forms) are never legal.
bool IsLegalUtf8Sequence(uint32_t length, const uint8_t* bytes);

// Converts [source, sourceEnd) and advances source and target past what was converted. On
// SourceExhausted and SourceIllegal, source is left at the lead byte of the sequence that
// stopped the conversion. The target end is not tested (see above).
Utf8ConversionResult ConvertUtf8ToUtf16(const uint8_t*& source, const uint8_t* sourceEnd, char16_t*& target);

// Converts byteLength bytes of text into out, which holds at least byteLength units.
// Answers true with the number of units written (a text ending inside a sequence gives the
// units before it), or false with a count of 0 when the text holds an ill-formed sequence.
bool Utf8ToUtf16(const char* text, uint32_t byteLength, char16_t* out, uint32_t& outUnitCount);
