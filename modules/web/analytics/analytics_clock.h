#pragma once
// The two clocks of the analytics store: the wall clock (seconds since 1970, for batch ids
// and ages) and the engine's real-time clock (seconds since start, for the flush timer, the
// retry delays and the burst pauses). Tests replace either through its hook, so that they
// step time instead of sleeping. Hooks are set while no store runs.

#include <cstdint>

namespace AnalyticsClock {

using WallClock = uint64_t (*)();
using RealTimeClock = double (*)();

// CLOCK_REALTIME in whole seconds, or the hook's answer.
uint64_t WallSeconds();
// The engine's real-time clock truncated to whole seconds, or the hook's answer truncated.
uint32_t RealTimeWholeSeconds();

// Null restores the real clock.
void SetWallClock(WallClock clock);
void SetRealTimeClock(RealTimeClock clock);

}  // namespace AnalyticsClock
