// Engine.Core.Entity: component queries and adding, activation, layer and tag, the entity's
// scene, messages, construction, and the static lookups by path and tag.
#include "core/containers/dynamic_array.h"
#include "core/log/report.h"
#include "core/text/format_string.h"
#include "objects/component.h"
#include "objects/entity.h"
#include "objects/entity_activation.h"
#include "objects/tag_layer_manager.h"
#include "objects/tag_layer_manager_script.h"
#include "objects/transform/transform.h"
#include "runtime/scene.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/bindings/binding_groups.h"
#include "scripting/bindings/entity_routines.h"
#include "scripting/core_binding_registration.h"
#include "scripting/script_array.h"
#include "scripting/script_component_query.h"
#include "scripting/script_core.h"
#include "scripting/script_message.h"

namespace {

Entity& Self(ScriptObjectPtr self) { return Binding::ThisOrThrow<Entity>(self); }

ScriptObjectPtr Query(Entity& entity, ScriptObjectPtr type, uint8_t recursive, uint8_t single, uint8_t includeInactive,
                      int32_t scope, uint8_t elementClassIsType, ScriptObjectPtr list)
{
    ScriptComponentQuery query;
    query.entity = &entity;
    query.type = type;
    query.resultList = list;
    query.recursive = recursive;
    query.single = single;
    query.includeInactive = includeInactive;
    query.scope = scope;
    query.elementClassIsType = elementClassIsType;
    return ScriptComponentQuery::Run(query);
}

// ===== Component queries and adding =====

// The first match on the entity itself, inactive or not: the query's own single-entity form.
ScriptObjectPtr GetComponent(ScriptObjectPtr self, ScriptObjectPtr type)
{
    return ScriptComponentQuery::GetFirst(&Self(self), type);
}

ScriptObjectPtr GetComponentInChildren(ScriptObjectPtr self, ScriptObjectPtr type, int32_t includeInactive)
{
    return Query(Self(self), type, 1, 1, Binding::ToBool(includeInactive), ScriptComponentQuery::ChildrenScope, 1,
                 nullptr);
}

// Inactive parents are never searched.
ScriptObjectPtr GetComponentInParent(ScriptObjectPtr self, ScriptObjectPtr type)
{
    return Query(Self(self), type, 1, 1, 0, ScriptComponentQuery::ParentsScope, 1, nullptr);
}

ScriptObjectPtr GetComponents(ScriptObjectPtr self, ScriptObjectPtr type, int32_t typedResult, int32_t recursive,
                              int32_t includeInactive, int32_t upwards, ScriptObjectPtr list)
{
    return Query(Self(self), type, Binding::ToBool(recursive), 0, Binding::ToBool(includeInactive),
                 Binding::ToBool(upwards) ? ScriptComponentQuery::ParentsScope : ScriptComponentQuery::ChildrenScope,
                 Binding::ToBool(typedResult), list);
}

ScriptObjectPtr GetComponentByName(ScriptObjectPtr self, ScriptStringArg typeName)
{
    Entity& entity = Self(self);
    const CoreString text(typeName.ToStdString().c_str());
    return ScriptComponentQuery::FindByName(&entity, text.c_str());
}

ScriptObjectPtr GetTransform(ScriptObjectPtr self)
{
    Entity& entity = Self(self);
    return Binding::WrapperOf(entity.GetComponentCount() != 0 ? entity.GetComponentAtIndex(0) : nullptr);
}

ScriptObjectPtr AddComponentByType(ScriptObjectPtr self, ScriptObjectPtr type)
{
    return Binding::AddComponentByType(Self(self), type);
}

ScriptObjectPtr AddComponentByName(ScriptObjectPtr self, ScriptStringArg className)
{
    Entity& entity = Self(self);
    const CoreString text(className.ToStdString().c_str());
    return Binding::AddComponentByName(entity, text.c_str());
}

// ===== Activation and layer =====

// The entity reports a layer of 32 or more and keeps its own.
void SetLayer(ScriptObjectPtr self, int32_t layer) { Self(self).SetLayer(layer); }

void SetActive(ScriptObjectPtr self, int32_t active) { Self(self).SetActive(Binding::ToBool(active)); }

int32_t IsActiveInHierarchy(ScriptObjectPtr self) { return Self(self).IsActive(); }

void SetActiveRecursively(ScriptObjectPtr self, int32_t active)
{
    Self(self).SetActiveRecursively(Binding::ToBool(active));
}

// The flag has no meaning for entities on this platform: it is accepted and always reads false.
void SetUnkeptFlag(ScriptObjectPtr self, int32_t) { Self(self); }

int32_t GetUnkeptFlag(ScriptObjectPtr self)
{
    Self(self);
    return Binding::ReturnFalse();
}

// ===== Tags =====

int32_t CompareTag(ScriptObjectPtr self, ScriptStringArg tag)
{
    Entity& entity = Self(self);
    return TagIndexFromScriptString(tag.string) == static_cast<int32_t>(entity.GetTag());
}

// A null or undefined name is reported and leaves the tag as it is.
void SetTag(ScriptObjectPtr self, ScriptStringArg tag)
{
    Entity& entity = Self(self);
    if (tag.IsNull()) {
        ReportAt(FormatString("Cannot set the tag of entity %d to null", entity.GetInstanceId()).c_str(),
                 ReportMode::Error, entity.GetInstanceId());
        return;
    }
    const CoreString text(tag.ToStdString().c_str());
    const TagLayerManager* manager = TagLayerManager::Get();
    const int32_t index = manager != nullptr ? manager->TagFromName(text.c_str()) : -1;
    if (index < 0) {
        ReportAt(FormatString("The tag \"%s\" is not defined", text.c_str()).c_str(), ReportMode::Error,
                 entity.GetInstanceId());
        return;
    }
    entity.SetTag(static_cast<uint16_t>(index));
}

ScriptStringPtr GetTag(ScriptObjectPtr self)
{
    Entity& entity = Self(self);
    const TagLayerManager* manager = TagLayerManager::Get();
    const LabelledString* name = manager != nullptr ? &manager->TagToName(entity.GetTag()) : nullptr;
    if (name == nullptr || name->Length() == 0)
        ScriptException::ThrowViaCore("The tag %u of entity %s is not defined", static_cast<uint32_t>(entity.GetTag()),
                                      entity.GetName());
    return ScriptString::NewFromUtf8Len(name->Data(), static_cast<int32_t>(name->Length()));
}

// ===== Scene =====

void GetScene(ScriptObjectPtr self, int32_t* handle)
{
    Entity& entity = Self(self);
    const Scene* scene = Transform::GetScene(entity.GetTransform());
    *handle = scene != nullptr ? scene->GetHandle() : 0;
}

// ===== Messages (the options are accepted and not used) =====

void SendMessageUpwards(ScriptObjectPtr self, ScriptStringArg name, ScriptObjectPtr value, int32_t)
{
    ScriptMessage::SendUpwards(&Self(self), name.string, value);
}

void SendMessage(ScriptObjectPtr self, ScriptStringArg name, ScriptObjectPtr value, int32_t)
{
    ScriptMessage::Send(&Self(self), name.string, value);
}

void BroadcastMessage(ScriptObjectPtr self, ScriptStringArg name, ScriptObjectPtr value, int32_t)
{
    ScriptMessage::Broadcast(&Self(self), name.string, value);
}

// ===== Construction and static lookups =====

// The wrapper the script constructed becomes the new entity's.
void Construct(ScriptObjectPtr wrapper, ScriptStringArg name)
{
    const CoreString text(name.ToStdString().c_str());
    Entity* entity = Binding::CreateEntityWithDefaultComponents(name.IsNull() ? nullptr : text.c_str());
    if (entity != nullptr)
        ScriptObject::GetOrCreateWrapperLocked(wrapper, entity);
}

ScriptObjectPtr Find(ScriptStringArg path)
{
    const CoreString text(path.ToStdString().c_str());
    const Transform* found = Transform::FindRootByPath(text.c_str());
    return Binding::WrapperOf(found != nullptr ? found->GetEntity() : nullptr);
}

ScriptArrayPtr FindAllWithTag(ScriptStringArg tag)
{
    const int32_t index = TagIndexFromScriptString(tag.string);
    DynamicArray<Entity*> found(LabelTempThread);
    if (index >= 0)
        FindActiveEntitiesWithTag(index, found);
    const ScriptCore* core = ScriptCore::Get();
    ScriptClassPtr entityClass = core != nullptr ? core->ScriptClassOfNative(Entity::typeRecord) : nullptr;
    ScriptArrayPtr array = ScriptArray::New(entityClass, static_cast<int32_t>(sizeof(ScriptObjectPtr)), found.Size());
    if (array == nullptr || found.Size() == 0)
        return array;
    DynamicArray<NativeObject*> objects(LabelTempThread);
    objects.Reserve(found.Size());
    for (uint32_t i = 0; i < found.Size(); ++i)
        objects.PushBack(found[i]);
    ScriptArray::FromNativeObjects(array, objects.Data(), objects.Size(), 0);
    return array;
}

#define ENTITY_CALL(function) BindNativeCall<&function>("Engine.Core.Entity::" #function)

const NativeCallBinding Calls[] = {
    ENTITY_CALL(GetComponent),
    ENTITY_CALL(GetComponentInChildren),
    ENTITY_CALL(GetComponentInParent),
    ENTITY_CALL(GetComponents),
    ENTITY_CALL(GetComponentByName),
    ENTITY_CALL(GetTransform),
    ENTITY_CALL(AddComponentByType),
    ENTITY_CALL(AddComponentByName),
    ENTITY_CALL(SetLayer),
    ENTITY_CALL(SetActive),
    ENTITY_CALL(IsActiveInHierarchy),
    ENTITY_CALL(SetActiveRecursively),
    ENTITY_CALL(SetUnkeptFlag),
    ENTITY_CALL(GetUnkeptFlag),
    ENTITY_CALL(CompareTag),
    ENTITY_CALL(SetTag),
    ENTITY_CALL(GetTag),
    ENTITY_CALL(GetScene),
    ENTITY_CALL(SendMessageUpwards),
    ENTITY_CALL(SendMessage),
    ENTITY_CALL(BroadcastMessage),
    ENTITY_CALL(Construct),
    ENTITY_CALL(Find),
    ENTITY_CALL(FindAllWithTag),
    NativeCallBinding::EndMark(),
};

#undef ENTITY_CALL

}  // namespace

void EntityBindings::Register() { RegisterNativeCallTable(Calls); }
