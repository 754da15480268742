#include "objects/script_class_slots.h"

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
