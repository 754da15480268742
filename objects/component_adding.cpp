/*
 * Adds components to an entity by class id, script class or name, in two phases.
 * CollectComponentsToAdd first walks the requested class and what it requires, recursively,
 * checking against both the entity and the list `planned`, and fills `toCreate` without adding
 * anything to the entity, so a refusal creates no component. CreateAndAttachComponent then works
 * through `toCreate` in order, requirements before the class that needs them. Script behaviours go
 * the same way with a script class beside their shared class id, and their rules come from slots
 * that may be empty. AddComponentUnchecked skips the first phase.
 */
#include "objects/component_adding.h"

#include <strings.h>

#include <cstring>

#include "core/containers/dynamic_array.h"
#include "core/log/report.h"
#include "core/text/format_string.h"
#include "objects/component.h"
#include "objects/component_requirements.h"
#include "objects/entity.h"
#include "objects/instance_id_map.h"
#include "objects/message_catalogue.h"
#include "objects/script_bridge_object_slots.h"
#include "objects/script_class_slots.h"
#include "objects/type_registry.h"

namespace {

constexpr int32_t TransformClassId = 4;
constexpr int32_t AnchoredTransformClassId = 224;

using PendingList = DynamicArray<PendingComponent>;

const char* ClassName(int32_t classId)
{
    const char* name = TypeRegistry::GetClassNameById(classId);
    return name != nullptr && name[0] != '\0' ? name : "(unknown class)";
}

void SetError(CoreString* error, const CoreString& text)
{
    if (error != nullptr)
        *error = text;
}

// Appends instead of replacing; AddComponent clears the text before the creation phase, so what is
// collected there starts from empty.
void AppendError(CoreString* error, const CoreString& text)
{
    if (error != nullptr)
        error->append(text);
}

// ---- Script behaviours -----------------------------------------------------------------------

void* ScriptClassOfPending(const PendingComponent& pending)
{
    // A native component also stands for a script class when the bridge knows one, so it can meet
    // a script's requirement. With the bridge slot empty the answer is null.
    if (pending.scriptClass != nullptr)
        return pending.scriptClass;
    const auto ofNative = GetScriptBridgeObjectSlots().ScriptClassOfNativeClass;
    return ofNative != nullptr ? ofNative(TypeRegistry::FindByPersistentID(pending.classId)) : nullptr;
}

bool CheckScriptValidity(void* scriptClass, CoreString* error)
{
    const ScriptBehaviourObjectSlots& behaviours = GetScriptBehaviourObjectSlots();
    void* asset = behaviours.FindScriptAssetOfClass != nullptr ? behaviours.FindScriptAssetOfClass(scriptClass) : nullptr;
    if (asset == nullptr) {
        SetError(error, "The script behaviour cannot be added: its script asset is missing");
        return false;
    }
    bool classMissing = false;
    const int32_t code = behaviours.ValidateScriptAsset != nullptr ? behaviours.ValidateScriptAsset(asset, classMissing) : 0;
    if (code == 0)
        return true;
    const char* script = behaviours.ScriptAssetName != nullptr ? behaviours.ScriptAssetName(asset) : ScriptClassNameOrDefault(scriptClass);
    const char* reason = nullptr;
    // The order decides which reason is given: -3 wins over a missing class, and a missing class
    // wins over the remaining codes. With code -1 and classMissing set, the text says that the
    // class cannot be found, not that it is no behaviour.
    if (code == -3)
        reason = "the script needs to be compiled again";
    else if (classMissing)
        reason = "the script's class cannot be found; the file name and the class name must match";
    else if (code == -1)
        reason = "the script class is not a behaviour";
    else if (code == -4)
        reason = "the script class is abstract";
    else if (code == -5)
        reason = "the script class is generic";
    else if (code == -6)
        reason = "the script class is an editor class";
    else
        reason = "the script is not valid";
    SetError(error, FormatString("The script behaviour '%s' cannot be added: %s", script, reason));
    return false;
}

bool CheckDisallowMultiple(const Entity& entity, void* scriptClass, CoreString* error)
{
    // The components are compared with the class the slot returns, not with scriptClass itself;
    // null means that there is no restriction.
    const auto disallowMultiple = GetScriptBehaviourObjectSlots().DisallowMultipleClass;
    void* marked = disallowMultiple != nullptr ? disallowMultiple(scriptClass) : nullptr;
    if (marked == nullptr)
        return true;
    for (uint32_t index = 0; index < entity.GetComponentCount(); ++index) {
        const Component* component = entity.GetComponentAtIndex(index);
        if (component == nullptr || !IsScriptBehaviourClassIndex(component->GetClassIndex()))
            continue;
        void* found = ScriptClassOfComponent(*component);
        if (!ScriptClassMatches(found, marked))
            continue;
        if (found == marked) {
            SetError(error, FormatString("Cannot add '%s' to '%s': it already has a '%s', which may appear only once",
                                         ScriptClassNameOrDefault(scriptClass), entity.GetName(), ScriptClassNameOrDefault(found)));
        } else {
            SetError(error, FormatString("Cannot add '%s' to '%s': it already has a '%s', derived from '%s', which "
                                         "may appear only once",
                                         ScriptClassNameOrDefault(scriptClass), entity.GetName(), ScriptClassNameOrDefault(found),
                                         ScriptClassNameOrDefault(marked)));
        }
        return false;
    }
    return true;
}

bool CollectComponentsToAdd(Entity* entity, int32_t classId, void* scriptClass, PendingList& toCreate,
                            PendingList& planned, CoreString* error);

bool EntityHasScriptType(const Entity& entity, void* type)
{
    for (uint32_t index = 0; index < entity.GetComponentCount(); ++index) {
        const Component* component = entity.GetComponentAtIndex(index);
        if (component != nullptr && ScriptClassMatches(ScriptClassOfComponent(*component), type))
            return true;
    }
    return false;
}

bool IsEngineNamespace(const char* space)
{
    return space != nullptr &&
           (strcasecmp(space, EngineScriptNamespace) == 0 ||
            std::strncmp(space, EngineClassNamePrefix, std::strlen(EngineClassNamePrefix)) == 0);
}

// Queues what a script class requires, by the same checks as a direct request. A type counts as
// met when a planned or an attached component matches it; the first requirement that is refused
// stops the walk and fails the whole request.
bool CollectScriptRequirements(void* scriptClass, Entity* entity, PendingList& toCreate, PendingList& planned,
                               CoreString* error)
{
    const ScriptBehaviourObjectSlots& behaviours = GetScriptBehaviourObjectSlots();
    const ScriptBridgeObjectSlots& bridge = GetScriptBridgeObjectSlots();
    if (behaviours.RequiredTypes == nullptr)
        return true;
    DynamicArray<void*> types(LabelTempThread);
    behaviours.RequiredTypes(scriptClass, types);
    for (void* type : types) {
        if (type == nullptr)
            continue;
        bool satisfied = false;
        for (const PendingComponent& pending : planned)
            satisfied = satisfied || ScriptClassMatches(ScriptClassOfPending(pending), type);
        if (satisfied || EntityHasScriptType(*entity, type))
            continue;
        int32_t chosenId = -1;
        void* chosenClass = nullptr;
        const char* space = bridge.ClassNamespace != nullptr ? bridge.ClassNamespace(type) : "";
        if (IsEngineNamespace(space)) {
            const TypeRecord* record = TypeRegistry::FindByName(ScriptClassNameOrDefault(type));
            if (record != nullptr && record->HasClassIndex() && TypeRegistry::IsDerivedFrom(record->classIndex, Component::typeRecord))
                chosenId = record->persistentId;
        }
        // Reached for types outside the engine namespace and for engine names that are no
        // registered component class. Such a type is added as a script behaviour; without a script
        // asset it is passed over and the request goes on.
        if (chosenId == -1) {
            if (behaviours.FindScriptAssetOfClass == nullptr || behaviours.FindScriptAssetOfClass(type) == nullptr)
                continue;
            chosenId = ScriptBehaviourClassId;
            chosenClass = type;
        }
        if (!RequireConcreteClass(entity, chosenId, error) ||
            !CollectComponentsToAdd(entity, chosenId, chosenClass, toCreate, planned, error))
            return false;
    }
    return true;
}

// ---- The checks ----------------------------------------------------------------------------

bool CollectComponentsToAdd(Entity* entity, int32_t classId, void* scriptClass, PendingList& toCreate,
                            PendingList& planned, CoreString* error)
{
    const char* name = ClassName(classId);
    if ((entity->GetActivationState() & Entity::BeingDestroyed) != 0) {
        SetError(error, "A component cannot be added to an entity that is being destroyed");
        return false;
    }
    const TypeRecord* record = TypeRegistry::FindByPersistentID(classId);
    // Establishes that the id names a Component class, which the static_cast in
    // CreateAndAttachComponent relies on.
    if (record == nullptr || !record->HasClassIndex() ||
        !TypeRegistry::IsDerivedFrom(static_cast<uint32_t>(record->classIndex), Component::typeRecord)) {
        SetError(error, FormatString("'%s' is not a component class", name));
        return false;
    }
    if (const Component* existing = entity->FindConflictingComponent(classId)) {
        SetError(error, FormatString("Cannot add '%s' to '%s': it conflicts with the existing component '%s'", name,
                                     entity->GetName(), existing->GetClassName()));
        return false;
    }
    // The entity does not hold the planned components yet, so conflicts among them have to be
    // looked for separately. -1 means none.
    const int32_t plannedConflict = FindConflictInList(planned, classId);
    if (plannedConflict != -1) {
        SetError(error, FormatString("Cannot add '%s' to '%s': it conflicts with '%s', which is being added with it",
                                     name, entity->GetName(), ClassName(plannedConflict)));
        return false;
    }
    if (!CanAddComponentClass(*entity, classId)) {
        SetError(error, FormatString("Cannot add '%s' to '%s': the entity already has one and it may not repeat", name,
                                     entity->GetName()));
        return false;
    }
    if (entity->IsPersistent() && (entity->GetHandlingFlags() & NativeObject::HandlingNoComponentsOnPersistent) != 0) {
        SetError(error, FormatString("Cannot add '%s' to '%s': no components may be added to this entity", name,
                                     entity->GetName()));
        return false;
    }
    if (record->isAbstract != 0) {
        SetError(error, FormatString("Cannot add '%s': '%s' is an abstract class", name, name));
        return false;
    }
    // Recorded before the requirements are walked, which ends cycles: if A requires B and B
    // requires A, the walk from B finds A in `planned` and goes no further. `planned` is then A, B
    // and `toCreate` is B, A.
    planned.PushBack(PendingComponent{classId, scriptClass});

    for (const int32_t required : GetRequiredClasses(classId)) {
        // A derived component is enough, whether attached or planned, so a requirement on a base
        // class does not add a second one.
        if (entity->CountComponentsDerivedFrom(required) > 0 || ListContainsDerived(planned, required))
            continue;
        if (!RequireConcreteClass(entity, required, error) ||
            !CollectComponentsToAdd(entity, required, nullptr, toCreate, planned, error))
            return false;
    }

    // Script behaviours share one class id, so the checks above cannot tell them apart; these
    // rules look at scriptClass instead.
    if (classId == ScriptBehaviourClassId) {
        if (!CheckScriptValidity(scriptClass, error) || !CheckDisallowMultiple(*entity, scriptClass, error) ||
            !CollectScriptRequirements(scriptClass, entity, toCreate, planned, error))
            return false;
    }
    // Appended after its requirements, which puts the requested class last; AddComponent relies on
    // this for its return value.
    toCreate.PushBack(PendingComponent{classId, scriptClass});
    return true;
}

// Compares the pointer without dereferencing it, so it may be asked about a component that has
// been destroyed meanwhile. Without a map the answer is no.
bool StillNames(int32_t instanceId, const Component* component)
{
    const InstanceIdMap* map = InstanceIdMap::Get();
    return map != nullptr && map->Find(instanceId) == component;
}

Component* CreateAndAttachComponent(int32_t classId, Entity* entity, void* scriptClass, void* scriptAsset,
                                    CoreString* error)
{
    const TypeRecord* record = TypeRegistry::FindByPersistentID(classId);
    const bool isTransform = IsTransformClassId(classId);
    // Only class 4 is refused beside an exact match. Class 224 passes this test on an entity that
    // has a 4 and goes on to EnsureSingleTransform, with false as the first argument.
    if (classId == TransformClassId && record != nullptr && entity->GetComponentExact(*record) != nullptr) {
        AppendError(error, FormatString("The entity already has a '%s'", ClassName(classId)));
        return nullptr;
    }
    Component* component = static_cast<Component*>(ProduceObject(record, 0, Label50, CreateMode::Normal));
    if (component == nullptr) {
        AppendError(error, FormatString("A '%s' could not be created", ClassName(classId)));
        return nullptr;
    }
    // This first Reset runs while the component is detached; the second runs once the entity, and
    // for a script behaviour its script, are in place.
    component->Reset();
    entity->AddComponentInternal(component);
    if (!isTransform && IsScriptBehaviourClassIndex(component->GetClassIndex())) {
        // Read before the attachment, because the component may no longer exist afterwards to be
        // asked for its id.
        const int32_t instanceId = component->GetInstanceId();
        const auto attach = GetScriptBehaviourObjectSlots().AttachScript;
        if (attach != nullptr)
            attach(component, scriptAsset, scriptClass);
        // The id no longer leads to this component, so nothing below may touch it; null is
        // returned and `error` gets no text.
        if (!StillNames(instanceId, component))
            return nullptr;
    }
    component->Reset();
    component->AfterReset();
    if (isTransform)
        entity->EnsureSingleTransform(classId == TransformClassId, true);
    // Sent after the second Reset, so handlers see the component attached and reset; OnLoaded
    // follows once they have run.
    MessageData data = MessageData::Pointer(&Component::typeRecord, component);
    entity->SendMessage(ComponentAddedMessage, &data);
    component->OnLoaded(LoadMode::MadeByCode);
    return component;
}

}  // namespace

