#include "core/text/format_string.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdlib>
#include <string_view>

namespace {

std::string_view View(const LabelledString& s)
{
    return std::string_view(s.Data(), s.Length());
}

}  // namespace

TEST(FormatString, CutsLongResultsAt10239Characters)
{
    const CoreString wide(20000, 'x');
    EXPECT_EQ(FormatString("%s", wide.c_str()).size(), 10239u);
    EXPECT_EQ(FormatString("%d-%s", 7, "a"), "7-a");

    const LabelledString fixed = FormatStringFixed("%s!", wide.c_str());
    EXPECT_EQ(fixed.Length(), 10239u);
    EXPECT_EQ(fixed.Label(), LabelTempThread);
    EXPECT_EQ(View(FormatStringFixed("%d items", 3)), "3 items");
}

TEST(FormatString, FormatToBufferIsBoundedAndAnswersTheFullLength)
{
    char buffer[8];
    EXPECT_EQ(FormatToBuffer(buffer, sizeof(buffer), "%s", "0123456789"), 10);
    EXPECT_STREQ(buffer, "0123456");
}

TEST(FormatString, NumberTextsCoverTheWholeRange)
{
    EXPECT_EQ(IntToString(INT32_MIN), "-2147483648");
    EXPECT_EQ(UIntToString(UINT32_MAX), "4294967295");
    EXPECT_EQ(Int64ToString(INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(UInt64ToString(UINT64_MAX), "18446744073709551615");
    for (double value : {0.1, -1.0 / 3.0, 1e300, 5e-324, 123456789.0}) {
        const CoreString text = DoubleToString(value);
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
    }
}

TEST(FormatString, FormatByteSizePicksTheUnitAtTheBoundaries)
{
    const struct {
        int64_t bytes;
        std::string_view expected;
    } cases[] = {
        {0, "0 B"},
        {511, "511 B"},
        {512, "0.5 KB"},
        {524287, "512.0 KB"},
        {524288, "0.5 MB"},
        {536870911, "512.0 MB"},
        {536870912, "0.50 GB"},
        {INT64_C(3) << 40, "3072.00 GB"},
        {-1, "Unknown"},
    };
    for (const auto& c : cases) {
        const LabelledString text = FormatByteSize(c.bytes);
        EXPECT_EQ(View(text), c.expected) << c.bytes;
        EXPECT_EQ(text.Label(), c.bytes < 0 ? LabelString : LabelTempThread);
    }
}
