/*
 * Checks three ways of dividing work: cutting an item count into contiguous ranges, choosing a job
 * count from the items and workers, and packing the items of successive owners into jobs of a
 * fixed capacity. The range and slice tests compare hand-worked results and need no queue. The job
 * count tests use the JobTest fixture because they create the main job queue, which its teardown
 * destroys, so each starts without workers.
 */
#include "core/threads/job_ranges.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/threads/job_queue.h"
#include "tests/core/threads/job_test_support.h"

namespace {

// The third number of an expected range is how many ranges were produced, not how many jobs were
// asked for: 3 items into 8 jobs give 3.
struct RangeCase {
    int32_t items;
    int32_t jobs;
    std::vector<JobRange> expected;
};

bool SameRanges(const std::vector<JobRange>& a, const std::vector<JobRange>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t index = 0; index < a.size(); ++index) {
        if (a[index].startIndex != b[index].startIndex || a[index].count != b[index].count ||
            a[index].rangeCount != b[index].rangeCount)
            return false;
    }
    return true;
}

}  // namespace

TEST(JobRanges, ComputeJobRangesSplitsIntoEqualRangesWithTheRemainderLast)
{
    // The range size is items / jobs rounded up. For 10 items and 4 jobs it is 3, so ranges start
    // at 0, 3, 6 and 9 and the last holds 1.
    const RangeCase cases[] = {
        {10, 4, {{0, 3, 4}, {3, 3, 4}, {6, 3, 4}, {9, 1, 4}}},
        {10, 3, {{0, 4, 3}, {4, 4, 3}, {8, 2, 3}}},
        {3, 8, {{0, 1, 3}, {1, 1, 3}, {2, 1, 3}}},  // fewer items than jobs
        {4, 4, {{0, 1, 4}, {1, 1, 4}, {2, 1, 4}, {3, 1, 4}}},
        {9, 4, {{0, 3, 3}, {3, 3, 3}, {6, 3, 3}}},  // perJob 3 covers the items in 3 ranges
        {1, 1, {{0, 1, 1}}},
        {0, 4, {}},   // no items
        {10, 0, {}},  // no jobs
        {-3, 4, {}},
        {10, -1, {}},
    };
    for (const RangeCase& test : cases) {
        const std::vector<JobRange>& expected = test.expected;
        // At least one element keeps data() usable when jobs is zero or negative. The -1 fill
        // matches no expected range, so an entry left unwritten shows up.
        std::vector<JobRange> ranges(test.jobs > 0 ? test.jobs : 1, JobRange{-1, -1, -1});
        const int32_t count = ComputeJobRanges(ranges.data(), test.items, test.jobs);
        // Must stop the test on a mismatch, because a negative count would turn into a huge size
        // in the resize below.
        ASSERT_EQ(count, int32_t(expected.size())) << test.items << " items into " << test.jobs;
        ranges.resize(count);
        EXPECT_TRUE(SameRanges(ranges, expected)) << test.items << " items into " << test.jobs;
    }
}

TEST(JobRanges, LastEndIsTheEndOfTheLastRangeWithItems)
{
    JobRange ranges[] = {{0, 3, 3}, {3, 3, 3}, {6, 2, 3}};
    EXPECT_EQ(JobRanges::LastEnd(ranges, 3), 8);
    // An empty last range is passed over, so the end comes from range 1: 3 + 3 = 6.
    ranges[2].count = 0;
    EXPECT_EQ(JobRanges::LastEnd(ranges, 3), 6);
    ranges[0].count = ranges[1].count = 0;
    EXPECT_EQ(JobRanges::LastEnd(ranges, 3), 0);
    EXPECT_EQ(JobRanges::LastEnd(ranges, 0), 0);
}

TEST(JobRanges, TakeLastTakesItemsFromTheEndDownToTheFloor)
{
    JobRange ranges[] = {{0, 2, 3}, {2, 2, 3}, {4, 1, 3}};
    // The result is the index of the item taken, start + count - 1, here 4 + 1 - 1. The range's
    // count drops by one with it.
    EXPECT_EQ(JobRanges::TakeLast(ranges, 3, 0), 4);
    EXPECT_EQ(ranges[2].count, 0);
    EXPECT_EQ(JobRanges::TakeLast(ranges, 3, 0), 3);
    EXPECT_EQ(JobRanges::TakeLast(ranges, 3, 0), 2);
    EXPECT_EQ(ranges[1].count, 0);
    // Range 0 is the floor: it is never taken from.
    EXPECT_EQ(JobRanges::TakeLast(ranges, 3, 0), -1);
    EXPECT_EQ(ranges[0].count, 2);
    // A floor of -1 lies below range 0, so that range can now give up its last item, 0 + 2 - 1 =
    // 1.
    EXPECT_EQ(JobRanges::TakeLast(ranges, 3, -1), 1);
}

TEST_F(JobTest, ComputeJobCountIsOneWithoutWorkersAndNeverAboveTwiceTheWorkersPlusTwo)
{
    EXPECT_EQ(ComputeJobCount(1000, 1), 1);
    EXPECT_EQ(ComputeJobCount(0, 1), 1);

    JobQueue::CreateMain("Test.Jobs", 3);
    // Three workers allow 2 * 3 + 2 = 8 jobs.
    EXPECT_EQ(ComputeJobCount(1000, 1), 8);
    EXPECT_EQ(ComputeJobCount(1000, 200), 5);
    EXPECT_EQ(ComputeJobCount(1000, 0), 8);  // a minimum below 1 counts as 1
    EXPECT_EQ(ComputeJobCount(0, 10), 0);
    for (int32_t items = 0; items < 100; ++items)
        EXPECT_LE(ComputeJobCount(items, 1), 8);

    JobRange ranges[16];
    // 20 items at a minimum of 5 make 4 jobs, under the limit of 8, so the last range starts at
    // 15.
    EXPECT_EQ(ComputeJobRangesForWorkers(ranges, 20, 5), 4);
    EXPECT_EQ(ranges[3].startIndex, 15);
    EXPECT_EQ(ranges[3].count, 5);
}

