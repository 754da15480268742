#include "scripting/script_runtime_slots.h"

#include "core/services/slot_install_registry.h"
#include "objects/build_configuration.h"
#include "objects/global_manager_table.h"
#include "runtime/runtime_service_slots.h"
#include "scripting/core_script_classes.h"
#include "scripting/log_message_forwarder.h"
#include "scripting/script_api.h"
#include "scripting/script_class_cache.h"
#include "scripting/script_core.h"
#include "scripting/script_coroutine.h"
#include "scripting/script_invocation.h"
#include "scripting/script_thread.h"

namespace {

// ---- the per-frame core script method ----

// Looked up after every assembly load (the class-cache build list), forgotten before every
// reload (the drop list).
ScriptMethodHandle frameMethod;

void BuildFrameMethod()
{
    frameMethod = ScriptCore::TryFindMethod(ScriptCore::CoreAssemblyName, ScriptSupportFrameMethod::NameSpace,
                                            ScriptSupportFrameMethod::ClassName, ScriptSupportFrameMethod::MethodName);
}

void DropFrameMethod()
{
    frameMethod = ScriptMethodHandle{};
}

bool FrameMethodSwitchedOn()
{
    const NativeObject* manager = GetGlobalManager(BuildConfiguration::Slot);
    if (manager == nullptr || !manager->IsDerivedFrom(BuildConfiguration::typeRecord))
        return false;
    return static_cast<const BuildConfiguration*>(manager)->Flag(ScriptSupportFrameMethod::BuildConfigurationFlag) != 0;
}

void InvokeCoreScriptFrameMethod(int32_t argument)
{
    // The frame's fixed point for the coroutine records whose objects the runtime finalised.
    ScriptCoroutine::ApplyQueuedFinalisers();
    // Log messages of threads the runtime does not know reach the scripts here.
    LogMessageForwarder::DeliverQueued();
    if (frameMethod.IsEmpty() || !FrameMethodSwitchedOn())
        return;
    ScriptInvocation invocation(frameMethod);
    invocation.logExceptions = false;
    invocation.PushInt(argument);
    // A method declared without the argument is called without it.
    invocation.ClampArgumentCount();
    ScriptObjectPtr exception = nullptr;
    invocation.Invoke(&exception);
}

// ---- threads and collection ----

void* CaptureScriptDomain()
{
    return ScriptApi::GetDomain();
}

// Through the bridge's attach table, so that the worker's attach counts with every other one
// of its thread. The record is the thread id (null when the table is full: no detach follows).
void* AttachThreadToScriptDomain(void* domain)
{
    return reinterpret_cast<void*>(uintptr_t{ScriptThread::Attach(static_cast<ScriptDomainPtr>(domain))});
}

void DetachThreadFromScript(void*)
{
    ScriptThread::Detach();
}

void CollectScriptGarbage()
{
    ScriptApi::Collect(ScriptApi::OldestGeneration());
}

// ---- scene events ----

// A scene reaches scripts as a struct holding only its handle: passed by value, it is the
// address of that 32-bit handle, which is what an integer argument passes.
void InvokeSceneEvent(ScriptMethodHandle method, int32_t first, const int32_t* second)
{
    if (method.IsEmpty())
        return;
    ScriptInvocation invocation(method);
    invocation.PushInt(first);
    if (second != nullptr)
        invocation.PushInt(*second);
    ScriptObjectPtr exception = nullptr;
    invocation.Invoke(&exception);
}

// Null until the core assembly is loaded: the record is then built from it, never before.
const CoreScriptClasses* SceneEventClasses()
{
    const ScriptCore* core = ScriptCore::Get();
    if (core == nullptr || core->Images().empty() || core->Images()[ScriptCore::CoreAssemblyIndex] == nullptr)
        return nullptr;
    return &ScriptCore::CoreClasses();
}

void OnSceneLoadedForScripts(int32_t sceneHandle, int32_t loadMode)
{
    if (const CoreScriptClasses* classes = SceneEventClasses())
        InvokeSceneEvent(classes->SceneLoadedMethod(), sceneHandle, &loadMode);
}

void OnSceneUnloadedForScripts(int32_t sceneHandle)
{
    if (const CoreScriptClasses* classes = SceneEventClasses())
        InvokeSceneEvent(classes->SceneUnloadedMethod(), sceneHandle, nullptr);
}

void OnActiveSceneChangedForScripts(int32_t previousHandle, int32_t newHandle)
{
    if (const CoreScriptClasses* classes = SceneEventClasses())
        InvokeSceneEvent(classes->ActiveSceneChangedMethod(), previousHandle, &newHandle);
}

// ---- start-up methods ----

void* FindScriptClassInAssembly(const char* assembly, const char* nameSpace, const char* className)
{
    if (assembly == nullptr || nameSpace == nullptr || className == nullptr)
        return nullptr;
    return ScriptCore::ClassFromAssembly(className, nameSpace, assembly);
}

void* FindScriptMethodInClass(void* scriptClass, const char* methodName)
{
    return ScriptClass::FindMethod(static_cast<ScriptClassPtr>(scriptClass), methodName, -1,
                                   ScriptMethodFilter::ThisClassOnly)
        .method;
}

void* ScriptBaseClassOf(void* scriptClass)
{
    return ScriptClass::Parent(static_cast<ScriptClassPtr>(scriptClass));
}

void InvokeStaticScriptMethod(void* method)
{
    ScriptInvocation invocation(ScriptMethodHandles::FromMethod(static_cast<ScriptMethodPtr>(method)));
    ScriptObjectPtr exception = nullptr;
    invocation.Invoke(&exception);
}

void FindEmptyRuntimeScriptSlots(EmptySlotList& list)
{
    const RuntimeScriptSlots& runtime = GetRuntimeScriptSlots();
    list.Expect(runtime.CaptureScriptDomain, "CaptureScriptDomain");
    list.Expect(runtime.AttachThreadToScriptDomain, "AttachThreadToScriptDomain");
    list.Expect(runtime.DetachThreadFromScript, "DetachThreadFromScript");
    list.Expect(runtime.CollectScriptGarbage, "CollectScriptGarbage");
    list.Expect(runtime.OnSceneLoadedForScripts, "OnSceneLoadedForScripts");
    list.Expect(runtime.OnSceneUnloadedForScripts, "OnSceneUnloadedForScripts");
    list.Expect(runtime.OnActiveSceneChangedForScripts, "OnActiveSceneChangedForScripts");
    list.Expect(runtime.FindScriptClassInAssembly, "FindScriptClassInAssembly");
    list.Expect(runtime.FindScriptMethodInClass, "FindScriptMethodInClass");
    list.Expect(runtime.ScriptBaseClassOf, "ScriptBaseClassOf");
    list.Expect(runtime.InvokeStaticScriptMethod, "InvokeStaticScriptMethod");
    list.Expect(runtime.InvokeCoreScriptFrameMethod, "InvokeCoreScriptFrameMethod");
}

}  // namespace

