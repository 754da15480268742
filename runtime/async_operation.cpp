/*
 * Implements an operation's reference drop, timing report and single completion hook. The object
 * callback doubles as the mark that a hook is set: InvokeCompletion and CancelCompletion do
 * nothing without it and clear it before calling out, so a repeated call finds nothing to run.
 */
#include "runtime/async_operation.h"

#include "objects/object_ref.h"

void AsyncOperation::Release()
{
    // fetch_sub returns the count before the drop, so 1 means this was the last reference. An
    // operation created and queued once holds 2: the first Release reads 2, the second reads 1 and
    // deletes.
    if (referenceCount.fetch_sub(1) == 1)
        DeleteLabelled(this, OperationLabel);
}

void AsyncOperation::ReportTimings(float workerMs, float activationMs, float mainThreadMs, float totalMs)
{
    const CoreString text = Describe();
    TimingListeners().Invoke(workerMs, activationMs, mainThreadMs, totalMs, text.c_str());
}

void AsyncOperation::CompleteImmediately()
{
    progress = 1.0f;
    SetState(AsyncOperationState::Executed);
    SetState(AsyncOperationState::Done);
}

void AsyncOperation::SetCompletion(ObjectCallback objectFn, CleanupCallback cleanupFn, void* userData,
                                   int32_t objectInstanceId)
{
    objectCallback = objectFn;
    cleanupCallback = cleanupFn;
    completionUserData = userData;
    completionObjectId = objectInstanceId;
}

void AsyncOperation::InvokeCompletion()
{
    if (objectCallback == nullptr)
        return;
    const ObjectCallback callback = objectCallback;
    // Cleared before the call, so HasCompletion is already false while the callback runs.
    objectCallback = nullptr;
    if (NativeObject* object = ObjectRef::Dereference(completionObjectId))
        callback(object, completionUserData);
    if (cleanupCallback != nullptr)
        cleanupCallback(completionUserData);
}

void AsyncOperation::CancelCompletion()
{
    if (objectCallback == nullptr)
        return;
    objectCallback = nullptr;
    if (cleanupCallback != nullptr)
        cleanupCallback(completionUserData);
}

AsyncOperation::TimingListenerList& AsyncOperation::TimingListeners()
{
    static constinit TimingListenerList listeners{};
    return listeners;
}
