#pragma once
// What the module hands to the SDK layer: the error receiver, the task dispatcher over the
// main job queue and the step's completion task.

#include <atomic>
#include <cstdint>

#include "core/threads/job_fence.h"
#include "platform/physics3d/physics_sdk.h"

class PhysicsErrorReceiver final : public PhysicsSdk::ErrorReceiver {
public:
    // Classes 2 and 128 are dropped; class 1 is logged as a plain line before it is reported.
    void ReportError(int32_t code, const char* message, const char* file, int32_t line) override;
};

// A submitted task becomes one job on the main job queue; without a main queue it runs at
// once on the calling thread. The fence of the last job is kept so that the waiting main
// thread can block on it when no other job is pending.
class PhysicsTaskDispatcher final : public PhysicsSdk::TaskDispatcher {
public:
    void Submit(PhysicsSdk::Task& task) override;
    int32_t WorkerCount() const override;
    // Waits for the last submitted job, the calling thread running queued jobs meanwhile.
    void WaitForLastJob();

private:
    JobFence lastJob;
};

// Marks the end of a step. The worker that finishes the step releases the flag and the main
// thread acquires it, so everything the step wrote is visible once done reads 1.
class SimulationCompletionTask final : public PhysicsSdk::Task {
public:
    void Prepare() { done.store(0, std::memory_order_relaxed); }
    void Run() override { done.store(1, std::memory_order_release); }
    void Release() override {}
    bool IsDone() const { return done.load(std::memory_order_acquire) != 0; }
    const char* GetName() const { return "Physics3D.SimulationCompletion"; }

private:
    std::atomic<int32_t> done{0};
};

PhysicsErrorReceiver& GetPhysicsErrorReceiver();
PhysicsTaskDispatcher& GetPhysicsTaskDispatcher();
SimulationCompletionTask& GetSimulationCompletionTask();
