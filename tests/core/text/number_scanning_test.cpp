#include "core/text/number_scanning.h"

#include <gtest/gtest.h>

#include <string_view>

TEST(NumberScanning, ScanNumberAcceptsOneSignOneSeparatorAndDigits)
{
    const struct {
        std::string_view text;
        bool isNumber;
        uint32_t scannedLength;
    } cases[] = {
        {"-1,5", true, 4},
        {"+12.75", true, 6},
        {"42", true, 2},
        {".5", true, 2},
        {"1.2.3", false, 3},   // stops at the second separator
        {"1,2.3", false, 3},
        {"1-2", false, 1},     // a sign only as the first character
        {"-", false, 1},
        {"+.", false, 2},
        {"", false, 0},
        {"12a", false, 2},
        {" 1", false, 0},
    };
    for (const auto& c : cases) {
        const NumberScan scan = ScanNumber(c.text);
        EXPECT_EQ(scan.isNumber, c.isNumber) << c.text;
        EXPECT_EQ(scan.scannedLength, c.scannedLength) << c.text;
        EXPECT_EQ(IsNumber(c.text), c.isNumber) << c.text;
    }
}

TEST(NumberScanning, StringToFloatReadsSignDigitsAndFraction)
{
    const struct {
        const char* text;
        float value;
        uint32_t consumed;
    } cases[] = {
        {"-12.5x", -12.5f, 5},
        {"+3", 3.0f, 2},
        {"0.125", 0.125f, 5},
        {"1e5", 1.0f, 1},      // no exponent
        {"1,5", 1.0f, 1},      // no ',' separator
        {"7.", 7.0f, 2},
        {"abc", 0.0f, 0},
    };
    for (const auto& c : cases) {
        uint32_t consumed = 99;
        EXPECT_FLOAT_EQ(StringToFloat(c.text, &consumed), c.value) << c.text;
        EXPECT_EQ(consumed, c.consumed) << c.text;
    }
    EXPECT_FLOAT_EQ(StringToFloat("2.25", nullptr), 2.25f);
}

TEST(NumberScanning, IntegerConversions)
{
    EXPECT_EQ(StringToInt("42"), 42);
    EXPECT_EQ(StringToInt("  -17xyz"), -17);
    EXPECT_EQ(StringToInt("junk"), 0);
    EXPECT_EQ(StringToInt("99999999999"), INT32_MAX);
    EXPECT_EQ(StringToInt("-99999999999"), INT32_MIN);
    EXPECT_EQ(StringToInteger64("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(StringToInteger64("8589934592"), INT64_C(8589934592));
}
