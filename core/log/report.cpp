// Interim printer to standard error; replaced by the log dispatcher.
#include "core/log/report.h"

#include <cstdarg>
#include <cstdio>

void Report(const char* message, int32_t, const char* file, int32_t line, uint32_t mode, int32_t, uint32_t,
            uint32_t)
{
    std::fprintf(stderr, "%s (mode 0x%x, %s:%d)\n", message, mode, file ? file : "", line);
}

void LogInfo(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::fputc('\n', stdout);
}
