/*
 * Runs queued operations on a worker thread and finishes them on the main thread. Enqueue adds a
 * job and signals the semaphore; ThreadProcedure takes the job, executes it and publishes the
 * Executed state; RunStep integrates, activates and releases the oldest job in the running list.
 * RunForBudget, Flush and Stop are three loops around RunStep that differ in time limit, forced
 * activation and whether the thread may be started. The job state passes a job's results from one
 * thread to the other, while the lock protects only the two lists.
 */
#include "runtime/background_job_worker.h"

#include <atomic>
#include <utility>

#include "core/base/mutex.h"
#include "core/memory/labelled_new.h"
#include "core/memory/memory_manager.h"
#include "core/startup/global_callbacks.h"
#include "core/threads/performance_counter.h"
#include "core/threads/sleep.h"
#include "runtime/async_operation.h"
#include "runtime/runtime_service_slots.h"

namespace {

// The sanitizers' instrumented frames are several times larger than plain ones: the stack the
// loads need grows with them.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t StackScale = 8;
#else
constexpr size_t StackScale = 1;
#endif

// Made on first use by whichever thread asks first: a job thread completing an operation may
// be the first (or race the main thread), so the pointer is published once under its lock.
std::atomic<BackgroundJobWorker*> instance{nullptr};

Mutex& InstanceLock()
{
    static Mutex lock;
    return lock;
}

// How many steps of this thread are inside a job's main-thread work (a completion hook may run
// a step of its own).
thread_local int32_t completingDepth = 0;

// Marks the thread as completing a job for its lifetime, on every way out.
class CompletingJobScope {
public:
    CompletingJobScope() { ++completingDepth; }
    ~CompletingJobScope() { --completingDepth; }
    CompletingJobScope(const CompletingJobScope&) = delete;
    CompletingJobScope& operator=(const CompletingJobScope&) = delete;
};

// Shifts the later entries down instead of swapping in the last one, because order carries
// meaning: TakeJob gives equal priorities to the earliest queued, and RunStep completes running[0]
// first. Removing index 0 from A, B, C leaves B, C.
void RemoveAt(DynamicArray<AsyncOperation*>& list, uint32_t index)
{
    for (uint32_t next = index + 1; next < list.Size(); ++next)
        list[next - 1] = list[next];
    list.Resize(list.Size() - 1);
}

}  // namespace

BackgroundJobWorker::BackgroundJobWorker() : jobSemaphore(NewLabelled<Semaphore>(Label68))
{
    thread.name = ThreadName;
    thread.priority = InitialPriority;
}

BackgroundJobWorker::~BackgroundJobWorker()
{
    Stop();
    queued.ClearAndFree();
    running.ClearAndFree();
    // Stop has already deleted the semaphore it used and put a new one in its place; this frees
    // the new one.
    DeleteLabelled(jobSemaphore, Label68);
}

void BackgroundJobWorker::Enqueue(AsyncOperation* operation)
{
    if (operation == nullptr)
        return;
    {
        MutexLock guard(lock);
        operation->AddReference();
        queued.PushBack(operation);
    }
    // Signalled after the job is in the list, so the wake-up it causes can find it. Each job adds
    // one count, which matches the one job taken per wake-up.
    jobSemaphore->Release();
}

bool BackgroundJobWorker::HasWork()
{
    MutexLock guard(lock);
    return !queued.Empty() || !running.Empty();
}

uint32_t BackgroundJobWorker::QueuedCount()
{
    MutexLock guard(lock);
    return queued.Size();
}

// The values are not a formula: 3 has no case and gets 4 ms like any unlisted priority, less than
// the 10 ms of priority 2.
int32_t BackgroundJobWorker::BudgetForPriority(int32_t priority)
{
    switch (priority) {
    case 0:
        return 2;
    case 1:
        return 4;
    case 2:
        return 10;
    case 4:
        return 50;
    default:
        return 4;
    }
}

// ---- Worker thread ------------------------------------------------------------------------------

AsyncOperation* BackgroundJobWorker::TakeJob()
{
    MutexLock guard(lock);
    if (queued.Empty())
        return nullptr;
    uint32_t chosen = 0;
    for (uint32_t index = 1; index < queued.Size(); ++index) {
        // The strict comparison keeps the earliest of equals: priorities 0, 5, 5 choose index 1.
        if (queued[index]->GetPriority() > queued[chosen]->GetPriority())
            chosen = index;
    }
    AsyncOperation* job = queued[chosen];
    RemoveAt(queued, chosen);
    // Both lists change under one lock, so HasWork cannot catch the job in neither list and end a
    // flush too early.
    running.PushBack(job);
    return job;
}

