/*
 * Passes SDK messages to the log and SDK tasks to the main job queue. Each accessor builds its
 * single instance on the first call and returns that same object afterwards, so the dispatcher's
 * fence is shared by its users.
 */
#include "modules/physics3d/physics_sdk_callbacks.h"

#include "core/log/report.h"
#include "core/threads/job_queue.h"

void PhysicsErrorReceiver::ReportError(int32_t code, const char* message, const char* file, int32_t line)
{
    if (code == PhysicsSdk::ErrorDebugWarning || code == PhysicsSdk::ErrorPerfWarning)
        return;
    if (code == PhysicsSdk::ErrorDebugInfo)
        Report(message, 0, nullptr, 0, ReportMode::Log, 0, 0, 0);
    Report(message, 0, file, line, ReportMode::Error, 0, 0, 0);
}

namespace {

void RunTask(void* userData)
{
    PhysicsSdk::Task* task = static_cast<PhysicsSdk::Task*>(userData);
    task->Run();
    // Release follows Run, and the task is not touched after it.
    task->Release();
}

}  // namespace

void PhysicsTaskDispatcher::Submit(PhysicsSdk::Task& task)
{
    JobQueue* queue = JobQueue::Get();
    if (queue == nullptr) {
        // Run inline, the task is finished before Submit returns; lastJob stays as it was, so
        // WaitForLastJob has nothing to wait for on its account.
        RunTask(&task);
        return;
    }
    queue->ScheduleJobWithoutDependency(lastJob, &RunTask, &task, 0);
}

int32_t PhysicsTaskDispatcher::WorkerCount() const
{
    return JobQueue::GetWorkerCount();
}

void PhysicsTaskDispatcher::WaitForLastJob()
{
    lastJob.Sync();
}

PhysicsErrorReceiver& GetPhysicsErrorReceiver()
{
    static PhysicsErrorReceiver receiver;
    return receiver;
}

PhysicsTaskDispatcher& GetPhysicsTaskDispatcher()
{
    static PhysicsTaskDispatcher dispatcher;
    return dispatcher;
}

SimulationCompletionTask& GetSimulationCompletionTask()
{
    static SimulationCompletionTask task;
    return task;
}
