/*
 * Checks where log lines end up, standard output or a log file, and how the log file's path is
 * handed to the desktop opener. The base fixture fills the project settings slots with lambdas
 * that read two flags, so a test moves from settings that are not there yet to settings that want
 * a file by plain assignment. The sink tests set a path, log lines, then compare the captured
 * descriptor 1 with what they expect, and look at the file where it matters. The derived fixture
 * makes its own opener script the only one on PATH and reads back the arguments it received.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/log/log.h"
#include "core/services/service_slots.h"
#include "tests/core/log/stdout_capture.h"

namespace {

// Static storage lets the lambdas in SetUp read the flags without capturing anything, so a change
// made in the middle of a test counts from the next log line on.
bool settingsExist = false;
bool settingsWantLogFile = false;

class LogSinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        settingsExist = false;
        settingsWantLogFile = false;
        // mkdtemp writes the chosen name over the X characters, so the pattern must be a writable
        // array and not a string literal.
        char pattern[] = "/tmp/log_sink_test_XXXXXX";
        directory = mkdtemp(pattern);
        logPath = directory + "/player.log";
        ProjectSettingsSlots& settings = GetProjectSettingsSlots();
        settings.Exists = [] { return settingsExist; };
        settings.WantsLogFile = [] { return settingsWantLogFile; };
    }
    void TearDown() override
    {
        // Closing also drops the configured path, so the next test starts without one. It comes
        // before the directory that may hold the file is removed.
        Log::CloseLogFile();
        GetProjectSettingsSlots() = ProjectSettingsSlots{};
        std::system(("rm -rf '" + directory + "'").c_str());
    }

    bool LogFileExists() const
    {
        struct stat status;
        return stat(logPath.c_str(), &status) == 0;
    }

    std::string directory;
    std::string logPath;
};

TEST_F(LogSinkTest, LinesBeforeTheSettingsGoToStdoutAndTheFirstLineAfterOpensTheFile)
{
    {
        // The inner scope closes this stream, so its text is in the file before the log opens it.
        // Finding the text again later proves that the log appends and does not truncate.
        std::ofstream previous(logPath);
        previous << "previous run\n";
    }
    Log::SetLogFilePath(logPath.c_str());
    settingsWantLogFile = true;

    StdoutCapture capture;
    LogInfo("early line");
    settingsExist = true;
    LogInfo("late line");
    // Written past the logging functions on purpose: the expected file text has this line between
    // two logged ones, so an open log file must receive standard error too, in order.
    std::fprintf(stderr, "to standard error\n");
    Report("a warning", 0, "unit.cpp", 5, 0x200, 0, 0, 0);
    Log::CloseLogFile();
    LogInfo("after close");  // the path went with the file: standard output now
    const std::string printed = capture.Finish();

    EXPECT_EQ(printed, "early line\nafter close\n");
    const std::string logText = ReadFile(logPath);
    // rfind with position 0 can match only at the start, which makes this a prefix test. Whatever
    // follows the warning, such as its source position, is left to the next check.
    EXPECT_EQ(logText.rfind("previous run\nlate line\nto standard error\na warning\n", 0), 0u) << logText;
    EXPECT_NE(logText.find("unit.cpp:5"), std::string::npos) << logText;
    EXPECT_EQ(Log::GetLogFilePath(), nullptr);
}

TEST_F(LogSinkTest, LogFileThatDoesNotOpenFallsBackToStdoutAndIsForgotten)
{
    // The directory "missing" is not created, so the file cannot be opened.
    const std::string badPath = directory + "/missing/player.log";
    Log::SetLogFilePath(badPath.c_str());
    settingsExist = true;
    settingsWantLogFile = true;

    StdoutCapture capture;
    LogInfo("first line");
    std::printf("plain stdout still works\n");
    LogInfo("second line");
    const std::string printed = capture.Finish();

    EXPECT_EQ(printed, "first line\nplain stdout still works\nsecond line\n");
    EXPECT_EQ(Log::GetLogFilePath(), nullptr);
}

TEST_F(LogSinkTest, StandardOutputIsChosenWithoutAFileWish)
{
    struct Case {
        const char* name;
        const char* path;  // null: the test's log path
        bool wantFile;
    };
    const Case cases[] = {
        {"the settings ask for no file", nullptr, false},
        {"the path stands for standard output", Log::StandardOutputPath, true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Set again in each round, because closing the log at the end of the round before dropped
        // the path.
        Log::SetLogFilePath(row.path != nullptr ? row.path : logPath.c_str());
        settingsExist = true;
        settingsWantLogFile = row.wantFile;
        StdoutCapture capture;
        LogInfo("a line");
        EXPECT_EQ(capture.Finish(), "a line\n");
        EXPECT_FALSE(LogFileExists());
        Log::CloseLogFile();
    }
}

TEST_F(LogSinkTest, EnvironmentVariableOverridesTheDefaultPathWhenNotEmpty)
{
    unsetenv(Log::LogFileEnvironmentVariable);
    EXPECT_EQ(Log::InitLogFilePath("default.log"), "default.log");
    // A variable that is set but empty counts as unset, so the default still wins.
    setenv(Log::LogFileEnvironmentVariable, "", 1);
    EXPECT_EQ(Log::InitLogFilePath("default.log"), "default.log");
    setenv(Log::LogFileEnvironmentVariable, "/tmp/override.log", 1);
    EXPECT_EQ(Log::InitLogFilePath("default.log"), "/tmp/override.log");
    EXPECT_STREQ(Log::GetLogFilePath(), "/tmp/override.log");
    unsetenv(Log::LogFileEnvironmentVariable);
    EXPECT_EQ(Log::InitLogFilePath(nullptr), "");
}

// A stand-in xdg-open on PATH that writes its arguments, one per line, to a file.
class ShowLogFileTest : public LogSinkTest {
protected:
    void SetUp() override
    {
        LogSinkTest::SetUp();
        const char* path = std::getenv("PATH");
        savedPath = path != nullptr ? path : "";
        argumentsPath = directory + "/arguments";
        const std::string script = directory + "/xdg-open";
        std::ofstream out(script);
        // Each argument gets its own line, so a path split at its spaces would show up as several
        // lines.
        out << "#!/bin/sh\nfor argument in \"$@\"; do printf '%s\\n' \"$argument\"; done > '" << argumentsPath
            << "'\n";
        out.close();
        chmod(script.c_str(), 0755);
        // PATH holds nothing but the test directory, so an installed xdg-open cannot be started
        // instead.
        setenv("PATH", directory.c_str(), 1);
    }
    void TearDown() override
    {
        // PATH must be back before the base class runs, since its shell command has to find rm.
        setenv("PATH", savedPath.c_str(), 1);
        LogSinkTest::TearDown();
    }

    // The stand-in is this process's only child.
    std::string WaitForArguments()
    {
        // Blocks until the script has exited, so the arguments file is complete when it is read.
        int status = 0;
        waitpid(-1, &status, 0);
        return ReadFile(argumentsPath);
    }

    std::string savedPath;
    std::string argumentsPath;
};

TEST_F(ShowLogFileTest, PathReachesTheOpenerAsOneUninterpretedArgument)
{
    const std::string trap = directory + "/trap";
    const std::string path = directory + "/log $(touch '" + trap + "'); `touch '" + trap + "'` \"quoted\" *.log";
    Log::SetLogFilePath(path.c_str());
    ASSERT_TRUE(Log::ShowLogFile());
    EXPECT_EQ(WaitForArguments(), path + "\n");
    struct stat status;
    EXPECT_NE(stat(trap.c_str(), &status), 0);
}

TEST_F(ShowLogFileTest, PathThatLooksLikeAnOptionIsGivenAsARelativePath)
{
    Log::SetLogFilePath("--help.log");
    ASSERT_TRUE(Log::ShowLogFile());
    // The "./" names the same file but keeps the opener from reading the leading dashes as an
    // option.
    EXPECT_EQ(WaitForArguments(), "./--help.log\n");
}

TEST_F(ShowLogFileTest, OpenerThatCannotStartIsAFailure)
{
    const std::string empty = directory + "/empty";
    mkdir(empty.c_str(), 0755);
    setenv("PATH", empty.c_str(), 1);
    Log::SetLogFilePath(logPath.c_str());
    EXPECT_FALSE(Log::ShowLogFile());
}

}  // namespace