void* BackgroundJobWorker::ThreadProcedure(void* userData)
{
    auto& worker = *static_cast<BackgroundJobWorker*>(userData);
    const RuntimeScriptSlots& slots = GetRuntimeScriptSlots();
    void* scriptThread = nullptr;
    if (worker.scriptDomain != nullptr && slots.AttachThreadToScriptDomain != nullptr)
        scriptThread = slots.AttachThreadToScriptDomain(worker.scriptDomain);
    worker.scriptDomain = nullptr;

    for (;;) {
        // Interrupted waits are resumed inside: the Linux form of the alertable retry.
        WaitForEventAlertable(*worker.jobSemaphore);
        GlobalCallbacks::Get().Invoke<GlobalList::BackgroundWorkerWoke>();
        // Checked before a job is taken, so a wake-up that sees the quit request leaves the queue
        // alone; Stop cancels what remains there. The wake-up callbacks above run for this last
        // wake-up too.
        if (worker.thread.IsQuitRequested())
            break;
        AsyncOperation* job = worker.TakeJob();
        if (job == nullptr)
            continue;
        const int64_t start = ReadPerformanceCounter();
        job->workerStartTicks = start;
        job->Execute();
        job->workerThreadTicks = ReadPerformanceCounter() - start;
        // Read before the state changes: once the job is Executed, the main thread may activate it
        // and drop the last reference, so the job must not be touched after SetState.
        const bool mayContinue = job->WorkerMayContinue();
        job->SetState(AsyncOperationState::Executed);
        // RunStep signals this event after Activate, so the next job's Execute cannot overlap this
        // job's activation.
        if (!mayContinue)
            worker.activationEvent.Wait();
        MemoryManager::Get().TempFrameMaintenance();
    }

    if (scriptThread != nullptr && slots.DetachThreadFromScript != nullptr)
        slots.DetachThreadFromScript(scriptThread);
    return nullptr;
}

// ---- Main thread --------------------------------------------------------------------------------

bool BackgroundJobWorker::RunStep(uint32_t flags, int32_t budgetMs)
{
    const RuntimeServiceSlots& slots = GetRuntimeServiceSlots();
    // Covers both the first start and a restart after Stop. With DoNotStartThread set, queued jobs
    // stay where they are.
    if (!thread.IsRunning() && (flags & DoNotStartThread) == 0) {
        bool anyQueued;
        {
            MutexLock guard(lock);
            anyQueued = !queued.Empty();
        }
        if (anyQueued) {
            // The handle of a thread that ended is released before it runs again.
            thread.WaitForExit(false);
            const auto captureDomain = GetRuntimeScriptSlots().CaptureScriptDomain;
            scriptDomain = captureDomain != nullptr ? captureDomain() : nullptr;
            thread.quitRequested.store(0);
            thread.tempAllocatorSize = TempAllocatorSize;
            thread.Run(&ThreadProcedure, this, StackSize * StackScale, 0);
            ++threadStarts;
        }
    }
    if (slots.RunTextureUploadStep != nullptr)
        slots.RunTextureUploadStep();
    if (slots.IsMaterialJobManagerBusy != nullptr && slots.IsMaterialJobManagerBusy() &&
        slots.RunMaterialJobStep != nullptr)
        slots.RunMaterialJobStep(flags & DoNotStartThread);

    AsyncOperation* job;
    {
        MutexLock guard(lock);
        if (running.Empty())
            return false;
        job = running[0];
    }
    // Sampled before IntegrateStep. If the worker finishes Execute during that call, this step
    // still counts the job as not executed and a later step integrates it again, now with the
    // results of Execute visible.
    const bool executed = job->GetState() == AsyncOperationState::Executed;
    const CompletingJobScope completing;
    const int64_t integrateStart = ReadPerformanceCounter();
    const bool integrated = job->IntegrateStep(budgetMs);
    job->mainThreadTicks += ReadPerformanceCounter() - integrateStart;
    if (!integrated)
        return false;
    // Forcing overrides only AllowsActivation; a job that has not been executed is never
    // activated.
    const bool forced = (flags & (DoNotStartThread | ForceActivation)) != 0;
    if ((!job->AllowsActivation() && !forced) || !executed)
        return false;

    {
        MutexLock guard(lock);
        // TakeJob only appends, so jobs taken since the list was read do not move this one from
        // the front. It leaves before Activate, so a nested step started from there or from the
        // completion hook works on the next job.
        RemoveAt(running, 0);
    }
    const int64_t activateStart = ReadPerformanceCounter();
    job->Activate();
    const int64_t activateEnd = ReadPerformanceCounter();
    if (!job->WorkerMayContinue())
        activationEvent.Signal();
    // The total runs from the start of Execute to the end of Activate, so it includes the time the
    // job waited between steps and can exceed the sum of the other three values.
    job->ReportTimings(TicksToMilliseconds(job->workerThreadTicks), TicksToMilliseconds(activateEnd - activateStart),
                       TicksToMilliseconds(job->mainThreadTicks), TicksToMilliseconds(activateEnd - job->workerStartTicks));
    // Done is set before the hook, so the callback sees a finished operation. The worker's
    // reference is dropped last, as the hook is stored in the job itself.
    job->SetState(AsyncOperationState::Done);
    job->InvokeCompletion();
    job->Release();
    return true;
}

