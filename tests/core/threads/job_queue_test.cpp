/*
 * Drives job queues from the main thread: groups of jobs go in through the schedule calls, a fence
 * comes back, and waiting on that fence runs pending work on the waiting thread or sleeps until
 * the group is done. Tests that need a fixed order either use a queue with no workers, where
 * nothing runs until this thread asks, or hold the worker at a gate. Job data lives in the test's
 * locals, so jobs must be finished or dropped before it goes. Job records are shared by the queues
 * and freed with the last one.
 */
#include "core/threads/job_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <vector>

#include "core/log/log.h"
#include "core/threads/job_records.h"
#include "core/threads/thread.h"
#include "tests/core/threads/job_test_support.h"

namespace {

constexpr const char* TestWorkerName = "Test.Jobs";
// Modes for the schedule calls. A queued group is published only when a worker or a waiting thread
// gets to it, while an immediate job without a pending dependency is on the ready stack at once.
constexpr uint32_t Queued = 0;
constexpr uint32_t Immediate = 1;

struct ParallelFor {
    static constexpr int Items = 5;
    std::atomic<int> callsOfIndex[Items] = {};
    std::atomic<int> calls{0};
    std::atomic<int> combines{0};
    // Starts at -1, which no combine can store, so a combine that never ran cannot pass for one
    // that saw 0 calls.
    std::atomic<int> callsSeenByCombine{-1};

    static void Item(void* data, uint32_t index)
    {
        auto& state = *static_cast<ParallelFor*>(data);
        state.callsOfIndex[index].fetch_add(1);
        state.calls.fetch_add(1);
    }
    static void Combine(void* data)
    {
        auto& state = *static_cast<ParallelFor*>(data);
        // Taken as the combine starts: had it run before the last item, the count stored here
        // would be below 5.
        state.callsSeenByCombine.store(state.calls.load());
        state.combines.fetch_add(1);
    }
};

}  // namespace

// ============================================================================
// Groups, combine steps and fences
// ============================================================================

TEST_F(JobTest, AParallelForCallsEachIndexOnceAndTheCombineOnceAfterAll)
{
    JobQueue* queue = JobQueue::CreateMain(TestWorkerName, 3);
    for (const uint32_t mode : {Queued, Immediate}) {
        SCOPED_TRACE(mode);
        ParallelFor state;
        JobFence fence;
        queue->ScheduleJobForEach(fence, &ParallelFor::Item, &state, ParallelFor::Items, &ParallelFor::Combine, mode);
        fence.Sync();
        // Sync empties the fence once the group is done, so it can be used for another schedule.
        EXPECT_EQ(fence.group, nullptr);
        // A total of 5 could hide one index called twice and another missed, so each index is
        // counted on its own.
        for (const auto& calls : state.callsOfIndex)
            EXPECT_EQ(calls.load(), 1);
        EXPECT_EQ(state.combines.load(), 1);
        EXPECT_EQ(state.callsSeenByCombine.load(), ParallelFor::Items);
    }
}

TEST_F(JobTest, ScheduleJobsRunsEveryJobOfTheListAndAnEmptyListLeavesTheFence)
{
    JobQueue* queue = JobQueue::CreateMain(TestWorkerName, 2);
    CountedJob first, second;
    // The first job is listed twice, so that a list run short or twice shows up as other counts
    // than 2 and 1.
    const JobDescription jobs[] = {{&CountedJob::Run, &first}, {&CountedJob::Run, &second}, {&CountedJob::Run, &first}};
    JobFence fence;
    queue->ScheduleJobsWithoutDependency(fence, jobs, 3, Queued);
    const JobFence scheduled = fence;
    EXPECT_NE(scheduled.group, nullptr);

    // Scheduling into a fence normally waits for the group it holds. With no jobs the call returns
    // without that and leaves group and version as they were.
    queue->ScheduleJobs(fence, jobs, 0, JobFence{}, Queued);
    EXPECT_EQ(fence.group, scheduled.group);
    EXPECT_EQ(fence.version, scheduled.version);

    fence.Sync();
    EXPECT_EQ(first.calls.load(), 2);
    EXPECT_EQ(second.calls.load(), 1);
}

