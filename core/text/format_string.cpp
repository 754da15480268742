/*
 * Formats values through stack buffers with the printf family and then copies the text into the
 * engine's string types. CutLength stands between the two steps and turns the answer of snprintf
 * into the number of characters really in the buffer. The variadic functions mostly wrap a va_list
 * counterpart, and the number texts share one template with a smaller buffer. FormatByteSize picks
 * a unit by size and builds on FormatStringFixed.
 */
#include "core/text/format_string.h"

#include <cinttypes>
#include <cstdio>

namespace {

constexpr size_t NumberTextBufferSize = 256;

// Texts of FormatByteSize; see the header for the shapes.
constexpr int64_t ByteSizeKiloFrom = 512;
// 512 KB: each unit takes over at half of itself, so 524288 bytes read "0.5 MB".
constexpr int64_t ByteSizeMegaFrom = 0x80000;
// Compared with whole kilobytes: from 0x80000 KB (512 MB) on, the text is in GB.
constexpr int64_t ByteSizeGigaFromKilo = 0x7FFFF;
constexpr double ByteSizeUnitFactor = 1.0 / 1024.0;
constexpr char ByteSizeUnknownText[] = "Unknown";
static_assert(sizeof(ByteSizeUnknownText) - 1 == 7, "the text for negative sizes has 7 characters");

// snprintf answers the length the whole text would have had, not what it stored: 300 for a
// 256-byte buffer becomes 255, leaving out the NUL. A negative answer means an error and gives an
// empty text.
size_t CutLength(int written, size_t bufferSize)
{
    if (written < 0)
        return 0;
    return static_cast<size_t>(written) < bufferSize ? static_cast<size_t>(written) : bufferSize - 1;
}

template <class T>
CoreString NumberText(const char* format, T value)
{
    char buffer[NumberTextBufferSize];
    const int written = std::snprintf(buffer, sizeof(buffer), format, value);
    return CoreString(buffer, CutLength(written, sizeof(buffer)));
}

}  // namespace

// Formatting uses up the va_list, so a caller that needs the arguments again must take a va_copy
// before the call.
CoreString FormatStringV(const char* format, va_list arguments)
{
    char buffer[FormatStringBufferSize];
    const int written = std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    return CoreString(buffer, CutLength(written, sizeof(buffer)));
}

CoreString FormatString(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    CoreString result = FormatStringV(format, arguments);
    va_end(arguments);
    return result;
}

// An answer of size or more means that the text was cut.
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

LabelledString FormatStringFixed(const char* format, ...)
{
    char buffer[FormatStringBufferSize];
    va_list arguments;
    va_start(arguments, format);
    const int written = std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    LabelledString result(LabelTempThread);
    result.Assign(buffer, static_cast<uint32_t>(CutLength(written, sizeof(buffer))));
    return result;
}

CoreString IntToString(int32_t value) { return NumberText("%" PRId32, value); }
CoreString UIntToString(uint32_t value) { return NumberText("%" PRIu32, value); }
CoreString Int64ToString(int64_t value) { return NumberText("%" PRId64, value); }
CoreString UInt64ToString(uint64_t value) { return NumberText("%" PRIu64, value); }
CoreString DoubleToString(double value) { return NumberText("%.17g", value); }

LabelledString FormatByteSize(int64_t bytes)
{
    if (bytes < 0) {
        LabelledString unknown(LabelString);
        unknown.Assign(ByteSizeUnknownText, sizeof(ByteSizeUnknownText) - 1);
        return unknown;
    }
    if (bytes < ByteSizeKiloFrom)
        return FormatStringFixed("%d B", static_cast<int>(bytes));
    if (bytes < ByteSizeMegaFrom)
        return FormatStringFixed("%.1f KB", static_cast<double>(bytes) * ByteSizeUnitFactor);
    // Whole kilobytes first: 1572864 bytes are 1536 KB, which gives "1.5 MB".
    const int64_t kilo = bytes / 1024;
    // The integer division drops the part below a whole megabyte: 2097152 KB become 2048 MB and
    // then "2.00 GB".
    if (kilo > ByteSizeGigaFromKilo)
        return FormatStringFixed("%.2f GB", static_cast<double>(kilo / 1024) * ByteSizeUnitFactor);
    return FormatStringFixed("%.1f MB", static_cast<double>(kilo) * ByteSizeUnitFactor);
}