bool BackgroundJobWorker::IsCompletingJob() { return completingDepth > 0; }

bool BackgroundJobWorker::AnyRequiresFlush()
{
    MutexLock guard(lock);
    for (AsyncOperation* job : queued) {
        if (job->RequiresFlush())
            return true;
    }
    for (AsyncOperation* job : running) {
        if (job->RequiresFlush())
            return true;
    }
    return false;
}

void BackgroundJobWorker::RunForBudget()
{
    if (AnyRequiresFlush()) {
        Flush();
        return;
    }
    int32_t budget = BudgetForPriority(thread.priority);
    const int64_t start = ReadPerformanceCounter();
    bool completed = RunStep(0, budget);
    while (completed) {
        // Elapsed time is cut to whole milliseconds: with a budget of 10, 3.7 ms spent counts as 3
        // and leaves 7 for the next step. A step that completes nothing ends the loop, and the job
        // continues on a later call.
        const int64_t elapsed = TicksToNanoseconds(ReadPerformanceCounter() - start) / 1000000;
        const int32_t remaining = budget - static_cast<int32_t>(elapsed);
        if (remaining <= 0)
            break;
        completed = RunStep(0, remaining);
    }
}

void BackgroundJobWorker::Flush()
{
    const int32_t saved = thread.priority;
    thread.SetPriority(Thread::HighestPriority);
    while (HasWork()) {
        // DoNotStartThread is left out, so a flush can start the thread that its queued jobs need.
        // The sleep between steps gives that thread time to execute.
        RunStep(ForceActivation, AsyncOperation::UnboundedBudget);
        SleepSeconds(FlushInterval);
    }
    thread.SetPriority(saved);
}

void BackgroundJobWorker::Stop()
{
    // The request precedes the signal, so a thread woken by it finds the quit flag set.
    thread.RequestQuit();
    jobSemaphore->Release();
    if (skipDrain == 0) {
        for (;;) {
            bool anyRunning;
            {
                MutexLock guard(lock);
                anyRunning = !running.Empty();
            }
            if (!thread.IsRunning() && !anyRunning)
                break;
            // DoNotStartThread keeps jobs that are still queued from restarting the thread that is
            // being stopped. It also forces activation, which releases a thread waiting on
            // activationEvent; otherwise the wait for its exit would not end.
            RunStep(DoNotStartThread, AsyncOperation::UnboundedBudget);
            SleepSeconds(FlushInterval);
        }
    }
    thread.WaitForExit(false);
    // Cancelled jobs leave their counts in the semaphore. A new one starts without them, so a
    // restarted thread is not woken for jobs that no longer exist.
    DeleteLabelled(jobSemaphore, Label68);
    jobSemaphore = NewLabelled<Semaphore>(Label68);

    DynamicArray<AsyncOperation*> cancelled(Label68);
    {
        MutexLock guard(lock);
        cancelled = std::move(queued);
        queued = DynamicArray<AsyncOperation*>(Label68);
    }
    // Hooks and releases run outside the lock: a clean-up may queue again.
    for (AsyncOperation* job : cancelled) {
        job->CancelCompletion();
        job->Release();
    }
    cancelled.ClearAndFree();
    scriptDomain = nullptr;
    thread.quitRequested.store(0);
}

// ---- The instance -------------------------------------------------------------------------------

BackgroundJobWorker& GetBackgroundJobWorker()
{
    // The acquire load pairs with the release store below, so a thread that sees the pointer also
    // sees the constructed worker. The second load can be relaxed because the lock already orders
    // it.
    if (BackgroundJobWorker* worker = instance.load(std::memory_order_acquire))
        return *worker;
    MutexLock hold(InstanceLock());
    BackgroundJobWorker* worker = instance.load(std::memory_order_relaxed);
    if (worker == nullptr) {
        worker = NewLabelled<BackgroundJobWorker>(Label68);
        instance.store(worker, std::memory_order_release);
    }
    return *worker;
}

BackgroundJobWorker* FindBackgroundJobWorker() { return instance.load(std::memory_order_acquire); }

void StopBackgroundJobWorker()
{
    if (BackgroundJobWorker* worker = instance.load(std::memory_order_acquire))
        worker->Stop();
}

void DestroyBackgroundJobWorker()
{
    BackgroundJobWorker* worker = nullptr;
    {
        MutexLock hold(InstanceLock());
        // Withdrawn under the lock but destroyed outside it: the destructor runs Stop, and a hook
        // that calls GetBackgroundJobWorker there needs the same lock.
        worker = instance.exchange(nullptr, std::memory_order_acq_rel);
    }
    DeleteLabelled(worker, Label68);
}
