/*
 * Checks how version text turns into five numeric fields and how two versions are ordered. The
 * parsing table fixes both the resulting fields and how many error reports each text makes. The
 * ordering checks parse their operands from text, so they rest on the parsing rules holding first.
 */
#include "core/text/version_number.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/report_capture.h"

namespace {

struct ParseCase {
    const char* text;
    VersionNumber expected;
    size_t errorReports;
};

TEST(VersionNumber, ParsesEveryFieldAndStopsAtTheFirstUnexpectedCharacter)
{
    // Text that ends before the letter gets release type 2, the same as f. An unexpected character
    // up to the letter gives type 0 and one report; after the letter the type stays, as in
    // 5.6.3f?.
    const ParseCase cases[] = {
        {"5.6.3p4", {5, 6, 3, 3, 4}, 0},
        {"2017.1", {2017, 1, 0, 2, 0}, 0},
        {"5.6.3x9", {5, 6, 3, 4, 0}, 0},
        {"5.6.3a12", {5, 6, 3, 0, 12}, 0},
        {"5.6.3", {5, 6, 3, 2, 0}, 0},
        {"", {0, 0, 0, 2, 0}, 0},
        {"5.a", {5, 0, 0, 0, 0}, 1},
        {"5-6", {5, 0, 0, 0, 0}, 1},
        {"5.6.3q1", {5, 6, 3, 0, 0}, 1},
        {"5.6.3b", {5, 6, 3, 1, 0}, 0},
        {"5.6.3f?", {5, 6, 3, 2, 0}, 1},
        {"99999999999.1", {2147483647, 1, 0, 2, 0}, 0},
    };
    for (const ParseCase& item : cases) {
        ReportCapture reports;
        const VersionNumber parsed = VersionNumber::Parse(item.text);
        EXPECT_EQ(parsed, item.expected) << item.text;
        // Fatal on a mismatch, because the block below reads the first report and needs it to
        // exist.
        ASSERT_EQ(reports.Count(), item.errorReports) << item.text;
        if (item.errorReports != 0) {
            EXPECT_EQ(reports.Reports()[0].mode, 1u);
            EXPECT_NE(reports.Reports()[0].text.find(item.text), std::string::npos) << reports.Reports()[0].text;
        }
    }
}

TEST(VersionNumber, ReleaseLettersAreReadInEitherCase)
{
    EXPECT_EQ(VersionNumber::Parse("5.6.3F1"), VersionNumber::Parse("5.6.3f1"));
    EXPECT_EQ(VersionNumber::Parse("5.6.3X9"), VersionNumber::Parse("5.6.3x9"));
    EXPECT_EQ(VersionNumber::Parse("1.0.0P2").releaseType, 3);
}

TEST(VersionNumber, LessComparesFieldByFieldInOrder)
{
    const auto less = [](const char* a, const char* b) {
        return VersionNumber::Less(VersionNumber::Parse(a), VersionNumber::Parse(b));
    };
    EXPECT_TRUE(less("5.6.3b2", "5.6.3f1"));
    EXPECT_FALSE(less("5.6.3f1", "5.6.3b2"));
    EXPECT_FALSE(less("5.6.3f1", "5.6.3f1"));
    EXPECT_TRUE(less("5.6.3f1", "5.6.3f2"));
    // Numbers are compared, not text: 10 is above 9.
    EXPECT_TRUE(less("5.9.9p9", "5.10.0a0"));
    EXPECT_TRUE(less("4.99.99x0", "5.0.0a0"));
    EXPECT_TRUE(less("2017.1", "2017.1.0p1"));
}

}  // namespace
