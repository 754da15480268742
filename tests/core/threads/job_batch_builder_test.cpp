#include "core/threads/job_batch_builder.h"

#include <gtest/gtest.h>

#include "core/threads/job_queue.h"
#include "tests/core/threads/job_test_support.h"

TEST_F(JobTest, BatchedJobsReachTheWorkersOnlyWhenKicked)
{
    JobQueue* queue = JobQueue::CreateMain("Test.Jobs", 2);
    JobBatchBuilder batch(0, JobBatchBuilder::UnlimitedBatch);
    CountedJob batched;
    JobFence fences[3];
    for (JobFence& fence : fences)
        batch.ScheduleJob(fence, &CountedJob::Run, &batched, JobFence{});
    EXPECT_EQ(batch.BatchedJobCount(), 3);

    // The workers run other work meanwhile and never see the batch.
    CountedJob other;
    for (int round = 0; round < 4; ++round) {
        JobFence fence;
        queue->ScheduleJobWithoutDependency(fence, &CountedJob::Run, &other, 1);
        fence.Sync();
    }
    EXPECT_EQ(batched.calls.load(), 0);
    for (const JobFence& fence : fences)
        EXPECT_FALSE(fence.IsDone());

    batch.Kick();
    EXPECT_EQ(batch.BatchedJobCount(), 0);
    for (JobFence& fence : fences)
        fence.Sync();
    EXPECT_EQ(batched.calls.load(), 3);
    batch.Kick();  // an empty batch: nothing happens
}

TEST_F(JobTest, ABatchKicksItselfAtItsMaximumSize)
{
    JobQueue::CreateMain("Test.Jobs", 3);
    JobBatchBuilder perWorker(0, JobBatchBuilder::BatchPerWorker);
    CountedJob job;
    JobFence fences[4];
    for (int index = 0; index < 3; ++index)
        perWorker.ScheduleJob(fences[index], &CountedJob::Run, &job, JobFence{});
    EXPECT_EQ(perWorker.BatchedJobCount(), 0);  // kicked at 3, the worker count
    perWorker.ScheduleJob(fences[3], &CountedJob::Run, &job, JobFence{});
    EXPECT_EQ(perWorker.BatchedJobCount(), 1);
    perWorker.Kick();
    for (JobFence& fence : fences)
        fence.Sync();
    EXPECT_EQ(job.calls.load(), 4);
}

TEST_F(JobTest, WaitingOnABatchedJobBeforeTheKickRunsItAndItsBatchedDependencyOnce)
{
    JobQueue::CreateMain("Test.Jobs", 1);
    JobBatchBuilder batch(JobFlagNoDefaultDependency, JobBatchBuilder::UnlimitedBatch);
    CountedJob first, second;
    JobFence firstFence, secondFence;
    batch.ScheduleJob(firstFence, &CountedJob::Run, &first, JobFence{});
    batch.ScheduleJob(secondFence, &CountedJob::Run, &second, firstFence);

    // The second depends on the first, which is pending in the batch: waiting on the second
    // publishes both.
    secondFence.Sync();
    EXPECT_EQ(first.calls.load(), 1);
    EXPECT_EQ(second.calls.load(), 1);
    EXPECT_TRUE(firstFence.IsDone());

    // After the kick the workers find both groups already run and only let go of them.
    batch.Kick();
    CountedJob after;
    for (int round = 0; round < 4; ++round) {
        JobFence fence;
        JobQueue::Get()->ScheduleJobWithoutDependency(fence, &CountedJob::Run, &after, 0);
        fence.Sync();
    }
    EXPECT_EQ(first.calls.load(), 1);
    EXPECT_EQ(second.calls.load(), 1);
}
