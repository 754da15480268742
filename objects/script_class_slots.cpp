#include "objects/script_class_slots.h"

#include "objects/script_bridge_object_slots.h"

#include "objects/native_object.h"
#include "objects/type_registry.h"

ScriptClassSlots& GetScriptClassSlots()
{
    static ScriptClassSlots slots;
    return slots;
}

void* ScriptClassOfObject(const NativeObject& object)
{
    const ScriptClassSlots& slots = GetScriptClassSlots();
    void* wrapper = object.GetScriptWrapper();
    if (wrapper == nullptr || slots.ClassOfWrapper == nullptr)
        return nullptr;
    return slots.ClassOfWrapper(wrapper);
}

bool IsScriptBehaviourClassIndex(uint32_t classIndex)
{
    const ClassRange* range = TypeRegistry::RangeOfId(ScriptBehaviourClassId);
    return range != nullptr &&
           classIndex - static_cast<uint32_t>(range->classIndex) < static_cast<uint32_t>(range->descendantCount);
}

void* ScriptClassOfComponent(const NativeObject& component)
{
    if (IsScriptBehaviourClassIndex(component.GetClassIndex()))
        return ScriptClassOfObject(component);
    const auto ofNative = GetScriptBridgeObjectSlots().ScriptClassOfNativeClass;
    return ofNative != nullptr ? ofNative(component.GetTypeRecord()) : nullptr;
}

bool ScriptClassMatches(void* scriptClass, void* type)
{
    if (scriptClass == nullptr || type == nullptr)
        return false;
    const auto isSubclassOf = GetScriptClassSlots().IsSubclassOf;
    return scriptClass == type || (isSubclassOf != nullptr && isSubclassOf(scriptClass, type));
}

const char* ScriptClassNameOrDefault(void* scriptClass)
{
    const auto className = GetScriptClassSlots().ClassName;
    const char* name = className != nullptr && scriptClass != nullptr ? className(scriptClass) : nullptr;
    return name != nullptr ? name : "(script)";
}
