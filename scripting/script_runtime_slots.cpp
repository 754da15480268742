#include "scripting/script_runtime_slots.h"

#include "runtime/runtime_service_slots.h"
#include "scripting/script_api.h"
#include "scripting/script_invocation.h"

namespace {

// ---- threads and collection ----

void* CaptureScriptDomain()
{
    return ScriptApi::GetDomain();
}

void* AttachThreadToScriptDomain(void* domain)
{
    return ScriptApi::AttachThread(static_cast<ScriptDomainPtr>(domain));
}

void DetachThreadFromScript(void* thread)
{
    ScriptApi::DetachThread(static_cast<ScriptThreadPtr>(thread));
}

void CollectScriptGarbage()
{
    ScriptApi::Collect(ScriptApi::CollectLimit());
}

// ---- start-up methods ----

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

}  // namespace

void InstallScriptRuntimeSlots()
{
    RuntimeServiceSlots& runtime = GetRuntimeServiceSlots();
    runtime.CaptureScriptDomain = &CaptureScriptDomain;
    runtime.AttachThreadToScriptDomain = &AttachThreadToScriptDomain;
    runtime.DetachThreadFromScript = &DetachThreadFromScript;
    runtime.CollectScriptGarbage = &CollectScriptGarbage;
    runtime.FindScriptMethodInClass = &FindScriptMethodInClass;
    runtime.ScriptBaseClassOf = &ScriptBaseClassOf;
    runtime.InvokeStaticScriptMethod = &InvokeStaticScriptMethod;
}

void ClearScriptRuntimeSlots()
{
    RuntimeServiceSlots& runtime = GetRuntimeServiceSlots();
    runtime.CaptureScriptDomain = nullptr;
    runtime.AttachThreadToScriptDomain = nullptr;
    runtime.DetachThreadFromScript = nullptr;
    runtime.CollectScriptGarbage = nullptr;
    runtime.FindScriptMethodInClass = nullptr;
    runtime.ScriptBaseClassOf = nullptr;
    runtime.InvokeStaticScriptMethod = nullptr;
}
