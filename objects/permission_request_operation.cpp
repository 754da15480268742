/*
 * A reference-counted operation that runs its callbacks once, when Complete is first called on a
 * pending request. One created as CompletedAtOnce starts done, so Complete never calls back for
 * it.
 */
#include "objects/permission_request_operation.h"

#include <new>

#include "core/memory/memory_label.h"
#include "core/memory/memory_manager.h"

PermissionRequestOperation::PermissionRequestOperation(Kind kind)
    : kind(kind), done(kind == Kind::CompletedAtOnce ? 1 : 0)
{
}

PermissionRequestOperation* PermissionRequestOperation::Create(Kind kind)
{
    // Made here, not through NewLabelled: only the count's last release may destroy it.
    void* storage = MemAlloc(sizeof(PermissionRequestOperation), alignof(PermissionRequestOperation), LabelNewDelete, 0);
    if (storage == nullptr)
        return nullptr;
    return new (storage) PermissionRequestOperation(kind);
}

void PermissionRequestOperation::Release()
{
    // fetch_sub returns the count before the decrement, so 1 marks the last holder. The
    // acquire-release order makes the other holders' earlier writes visible before the destructor
    // runs.
    if (references.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    this->~PermissionRequestOperation();
    MemFree(this, LabelNewDelete);
}

void PermissionRequestOperation::SetScriptCallback(ScriptCallback callback, int32_t targetInstanceId, void* data)
{
    scriptCallback = callback;
    target.instanceId = targetInstanceId;
    scriptData = data;
}

void PermissionRequestOperation::SetNativeCallback(NativeCallback callback, void* userData)
{
    nativeCallback = callback;
    nativeUserData = userData;
}

void PermissionRequestOperation::Complete()
{
    if (done != 0)
        return;
    // Set before the callbacks, so a callback that calls Complete again returns at once.
    done = 1;
    // The target is looked up only now, by id, so one destroyed in the meantime is not reached
    // through a stale pointer.
    if (scriptCallback != nullptr)
        scriptCallback(target.Dereference(), scriptData);
    if (nativeCallback != nullptr)
        nativeCallback(*this, nativeUserData);
}
