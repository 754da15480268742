/*
 * Spreads batches of realtime GI work items over a fixed number of threads, one item per thread.
 * RunBatch hands each worker its item, releases its go semaphore and then blocks on the done
 * semaphores, while WorkerProcedure loops through waiting, running and reporting. RunItem is the
 * step loop shared by the workers and the inline path. Start begins with Stop, so it also restarts
 * a running pool, and Stop ends the threads before it frees anything they use.
 */
#include "render/lighting/realtime/gi_worker_pool.h"

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/threads/thread_identity.h"

GIWorkerPool* GIWorkerPool::Create(int32_t threadCount)
{
    void* storage = MemAlloc(sizeof(GIWorkerPool), alignof(GIWorkerPool), MemoryLabel::Label79, 0);
    // Built in place because the private constructor can only be reached from a member. A count of
    // zero or less becomes 1, so -3 still gives one worker.
    return new (storage) GIWorkerPool(threadCount > 0 ? threadCount : 1);
}

void GIWorkerPool::Destroy(GIWorkerPool* pool) { DeleteLabelled(pool, MemoryLabel::Label79); }

GIWorkerPool::~GIWorkerPool()
{
    // Has to come before the arrays are freed, since Stop finds the threads and semaphores through
    // them.
    Stop();
    threads.ClearAndFree();
    workers.ClearAndFree();
}

void GIWorkerPool::Recreate(Semaphore*& semaphore)
{
    // The new semaphore starts at count 0, which drops any release still stored in the old one.
    // The pointer is taken by reference so that the worker's own field is replaced.
    DeleteLabelled(semaphore, MemoryLabel::Label79);
    semaphore = NewLabelled<Semaphore>(MemoryLabel::Label79);
}

void GIWorkerPool::Start()
{
    Stop();
    threads.ResizeZeroFilled(uint32_t(threadCount), MemoryLabel::Label68);
    workers.ResizeZeroFilled(uint32_t(threadCount), MemoryLabel::Label68);
    for (int32_t i = 0; i < threadCount; ++i) {
        threads[uint32_t(i)] = NewLabelled<Thread>(MemoryLabel::Label79);
        GIWorker* worker = NewLabelled<GIWorker>(MemoryLabel::Label79);
        worker->go = NewLabelled<Semaphore>(MemoryLabel::Label79);
        worker->done = NewLabelled<Semaphore>(MemoryLabel::Label79);
        workers[uint32_t(i)] = worker;
    }
    LogInfo("Realtime lighting workers: %d threads", threadCount);
    for (int32_t i = 0; i < threadCount; ++i) {
        GIWorker* worker = workers[uint32_t(i)];
        // The worker is filled in completely before Run, because WorkerProcedure reads its thread
        // pointer at once.
        worker->item = nullptr;
        worker->thread = threads[uint32_t(i)];
        Recreate(worker->go);
        worker->thread->name = WorkerThreadName;
        worker->thread->Run(&WorkerProcedure, worker, 0, 0);
    }
}

void GIWorkerPool::Stop()
{
    for (uint32_t i = 0; i < threads.Size(); ++i) {
        Thread* thread = threads[i];
        if (thread == nullptr)
            continue;
        // The quit request must precede the release. A worker woken without it would find no item,
        // go back to waiting on a fresh go semaphore, and WaitForExit would block for good.
        thread->RequestQuit();
        workers[i]->go->Release();
        thread->WaitForExit(false);
    }
    // Deletion waits until the loop above has seen all threads exit. The entries become null but
    // the arrays keep their size, so a second Stop skips them.
    for (uint32_t i = 0; i < threads.Size(); ++i) {
        DeleteLabelled(threads[i], MemoryLabel::Label79);
        threads[i] = nullptr;
    }
    for (uint32_t i = 0; i < workers.Size(); ++i) {
        GIWorker* worker = workers[i];
        if (worker == nullptr)
            continue;
        DeleteLabelled(worker->go, MemoryLabel::Label79);
        DeleteLabelled(worker->done, MemoryLabel::Label79);
        DeleteLabelled(worker, MemoryLabel::Label79);
        workers[i] = nullptr;
    }
}

bool GIWorkerPool::RunItem(GIWorkItem& item)
{
    // The step call returns true while work is left. Cancellation is looked at only between steps,
    // so an item runs at least one step, and one whose last step finishes counts as complete even
    // if a stop was just requested.
    while (GIRunWorkStep(item.context, item.argument)) {
        if (item.cancel != nullptr && item.cancel->ShouldStop())
            return false;
    }
    return true;
}

void* GIWorkerPool::WorkerProcedure(void* argument)
{
    auto* worker = static_cast<GIWorker*>(argument);
    Thread* thread = worker->thread;
    thread->SetPriority(WorkerPriority);
    LogInfo("Realtime lighting worker thread %u runs at priority %d", GetCurrentThreadIdentity(), WorkerPriority);
    while (!thread->IsQuitRequested()) {
        WaitForEventAlertable(*worker->go);
        // Checked again after the wait because Stop wakes the worker through the same semaphore as
        // a batch does.
        if (thread->IsQuitRequested())
            break;
        if (worker->item != nullptr)
            RunItem(*worker->item);
        // Cleared so that a wake-up without a new item runs nothing.
        worker->item = nullptr;
        // Re-created before done is released: the main thread releases go only after done.
        Recreate(worker->go);
        worker->done->Release();
    }
    return nullptr;
}

void GIWorkerPool::RunBatch(GIWorkItem* items)
{
    // The caller supplies one item per thread: with 4 threads, items[0] to items[3] are read and
    // worker i gets items[i]. The second bound makes this do nothing before the first Start, when
    // the array is empty.
    for (int32_t i = 0; i < GetThreadCount() && uint32_t(i) < workers.Size(); ++i) {
        GIWorker* worker = workers[uint32_t(i)];
        worker->item = &items[i];
        // Re-created before go is released: the worker releases done only after go.
        Recreate(worker->done);
        worker->go->Release();
    }
    // Waiting in index order is enough: a worker that finishes early leaves its release counted in
    // its done semaphore until its turn comes.
    for (int32_t i = 0; i < GetThreadCount() && uint32_t(i) < workers.Size(); ++i)
        WaitForEventAlertable(*workers[uint32_t(i)]->done);
}

// Runs on the calling thread and uses no pool state, so it needs no started threads.
bool GIWorkerPool::RunWorkItemInline(GIWorkItem& item) { return RunItem(item); }
