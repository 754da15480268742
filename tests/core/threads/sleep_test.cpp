#include "core/threads/sleep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Spans that truncate to no whole millisecond only yield. A span that converted to a huge
// unsigned count (a negative one, or not-a-number) would hang this test instead.
TEST(SleepSeconds, SpansBelowOneMillisecondOnlyYield)
{
    const double spans[] = {0.0, 0.0009, -1.0, -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
    for (double span : spans)
        SleepSeconds(span);
    SUCCEED();
}
