#include "scripting/bindings/entity_routines.h"

#include "core/containers/core_string.h"
#include "core/log/report.h"
#include "core/text/format_string.h"
#include "objects/component.h"
#include "objects/component_adding.h"
#include "objects/entity.h"
#include "objects/type_registry.h"
#include "scripting/behaviour.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_api.h"
#include "scripting/script_asset.h"
#include "scripting/script_core.h"
#include "scripting/script_wrapper.h"

namespace {

ScriptObjectPtr WrapperOrReport(Entity& entity, Component* component, const CoreString& error)
{
    if (component == nullptr) {
        if (!error.empty())
            ReportAt(error.c_str(), ReportMode::Log, entity.GetInstanceId());
        return nullptr;
    }
    return ScriptObject::GetOrCreateWrapper(component);
}

// The script asset of the class, made when the project has none yet.
bool EnsureScriptAsset(ScriptClassPtr klass)
{
    ScriptCore* core = ScriptCore::Get();
    if (core != nullptr && core->GetScriptAssets().FindByClass(klass) != nullptr)
        return true;
    ScriptAsset* asset = ScriptAsset::CreateForClass(klass);
    if (asset != nullptr && core != nullptr)
        core->GetScriptAssets().Insert(asset);
    return asset != nullptr;
}

}  // namespace

ScriptObjectPtr Binding::AddComponentByType(Entity& entity, ScriptObjectPtr typeObject)
{
    ScriptClassPtr klass = typeObject != nullptr ? ScriptClass::FromTypeObject(typeObject) : nullptr;
    if (klass == nullptr) {
        ReportAt("Cannot add a component: the type is null", ReportMode::Warning, entity.GetInstanceId());
        return nullptr;
    }
    const CoreScriptClasses* classes = CoreScriptClasses::Current();
    ScriptClassPtr behaviourBase = classes != nullptr ? classes->BehaviourBase() : nullptr;
    if (behaviourBase != nullptr && klass == behaviourBase) {
        ReportAt(FormatString("Cannot add the script behaviour base class %s itself; add a class derived from it",
                              ScriptClass::Name(klass))
                     .c_str(),
                 ReportMode::Error, entity.GetInstanceId());
        return nullptr;
    }
    CoreString error;
    if (behaviourBase != nullptr && ScriptClass::DerivesFrom(klass, behaviourBase)) {
        if (!EnsureScriptAsset(klass)) {
            ReportAt(FormatString("Cannot add %s: no script asset could be made for it", ScriptClass::Name(klass))
                         .c_str(),
                     ReportMode::Error, entity.GetInstanceId());
            return nullptr;
        }
        return WrapperOrReport(entity, AddComponent(&entity, Behaviour::PersistentId, klass, &error), error);
    }
    const char* name = ScriptClass::Name(klass);
    const int32_t classId = TypeRegistry::GetIdByName(name);
    if (classId < 0) {
        ReportAt(FormatString("Cannot add a component of class %s: no engine class has that name", name).c_str(),
                 ReportMode::Warning, entity.GetInstanceId());
        return nullptr;
    }
    return WrapperOrReport(entity, AddComponent(&entity, classId, nullptr, &error), error);
}

ScriptObjectPtr Binding::AddComponentByName(Entity& entity, const char* className)
{
    CoreString error;
    return WrapperOrReport(entity, ::AddComponentByName(&entity, className, &error), error);
}

Entity* Binding::CreateEntityWithDefaultComponents(const char* name)
{
    const CoreString text(name != nullptr ? name : DefaultEntityName);
    return Entity::CreateWithComponents(text.c_str(), {DefaultEntityComponent});
}
