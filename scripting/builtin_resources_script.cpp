/*
 * Finds a built-in resource for a script: the type object leads to a script class, that class to a
 * native class for the table lookup, and the found object's wrapper is then tested against the
 * script class.
 */
#include "scripting/builtin_resources_script.h"

#include "runtime/builtin_resources.h"
#include "scripting/script_api.h"
#include "scripting/script_exception.h"
#include "scripting/script_native_type.h"
#include "scripting/script_wrapper.h"

ScriptObjectPtr BuiltinResourcesScript::GetByNameForScript(const BuiltinResources& resources, ScriptObjectPtr typeObject,
                                                           std::string_view name)
{
    if (name.empty())
        ScriptException::ThrowC("%s", EmptyNameMessage);
    const ScriptClassPtr klass = ScriptClass::FromTypeObject(typeObject);
    const TypeRecord* native = klass != nullptr ? ScriptClass::FindNativeType(klass) : nullptr;
    const ScriptObjectPtr wrapper = ScriptObject::GetOrCreateWrapper(resources.GetByName(native, name));
    // The table is searched by native class, so the wrapper's own script class still has to be
    // tested; a mismatch gives null just as no find does.
    if (wrapper == nullptr || !ScriptClass::DerivesFrom(ScriptObject::Class(wrapper), klass))
        return nullptr;
    return wrapper;
}

ScriptObjectPtr GetBuiltinResourceForScript(ScriptObjectPtr typeObject, std::string_view name)
{
    const BuiltinResources* resources = GetBuiltinResourceManager();
    if (resources == nullptr) {
        // Tested here too, so an empty name raises the same exception with or without a manager.
        if (name.empty())
            ScriptException::ThrowC("%s", BuiltinResourcesScript::EmptyNameMessage);
        return nullptr;
    }
    return BuiltinResourcesScript::GetByNameForScript(*resources, typeObject, name);
}
