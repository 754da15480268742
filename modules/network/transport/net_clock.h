#pragma once
// The transport's millisecond clock: CLOCK_MONOTONIC in ms, truncated to 32 bits, so it wraps
// every 49.7 days and every comparison must be wrap-safe (NetTimeAfter). Tests set a source of
// their own to place the clock just below the wrap. Any thread.

#include <cstdint>

using NetClockSource = uint32_t (*)();

uint32_t NetNowMs();
// Null restores the monotonic clock. Set it only while no transport thread runs.
void SetNetClockSource(NetClockSource source);

// a is after b when (a - b) as a signed 32-bit value is positive.
constexpr bool NetTimeAfter(uint32_t a, uint32_t b)
{
    return static_cast<int32_t>(a - b) > 0;
}
