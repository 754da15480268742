/*
 * Checks the parsing of the program's arguments and what depends on it: option lookup, mode flags,
 * stack trace styles, the printed command line and the extra log file. Parse replaces process-wide
 * state, and the calls after it read that state until the next Parse. Printed lines are caught by
 * a hook on the log printer that is installed for one operation at a time. The file tests add a
 * temporary folder and a slot for creating directories.
 */
#include "core/startup/command_line.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/log/log.h"
#include "core/services/process_service_slots.h"

namespace {

std::vector<std::string> printedLines;

// Formats into a fixed buffer, so a captured line is cut after 1023 characters. Returning false
// keeps the line from the output.
bool CaptureLine(int32_t, const char* format, va_list arguments)
{
    char line[1024];
    std::vsnprintf(line, sizeof(line), format, arguments);
    printedLines.emplace_back(line);
    return false;
}

// The lines the log printer got while the operation ran (none reach the output).
template <class Operation>
std::vector<std::string> PrintedBy(Operation operation)
{
    printedLines.clear();
    Log::SetPrintHook(&CaptureLine);
    operation();
    Log::SetPrintHook(nullptr);
    return printedLines;
}

std::vector<std::string> Values(const char* name)
{
    std::vector<std::string> values;
    for (const CoreString& value : CommandLine::GetOptionValues(name))
        values.emplace_back(value.c_str());
    return values;
}

using Strings = std::vector<std::string>;

// The command line and the log's style table are the process's: each test leaves the command
// line empty, as a test process starts with it (the texts it parsed may not outlive the test),
// and the styles as it found them.
class CommandLineTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        CommandLine::Parse(0, nullptr);
        for (int32_t entry = 0; entry < StackTraceStyleEntryCount; ++entry)
            Log::SetStackTraceStyle(entry, savedStyles[entry]);
    }
    // Runs while the fixture object is constructed, before the test body can change a style.
    // GoogleTest builds a new object for each test, so TearDown puts back what that test found.
    std::vector<int32_t> savedStyles = [] {
        std::vector<int32_t> styles;
        for (int32_t entry = 0; entry < StackTraceStyleEntryCount; ++entry)
            styles.push_back(Log::GetStackTraceStyle(entry));
        return styles;
    }();
};

TEST_F(CommandLineTest, OptionsMatchIgnoringCaseAndTakeTheArgumentsUpToTheNextOption)
{
    // The values of -OPT run up to -next; the lone dash between a and b is a value and does not
    // end them.
    static const char* const argv[] = {"program", "-OPT", "a", "-", "b", "-next", "c", "-opt", "late"};
    CommandLine::Parse(9, argv);
    EXPECT_TRUE(CommandLine::HasOption("opt"));
    EXPECT_TRUE(CommandLine::HasOption("Opt"));
    EXPECT_EQ(Values("opt"), (Strings{"a", "-", "b"}));  // the first occurrence only
    EXPECT_EQ(CommandLine::GetOptionValue("opt"), "a");
    EXPECT_EQ(Values("next"), (Strings{"c"}));
    EXPECT_FALSE(CommandLine::HasOption("op"));
    EXPECT_FALSE(CommandLine::HasOption(nullptr));
    EXPECT_TRUE(Values("absent").empty());
    EXPECT_EQ(CommandLine::GetOptionValue("absent"), "");
}

TEST_F(CommandLineTest, ProgramNameTakesPartAndAnOptionMayHaveNoValue)
{
    // Here argv[0] is itself an option and is found. An option follows -empty and nothing follows
    // -last, so both give an empty value, and only HasOption tells them from an absent option.
    static const char* const argv[] = {"-first", "x", "-empty", "-last"};
    CommandLine::Parse(4, argv);
    EXPECT_EQ(CommandLine::GetOptionValue("first"), "x");
    EXPECT_TRUE(CommandLine::HasOption("empty"));
    EXPECT_TRUE(Values("empty").empty());
    EXPECT_EQ(CommandLine::GetOptionValue("empty"), "");
    EXPECT_EQ(CommandLine::GetOptionValue("last"), "");
}

