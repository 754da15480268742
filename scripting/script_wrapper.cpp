#include "scripting/script_wrapper.h"

#include "objects/native_object.h"
#include "platform/script_runtime/script_runtime_api.h"

ScriptObjectPtr ScriptObject::GetOrCreateWrapperLocked(ScriptObjectPtr newObject, NativeObject* native)
{
    if (newObject == nullptr || native == nullptr)
        return nullptr;
    const ScriptObjectLayout& layout = GetScriptObjectLayout();
    ObjectLockScope lock;
    if (void* existing = native->GetScriptWrapper())
        return static_cast<ScriptObjectPtr>(existing);
    ScriptLayoutSetWrapperNativePointer(layout, newObject, native);
    native->SetScriptWrapper(newObject);
    if (native->GetScriptWrapper() != newObject) {
        // A wrapper the native object does not know would outlive it holding its pointer.
        ScriptLayoutSetWrapperNativePointer(layout, newObject, nullptr);
        return nullptr;
    }
    return newObject;
}

NativeObject* ScriptWrapper::NativeObjectOf(ScriptObjectPtr wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    return static_cast<NativeObject*>(ScriptLayoutWrapperNativePointer(GetScriptObjectLayout(), wrapper));
}

int32_t ScriptWrapper::InstanceId(ScriptObjectPtr wrapper)
{
    const NativeObject* native = NativeObjectOf(wrapper);
    return native != nullptr ? native->GetInstanceId() : 0;
}
