#pragma once
// AnalyticsTime: the session's clock and identifiers. NowMs is the wall clock in milliseconds
// since 1970 (CLOCK_REALTIME); NewId makes the 63-bit identifiers of sessions and
// transactions from the low 32 bits of the monotonic counter in nanoseconds, through one
// xorshift128 step. Tests replace both sources through their hooks (set while no session
// runs; null restores the real one).

#include <cstdint>

namespace AnalyticsTime {

using MillisecondClock = uint64_t (*)();
using NanosecondCounter = uint64_t (*)();

uint64_t NowMs();
uint64_t NewId();
// The identifier of seed s0: the xorshift128 state {s0, s1, s2, s3} with each s(n+1) =
// s(n) * 1812433253 + 1, one step, then w in the low word and w without bit 31 in the high.
uint64_t IdFromSeed(uint32_t s0);

// The local time's offset from UTC in whole minutes (local minus UTC, so east of Greenwich
// is positive), for the current wall-clock second (AnalyticsClock::WallSeconds): both
// broken-down forms of that second converted back as local times, then subtracted.
int32_t TimeZoneOffset();

void SetMillisecondClock(MillisecondClock clock);
void SetNanosecondCounter(NanosecondCounter counter);

}  // namespace AnalyticsTime