TEST_F(CommandLineTest, FindOptionNotInNamesTheFirstOptionOutsideTheListAfterTheProgramName)
{
    // The null entry is counted in the length 3 passed below, so the search has to step over it.
    static const char* const known[] = {"frames", "null-graphics", nullptr};
    const struct {
        std::vector<const char*> argv;
        // Index into argv, or -1. For player, data, -frames, 3, -frame the search passes index 2
        // as known and 3 as a value, then stops at 4 because -frame is only part of a known name.
        // In --frames one dash is taken off, and the remaining -frames is not in the list.
        int32_t found;
    } cases[] = {
        {{"-program"}, -1},                                          // argv[0] is not looked at
        {{"player", "data", "-FRAMES", "3", "-null-graphics"}, -1},  // letter case is ignored
        {{"player", "-frames", "-", "x"}, -1},                       // a lone '-' is a value
        {{"player", "data", "-frames", "3", "-frame"}, 4},           // names match whole
        {{"player", "--frames"}, 1},
        {{"player", "-frames", "-3"}, 2},                            // a value that starts an option
        {{"player", "-h", "-x"}, 1},
        {{"player", "data", "extra"}, -1},                           // values are not options
    };
    for (const auto& c : cases) {
        CommandLine::Parse(int32_t(c.argv.size()), c.argv.data());
        EXPECT_EQ(CommandLine::FindOptionNotIn(known, 3), c.found) << c.argv.back();
    }
    CommandLine::Parse(0, nullptr);
    EXPECT_EQ(CommandLine::FindOptionNotIn(known, 3), -1);
}

TEST_F(CommandLineTest, ParseSetsTheModeFlags)
{
    static const char* const plain[] = {"program"};
    CommandLine::Parse(1, plain);
    EXPECT_FALSE(CommandLine::IsBatchMode());
    EXPECT_FALSE(CommandLine::IsSecondaryMode());
    EXPECT_TRUE(CommandLine::IsInteractive());

    static const char* const batch[] = {"program", "-BATCHMODE", "-secondary-mode"};
    CommandLine::Parse(3, batch);
    EXPECT_TRUE(CommandLine::IsBatchMode());
    EXPECT_TRUE(CommandLine::IsSecondaryMode());
    EXPECT_FALSE(CommandLine::IsInteractive());
    // Secondary mode is still on at this point, so it does not by itself make the process
    // non-interactive.
    CommandLine::SetBatchMode(false);
    EXPECT_TRUE(CommandLine::IsInteractive());

    static const char* const automated[] = {"program", "-embedded", "-automated"};
    CommandLine::Parse(3, automated);
    EXPECT_FALSE(CommandLine::IsBatchMode());
    EXPECT_TRUE(CommandLine::IsSecondaryMode());
    EXPECT_FALSE(CommandLine::IsInteractive());

    CommandLine::Parse(0, nullptr);
    EXPECT_FALSE(CommandLine::HasOption("automated"));
    EXPECT_TRUE(CommandLine::IsInteractive());
}

TEST_F(CommandLineTest, StackTraceOptionSetsAllStylesOnlyForAnExactWord)
{
    // Differs from the styles 0, 1 and 2, so a Parse that writes one of them for a rejected word
    // shows.
    constexpr int32_t Untouched = 7;
    struct Case {
        const char* value;
        int32_t expected;
    };
    const Case cases[] = {
        {"None", 0}, {"ScriptOnly", 1}, {"Full", 2},
        {"full", Untouched}, {"Fullest", Untouched}, {"Ful", Untouched}, {"ScriptOnlyX", Untouched}, {"", Untouched},
    };
    for (const Case& c : cases) {
        // Needed before each Parse, as the previous case may have left its own style in the table.
        Log::SetAllStackTraceStyles(Untouched);
        const char* const argv[] = {"program", "-stack-trace-style", c.value};
        CommandLine::Parse(3, argv);
        for (int32_t entry = 0; entry < StackTraceStyleEntryCount; ++entry)
            EXPECT_EQ(Log::GetStackTraceStyle(entry), c.expected) << "'" << c.value << "' entry " << entry;
    }
}

