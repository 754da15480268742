/*
 * Checks the counting of Semaphore and the alertable wait on it: releases add up, a consumer
 * thread receives each of them, and a signal does not end a wait early. Threads get their shared
 * state through the data pointer, because the thread functions are lambdas without captures. The
 * state lives on the test's stack, so each test waits for its thread to exit before returning.
 */
#include "core/base/semaphore.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>

#include "core/threads/thread.h"
#include "core/threads/thread_identity.h"
#include "tests/core/threads/thread_test_support.h"

namespace {

std::atomic<int> signalsHandled{0};
// Runs as a signal handler on the interrupted thread, where little more than a lock-free atomic
// update is allowed.
void CountSignal(int) { signalsHandled.fetch_add(1); }

}  // namespace

TEST(Semaphore, StartsAtZeroAndCountsEachRelease)
{
    Semaphore semaphore;
    // Starts at -1 so that a failed query cannot pass for a count of zero.
    int value = -1;
    sem_getvalue(semaphore.Handle(), &value);
    EXPECT_EQ(value, 0);

    semaphore.Release();
    semaphore.Release();
    WaitForEventAlertable(semaphore);
    sem_getvalue(semaphore.Handle(), &value);
    EXPECT_EQ(value, 1);
    WaitForEventAlertable(semaphore);
    // Two releases and two waits leave zero, so a try must fail at once where a normal wait would
    // block.
    EXPECT_NE(sem_trywait(semaphore.Handle()), 0);
}

TEST(Semaphore, HandsEveryReleaseToAWaitingThread)
{
    constexpr int Items = 1000;
    struct Queue {
        Semaphore items;
        std::atomic<int> taken{0};
    } queue;
    Thread consumer;
    consumer.Run(
        [](void* data) -> void* {
            auto& state = *static_cast<Queue*>(data);
            for (int item = 0; item < Items; ++item) {
                WaitForEventAlertable(state.items);
                state.taken.fetch_add(1);
            }
            return nullptr;
        },
        &queue, 0, 0);
    for (int item = 0; item < Items; ++item)
        queue.items.Release();
    // A lost release would leave the consumer waiting for its 1000th item, so the test would hang
    // here and not reach the count check.
    consumer.WaitForExit(false);
    EXPECT_EQ(queue.taken.load(), Items);
}

TEST(Semaphore, AWaitInterruptedByASignalDoesNotReturnEarly)
{
    signalsHandled = 0;
    struct sigaction action = {};
    action.sa_handler = &CountSignal;  // no SA_RESTART: the signal interrupts the wait
    sigemptyset(&action.sa_mask);
    struct sigaction previous = {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    struct Waiter {
        Semaphore semaphore;
        std::atomic<bool> aboutToWait{false};
        std::atomic<bool> released{false};
        std::atomic<bool> returned{false};
        // A plain bool is enough, as the test reads it after the thread has exited.
        bool returnedAfterRelease = false;
    } waiter;
    Thread thread;
    thread.Run(
        [](void* data) -> void* {
            auto& state = *static_cast<Waiter*>(data);
            state.aboutToWait = true;
            WaitForEventAlertable(state.semaphore);
            state.returnedAfterRelease = state.released.load();
            state.returned = true;
            return nullptr;
        },
        &waiter, 0, 0);

    WaitUntil([&] { return waiter.aboutToWait.load(); });
    // The thread goes to sleep in the wait itself, so the signal is sure to hit a blocked wait and
    // not the code before it.
    WaitUntilAsleep(thread.threadId);
    pthread_kill(thread.handle, SIGUSR1);
    WaitUntil([] { return signalsHandled.load() == 1; });
    // Either the wait resumed (asleep again) or it ended early (returned): never release
    // before telling which.
    WaitUntil([&] { return waiter.returned.load() || ThreadIsAsleep(thread.threadId); });

    // Set before the release. In the other order the waiter could wake, still read false and look
    // as if it had returned early.
    waiter.released = true;
    waiter.semaphore.Release();
    thread.WaitForExit(false);
    EXPECT_TRUE(waiter.returnedAfterRelease);
    sigaction(SIGUSR1, &previous, nullptr);  // the process's handler, as it was
}
