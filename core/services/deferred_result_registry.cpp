/*
 * Keeps the latest platform result and passes it to listeners. Storing a result calls nobody:
 * adding a listener queues it, then either runs the whole queue of its kind or leaves it waiting.
 * Script and native listeners share the expiry test and the status, but each kind has its own
 * queue.
 */
#include "core/services/deferred_result_registry.h"

#include <chrono>

namespace {
constinit LazyGlobal<DeferredResultRegistry> registryHolder{nullptr, LabelCoreRecords, 16};
}  // namespace

LazyGlobal<DeferredResultRegistry>& DeferredResultRegistryHolder() { return registryHolder; }
DeferredResultRegistry* GetDeferredResultRegistry() { return registryHolder.object; }

float DeferredResultRegistry::ClockSeconds()
{
    // Seconds since the first call keep the 32-bit float stamps precise for days.
    static const std::chrono::steady_clock::time_point epoch = std::chrono::steady_clock::now();
    return std::chrono::duration<float>(std::chrono::steady_clock::now() - epoch).count();
}

void DeferredResultRegistry::StoreResult(const char* first, int32_t integer, const char* second, float stamp)
{
    MutexLock lock(mutex);
    firstText = first != nullptr ? first : "";
    value = integer;
    secondText = second != nullptr ? second : "";
    timeStamp = stamp;
    resultValid = 1;
}

int32_t DeferredResultRegistry::AddScriptListener(void* scriptDelegate)
{
    const ScriptBridgeSlots& bridge = GetScriptBridgeSlots();
    if (bridge.NewPinnedHandle == nullptr)
        return 0;
    // The pinned handle keeps the delegate reachable while it waits; the dispatch frees it.
    scriptListeners.push_back(bridge.NewPinnedHandle(scriptDelegate));
    return DispatchOrWait(&DeferredResultRegistry::DispatchScriptListeners);
}

int32_t DeferredResultRegistry::AddNativeListener(DeferredResultListener* listener)
{
    // Held through the dispatch, which locks again, so the mutex must be recursive.
    MutexLock lock(mutex);
    nativeListeners.push_back(listener);
    return DispatchOrWait(&DeferredResultRegistry::DispatchNativeListeners);
}

int32_t DeferredResultRegistry::DispatchOrWait(void (DeferredResultRegistry::*dispatch)())
{
    // The age must exceed the limit: a result stamped 100 still serves at 400 and expires at
    // 400.5. Expiry clears only the flag; the texts stay until the next store.
    if (resultValid && ClockSeconds() - timeStamp > MaxResultAgeSeconds)
        resultValid = 0;
    if (resultValid) {
        (this->*dispatch)();
        // Nothing here sets status back from 1, so after one wait of either kind later additions
        // answer 0 even though their listeners were called.
        return status != 1 ? 1 : 0;
    }
    status = 1;
    return 0;
}

void DeferredResultRegistry::DispatchScriptListeners()
{
    const ScriptBridgeSlots& bridge = GetScriptBridgeSlots();
    // Taken out first: a delegate that adds a listener starts a list of its own.
    auto pending = std::move(scriptListeners);
    // A moved-from list is only promised to be valid, so clearing makes it surely empty.
    scriptListeners.clear();
    for (const ScriptGCHandle handle : pending) {
        void* target = bridge.HandleTarget != nullptr ? bridge.HandleTarget(handle) : nullptr;
        if (target != nullptr && bridge.InvokeTextIntTextDelegate != nullptr) {
            void* exception = bridge.InvokeTextIntTextDelegate(target, firstText.c_str(), value, secondText.c_str());
            if (exception != nullptr && bridge.LogException != nullptr)
                bridge.LogException(exception, 0);
        }
        // The handle is freed even when its target is gone or the call raised an exception, as it
        // is no longer in any list.
        if (bridge.FreeHandle != nullptr)
            bridge.FreeHandle(handle);
    }
}

void DeferredResultRegistry::DispatchNativeListeners()
{
    MutexLock lock(mutex);
    // Taken out first: a listener that adds a listener is dispatched by that call, and
    // this walk never sees the list change under it.
    auto pending = std::move(nativeListeners);
    nativeListeners.clear();
    for (DeferredResultListener* listener : pending)
        listener->OnResult(firstText.c_str(), value, secondText.c_str());
}
