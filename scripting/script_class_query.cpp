#include "scripting/script_class_query.h"

#include <new>

#include "core/memory/memory_manager.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_api.h"
#include "scripting/script_core.h"
#include "scripting/script_invocation.h"

namespace {

ScriptClassQuery* instance = nullptr;

// The query method with the class's type object as its one argument. Not checked: the core
// classes' query methods take exactly that. False when there is nothing to ask.
bool Prepare(ScriptInvocation& invocation, const ScriptMethodHandle& method, ScriptClassPtr klass)
{
    if (method.IsEmpty() || klass == nullptr)
        return false;
    invocation.Init(method);
    invocation.PushCheckedObject(ScriptClass::TypeObject(klass));
    return true;
}

// Reflection type objects are of the core library's runtime type class: an answer of any other
// class must not reach the runtime's type accessor.
bool IsTypeObject(ScriptObjectPtr object)
{
    const ScriptClassPtr typeClass = ScriptImage::FindClass(ScriptApi::CoreImage(), "System", "RuntimeType");
    return object != nullptr && typeClass != nullptr && ScriptClass::DerivesFrom(ScriptObject::Class(object), typeClass);
}

}  // namespace

void ScriptClassQuery::Create()
{
    if (instance != nullptr)
        return;
    void* storage = MemAlloc(sizeof(ScriptClassQuery), 16, Label91, 0);
    instance = storage != nullptr ? new (storage) ScriptClassQuery() : nullptr;
}

void ScriptClassQuery::Destroy()
{
    if (instance == nullptr)
        return;
    instance->~ScriptClassQuery();
    MemFree(instance, Label91);
    instance = nullptr;
}

ScriptClassQuery* ScriptClassQuery::Get()
{
    return instance;
}

int32_t ScriptClassQuery::DefaultExecutionOrder(ScriptClassPtr klass) const
{
    ScriptInvocation invocation;
    if (!Prepare(invocation, ScriptCore::CoreClasses().ClassQueryDefaultExecutionOrder(), klass))
        return 0;
    ScriptObjectPtr exception = nullptr;
    return invocation.InvokeInt(&exception);
}

ScriptClassPtr ScriptClassQuery::TypeQuery(ScriptClassPtr klass) const
{
    ScriptInvocation invocation;
    if (!Prepare(invocation, ScriptCore::CoreClasses().ClassQueryTypeQuery(), klass))
        return nullptr;
    ScriptObjectPtr exception = nullptr;
    const ScriptObjectPtr answer = invocation.Invoke(&exception);
    return IsTypeObject(answer) ? ScriptClass::FromTypeObject(answer) : nullptr;
}

ScriptObjectPtr ScriptClassQuery::ObjectQuery(ScriptClassPtr klass) const
{
    ScriptInvocation invocation;
    if (!Prepare(invocation, ScriptCore::CoreClasses().ClassQueryObjectQuery(), klass))
        return nullptr;
    ScriptObjectPtr exception = nullptr;
    return invocation.Invoke(&exception);
}
