#pragma once
// CountingSemaphore: where a job queue's idle workers sleep. A signed counter in front of
// one platform semaphore: a positive counter is wake-ups waiting to be taken (never more
// than the maximum, the queue's worker count), a negative one the number of blocked
// waiters. A wait that finds a wake-up left takes it without blocking, so a signal given
// just before a worker blocks is never lost.

#include <atomic>
#include <cstdint>

#include "core/base/semaphore.h"

class CountingSemaphore {
public:
    explicit CountingSemaphore(int32_t maximum) : maximum(maximum) {}
    CountingSemaphore(const CountingSemaphore&) = delete;
    CountingSemaphore& operator=(const CountingSemaphore&) = delete;

    // Raises the counter by count but not above the maximum, and releases one blocked waiter
    // for every step that started below 0.
    void Signal(int32_t count);
    // Lowers the counter by 1 and blocks when it fell below 0.
    void Wait();

    int32_t Counter() const { return counter.load(); }

private:
    std::atomic<int32_t> counter{0};
    int32_t maximum;
    Semaphore semaphore;
};
