/*
 * An atomic count decides who sleeps, so the platform semaphore is touched only when a waiter must
 * block or be released.
 */
#include "core/base/counting_semaphore.h"

#include <algorithm>

void CountingSemaphore::Signal(int32_t count)
{
    if (count <= 0)
        return;
    int32_t old = counter.load();
    int32_t raised;
    do {
        // The sum is taken in 64 bits so that a large count cannot overflow before the clamp.
        raised = static_cast<int32_t>(std::min<int64_t>(int64_t{old} + count, maximum));
        if (raised <= old)
            return;
    } while (!counter.compare_exchange_weak(old, raised));
    // From -3, a count of 5 under a maximum of 4 gives 2 and releases three waiters.
    for (int32_t step = old; step < std::min(raised, 0); ++step)
        semaphore.Release();
}

void CountingSemaphore::Wait()
{
    if (counter.fetch_sub(1) - 1 < 0)
        WaitForEventAlertable(semaphore);
}
