#pragma once
// The main job queue with the number of workers a benchmark run asks for: 0 leaves no queue, so
// that the code under test runs its jobs on the main thread alone (the usual baseline), any
// other count makes the queue again when it has another worker count.

#include "core/threads/job_queue.h"

inline void UseMainJobQueueWorkers(int workers, const char* threadName)
{
    if (workers == 0 && JobQueue::Get() != nullptr)
        DestroyMainJobQueue();
    if (workers != 0 && JobQueue::GetWorkerCount() != workers) {
        if (JobQueue::Get() != nullptr)
            DestroyMainJobQueue();
        JobQueue::CreateMain(threadName, workers);
    }
}
