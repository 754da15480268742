// Engine.Core.Behaviour: whether a component is enabled on an active entity, as its manager
// membership says.

#include "objects/enabled_component.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/bindings/binding_groups.h"
#include "scripting/core_binding_registration.h"

namespace {

int32_t IsActiveAndEnabled(ScriptObjectPtr self) { return Binding::ThisOrThrow<EnabledComponent>(self).IsAddedToManager(); }

const NativeCallBinding Calls[] = {
    BindNativeCall<&IsActiveAndEnabled>("Engine.Core.Behaviour::IsActiveAndEnabled"),
    NativeCallBinding::EndMark(),
};

}  // namespace

void EnabledComponentBindings::Register() { RegisterNativeCallTable(Calls); }
