// The background-job worker with recording operations: the budget of each priority, the lazy
// start of the thread, the choice of the next job, flushes, activations held back, the two
// kinds of stop, and the mark a job's main-thread parts run under.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "core/threads/sleep.h"
#include "runtime/async_operation.h"
#include "runtime/background_job_worker.h"
#include "tests/support/engine_test_startup.h"

namespace {

// What the operations did, in order, from both threads.
struct JobLog {
    // Execute adds its event on the worker's thread while the test thread adds and reads others,
    // so each access to the list takes this lock.
    static inline std::mutex mutex;
    static inline std::vector<std::string> events;
    static void Add(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(event);
    }
    // Hands over the events and leaves the list empty. Tests also call it just to drop what
    // happened so far.
    static std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> taken;
        taken.swap(events);
        return taken;
    }
    // Leaves the events in place, unlike Take, so it can be asked while jobs are still running.
    static int Count(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(mutex);
        int count = 0;
        for (const std::string& entry : events)
            count += entry == event ? 1 : 0;
        return count;
    }
};

class RecordingJob : public AsyncOperation {
public:
    RecordingJob(std::string jobName, int32_t jobPriority) : name(std::move(jobName)), priority(jobPriority) {}
    // Logged when the last reference goes, which may be the test's or the worker's.
    ~RecordingJob() override { JobLog::Add("release " + name); }

    int32_t GetPriority() const override { return priority; }
    bool AllowsActivation() const override { return allowActivation.load(); }
    void Execute() override { JobLog::Add("execute " + name); }
    // True means that nothing is left to integrate, so one step is enough and activation can
    // follow.
    bool IntegrateStep(int32_t) override { return true; }
    void Activate() override
    {
        JobLog::Add("activate " + name);
        // Keeps the worker's priority at the moment of activation, which is how a test sees that a
        // flush raised it for a while.
        activatedAtPriority = GetBackgroundJobWorker().GetPriority();
    }
    bool RequiresFlush() const override { return requiresFlush; }
    bool WorkerMayContinue() const override { return workerMayContinue; }

    std::string name;
    int32_t priority;
    // Atomic because tests change it while the worker already holds the job. The two plain flags
    // below are set before Enqueue and not changed after it.
    std::atomic<bool> allowActivation{true};
    bool requiresFlush = false;
    bool workerMayContinue = true;
    // Stays -1 as long as the job has not been activated.
    int32_t activatedAtPriority = -1;
};

void RecordObject(NativeObject*, void* userData) { JobLog::Add(std::string("object ") + static_cast<const char*>(userData)); }
void RecordCleanup(void* userData) { JobLog::Add(std::string("cleanup ") + static_cast<const char*>(userData)); }

class BackgroundJobWorkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        startup.Start(EngineTestStage::ObjectSystem);
        // The log is static and outlives a test, so events left by the one before are dropped
        // here.
        JobLog::Take();
    }
    void TearDown() override
    {
        // The worker goes first, while the libraries it runs on are still started.
        DestroyBackgroundJobWorker();
        startup.Stop();
    }
    // The test owns the reference it gets here and must release it. The worker holds one of its
    // own while it has the job.
    RecordingJob* Make(const std::string& name, int32_t priority = 0)
    {
        return AsyncOperation::Create<RecordingJob>(name, priority);
    }
    // Steps until the job is done (or a second passes).
    static void StepUntilDone(BackgroundJobWorker& worker, AsyncOperation& job)
    {
        // At most 1000 rounds with a pause of a millisecond, which gives the worker's thread time
        // to execute. Running out of rounds is not reported, so callers check IsDone themselves.
        for (int attempt = 0; attempt < 1000 && !job.IsDone(); ++attempt) {
            worker.RunStep(0, AsyncOperation::UnboundedBudget);
            SleepSeconds(0.001);
        }
    }
    static std::vector<std::string> Executions(const std::vector<std::string>& events)
    {
        std::vector<std::string> executed;
        for (const std::string& event : events) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test. The prefix has 8 characters: "execute b" gives "b", and "activate b" is
            // skipped.
            if (event.rfind("execute ", 0) == 0)
                executed.push_back(event.substr(8));
        }
        return executed;
    }

    EngineTestStartup startup;
};

}  // namespace

