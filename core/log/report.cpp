// Report and LogInfo: the entry points every subsystem reports through.
#include "core/log/report.h"

#include <cstdarg>

#include "core/log/log.h"

void Report(const char* message, int32_t errorId, const char* file, int32_t line, uint32_t mode,
            int32_t contextInstanceId, uint32_t identifier, uint32_t extra)
{
    // The fields are filled by position, so the order here must match LogRecord's declaration.
    const LogRecord record{message, "", "", errorId, file, line, mode, contextInstanceId, identifier, extra};
    Log::BuildAndDispatch(record);
}

void LogInfo(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    Log::VPrintf(InfoPrintLevel, format, arguments);
    // va_end has to run in the function that called va_start, after the last use of the list.
    va_end(arguments);
}
