#pragma once
// AsyncOperation: the reference-counted base of every background operation (scene loads and
// unloads, resource loads, unused-object unloads, file releases). One operation carries one
// job through two threads: the background-job worker thread calls Execute, the main thread
// calls IntegrateStep within a per-frame budget until it answers finished, then Activate,
// ReportTimings and the completion hook (runtime/background_job_worker.h).
//
// State: 0 queued, 1 executed on the worker thread, 2 done. The worker thread stores 1 after
// Execute with sequential consistency, so the main thread sees every result of Execute once it
// sees state 1; the main thread acts on a running operation only after that.
//
// Ownership: an operation is made with one reference (its creator's) by Create; queueing it
// on the worker adds one, which the worker drops once the operation is done. The last Release
// destroys it with the label it was made under.

#include <atomic>
#include <cstdint>
#include <utility>

#include "core/containers/callback_array.h"
#include "core/containers/core_string.h"
#include "core/memory/labelled_new.h"
#include "core/memory/memory_label.h"

class NativeObject;

enum class AsyncOperationState : int32_t {
    Queued = 0,
    Executed = 1,
    Done = 2,
};

class AsyncOperation {
public:
    // Operations are allocated under this label.
    static constexpr MemoryLabel OperationLabel = Label37;
    // The budget of a flush or a stop: unbounded, in milliseconds.
    static constexpr int32_t UnboundedBudget = 0x7FFFFFFF;

    // The completion hook: the object callback gets the object of objectInstanceId (when it
    // still exists) and the user data; the clean-up gets the user data.
    using ObjectCallback = void (*)(NativeObject* object, void* userData);
    using CleanupCallback = void (*)(void* userData);
    // Listeners of the timing list: worker, activation, main-thread and total milliseconds,
    // then the operation's text (valid for the call).
    using TimingListenerList =
        CallbackList<void(float workerMs, float activationMs, float mainThreadMs, float totalMs, const char* text)>;

    template <class T, class... Args>
    static T* Create(Args&&... args)
    {
        return NewLabelled<T>(OperationLabel, std::forward<Args>(args)...);
    }

    AsyncOperation() = default;
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;
    virtual ~AsyncOperation() = default;

    // ---- Virtual operations, in slot order --------------------------------------------------
    // Larger runs first.
    virtual int32_t GetPriority() const { return 0; }
    virtual bool AllowsActivation() const { return true; }
    // Drops one reference; the last destroys the operation.
    virtual void Release();
    // Default: raises the timing list with the four values and Describe's text.
    virtual void ReportTimings(float workerMs, float activationMs, float mainThreadMs, float totalMs);
    // Worker thread.
    virtual void Execute() {}
    // Main thread; true when the main-thread part is finished.
    virtual bool IntegrateStep(int32_t budgetMs)
    {
        (void)budgetMs;
        return true;
    }
    // Main thread, once IntegrateStep finished and activation is allowed or forced.
    virtual void Activate() {}
    // True makes the worker's next per-frame step run every job to completion.
    virtual bool RequiresFlush() const { return false; }
    // False: the worker thread waits for this operation's activation before its next job.
    virtual bool WorkerMayContinue() const { return true; }
    virtual CoreString Describe() const { return CoreString("AsyncOperation"); }
    // What scripts may change of a running operation; kinds without a priority or an
    // activation switch keep nothing.
    virtual void SetPriority(int32_t priority) { (void)priority; }
    virtual void SetAllowActivation(bool value) { (void)value; }

    // ---- Plain operations -----------------------------------------------------------------
    void AddReference() { referenceCount.fetch_add(1); }
    int32_t ReferenceCount() const { return referenceCount.load(); }

    AsyncOperationState GetState() const { return static_cast<AsyncOperationState>(state.load()); }
    void SetState(AsyncOperationState value) { state.store(static_cast<int32_t>(value)); }
    bool IsDone() const { return GetState() == AsyncOperationState::Done; }
    float GetProgress() const { return progress.load(); }
    void SetProgress(float value) { progress.store(value); }
    // Progress 1, state 1, then state 2: an operation that had nothing to do.
    void CompleteImmediately();

    void SetCompletion(ObjectCallback objectCallback, CleanupCallback cleanupCallback, void* userData,
                       int32_t objectInstanceId);
    // An object callback is set and has not run yet (one waiter at a time).
    bool HasCompletion() const { return objectCallback != nullptr; }
    // With an object callback set: the callback on the object when it still exists, then the
    // clean-up; the object callback is cleared either way.
    void InvokeCompletion();
    // With an object callback set: only the clean-up; the object callback is cleared.
    void CancelCompletion();

    static TimingListenerList& TimingListeners();

    // Performance-counter ticks: the start of Execute, the main-thread integration so far and
    // the duration of Execute.
    int64_t workerStartTicks = 0;
    int64_t mainThreadTicks = 0;
    int64_t workerThreadTicks = 0;

protected:
    // Written by the thread that runs the operation's current part, read by any.
    std::atomic<float> progress{0.0f};

private:
    std::atomic<int32_t> referenceCount{1};
    ObjectCallback objectCallback = nullptr;
    CleanupCallback cleanupCallback = nullptr;
    void* completionUserData = nullptr;
    int32_t completionObjectId = 0;
    std::atomic<int32_t> state{static_cast<int32_t>(AsyncOperationState::Queued)};
};
