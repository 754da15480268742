/*
 * Checks the conversion from Unix time to ticks of 100 nanoseconds since 1601, and the split of
 * ticks into Unix seconds and a remainder. The last test chains both conversions.
 */
#include "files/file_time.h"

#include <gtest/gtest.h>

namespace {

constexpr uint64_t UnixEpochTicks = FileTimeUnixEpochSeconds * FileTimeTicksPerSecond;

TEST(FileTimeTest, UnixPartsSplitSecondsAndTheSubSecondRemainder)
{
    struct Case {
        uint64_t ticks;
        uint16_t secondsHigh;
        uint16_t remainderTicks;
        uint32_t secondsLow;
    };
    // In the second case 15000000 ticks are one second plus 5000000 ticks, of which the 16-bit
    // field keeps 19264. The fifth puts 2^32 seconds past the epoch, so the high part becomes 1.
    const Case cases[] = {
        {UnixEpochTicks, 0, 0, 0},
        {UnixEpochTicks + 15000000, 0, static_cast<uint16_t>(5000000), 1},
        {UnixEpochTicks + 65535, 0, 65535, 0},
        // The 16-bit field keeps only the low bits of the sub-second ticks.
        {UnixEpochTicks + 65536, 0, 0, 0},
        {UnixEpochTicks + (uint64_t(1) << 32) * FileTimeTicksPerSecond + 7, 1, 7, 0},
        // Before 1970 the seconds are negative, kept in two's complement.
        {UnixEpochTicks - FileTimeTicksPerSecond, 0xFFFF, 0, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        UnixTimeParts parts{};
        FileTimeToUnixParts(c.ticks, parts);
        EXPECT_EQ(parts.secondsHigh, c.secondsHigh) << c.ticks;
        EXPECT_EQ(parts.remainderTicks, c.remainderTicks) << c.ticks;
        EXPECT_EQ(parts.secondsLow, c.secondsLow) << c.ticks;
    }
}

TEST(FileTimeTest, TicksFromTimespecCountHundredsOfNanosecondsSince1601)
{
    EXPECT_EQ(FileTime{}.ticks, 0u);
    EXPECT_EQ(FileTimeFromTimespec(timespec{0, 0}).ticks, UnixEpochTicks);
    // 999 nanoseconds are 9 whole ticks; the rest is cut off, not rounded.
    EXPECT_EQ(FileTimeFromTimespec(timespec{1, 999}).ticks, UnixEpochTicks + FileTimeTicksPerSecond + 9);
    EXPECT_EQ(FileTimeFromTimespec(timespec{-static_cast<time_t>(FileTimeUnixEpochSeconds), 0}).ticks, 0u);
    // One second before 1601 gives zero instead of wrapping to a huge unsigned value.
    EXPECT_EQ(FileTimeFromTimespec(timespec{-static_cast<time_t>(FileTimeUnixEpochSeconds) - 1, 0}).ticks, 0u);

    UnixTimeParts parts{};
    FileTimeToUnixParts(FileTimeFromTimespec(timespec{1700000000, 123456700}).ticks, parts);
    EXPECT_EQ(parts.secondsLow, 1700000000u);
    EXPECT_EQ(parts.remainderTicks, static_cast<uint16_t>(1234567));
}

}  // namespace
