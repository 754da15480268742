#pragma once
// FileTime: file times as the file system reports them, a 64-bit count of 100-nanosecond
// ticks since 1601-01-01 00:00:00 UTC, and their split into Unix seconds.

#include <time.h>

#include <cstdint>

constexpr uint64_t FileTimeTicksPerSecond = 10000000;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr uint64_t FileTimeUnixEpochSeconds = 11644473600;

struct FileTime {
    uint64_t ticks = 0;  // 0 when no handler serves the path
};

// ticks = (seconds + FileTimeUnixEpochSeconds) × 10^7 + nanoseconds ÷ 100; times before
// 1601 give 0.
FileTime FileTimeFromTimespec(const timespec& time);

// A file time split into Unix seconds, fields in this order. The remainder field holds
// only the low 16 bits of the sub-second ticks (which reach 9,999,999): the record keeps
// the layout its readers know.
struct UnixTimeParts {
    uint16_t secondsHigh;     // bits 32 to 47 of the seconds since 1970-01-01
    uint16_t remainderTicks;  // low 16 bits of the ticks past the whole second
    uint32_t secondsLow;      // low 32 bits of the seconds since 1970-01-01
};
static_assert(sizeof(UnixTimeParts) == 8);

// Seconds = ticks ÷ 10^7 − FileTimeUnixEpochSeconds (negative before 1970, kept in two's
// complement); the remainder is ticks − (ticks ÷ 10^7) × 10^7, the part below one second.
void FileTimeToUnixParts(uint64_t ticks, UnixTimeParts& out);
