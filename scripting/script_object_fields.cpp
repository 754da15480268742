/*
 * Turns a field name into an address inside a managed object, through which references are then
 * written by the runtime.
 */
#include "scripting/script_object_fields.h"

#include "platform/script_runtime/script_runtime_api.h"
#include "scripting/script_api.h"

namespace ScriptObjectFields {

char* Address(ScriptObjectPtr object, ScriptClassPtr klass, const char* name)
{
    if (object == nullptr || klass == nullptr)
        return nullptr;
    const ScriptFieldPtr field = ScriptClass::FieldByName(klass, name);
    // The offset counts from the start of the object, header included, so no header size is added.
    return field != nullptr ? reinterpret_cast<char*>(object) + ScriptField::Offset(field) : nullptr;
}

void SetReference(ScriptObjectPtr object, ScriptClassPtr klass, const char* name, ScriptObjectPtr value)
{
    if (char* address = Address(object, klass, name))
        GetScriptRuntimeApi().SetFieldRef(object, address, value);
}

}  // namespace ScriptObjectFields
