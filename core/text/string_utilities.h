#pragma once
// Small text operations on the engine's string type: case, editing, joining, splitting and
// comparing. Inputs are taken by view and never changed (except the in-place replace); new
// strings have their blocks under label 66. Letter case folding is ASCII only: 'A' to 'Z'
// match 'a' to 'z' and every other byte, UTF-8 included, stays as it is.

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/containers/core_string.h"

using CoreStringVector = std::vector<CoreString, StlAllocator<CoreString, LabelString>>;

// ===== Case =====

CoreString StringToLowerAscii(std::string_view text);
CoreString StringToLower(std::string_view text);

// ===== Editing and joining =====

// Replaces every occurrence of find, left to right; replaced text is never scanned again.
// An empty find changes nothing.
void StringReplaceAll(CoreString& text, std::string_view find, std::string_view replacement);
void StringReplaceAll(CoreString& text, const char* find, const char* replacement);

// The text without the leading and trailing characters that occur in characters.
CoreString StringTrim(std::string_view text, std::string_view characters);

// a, then separator only when both a and b are non-empty, then b.
CoreString JoinWithSeparator(std::string_view a, std::string_view separator, std::string_view b);

// Both texts in one new string, allocated once; a null text counts as empty.
CoreString ConcatCStrings(const char* a, const char* b);
CoreString ConcatStringCString(const CoreString& text, const char* b);
namespace String {
CoreString Concat(const char* cText, const CoreString& text);
}

// ===== Splitting =====

// Appends the non-empty pieces between separators to out. With maxParts above 0, once only
// one part is left to fill, the whole remainder from that point (separators included) is the
// last piece. maxParts 0 or negative: no limit.
void SplitByChar(std::string_view text, char separator, CoreStringVector& out, int32_t maxParts);

// The non-empty pieces of text[0, length) between occurrences of separator, in order.
CoreStringVector StringSplit(const char* text, size_t length, char separator);

// ===== Comparing =====

// Zero-terminated texts compared as unsigned bytes: the difference of the first differing
// bytes (after folding for the NoCase forms), 0 when equal. The N form looks at no more than
// n characters.
int StringCompare(const char* a, const char* b);
int StringCompareNoCase(const char* a, const char* b);
int StringCompareNoCaseN(const char* a, const char* b, size_t n);

// Every character of the zero-terminated prefix matches the start of the text.
bool StringStartsWith(const char* text, const char* prefix);
bool StringStartsWithNoCase(const char* text, const char* prefix);

// False when the suffix is longer than the text; reads nothing outside either text.
bool StringEndsWith(const char* text, size_t textLength, const char* suffix, size_t suffixLength);
bool StringEndsWithNoCase(const char* text, size_t textLength, const char* suffix, size_t suffixLength);

// ===== Reporting =====

// Report with the string's text as the message.
void ReportString(const CoreString& message, int32_t errorId, const char* file, int32_t line, uint32_t mode,
                  int32_t contextInstanceId, uint32_t identifier, uint32_t extra);
