/*
 * Checks how native stack traces are captured, into a growing string and into a fixed buffer, and
 * how an installed capture function adds them to reports. The captures under test go through small
 * non-inlined functions with exported names, so that a known symbol must appear in the trace. The
 * text is then split into lines and each line's shape is checked. The last test changes
 * process-wide hooks and puts them back to null before it ends.
 */
#include "scripting/native_stack_trace.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/log/log.h"
#include "core/services/service_slots.h"

namespace {

std::vector<std::string> Lines(const CoreString& text)
{
    // A last piece without a newline still counts as a line, while a trailing newline adds no
    // empty one: "a\nb" and "a\nb\n" both give two lines. Empty text gives none, so callers that
    // read the first line rely on a non-empty capture.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == CoreString::npos) {
            lines.emplace_back(text.substr(start).c_str());
            break;
        }
        lines.emplace_back(text.substr(start, end - start).c_str());
        start = end + 1;
    }
    return lines;
}

// "0x" and sixteen hex digits (the full address), a space, the module in parentheses, a space,
// the symbol.
bool HasFrameLineShape(const std::string& line)
{
    // The digits end at index 18. The length test runs first and asks for at least 22 characters,
    // which keeps the reads at 18 and 19 inside the line.
    constexpr size_t DigitsEnd = 2 + 16;
    if (line.size() < DigitsEnd + 4 || line.compare(0, 2, "0x") != 0 || line[DigitsEnd] != ' ' ||
        line[DigitsEnd + 1] != '(')
        return false;
    // The casts matter because the character functions are undefined for negative char values.
    // Upper-case hex digits are rejected, so the address must be in lower case.
    for (size_t i = 2; i < DigitsEnd; ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(line[i])) || std::isupper(static_cast<unsigned char>(line[i])))
            return false;
    }
    // The search starts at index 20, the first character of the module. A ") " found right there
    // means an empty module and fails, while "(m) f" closes at 21 and passes.
    const size_t close = line.find(") ", DigitsEnd + 2);
    return close != std::string::npos && close > DigitsEnd + 2;
}

}  // namespace

// Outside the anonymous namespace and kept whole (no inlining or cloning), so that its
// exported name shows.
__attribute__((noipa)) void CaptureFromNamedFrame(CoreString& out, int32_t skipFrames)
{
    NativeStackTrace::Capture(out, skipFrames);
    asm volatile("");  // keeps the call from becoming a tail call
}

__attribute__((noipa)) int32_t CaptureIntoFromNamedFrame(char* buffer, int32_t size)
{
    // The result is kept in a local and returned after the empty asm statement, so the capture is
    // not a tail call and this frame is still on the stack while it is walked.
    const int32_t written = NativeStackTrace::CaptureInto(buffer, size, 0);
    asm volatile("");
    return written;
}

