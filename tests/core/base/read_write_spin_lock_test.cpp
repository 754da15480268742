/*
 * Tests a lock kept in a single word: first the word's values when held by readers or a writer,
 * then mutual exclusion with three writers and three readers running together.
 */
#include "core/base/read_write_spin_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(ReadWriteSpinLock, TheWordCountsReadersAndMarksTheWriter)
{
    ReadWriteSpinLock lock;
    EXPECT_EQ(lock.Word(), 0);
    lock.LockRead();
    lock.LockRead();
    EXPECT_EQ(lock.Word(), 2);
    lock.UnlockRead();
    lock.UnlockRead();
    EXPECT_EQ(lock.Word(), 0);
    lock.LockWrite();
    // A writer takes the word below zero, where no count of readers can be.
    EXPECT_EQ(lock.Word(), -15);
    lock.UnlockWrite();
    EXPECT_EQ(lock.Word(), 0);
}

TEST(ReadWriteSpinLock, WritersExcludeEachOtherAndReadersNeverSeeAHalfWrite)
{
    ReadWriteSpinLock lock;
    int64_t first = 0;
    int64_t second = 0;
    std::atomic<bool> torn{false};
    std::vector<std::thread> threads;
    for (int writer = 0; writer < 3; ++writer)
        threads.emplace_back([&] {
            for (int step = 0; step < 20000; ++step) {
                WriteSpinLockScope held(lock);
                // Both counters are plain integers that change together under the lock, so a
                // reader that sees them differ has caught a half-finished write.
                ++first;
                ++second;
            }
        });
    for (int reader = 0; reader < 3; ++reader)
        threads.emplace_back([&] {
            for (int step = 0; step < 20000; ++step) {
                ReadSpinLockScope held(lock);
                if (first != second)
                    torn = true;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(torn.load());
    // 3 writers times 20000 steps; overlapping writers could lose increments and fall short.
    EXPECT_EQ(first, 60000);
    EXPECT_EQ(lock.Word(), 0);
}