TEST_F(JobTest, AParallelForOfNoItemsGivesTheEmptyFenceAndNoCombine)
{
    JobQueue queue(0, 0, TestWorkerName);
    ParallelFor state;
    JobFence fence;
    // A combine step normally follows the last item; with no items there is none to follow, so
    // neither a group nor a combine step results.
    queue.ScheduleJobForEach(fence, &ParallelFor::Item, &state, 0, &ParallelFor::Combine, Queued);
    EXPECT_EQ(fence.group, nullptr);
    EXPECT_TRUE(fence.IsDone());
    EXPECT_EQ(state.combines.load(), 0);
}

TEST_F(JobTest, AFenceOfACompletedGroupStaysDoneWhenTheGroupIsReused)
{
    // Without workers an immediate job runs on the waiting thread, which also recycles the
    // group before Sync returns: the next schedule takes the same group again.
    JobQueue queue(0, 0, TestWorkerName);
    CountedJob job;
    JobFence fence;
    queue.ScheduleJobWithoutDependency(fence, &CountedJob::Run, &job, Immediate);
    // A copy keeps the group and the version it was scheduled with; the Sync below empties only
    // the other fence.
    const JobFence old = fence;
    EXPECT_FALSE(old.IsDone());
    fence.Sync();
    EXPECT_TRUE(old.IsDone());

    queue.ScheduleJobWithoutDependency(fence, &CountedJob::Run, &job, Queued);
    // The same group now serves a new job, so the pointer alone would make the old fence look
    // pending; the version tells the two apart.
    ASSERT_EQ(fence.group, old.group);
    EXPECT_FALSE(fence.IsDone());
    EXPECT_TRUE(old.IsDone());
    old.Wait();  // returns at once, running nothing
    EXPECT_EQ(job.calls.load(), 1);

    fence.Sync();
    EXPECT_EQ(job.calls.load(), 2);
    EXPECT_TRUE(old.IsDone());
}

TEST_F(JobTest, AnOutFenceStillHoldingAGroupIsSynchronisedFirst)
{
    JobQueue queue(0, 0, TestWorkerName);
    CountedJob first, second;
    JobFence fence;
    queue.ScheduleJobWithoutDependency(fence, &CountedJob::Run, &first, Queued);
    const JobFence firstFence = fence;
    // The fence still holds the first group, so this call waits for it before overwriting the
    // fence. With no workers the wait runs the first job on this thread, while the second stays
    // queued.
    queue.ScheduleJobWithoutDependency(fence, &CountedJob::Run, &second, Queued);
    EXPECT_EQ(first.calls.load(), 1);
    EXPECT_TRUE(firstFence.IsDone());
    EXPECT_EQ(second.calls.load(), 0);
    fence.Sync();
    EXPECT_EQ(second.calls.load(), 1);
}

TEST_F(JobTest, TheEmptyFenceIsDoneAndWaitingOnItReturns)
{
    JobFence fence;
    EXPECT_TRUE(fence.IsDone());
    fence.Wait();
    fence.Sync();
    EXPECT_EQ(fence.group, nullptr);

    JobQueue queue(0, 0, TestWorkerName);
    CountedJob job;
    queue.ScheduleJobWithoutDependency(fence, &CountedJob::Run, &job, Queued);
    // Clears the fence without waiting, unlike Sync, so the job has not run afterwards.
    fence.ZeroWord();
    EXPECT_TRUE(fence.IsDone());
    EXPECT_EQ(job.calls.load(), 0);
}

// ============================================================================
// Dependencies
// ============================================================================

namespace {

// Shared record of who ran what: the dependency jobs count themselves, and the dependant copies
// that count as it starts. A value below 3 means it started too early.
struct DependencyOrder {
    static constexpr int DependencyJobs = 3;
    std::atomic<int> dependencyJobsDone{0};
    std::atomic<int> doneWhenDependantStarted{-1};
    std::atomic<uint32_t> threadOfDependency[DependencyJobs] = {};
    std::atomic<uint32_t> threadOfDependant{0};
    std::atomic<int> next{0};

