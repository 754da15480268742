#include "modules/web/web_module.h"

#include "core/startup/module_callbacks.h"
#include "modules/web/web_request.h"
#include "scripting/script_web_wait_slot.h"

namespace WebModule {

namespace {

void CallWhenDone(void* request, ScriptWebWaitSlot::DoneFunction done, NativeObject* owner, void* userData,
                  ScriptWebWaitSlot::CleanupFunction cleanup)
{
    if (request == nullptr) {
        // The slot's contract: the clean-up runs once whatever happens.
        if (cleanup != nullptr)
            cleanup(userData);
        return;
    }
    WebRequest::CallWhenDone(static_cast<WebRequestBase*>(request), done, owner, userData, cleanup);
}

}  // namespace

void Initialise()
{
    GetScriptWebWaitSlot().CallWhenDone = &CallWhenDone;
}

void Shutdown()
{
    GetScriptWebWaitSlot().CallWhenDone = nullptr;
}

void RegisterStatics()
{
    ModuleCallbacks* callbacks = ModuleCallbacks::Get();
    if (callbacks == nullptr)
        return;
    callbacks->Register<ModuleList::ModuleInitialise>(&Initialise);
    callbacks->Register<ModuleList::ModuleShutdown>(&Shutdown);
}

}  // namespace WebModule
