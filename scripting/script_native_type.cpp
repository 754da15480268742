#include "scripting/script_native_type.h"

#include <cstring>

#include "objects/script_class_slots.h"
#include "objects/type_registry.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_api.h"
#include "scripting/script_core.h"

namespace {

// Two engine script classes are named for what scripts see, their native classes keep the
// object model's names: the enabled components' class, and the base of script behaviours,
// whose native class is the behaviour host (persistent id 114).
struct RenamedClass {
    const char* script;
    const char* native;
};
constexpr RenamedClass RenamedClasses[] = {
    {"Behaviour", "EnabledComponent"},
    {"ScriptBehaviour", "Behaviour"},
};

const char* NativeNameOf(ScriptClassPtr klass)
{
    const char* name = ScriptClass::Name(klass);
    if (std::strcmp(ScriptClass::Namespace(klass), CoreScriptNamespaces::Engine) != 0)
        return name;
    for (const RenamedClass& renamed : RenamedClasses) {
        if (std::strcmp(name, renamed.script) == 0)
            return renamed.native;
    }
    return name;
}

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
        const TypeRecord* found = TypeRegistry::FindByName(NativeNameOf(walk));
        const bool scriptKind = (core.BehaviourBase() != nullptr && DerivesFrom(walk, core.BehaviourBase())) ||
                                (core.SecondScriptBase() != nullptr && DerivesFrom(walk, core.SecondScriptBase()));
        if (found != nullptr && scriptKind == IsScriptBehaviourType(*found))
            return found;
    }
    return nullptr;
}