bool IsTransformClassId(int32_t classId) { return classId == TransformClassId || classId == AnchoredTransformClassId; }

// Refuses an abstract class with a message naming the concrete ones. An unknown id passes here,
// and CollectComponentsToAdd rejects it as no component class. `entity` is read only for the
// message, so it must be non-null when `error` is given.
bool RequireConcreteClass(const Entity* entity, int32_t classId, CoreString* error)
{
    const TypeRecord* record = TypeRegistry::FindByPersistentID(classId);
    if (record == nullptr || record->isAbstract == 0)
        return true;
    if (error == nullptr)
        return false;
    DynamicArray<int32_t> concrete(LabelTempThread);
    TypeRegistry::FindDerivedClassIds(classId, concrete, 1);
    CoreString choices;
    for (uint32_t index = 0; index < concrete.Size(); ++index) {
        if (index > 0)
            choices += " or ";
        choices += FormatString("'%s'", ClassName(concrete[index]));
    }
    SetError(error, FormatString("'%s' needs a concrete component derived from '%s': add %s", entity->GetName(),
                                 ClassName(classId), choices.c_str()));
    return false;
}

// Returns the requested component, not one added as its requirement, since the requested one is
// created last. Null means a null entity, a refused check or a failed creation; with a null entity
// `error` is left as it was.
Component* AddComponent(Entity* entity, int32_t classId, void* scriptClass, CoreString* error)
{
    if (entity == nullptr)
        return nullptr;
    PendingList toCreate(LabelTempThread);
    PendingList planned(LabelTempThread);
    if (!CollectComponentsToAdd(entity, classId, scriptClass, toCreate, planned, error))
        return nullptr;
    if (error != nullptr)
        error->clear();
    Component* created = nullptr;
    const auto assetOf = GetScriptBehaviourObjectSlots().FindScriptAssetOfClass;
    for (const PendingComponent& pending : toCreate) {
        void* asset = pending.scriptClass != nullptr && assetOf != nullptr ? assetOf(pending.scriptClass) : nullptr;
        // A failed creation ends the call; the components created before it stay.
        created = CreateAndAttachComponent(pending.classId, entity, pending.scriptClass, asset, error);
        if (created == nullptr)
            break;
    }
    return created;
}

