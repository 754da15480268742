#include "scripting/script_list.h"

#include <cstdint>
#include <cstring>

#include "scripting/script_api.h"
#include "scripting/script_array.h"

namespace {

char* FieldAddress(ScriptObjectPtr object, ScriptFieldPtr field)
{
    return reinterpret_cast<char*>(object) + GetScriptRuntimeApi().FieldOffset(field);
}

}  // namespace

bool ScriptList::FromNativeObjects(ScriptObjectPtr list, ScriptClassPtr elementClass, NativeObject* const* objects,
                                   uint32_t count)
{
    if (list == nullptr)
        return false;
    const ScriptClassPtr listClass = ScriptObject::Class(list);
    ScriptFieldPtr itemsField = ScriptClass::ListItemsField(listClass);
    ScriptFieldPtr countField = ScriptClass::FieldByName(listClass, CountFieldName);
    ScriptFieldPtr versionField = ScriptClass::FieldByName(listClass, VersionFieldName);
    if (itemsField == nullptr || countField == nullptr || versionField == nullptr)
        return false;
    // The count is a 32-bit field: a larger one could not be stored.
    if (count > static_cast<uint32_t>(INT32_MAX))
        return false;

    const ScriptRuntimeApi& api = GetScriptRuntimeApi();
    char* itemsAddress = FieldAddress(list, itemsField);
    ScriptArrayPtr items = nullptr;
    std::memcpy(&items, itemsAddress, sizeof(items));
    if (ScriptArray::Length(items) < count) {
        items = ScriptArray::New(elementClass, static_cast<int32_t>(sizeof(ScriptObjectPtr)), count);
        if (items == nullptr)
            return false;
        api.SetFieldRef(list, itemsAddress, static_cast<ScriptObjectPtr>(items));
    }
    ScriptArray::FromNativeObjects(items, objects, count, 0);

    const int32_t size = static_cast<int32_t>(count);
    std::memcpy(FieldAddress(list, countField), &size, sizeof(size));
    int32_t version = 0;
    char* versionAddress = FieldAddress(list, versionField);
    std::memcpy(&version, versionAddress, sizeof(version));
    // The runtime's own list wraps its version around; so does this one, without overflow.
    version = static_cast<int32_t>(static_cast<uint32_t>(version) + 1u);
    std::memcpy(versionAddress, &version, sizeof(version));
    return true;
}
