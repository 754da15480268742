#pragma once
// UTF-8 and UTF-16 conversion, the one converter of the engine (the application runtime's
// front ends call it too).
//
// UTF-8 to UTF-16 produces only the Basic Multilingual Plane: every well-formed sequence
// yields exactly one unit, so a target of as many units as the source has bytes always
// suffices. Code points above U+FFFF become U+FFFD, never surrogate pairs (lossy by design:
// only text for the platform takes this road); surrogate code points become U+FFFD in lenient
// mode and stop the conversion in strict mode. An ill-formed sequence stops the conversion; a
// source that ends inside a sequence keeps the units converted before it.
//
// UTF-16 to UTF-8 combines surrogate pairs into one 4-byte sequence. In lenient mode an
// unpaired surrogate is encoded as it is (three bytes); in strict mode it stops the conversion,
// except a high surrogate that is the source's last unit, which both modes encode as it is.
//
// Both directions test the target end and stop with TargetExhausted, leaving both positions
// at the start of the sequence or unit that did not fit.

#include <cstdint>

#include "core/containers/core_string.h"
#include "core/containers/dynamic_array.h"

enum class Utf8ConversionResult : int32_t {
    Complete = 0,
    SourceExhausted = 1,  // the source ends inside a sequence
    TargetExhausted = 2,  // target full
    SourceIllegal = 3,
};

enum class Utf8ConversionMode : int32_t {
    Strict = 0,
    Lenient = 1,
};

// True when the sequence of 1 to 4 bytes is well-formed UTF-8 (no overlong forms, no encoded
// surrogates, nothing above U+10FFFF). Lengths 5 and 6 (the obsolete forms) are never legal.
bool IsLegalUtf8Sequence(uint32_t length, const uint8_t* bytes);

// Converts [source, sourceEnd) into [target, targetEnd) and advances source and target past
// what was converted. On any result but Complete, source is left at the lead byte of the
// sequence that stopped the conversion.
Utf8ConversionResult ConvertUtf8ToUtf16(const uint8_t*& source, const uint8_t* sourceEnd, char16_t*& target,
                                        const char16_t* targetEnd,
                                        Utf8ConversionMode mode = Utf8ConversionMode::Lenient);

// The same in the other direction; on any result but Complete, source is left at the unit
// (the high unit of a pair) that stopped the conversion.
Utf8ConversionResult ConvertUtf16ToUtf8(const char16_t*& source, const char16_t* sourceEnd, uint8_t*& target,
                                        const uint8_t* targetEnd,
                                        Utf8ConversionMode mode = Utf8ConversionMode::Lenient);

// Converts byteLength bytes of text into out, which holds at least byteLength units.
// Answers true with the number of units written (a text ending inside a sequence gives the
// units before it), or false with a count of 0 when the text holds an ill-formed sequence.
bool Utf8ToUtf16(const char* text, uint32_t byteLength, char16_t* out, uint32_t& outUnitCount);

// Lenient conversions into a growable array or string, sized for the worst case first and
// then to what was written; the size is 0 on failure (and the answer false).
bool Utf8ToUtf16Array(const char* text, uint32_t byteLength, DynamicArray<char16_t>& out);
bool Utf16ToUtf8String(const char16_t* units, uint32_t unitCount, CoreString& out);
bool Utf16ToUtf8String(const DynamicArray<char16_t>& units, CoreString& out);
