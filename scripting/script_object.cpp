/*
 * Carries out script requests to find, create, destroy and unload engine objects, handing results
 * back as managed wrappers. A query goes from the script class to its native class, collects
 * candidates from the instance-id map, then narrows them by flag, activity and the wrapper's own
 * class. The creation paths share one order: produce a behaviour, bind it to its script, then run
 * the awake step where it is wanted. Destruction and unloading check their target first and leave
 * the teardown itself to the object system.
 */
#include "scripting/script_object.h"

#include <cmath>
#include <cstring>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/startup/global_run_flag.h"
#include "core/text/format_string.h"
#include "objects/component.h"
#include "objects/delayed_call_scheduler.h"
#include "objects/enabled_component.h"
#include "objects/entity.h"
#include "objects/instance_id_map.h"
#include "objects/manager_object.h"
#include "objects/native_object.h"
#include "objects/object_destruction.h"
#include "objects/transform/transform.h"
#include "scripting/behaviour.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_api.h"
#include "scripting/script_array.h"
#include "scripting/script_asset.h"
#include "scripting/script_class_info.h"
#include "scripting/script_core.h"
#include "scripting/script_native_type.h"
#include "scripting/script_wrapper.h"

namespace {

// Bit 15 of the object's word: the handling flag that keeps an object out of the queries.
constexpr uint32_t QueryHiddenHandlingFlag = NativeObject::HandlingKeptByEarlyTeardown;

bool IsQueryHidden(const NativeObject& object) { return (object.GetHandlingFlags() & QueryHiddenHandlingFlag) != 0; }

// A component without an entity counts as inactive.
bool EntityExistsAndIsActive(const Component& component)
{
    Entity* entity = component.GetEntity();
    return entity != nullptr && entity->IsActive();
}

// A behaviour as a run-time object (label 50, 16-byte aligned, a run-time instance id).
Behaviour* NewBehaviour()
{
    return static_cast<Behaviour*>(ProduceObject(&Behaviour::typeRecord, 0, Label50, CreateMode::Normal));
}

// The wrappers FindObjectsOfType keeps: on the stack up to FindStackCapacity, else in one
// block of label 1 sized for every candidate.
class KeptWrappers {
public:
    explicit KeptWrappers(uint32_t candidates)
    {
        // Exactly 249 candidates still fit on the stack; 250 take a block of 250 pointers.
        if (candidates > ScriptObject::FindStackCapacity) {
            block = static_cast<ScriptObjectPtr*>(
                MemAlloc(size_t(candidates) * sizeof(ScriptObjectPtr), alignof(ScriptObjectPtr), LabelTempThread, 0));
            data = block;
        }
    }
    ~KeptWrappers()
    {
        // A null block means that the stack array was used, so there is nothing to free.
        if (block != nullptr)
            MemFree(block, LabelTempThread);
    }
    // A copy would free the same block twice, and its data pointer could still aim at the source's
    // stack array.
    KeptWrappers(const KeptWrappers&) = delete;
    KeptWrappers& operator=(const KeptWrappers&) = delete;

    // There is no bounds check: the caller may add at most one wrapper for each candidate it
    // announced to the constructor.
    void Add(ScriptObjectPtr wrapper) { data[count++] = wrapper; }
    const ScriptObjectPtr* Data() const { return data; }
    uint32_t Count() const { return count; }

private:
    ScriptObjectPtr onStack[ScriptObject::FindStackCapacity];
    ScriptObjectPtr* block = nullptr;
    ScriptObjectPtr* data = onStack;
    uint32_t count = 0;
};

void DisableEnabledComponents(Entity& entity)
{
    for (uint32_t index = 0; index < entity.GetComponentCount(); ++index) {
        Component* component = entity.GetComponentAtIndex(index);
        // A null slot is skipped, and components without an enabled state are left as they are.
        if (component != nullptr && component->IsDerivedFrom(EnabledComponent::typeRecord))
            static_cast<EnabledComponent*>(component)->SetEnabled(false);
    }
}

}  // namespace

// ---- Queries ------------------------------------------------------------------------------------

bool ScriptObject::IsActiveForQueries(NativeObject* object)
{
    // Persistence is tested before the kind, so even an active entity is turned down when it is
    // persistent.
    if (object == nullptr || object->IsPersistent())
        return false;
    if (object->IsDerivedFrom(Entity::typeRecord))
        return static_cast<Entity*>(object)->IsActive();
    if (!object->IsDerivedFrom(Component::typeRecord))
        return true;
    // This must come before the entity test, which would turn down a behaviour of the second kind
    // that has no entity.
    if (const Behaviour* behaviour = Behaviour::Cast(object); behaviour != nullptr &&
                                                              behaviour->ClassStatus() == ScriptClassStatus::SecondBase)
        return true;
    return EntityExistsAndIsActive(*static_cast<Component*>(object));
}

