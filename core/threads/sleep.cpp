#include "core/threads/sleep.h"

#include <sched.h>
#include <time.h>

#include <cerrno>
#include <cstdint>

namespace {
// Longest sleep taken in one call (about 292 years): keeps the conversion defined.
constexpr double MaxSleepMilliseconds = 9.2e18;
}  // namespace

void SleepSeconds(double seconds)
{
    const double milliseconds = seconds * 1000.0;
    // Also true for not-a-number, which compares false with everything.
    if (!(milliseconds >= 1.0)) {
        sched_yield();
        return;
    }
    const int64_t whole =
        static_cast<int64_t>(milliseconds < MaxSleepMilliseconds ? milliseconds : MaxSleepMilliseconds);
    timespec remaining{static_cast<time_t>(whole / 1000), static_cast<long>((whole % 1000) * 1000000)};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}
