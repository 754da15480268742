#pragma once
// Script exceptions seen from native code: the raising operations of native calls, the log
// record of an exception a script raised, and the reading of managed stack traces.
//
// Raising: every operation below that raises throws the boundary's private exception
// (platform/script_runtime/script_native_call.h) and never returns; the registered native
// call's boundary turns it into the pending managed exception, so the native frames on the
// way unwind normally. Callers never continue after a raise. The message is formatted into
// the raise's own 5120-byte buffer; a longer one is cut, and the raise still happens.

#include <cstdint>
#include <string>

#include "platform/script_runtime/script_native_call.h"

struct ScriptExceptionInfo {
    std::string message;
    std::string filteredStackTrace;
    std::string stackTrace;
    int32_t errorId = 0;
    std::string file;  // first frame inside the project, '/' separated; empty when none
    int32_t line = -1;
};

namespace ScriptException {
// Out of range: an index or count outside its range.
[[noreturn]] void ThrowA(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void ThrowNullReference(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Invalid argument.
[[noreturn]] void ThrowC(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Invalid operation.
[[noreturn]] void ThrowD(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Instance refused.
[[noreturn]] void ThrowE(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The most frequent raise (a null wrapper or native pointer): no formatting at all.
[[noreturn]] void ThrowNullReferenceNoMessage();
// Returns when the pointer is set.
void ThrowIfNullArgument(const void* pointer);
[[noreturn]] void ThrowArgumentNull(const char* parameterName);
// The engine's own exception class (the core script class record's), for engine-level misuse.
// Before the core assembly is loaded there is no such class: the core library's invalid
// operation kind is raised with the message instead.
[[noreturn]] void ThrowViaCore(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The mode the trace filter of the core script classes is asked for: the trace as the log
// shows it (the runtime's own wrapper frames left out).
constexpr int32_t TraceFilterMode = 1;
// The text through the core script classes' text filter, as UTF-8 in out. Without the filter
// (no script core or no core assembly yet), or when it raises, out is left as it is.
void FilterText(const std::string& text, std::string& out);
// The exception's texts, file and line, from the core script classes' description method.
// Without that method (no script core or no core assembly yet) the record is left as it is;
// when describing raises, one error names what it raised and the record is left as it is.
// The filtered trace is the raw trace through FilterText (the raw trace without the filter);
// file and line are those of its project frame (ScriptStackTrace::FindProjectFrame).
void ExtractInfo(ScriptExceptionPtr exception, ScriptExceptionInfo& info);
// One report (mode ScriptException) with the exception's texts, file and line, the context
// instance id (0 for none) and the prefix (null for none) before the message. An exception
// that cannot be described is reported with an empty message.
void Log(ScriptExceptionPtr exception, int32_t contextInstanceId, const char* prefix);
}  // namespace ScriptException

// Managed stack traces, one frame a line: "  at Class.Method () [0x0] in /path/File.cs:12".
namespace ScriptStackTrace {
// The text that precedes a frame's file name.
constexpr const char* FrameSeparator = " in ";

// The next frame at or after *position: its file ('\' turned into '/') and line (a number too
// long for 32 bits is clamped); *position moves to the colon before the line. False when no
// frame follows.
bool NextFrame(const std::string& trace, size_t* position, int32_t* line, std::string* file);
// True for an empty or relative path and for a path under the base folder; false for any other
// absolute path ('/' or a drive letter and colon).
bool IsProjectPath(const std::string& path, const std::string& baseFolder);
// Against the file system's data folder.
bool IsProjectPath(const std::string& path);
// The first frame when it lies in the project; else the first later frame whose file is empty
// or relative; else the first frame. Without any frame *line and *file stay as they were.
void FindProjectFrameIn(const std::string& trace, const std::string& baseFolder, int32_t* line, std::string* file);
// Against the data folder; does nothing while the file system does not exist.
void FindProjectFrame(const std::string& trace, int32_t* line, std::string* file);
}  // namespace ScriptStackTrace
