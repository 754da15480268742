#pragma once
// DeferredResultRegistry: hands one platform-supplied result (two texts and an integer)
// to script and native listeners, at once when a fresh result is at hand, later otherwise.
//
// The platform layer stores the result (StoreResult); until then, and once the result is
// older than MaxResultAgeSeconds, listeners wait in their lists and the status is 1. The
// next listener added while a fresh result exists dispatches every waiting listener of
// its kind once, in order, and empties that list. The native list is changed and
// dispatched under the registry's mutex (recursive: a listener may add another); the
// script list and the result fields belong to the main thread. The registry does not
// own its native listeners.

#include <cstdint>
#include <list>

#include "core/base/mutex.h"
#include "core/containers/core_string.h"
#include "core/containers/lazy_global.h"
#include "core/services/service_slots.h"

class DeferredResultListener {
public:
    virtual void OnResult(const char* firstText, int32_t value, const char* secondText) = 0;

protected:
    ~DeferredResultListener() = default;
};

class DeferredResultRegistry {
public:
    static constexpr float MaxResultAgeSeconds = 300.0f;

    // Seconds of the registry's clock (monotonic, from the first call in the process).
    static float ClockSeconds();

    // Pins the script delegate (text, integer, text) and queues it. Answers 1 when the
    // result was fresh and no listener had waited before, 0 otherwise; 0 without a
    // script runtime (the delegate is not kept then).
    int32_t AddScriptListener(void* scriptDelegate);
    // Queues the listener; answers as AddScriptListener.
    int32_t AddNativeListener(DeferredResultListener* listener);

    // The platform layer's store of a fresh result; timeStamp is in ClockSeconds.
    void StoreResult(const char* first, int32_t integer, const char* second, float timeStamp);

    CoreString firstText;
    int32_t value = 0;
    CoreString secondText;
    float timeStamp = 0.0f;
    uint8_t resultValid = 0;
    int32_t status = 0;  // 1 once a listener had to wait
    std::list<ScriptGCHandle, StlAllocator<ScriptGCHandle, LabelCoreRecords>> scriptListeners;
    std::list<DeferredResultListener*, StlAllocator<DeferredResultListener*, LabelCoreRecords>> nativeListeners;
    Mutex mutex;

private:
    // Steps shared by both kinds of listener: expire an old result, then dispatch or wait.
    int32_t DispatchOrWait(void (DeferredResultRegistry::*dispatch)());
    void DispatchScriptListeners();
    void DispatchNativeListeners();
};

// The registry's holder (label 5); the platform layer creates the registry.
LazyGlobal<DeferredResultRegistry>& DeferredResultRegistryHolder();
// The registry, or null while it is not created (this call creates nothing).
DeferredResultRegistry* GetDeferredResultRegistry();
