#include "scripting/script_exception.h"

#include <cctype>
#include <climits>
#include <cstdarg>

#include "core/log/log.h"
#include "core/log/log_record.h"
#include "files/file_system.h"
#include "scripting/script_api.h"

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

// ---- the log record ----

void ScriptException::ExtractInfo(ScriptExceptionPtr, ScriptExceptionInfo&)
{
    // The describe method belongs to the core script classes, which a loaded script core
    // provides; until then the record stays as the caller made it.
}

void ScriptException::Log(ScriptExceptionPtr exception, int32_t contextInstanceId, const char* prefix)
{
    if (exception == nullptr)
        return;
    ScriptExceptionInfo info;
    ExtractInfo(exception, info);
    std::string message = prefix != nullptr ? prefix : "";
    if (info.message.empty()) {
        // A report that names nothing helps no one: the exception's class stands in.
        message += ScriptClass::Name(ScriptObject::Class(exception));
    } else {
        message += info.message;
    }
    const LogRecord record{message.c_str(),    info.stackTrace.c_str(), info.filteredStackTrace.c_str(),
                           info.errorId,       info.file.c_str(),       info.line,
                           ReportMode::ScriptException, contextInstanceId, 0, 0};
    Log::Write(record);
}

// ---- stack traces ----

bool ScriptStackTrace::NextFrame(const std::string& trace, size_t* position, int32_t* line, std::string* file)
{
    const size_t separatorLength = std::char_traits<char>::length(FrameSeparator);
    const size_t separator = trace.find(FrameSeparator, *position);
    if (separator == std::string::npos)
        return false;
    const size_t fileStart = separator + separatorLength;
    // Past a drive letter's colon.
    const size_t searchFrom = fileStart + 2 <= trace.size() ? fileStart + 2 : fileStart;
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
    int64_t value = 0;
    while (at < trace.size() && std::isdigit(static_cast<unsigned char>(trace[at]))) {
        if (value <= INT32_MAX)
            value = value * 10 + (trace[at] - '0');
        ++at;
    }
    if (value > INT32_MAX)
        value = INT32_MAX;
    *line = static_cast<int32_t>(negative ? -value : value);
    *file = std::move(name);
    *position = colon;
    return true;
}

namespace {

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
    if (baseFolder.empty() || path.compare(0, baseFolder.size(), baseFolder) != 0)
        return false;
    // "/data" holds "/data/x", not "/database/x".
    return path.size() == baseFolder.size() || baseFolder.back() == '/' || path[baseFolder.size()] == '/';
}

bool ScriptStackTrace::IsProjectPath(const std::string& path)
{
    const std::string base = FileSystem::IsCreated() ? std::string(FileSystem::GetDataFolder().c_str()) : "";
    return IsProjectPath(path, base);
}

void ScriptStackTrace::FindProjectFrameIn(const std::string& trace, const std::string& baseFolder, int32_t* line,
                                          std::string* file)
{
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
