/*
 * Drives the process-wide background worker from the main thread, covering its start, its jobs,
 * its completions and its end. Jobs go through Schedule to worker threads, while completions are
 * listed by AddCompletion, from the main thread or a worker, and run inside RunCompletions. Each
 * RunCompletions call takes what was listed before it began, so one call stands for one frame. Get
 * creates and starts the instance on demand, and the fixture destroys it after each test so that
 * no listed completion reaches the next.
 */
#include "core/threads/background_object_worker.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/base/semaphore.h"
#include "core/memory/memory_manager.h"
#include "tests/core/memory/memory_test_support.h"
#include "tests/core/threads/job_test_support.h"

namespace {

// The worker and the job records are process-wide: the worker stops before the records go.
class BackgroundObjectWorkerTest : public JobTest {
protected:
    void SetUp() override { StartMainThreadMemory(); }
    void TearDown() override
    {
        BackgroundObjectWorker::DestroyInstance();
        JobTest::TearDown();
    }
};

// What a job saw of the worker thread that ran it.
struct WorkerThreadProbe {
    // Stored last in Run and read first by the test: once it is true, the plain fields below are
    // complete and may be read without a lock.
    std::atomic<bool> done{false};
    uint32_t threadId = 0;
    uint32_t tempAllocatorSize = 0;
    int nice = 0;
    std::string name;

    static void Run(void* data)
    {
        auto& probe = *static_cast<WorkerThreadProbe*>(data);
        probe.threadId = GetCurrentThreadIdentity();
        probe.tempAllocatorSize = MemoryManager::Get().TempAllocatorSize();
        // On Linux the nice value is per thread: 0 names the calling one.
        probe.nice = getpriority(PRIO_PROCESS, 0);
        // Linux limits a thread name to 16 bytes with its terminator, so this buffer holds any
        // name in full.
        char text[16] = {};
        pthread_getname_np(pthread_self(), text, sizeof(text));
        probe.name = text;
        probe.done.store(true);
    }
};

// Completions that record their order into one log.
struct CompletionLog {
    std::vector<int> entries;
    int nextFrameEntry = 0;
};
struct LoggedCompletion {
    // The log is a plain vector without a lock, so completions sharing it must not run at the same
    // time.
    CompletionLog* log;
    int value;
    static void Run(void* data)
    {
        auto& completion = *static_cast<LoggedCompletion*>(data);
        completion.log->entries.push_back(completion.value);
    }
};

}  // namespace

// ============================================================================
// Start and the worker threads
// ============================================================================

TEST_F(BackgroundObjectWorkerTest, GetStartsOneLowestPriorityWorkerPerProcessorWithTheWorkerSettings)
{
    BackgroundObjectWorker& worker = BackgroundObjectWorker::Get();
    ASSERT_TRUE(worker.IsStarted());
    const auto processors = static_cast<int32_t>(sysconf(_SC_NPROCESSORS_ONLN));
    EXPECT_EQ(worker.WorkerCount(), std::clamp(processors, 1, 128));
    // Get has already started the worker, so a second Start answers false.
    EXPECT_FALSE(worker.Start());
    EXPECT_EQ(&BackgroundObjectWorker::Get(), &worker);

    WorkerThreadProbe probe;
    worker.Schedule(&WorkerThreadProbe::Run, &probe);
    WaitUntil([&] { return probe.done.load(); });
    EXPECT_NE(probe.threadId, GetCurrentThreadIdentity());
    EXPECT_EQ(probe.tempAllocatorSize, BackgroundObjectWorker::WorkerTempAllocatorSize);
    EXPECT_EQ(probe.name, BackgroundObjectWorker::WorkerThreadName);
    EXPECT_LE(probe.name.size(), 15u);
    // Level 0 is two platform steps of five nice steps below normal; the kernel caps at 19.
    EXPECT_EQ(probe.nice, std::min(getpriority(PRIO_PROCESS, 0) + 10, 19));
}

