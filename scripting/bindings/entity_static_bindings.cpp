// Engine.Core.EntityLookup: static lookups that need no entity. CreatePrimitive needs the render
// classes: the render bindings register it.
#include "objects/entity.h"
#include "objects/entity_activation.h"
#include "objects/tag_layer_manager_script.h"
#include "objects/type_registry.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/bindings/binding_groups.h"
#include "scripting/core_binding_registration.h"
#include "scripting/script_core.h"

namespace {

// The script type of the class with that persistent id; null for an id that names no class or
// a class without script class.
ScriptObjectPtr GetScriptTypeForClassId(int32_t classId)
{
    const TypeRecord* record = TypeRegistry::FindByPersistentID(classId);
    const ScriptCore* core = ScriptCore::Get();
    if (record == nullptr || core == nullptr)
        return nullptr;
    ScriptClassPtr klass = core->ScriptClassOfNative(*record);
    return klass != nullptr ? ScriptClass::TypeObject(klass) : nullptr;
}

ScriptObjectPtr FindWithTag(ScriptStringArg tag)
{
    const int32_t index = TagIndexFromScriptString(tag.string);
    return index >= 0 ? Binding::WrapperOf(FindActiveEntityWithTag(index)) : nullptr;
}

const NativeCallBinding Calls[] = {
    BindNativeCall<&GetScriptTypeForClassId>("Engine.Core.EntityLookup::GetScriptTypeForClassId"),
    BindNativeCall<&FindWithTag>("Engine.Core.EntityLookup::FindWithTag"),
    NativeCallBinding::EndMark(),
};

}  // namespace

void EntityStaticBindings::Register() { RegisterNativeCallTable(Calls); }
