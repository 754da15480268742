// The tests' report capture: nested captures hand the hooks back to the one around them, and
// the last one ends with the hooks that were there before it.
#include "tests/support/report_capture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/log/installed_log_hooks.h"
#include "core/log/report.h"

namespace {

// The message without the trace that may follow it.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

std::vector<std::string> heard;

void Hear(const char* fullText, int32_t, const char*, int32_t, uint32_t, int32_t, uint32_t, uint32_t)
{
    heard.push_back(FirstLine(fullText != nullptr ? fullText : ""));
}
bool Swallow(int32_t, const char*, va_list) { return false; }

void Raise(const char* text) { ReportAt(text, ReportMode::Error); }

std::vector<std::string> Texts(const ReportCapture& capture)
{
    std::vector<std::string> texts;
    for (const ReportCapture::Entry& entry : capture.Reports())
        texts.push_back(FirstLine(entry.text));
    return texts;
}

// The test's own hooks stand for whatever a program had installed.
class ReportCaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        formerPrint = Log::InstalledPrintHook();
        formerReport = Log::InstalledReportHook();
        heard.clear();
        Log::SetPrintHook(&Swallow);
        Log::SetReportHook(&Hear);
    }
    void TearDown() override
    {
        Log::SetReportHook(formerReport);
        Log::SetPrintHook(formerPrint);
    }

    LogPrintHook formerPrint = nullptr;
    ReportHook formerReport = nullptr;
};

}  // namespace

TEST_F(ReportCaptureTest, AnInnerCaptureTakesTheReportsWhileItLivesAndTheOuterOneHearsAgainAfter)
{
    {
        ReportCapture outer;
        Raise("first");
        const LogPrintHook quiet = Log::InstalledPrintHook();
        {
            ReportCapture inner;
            Raise("inside");
            EXPECT_EQ(Texts(inner), std::vector<std::string>{"inside"});
        }
        EXPECT_EQ(Log::InstalledPrintHook(), quiet) << "the printer stays quiet for the outer capture";
        Raise("after");
        EXPECT_EQ(Texts(outer), (std::vector<std::string>{"first", "after"}));
        EXPECT_TRUE(heard.empty());
    }
    EXPECT_EQ(Log::InstalledPrintHook(), &Swallow);
    EXPECT_EQ(Log::InstalledReportHook(), &Hear);
    Raise("last");
    EXPECT_EQ(heard, std::vector<std::string>{"last"}) << "the hooks found before the first capture are back";
}

TEST_F(ReportCaptureTest, AnOuterCaptureEndedFirstLeavesTheInnerOneCollectingAndTheFormerHooksForItsEnd)
{
    std::optional<ReportCapture> outer(std::in_place);
    std::optional<ReportCapture> inner(std::in_place);
    outer.reset();
    Raise("inside");
    EXPECT_EQ(Texts(*inner), std::vector<std::string>{"inside"});
    inner.reset();
    EXPECT_EQ(Log::InstalledPrintHook(), &Swallow);
    EXPECT_EQ(Log::InstalledReportHook(), &Hear);

    // A capture made afterwards links to nothing that ended.
    {
        ReportCapture again;
        Raise("again");
        EXPECT_EQ(Texts(again), std::vector<std::string>{"again"});
    }
    EXPECT_TRUE(heard.empty());
}
