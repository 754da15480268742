/*
 * Runs vsnprintf either into a fixed stack buffer, whose text then becomes a CoreString, or
 * straight into the caller's buffer; the variadic functions only wrap their va_list counterparts.
 */
#include "core/format_string.h"

#include <cstdio>

CoreString FormatStringV(const char* format, va_list arguments)
{
    char buffer[FormatStringBufferSize];
    const int written = std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    // A negative result means formatting failed and the buffer holds nothing usable.
    if (written < 0)
        return CoreString();
    // vsnprintf answers the untruncated length, so 12000 becomes 10239 here, the characters kept
    // before the terminator.
    const size_t length = static_cast<size_t>(written) < sizeof(buffer) ? static_cast<size_t>(written)
                                                                        : sizeof(buffer) - 1;
    return CoreString(buffer, length);
}

CoreString FormatString(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    CoreString result = FormatStringV(format, arguments);
    va_end(arguments);
    return result;
}

int FormatToBufferV(char* buffer, size_t size, const char* format, va_list arguments)
{
    return std::vsnprintf(buffer, size, format, arguments);
}

int FormatToBuffer(char* buffer, size_t size, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int written = FormatToBufferV(buffer, size, format, arguments);
    va_end(arguments);
    return written;
}