TEST_F(JobTest, ComputeJobCountPerThreadGivesEachWorkerAndTheWaitingThreadOneJob)
{
    EXPECT_EQ(ComputeJobCountPerThread(1000, 1), 1);
    EXPECT_EQ(ComputeJobCountPerThread(0, 1), 1);

    JobQueue::CreateMain("Test.Jobs", 3);
    EXPECT_EQ(ComputeJobCountPerThread(1000, 1), 4);
    EXPECT_EQ(ComputeJobCountPerThread(300, 128), 3);  // fewer when a job would hold less than the minimum
    EXPECT_EQ(ComputeJobCountPerThread(1000, 0), 4);   // a minimum below 1 counts as 1
    // Unlike ComputeJobCount, which gives 0 here once workers exist, this one still answers one
    // job.
    EXPECT_EQ(ComputeJobCountPerThread(0, 128), 1);
    EXPECT_EQ(ComputeJobCountPerThread(-5, 128), 1);
}

TEST_F(JobTest, ComputeJobCountStopsAtSixteenJobs)
{
    JobQueue::CreateMain("Test.Jobs", 20);
    EXPECT_EQ(ComputeJobCount(1000, 1), 16);
    EXPECT_EQ(ComputeJobCountPerThread(1000, 1), MaxJobsPerSplit);
}

TEST(JobSlices, OwnersItemsArePackedIntoJobsOfTheCapacity)
{
    DynamicArray<JobSliceSpan> jobs(Label68);
    DynamicArray<JobSlice> slices(Label68);
    DynamicArray<int32_t> owners(Label68);
    // Carries the open job, its fill level and the next owner id from call to call, so the order
    // of the calls decides the packing.
    JobSliceState state;
    state.jobs = &jobs;
    state.capacityPerJob = 4;

    // Owner 0: 6 items, job 0 full with 4, job 1 gets 2.
    JobSliceSpan added = DistributeIntoJobSlices(state, 6, slices, owners);
    EXPECT_EQ(added.firstSlice, 0);
    EXPECT_EQ(added.sliceCount, 2);
    // Owner 1: 5 items, 2 fill job 1, 3 open job 2.
    added = DistributeIntoJobSlices(state, 5, slices, owners);
    EXPECT_EQ(added.firstSlice, 2);
    EXPECT_EQ(added.sliceCount, 2);
    // Owner 2: no items; owner 3: 1 item in job 2.
    added = DistributeIntoJobSlices(state, 0, slices, owners);
    EXPECT_EQ(added.sliceCount, 0);
    added = DistributeIntoJobSlices(state, 1, slices, owners);
    EXPECT_EQ(added.firstSlice, 4);
    EXPECT_EQ(added.sliceCount, 1);
    // The owner without items added no slice but still used up id 2, which is why expectedOwners
    // skips from 1 to 3.
    EXPECT_EQ(state.ownerId, 4);

    // A slice's start counts within its owner's items, not across all owners: owner 0 continues at
    // 4, owner 1 begins again at 0.
    const JobSlice expectedSlices[] = {{0, 4}, {4, 2}, {0, 2}, {2, 3}, {0, 1}};
    const int32_t expectedOwners[] = {0, 0, 1, 1, 3};
    ASSERT_EQ(slices.Size(), 5u);
    for (uint32_t index = 0; index < 5; ++index) {
        EXPECT_EQ(slices[index].start, expectedSlices[index].start) << index;
        EXPECT_EQ(slices[index].count, expectedSlices[index].count) << index;
        EXPECT_EQ(owners[index], expectedOwners[index]) << index;
    }
    // Each span indexes the slices array. Job 1 covers slices 1 and 2, the tail of owner 0 and the
    // head of owner 1.
    const JobSliceSpan expectedJobs[] = {{0, 1}, {1, 2}, {3, 2}};
    ASSERT_EQ(jobs.Size(), 3u);
    for (uint32_t index = 0; index < 3; ++index) {
        EXPECT_EQ(jobs[index].firstSlice, expectedJobs[index].firstSlice) << index;
        EXPECT_EQ(jobs[index].sliceCount, expectedJobs[index].sliceCount) << index;
    }
    EXPECT_EQ(state.jobIndex, 2);
    // Job 2 is exactly full with 3 + 1 items, yet no fourth job is opened until more items arrive.
    EXPECT_EQ(state.usedInJob, 4);
}

TEST(JobSlices, ACapacityBelowOneAddsNothing)
{
    DynamicArray<JobSliceSpan> jobs(Label68);
    DynamicArray<JobSlice> slices(Label68);
    DynamicArray<int32_t> owners(Label68);
    JobSliceState state;
    state.jobs = &jobs;
    const JobSliceSpan added = DistributeIntoJobSlices(state, 3, slices, owners);
    EXPECT_EQ(added.sliceCount, 0);
    EXPECT_EQ(slices.Size(), 0u);
    EXPECT_EQ(jobs.Size(), 0u);
}