    static void DependencyJob(void* data)
    {
        auto& state = *static_cast<DependencyOrder*>(data);
        state.threadOfDependency[state.next.fetch_add(1)].store(GetCurrentThreadIdentity());
        state.dependencyJobsDone.fetch_add(1);
    }
    static void DependantJob(void* data)
    {
        auto& state = *static_cast<DependencyOrder*>(data);
        state.threadOfDependant.store(GetCurrentThreadIdentity());
        state.doneWhenDependantStarted.store(state.dependencyJobsDone.load());
    }
};

}  // namespace

// The only worker is held while the dependency and its dependant are scheduled, so the
// dependency is still pending when the dependant arrives.
TEST_F(JobTest, AJobAfterAPendingDependencyStartsOnlyAfterEveryJobOfIt)
{
    struct Case {
        const char* name;
        uint32_t dependantMode;
        bool waitWhileWorkerHeld;  // the main thread waits on the dependant, and runs everything
    };
    const Case cases[] = {
        {"queued dependant", Queued, false},
        {"immediate dependant", Immediate, false},
        {"main thread waits", Queued, true},
    };
    JobQueue* queue = JobQueue::CreateMain(TestWorkerName, 1);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Gate gate;
        JobFence gateFence;
        queue->ScheduleJobWithoutDependency(gateFence, &Gate::Hold, &gate, Queued);
        // Only once the worker is inside the gate is it certain that it cannot run the dependency
        // while the dependant is being scheduled.
        gate.WaitUntilEntered();

        DependencyOrder state;
        JobDescription jobs[DependencyOrder::DependencyJobs];
        for (JobDescription& job : jobs)
            job = {&DependencyOrder::DependencyJob, &state};
        JobFence dependency;
        queue->ScheduleJobsWithoutDependency(dependency, jobs, DependencyOrder::DependencyJobs, Queued);
        JobFence dependant;
        // Even in immediate mode the dependant must not go on the ready stack yet, since its
        // dependency is pending.
        queue->ScheduleJob(dependant, &DependencyOrder::DependantJob, &state, dependency, test.dependantMode);

        if (!test.waitWhileWorkerHeld)
            gate.Open();
        dependant.Sync();
        EXPECT_EQ(state.doneWhenDependantStarted.load(), DependencyOrder::DependencyJobs);
        EXPECT_TRUE(dependency.IsDone());
        if (test.waitWhileWorkerHeld) {
            // The only worker is still held, so the dependant and the three jobs before it can
            // have run nowhere but here.
            EXPECT_EQ(state.threadOfDependant.load(), GetCurrentThreadIdentity());
            for (const auto& thread : state.threadOfDependency)
                EXPECT_EQ(thread.load(), GetCurrentThreadIdentity());
            gate.Open();
        }
        // The gate belongs to this round, and its job holds its address until it returns.
        gateFence.Sync();
    }
}

TEST_F(JobTest, AChainOfDependentGroupsRunsInOrderOnSeveralWorkers)
{
    constexpr int Groups = 200;
    struct Chain {
        std::atomic<int> completed{0};
        std::atomic<bool> inOrder{true};
        int expected[Groups];
    } chain;
    struct Link {
        Chain* chain;
        int index;
        static void Run(void* data, uint32_t item)
        {
            auto& link = *static_cast<Link*>(data);
            // Each combine adds one, so the group with index 7 must find the count at 7, no less
            // and no more.
            if (link.chain->completed.load() != link.index)
                link.chain->inOrder.store(false);
            (void)item;
        }
        static void Combine(void* data)
        {
            auto& link = *static_cast<Link*>(data);
            // One count for a whole group of 3 items, made after the last of them; the next
            // group's items then find their index here.
            link.chain->completed.fetch_add(1);
        }
    };
    // Sized in full before the first schedule, because the jobs hold addresses of the elements and
    // growth would move them.
    std::vector<Link> links(Groups);
    JobQueue* queue = JobQueue::CreateMain(TestWorkerName, 3);
    std::vector<JobFence> fences(Groups);
    for (int index = 0; index < Groups; ++index) {
        links[index] = Link{&chain, index};
        const JobFence previous = index > 0 ? fences[index - 1] : JobFence{};
        queue->ScheduleJobForEachWithDependency(fences[index], &Link::Run, &links[index], 3, previous, &Link::Combine,
                                                index % 2 == 0 ? Queued : Immediate);
    }
    // Each group depends on the one before, so the last cannot be done until all 200 are.
    fences[Groups - 1].Sync();
    EXPECT_EQ(chain.completed.load(), Groups);
    EXPECT_TRUE(chain.inOrder.load());
}

