#include "runtime/real_time_clock.h"

#include <cstdint>

#include "core/threads/performance_counter.h"

namespace {

// The counter at process start: taken during static initialisation, before main.
const int64_t processStartTicks = ReadPerformanceCounter();

}  // namespace

double RealTimeSeconds()
{
    return static_cast<double>(ReadPerformanceCounter() - processStartTicks) /
           static_cast<double>(PerformanceCounterFrequency);
}
