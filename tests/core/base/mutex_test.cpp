/*
 * Tests that a mutex can be taken repeatedly by its owner, shuts out other threads until the last
 * hold is gone, and protects a plain counter. The first test uses two semaphores to fix the order
 * of events between its threads; the second relies on contention alone.
 */
#include "core/base/mutex.h"

#include <gtest/gtest.h>

#include "core/base/semaphore.h"
#include "core/threads/thread.h"

namespace {

struct Shared {
    Mutex mutex;
    Semaphore step;
    Semaphore done;
    // Starts as true, so the false expected later can only come from the other thread's attempt.
    bool tryLockSucceeded = true;
    long counter = 0;
};

}  // namespace

TEST(Mutex, IsRecursiveOnItsOwningThreadAndExcludesOthers)
{
    Shared shared;
    shared.mutex.Lock();
    ASSERT_TRUE(shared.mutex.TryLock());  // a second hold by the owner

    Thread other;
    other.Run(
        [](void* data) -> void* {
            auto& state = *static_cast<Shared*>(data);
            state.tryLockSucceeded = state.mutex.TryLock();
            state.done.Release();
            WaitForEventAlertable(state.step);
            state.mutex.Lock();  // blocks until the owner let go of both holds
            state.counter = 1;
            state.mutex.Unlock();
            return nullptr;
        },
        &shared, 0, 0);
    // Waits until the other thread has stored its result, while both holds are still in place.
    WaitForEventAlertable(shared.done);
    EXPECT_FALSE(shared.tryLockSucceeded);

    shared.mutex.Unlock();
    // One hold remains when the other thread is let go, so its Lock can succeed only after the
    // last Unlock.
    shared.step.Release();
    shared.mutex.Unlock();
    other.WaitForExit(false);
    EXPECT_EQ(shared.counter, 1);
}

TEST(Mutex, SerialisesIncrementsFromSeveralThreads)
{
    constexpr int Threads = 4;
    constexpr int Increments = 20000;
    Shared shared;
    Thread threads[Threads];
    for (Thread& thread : threads) {
        thread.Run(
            [](void* data) -> void* {
                auto& state = *static_cast<Shared*>(data);
                for (int i = 0; i < Increments; ++i) {
                    MutexLock lock(state.mutex);
                    ++state.counter;
                }
                return nullptr;
            },
            &shared, 0, 0);
    }
    for (Thread& thread : threads)
        thread.WaitForExit(false);
    // 4 threads times 20000 increments make 80000; a lost update would leave less.
    EXPECT_EQ(shared.counter, static_cast<long>(Threads) * Increments);
}
