// Engine.Core.Component: instance members of every component that work through its entity.
// A component without entity raises the null-reference exception, as a destroyed one does.
#include <cstring>

#include "objects/component.h"
#include "objects/entity.h"
#include "objects/tag_layer_manager_script.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/bindings/binding_groups.h"
#include "scripting/core_binding_registration.h"
#include "scripting/script_component_query.h"
#include "scripting/script_message.h"

namespace {

Entity& EntityOrThrow(ScriptObjectPtr self)
{
    Entity* entity = Binding::ThisOrThrow<Component>(self).GetEntity();
    if (entity == nullptr)
        ScriptException::ThrowNullReferenceNoMessage();
    return *entity;
}

// The script passes the end of its result slot: the slot is the pointer-sized word before it.
// The slot is written before any raise, so a script that catches the exception reads null.
void GetComponentFastPath(ScriptObjectPtr self, ScriptObjectPtr type, char* resultSlotEnd)
{
    ScriptObjectPtr result = nullptr;
    char* slot = resultSlotEnd - sizeof(ScriptObjectPtr);
    std::memcpy(slot, &result, sizeof(result));
    result = ScriptComponentQuery::GetFirst(&EntityOrThrow(self), type);
    std::memcpy(slot, &result, sizeof(result));
}

ScriptObjectPtr GetEntity(ScriptObjectPtr self)
{
    return Binding::WrapperOf(Binding::ThisOrThrow<Component>(self).GetEntity());
}

ScriptObjectPtr GetComponentByName(ScriptObjectPtr self, ScriptStringArg typeName)
{
    Entity& entity = EntityOrThrow(self);
    const CoreString text(typeName.ToStdString().c_str());
    return ScriptComponentQuery::FindByName(&entity, text.c_str());
}

void GetComponentsIntoList(ScriptObjectPtr self, ScriptObjectPtr type, ScriptObjectPtr list)
{
    ScriptComponentQuery query;
    query.entity = &EntityOrThrow(self);
    query.type = type;
    query.resultList = list;
    query.includeInactive = 1;
    ScriptComponentQuery::Run(query);
}

int32_t CompareTag(ScriptObjectPtr self, ScriptStringArg tag)
{
    Entity& entity = EntityOrThrow(self);
    return TagIndexFromScriptString(tag.string) == static_cast<int32_t>(entity.GetTag());
}

// The options of the three message calls are accepted and not used.
void SendMessageUpwards(ScriptObjectPtr self, ScriptStringArg name, ScriptObjectPtr value, int32_t)
{
    Entity& entity = EntityOrThrow(self);
    ScriptMessage::SendUpwards(&entity, name.string, value);
}

void SendMessage(ScriptObjectPtr self, ScriptStringArg name, ScriptObjectPtr value, int32_t)
{
    Entity& entity = EntityOrThrow(self);
    ScriptMessage::Send(&entity, name.string, value);
}

void BroadcastMessage(ScriptObjectPtr self, ScriptStringArg name, ScriptObjectPtr value, int32_t)
{
    Entity& entity = EntityOrThrow(self);
    ScriptMessage::Broadcast(&entity, name.string, value);
}

#define COMPONENT_CALL(function) BindNativeCall<&function>("Engine.Core.Component::" #function)

const NativeCallBinding Calls[] = {
    COMPONENT_CALL(GetComponentFastPath),
    COMPONENT_CALL(GetEntity),
    COMPONENT_CALL(GetComponentByName),
    COMPONENT_CALL(GetComponentsIntoList),
    COMPONENT_CALL(CompareTag),
    COMPONENT_CALL(SendMessageUpwards),
    COMPONENT_CALL(SendMessage),
    COMPONENT_CALL(BroadcastMessage),
    NativeCallBinding::EndMark(),
};

#undef COMPONENT_CALL

}  // namespace

void ComponentBindings::Register() { RegisterNativeCallTable(Calls); }
