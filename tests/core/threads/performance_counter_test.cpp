/*
 * Checks that the counter reads the monotonic clock and that ticks convert to nanoseconds and
 * milliseconds, using spans built from PerformanceCounterFrequency.
 */
#include "core/threads/performance_counter.h"

#include <gtest/gtest.h>
#include <time.h>

TEST(PerformanceCounter, ReadsTheMonotonicClockInNanoseconds)
{
    timespec before;
    clock_gettime(CLOCK_MONOTONIC, &before);
    const int64_t ticks = ReadPerformanceCounter();
    timespec after;
    clock_gettime(CLOCK_MONOTONIC, &after);
    // The two direct clock reads bracket the counter's, so its value must lie between them, ends
    // included; another clock or unit would fall outside.
    EXPECT_GE(ticks, before.tv_sec * 1000000000LL + before.tv_nsec);
    EXPECT_LE(ticks, after.tv_sec * 1000000000LL + after.tv_nsec);
    EXPECT_LE(ticks, ReadPerformanceCounter());
}

TEST(PerformanceCounter, TicksToNanosecondsIsExactFromSecondsToDays)
{
    constexpr int64_t second = PerformanceCounterFrequency;
    constexpr int64_t day = 86400 * second;
    struct Case {
        int64_t ticks;
        int64_t nanoseconds;
    };
    const Case cases[] = {
        {0, 0},
        {1, 1000000000 / PerformanceCounterFrequency},
        {second, 1000000000},
        {10 * second + 123, 10000000123},  // past the 9.2 s where ticks × 10^9 overflows
        {3 * day + 7, 259200000000007},
        {-second, -1000000000},
    };
    // The odd ticks in the long spans (123 and 7) would vanish if the conversion went through a
    // type that rounds.
    for (const Case& c : cases)
        EXPECT_EQ(TicksToNanoseconds(c.ticks), c.nanoseconds) << c.ticks;
}

TEST(PerformanceCounter, TicksToMillisecondsConvertsInTwoSteps)
{
    constexpr int64_t second = PerformanceCounterFrequency;
    EXPECT_FLOAT_EQ(TicksToMilliseconds(second), 1000.0f);
    // Dividing first keeps the span in whole ticks: a 2000th of a second is 0.5 ms, and three of
    // them make 1.5 ms.
    EXPECT_FLOAT_EQ(TicksToMilliseconds(second / 2000 * 3), 1.5f);
    EXPECT_FLOAT_EQ(TicksToMilliseconds(3600 * second), 3600000.0f);
    EXPECT_EQ(TicksToMilliseconds(0), 0.0f);
}
