/*
 * Exposes the enabled state of script behaviours to animation as a float property. Register makes
 * the table once and gives the registry a pointer to it, but ownership stays here until Release,
 * so the registry must not use it after that.
 */
#include "scripting/script_enabled_binding.h"

#include "core/memory/labelled_new.h"
#include "core/services/module_interface_slots.h"
#include "objects/enabled_component.h"
#include "objects/property_binding_table.h"

namespace ScriptBehaviourEnabledBinding {

namespace {

PropertyBindingTable* binder = nullptr;

// The registry passes only targets of class 114, which derives from the enabled component.
float ReadEnabled(NativeObject* target)
{
    return static_cast<EnabledComponent*>(target)->IsEnabled() ? TrueValue : 0.0f;
}

void WriteEnabled(NativeObject* target, float value)
{
    // Both limits are exclusive: 0.5 and -1 enable, while 0.001 and NaN disable.
    static_cast<EnabledComponent*>(target)->SetEnabled(value > PositiveThreshold || value < NegativeThreshold);
}

}  // namespace

void Register()
{
    AnimationBindingRegistry* registry = GetAnimationInterface();
    if (registry == nullptr || binder != nullptr)
        return;
    binder = NewLabelled<PropertyBindingTable>(Label25);
    binder->Register(PropertyName, BindingValueTypeBoolean, &ReadEnabled, &WriteEnabled);
    registry->RegisterGenericBinding(ClassId, BindingKind, binder);
}

void Release()
{
    DeleteLabelled(binder, Label25);
    // Cleared so that a later Register can build a new table.
    binder = nullptr;
}

PropertyBinding* Get()
{
    return binder;
}

}  // namespace ScriptBehaviourEnabledBinding