// ============================================================================
// Waiting helps
// ============================================================================

TEST_F(JobTest, WaitingOnAOneJobGroupThatNoWorkerTookRunsItOnTheWaitingThread)
{
    JobQueue* queue = JobQueue::CreateMain(TestWorkerName, 1);
    Gate gate;
    JobFence gateFence;
    queue->ScheduleJobWithoutDependency(gateFence, &Gate::Hold, &gate, Queued);
    gate.WaitUntilEntered();

    CountedJob job;
    JobFence fence;
    queue->ScheduleJobWithoutDependency(fence, &CountedJob::Run, &job, Queued);
    // The worker sits in the gate, so the Sync can return only if this thread takes the job
    // itself.
    fence.Sync();
    EXPECT_EQ(job.calls.load(), 1);
    EXPECT_EQ(job.thread.load(), GetCurrentThreadIdentity());

    gate.Open();
    gateFence.Sync();
    EXPECT_NE(gate.runnerThread.load(), GetCurrentThreadIdentity());
}

// The group's only job runs on the worker and holds it; the main thread finds nothing to run,
// attaches its wake-up node and sleeps until the completion releases it.
TEST_F(JobTest, TheMainThreadSleepsUntilTheGroupItWaitsOnCompletes)
{
    JobQueue* queue = JobQueue::CreateMain(TestWorkerName, 1);
    Gate gate;
    JobFence fence;
    queue->ScheduleJobWithoutDependency(fence, &Gate::Hold, &gate, Queued);
    gate.WaitUntilEntered();

    struct Opener {
        Gate* gate;
        uint32_t mainThread;
        std::atomic<bool> waiting{false};
        Thread thread;
    } opener{&gate, GetCurrentThreadIdentity()};
    opener.thread.Run(
        [](void* data) -> void* {
            auto& self = *static_cast<Opener*>(data);
            // Without the flag, a sleep of the main thread while it was still starting this thread
            // could be taken for the sleep inside Sync.
            WaitUntil([&] { return self.waiting.load(); });
            WaitUntilAsleep(self.mainThread);
            self.gate->Open();
            return nullptr;
        },
        &opener, 0, 0);

    opener.waiting.store(true);
    fence.Sync();
    EXPECT_TRUE(fence.IsDone());
    EXPECT_NE(gate.runnerThread.load(), GetCurrentThreadIdentity());
    // The thread uses the opener and the gate, so it must end before they leave the scope.
    opener.thread.WaitForExit(false);
}

TEST_F(JobTest, JobsThatScheduleAndWaitForFurtherJobsMakeProgress)
{
    struct Nested {
        JobQueue* queue;
        std::atomic<int> innerCalls{0};
        static void Inner(void* data, uint32_t)
        {
            static_cast<Nested*>(data)->innerCalls.fetch_add(1);
        }
        static void Outer(void* data, uint32_t)
        {
            auto& self = *static_cast<Nested*>(data);
            JobFence fence;
            self.queue->ScheduleJobForEach(fence, &Inner, data, 3, nullptr, Queued);
            // Waits inside a job. With 8 outer items and only 2 workers, every thread may be
            // waiting at once, so a wait has to run inner items itself or nothing would move.
            fence.Sync();
        }
    } nested{JobQueue::CreateMain(TestWorkerName, 2)};
    JobFence fence;
    nested.queue->ScheduleJobForEach(fence, &Nested::Outer, &nested, 8, nullptr, Queued);
    fence.Sync();
    EXPECT_EQ(nested.innerCalls.load(), 24);
}

