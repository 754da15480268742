#include "modules/web/analytics/analytics_clock.h"

#include <atomic>
#include <ctime>

#include "runtime/real_time_clock.h"

namespace {
std::atomic<AnalyticsClock::WallClock> wallHook{nullptr};
std::atomic<AnalyticsClock::RealTimeClock> realTimeHook{nullptr};
}  // namespace

uint64_t AnalyticsClock::WallSeconds()
{
    if (const WallClock hook = wallHook.load(std::memory_order_acquire))
        return hook();
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec > 0 ? static_cast<uint64_t>(now.tv_sec) : 0;
}

uint32_t AnalyticsClock::RealTimeWholeSeconds()
{
    const RealTimeClock hook = realTimeHook.load(std::memory_order_acquire);
    const double seconds = hook != nullptr ? hook() : RealTimeSeconds();
    return seconds > 0 ? static_cast<uint32_t>(seconds) : 0;
}

void AnalyticsClock::SetWallClock(WallClock clock) { wallHook.store(clock, std::memory_order_release); }

void AnalyticsClock::SetRealTimeClock(RealTimeClock clock) { realTimeHook.store(clock, std::memory_order_release); }