TEST(BackgroundJobWorkerBudgetTest, EachPriorityHasItsBudget)
{
    // Values outside the range, such as 5 and -1, get the same 4 milliseconds as priorities 1 and
    // 3.
    const std::pair<int32_t, int32_t> budgets[] = {{0, 2}, {1, 4}, {2, 10}, {3, 4}, {4, 50}, {5, 4}, {-1, 4}};
    for (const auto& [priority, milliseconds] : budgets)
        EXPECT_EQ(BackgroundJobWorker::BudgetForPriority(priority), milliseconds) << "priority " << priority;
}

TEST_F(BackgroundJobWorkerTest, WithoutAQueuedJobTheThreadNeverStarts)
{
    BackgroundJobWorker& worker = GetBackgroundJobWorker();
    EXPECT_EQ(worker.GetPriority(), BackgroundJobWorker::InitialPriority);
    for (int frame = 0; frame < 3; ++frame)
        worker.RunForBudget();
    worker.Flush();
    EXPECT_FALSE(worker.IsThreadRunning());
    EXPECT_EQ(worker.ThreadStarts(), 0u);
    // A step that may not start the thread leaves a queued job alone.
    RecordingJob* job = Make("held");
    worker.Enqueue(job);
    EXPECT_FALSE(worker.RunStep(BackgroundJobWorker::DoNotStartThread, 10));
    EXPECT_EQ(worker.ThreadStarts(), 0u);
    // A flush may start the thread by itself, so the job that the step above left alone is done
    // when it returns.
    worker.Flush();
    EXPECT_TRUE(job->IsDone());
    EXPECT_EQ(worker.ThreadStarts(), 1u);
    job->Release();
}

TEST_F(BackgroundJobWorkerTest, TheLargestPriorityRunsFirstAndEqualsKeepQueueOrder)
{
    BackgroundJobWorker& worker = GetBackgroundJobWorker();
    std::vector<RecordingJob*> jobs = {Make("a", 1), Make("b", 5), Make("c", 3), Make("d", 5), Make("e", 1)};
    // Queued before the thread starts, so that the choice sees every job.
    for (RecordingJob* job : jobs)
        worker.Enqueue(job);
    worker.Flush();
    // The two jobs of priority 5 come first in queue order, b and then d, followed by c with 3 and
    // then a and e with 1.
    EXPECT_EQ(Executions(JobLog::Take()), (std::vector<std::string>{"b", "d", "c", "a", "e"}));
    for (RecordingJob* job : jobs) {
        EXPECT_TRUE(job->IsDone());
        EXPECT_EQ(job->ReferenceCount(), 1);  // the worker dropped its reference
        job->Release();
    }
}

TEST_F(BackgroundJobWorkerTest, AJobThatRequiresAFlushRunsEveryJobInTheFrame)
{
    BackgroundJobWorker& worker = GetBackgroundJobWorker();
    // A known value to compare with at the end, when the flush must have put the priority back.
    worker.SetPriority(0);
    std::vector<RecordingJob*> jobs = {Make("first"), Make("second"), Make("third")};
    // Only the last job asks for the flush. That the two before it are also done after a single
    // RunForBudget shows that the flush covers the whole queue.
    jobs[2]->requiresFlush = true;
    for (RecordingJob* job : jobs)
        worker.Enqueue(job);
    worker.RunForBudget();
    for (RecordingJob* job : jobs) {
        EXPECT_TRUE(job->IsDone()) << job->name;
        EXPECT_EQ(job->activatedAtPriority, Thread::HighestPriority) << job->name;  // raised for the flush
        job->Release();
    }
    EXPECT_FALSE(worker.HasWork());
    EXPECT_EQ(worker.GetPriority(), 0);  // and restored after it
}

