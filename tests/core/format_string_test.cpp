#include "core/format_string.h"

#include <gtest/gtest.h>

TEST(FormatString, CutsLongResultsAt10239Characters)
{
    const CoreString wide(20000, 'x');
    EXPECT_EQ(FormatString("%s", wide.c_str()).size(), 10239u);
    EXPECT_EQ(FormatString("%d-%s", 7, "a"), "7-a");
}