TEST_F(JobTest, ExecuteOneJobRunsAReadyJobOrResolvesAPendingGroup)
{
    // No main queue exists yet, and the static call answers false instead of needing one.
    EXPECT_FALSE(JobQueue::ExecuteOneJobOnMainQueue());

    JobQueue queue(0, 0, TestWorkerName);
    CountedJob queued, immediate;
    JobFence queuedFence, immediateFence;
    queue.ScheduleJobWithoutDependency(queuedFence, &CountedJob::Run, &queued, Queued);
    // Scheduled second but run first, since ready jobs are taken before queued groups are
    // resolved.
    queue.ScheduleJobWithoutDependency(immediateFence, &CountedJob::Run, &immediate, Immediate);

    EXPECT_TRUE(queue.ExecuteOneJob());  // the immediate job is on the ready stack
    EXPECT_EQ(immediate.calls.load(), 1);
    EXPECT_EQ(queued.calls.load(), 0);
    EXPECT_TRUE(queue.ExecuteOneJob());  // the queued group is published and its job run
    EXPECT_EQ(queued.calls.load(), 1);
    EXPECT_FALSE(queue.ExecuteOneJob());
    EXPECT_TRUE(queuedFence.IsDone());
    EXPECT_TRUE(immediateFence.IsDone());
}

// ============================================================================
// Main-thread groups
// ============================================================================

TEST_F(JobTest, AMainThreadGroupRunsOnlyOnTheMainThreadThroughTheFrameHook)
{
    JobQueue* queue = JobQueue::CreateMain(TestWorkerName, 2);
    CountedJob mainJob;
    const JobFence mainFence = queue->ScheduleOnMainThread(&CountedJob::Run, &mainJob, JobFence{});

    // Keep the workers busy for a while: they must leave the main-thread group alone.
    CountedJob workerJob;
    // Each round gives the 2 workers a reason to look for work, 8 times over; one that took the
    // main-thread group would raise its count above 0.
    for (int round = 0; round < 8; ++round) {
        JobFence fence;
        queue->ScheduleJobWithoutDependency(fence, &CountedJob::Run, &workerJob, Immediate);
        fence.Sync();
    }
    EXPECT_EQ(mainJob.calls.load(), 0);
    EXPECT_FALSE(mainFence.IsDone());

    EXPECT_TRUE(RunMainThreadJobsHook());
    EXPECT_EQ(mainJob.calls.load(), 1);
    EXPECT_EQ(mainJob.thread.load(), GetCurrentThreadIdentity());
    EXPECT_TRUE(mainFence.IsDone());
    EXPECT_FALSE(RunMainThreadJobsHook());
}

TEST_F(JobTest, AWaitingMainThreadRunsTheMainThreadGroup)
{
    JobQueue* queue = JobQueue::CreateMain(TestWorkerName, 1);
    CountedJob mainJob;
    JobFence fence = queue->ScheduleOnMainThread(&CountedJob::Run, &mainJob, JobFence{});
    // No worker may run this job and no frame hook is called, so the wait has to run it here;
    // sleeping instead would never end.
    fence.Sync();
    EXPECT_EQ(mainJob.calls.load(), 1);
    EXPECT_EQ(mainJob.thread.load(), GetCurrentThreadIdentity());
}

TEST_F(JobTest, AWorkerJobAfterAMainThreadGroupWaitsUntilTheMainThreadRanIt)
{
    struct State {
        std::atomic<bool> mainJobRan{false};
        // A value of -1 means the worker job never ran, 0 that it ran too early, 1 that it came
        // after the main job.
        std::atomic<int> workerSawMainJob{-1};
        static void MainJob(void* data) { static_cast<State*>(data)->mainJobRan.store(true); }
        static void WorkerJob(void* data)
        {
            auto& state = *static_cast<State*>(data);
            state.workerSawMainJob.store(state.mainJobRan.load() ? 1 : 0);
        }
    } state;
    JobQueue* queue = JobQueue::CreateMain(TestWorkerName, 1);
    const JobFence mainFence = queue->ScheduleOnMainThread(&State::MainJob, &state, JobFence{});
    JobFence workerFence;
    queue->ScheduleJob(workerFence, &State::WorkerJob, &state, mainFence, Immediate);

    EXPECT_TRUE(RunMainThreadJobsHook());
    workerFence.Sync();
    EXPECT_EQ(state.workerSawMainJob.load(), 1);
}

// ============================================================================
// Stopping
// ============================================================================