TEST_F(BackgroundJobWorkerTest, AnOperationThatDoesNotAllowActivationWaitsUntilAllowedOrFlushed)
{
    BackgroundJobWorker& worker = GetBackgroundJobWorker();
    RecordingJob* held = Make("held");
    // Set before Enqueue, since the job could otherwise be activated before the flag is seen.
    held->allowActivation = false;
    worker.Enqueue(held);
    // Executed means that the thread has finished its part and only the main-thread part is left.
    // The thread needs real time for this, so the loop steps and sleeps up to a limit and the
    // assertion after it checks the result.
    for (int attempt = 0; attempt < 1000 && held->GetState() != AsyncOperationState::Executed; ++attempt) {
        worker.RunStep(0, 10);
        SleepSeconds(0.001);
    }
    ASSERT_EQ(held->GetState(), AsyncOperationState::Executed);
    for (int frame = 0; frame < 5; ++frame)
        worker.RunForBudget();
    EXPECT_FALSE(held->IsDone());
    EXPECT_TRUE(worker.HasWork());  // still in the running list
    held->allowActivation = true;
    // One call is enough, because the execution is already over and only the integration and
    // activation remain.
    worker.RunForBudget();
    EXPECT_TRUE(held->IsDone());

    RecordingJob* flushed = Make("flushed");
    flushed->allowActivation = false;
    worker.Enqueue(flushed);
    // A flush does not wait for permission: the job is activated although its flag is still false.
    worker.Flush();
    EXPECT_TRUE(flushed->IsDone());
    held->Release();
    flushed->Release();
}

TEST_F(BackgroundJobWorkerTest, StopCancelsQueuedJobsAndALaterEnqueueStartsANewThread)
{
    BackgroundJobWorker& worker = GetBackgroundJobWorker();
    RecordingJob* first = Make("first");
    worker.Enqueue(first);
    StepUntilDone(worker, *first);
    ASSERT_TRUE(first->IsDone());
    EXPECT_EQ(worker.ThreadStarts(), 1u);

    // Queued after the thread stopped, with no step to start it again: it is still queued at
    // the next Stop.
    RecordingJob* queued = Make("queued");
    // The hook takes a writable pointer but only reads the text, so the cast changes nothing. The
    // text is static and outlives the job.
    static const char* queuedName = "queued";
    queued->SetCompletion(&RecordObject, &RecordCleanup, const_cast<char*>(queuedName), 0);
    worker.Stop();
    // Drops the events of the first job, so that its execution is not counted in the check of the
    // second Stop.
    JobLog::Take();
    worker.Enqueue(queued);
    worker.Stop();
    const std::vector<std::string> events = JobLog::Take();
    EXPECT_EQ(Executions(events), std::vector<std::string>{});
    // A cancelled job still gets its cleanup exactly once, so user data is not leaked, while its
    // object hook is not called.
    EXPECT_EQ(std::count(events.begin(), events.end(), "cleanup queued"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "object queued"), 0);
    EXPECT_FALSE(queued->IsDone());
    EXPECT_EQ(queued->ReferenceCount(), 1);  // released by the worker without running

    RecordingJob* later = Make("later");
    worker.Enqueue(later);
    StepUntilDone(worker, *later);
    EXPECT_TRUE(later->IsDone());
    // The first job started one thread and this one the second. The queued job between them was
    // never stepped and started none.
    EXPECT_EQ(worker.ThreadStarts(), 2u);
    first->Release();
    queued->Release();
    later->Release();
}