// A native component class wins over a script class of the same name. A name that belongs to a
// native class of another kind is still tried as a script, and `record` then decides which failure
// text is given.
Component* AddComponentByName(Entity* entity, const char* name, CoreString* error)
{
    if (name == nullptr)
        name = "";
    const size_t prefixLength = std::strlen(EngineClassNamePrefix);
    // Moves past the engine prefix, so the native and the script lookup both see the bare name. A
    // null name became empty above, because strncmp needs a string.
    if (std::strncmp(name, EngineClassNamePrefix, prefixLength) == 0)
        name += prefixLength;
    const TypeRecord* record = TypeRegistry::FindByName(name);
    if (record != nullptr && record->HasClassIndex() &&
        TypeRegistry::IsDerivedFrom(static_cast<uint32_t>(record->classIndex), Component::typeRecord))
        return AddComponent(entity, record->persistentId, nullptr, error);
    const auto byName = GetScriptBehaviourObjectSlots().FindScriptClassByName;
    if (void* scriptClass = byName != nullptr ? byName(name) : nullptr)
        return AddComponent(entity, ScriptBehaviourClassId, scriptClass, error);
    if (record == nullptr)
        SetError(error, FormatString("Cannot add the component '%s': no class of that name exists", name));
    else
        SetError(error, FormatString("Cannot add the component '%s': the class is not a component class", name));
    return nullptr;
}

