/*
 * Supplies wall-clock milliseconds, identifiers and the time zone offset. NowMs and NewId first
 * look for a replacement function in an atomic hook and otherwise read the system's clock or
 * counter; TimeZoneOffset takes its second from AnalyticsClock instead.
 */
#include "modules/web/analytics/analytics_time.h"

#include <atomic>
#include <ctime>

#include "core/threads/performance_counter.h"
#include "modules/web/analytics/analytics_clock.h"

namespace {

constexpr uint32_t SeedMultiplier = 1812433253u;
constexpr double MinutesPerSecond = 1.0 / 60.0;
std::atomic<AnalyticsTime::MillisecondClock> millisecondHook{nullptr};
std::atomic<AnalyticsTime::NanosecondCounter> counterHook{nullptr};

// Unsigned arithmetic wraps modulo 2^32, which the generator relies on.
uint32_t NextSeed(uint32_t seed) { return seed * SeedMultiplier + 1u; }

}  // namespace

uint64_t AnalyticsTime::NowMs()
{
    if (const MillisecondClock hook = millisecondHook.load(std::memory_order_acquire))
        return hook();
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_sec < 0)
        return 0;
    // Nanoseconds are cut, not rounded: 5 s and 987654321 ns give 5987.
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

uint64_t AnalyticsTime::IdFromSeed(uint32_t s0)
{
    const uint32_t s1 = NextSeed(s0);
    const uint32_t s2 = NextSeed(s1);
    const uint32_t s3 = NextSeed(s2);
    const uint32_t t = s0 ^ (s0 << 11);
    const uint32_t w = s3 ^ (s3 >> 19) ^ t ^ (t >> 8);
    // Clearing bit 31 of the high word keeps the id non-negative as a signed 64-bit number: w =
    // 0x80000001 gives 0x0000000180000001.
    return (static_cast<uint64_t>(w & 0x7fffffffu) << 32) | w;
}

uint64_t AnalyticsTime::NewId()
{
    const NanosecondCounter hook = counterHook.load(std::memory_order_acquire);
    const uint64_t nanoseconds =
        hook != nullptr ? hook() : static_cast<uint64_t>(TicksToNanoseconds(ReadPerformanceCounter()));
    return IdFromSeed(static_cast<uint32_t>(nanoseconds));
}

int32_t AnalyticsTime::TimeZoneOffset()
{
    const auto now = static_cast<time_t>(AnalyticsClock::WallSeconds());
    tm local{};
    tm utc{};
    if (localtime_r(&now, &local) == nullptr || gmtime_r(&now, &utc) == nullptr)
        return 0;
    // The UTC form read as a local time under the same daylight-saving rule as the local form.
    utc.tm_isdst = local.tm_isdst;
    const time_t localSeconds = mktime(&local);
    const time_t utcSeconds = mktime(&utc);
    // mktime reports failure as -1; the answer is then 0, the same as for UTC itself.
    if (localSeconds == time_t(-1) || utcSeconds == time_t(-1))
        return 0;
    // One hour east of UTC, noon UTC reads 13:00 locally, so the difference is 3600 seconds and
    // the result 60.
    return static_cast<int32_t>(difftime(localSeconds, utcSeconds) * MinutesPerSecond);
}

void AnalyticsTime::SetMillisecondClock(MillisecondClock clock)
{
    millisecondHook.store(clock, std::memory_order_release);
}

void AnalyticsTime::SetNanosecondCounter(NanosecondCounter counter)
{
    counterHook.store(counter, std::memory_order_release);
}
