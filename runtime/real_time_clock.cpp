#include "runtime/real_time_clock.h"

#include "core/threads/performance_counter.h"

double RealTimeSeconds()
{
    return static_cast<double>(ReadPerformanceCounter()) / static_cast<double>(PerformanceCounterFrequency);
}
