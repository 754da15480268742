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

namespace {

// The list's element array after making sure it holds count elements (a new array of exactly
// that length replaces a shorter one), with the list's count fields found; null, with the list
// left as it was, when the list or its fields are missing or no array is made.
struct PreparedList {
    bool ready = false;
    ScriptArrayPtr items = nullptr;
    ScriptFieldPtr countField = nullptr;
    ScriptFieldPtr versionField = nullptr;
};

PreparedList PrepareItems(ScriptObjectPtr list, ScriptClassPtr elementClass, uint32_t count, int32_t elementSize)
{
    if (list == nullptr)
        return {};
    const ScriptClassPtr listClass = ScriptObject::Class(list);
    ScriptFieldPtr itemsField = ScriptClass::ListItemsField(listClass);
    PreparedList prepared;
    prepared.countField = ScriptClass::FieldByName(listClass, ScriptList::CountFieldName);
    prepared.versionField = ScriptClass::FieldByName(listClass, ScriptList::VersionFieldName);
    // The count is a 32-bit field: a larger one could not be stored.
    if (itemsField == nullptr || prepared.countField == nullptr || prepared.versionField == nullptr ||
        count > static_cast<uint32_t>(INT32_MAX))
        return {};
    char* itemsAddress = FieldAddress(list, itemsField);
    std::memcpy(&prepared.items, itemsAddress, sizeof(prepared.items));
    if (ScriptArray::Length(prepared.items) < count) {
        prepared.items = ScriptArray::New(elementClass, elementSize, count);
        if (prepared.items == nullptr)
            return {};
        GetScriptRuntimeApi().SetFieldRef(list, itemsAddress, static_cast<ScriptObjectPtr>(prepared.items));
    }
    // A list without an items array that receives nothing keeps it so: emptying allocates nothing.
    prepared.ready = true;
    return prepared;
}

// The list's count becomes count and its version moves on.
void FinishList(ScriptObjectPtr list, const PreparedList& prepared, uint32_t count)
{
    const int32_t size = static_cast<int32_t>(count);
    std::memcpy(FieldAddress(list, prepared.countField), &size, sizeof(size));
    int32_t version = 0;
    char* versionAddress = FieldAddress(list, prepared.versionField);
    std::memcpy(&version, versionAddress, sizeof(version));
    // The runtime's own list wraps its version around; so does this one, without overflow.
    version = static_cast<int32_t>(static_cast<uint32_t>(version) + 1u);
    std::memcpy(versionAddress, &version, sizeof(version));
}

}  // namespace

bool ScriptList::FromNativeObjects(ScriptObjectPtr list, ScriptClassPtr elementClass, NativeObject* const* objects,
                                   uint32_t count)
{
    const PreparedList prepared = PrepareItems(list, elementClass, count, static_cast<int32_t>(sizeof(ScriptObjectPtr)));
    if (!prepared.ready)
        return false;
    ScriptArray::FromNativeObjects(prepared.items, objects, count, 0);
    FinishList(list, prepared, count);
    return true;
}

bool ScriptList::FromRecords(ScriptObjectPtr list, ScriptClassPtr elementClass, const void* records, uint32_t count,
                             uint32_t elementSize)
{
    const PreparedList prepared = PrepareItems(list, elementClass, count, static_cast<int32_t>(elementSize));
    if (!prepared.ready)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(records);
    for (uint32_t index = 0; index < count; ++index)
        std::memcpy(ScriptArray::ElementAddress(prepared.items, index, elementSize), bytes + size_t(index) * elementSize,
                    elementSize);
    FinishList(list, prepared, count);
    return true;
}

bool ScriptList::Read(ScriptObjectPtr list, Contents& contents)
{
    if (list == nullptr)
        return false;
    const ScriptClassPtr listClass = ScriptObject::Class(list);
    const ScriptFieldPtr itemsField = ScriptClass::ListItemsField(listClass);
    const ScriptFieldPtr countField = ScriptClass::FieldByName(listClass, CountFieldName);
    if (itemsField == nullptr || countField == nullptr)
        return false;
    std::memcpy(&contents.items, FieldAddress(list, itemsField), sizeof(contents.items));
    std::memcpy(&contents.count, FieldAddress(list, countField), sizeof(contents.count));
    return true;
}
