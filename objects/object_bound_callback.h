#pragma once
// ObjectBoundCallback: a call back to an object that background work makes only if the
// object still exists when the work completes. The target is held by instance id, so a
// destroyed target is simply not found. The clean-up runs exactly once, whether the callback
// ran, found no target or was cancelled. Main thread.

#include <cstdint>

class NativeObject;

struct ObjectBoundCallback {
    void (*callback)(NativeObject* object, void* userData) = nullptr;
    void (*cleanup)(void* userData) = nullptr;
    void* userData = nullptr;
    int32_t targetId = 0;

    void Init(void (*callbackFunction)(NativeObject*, void*), NativeObject* target, void* data,
              void (*cleanupFunction)(void*));
    // Calls back when the target lives, then cleans up; nothing once run or cancelled.
    void Run();
    // Cleans up without calling back; nothing once run or cancelled.
    void Cancel();
};