const SlotRecordOwner runtimeScriptSlotsOwner{"RuntimeScriptSlots", "scripting", &UninstallScriptRuntimeSlots,
                                              &FindEmptyRuntimeScriptSlots};

void InstallScriptRuntimeSlots()
{
    if (!RecordSlotInstall(runtimeScriptSlotsOwner))
        return;
    RuntimeScriptSlots& runtime = GetRuntimeScriptSlots();
    runtime.CaptureScriptDomain = &CaptureScriptDomain;
    runtime.AttachThreadToScriptDomain = &AttachThreadToScriptDomain;
    runtime.DetachThreadFromScript = &DetachThreadFromScript;
    runtime.CollectScriptGarbage = &CollectScriptGarbage;
    runtime.OnSceneLoadedForScripts = &OnSceneLoadedForScripts;
    runtime.OnSceneUnloadedForScripts = &OnSceneUnloadedForScripts;
    runtime.OnActiveSceneChangedForScripts = &OnActiveSceneChangedForScripts;
    runtime.FindScriptClassInAssembly = &FindScriptClassInAssembly;
    runtime.FindScriptMethodInClass = &FindScriptMethodInClass;
    runtime.ScriptBaseClassOf = &ScriptBaseClassOf;
    runtime.InvokeStaticScriptMethod = &InvokeStaticScriptMethod;
    runtime.InvokeCoreScriptFrameMethod = &InvokeCoreScriptFrameMethod;
    // Joined on every install and left on uninstall, as the behaviour slots' cache does: a
    // once-per-process flag stayed set after a caller restored the cache lists, and the frame
    // method was then never found again.
    ScriptClassCache::BuildList().Unregister(&BuildFrameMethod);
    ScriptClassCache::DropList().Unregister(&DropFrameMethod);
    ScriptClassCache::Register(&BuildFrameMethod, &DropFrameMethod);
}

void UninstallScriptRuntimeSlots()
{
    ScriptCoroutine::ApplyQueuedFinalisers();
    GetRuntimeScriptSlots() = RuntimeScriptSlots{};
    ScriptClassCache::BuildList().Unregister(&BuildFrameMethod);
    ScriptClassCache::DropList().Unregister(&DropFrameMethod);
    DropFrameMethod();
    RecordSlotUninstall(runtimeScriptSlotsOwner);
}
