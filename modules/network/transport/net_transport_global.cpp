// The global transport instance of the script bindings, its frame hook and the script method
// the hook calls each frame.

#include "core/memory/labelled_new.h"
#include "core/services/module_interface_slots.h"
#include "modules/network/transport/net_transport.h"
#include "runtime/frame_hook_table.h"
#include "scripting/script_class_cache.h"
#include "scripting/script_core.h"
#include "scripting/script_exception.h"
#include "scripting/script_invocation.h"

namespace {

// The script side's per-frame entry: a static method without arguments.
constexpr const char* FrameMethodNameSpace = "Engine.Networking";
constexpr const char* FrameMethodClassName = "NetworkTransport";
constexpr const char* FrameMethodName = "FrameUpdate";
constexpr const char* HookFiller = "network transport";

NetTransport* globalInstance = nullptr;
ScriptMethodHandle frameMethod;

// Init registers this together with DropFrameMethod: one fills the cached handle, the other
// empties it, and TransportFrameHook skips the script call while it is empty.
void BuildFrameMethod()
{
    frameMethod = ScriptCore::TryFindMethod(ScriptCore::CoreAssemblyName, FrameMethodNameSpace, FrameMethodClassName,
                                            FrameMethodName);
}

void DropFrameMethod()
{
    frameMethod = ScriptMethodHandle{};
}

// In reactor mode 2 the worker round comes before the script call, so the script method runs after
// that frame's network work.
void TransportFrameHook()
{
    if (globalInstance == nullptr)
        return;
    // Reactor mode 2 has no worker thread: the frame drives one worker round.
    if (globalInstance->Worker().ReactorMode() == 2)
        globalInstance->Worker().Tick();
    if (frameMethod.IsEmpty())
        return;
    ScriptInvocation invocation(frameMethod);
    ScriptObjectPtr exception = nullptr;
    invocation.Invoke(&exception);
}

}  // namespace

// Only the first call has an effect: while an instance exists, a later config is ignored. A null
// config stands for a default NetGlobalConfig.
void NetTransport::Init(const NetGlobalConfig* config)
{
    if (globalInstance != nullptr)
        return;
    globalInstance = NewLabelled<NetTransport>(Label80, config != nullptr ? *config : NetGlobalConfig{});
    FrameHookTable::Get().FillHook(FrameHookSlot::NetworkTransport, &TransportFrameHook, HookFiller);
    ScriptClassCache::Register(&BuildFrameMethod, &DropFrameMethod);
    SetNetworkTransportHost(globalInstance);
}

// Takes back what Init registered before the instance is deleted, so that neither the frame hook
// nor the script cache calls into it afterwards. Without an instance it returns at once.
void NetTransport::Shutdown()
{
    if (globalInstance == nullptr)
        return;
    FrameHookTable::Get().ClearHooksOf(HookFiller);
    ScriptClassCache::BuildList().Unregister(&BuildFrameMethod);
    ScriptClassCache::DropList().Unregister(&DropFrameMethod);
    DropFrameMethod();
    SetNetworkTransportHost(nullptr);
    // The global pointer is cleared before the delete, so IsStarted already answers false while
    // the destructor runs.
    NetTransport* instance = globalInstance;
    globalInstance = nullptr;
    DeleteLabelled(instance, Label80);
}

// Needs Init to have run; otherwise it raises a script null reference error.
NetTransport& NetTransport::Get()
{
    if (globalInstance == nullptr)
        ScriptException::ThrowNullReference("The network transport is not initialised");
    return *globalInstance;
}

// Unlike Get, this may be asked before Init and after Shutdown, and then answers false.
bool NetTransport::IsStarted()
{
    return globalInstance != nullptr && globalInstance->started;
}
