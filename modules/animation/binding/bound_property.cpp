/*
 * Moves single animated values between the players and their targets, choosing the route by the
 * property's kind. Floats and booleans go straight to memory, entity activity through the entity,
 * managed references through the script runtime, and the remaining kinds through a binder. The
 * setters answer whether a directly stored value changed, which lets a caller decide whether
 * NotifyAnimatedTarget is due. They never notify by themselves.
 */
#include "modules/animation/binding/bound_property.h"

#include <cstring>

#include "modules/animation/clips/clip_definition_elements.h"
#include "objects/entity.h"
#include "objects/load_mode.h"
#include "objects/native_object.h"
#include "objects/object_ref.h"
#include "platform/script_runtime/script_runtime_api.h"
#include "scripting/behaviour.h"
#include "scripting/script_wrapper.h"

namespace {

bool AsBoolean(float value)
{
    return value > BoundProperties::BooleanUpperThreshold || value < BoundProperties::BooleanLowerThreshold;
}

bool IsTransformKind(int32_t kind)
{
    return kind >= BoundPropertyKind::Position && kind <= BoundPropertyKind::EulerRotation;
}

// Defined by exclusion: a number not named here, such as 8 or 10, belongs to a binder. A new
// directly handled kind must be added to this list, or it would be sent to a binder.
bool IsBinderKind(int32_t kind)
{
    return kind != BoundPropertyKind::Unbound && !IsTransformKind(kind) && kind != BoundPropertyKind::Float &&
           kind != BoundPropertyKind::Boolean && kind != BoundPropertyKind::EntityActive &&
           kind != BoundPropertyKind::ObjectReference;
}

// Copies the pointer's bytes out of the slot. The address must not be null; both callers test it
// first.
ScriptObjectPtr SlotReference(const BoundProperty& property)
{
    ScriptObjectPtr reference = nullptr;
    std::memcpy(&reference, property.valueAddress, sizeof(reference));
    return reference;
}

}  // namespace

namespace BoundProperties {

bool SetFloat(const BoundProperty& property, float value)
{
    switch (property.kind) {
    case BoundPropertyKind::Float: {
        float* slot = static_cast<float*>(property.valueAddress);
        // A NaN differs from everything, itself included: it always counts as a change.
        const bool changed = !(*slot == value);
        *slot = value;
        return changed;
    }
    case BoundPropertyKind::Boolean: {
        uint8_t* slot = static_cast<uint8_t*>(property.valueAddress);
        const uint8_t stored = AsBoolean(value) ? 1 : 0;
        // Compares bytes, not truth: a slot holding 2 that is set to true becomes 1 and counts as
        // a change.
        const bool changed = *slot != stored;
        *slot = stored;
        return changed;
    }
    case BoundPropertyKind::EntityActive:
        static_cast<Entity*>(property.target)->SetActive(AsBoolean(value));
        return false;
    // Unbound, transform and object-reference kinds land here too; IsBinderKind turns them away,
    // so they are ignored.
    default:
        if (IsBinderKind(property.kind) && property.binder != nullptr)
            property.binder->SetValue(property, value);
        return false;
    }
}

float GetFloat(const BoundProperty& property)
{
    switch (property.kind) {
    case BoundPropertyKind::Float:
        return *static_cast<const float*>(property.valueAddress);
    case BoundPropertyKind::Boolean:
        return *static_cast<const uint8_t*>(property.valueAddress) != 0 ? TrueValue : 0.0f;
    case BoundPropertyKind::EntityActive:
        return static_cast<const Entity*>(property.target)->IsActiveSelf() ? TrueValue : 0.0f;
    default:
        if (IsBinderKind(property.kind) && property.binder != nullptr)
            return property.binder->GetValue(property);
        return 0.0f;
    }
}

bool SetObjectRef(const BoundProperty& property, int32_t instanceId)
{
    if (property.kind == BoundPropertyKind::ObjectReference) {
        const Behaviour* behaviour = Behaviour::Cast(property.target);
        ScriptObjectPtr instance = behaviour != nullptr ? behaviour->Instance() : nullptr;
        // The runtime's store needs the object that owns the field, so without a script instance
        // nothing is written.
        if (instance == nullptr || property.valueAddress == nullptr)
            return false;
        ScriptObjectPtr wrapper = ScriptObject::GetOrCreateWrapper(ObjectRef::Dereference(instanceId));
        // The old reference has to be read before the store below replaces it.
        const bool changed = SlotReference(property) != wrapper;
        // The slot lies in managed memory: the store goes through the collector's write barrier.
        GetScriptRuntimeApi().SetFieldRef(instance, property.valueAddress, wrapper);
        return changed;
    }
    if (IsBinderKind(property.kind) && property.binder != nullptr)
        property.binder->SetObjectRef(property, instanceId);
    return false;
}

int32_t GetObjectRef(const BoundProperty& property)
{
    // An unresolved address reads as id 0, the same answer as for kinds that hold no reference.
    if (property.kind == BoundPropertyKind::ObjectReference)
        return property.valueAddress != nullptr ? ScriptWrapper::InstanceId(SlotReference(property)) : 0;
    if (IsBinderKind(property.kind) && property.binder != nullptr)
        return property.binder->GetObjectRef(property);
    return 0;
}

void NotifyAnimatedTarget(NativeObject* target)
{
    if (target != nullptr)
        target->OnLoaded(LoadMode::FieldsAnimated);
}

bool IsHumanoidDofBinding(const CurveBindingRecord& binding)
{
    constexpr uint16_t ControllerClassId = 95;
    constexpr uint8_t HumanoidDofKind = 8;
    // Both tests are needed, since the controller class also has bindings that are ordinary
    // floats; CreateClipSet matches those with controller parameters.
    return binding.classId == ControllerClassId && binding.bindingKind == HumanoidDofKind;
}

}  // namespace BoundProperties