TEST_F(BackgroundObjectWorkerTest, EveryProcessorGetsAWorkerWithinTheQueueLimits)
{
    // Zero and negative counts still give one worker, and 200 processors are cut to 128.
    const struct {
        int32_t processors;
        int32_t workers;
    } cases[] = {{1, 1}, {2, 2}, {8, 8}, {128, 128}, {200, 128}, {0, 1}, {-1, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(BackgroundObjectWorker::WorkerCountForProcessors(c.processors), c.workers) << c.processors;
}

// ============================================================================
// Completions
// ============================================================================

TEST_F(BackgroundObjectWorkerTest, CompletionsRunAtTheNextFrameInTheOrderTheyWereAdded)
{
    BackgroundObjectWorker& worker = BackgroundObjectWorker::Get();
    CompletionLog log;
    LoggedCompletion first{&log, 1};
    LoggedCompletion second{&log, 2};
    worker.AddCompletion(&LoggedCompletion::Run, &first);
    worker.AddCompletion(&LoggedCompletion::Run, &second);
    EXPECT_TRUE(log.entries.empty());

    worker.RunCompletions();
    EXPECT_EQ(log.entries, (std::vector<int>{1, 2}));
    // Nothing is listed any more, so a second frame must leave the log as it is.
    worker.RunCompletions();
    EXPECT_EQ(log.entries, (std::vector<int>{1, 2}));
}

TEST_F(BackgroundObjectWorkerTest, ACompletionAddedByACompletionRunsOneFrameLater)
{
    struct Chain {
        CompletionLog log;
        // Points into the same object, so the chain must stay where it was built until the last
        // completion has run.
        LoggedCompletion later{&log, 2};
        static void First(void* data)
        {
            auto& chain = *static_cast<Chain*>(data);
            chain.log.entries.push_back(1);
            // Called while the current completions are being run, so this must land in the list
            // for the next call; otherwise a completion that adds itself again could keep one
            // frame going for ever.
            BackgroundObjectWorker::Get().AddCompletion(&LoggedCompletion::Run, &chain.later);
        }
    } chain;
    BackgroundObjectWorker& worker = BackgroundObjectWorker::Get();
    worker.AddCompletion(&Chain::First, &chain);

    worker.RunCompletions();
    EXPECT_EQ(chain.log.entries, (std::vector<int>{1}));
    worker.RunCompletions();
    EXPECT_EQ(chain.log.entries, (std::vector<int>{1, 2}));
}

// A completion waits for a job that adds a completion from a worker: were the lock held while
// completions run, the worker could never add it and the completion would wait for ever.
TEST_F(BackgroundObjectWorkerTest, WorkersAddCompletionsWhileACompletionRuns)
{
    struct Handoff {
        Semaphore added;
        int laterRuns = 0;
        static void Later(void* data) { ++static_cast<Handoff*>(data)->laterRuns; }
        static void AddFromWorker(void* data)
        {
            auto& handoff = *static_cast<Handoff*>(data);
            BackgroundObjectWorker::Get().AddCompletion(&Later, &handoff);
            // Released only after the completion is listed, so when the waiting completion
            // resumes, Later is certain to be in the list.
            handoff.added.Release();
        }
        static void WaitForWorker(void* data)
        {
            auto& handoff = *static_cast<Handoff*>(data);
            BackgroundObjectWorker::Get().Schedule(&AddFromWorker, &handoff);
            WaitForEventAlertable(handoff.added);
        }
    } handoff;
    BackgroundObjectWorker& worker = BackgroundObjectWorker::Get();
    worker.AddCompletion(&Handoff::WaitForWorker, &handoff);

    worker.RunCompletions();
    // Later was listed before the first call returned, yet it waits for the second.
    EXPECT_EQ(handoff.laterRuns, 0);
    worker.RunCompletions();
    EXPECT_EQ(handoff.laterRuns, 1);
}

// ============================================================================
// Stopping
// ============================================================================

TEST_F(BackgroundObjectWorkerTest, AStoppedWorkerSchedulesNothingAndRunsNoCompletion)
{
    BackgroundObjectWorker& worker = BackgroundObjectWorker::Get();
    CompletionLog log;
    LoggedCompletion beforeStop{&log, 1};
    LoggedCompletion afterStop{&log, 2};
    worker.AddCompletion(&LoggedCompletion::Run, &beforeStop);
    worker.Stop();
    EXPECT_FALSE(worker.IsStarted());
    EXPECT_EQ(worker.WorkerCount(), 0);

    CountedJob job;
    worker.Schedule(&CountedJob::Run, &job);
    // Unlike the completion listed before the stop, this one is dropped and does not come back
    // after a restart.
    worker.AddCompletion(&LoggedCompletion::Run, &afterStop);
    worker.RunCompletions();
    // Stopping again is allowed and leaves the worker stopped.
    worker.Stop();
    EXPECT_EQ(job.calls.load(), 0);
    EXPECT_TRUE(log.entries.empty());

    // Started again, it runs what was listed before the stop, and only that.
    ASSERT_TRUE(worker.Start());
    worker.RunCompletions();
    EXPECT_EQ(log.entries, (std::vector<int>{1}));
    worker.Schedule(&CountedJob::Run, &job);
    WaitUntil([&] { return job.calls.load() == 1; });
}

// Every worker is held while one more job waits; the workers are let go only once the main
// thread sleeps inside Stop, so the waiting job is still queued when the stop begins.
TEST_F(BackgroundObjectWorkerTest, StopDropsTheJobsStillQueued)
{
    BackgroundObjectWorker& worker = BackgroundObjectWorker::Get();
    // Jobs hold the address of their gate, and the pointers keep each gate in place while the
    // vector grows.
    std::vector<std::unique_ptr<Gate>> gates;
    for (int32_t index = 0; index < worker.WorkerCount(); ++index) {
        gates.push_back(std::make_unique<Gate>());
        worker.Schedule(&Gate::Hold, gates.back().get());
    }
    // Until every gate has been entered, a free worker could still take the queued job and run it
    // before the stop.
    for (const auto& gate : gates)
        gate->WaitUntilEntered();
    CountedJob queued;
    worker.Schedule(&CountedJob::Run, &queued);

    // Taken here because the same call inside the opener would name the opener's own thread.
    const uint32_t mainThread = GetCurrentThreadIdentity();
    std::thread opener([&] {
        WaitUntilAsleep(mainThread);
        for (const auto& gate : gates)
            gate->Open();
    });
    worker.Stop();
    opener.join();
    EXPECT_EQ(queued.calls.load(), 0);
}

TEST_F(BackgroundObjectWorkerTest, DestroyInstanceStopsTheWorkerAndTheNextGetStartsAFreshOne)
{
    CompletionLog log;
    LoggedCompletion dropped{&log, 1};
    BackgroundObjectWorker::Get().AddCompletion(&LoggedCompletion::Run, &dropped);
    BackgroundObjectWorker::DestroyInstance();

    // The new instance could lie at the same address, so freshness is shown by the lost completion
    // and not by comparing pointers.
    BackgroundObjectWorker& fresh = BackgroundObjectWorker::Get();
    EXPECT_TRUE(fresh.IsStarted());
    fresh.RunCompletions();
    EXPECT_TRUE(log.entries.empty());
}
