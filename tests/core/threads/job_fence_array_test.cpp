/*
 * Collects the fences of several parallel loops in an array and turns them into one combined
 * fence. The holder owns the array from Reset until ScheduleCombined, which hands it to a job that
 * frees it and leaves the holder with the combined fence. Reset waits for the loops still in the
 * array, so their data may go after it.
 */
#include "core/threads/job_fence_array.h"

#include <gtest/gtest.h>

#include <atomic>

#include "core/log/log.h"
#include "core/threads/job_queue.h"
#include "tests/core/threads/job_test_support.h"

namespace {

struct Items {
    std::atomic<int> calls{0};
    static void Item(void* data, uint32_t) { static_cast<Items*>(data)->calls.fetch_add(1); }
};

}  // namespace

TEST_F(JobTest, ACombinedFenceArrayIsDoneOnceEveryParallelForIs)
{
    JobQueue::CreateMain("Test.Jobs", 2);
    JobFenceArrayHolder holder;
    JobFenceArray::Reset(holder, 3);
    ASSERT_NE(holder.array, nullptr);
    EXPECT_EQ(holder.array->capacity, 3);

    Items first, second;
    JobFenceArray::AddForEach(holder, &Items::Item, &first, 10, JobFence{}, nullptr, 0);
    JobFenceArray::AddForEach(holder, &Items::Item, &second, 7, JobFence{}, nullptr, 0);
    EXPECT_EQ(holder.array->count, 2);

    JobFenceArray::ScheduleCombined(holder, 0);
    EXPECT_EQ(holder.array, nullptr);
    ASSERT_NE(holder.combined.group, nullptr);
    holder.combined.Sync();
    EXPECT_EQ(first.calls.load(), 10);
    EXPECT_EQ(second.calls.load(), 7);
    // The combined job freed the array; the leak checker holds the test to it.
}

TEST_F(JobTest, ResettingAFenceArrayWaitsForItsFencesAndFreesIt)
{
    JobQueue::CreateMain("Test.Jobs", 1);
    JobFenceArrayHolder holder;
    JobFenceArray::Reset(holder, 2);
    Items items;
    JobFenceArray::AddForEach(holder, &Items::Item, &items, 5, JobFence{}, nullptr, 0);
    // Nothing else waits for the five items here, so their calls are certain to be complete only
    // because Reset waited.
    JobFenceArray::Reset(holder, 4);
    EXPECT_EQ(items.calls.load(), 5);
    ASSERT_NE(holder.array, nullptr);
    EXPECT_EQ(holder.array->count, 0);
    EXPECT_EQ(holder.array->capacity, 4);

    JobFenceArray::ScheduleCombined(holder, 0);  // no fences: the job only frees the array
    JobFenceArray::Reset(holder, 0);
    EXPECT_EQ(holder.array, nullptr);
    EXPECT_TRUE(holder.combined.IsDone());
}

TEST_F(JobTest, AFullFenceArrayReportsAndWaitsForTheExtraParallelFor)
{
    LoggedErrorCounter errors;
    JobQueue::CreateMain("Test.Jobs", 1);
    JobFenceArrayHolder holder;
    JobFenceArray::Reset(holder, 1);
    Items kept, extra;
    JobFenceArray::AddForEach(holder, &Items::Item, &kept, 3, JobFence{}, nullptr, 0);
    // The array has room for one fence. This loop is reported and waited for inside the call, so
    // its 4 calls are done without a Sync.
    JobFenceArray::AddForEach(holder, &Items::Item, &extra, 4, JobFence{}, nullptr, 0);
    EXPECT_EQ(errors.Errors(), 1);
    EXPECT_EQ(extra.calls.load(), 4);
    EXPECT_EQ(holder.array->count, 1);
    // Needed before the items go out of scope, since the kept loop may still be using them.
    JobFenceArray::Reset(holder, 0);
    EXPECT_EQ(kept.calls.load(), 3);
}