TEST_F(CommandLineTest, LogHidesOnlyTheArgumentAfterASecretOption)
{
    // The argument after -access-token is hidden although it is -password, and it still hides the
    // token after it: the decision looks at the original argument, not at the printed text. The
    // word after shows that hiding covers one argument only.
    static const char* const argv[] = {"program", "-password", "secret", "after", "-access-token", "-password",
                                       "token", "-Password", "shown"};
    CommandLine::Parse(9, argv);
    EXPECT_EQ(PrintedBy(&CommandLine::Log), (Strings{"program", "-password", "<hidden>", "after", "-access-token",
                                                     "<hidden>", "<hidden>", "-Password", "shown"}));

    CommandLine::Parse(0, nullptr);
    EXPECT_TRUE(PrintedBy(&CommandLine::Log).empty());
}

TEST_F(CommandLineTest, ExtraLogFileWithoutTheOptionFailsWithAnEmptyPath)
{
    static const char* const argv[] = {"program", "-extra-log-file"};
    CommandLine::Parse(2, argv);
    // Starts true, so the false checked below must come from the call. The lambda stores it
    // because PrintedBy drops the operation's result.
    bool opened = true;
    EXPECT_EQ(PrintedBy([&] { opened = CommandLine::OpenExtraLogFile(); }),
              (Strings{"Could not open the extra log file ''"}));
    EXPECT_FALSE(opened);
}

// ===== The extra log file in a temporary folder =====

class ExtraLogFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        createdDirectories.clear();
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/command_line_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override
    {
        // Listeners go before the folder is removed, so no later report is sent to the log file of
        // a finished test.
        Log::RemoveAllListeners();
        GetFileSystemSlots().CreateDirectoryRecursive = nullptr;
        CommandLine::Parse(0, nullptr);  // it holds the test's texts
        std::filesystem::remove_all(folder);
    }

    // Static, so that its address fits the slot. mkdir makes one level only, which is enough
    // because the temporary folder already exists.
    static bool CreateDirectory(const char* path)
    {
        createdDirectories.emplace_back(path);
        return mkdir(path, 0777) == 0;
    }

    static inline std::vector<std::string> createdDirectories;
    std::string folder;
};

TEST_F(ExtraLogFileTest, CreatesTheDirectoryOpensTheFileAndListensToTheLog)
{
    GetFileSystemSlots().CreateDirectoryRecursive = &CreateDirectory;
    const std::string option = folder + "\\logs\\extra.log";  // back slashes read as '/'
    const char* const argv[] = {"program", "-extra-log-file", option.c_str()};
    CommandLine::Parse(3, argv);
    ASSERT_TRUE(CommandLine::OpenExtraLogFile());
    EXPECT_EQ(createdDirectories, (Strings{folder + "/logs"}));

    // PrintedBy only keeps the line off the test's output here; the listener still writes it to
    // the file. The file is read before TearDown removes the listener, so the line must have been
    // flushed by the time Report returns.
    PrintedBy([] { Report("a reported line", 0, "", 0, ReportMode::Log, 0, 0, 0); });
    std::ifstream file(folder + "/logs/extra.log");
    std::string firstLine;
    std::getline(file, firstLine);
    EXPECT_EQ(firstLine, "a reported line");
}

TEST_F(ExtraLogFileTest, AFileThatDoesNotOpenIsNamedInTheFailureLine)
{
    const std::string missingParent = folder + "/missing/extra.log";
    const char* const argv[] = {"program", "-extra-log-file", missingParent.c_str()};
    CommandLine::Parse(3, argv);
    bool opened = true;
    // No slot is filled: nothing creates the missing parent.
    EXPECT_EQ(PrintedBy([&] { opened = CommandLine::OpenExtraLogFile(); }),
              (Strings{"Could not open the extra log file '" + missingParent + "'"}));
    EXPECT_FALSE(opened);
}

}  // namespace
