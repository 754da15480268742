#pragma once
// printf-style formatting: into the engine's string type (cut at 10239 characters), into a
// caller's buffer, into a LabelledString, plus the fixed number texts and the byte-size text.

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "core/containers/core_string.h"
#include "core/containers/labelled_string.h"

// Bytes of the stack buffer the formatting goes through; results keep at most one byte less.
constexpr size_t FormatStringBufferSize = 10240;

CoreString FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
CoreString FormatStringV(const char* format, va_list arguments);

// Bounded formatting into a caller's buffer; answers what vsnprintf answers.
int FormatToBuffer(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int FormatToBufferV(char* buffer, size_t size, const char* format, va_list arguments);

// FormatString into a LabelledString under label 1 (the calling thread's temporary memory):
// the result is meant to be used and dropped soon.
LabelledString FormatStringFixed(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Number texts, at most 255 characters each. DoubleToString keeps 17 significant digits, so
// reading the text back gives the same double.
CoreString IntToString(int32_t value);
CoreString UIntToString(uint32_t value);
CoreString Int64ToString(int64_t value);
CoreString UInt64ToString(uint64_t value);
CoreString DoubleToString(double value);

// A readable byte count: "511 B", "0.5 KB", "1.5 MB", "2.00 GB"; a negative count gives
// "Unknown". Units are binary (1 KB = 1024 bytes). Under label 1 except "Unknown" (label 66).
LabelledString FormatByteSize(int64_t bytes);
