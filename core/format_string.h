#pragma once
// printf-style formatting into the engine's string type, cut at 10239 characters.

#include <cstdarg>
#include <cstddef>

#include "core/containers/core_string.h"

constexpr size_t FormatStringBufferSize = 10240;

CoreString FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
CoreString FormatStringV(const char* format, va_list arguments);

// Bounded formatting into a caller's buffer; answers what vsnprintf answers.
int FormatToBuffer(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int FormatToBufferV(char* buffer, size_t size, const char* format, va_list arguments);
