/*
 * Reads the monotonic clock as one nanosecond count and converts tick spans to nanoseconds or
 * float milliseconds, the latter by way of the former.
 */
#include "core/threads/performance_counter.h"

#include <time.h>

namespace {
constexpr int64_t NanosecondsPerSecond = 1000000000;
constexpr double MicrosecondsPerNanosecond = 1e-3;
constexpr float MillisecondsPerMicrosecond = 1e-3f;
}  // namespace

int64_t ReadPerformanceCounter()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * NanosecondsPerSecond + now.tv_nsec;
}

int64_t TicksToNanoseconds(int64_t ticks)
{
    // Whole seconds and the remainder apart: ticks × 10^9 in 64 bits would overflow after
    // about 9.2 seconds of a nanosecond counter.
    const int64_t seconds = ticks / PerformanceCounterFrequency;
    const int64_t remainder = ticks % PerformanceCounterFrequency;
    // The remainder stays below 10^9, so its product stays below 10^18 and fits: 2500000000 ticks
    // split into 2 seconds and 500000000 left over.
    return seconds * NanosecondsPerSecond + remainder * NanosecondsPerSecond / PerformanceCounterFrequency;
}

float TicksToMilliseconds(int64_t ticks)
{
    // A negative span turns into a huge one here: -1 tick comes out near 1.8e13 milliseconds.
    const uint64_t nanoseconds = static_cast<uint64_t>(TicksToNanoseconds(ticks));
    const float microseconds = static_cast<float>(static_cast<double>(nanoseconds) * MicrosecondsPerNanosecond);
    return microseconds * MillisecondsPerMicrosecond;
}