TEST_F(JobTest, StopAtOnceDropsQueuedJobsAndRunsTheRemainingMainThreadGroups)
{
    JobQueue queue(0, 0, TestWorkerName);
    CountedJob queued, mainJob;
    JobFence queuedFence;
    // With no workers this job is certain to be queued still when the stop comes.
    queue.ScheduleJobWithoutDependency(queuedFence, &CountedJob::Run, &queued, Queued);
    const JobFence mainFence = queue.ScheduleOnMainThread(&CountedJob::Run, &mainJob, JobFence{});

    // Main-thread groups are run inside the stop by the calling thread, so their fences are done
    // afterwards; the queued job is dropped.
    queue.Stop(JobQueue::StopMode::StopAtOnce);
    EXPECT_EQ(mainJob.calls.load(), 1);
    EXPECT_EQ(mainJob.thread.load(), GetCurrentThreadIdentity());
    EXPECT_TRUE(mainFence.IsDone());
    EXPECT_EQ(queued.calls.load(), 0);

    queue.Stop(JobQueue::StopMode::StopWhenIdle);  // only the first call acts
    EXPECT_EQ(mainJob.calls.load(), 1);
}

TEST_F(JobTest, StopWhenIdleRunsEveryQueuedJobFirst)
{
    JobQueue queue(1, 0, TestWorkerName);
    Gate gate;
    JobFence gateFence;
    queue.ScheduleJobWithoutDependency(gateFence, &Gate::Hold, &gate, Queued);
    gate.WaitUntilEntered();
    CountedJob job;
    // All five pile up behind the held worker, so there is work left to finish once the gate
    // opens.
    for (int index = 0; index < 5; ++index) {
        JobFence fence;
        queue.ScheduleJobWithoutDependency(fence, &CountedJob::Run, &job, Queued);
    }
    gate.Open();
    // Must return only after the queued jobs have run, as their count is read without any Sync.
    queue.Stop(JobQueue::StopMode::StopWhenIdle);
    EXPECT_EQ(job.calls.load(), 5);
    EXPECT_TRUE(gateFence.IsDone());
}

// Another queue's stop must not free the records the main queue keeps recycling; under the
// address sanitizer a use of a freed record stops the test.
TEST_F(JobTest, StoppingAnotherQueueLeavesTheSharedRecordsToTheQueuesStillRunning)
{
    JobQueue* queue = JobQueue::CreateMain(TestWorkerName, 2);
    // Optional, so that the second queue can be destroyed in the middle of the test while the main
    // one runs on.
    std::optional<JobQueue> other;
    other.emplace(1, 0, "Test.Other");

    for (JobQueue* target : {queue, &*other}) {
        ParallelFor state;
        JobFence fence;
        target->ScheduleJobForEach(fence, &ParallelFor::Item, &state, ParallelFor::Items, &ParallelFor::Combine,
                                   Queued);
        fence.Sync();
        EXPECT_EQ(state.calls.load(), ParallelFor::Items);
    }
    other.reset();

    for (int round = 0; round < 20; ++round) {
        ParallelFor state;
        JobFence fence;
        queue->ScheduleJobForEach(fence, &ParallelFor::Item, &state, ParallelFor::Items, &ParallelFor::Combine,
                                  Immediate);
        fence.Sync();
        ASSERT_EQ(state.calls.load(), ParallelFor::Items);
        ASSERT_EQ(state.combines.load(), 1);
    }
}

// ============================================================================
// The main queue
// ============================================================================

TEST_F(JobTest, TheMainQueueTakesProcessorsMinusOneWorkersClampedToOneTo128)
{
    struct Case {
        int32_t requested;
        int32_t processors;
        int32_t workers;
    };
    // A request of -1 means processors minus one: 16 gives 15, 1 gives 0 and is raised to 1, and
    // 200 gives 199 and is cut to 128. The other requests ignore the processors, so 500 becomes
    // 128 and 0 or -5 becomes 1.
    const Case cases[] = {
        {-1, 1, 1}, {-1, 2, 1}, {-1, 16, 15}, {-1, 200, 128}, {500, 4, 128}, {0, 4, 1}, {-5, 4, 1}, {3, 4, 3},
    };
    for (const Case& test : cases)
        EXPECT_EQ(JobQueue::MainWorkerCount(test.requested, test.processors), test.workers)
            << test.requested << " requested on " << test.processors << " processors";
}

