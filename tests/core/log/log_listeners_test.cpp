/*
 * Checks the order and removal of log listeners, and the listener that writes messages to a FILE
 * stream. The print hook Silence answers false so that nothing reaches the console, and each test
 * ends by removing its listeners and the hook, which are shared by the process.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/log/log.h"

namespace {

std::vector<std::string> order;

uint8_t First(LogType, const char*, va_list)
{
    order.push_back("first");
    // First answers 1 and Second 0; the test expects Second to run all the same, so a non-zero
    // answer does not stop the chain.
    return 1;
}
uint8_t Second(LogType, const char*, va_list)
{
    order.push_back("second");
    return 0;
}
bool Silence(int32_t, const char*, va_list) { return false; }

std::string StreamText(FILE* stream)
{
    // The stream was just written to: C requires repositioning before reading from it, and the
    // text starts at the beginning.
    std::rewind(stream);
    std::string text;
    char buffer[256];
    while (std::fgets(buffer, sizeof(buffer), stream) != nullptr)
        text += buffer;
    return text;
}

TEST(LogListenersTest, ListenersRunInInsertionOrderUntilAllAreRemoved)
{
    order.clear();
    Log::SetPrintHook(&Silence);
    EXPECT_NE(Log::AddListener(&First), nullptr);
    EXPECT_NE(Log::AddListener(&Second), nullptr);
    Report("one", 0, "", 0, 4, 0, 0, 0);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));

    Log::SetLogFilePath("/tmp/some.log");
    Log::RemoveAllListeners();
    Report("two", 0, "", 0, 4, 0, 0, 0);
    // Still the two entries of the first report, so the second one reached no listener.
    EXPECT_EQ(order.size(), 2u);
    // RemoveAllListeners also forgets the log file path set just before.
    EXPECT_EQ(Log::GetLogFilePath(), nullptr);
    Log::SetPrintHook(nullptr);
}

TEST(LogListenersTest, FileListenerWritesEachMessageAsALine)
{
    Log::SetPrintHook(&Silence);
    FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    Log::AddFileListener(stream);
    Report("first message", 0, "", 0, 4, 0, 0, 0);
    Report("second message", 17, "", 0, 1, 0, 0, 0);
    const std::string text = StreamText(stream);
    EXPECT_EQ(text.rfind("first message\nsecond message", 0), 0u) << text;
    EXPECT_NE(text.find("17"), std::string::npos) << text;
    EXPECT_EQ(text.back(), '\n');
    // The listener must go before the stream is closed, or a later report would write to a closed
    // FILE.
    Log::RemoveAllListeners();
    std::fclose(stream);
    Log::SetPrintHook(nullptr);
}

}  // namespace
