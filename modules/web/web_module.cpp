#include "modules/web/web_module.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "core/base/mutex.h"
#include "core/memory/labelled_new.h"
#include "core/memory/stl_allocator.h"
#include "core/startup/global_callbacks.h"
#include "core/startup/module_callbacks.h"
#include "core/threads/job_queue.h"
#include "modules/web/bindings/script_download_bindings.h"
#include "modules/web/bindings/web_download_bindings.h"
#include "modules/web/bindings/web_request_bindings.h"
#include "modules/web/http_request.h"
#include "modules/web/http_startup.h"
#include "modules/web/script_download_handler.h"
#include "modules/web/web_request.h"
#include "runtime/frame_hook_table.h"
#include "scripting/script_web_wait_slot.h"

namespace WebModule {

namespace {

struct ModuleState {
    bool initialised = false;
    JobQueue* queue = nullptr;
    Mutex liveLock;
    std::vector<HttpRequest*, StlAllocator<HttpRequest*, Label86>> live;
    std::vector<ScriptDownloadHandler*, StlAllocator<ScriptDownloadHandler*, Label86>> pumped;
};

constexpr const char* HookFiller = "WebModule";

ModuleState& State()
{
    static ModuleState state;
    return state;
}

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

// Whether a live request is between the start of its first transfer and its end.
bool AnyRequestRunning()
{
    ModuleState& state = State();
    MutexLock hold(state.liveLock);
    for (HttpRequest* request : state.live)
        if (request->State() == HttpRequest::StateRunning)
            return true;
    return false;
}

// Aborted transfers end at their next callback, but a request that already completed its body
// may be waiting for a main-thread job (a texture's registration, a script's complete-content
// call): those jobs run here, so that the queue's stop does not wait for ever on a job that
// waits for this thread. Bounded, as a job that never ends would keep any stop waiting.
void RunMainJobsWhileRequestsRun()
{
    JobQueue* main = JobQueue::Get();
    if (main == nullptr)
        return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (AnyRequestRunning() && std::chrono::steady_clock::now() < deadline) {
        if (!main->RunOneMainThreadJob())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace

void Initialise()
{
    GetScriptWebWaitSlot().CallWhenDone = &CallWhenDone;
    ModuleState& state = State();
    if (state.initialised)
        return;
    HttpStartup::Acquire();
    GlobalCallbacks::Get().Register<GlobalList::GraphicsAndManagersReady>(&CreateJobQueue);
    FrameHookTable::Get().FillHook(FrameHookSlot::WebRequests, &PumpScriptHandlers, HookFiller);
    state.initialised = true;
}

void Shutdown()
{
    GetScriptWebWaitSlot().CallWhenDone = nullptr;
    ModuleState& state = State();
    if (!state.initialised)
        return;
    {
        MutexLock hold(state.liveLock);
        for (HttpRequest* request : state.live)
            if (request->State() == HttpRequest::StateRunning)
                request->Transport().Abort();
    }
    // No frame pumps the script handlers any more: a producer waiting for ring space would
    // keep its job, and the queue's stop below, waiting for ever.
    for (ScriptDownloadHandler* handler : state.pumped)
        handler->Failure();
    state.pumped.clear();
    GlobalCallbacks::Get().Unregister<GlobalList::GraphicsAndManagersReady>(&CreateJobQueue);
    FrameHookTable::Get().ClearHooksOf(HookFiller);
    RunMainJobsWhileRequestsRun();
    DestroyJobQueue();
    HttpStartup::Release();
    state.initialised = false;
}

void RegisterStatics()
{
    ModuleCallbacks* callbacks = ModuleCallbacks::Get();
    if (callbacks == nullptr)
        return;
    callbacks->Register<ModuleList::NativeBindingRegistration>(&WebRequestBindings::Register);
    callbacks->Register<ModuleList::NativeBindingRegistration>(&ScriptDownloadBindings::Register);
    callbacks->Register<ModuleList::NativeBindingRegistration>(&WebDownloadBindings::Register);
    callbacks->Register<ModuleList::ModuleInitialise>(&Initialise);
    callbacks->Register<ModuleList::ModuleShutdown>(&Shutdown);
}

bool IsInitialised() { return State().initialised; }

void CreateJobQueue()
{
    ModuleState& state = State();
    if (state.queue == nullptr)
        state.queue = NewLabelled<JobQueue>(Label86, JobQueueThreadCount, JobQueueTempAllocatorSize, JobQueueName);
}

void DestroyJobQueue()
{
    ModuleState& state = State();
    if (state.queue == nullptr)
        return;
    // Running requests end at their next callback; their jobs finish before the stop returns,
    // since a queued job that never ran would leave its operation pending.
    state.queue->Stop(JobQueue::StopMode::StopWhenIdle);
    DeleteLabelled(state.queue, Label86);
    state.queue = nullptr;
}

JobQueue* Queue() { return State().queue; }

void AddLiveRequest(HttpRequest* request)
{
    ModuleState& state = State();
    MutexLock hold(state.liveLock);
    state.live.push_back(request);
}

void RemoveLiveRequest(HttpRequest* request)
{
    ModuleState& state = State();
    MutexLock hold(state.liveLock);
    const auto found = std::find(state.live.begin(), state.live.end(), request);
    if (found != state.live.end())
        state.live.erase(found);
}

int32_t LiveRequestCount()
{
    ModuleState& state = State();
    MutexLock hold(state.liveLock);
    return int32_t(state.live.size());
}

void AddScriptHandler(ScriptDownloadHandler* handler)
{
    auto& pumped = State().pumped;
    if (std::find(pumped.begin(), pumped.end(), handler) == pumped.end())
        pumped.push_back(handler);
}

void RemoveScriptHandler(ScriptDownloadHandler* handler)
{
    auto& pumped = State().pumped;
    const auto found = std::find(pumped.begin(), pumped.end(), handler);
    if (found != pumped.end())
        pumped.erase(found);
}

int32_t ScriptHandlerCount() { return int32_t(State().pumped.size()); }

void PumpScriptHandlers()
{
    auto& pumped = State().pumped;
    // A script override may detach its own or another handler: walk a copy.
    const auto current = pumped;
    for (ScriptDownloadHandler* handler : current)
        if (std::find(pumped.begin(), pumped.end(), handler) != pumped.end() && handler->Pump())
            RemoveScriptHandler(handler);
}

}  // namespace WebModule
