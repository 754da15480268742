/*
 * Answers option queries by scanning the stored argument vector afresh each time; nothing is
 * indexed in advance. FindOption does the lookup behind HasOption, GetOptionValue and
 * GetOptionValues, while Parse caches three flags so that the mode queries need no scan. Before
 * Parse the count is zero, so lookups find nothing and the flags read as clear.
 */
#include "core/startup/command_line.h"

#include <cstdio>
#include <cstring>

#include "core/log/log.h"
#include "core/log/report.h"
#include "core/services/process_service_slots.h"
#include "core/text/path_utilities.h"

namespace {

constexpr char OptionPrefix = '-';

int32_t argumentCount = 0;
const char* const* arguments = nullptr;
uint8_t batchMode = 0;
uint8_t secondaryMode = 0;
uint8_t nonInteractiveMode = 0;
// The extra log file; it stays open, as the listener writes to it until the process ends.
FILE* extraLogStream = nullptr;

// A null entry reads as empty text, so callers may look at its first character unchecked. The
// index must be below argumentCount.
const char* Argument(int32_t index)
{
    const char* text = arguments[index];
    return text != nullptr ? text : "";
}

bool IsOption(const char* argument, const char* name)
{
    // The prefix test comes first, so argument + 1 is at worst the terminator of a lone '-'.
    return argument[0] == OptionPrefix && StringCompareNoCase(argument + 1, name) == 0;
}

// Begins with the prefix and has at least one more character.
bool StartsAnOption(const char* argument) { return argument[0] == OptionPrefix && argument[1] != '\0'; }

bool IsSecretOption(const char* argument)
{
    for (const char* secret : CommandLineSecretOptions) {
        if (std::strcmp(argument, secret) == 0)
            return true;
    }
    return false;
}

// Index of the option's first occurrence, or -1.
int32_t FindOption(const char* name)
{
    if (name == nullptr)
        return -1;
    for (int32_t index = 0; index < argumentCount; ++index) {
        if (IsOption(Argument(index), name))
            return index;
    }
    return -1;
}

void ApplyStackTraceOption()
{
    if (!CommandLine::HasOption(CommandLineOption::StackTrace))
        return;
    const CoreString word = CommandLine::GetOptionValue(CommandLineOption::StackTrace);
    // Any other word, including the empty text of an option without a value, leaves the styles as
    // they were.
    if (word == CommandLineStackTraceWord::None)
        Log::SetAllStackTraceStyles(static_cast<int32_t>(StackTraceStyle::None));
    else if (word == CommandLineStackTraceWord::ScriptOnly)
        Log::SetAllStackTraceStyles(static_cast<int32_t>(StackTraceStyle::ScriptOnly));
    else if (word == CommandLineStackTraceWord::Full)
        Log::SetAllStackTraceStyles(static_cast<int32_t>(StackTraceStyle::Full));
}

}  // namespace

void CommandLine::Parse(int32_t argc, const char* const* argv)
{
    // A null argv or a non-positive argc gives a count of 0, which keeps every loop off the
    // arguments pointer. Both stores precede the lookups below, which read them.
    argumentCount = argv != nullptr && argc > 0 ? argc : 0;
    arguments = argv;
    batchMode = HasOption(CommandLineOption::BatchMode);
    secondaryMode = HasOption(CommandLineOption::SecondaryFirst) || HasOption(CommandLineOption::SecondarySecond);
    nonInteractiveMode = HasOption(CommandLineOption::NonInteractive);
    ApplyStackTraceOption();
}

bool CommandLine::HasOption(const char* name) { return FindOption(name) >= 0; }

CoreStringVector CommandLine::GetOptionValues(const char* name)
{
    CoreStringVector values;
    const int32_t option = FindOption(name);
    if (option < 0)
        return values;
    // With "-x a - b -y", the values of x are "a", "-" and "b"; the scan stops at "-y".
    for (int32_t index = option + 1; index < argumentCount && !StartsAnOption(Argument(index)); ++index)
        values.emplace_back(Argument(index));
    return values;
}

CoreString CommandLine::GetOptionValue(const char* name)
{
    const int32_t option = FindOption(name);
    // The bound is tested before the next argument is read, as the option may be the last one.
    if (option < 0 || option + 1 >= argumentCount || StartsAnOption(Argument(option + 1)))
        return CoreString();
    return CoreString(Argument(option + 1));
}

bool CommandLine::IsBatchMode() { return batchMode != 0; }
// Changes the cached flag only; HasOption still answers from the arguments.
void CommandLine::SetBatchMode(bool flag) { batchMode = flag; }
bool CommandLine::IsSecondaryMode() { return secondaryMode != 0; }
bool CommandLine::IsInteractive() { return batchMode == 0 && nonInteractiveMode == 0; }

int32_t CommandLine::FindOptionNotIn(const char* const* names, int32_t count)
{
    for (int32_t index = 1; index < argumentCount; ++index) {
        const char* argument = Argument(index);
        if (!StartsAnOption(argument))
            continue;
        bool known = false;
        // Null names are skipped, and a count of 0 makes the first option found the answer.
        for (int32_t name = 0; name < count && !known; ++name)
            known = names[name] != nullptr && IsOption(argument, names[name]);
        if (!known)
            return index;
    }
    return -1;
}

void CommandLine::Log()
{
    for (int32_t index = 0; index < argumentCount; ++index) {
        const bool hidden = index > 0 && IsSecretOption(Argument(index - 1));
        // The text goes through "%s" so that a percent sign in an argument is not read as a
        // format.
        LogInfo("%s", hidden ? CommandLineHiddenValue : Argument(index));
    }
}

bool CommandLine::OpenExtraLogFile()
{
    CoreString path = GetOptionValue(CommandLineOption::ExtraLogFile);
    if (!path.empty()) {
        NormalizePathSeparators(path);
        const CoreString directory = PathGetDirectory(path);
        // A failed creation is not reported here: the open below fails and says so.
        auto createDirectory = GetFileSystemSlots().CreateDirectoryRecursive;
        // Without a creation slot, or for a path without a directory, the open is still tried.
        if (createDirectory != nullptr && !directory.empty())
            createDirectory(directory.c_str());
        // Mode "w" empties a file that already exists.
        if (FILE* stream = std::fopen(path.c_str(), "w")) {
            extraLogStream = stream;
            Log::AddFileListener(extraLogStream);
            return true;
        }
    }
    LogInfo(ExtraLogFileFailureFormat, path.c_str());
    return false;
}
