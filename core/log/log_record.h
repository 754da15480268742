#pragma once
// LogRecord: one report on its way through the dispatcher, and its two classifications.

#include <cstdint>

#include "core/log/report.h"

// The record only points at its texts; they belong to the caller for the duration of the
// call. On 64-bit the texts are pointers, so nothing may assume the record's size.
struct LogRecord {
    const char* message;
    const char* stackTrace;          // full stack trace; null or empty when none
    const char* strippedStackTrace;  // shortened trace for display; null or empty when none
    int32_t errorId;                 // 0 = none
    const char* file;
    int32_t line;
    uint32_t mode;
    int32_t contextInstanceId;  // 0 = none
    uint32_t identifier;        // passed through to the report hook only
    uint32_t extra;             // passed through to the report hook only
};

// The log type of a mode: the first matching rule wins.
constexpr LogType LogTypeFromMode(uint32_t mode)
{
    if (mode & 0x20000u)
        return LogType::Exception;
    if (mode & 0x102951u)
        return LogType::Error;
    if (mode & 0x200002u)
        return LogType::Assert;
    if (mode & 0x1280u)
        return LogType::Warning;
    return LogType::Log;
}

// The level handed to the printer; separate from the log type.
constexpr int32_t PrintLevelFromMode(uint32_t mode)
{
    if (mode & 0x404u)
        return 3;
    if (mode & 0x280u)
        return 2;
    if (mode & 0x200002u)
        return 1;
    return 0;
}

// LogInfo prints at this level.
constexpr int32_t InfoPrintLevel = 5;
