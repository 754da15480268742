/*
 * Holds the target by instance id and looks it up only when Run is called, with a non-null
 * callback marking the call as still pending.
 */
#include "objects/object_bound_callback.h"

#include "objects/native_object.h"
#include "objects/object_ref.h"

void ObjectBoundCallback::Init(void (*callbackFunction)(NativeObject*, void*), NativeObject* target, void* data,
                               void (*cleanupFunction)(void*))
{
    callback = callbackFunction;
    cleanup = cleanupFunction;
    userData = data;
    targetId = NativeObject::InstanceIdOrZero(target);
}

void ObjectBoundCallback::Run()
{
    if (callback == nullptr)
        return;
    if (NativeObject* target = ObjectRef::Dereference(targetId))
        callback(target, userData);
    if (cleanup != nullptr)
        cleanup(userData);
    // Cleared last, so a second Run or a later Cancel returns early without repeating the
    // clean-up.
    callback = nullptr;
}

void ObjectBoundCallback::Cancel()
{
    if (callback == nullptr)
        return;
    if (cleanup != nullptr)
        cleanup(userData);
    callback = nullptr;
}
