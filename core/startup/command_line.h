#pragma once
// CommandLine: the process's arguments, stored once at start-up and queried by option
// name from anywhere.
//
// The argument vector is kept by reference, not copied: its texts must live as long as
// the process (main's argv does). argv[0] takes part in every search like any other
// argument. An option is an argument equal, ignoring ASCII letter case, to '-' followed
// by the option's name; its values are the arguments after it up to, not including, the
// next argument that begins with '-' and has at least one more character (a lone '-' is
// a value). Only an option's first occurrence counts.
//
// Threads: Parse runs once on the main thread before other threads start; afterwards
// the store is only read, from any thread (SetBatchMode belongs to start-up too).

#include <cstdint>

#include "core/containers/core_string.h"
#include "core/text/string_utilities.h"

// Option names, without the leading '-'.
namespace CommandLineOption {
constexpr const char* BatchMode = "batchmode";
constexpr const char* SecondaryFirst = "embedded";
constexpr const char* SecondarySecond = "secondary-mode";
constexpr const char* NonInteractive = "automated";
constexpr const char* StackTrace = "stack-trace-style";
constexpr const char* ExtraLogFile = "extra-log-file";
// Lets scripts end the process on purpose (the application's diagnostic crash); without it
// their request is refused.
constexpr const char* ScriptCrashDiagnostics = "script-crash-diagnostics";
// Every option above: the ones a shell passes on to the engine untouched.
constexpr const char* All[] = {BatchMode,  SecondaryFirst, SecondarySecond,       NonInteractive,
                               StackTrace, ExtraLogFile,   ScriptCrashDiagnostics};
}  // namespace CommandLineOption

// The values of the stack-trace option, matched exactly (byte for byte).
namespace CommandLineStackTraceWord {
constexpr const char* None = "None";
constexpr const char* ScriptOnly = "ScriptOnly";
constexpr const char* Full = "Full";
}  // namespace CommandLineStackTraceWord

// Options whose value is a secret: CommandLine::Log writes CommandLineHiddenValue in place
// of the one argument that follows any of them (the texts are compared exactly, prefix
// included). An option that carries a credential belongs in this list.
constexpr const char* CommandLineSecretOptions[] = {"-password", "-access-token"};
constexpr const char* CommandLineHiddenValue = "<hidden>";

// The line CommandLine::OpenExtraLogFile writes when it opens no file (one %s: the path).
constexpr const char* ExtraLogFileFailureFormat = "Could not open the extra log file '%s'";

namespace CommandLine {

// Stores the arguments, then sets the batch, secondary and non-interactive flags from
// their options and, when the stack-trace option's first value is one of the three
// words, gives all six log types that style.
void Parse(int32_t argc, const char* const* argv);

bool HasOption(const char* name);
// The option's values; empty when it is absent or has none.
CoreStringVector GetOptionValues(const char* name);
// The option's first value, or the empty text.
CoreString GetOptionValue(const char* name);

bool IsBatchMode();
void SetBatchMode(bool flag);
bool IsSecondaryMode();
// Neither batch mode nor the non-interactive option.
bool IsInteractive();

// The index of the first argument after argv[0] that begins an option (a '-' and at least one
// more character) whose name is none of the `count` names, compared as HasOption compares; -1
// when every option is one of them. Values (the arguments that begin no option) are not
// looked at.
int32_t FindOptionNotIn(const char* const* names, int32_t count);

// Writes each argument as one LogInfo line, in order, with the value after a secret
// option replaced by CommandLineHiddenValue. Nothing without arguments.
void Log();

// Opens the file named by the extra-log option (every '\' read as '/'), creating its
// directory with the missing parents first, and makes it a log listener; the stream stays
// open for the rest of the process. Without a value, or when the file does not open, one
// LogInfo line names the path and the answer is false.
bool OpenExtraLogFile();

}  // namespace CommandLine