ScriptArrayPtr ScriptObject::FindObjectsOfType(ScriptObjectPtr typeObject, FindMode mode)
{
    const ScriptClassPtr klass = ScriptClass::FromTypeObject(typeObject);
    if (klass == nullptr) {
        ReportAt("FindObjectsOfType was given a type without class", ReportMode::Error);
        return nullptr;
    }
    const TypeRecord* native = ScriptClass::FindNativeType(klass);
    if (native == nullptr) {
        const CoreString text = "FindObjectsOfType: the type does not stand for an engine class: " +
                                CoreString(ScriptClass::Name(klass)) + ".";
        ReportAt(text.c_str(), ReportMode::Error);
        return nullptr;
    }

    DynamicArray<NativeObject*> found(LabelTempThread);
    InstanceIdMap::FindObjectsOfType(*native, found, false);
    // Sized for the case that every candidate is kept, so that Add cannot run past the end.
    KeptWrappers kept(found.Size());
    for (NativeObject* object : found) {
        // The hidden flag also excludes objects in ActiveOnly mode; only IncludeHidden passes over
        // this test.
        if (mode != FindMode::IncludeHidden && IsQueryHidden(*object))
            continue;
        if (mode == FindMode::ActiveOnly && !IsActiveForQueries(object))
            continue;
        // The native type can be broader than the class asked for: for a script class that only
        // its base ScriptBehaviour gives a native type, the candidates are all behaviours, and the
        // wrapper's class picks the right ones. The tests above run first, so that objects they
        // reject get no wrapper made here.
        const ScriptObjectPtr wrapper = GetOrCreateWrapper(object);
        if (wrapper == nullptr || !ScriptClass::DerivesFrom(Class(wrapper), klass))
            continue;
        kept.Add(wrapper);
    }
    // When nothing was kept, this is still reached, with a count of 0.
    return ScriptArray::FromObjects(kept.Data(), kept.Count(), klass);
}

// ---- Creation -----------------------------------------------------------------------------------

ScriptObjectPtr ScriptObject::CreateInstance(ScriptObjectPtr typeObject, bool activate)
{
    const ScriptClassPtr klass = ScriptClass::FromTypeObject(typeObject);
    if (klass == nullptr)
        return nullptr;
    Behaviour* behaviour = NewBehaviour();
    if (behaviour == nullptr)
        return nullptr;
    // No managed object exists yet, hence the null; BindConstructedInstance passes its own there.
    // The class is bound before FinishCreation, so that the awake step runs on a behaviour that
    // has its script.
    behaviour->SetScriptFromClass(klass, nullptr);
    if (activate)
        Behaviour::FinishCreation(behaviour, true);
    return GetOrCreateWrapper(behaviour);
}

ScriptObjectPtr ScriptObject::CreateInstanceByName(const char* className)
{
    // A null name is searched and reported as an empty one, because the %s in the reports must not
    // receive null.
    const char* name = className != nullptr ? className : "";
    const ScriptCore* core = ScriptCore::Get();
    // Without a script core the lookup yields null and ends in the same report as an unknown name.
    ScriptAsset* asset = core != nullptr ? core->GetScriptAssets().FindByClassName(name) : nullptr;
    if (asset == nullptr) {
        ReportAt(FormatString("No script asset holds the class '%s' to create an instance of", name).c_str(),
                 ReportMode::Error);
        return nullptr;
    }
    const int32_t status = asset->ClassStatus();
    // The two tests split the failures: no class with status SecondBase or NoClass is reported as
    // not found, while any other status except SecondBase is reported as a wrong base. Past both,
    // the class exists and is of the second kind.
    if (asset->Class() == nullptr && (status == ScriptClassStatus::SecondBase || status == ScriptClassStatus::NoClass)) {
        ReportAt(FormatString("The class '%s' cannot be found", name).c_str(), ReportMode::Error);
        return nullptr;
    }
    if (status != ScriptClassStatus::SecondBase) {
        ReportAt(FormatString("The class '%s' does not derive from the script asset base class", name).c_str(),
                 ReportMode::Error);
        return nullptr;
    }
    Behaviour* behaviour = NewBehaviour();
    if (behaviour == nullptr)
        return nullptr;
    // The script is bound through the asset's instance id here, not through a class as in
    // CreateInstance.
    behaviour->UpdateScriptState(ObjectRef{asset->GetInstanceId()}, nullptr);
    Behaviour::FinishCreation(behaviour, true);
    return GetOrCreateWrapper(behaviour);
}

