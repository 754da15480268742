#pragma once
// A short look for work before a thread blocks: work that comes in bursts then finds the
// thread awake, so the poster pays no wake-up call and the work waits for no scheduler.

#include "core/base/cpu_relax.h"
#include "core/threads/performance_counter.h"

#include <cstdint>

// How long a thread keeps looking before it blocks: 50 microseconds.
constexpr int64_t BriefSpinTicks = PerformanceCounterFrequency / 20000;

// True as soon as found() is, checked after every 32 pauses; false once BriefSpinTicks passed.
template <class Found>
bool SpinBrieflyUntil(Found&& found)
{
    const int64_t deadline = ReadPerformanceCounter() + BriefSpinTicks;
    do {
        for (int32_t pause = 0; pause < 32; ++pause)
            CpuRelax();
        if (found())
            return true;
    } while (ReadPerformanceCounter() < deadline);
    return false;
}
