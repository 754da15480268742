/*
 * Checks how text becomes printed lines: PrintLines splits and cuts it, while LogInfo and Printf
 * write one line per call. CaptureLine records each line and answers false, which keeps it off
 * stdout; LetThrough answers true, so that StdoutCapture can see the real output.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/log/log.h"
#include "tests/core/log/stdout_capture.h"

namespace {

std::vector<std::string> lines;
std::vector<int32_t> levels;

bool CaptureLine(int32_t level, const char* format, va_list arguments)
{
    char buffer[4096];
    std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    lines.push_back(buffer);
    levels.push_back(level);
    return false;
}

TEST(LogPrinterTest, PrintLinesSplitsCutsAndSkipsEmptyLines)
{
    struct Case {
        const char* name;
        std::string text;
        int32_t maxLength;
        std::vector<size_t> lengths;
        std::vector<std::string> expected;  // empty: only the lengths are checked
    };
    const Case cases[] = {
        {"a letter, two line breaks and a letter", "a\n\nb", -1, {1, 1}, {"a", "b"}},
        {"a 3000-character line", std::string(3000, 'x'), -1, {1023, 1023, 954}, {}},
        {"leading breaks and mixed runs", "\r\n\nab\r\ncd\n\r", -1, {2, 2}, {"ab", "cd"}},
        {"cut pieces continue right after the cut", "abcdefg", 3, {3, 3, 1}, {"abc", "def", "g"}},
        {"a piece of exactly maxLength before a break", "abc\ndef", 3, {3, 3}, {"abc", "def"}},
        {"a length below 1 means the default", "abc", 0, {3}, {"abc"}},
        {"only line breaks", "\n\r\n", -1, {}, {}},
    };
    Log::SetPrintHook(&CaptureLine);
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        lines.clear();
        levels.clear();
        Log::PrintLines(row.text.c_str(), row.maxLength);
        std::vector<size_t> lengths;
        for (const std::string& line : lines)
            lengths.push_back(line.size());
        EXPECT_EQ(lengths, row.lengths);
        // The row with only line breaks also has an empty list here; its empty lengths already
        // prove that nothing was printed.
        if (!row.expected.empty()) {
            EXPECT_EQ(lines, row.expected);
        }
        for (int32_t level : levels)
            EXPECT_EQ(level, InfoPrintLevel);
    }
    Log::SetPrintHook(nullptr);
}

bool LetThrough(int32_t, const char*, va_list) { return true; }

TEST(LogPrinterTest, EachCallIsOneLineAndLongLinesArePrintedWhole)
{
    // Well above the 1023 characters at which PrintLines cuts by default: a direct LogInfo call
    // must not cut the line.
    const std::string longLine(5000, 'y');
    Log::SetPrintHook(&LetThrough);
    StdoutCapture capture;
    LogInfo("no line feed");
    LogInfo("own line feed\n");
    LogInfo("%s", longLine.c_str());
    Log::Printf(2, "level %d", 2);
    // A line feed is added where the text has none and not doubled where it has one.
    EXPECT_EQ(capture.Finish(), "no line feed\nown line feed\n" + longLine + "\nlevel 2\n");
    Log::SetPrintHook(nullptr);
}

TEST(LogPrinterTest, PrintHookThatAnswersFalseSwallowsTheLine)
{
    Log::SetPrintHook(&CaptureLine);
    StdoutCapture capture;
    LogInfo("swallowed %d", 1);
    EXPECT_EQ(capture.Finish(), "");
    // lines is not cleared in this test and may hold entries from an earlier one, so only the last
    // is compared. The hook still receives the formatted text although stdout stays empty.
    EXPECT_EQ(lines.back(), "swallowed 1");
    Log::SetPrintHook(nullptr);
}

}  // namespace
