/*
 * Reads milliseconds from the installed source, or from the system's monotonic clock when there is
 * none.
 */
#include "modules/network/transport/net_clock.h"

#include <atomic>
#include <ctime>

namespace {

std::atomic<NetClockSource> clockSource{nullptr};

}  // namespace

uint32_t NetNowMs()
{
    if (NetClockSource source = clockSource.load(std::memory_order_acquire))
        return source();
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    // The cast keeps the low 32 bits, so 4294967296 ms reads as 0.
    return static_cast<uint32_t>(ms);
}

void SetNetClockSource(NetClockSource source)
{
    clockSource.store(source, std::memory_order_release);
}