void Entity::AddComponentsByName(Entity* entity, std::initializer_list<const char*> names)
{
    // Each name gets its own error text, and a failure is reported without stopping the names
    // after it.
    for (const char* name : names) {
        CoreString error;
        if (AddComponentByName(entity, name, &error) == nullptr)
            ReportAt(error.c_str(), ReportMode::Error);
    }
}

Entity* Entity::CreateWithComponentsAndFlags(const char* name, bool activate, uint32_t handlingFlags,
                                             std::initializer_list<const char*> componentNames)
{
    Entity* entity = static_cast<Entity*>(ProduceObject(&Entity::typeRecord, 0, Label50, CreateMode::Normal));
    if (entity == nullptr)
        return nullptr;
    // The flags go in before the components because CollectComponentsToAdd reads them when it
    // decides whether the entity takes any.
    entity->SetHandlingFlags(handlingFlags);
    entity->Reset();
    entity->SetName(name);
    entity->OnLoaded(LoadMode::MadeByCode);
    if (activate)
        entity->Activate();
    AddComponentsByName(entity, componentNames);
    return entity;
}

Entity* Entity::CreateWithComponents(const char* name, std::initializer_list<const char*> componentNames)
{
    return CreateWithComponentsAndFlags(name, true, 0, componentNames);
}

// Leaves out the conflict checks, requirements, script attachment, the single-transform step and
// ComponentAddedMessage. The caller must pass a non-null entity and the id of a component class,
// because the cast below is not checked.
Component* AddComponentUnchecked(Entity* entity, int32_t classId)
{
    Component* component = static_cast<Component*>(
        ProduceObject(TypeRegistry::FindByPersistentID(classId), 0, Label50, CreateMode::Normal));
    if (component == nullptr)
        return nullptr;
    component->Reset();
    entity->AddComponentInternal(component);
    component->Reset();
    component->AfterReset();
    component->OnLoaded(LoadMode::MadeByCode);
    return component;
}