void ScriptObject::BindConstructedInstance(ScriptObjectPtr object)
{
    // An object that already has a native side is left alone, so that it does not get a second
    // behaviour.
    if (object == nullptr || ScriptWrapper::NativeObjectOf(object) != nullptr)
        return;
    const ScriptClassPtr klass = Class(object);
    const CoreString full = Behaviour::FullClassName(klass);
    ReportAt(FormatString("'%s' must be made with the create-instance operation, not constructed directly",
                          full.c_str())
                 .c_str(),
             ReportMode::Warning);
    Behaviour* behaviour = NewBehaviour();
    if (behaviour == nullptr)
        return;
    // Handing over the object ties the new behaviour to the instance that the script already
    // holds.
    behaviour->SetScriptFromClass(klass, object);
    Behaviour::FinishCreation(behaviour, true);
}

// ---- Destruction and unloading ------------------------------------------------------------------

void ScriptObject::Destroy(ObjectRef object, float delaySeconds)
{
    if (!GetGlobalFlag()) {
        ReportAt("Objects cannot be destroyed while the engine is not running", ReportMode::Error);
        return;
    }
    NativeObject* target = object.Dereference();
    // A reference to an object that no longer exists is ignored without a report.
    if (target == nullptr)
        return;
    // NaN compares false with everything: it counts as no delay.
    const float delay = delaySeconds > 0.0f ? delaySeconds : 0.0f;
    // A delay of -2 has become 0 by now and enters this block; 0.5 skips it, so the object stays
    // enabled while it waits.
    if (delay <= 0.0f) {
        if (target->IsDerivedFrom(EnabledComponent::typeRecord)) {
            static_cast<EnabledComponent*>(target)->SetEnabled(false);
        } else if (target->IsDerivedFrom(Entity::typeRecord)) {
            Entity& entity = *static_cast<Entity*>(target);
            DisableEnabledComponents(entity);
            if (const Transform* transform = entity.GetTransform()) {
                // Only direct children are visited; the components of deeper descendants are not
                // disabled here.
                for (uint32_t index = 0; index < transform->GetChildCount(); ++index) {
                    const Transform* child = transform->GetChild(index);
                    if (Entity* childEntity = child != nullptr ? child->GetEntity() : nullptr)
                        DisableEnabledComponents(*childEntity);
                }
            }
        }
    }
    // A delay of 0 takes this route too: the object is handed to the scheduler, not destroyed by
    // this method.
    DestroyObjectDelayed(target, delay);
}

void ScriptObject::DestroyChecked(NativeObject* object) { DestroyObjectChecked(object, false); }

bool ScriptObject::MayBeUnloaded(NativeObject* object)
{
    if (object == nullptr)
        return false;
    // Behaviours are decided first, because the component test below would refuse those of the
    // second kind as well.
    if (const Behaviour* behaviour = Behaviour::Cast(object))
        return behaviour->IsSecondKind();
    return !object->IsDerivedFrom(Entity::typeRecord) && !object->IsDerivedFrom(ManagerObject::typeRecord) &&
           !object->IsDerivedFrom(Component::typeRecord);
}

void ScriptObject::UnloadAsset(NativeObject* object)
{
    if (object == nullptr)
        return;
    // This test comes first, so a run-time entity gets this report and not the one about entities
    // and components.
    if (!object->IsPersistent()) {
        ReportAt("Only assets loaded from files can be unloaded", ReportMode::Error, object->GetInstanceId());
        return;
    }
    if (!MayBeUnloaded(object)) {
        ReportAt("Entities and components cannot be unloaded: only assets can", ReportMode::Error,
                 object->GetInstanceId());
        return;
    }
    NativeObject::Destroy(object);
}

// ---- Classes ------------------------------------------------------------------------------------

bool ScriptClass::IsNamed(ScriptClassPtr klass)
{
    if (klass == nullptr || std::strcmp(Name(klass), NamedClassName) != 0)
        return false;
    const ScriptClassPtr engineBase = ScriptCore::CoreClasses().EngineObjectBase();
    // The name alone does not decide: a class called ScriptBehaviour in another image fails here,
    // as does every class while the engine base is not known.
    return engineBase != nullptr && Image(klass) == Image(engineBase);
}
