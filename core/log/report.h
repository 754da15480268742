#pragma once
// Reporting: every subsystem's errors, warnings and log lines enter here.
// Report and LogInfo may be called from any thread; a report raised while the same
// thread is inside the log's dispatcher is dropped. The dispatcher is core/log/log.h.

#include <cstdint>

// Mode bits of a report. The mode picks the log type and the printed form.
namespace ReportMode {
constexpr uint32_t Error = 0x1;
constexpr uint32_t Assert = 0x2;
constexpr uint32_t Log = 0x4;
constexpr uint32_t Warning = 0x200;
constexpr uint32_t ErrorAlt = 0x11;           // error raised by core services (memory, containers)
constexpr uint32_t OutOfMemory = 0x8011;
constexpr uint32_t Exception = 0x20000;
constexpr uint32_t NoStackTrace = 0x40000;
constexpr uint32_t ScriptException = 0x20104;
}  // namespace ReportMode

enum class LogType : int32_t {
    Error = 0,
    Assert = 1,
    Warning = 2,
    Log = 3,
    Exception = 4,
};

// Classifies, dispatches and prints one report; the texts belong to the caller and are
// only read during the call.
void Report(const char* message, int32_t errorId, const char* file, int32_t line, uint32_t mode,
            int32_t contextInstanceId, uint32_t identifier, uint32_t extra);

// Report naming the calling source location.
inline void ReportAt(const char* message, uint32_t mode, int32_t contextInstanceId = 0,
                     const char* file = __builtin_FILE(), int32_t line = __builtin_LINE())
{
    Report(message, 0, file, line, mode, contextInstanceId, 0, 0);
}

// Informational printf-style line (print level 5); a line feed is added when missing.
void LogInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