TEST_F(BackgroundJobWorkerTest, StopActivatesAJobThatHoldsTheThreadBeforeWaitingForIt)
{
    BackgroundJobWorker& worker = GetBackgroundJobWorker();
    RecordingJob* holding = Make("holding");
    // With this flag false the thread does not take another job until this one has been activated.
    // Activation is held back too, so the thread stays blocked when Stop is called.
    holding->workerMayContinue = false;
    holding->allowActivation = false;
    RecordingJob* next = Make("next");
    worker.Enqueue(holding);
    worker.Enqueue(next);
    for (int attempt = 0; attempt < 1000 && holding->GetState() != AsyncOperationState::Executed; ++attempt) {
        worker.RunStep(0, 10);
        SleepSeconds(0.001);
    }
    ASSERT_EQ(holding->GetState(), AsyncOperationState::Executed);
    // Gives the thread time to take the next job if it wrongly could; without the pause the check
    // below might pass too early.
    SleepSeconds(0.01);
    // The thread waits for the holding job's activation: the next job has not run.
    EXPECT_EQ(JobLog::Count("execute next"), 0);
    // Stop has to activate the holding job first, even against its flag, because the thread it is
    // about to wait for is itself waiting for that activation. The next job is dropped without
    // being executed.
    worker.Stop();
    EXPECT_TRUE(holding->IsDone());
    EXPECT_FALSE(worker.IsThreadRunning());
    EXPECT_FALSE(next->IsDone());
    EXPECT_EQ(JobLog::Count("execute next"), 0);
    holding->Release();
    next->Release();
}


namespace {

// Records whether the thread reads as completing a job in each main-thread part it runs.
class MarkReadingJob : public AsyncOperation {
public:
    bool IntegrateStep(int32_t) override
    {
        duringIntegrate = BackgroundJobWorker::IsCompletingJob();
        return true;
    }
    void Activate() override { duringActivate = BackgroundJobWorker::IsCompletingJob(); }
    // The completion hook's clean-up runs whether or not its object still exists.
    static void NoObject(NativeObject*, void*) {}
    // The user data is the address of a bool, which must still exist when the hook runs.
    static void ReadInCompletion(void* userData) { *static_cast<bool*>(userData) = BackgroundJobWorker::IsCompletingJob(); }

    bool duringIntegrate = false;
    bool duringActivate = false;
};

}  // namespace

TEST_F(BackgroundJobWorkerTest, AJobsMainThreadPartsReadAsCompletingAndNothingElseDoes)
{
    BackgroundJobWorker& worker = GetBackgroundJobWorker();
    auto* job = AsyncOperation::Create<MarkReadingJob>();
    bool duringCompletion = false;
    // The hook is given id 0 and an object function that does nothing, since the cleanup alone
    // takes the reading.
    job->SetCompletion(&MarkReadingJob::NoObject, &MarkReadingJob::ReadInCompletion, &duringCompletion, 0);
    EXPECT_FALSE(BackgroundJobWorker::IsCompletingJob());
    worker.Enqueue(job);
    StepUntilDone(worker, *job);
    ASSERT_TRUE(job->IsDone());
    EXPECT_TRUE(job->duringIntegrate);
    EXPECT_TRUE(job->duringActivate);
    EXPECT_TRUE(duringCompletion);
    // The mark covers only the job's own parts and is cleared again once the step has returned.
    EXPECT_FALSE(BackgroundJobWorker::IsCompletingJob());

    // A step that finds a job not yet allowed to activate leaves the mark as it found it.
    RecordingJob* held = Make("held");
    held->allowActivation = false;
    worker.Enqueue(held);
    for (int attempt = 0; attempt < 50 && held->GetState() != AsyncOperationState::Executed; ++attempt) {
        worker.RunStep(0, 10);
        SleepSeconds(0.001);
    }
    // One more step after the loop, to meet the job when it has been executed but may not be
    // activated yet.
    worker.RunStep(0, 10);
    EXPECT_FALSE(BackgroundJobWorker::IsCompletingJob());
    held->allowActivation = true;
    // Finishes the held job before the test gives up its reference.
    worker.Flush();
    job->Release();
    held->Release();
}
