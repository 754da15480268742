#include "scripting/script_array.h"

#include "objects/object_ref.h"
#include "scripting/script_api.h"
#include "scripting/script_wrapper.h"

ScriptArrayPtr ScriptArray::FromObjects(const ScriptObjectPtr* objects, uint32_t count, ScriptClassPtr elementClass)
{
    ScriptArrayPtr array = New(elementClass, static_cast<int32_t>(sizeof(ScriptObjectPtr)), count);
    if (array == nullptr)
        return nullptr;
    for (uint32_t index = 0; index < count; ++index)
        SetRef(array, index, objects[index]);
    return array;
}

uint32_t ScriptArray::FromNativeObjects(ScriptArrayPtr array, NativeObject* const* objects, uint32_t count,
                                        uint32_t startIndex)
{
    const uint32_t length = Length(array);
    uint32_t index = startIndex;
    for (uint32_t i = 0; i < count && index < length; ++i, ++index)
        SetRef(array, index, ScriptObject::GetOrCreateWrapper(objects[i]));
    for (; index < length; ++index)
        SetRef(array, index, nullptr);
    return count;
}

uint32_t ScriptArray::FromInstanceIds(ScriptArrayPtr array, const int32_t* instanceIds, uint32_t count,
                                      uint32_t startIndex)
{
    const uint32_t length = Length(array);
    uint32_t index = startIndex;
    for (uint32_t i = 0; i < count && index < length; ++i, ++index)
        SetRef(array, index, ScriptObject::GetOrCreateWrapper(ObjectRef::Dereference(instanceIds[i])));
    for (; index < length; ++index)
        SetRef(array, index, nullptr);
    return count;
}
