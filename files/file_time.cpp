#include "files/file_time.h"

FileTime FileTimeFromTimespec(const timespec& time)
{
    const int64_t seconds = static_cast<int64_t>(time.tv_sec) + static_cast<int64_t>(FileTimeUnixEpochSeconds);
    if (seconds < 0)
        return FileTime{};
    const uint64_t subSecondTicks = static_cast<uint64_t>(time.tv_nsec) / 100;
    return FileTime{static_cast<uint64_t>(seconds) * FileTimeTicksPerSecond + subSecondTicks};
}

void FileTimeToUnixParts(uint64_t ticks, UnixTimeParts& out)
{
    const uint64_t secondsSince1601 = ticks / FileTimeTicksPerSecond;
    const uint64_t seconds = secondsSince1601 - FileTimeUnixEpochSeconds;  // wraps below 1970
    // The sub-second remainder: the 1601-based seconds, not the Unix ones, are taken off.
    const uint64_t remainder = ticks - secondsSince1601 * FileTimeTicksPerSecond;
    out.secondsHigh = static_cast<uint16_t>(seconds >> 32);
    out.remainderTicks = static_cast<uint16_t>(remainder);
    out.secondsLow = static_cast<uint32_t>(seconds);
}
