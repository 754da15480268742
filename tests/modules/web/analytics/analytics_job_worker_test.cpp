// The store's worker runs every task once, oldest first, whatever the pace of the posts: a
// post that lands while the drain still looks for work, just as it gives up, or long after it
// ended must neither be lost (WaitIdle would never return) nor run twice, and a long burst
// must not leave the next posts a list they cannot use. Stopping ends the drain, and a worker
// started again takes posts as before.

#include "modules/web/analytics/analytics_job_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

struct Record {
    std::vector<uintptr_t> order;  // written on the worker only
};

void Note(void* record, void* number)
{
    static_cast<Record*>(record)->order.push_back(reinterpret_cast<uintptr_t>(number));
}

void Pause(std::chrono::microseconds span)
{
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
    }
}

TEST(AnalyticsJobWorkerTest, PostsAtEveryPaceRunOnceInOrder)
{
    AnalyticsJobWorker worker;
    worker.Start();
    Record record;
    uintptr_t next = 0;
    // Gaps on both sides of the drain's looks (every 20 us) and of its look-out (50 us, so the
    // last look comes at 60 us), and bursts with none.
    const std::chrono::microseconds gaps[] = {
        std::chrono::microseconds(0),  std::chrono::microseconds(1),  std::chrono::microseconds(15),
        std::chrono::microseconds(25), std::chrono::microseconds(45), std::chrono::microseconds(55),
        std::chrono::microseconds(65), std::chrono::microseconds(300)};
    for (int32_t round = 0; round < 40; ++round) {
        for (const auto gap : gaps) {
            ASSERT_TRUE(worker.Post(&Note, &record, reinterpret_cast<void*>(next++)));
            Pause(gap);
        }
    }
    // A burst longer than the lists keep their storage for, then posts that reuse them.
    for (int32_t index = 0; index < 20000; ++index)
        ASSERT_TRUE(worker.Post(&Note, &record, reinterpret_cast<void*>(next++)));
    for (int32_t round = 0; round < 20; ++round) {
        ASSERT_TRUE(worker.Post(&Note, &record, reinterpret_cast<void*>(next++)));
        Pause(std::chrono::microseconds(10));
    }
    worker.WaitIdle();
    ASSERT_EQ(record.order.size(), next);
    for (uintptr_t index = 0; index < next; ++index)
        ASSERT_EQ(record.order[index], index);

    // Stopping runs what was posted and ends the drain; afterwards posts are refused.
    ASSERT_TRUE(worker.Post(&Note, &record, reinterpret_cast<void*>(next++)));
    worker.Stop();
    EXPECT_EQ(record.order.size(), next);
    EXPECT_FALSE(worker.Post(&Note, &record, reinterpret_cast<void*>(next)));

    // Started again, the first post starts a drain of its own.
    worker.Start();
    ASSERT_TRUE(worker.Post(&Note, &record, reinterpret_cast<void*>(next++)));
    worker.WaitIdle();
    EXPECT_EQ(record.order.size(), next);
    EXPECT_EQ(record.order.back(), next - 1);
    worker.Stop();
}

TEST(AnalyticsJobWorkerTest, PostsFromSeveralThreadsAllRun)
{
    AnalyticsJobWorker worker;
    worker.Start();
    Record record;
    constexpr int32_t Threads = 4;
    constexpr uintptr_t PostsEach = 2000;
    std::vector<std::thread> posters;
    for (int32_t thread = 0; thread < Threads; ++thread) {
        posters.emplace_back([&worker, &record, thread] {
            for (uintptr_t index = 0; index < PostsEach; ++index) {
                worker.Post(&Note, &record, reinterpret_cast<void*>(thread * PostsEach + index));
                if (index % 64 == 0)
                    Pause(std::chrono::microseconds(60));
            }
        });
    }
    for (std::thread& poster : posters)
        poster.join();
    worker.WaitIdle();
    // Each thread's own posts stay in its order.
    ASSERT_EQ(record.order.size(), Threads * PostsEach);
    std::vector<uintptr_t> last(Threads, 0);
    std::vector<bool> seen(Threads, false);
    for (const uintptr_t number : record.order) {
        const auto thread = static_cast<size_t>(number / PostsEach);
        if (seen[thread]) {
            ASSERT_GT(number, last[thread]);
        }
        seen[thread] = true;
        last[thread] = number;
    }
    worker.Stop();
}

}  // namespace
