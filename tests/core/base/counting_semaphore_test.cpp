/*
 * Tests the semaphore's counter at both ends: it stops at the maximum given to the constructor,
 * and below zero it counts the blocked waiters.
 */
#include "core/base/counting_semaphore.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/threads/thread.h"
#include "tests/core/threads/thread_test_support.h"

TEST(CountingSemaphore, SignalsAreKeptUpToTheMaximumAndTakenWithoutBlocking)
{
    CountingSemaphore semaphore(2);
    semaphore.Signal(5);
    EXPECT_EQ(semaphore.Counter(), 2);
    // Zero and negative amounts must leave the counter alone; adding -3 would have given -1.
    semaphore.Signal(0);
    semaphore.Signal(-3);
    EXPECT_EQ(semaphore.Counter(), 2);
    semaphore.Wait();
    semaphore.Wait();
    EXPECT_EQ(semaphore.Counter(), 0);
}

TEST(CountingSemaphore, ASignalReleasesOneBlockedWaiterPerStepBelowZero)
{
    constexpr int Waiters = 3;
    CountingSemaphore semaphore(Waiters);
    struct Waiter {
        CountingSemaphore* semaphore;
        std::atomic<bool> released{false};
        Thread thread;
    };
    // Sized once and never grown, because the threads hold pointers to its elements.
    std::vector<Waiter> waiters(Waiters);
    for (Waiter& waiter : waiters) {
        waiter.semaphore = &semaphore;
        waiter.thread.Run(
            [](void* data) -> void* {
                auto& self = *static_cast<Waiter*>(data);
                self.semaphore->Wait();
                self.released.store(true);
                return nullptr;
            },
            &waiter, 0, 0);
    }
    // At -3 all three waiters have been counted, so the next signal cannot come too early.
    WaitUntil([&] { return semaphore.Counter() == -Waiters; });

    semaphore.Signal(2);
    // From -3, two steps up give -1: two waiters go free and one stays blocked.
    EXPECT_EQ(semaphore.Counter(), -1);
    WaitUntil([&] {
        int released = 0;
        for (const Waiter& waiter : waiters)
            released += waiter.released.load() ? 1 : 0;
        return released == 2;
    });
    // Five more: one releases the last waiter, the counter stops at the maximum.
    semaphore.Signal(5);
    for (Waiter& waiter : waiters)
        waiter.thread.WaitForExit(false);
    EXPECT_EQ(semaphore.Counter(), Waiters);
}
