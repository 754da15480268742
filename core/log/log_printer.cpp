// The printer: Log::VPrintf and the line splitter Log::PrintLines.
#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "core/log/installed_log_hooks.h"
#include "core/log/log.h"
#include "core/log/log_internal.h"
#include "core/memory/memory_manager.h"

namespace {

constexpr int32_t DefaultMaxLineLength = 1023;
// Lines that fit are formatted on the stack; longer ones take a block under the log's label.
constexpr size_t StackLineSize = 2048;

std::atomic<LogPrintHook> printHook{nullptr};

// One locked stdio call per line, so lines from several threads never interleave.
void WriteLine(FILE* stream, const char* text, size_t length)
{
    flockfile(stream);
    std::fwrite(text, 1, length, stream);
    if (length == 0 || text[length - 1] != '\n')
        std::fputc('\n', stream);
    std::fflush(stream);
    funlockfile(stream);
}

bool IsLineBreak(char character) { return character == '\r' || character == '\n'; }

}  // namespace

void Log::SetPrintHook(LogPrintHook hook) { printHook.store(hook); }
LogPrintHook Log::InstalledPrintHook() { return printHook.load(); }

void Log::VPrintf(int32_t level, const char* format, va_list arguments)
{
    if (LogPrintHook hook = printHook.load()) {
        va_list hookArguments;
        va_copy(hookArguments, arguments);
        const bool letThrough = hook(level, format, hookArguments);
        va_end(hookArguments);
        if (!letThrough)
            return;
    }
    Internal::PrepareStreamForLine();

    char stackLine[StackLineSize];
    va_list lineArguments;
    va_copy(lineArguments, arguments);
    const int written = std::vsnprintf(stackLine, sizeof(stackLine), format, lineArguments);
    va_end(lineArguments);
    if (written < 0)
        return;
    const size_t length = static_cast<size_t>(written);
    if (length < sizeof(stackLine)) {
        WriteLine(stdout, stackLine, length);
        return;
    }
    // The block is optional: without it the line is printed cut to the stack buffer.
    char* longLine = static_cast<char*>(MemAlloc(length + 1, 16, Label7, AllocOptionAllowFailure));
    if (longLine == nullptr) {
        WriteLine(stdout, stackLine, sizeof(stackLine) - 1);
        return;
    }
    va_copy(lineArguments, arguments);
    std::vsnprintf(longLine, length + 1, format, lineArguments);
    va_end(lineArguments);
    WriteLine(stdout, longLine, length);
    MemFree(longLine, Label7);
}

void Log::Printf(int32_t level, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    VPrintf(level, format, arguments);
    va_end(arguments);
}

void Log::PrintLines(const char* text, int32_t maxLength)
{
    if (text == nullptr)
        return;
    // A length below 1 could never make progress; it means the default like -1.
    const int32_t pieceLimit = maxLength < 1 ? DefaultMaxLineLength : maxLength;
    const char* cursor = text;
    while (IsLineBreak(*cursor))
        ++cursor;
    while (*cursor != '\0') {
        int32_t pieceLength = 0;
        while (cursor[pieceLength] != '\0' && !IsLineBreak(cursor[pieceLength]) && pieceLength < pieceLimit)
            ++pieceLength;
        LogInfo("%.*s", static_cast<int>(pieceLength), cursor);
        cursor += pieceLength;
        while (IsLineBreak(*cursor))
            ++cursor;
    }
}
