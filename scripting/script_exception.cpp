/*
 * Carries errors between native code and scripts in both directions, and finds the source position
 * to show for a script exception. Raising formats a message and leaves through a throw. Logging
 * goes from Log to ExtractInfo, which asks a script method for the message and trace, passes the
 * trace through FilterText and has ScriptStackTrace pick a frame from it. The script methods and
 * the engine's exception class come from the core script classes, which are looked up at each use
 * because they may not exist yet.
 */
#include "scripting/script_exception.h"

#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>

#include "core/log/log.h"
#include "core/log/log_record.h"
#include "core/log/report.h"
#include "files/file_system.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_api.h"
#include "scripting/script_core.h"
#include "scripting/script_invocation.h"

// ---- raising ----

#define SCRIPT_RAISE_WITH_KIND(Name, Kind)                 \
    void ScriptException::Name(const char* format, ...)    \
    {                                                      \
        va_list arguments;                                 \
        va_start(arguments, format);                       \
        ScriptRaiseFormatV(Kind, format, arguments);       \
    }
// ScriptRaiseFormatV never returns, so va_end is never reached; the arguments live on this
// frame, which the throw unwinds.
SCRIPT_RAISE_WITH_KIND(ThrowA, ScriptRaiseKind::OutOfRange)
SCRIPT_RAISE_WITH_KIND(ThrowNullReference, ScriptRaiseKind::NullReference)
SCRIPT_RAISE_WITH_KIND(ThrowC, ScriptRaiseKind::InvalidArgument)
SCRIPT_RAISE_WITH_KIND(ThrowD, ScriptRaiseKind::InvalidOperation)
SCRIPT_RAISE_WITH_KIND(ThrowE, ScriptRaiseKind::InstanceRefused)
#undef SCRIPT_RAISE_WITH_KIND

void ScriptException::ThrowNullReferenceNoMessage()
{
    ScriptRaiseText(ScriptRaiseKind::NullReference, "");
}

void ScriptException::ThrowIfNullArgument(const void* pointer)
{
    if (pointer == nullptr)
        ScriptRaiseText(ScriptRaiseKind::NullReference, "A required argument is null");
}

void ScriptException::ThrowArgumentNull(const char* parameterName)
{
    ScriptRaiseArgumentNull(parameterName != nullptr ? parameterName : "");
}

namespace {

// The core script class record while the script core exists; null before its first build.
const CoreScriptClasses* BuiltCoreClasses()
{
    return ScriptCore::Get() != nullptr ? CoreScriptClasses::Current() : nullptr;
}

}  // namespace

void ScriptException::ThrowViaCore(const char* format, ...)
{
    const CoreScriptClasses* classes = BuiltCoreClasses();
    ScriptClassPtr engineException = classes != nullptr ? classes->EngineException() : nullptr;
    va_list arguments;
    va_start(arguments, format);
    // The fallback does not return either, so the class lookups below never see a null class.
    if (engineException == nullptr)
        ScriptRaiseFormatV(ScriptRaiseKind::InvalidOperation, format, arguments);
    // The class's texts belong to the runtime and live as long as the class, past the boundary
    // that makes the exception.
    ScriptRaiseInClassV(ScriptClass::Image(engineException), ScriptClass::Namespace(engineException),
                        ScriptClass::Name(engineException), format, arguments);
}

// ---- the log record ----

void ScriptException::FilterText(const std::string& text, std::string& out)
{
    const CoreScriptClasses* classes = BuiltCoreClasses();
    if (classes == nullptr || classes->TextFilterMethod().IsEmpty())
        return;
    ScriptInvocation invocation(classes->TextFilterMethod());
    // This can run while another exception is being reported, so a failure of the filter is
    // handled here through raised.
    invocation.logExceptions = false;
    invocation.PushString(text.c_str());
    invocation.PushInt(TraceFilterMode);
    ScriptObjectPtr raised = nullptr;
    ScriptObjectPtr filtered = invocation.Invoke(&raised);
    if (raised == nullptr)
        out = ScriptString::ToStdString(static_cast<ScriptStringPtr>(filtered));
}

// The record is written only at the end, so each early return leaves all its fields as the caller
// set them.
void ScriptException::ExtractInfo(ScriptExceptionPtr exception, ScriptExceptionInfo& info)
{
    const CoreScriptClasses* classes = BuiltCoreClasses();
    if (classes == nullptr || classes->ExceptionDescriptionMethod().IsEmpty())
        return;
    // The two out words are managed references on this attached thread's stack, which the
    // collector scans.
    ScriptObjectPtr message = nullptr;
    ScriptObjectPtr trace = nullptr;
    ScriptInvocation invocation(classes->ExceptionDescriptionMethod());
    invocation.logExceptions = false;
    // The push order is the script method's parameter order: the exception, then the message and
    // the trace it fills in.
    invocation.PushObject(exception);
    invocation.PushOut(&message);
    invocation.PushOut(&trace);
    ScriptObjectPtr raised = nullptr;
    invocation.Invoke(&raised);
    if (raised != nullptr) {
        char text[320];
        // The class name is cut at 200 bytes, which together with the fixed text fits the buffer.
        std::snprintf(text, sizeof(text), "A script exception cannot be described: describing it raised %.200s",
                      ScriptClass::Name(ScriptObject::Class(raised)));
        ReportAt(text, ReportMode::Error);
        return;
    }
    std::string rawTrace = ScriptString::ToStdString(static_cast<ScriptStringPtr>(trace));
    std::string filteredTrace;
    // Line -1 and an empty file remain when the trace is empty, has no frame, or the file system
    // does not exist.
    int32_t line = -1;
    std::string file;
    if (!rawTrace.empty()) {
        // Without a filter method the trace is kept as it came.
        filteredTrace = rawTrace;
        FilterText(rawTrace, filteredTrace);
        ScriptStackTrace::FindProjectFrame(filteredTrace, &line, &file);
    }
    // The traces are moved only after the frame search above has read them.
    info.message = ScriptString::ToStdString(static_cast<ScriptStringPtr>(message));
    info.filteredStackTrace = std::move(filteredTrace);
    info.stackTrace = std::move(rawTrace);
    info.errorId = 0;
    info.file = std::move(file);
    info.line = line;
}

