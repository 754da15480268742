// Engine.Core.ScriptableAsset (static): script data objects, script classes that live as assets
// without an entity, made by type or by class name. A class name without a script asset, or of
// another kind, is reported and gives null.

#include "scripting/bindings/binding_glue.h"
#include "scripting/bindings/binding_groups.h"
#include "scripting/core_binding_registration.h"
#include "scripting/script_object.h"

namespace {

ScriptObjectPtr CreateInstance(ScriptObjectPtr type) { return ScriptObject::CreateInstance(type, true); }

ScriptObjectPtr CreateInstanceByName(ScriptStringArg className)
{
    return ScriptObject::CreateInstanceByName(className.ToStdString().c_str());
}

const NativeCallBinding Calls[] = {
    BindNativeCall<&CreateInstance>("Engine.Core.ScriptableAsset::CreateInstance"),
    BindNativeCall<&CreateInstanceByName>("Engine.Core.ScriptableAsset::CreateInstanceByName"),
    NativeCallBinding::EndMark(),
};

}  // namespace

void ScriptDataObjectBindings::Register() { RegisterNativeCallTable(Calls); }
