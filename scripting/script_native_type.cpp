#include "scripting/script_native_type.h"

#include <cstring>

#include "objects/script_class_slots.h"
#include "objects/type_registry.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_api.h"
#include "scripting/script_core.h"

namespace {

// The engine's script class of the enabled components is named for what scripts see; its
// native class keeps the object model's name.
constexpr const char* RenamedScriptClass = "Behaviour";
constexpr const char* RenamedNativeClass = "EnabledComponent";

bool IsScriptBehaviourType(const TypeRecord& record)
{
    return TypeRegistry::IsDerivedFromId(record.persistentId, ScriptBehaviourClassId);
}

}  // namespace

const TypeRecord* ScriptClass::FindNativeType(ScriptClassPtr klass)
{
    const CoreScriptClasses& core = ScriptCore::CoreClasses();
    const ScriptClassPtr engineBase = core.EngineObjectBase();
    if (engineBase == nullptr)
        return nullptr;
    for (ScriptClassPtr walk = klass; walk != nullptr; walk = Parent(walk)) {
        if (!DerivesFrom(walk, engineBase))
            return nullptr;
        const char* name = Name(walk);
        if (std::strcmp(name, RenamedScriptClass) == 0 &&
            std::strcmp(Namespace(walk), CoreScriptNamespaces::Engine) == 0)
            name = RenamedNativeClass;
        const TypeRecord* found = TypeRegistry::FindByName(name);
        const bool scriptKind = (core.BehaviourBase() != nullptr && DerivesFrom(walk, core.BehaviourBase())) ||
                                (core.SecondScriptBase() != nullptr && DerivesFrom(walk, core.SecondScriptBase()));
        if (found != nullptr && scriptKind == IsScriptBehaviourType(*found))
            return found;
    }
    return nullptr;
}
