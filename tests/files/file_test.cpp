/*
 * Checks that File keeps its position, mode and path in step with what it does, retries a failing
 * open, and reports a failing close. The sleep and log hooks are plain functions without a context
 * argument, so they leave their results in file-level variables. The fixture clears those and
 * installs the sleep hook for each test, which also avoids real waiting.
 */
#include "files/file.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "core/log/log.h"
#include "tests/files/file_test_support.h"

namespace {

int sleeps = 0;
void CountSleep(double seconds)
{
    EXPECT_EQ(seconds, FileOpenRetrySleepSeconds);
    ++sleeps;
}

std::vector<std::string> errors;
uint8_t CaptureErrors(LogType type, const char* format, va_list arguments)
{
    char message[2048];
    std::vsnprintf(message, sizeof(message), format, arguments);
    // Other log types are ignored, so a test can count errors without being disturbed by ordinary
    // messages.
    if (type == LogType::Error)
        errors.emplace_back(message);
    return 0;
}
bool Silence(int32_t, const char*, va_list) { return false; }

class FileTest : public FileSystemTest {
protected:
    void SetUp() override
    {
        FileSystemTest::SetUp();
        sleeps = 0;
        errors.clear();
        SetFileRetrySleepFunction(&CountSleep);
    }
    void TearDown() override
    {
        // The hook is global and would otherwise stay in place for tests outside this fixture.
        SetFileRetrySleepFunction(nullptr);
        FileSystemTest::TearDown();
    }
};

TEST_F(FileTest, ReadsAndWritesAdvanceThePosition)
{
    File file;
    EXPECT_FALSE(file.IsOpen());
    ASSERT_TRUE(file.Open(Path("data").c_str(), FileOpenMode::Write, 0));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(file.mode, FileOpenMode::Write);
    EXPECT_EQ(Text(file.path), Path("data"));
    EXPECT_TRUE(file.Write("hello ", 6));
    EXPECT_TRUE(file.Write("world", 5));
    EXPECT_EQ(file.position, 11u);
    EXPECT_EQ(file.GetSize(), 11u);
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.mode, FileOpenMode::Read);

    ASSERT_TRUE(file.Open(Path("data").c_str(), FileOpenMode::Read, 0));
    EXPECT_EQ(file.position, 0u);
    char buffer[16] = {};
    EXPECT_EQ(file.Read(buffer, 5), 5u);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(file.ReadAt(6, buffer, 16), 5u);  // short at the end of the file
    EXPECT_EQ(std::string(buffer, 5), "world");
    // ReadAt moves the position too: it was 5 after the first read, and is now offset 6 plus the 5
    // bytes obtained.
    EXPECT_EQ(file.position, 11u);
    EXPECT_EQ(file.Read(buffer, 4), 0u);
    EXPECT_FALSE(file.Write("x", 1));  // opened for reading
    EXPECT_TRUE(file.CheckAccess(FileAccessExists));
    EXPECT_TRUE(file.CheckAccess(FileAccessRead));
    file.Destroy();
    EXPECT_TRUE(file.path.empty());
    EXPECT_FALSE(file.CheckAccess(FileAccessExists));
    EXPECT_TRUE(file.Close());  // nothing open
}

TEST_F(FileTest, RetryFlagTriesFiveTimesAndSleepsFourTimes)
{
    // Mounted before the entry is built, because the entry picks its handler at construction and
    // would otherwise bypass the counter.
    CountingHandler& counter = MountCounter();
    const FileEntry directory(root.c_str());  // a directory never opens as a file
    File file;
    EXPECT_FALSE(file.OpenEntry(directory, FileOpenMode::Read, FileOpenFlagRetry));
    EXPECT_EQ(counter.opens, 5);
    // Sleeps fall between attempts, with none after the fifth, so a final failure returns at once.
    EXPECT_EQ(sleeps, 4);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.entry, nullptr);
    EXPECT_EQ(file.handle, nullptr);

    counter.opens = 0;
    sleeps = 0;
    EXPECT_FALSE(file.OpenEntry(directory, FileOpenMode::Read, 1));
    EXPECT_EQ(counter.opens, 1);
    EXPECT_EQ(sleeps, 0);

    counter.opens = 0;
    WriteFile("present", "x");
    EXPECT_TRUE(file.OpenEntry(FileEntry(Path("present").c_str()), FileOpenMode::Read, FileOpenFlagRetry));
    EXPECT_EQ(counter.opens, 1);
    EXPECT_EQ(sleeps, 0);
}

TEST_F(FileTest, AFailedCloseIsReportedWithThePath)
{
    CountingHandler& counter = MountCounter();
    Log::SetPrintHook(&Silence);
    Log::AddListener(&CaptureErrors);
    File file;
    ASSERT_TRUE(file.Open(Path("closing").c_str(), FileOpenMode::Write, 0));
    // Set only after the open. The counting handler still closes the real file and then answers
    // false, so File must count as closed despite the failure.
    counter.failCloses = true;
    EXPECT_FALSE(file.Close());
    EXPECT_FALSE(file.IsOpen());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(Path("closing")), std::string::npos) << errors[0];
    // Listeners and the print hook belong to the log and outlast this test, so both are removed
    // here.
    Log::RemoveAllListeners();
    Log::SetPrintHook(nullptr);
}

}  // namespace
