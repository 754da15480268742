// Log::BuildAndDispatch and Log::Write: stack traces, the re-entry guard and the receivers.
#include <atomic>
#include <cstring>

#include "core/text/format_string.h"
#include "core/startup/global_callbacks.h"
#include "core/log/installed_log_hooks.h"
#include "core/log/log.h"
#include "core/log/log_internal.h"
#include "core/text/string_utilities.h"
#include "core/services/service_slots.h"
#include "core/threads/thread_identity.h"

namespace {

// Joins the message to a stack trace in the printed and hook texts.
constexpr char TraceSeparator = '\n';
// Replaced by the separator in the printed text: Windows line breaks become plain ones.
constexpr const char* LineBreakMarker = "\r\n";
// The trailing space parts the id from the location that follows it: id 7 gives "(error 7) (at
// a.cpp:12)".
constexpr const char* ErrorIdFormat = "(error %d) ";
// Arguments: text, lead, error-id text, file, line, tail.
constexpr const char* LongFormat = "%s%s%s(at %s:%d)%s";
constexpr const char* LongFormTail = "\n";
constexpr const char* OneTextFormat = "%s";

std::atomic<ReportHook> reportHook{nullptr};
std::atomic<ScriptStackTraceProvider> scriptStackTraceProvider{nullptr};
std::atomic<AssemblyLoadHook> assemblyLoadHook{nullptr};

// 1 while this thread is inside Log::Write.
thread_local bool insideWrite = false;

// Clears the flag on every way out of Write. The destructor stores false, not the earlier value,
// so a guard may only be created while the flag is false; Write tests it first.
class WriteGuard {
public:
    WriteGuard() { insideWrite = true; }
    ~WriteGuard() { insideWrite = false; }
    WriteGuard(const WriteGuard&) = delete;
    WriteGuard& operator=(const WriteGuard&) = delete;
};

// Null texts become empty ones, because neither a %s argument nor the construction of a string may
// rely on a null pointer.
const char* TextOrEmpty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

void Log::SetScriptStackTraceProvider(ScriptStackTraceProvider provider) { scriptStackTraceProvider.store(provider); }
void Log::SetReportHook(ReportHook hook) { reportHook.store(hook); }
ReportHook Log::InstalledReportHook() { return reportHook.load(); }
void Log::SetAssemblyLoadHook(AssemblyLoadHook hook) { assemblyLoadHook.store(hook); }

void Log::CallAssemblyLoadHook(int32_t value)
{
    // Loaded once into a local, so the pointer tested is the pointer called even if another thread
    // removes the hook in between.
    if (AssemblyLoadHook hook = assemblyLoadHook.load())
        hook(value);
}

void Log::BuildAndDispatch(const LogRecord& record)
{
    // Write would drop it anyway; stop before taking traces, which may themselves report.
    if (insideWrite)
        return;

    // A shallow copy: the caller's record stays unchanged, and the pointers replaced below refer
    // to local strings that live until Write returns.
    LogRecord copy = record;
    const LogType type = LogTypeFromMode(record.mode);
    // The mode bit overrides the table for this one report, so neither the provider nor the native
    // capture runs.
    const int32_t style = (record.mode & ReportMode::NoStackTrace)
                              ? static_cast<int32_t>(StackTraceStyle::None)
                              : GetStackTraceStyle(static_cast<int32_t>(type));

    CoreString stackTrace;
    CoreString strippedStackTrace;
    // Starts as the record's own file, so a provider that leaves it alone keeps the location.
    CoreString file(TextOrEmpty(record.file));
    if (style == static_cast<int32_t>(StackTraceStyle::ScriptOnly)) {
        if (ScriptStackTraceProvider provider = scriptStackTraceProvider.load()) {
            const CoreString message(TextOrEmpty(record.message));
            int32_t line = record.line;
            provider(message, stackTrace, strippedStackTrace, record.errorId, file, line, record.mode,
                     record.contextInstanceId);
            copy.file = file.c_str();
            copy.line = line;
        }
    } else if (style == static_cast<int32_t>(StackTraceStyle::Full)) {
        if (NativeStackTraceFunction capture = GetNativeStackTraceFunction()) {
            capture(stackTrace, 0);
            strippedStackTrace = stackTrace;
        }
    }
    // Replaces whatever traces the record brought, even when no trace was taken. The pointers are
    // then non-null but empty, so Write still appends its separator: "boom" becomes "boom" plus a
    // line feed.
    copy.stackTrace = stackTrace.c_str();
    copy.strippedStackTrace = strippedStackTrace.c_str();
    Write(copy);
}

void Log::Write(const LogRecord& record)
{
    const LogType type = LogTypeFromMode(record.mode);
    if (insideWrite)
        return;
    const WriteGuard guard;

    const char* message = TextOrEmpty(record.message);
    const char* file = TextOrEmpty(record.file);
    // This list gets the message and the full trace as separate texts, before anything is joined.
    GlobalCallbacks::Get().Invoke<GlobalList::LogMessageDispatched>(message, TextOrEmpty(record.stackTrace), type,
                                                                    CurrentThreadIsMainThread());

    // Two joined texts are built: the printer's carries the stripped trace, the report hook's the
    // full one.
    CoreString printedText(message);
    if (record.strippedStackTrace != nullptr) {
        printedText += TraceSeparator;
        printedText += record.strippedStackTrace;
    }
    CoreString fullText(message);
    if (record.stackTrace != nullptr) {
        fullText += TraceSeparator;
        fullText += record.stackTrace;
    }

    Internal::CallListeners(type, record.errorId, message);

    const int32_t level = PrintLevelFromMode(record.mode);
    StringReplaceAll(printedText, std::string_view(LineBreakMarker), std::string_view(&TraceSeparator, 1));
    // Reads the type's table entry, not the style applied to this report. A report with
    // NoStackTrace therefore still prints in the long form when its type has a non-zero style.
    const bool longForm = GetStackTraceStyle(static_cast<int32_t>(type)) != 0 || (record.mode & 0x300u) != 0;
    if (longForm) {
        const CoreString errorIdText = record.errorId != 0 ? FormatString(ErrorIdFormat, record.errorId) : CoreString();
        const char separator[2] = {TraceSeparator, '\0'};
        // With message "boom", stripped trace "f()", id 7 and a.cpp:12, the text already holds a
        // line feed, so the location gets its own line: "boom", "f()", "(error 7) (at a.cpp:12)".
        const bool multiLine = printedText.find('\n') != CoreString::npos;
        const char* lead = multiLine ? separator : "";
        const char* tail = multiLine ? LongFormTail : separator;
        Printf(level, LongFormat, printedText.c_str(), lead, errorIdText.c_str(), file, record.line, tail);
    } else {
        // The message goes in as an argument, never as the format, so a percent sign in it prints
        // literally. Traces are left out here.
        Printf(level, OneTextFormat, message);
    }

    // Still under the guard, so a report raised by the hook is dropped.
    if (ReportHook hook = reportHook.load())
        hook(fullText.c_str(), record.errorId, file, record.line, record.mode, record.contextInstanceId,
             record.identifier, record.extra);
}
