#include "scripting/script_array_field.h"

#include "scripting/script_api.h"
#include "scripting/script_field_node.h"

ScriptClassPtr ScriptArrayField::ElementClassOf(ScriptClassPtr arrayOrListClass)
{
    if (arrayOrListClass == nullptr)
        return nullptr;
    if (ScriptType::Code(ScriptClass::Type(arrayOrListClass)) == ScriptTypeCode::Array)
        return GetScriptRuntimeApi().ArrayElementClass(arrayOrListClass);
    ScriptFieldPtr items = ScriptClass::ListItemsField(arrayOrListClass);
    if (items == nullptr)
        return nullptr;
    ScriptClassPtr itemsClass = ScriptField::TypeClass(items);
    return itemsClass != nullptr ? GetScriptRuntimeApi().ArrayElementClass(itemsClass) : nullptr;
}

ScriptArrayFieldAccess ScriptArrayField::Open(const ScriptFieldHost&, const FieldInfo& info)
{
    ScriptArrayFieldAccess access;
    access.isList = info.code != ScriptTypeCode::Array;
    access.itemsField = access.isList ? ScriptClass::ListItemsField(info.typeClass) : nullptr;
    access.elementClass = ElementClassOf(info.typeClass);
    return access;
}
