#pragma once
// The log: turns reports into records, attaches stack traces and dispatches them.
//
// Report (core/log/report.h) builds a LogRecord and hands it to Log::BuildAndDispatch,
// which attaches the stack traces in the style chosen per log type and calls Log::Write.
// Log::Write hands the record to four kinds of receivers in this order: GlobalCallbacks
// list 46, the registered listeners, the printer (behind the optional print hook) and
// the optional report hook.
//
// Threads: Report and LogInfo may be called from any thread. A report raised on a thread
// that is already inside Log::Write (from a listener, a hook, list 46 or the printer) is
// dropped; the guard is per thread. The listener list and the hooks are set up during
// start-up before worker threads report and torn down in the final teardown; the
// printer's stream choice and the log file are guarded by the sink's own lock. Each
// printed line is written in one locked stdio call and flushed at once.
//
// Nothing in the log reports through Report: that would recurse.

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "core/containers/core_string.h"
#include "core/log/log_record.h"
#include "core/log/report.h"

enum class StackTraceStyle : int32_t {
    None = 0,
    ScriptOnly = 1,
    Full = 2,  // native frames
};
// The style table has six entries; entries 0 to 4 are read by log type, entry 5 is only
// stored and read back. Any value other than the three styles gives empty traces but,
// being non-zero, still selects the long printed form.
constexpr int32_t StackTraceStyleEntryCount = 6;

// A listener receives the log type, a format and its arguments; its result is ignored.
using LogListener = uint8_t (*)(LogType type, const char* format, va_list arguments);
// Returns true to let the line through to the normal output, false to swallow it.
using LogPrintHook = bool (*)(int32_t level, const char* format, va_list arguments);
// Called at the end of every Log::Write; fullText is the message with the full trace.
using ReportHook = void (*)(const char* fullText, int32_t errorId, const char* file, int32_t line, uint32_t mode,
                            int32_t contextInstanceId, uint32_t identifier, uint32_t extra);
// Fills both traces from the current script call stack and may replace file and line.
using ScriptStackTraceProvider = void (*)(const CoreString& message, CoreString& stackTrace,
                                          CoreString& strippedStackTrace, int32_t errorId, CoreString& file,
                                          int32_t& line, uint32_t mode, int32_t contextInstanceId);
using AssemblyLoadHook = void (*)(int32_t value);

struct LogListenerNode;

namespace Log {

// ---- Dispatch ----------------------------------------------------------------------
// Attaches the stack traces the style of the record's log type asks for, then Write.
void BuildAndDispatch(const LogRecord& record);
// The dispatcher. Also called directly with a ready record (script exceptions bring
// their own traces).
void Write(const LogRecord& record);

// ---- Stack-trace styles and hooks --------------------------------------------------
// Entries outside 0 to 5 are ignored (set) or read as StackTraceStyle::None (get).
void SetStackTraceStyle(int32_t entry, int32_t style);
int32_t GetStackTraceStyle(int32_t entry);
void SetAllStackTraceStyles(int32_t style);
inline void SetStackTraceStyle(LogType type, StackTraceStyle style)
{
    SetStackTraceStyle(static_cast<int32_t>(type), static_cast<int32_t>(style));
}

// Each setter installs its hook, or removes it with null.
void SetScriptStackTraceProvider(ScriptStackTraceProvider provider);
void SetPrintHook(LogPrintHook hook);
void SetReportHook(ReportHook hook);
void SetAssemblyLoadHook(AssemblyLoadHook hook);
void CallAssemblyLoadHook(int32_t value);

// ---- Listeners ---------------------------------------------------------------------
// Appends a listener (creating the list on first use) and returns its node; null when
// the node could not be allocated.
LogListenerNode* AddListener(LogListener listener);
// Makes stream the file listener's target and appends the file listener, which prints
// each message as a line to the stream and flushes it. The caller keeps the stream.
LogListenerNode* AddFileListener(FILE* stream);
// Frees the listener list and the stored log file path (final teardown).
void RemoveAllListeners();

// ---- Printer -----------------------------------------------------------------------
// Prints one formatted line (a line feed is added when the text lacks one). Before the
// project settings exist each line goes to standard output and no stream is chosen;
// the first line after they exist chooses the log file or standard output for good.
void VPrintf(int32_t level, const char* format, va_list arguments);
void Printf(int32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Prints a multi-line text through LogInfo, one line per call, cutting lines longer than
// maxLength characters (-1, or any value below 1, means 1023). Empty lines are skipped.
void PrintLines(const char* text, int32_t maxLength);

// ---- Log file ----------------------------------------------------------------------
// The path text that stands for standard output.
constexpr const char* StandardOutputPath = "-";
// The environment variable whose non-empty value replaces the default log file path.
constexpr const char* LogFileEnvironmentVariable = "ENGINE_LOG_FILE";

// Replaces the stored path with a copy; null forgets it.
void SetLogFilePath(const char* path);
// Stores the default path, lets the environment variable override it, and answers the
// stored path (empty when none).
CoreString InitLogFilePath(const char* path);
// The stored path, or null.
const char* GetLogFilePath();
// Redirects standard output and standard error into the log file (appending). Without a
// path, with the standard-output path, or when the file does not open, standard output
// is chosen instead and a failed path is forgotten.
void OpenLogFile();
// Undoes the redirection, forgets the chosen stream and frees the stored path.
void CloseLogFile();
// Opens the log file with the desktop's default application (xdg-open, started with an
// argument vector, never through a shell). Answers whether it could be started.
bool ShowLogFile();

}  // namespace Log
