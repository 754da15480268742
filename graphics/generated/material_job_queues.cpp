/*
 * Carries commands between the main thread and its producers without making the main thread sleep
 * on the queue flag. PostToManager fills the front buffer, HandOverFront swaps it to the back and
 * ThreadProc runs it; the other way, producers append under the flag and RunMainQueueIfFree runs
 * the result. The main thread must keep stepping, since sleeping producers and read-back
 * requesters are woken only from there.
 */
#include "graphics/generated/material_job_queues.h"

#include <utility>

#include "core/threads/sleep.h"

MaterialJobQueues::MaterialJobQueues(const MaterialJobQueueHandlers& handlers) : handlers(handlers)
{
    thread.name = ThreadName;
}

MaterialJobQueues::~MaterialJobQueues() { Stop(); }

bool MaterialJobQueues::Start(int32_t priority)
{
    thread.SetPriority(priority);
    thread.Run(&MaterialJobQueues::ThreadProc, this, 0, 0);
    return thread.IsRunning();
}

void MaterialJobQueues::Stop()
{
    // Also the path of a second call, such as the destructor's after an explicit Stop.
    if (!thread.IsRunning()) {
        thread.WaitForExit(false);
        return;
    }
    // The quit request comes before the release, so the woken thread sees it instead of going back
    // to sleep.
    thread.RequestQuit();
    work.Release();
    // The manager thread may be waiting for the main queue or a read-back right now; only the
    // main thread lets it go on, so keep doing that until it has left.
    while (thread.IsRunning()) {
        if (TryLockMainQueue()) {
            UnlockMainQueue();
            WakeMainQueueWaiters();
        }
        ServeReadback();
        SleepSeconds(0.001);
    }
    thread.WaitForExit(false);
}

void MaterialJobQueues::DrainUnrun(MaterialJobCommandRunner visit, void* userData)
{
    for (MaterialJobCommandBuffer* buffer : {&front, &back, &mainQueue}) {
        for (const MaterialJobCommand& command : *buffer) {
            visit(userData, command);
            queued.fetch_sub(1);
        }
        buffer->ClearAndFree();
    }
    frontIndex.clear();
}

void* MaterialJobQueues::ThreadProc(void* userData)
{
    auto& queues = *static_cast<MaterialJobQueues*>(userData);
    while (!queues.thread.IsQuitRequested()) {
        WaitForEventAlertable(queues.work);
        // A buffer handed over just before the quit stays unrun here and is left for DrainUnrun.
        if (queues.thread.IsQuitRequested())
            break;
        RunMaterialJobCommands(queues.back, queues.handlers.runOnManagerThread, queues.handlers.userData,
                               queues.queued);
        // Cleared only after the run: from here on HandOverFront may swap the buffer away.
        queues.backBusy.exchange(0);
    }
    return nullptr;
}

// ==== Main thread ====

void MaterialJobQueues::PostToManager(const MaterialJobCommand& command)
{
    queued.fetch_add(1);
    // Size is read before the push, so it is the new command's position; emplace keeps an existing
    // entry, so duplicates still find the first one.
    frontIndex.emplace(FrontKey{command.kind, command.words[0]}, front.Size());
    front.PushBack(command);
}

MaterialJobCommand* MaterialJobQueues::FindQueuedForManager(int32_t kind, uintptr_t firstWord)
{
    const auto found = frontIndex.find(FrontKey{kind, firstWord});
    return found != frontIndex.end() ? &front[found->second] : nullptr;
}

bool MaterialJobQueues::RunMainQueueIfFree()
{
    if (!TryLockMainQueue())
        return false;
    // The flag stays taken during the run, so a handler that called PostToMain here would wait for
    // a wake only this thread can send.
    RunMaterialJobCommands(mainQueue, handlers.runOnMainThread, handlers.userData, queued);
    UnlockMainQueue();
    WakeMainQueueWaiters();
    return true;
}

bool MaterialJobQueues::HandOverFront()
{
    if (front.Empty())
        return false;
    int32_t idle = 0;
    if (!backBusy.compare_exchange_strong(idle, 1))
        return false;
    // The stored positions belong to the buffer that is leaving and would point at wrong commands
    // in the next one.
    frontIndex.clear();
    MaterialJobCommandBuffer handed(std::move(front));
    front = std::move(back);
    back = std::move(handed);
    work.Release();
    return true;
}

void MaterialJobQueues::ServeReadback()
{
    int32_t pending = 1;
    // Taking the flag from 1 to 0 claims the request, so one request is answered once.
    if (!readbackPending.compare_exchange_strong(pending, 0))
        return;
    if (handlers.serveReadback != nullptr)
        handlers.serveReadback(handlers.userData, readback);
    readbackAnswered.Release();
}

// ==== Manager and generator threads ====

bool MaterialJobQueues::TryLockMainQueue()
{
    int32_t unlocked = 0;
    return mainQueueLock.compare_exchange_strong(unlocked, 1);
}

void MaterialJobQueues::WakeMainQueueWaiters()
{
    // Taking the whole count at once leaves producers that register later to the next wake.
    for (int32_t waiters = mainQueueWaiters.exchange(0); waiters > 0; --waiters)
        mainQueueFree.Release();
}

void MaterialJobQueues::LockMainQueue()
{
    while (!TryLockMainQueue()) {
        // Counted before sleeping: a wake the main thread sends in between stays in the
        // semaphore, so the retry comes at the latest after its next step.
        mainQueueWaiters.fetch_add(1);
        WaitForEventAlertable(mainQueueFree);
    }
}

void MaterialJobQueues::AppendToMainQueue(const MaterialJobCommand& command)
{
    queued.fetch_add(1);
    mainQueue.PushBack(command);
}

void MaterialJobQueues::PostToMain(const MaterialJobCommand& command)
{
    LockMainQueue();
    AppendToMainQueue(command);
    UnlockMainQueue();
}

void MaterialJobQueues::RequestReadback(const MaterialJobReadback& request)
{
    std::lock_guard<std::mutex> oneAtATime(readbackRequesters);
    // The slot is filled before the flag announces it, and the mutex is held through the wait so
    // that no other requester overwrites it.
    readback = request;
    readbackPending.exchange(1);
    WaitForEventAlertable(readbackAnswered);
}