namespace {

TEST(NativeStackTraceTest, OneLinePerFrameWithAddressModuleAndSymbol)
{
    // Starts non-empty to prove that a capture replaces the string instead of appending to it.
    CoreString text = "old content";
    CaptureFromNamedFrame(text, 0);
    // Fatal on purpose: back() and lines[0] below need at least one line.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find("old content"), CoreString::npos);
    const std::vector<std::string> lines = Lines(text);
    for (const std::string& line : lines)
        EXPECT_TRUE(HasFrameLineShape(line)) << line;
    // The innermost frame is the caller of Capture.
    EXPECT_NE(lines[0].find("CaptureFromNamedFrame"), std::string::npos) << text.c_str();
    EXPECT_NE(lines[0].find("(scripting_tests)"), std::string::npos) << text.c_str();
}

TEST(NativeStackTraceTest, TheBufferWalkerCutsLinesAndAlwaysEndsWithAZero)
{
    NativeStackBufferWalker bufferWalker;
    // With no buffer set yet, there is nowhere to write and the walker answers null.
    EXPECT_EQ(bufferWalker.OutputLine("0123456789"), nullptr);

    char buffer[16];
    std::memset(buffer, 'x', sizeof(buffer));
    bufferWalker.cursor = buffer;
    bufferWalker.freeCount = sizeof(buffer);
    // The returned pointer is the place of the terminator, where the next line continues. Ten of
    // sixteen bytes are used here, so six stay free, terminator included.
    EXPECT_EQ(bufferWalker.OutputLine("0123456789"), buffer + 10);
    EXPECT_STREQ(buffer, "0123456789");
    // Only five of the ten letters fit, because the last byte is kept for the zero. freeCount
    // therefore stops at 1 and not at 0.
    EXPECT_EQ(bufferWalker.OutputLine("abcdefghij"), buffer + 15);
    EXPECT_STREQ(buffer, "0123456789abcde");
    EXPECT_EQ(bufferWalker.freeCount, 1);
    // Full: only the terminator is written again, on its place.
    buffer[15] = 'x';
    EXPECT_EQ(bufferWalker.OutputLine("more"), buffer + 15);
    EXPECT_STREQ(buffer, "0123456789abcde");

    // Frames go through the same skip and zero-address rules as the text walker's.
    bufferWalker.cursor = buffer;
    // The cursor goes back to the start while the old text stays, so an unchanged buffer shows
    // that neither of the first two frames wrote anything. The third is written as "0x" and
    // sixteen padded digits, of which fifteen characters fit: "0x" and 0000123456789.
    bufferWalker.freeCount = sizeof(buffer);
    bufferWalker.skipCount = 1;
    bufferWalker.OnFrame(NativeStackFrame{0x1234, "skipped", "m"});
    bufferWalker.OnFrame(NativeStackFrame{0, "zero", "m"});
    EXPECT_STREQ(buffer, "0123456789abcde");
    bufferWalker.OnFrame(NativeStackFrame{0x123456789abcull, "f", "m"});
    EXPECT_STREQ(buffer, "0x0000123456789");
}

TEST(NativeStackTraceTest, AnOwnerMakesEachWalkerOnceAndReleasesBothWithItself)
{
    // The sanitizer's leak check at exit reports the walkers should the owner keep them.
    NativeStackWalkers walkers;
    EXPECT_EQ(walkers.TextWalker(), nullptr);
    EXPECT_EQ(walkers.BufferWalker(), nullptr);
    walkers.Ensure();
    NativeStackWalker* textWalker = walkers.TextWalker();
    NativeStackBufferWalker* bufferWalker = walkers.BufferWalker();
    ASSERT_NE(textWalker, nullptr);
    ASSERT_NE(bufferWalker, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(textWalker) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(bufferWalker) % 16, 0u);
    EXPECT_EQ(textWalker->output, nullptr);
    EXPECT_EQ(textWalker->skipCount, 0);
    EXPECT_EQ(bufferWalker->cursor, nullptr);
    EXPECT_EQ(bufferWalker->freeCount, 0);
    EXPECT_EQ(bufferWalker->skipCount, 0);

    // A value that differs from the fresh state shows that a second Ensure neither replaces the
    // walkers nor resets them.
    textWalker->skipCount = 3;
    walkers.Ensure();
    EXPECT_EQ(walkers.TextWalker(), textWalker);
    EXPECT_EQ(walkers.BufferWalker(), bufferWalker);
    EXPECT_EQ(textWalker->skipCount, 3);
}

TEST(NativeStackTraceTest, ACaptureIntoAFixedBufferIsTheTextCutToItsSize)
{
    char large[8192];
    const int32_t written = CaptureIntoFromNamedFrame(large, sizeof(large));
    ASSERT_GT(written, 0);
    // The returned count leaves out the terminator.
    EXPECT_EQ(std::strlen(large), size_t(written));
    const std::vector<std::string> lines = Lines(CoreString(large));
    for (const std::string& line : lines)
        EXPECT_TRUE(HasFrameLineShape(line)) << line;
    EXPECT_NE(lines[0].find("CaptureIntoFromNamedFrame"), std::string::npos) << large;

    char small[24];
    // The 23 characters that fit are "0x", sixteen digits, " (" and three letters of the module.
    // They lie within the innermost line, whose address is the same for both calls, so the outer
    // call sites cannot make the comparison fail.
    EXPECT_EQ(CaptureIntoFromNamedFrame(small, sizeof(small)), int32_t(sizeof(small) - 1));
    EXPECT_EQ(std::strncmp(small, large, sizeof(small) - 1), 0);
    // A null buffer gives 0 and so does a one-byte buffer, but the latter still receives its
    // terminator.
    EXPECT_EQ(NativeStackTrace::CaptureInto(nullptr, 16, 0), 0);
    char one = 'x';
    EXPECT_EQ(NativeStackTrace::CaptureInto(&one, 1, 0), 0);
    EXPECT_EQ(one, '\0');
}

TEST(NativeStackTraceTest, SkippedFramesAreLeftOutFromTheInnermost)
{
    CoreString full;
    CoreString skipped;
    CaptureFromNamedFrame(full, 0);
    CaptureFromNamedFrame(skipped, 2);
    const std::vector<std::string> fullLines = Lines(full);
    const std::vector<std::string> skippedLines = Lines(skipped);
    // The two captures start from different places in this test, so the frame of the test itself
    // may differ in address. Skipping two removes the named function and its caller, and the
    // outermost line is compared because it is common to both.
    ASSERT_EQ(fullLines.size(), skippedLines.size() + 2);
    EXPECT_EQ(skippedLines.back(), fullLines.back());
}

TEST(NativeStackTraceTest, ConcurrentCapturesEachGetAWholeTrace)
{
    constexpr int ThreadCount = 4;
    // Sized before the threads start and not resized later, so each thread can write its own
    // element through the shared reference without a lock.
    std::vector<CoreString> texts(ThreadCount);
    std::vector<std::thread> threads;
    for (int i = 0; i < ThreadCount; ++i) {
        threads.emplace_back([&texts, i] {
            // Repeated rounds make the captures overlap in time. Each round overwrites the last,
            // so only the final trace of each thread is examined.
            for (int round = 0; round < 20; ++round)
                CaptureFromNamedFrame(texts[i], 0);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (const CoreString& text : texts) {
        const std::vector<std::string> lines = Lines(text);
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines[0].find("CaptureFromNamedFrame"), std::string::npos);
        // A thread's stack holds exactly one capture frame: no other capture mixed in.
        int captureLines = 0;
        for (const std::string& line : lines)
            captureLines += line.find("CaptureFromNamedFrame") != std::string::npos;
        EXPECT_EQ(captureLines, 1);
    }
}

std::string reportedText;
void KeepReportText(const char* fullText, int32_t, const char*, int32_t, uint32_t, int32_t, uint32_t, uint32_t)
{
    // Copies the text so that the test can examine it after the report has returned.
    reportedText = fullText;
}
bool Silence(int32_t, const char*, va_list) { return false; }

}  // namespace

__attribute__((noipa)) void ReportFromNamedFrame()
{
    Report("with native trace", 0, "", 0, 1, 0, 0, 0);
    asm volatile("");
}

namespace {

TEST(NativeStackTraceTest, InstalledCaptureGivesReportsTheirNativeTrace)
{
    // Needs a process in which no capture function is installed yet, which is why the test clears
    // it again at its end.
    EXPECT_EQ(GetNativeStackTraceFunction(), nullptr);
    NativeStackTrace::Install();
    EXPECT_NE(GetNativeStackTraceFunction(), nullptr);
    Log::SetReportHook(&KeepReportText);
    Log::SetPrintHook(&Silence);
    Log::SetStackTraceStyle(LogType::Error, StackTraceStyle::Full);
    ReportFromNamedFrame();
    // rfind with position 0 is a starts-with test: the first address must follow the message's
    // newline directly.
    EXPECT_EQ(reportedText.rfind("with native trace\n0x", 0), 0u) << reportedText;
    EXPECT_NE(reportedText.find("ReportFromNamedFrame"), std::string::npos) << reportedText;
    Log::SetReportHook(nullptr);
    Log::SetPrintHook(nullptr);
    SetNativeStackTraceFunction(nullptr);
}

}  // namespace