void ScriptException::Log(ScriptExceptionPtr exception, int32_t contextInstanceId, const char* prefix)
{
    if (exception == nullptr)
        return;
    ScriptExceptionInfo info;
    ExtractInfo(exception, info);
    // The prefix is joined without a separator, so it has to bring its own colon or space.
    std::string message = prefix != nullptr ? prefix : "";
    message += info.message;
    // The record is given pointers into message and info, which both stay alive until Write
    // returns.
    const LogRecord record{message.c_str(),    info.stackTrace.c_str(), info.filteredStackTrace.c_str(),
                           info.errorId,       info.file.c_str(),       info.line,
                           ReportMode::ScriptException, contextInstanceId, 0, 0};
    Log::Write(record);
}

// ---- stack traces ----

bool ScriptStackTrace::NextFrame(const std::string& trace, size_t* position, int32_t* line, std::string* file)
{
    // In "at A.B () [0x0] in /p/F.cs:12" the file starts after " in " and ends at the next colon,
    // giving "/p/F.cs" and 12.
    const size_t separatorLength = std::char_traits<char>::length(FrameSeparator);
    const size_t separator = trace.find(FrameSeparator, *position);
    if (separator == std::string::npos)
        return false;
    const size_t fileStart = separator + separatorLength;
    // Past a drive letter's colon.
    const size_t searchFrom = fileStart + 2 <= trace.size() ? fileStart + 2 : fileStart;
    // For "C:\p\F.cs:7" the search starts at the first backslash, so the drive's colon is skipped
    // and the name becomes "C:/p/F.cs".
    const size_t colon = trace.find(':', searchFrom);
    if (colon == std::string::npos)
        return false;
    std::string name = trace.substr(fileStart, colon - fileStart);
    for (char& c : name) {
        if (c == '\\')
            c = '/';
    }
    size_t at = colon + 1;
    while (at < trace.size() && (trace[at] == ' ' || trace[at] == '\t'))
        ++at;
    bool negative = false;
    if (at < trace.size() && (trace[at] == '-' || trace[at] == '+')) {
        negative = trace[at] == '-';
        ++at;
    }
    // Without any digit the value stays 0 and the frame still counts.
    int64_t value = 0;
    while (at < trace.size() && std::isdigit(static_cast<unsigned char>(trace[at]))) {
        // Digits stop being added once the value passes the 32-bit maximum, so the 64-bit value
        // cannot overflow: 99999999999 stops at 9999999999 and is clamped to 2147483647. The
        // remaining digits are only skipped.
        if (value <= INT32_MAX)
            value = value * 10 + (trace[at] - '0');
        ++at;
    }
    // Nothing can fail from here on, so the outputs and the position change together; a false
    // return leaves them all untouched.
    if (value > INT32_MAX)
        value = INT32_MAX;
    *line = static_cast<int32_t>(negative ? -value : value);
    *file = std::move(name);
    *position = colon;
    return true;
}

namespace {

// A letter and a colon are enough, so "C:F.cs" is absolute too; an empty path is not.
bool IsAbsolutePath(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return true;
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

}  // namespace

bool ScriptStackTrace::IsProjectPath(const std::string& path, const std::string& baseFolder)
{
    if (!IsAbsolutePath(path))
        return true;
    // The prefix must match byte for byte, so case and slash direction count. A match also proves
    // the path is at least as long as the base folder, which keeps the index below in range.
    if (baseFolder.empty() || path.compare(0, baseFolder.size(), baseFolder) != 0)
        return false;
    // "/data" holds "/data/x", not "/database/x".
    return path.size() == baseFolder.size() || baseFolder.back() == '/' || path[baseFolder.size()] == '/';
}

bool ScriptStackTrace::IsProjectPath(const std::string& path)
{
    // Without a file system the base is empty, and then no absolute path belongs to the project.
    const std::string base = FileSystem::IsCreated() ? std::string(FileSystem::GetDataFolder().c_str()) : "";
    return IsProjectPath(path, base);
}

void ScriptStackTrace::FindProjectFrameIn(const std::string& trace, const std::string& baseFolder, int32_t* line,
                                          std::string* file)
{
    // The position is shared by all the NextFrame calls below, so the loop continues after the
    // first frame.
    size_t position = 0;
    int32_t firstLine = 0;
    std::string firstFile;
    if (!NextFrame(trace, &position, &firstLine, &firstFile))
        return;
    *line = firstLine;
    *file = firstFile;
    if (IsProjectPath(firstFile, baseFolder))
        return;
    int32_t nextLine = 0;
    std::string nextFile;
    // With base "/data" and the files "/usr/a.cs", "/data/b.cs" and "Assets/c.cs", the last is
    // chosen: later frames are tested only for being relative, so "/data/b.cs" is passed over.
    while (NextFrame(trace, &position, &nextLine, &nextFile)) {
        if (!IsAbsolutePath(nextFile)) {
            *line = nextLine;
            *file = std::move(nextFile);
            return;
        }
    }
}

void ScriptStackTrace::FindProjectFrame(const std::string& trace, int32_t* line, std::string* file)
{
    if (!FileSystem::IsCreated())
        return;
    FindProjectFrameIn(trace, std::string(FileSystem::GetDataFolder().c_str()), line, file);
}