TEST_F(JobTest, CreateMainWithARequestOf500StartsMaxWorkers)
{
    EXPECT_FALSE(JobQueue::Exists());
    EXPECT_EQ(JobQueue::GetWorkerCount(), 0);
    JobQueue* queue = JobQueue::CreateMain(TestWorkerName, 500);
    EXPECT_TRUE(JobQueue::Exists());
    EXPECT_EQ(JobQueue::Get(), queue);
    EXPECT_EQ(JobQueue::GetWorkerCount(), JobQueue::MaxWorkerCount);

    ParallelFor state;
    JobFence fence;
    queue->ScheduleJobForEach(fence, &ParallelFor::Item, &state, ParallelFor::Items, nullptr, Queued);
    fence.Sync();
    EXPECT_EQ(state.calls.load(), ParallelFor::Items);
}

TEST_F(JobTest, DestroyMainJobQueueLeavesNoMainQueue)
{
    CreateMainJobQueue();
    ASSERT_TRUE(JobQueue::Exists());
    EXPECT_GE(JobQueue::GetWorkerCount(), 1);
    DestroyMainJobQueue();
    EXPECT_FALSE(JobQueue::Exists());
    // With the main queue gone the hook finds nothing to run and answers false.
    EXPECT_FALSE(RunMainThreadJobsHook());
}

// A service's queue may outlive the main one (the web module's, the analytics worker's): the
// main queue's end must leave the shared records to it, its idle workers still popping from
// them, and the last queue's end frees them.
TEST_F(JobTest, AQueueThatOutlivesTheMainQueueKeepsTheJobRecordsUntilItIsDestroyed)
{
    JobQueue::CreateMain(TestWorkerName, 2);
    std::optional<JobQueue> service(std::in_place, 2, 0, TestWorkerName);
    // Recycled straight away so that it sits on the free list; getting the same address back after
    // the main queue has gone shows that the list was kept.
    JobNode* recycled = JobRecords::AllocateNode();
    JobRecords::RecycleNode(recycled);
    // Its workers have just run a job, so they are looking for work while the main queue goes.
    CountedJob warmUp;
    JobFence warmUpFence;
    service->ScheduleJobWithoutDependency(warmUpFence, &CountedJob::Run, &warmUp, Queued);
    warmUpFence.Sync();
    DestroyMainJobQueue();

    JobNode* again = JobRecords::AllocateNode();
    EXPECT_EQ(again, recycled) << "the free lists survived the main queue";
    JobRecords::RecycleNode(again);
    for (const uint32_t mode : {Queued, Immediate}) {
        SCOPED_TRACE(mode);
        ParallelFor state;
        JobFence fence;
        service->ScheduleJobForEach(fence, &ParallelFor::Item, &state, ParallelFor::Items, &ParallelFor::Combine,
                                    mode);
        fence.Sync();
        EXPECT_EQ(state.calls.load(), ParallelFor::Items);
        EXPECT_EQ(state.combines.load(), 1);
    }
    CountedJob onMainThread;
    JobFence mainThreadFence = service->ScheduleOnMainThread(&CountedJob::Run, &onMainThread, JobFence{});
    // The service's own call, because the frame hook serves the main queue, which no longer
    // exists.
    EXPECT_TRUE(service->RunOneMainThreadJob());
    mainThreadFence.Sync();
    EXPECT_EQ(onMainThread.calls.load(), 1);

    service.reset();
    // The records went with the service's queue; a queue made now starts on new ones.
    JobQueue later(1, 0, TestWorkerName);
    CountedJob afterwards;
    JobFence fence;
    later.ScheduleJobWithoutDependency(fence, &CountedJob::Run, &afterwards, Queued);
    fence.Sync();
    EXPECT_EQ(afterwards.calls.load(), 1);
}

TEST_F(JobTest, AnUnknownModeIsReportedAndScheduledQueued)
{
    LoggedErrorCounter errors;
    JobQueue queue(0, 0, TestWorkerName);
    CountedJob job;
    JobFence fence;
    // The value 8 is neither mode. The call logs one error and goes on as if the job were queued,
    // so nothing runs until the Sync.
    queue.ScheduleJobWithoutDependency(fence, &CountedJob::Run, &job, 8);
    EXPECT_EQ(errors.Errors(), 1);
    EXPECT_EQ(job.calls.load(), 0);
    EXPECT_FALSE(RunMainThreadJobsHook());
    fence.Sync();
    EXPECT_EQ(job.calls.load(), 1);
}
