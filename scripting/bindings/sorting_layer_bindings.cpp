// Engine.Core.SortingLayer: the sorting layers of the tag and layer manager, by id, name and
// value. Without a manager there is only the default layer: no ids, every name gives 0 and every
// id the unknown layer's text, rather than reading through a null manager.
#include <cstring>

#include "core/containers/core_string.h"
#include "core/containers/dynamic_array.h"
#include "objects/tag_layer_manager.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/bindings/binding_groups.h"
#include "scripting/core_binding_registration.h"
#include "scripting/script_core.h"

namespace {

ScriptClassPtr Int32ClassOrRaise()
{
    ScriptCore* core = ScriptCore::Get();
    ScriptClassPtr klass = core != nullptr ? core->CommonClasses().Int32() : nullptr;
    if (klass == nullptr)
        ScriptException::ThrowD("The runtime's Int32 class is not known");
    return klass;
}

// The ids are gathered first and copied into the array in one block.
ScriptArrayPtr GetSortingLayerIds()
{
    const ScriptClassPtr klass = Int32ClassOrRaise();
    const TagLayerManager* manager = TagLayerManager::Get();
    const uint32_t count = manager != nullptr ? manager->SortingLayerCount() : 0;
    DynamicArray<int32_t> ids(LabelTempThread);
    if (!ids.Resize(count))
        ScriptException::ThrowD("No memory for %u sorting layer ids", count);
    for (uint32_t position = 0; position < count; ++position)
        ids[position] = static_cast<int32_t>(manager->SortingLayerIdAt(position));
    ScriptArrayPtr array = ScriptArray::New(klass, sizeof(int32_t), count);
    if (array != nullptr && count != 0)
        std::memcpy(ScriptArray::ElementAddress(array, 0, sizeof(int32_t)), ids.Data(), count * sizeof(int32_t));
    return array;
}

// The text under the strings' label (66), freed before the call returns.
int32_t GetLayerValueFromName(ScriptStringArg name)
{
    const TagLayerManager* manager = TagLayerManager::Get();
    if (name.IsNull() || manager == nullptr)
        return 0;
    const CoreString text(name.ToStdString().c_str());
    return manager->SortingLayerValueFromName(text.c_str());
}

int32_t GetLayerIdFromName(ScriptStringArg name)
{
    const TagLayerManager* manager = TagLayerManager::Get();
    if (name.IsNull() || manager == nullptr)
        return 0;
    const CoreString text(name.ToStdString().c_str());
    return static_cast<int32_t>(manager->SortingLayerIdFromName(text.c_str()));
}

ScriptStringPtr GetLayerNameFromId(int32_t id)
{
    const TagLayerManager* manager = TagLayerManager::Get();
    if (manager == nullptr)
        return ScriptString::NewFromUtf8(TagLayerManager::UnknownSortingLayerName);
    const LabelledString name = manager->SortingLayerNameFromId(static_cast<uint32_t>(id));
    return ScriptString::NewFromUtf8Len(name.Data(), static_cast<int32_t>(name.Length()));
}

const NativeCallBinding Calls[] = {
    BindNativeCall<&GetSortingLayerIds>("Engine.Core.SortingLayer::GetSortingLayerIds"),
    BindNativeCall<&GetLayerValueFromName>("Engine.Core.SortingLayer::GetLayerValueFromName"),
    BindNativeCall<&GetLayerIdFromName>("Engine.Core.SortingLayer::GetLayerIdFromName"),
    BindNativeCall<&GetLayerNameFromId>("Engine.Core.SortingLayer::GetLayerNameFromId"),
    NativeCallBinding::EndMark(),
};

}  // namespace

void SortingLayerBindings::Register() { RegisterNativeCallTable(Calls); }
