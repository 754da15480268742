#pragma once
// The performance-counter clock. Safe from any thread.
//
// Linux: the counter is CLOCK_MONOTONIC in nanoseconds, so its frequency is fixed and
// needs no platform query.

#include <cstdint>

constexpr int64_t PerformanceCounterFrequency = 1000000000;  // ticks per second

// The 64-bit high-resolution counter, in ticks.
int64_t ReadPerformanceCounter();

// Nanoseconds of a span of ticks: ticks × 10^9 ÷ frequency, exact for every span whose
// result fits in 64 bits (the product itself is never formed, so it cannot overflow).
int64_t TicksToNanoseconds(int64_t ticks);

// Milliseconds of a span of ticks, in two single-precision steps: nanoseconds (as an
// unsigned number) to microseconds, then microseconds to milliseconds.
float TicksToMilliseconds(int64_t ticks);
