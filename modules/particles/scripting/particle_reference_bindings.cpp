/*
 * Turns the objects that a particle system's shape, lights, collision, trigger and sub-emitter
 * modules refer to, and its custom simulation space, into script wrappers. Most calls hand a small
 * lambda to ReferenceRead, which passes it the system; references stored in a module then go
 * through WrapperOf. Two calls take no component and start from an instance id instead. The table
 * near the end binds the functions to their script names, and FindClasses must have run before the
 * collider lookup can answer anything but null.
 */
#include "modules/particles/scripting/particle_reference_bindings.h"

#include <algorithm>

#include "modules/particles/scripting/particle_binding_frame.h"
#include "objects/object_ref.h"
#include "objects/transform/transform.h"
#include "objects/type_registry.h"
#include "scripting/bindings/binding_glue.h"

namespace {

using ParticleFrame::ReferenceRead;
using ParticleFrame::WhenMissing;

// The reference is resolved again on each call, so no native pointer is kept here between two
// script calls.
ScriptObjectPtr WrapperOf(const ObjectRef& reference) { return Binding::WrapperOf(reference.Dereference()); }

ScriptObjectPtr GetCustomSimulationSpace(ScriptObjectPtr self)
{
    // CustomSpaceTransform's result goes straight to the binding's WrapperOf: it is not an
    // ObjectRef, so there is nothing to dereference here.
    return ReferenceRead(self, WhenMissing::ReturnNull,
                         [](ParticleSystem& system) { return Binding::WrapperOf(system.GetMain().CustomSpaceTransform()); });
}
ScriptObjectPtr GetShapeMesh(ScriptObjectPtr self)
{
    return ReferenceRead(self, WhenMissing::ReturnNull, [](ParticleSystem& system) { return WrapperOf(system.shape.mesh); });
}
ScriptObjectPtr GetShapeMeshRenderer(ScriptObjectPtr self)
{
    return ReferenceRead(self, WhenMissing::ReturnNull,
                         [](ParticleSystem& system) { return WrapperOf(system.shape.meshRenderer); });
}
ScriptObjectPtr GetShapeSkinnedMeshRenderer(ScriptObjectPtr self)
{
    return ReferenceRead(self, WhenMissing::ReturnNull,
                         [](ParticleSystem& system) { return WrapperOf(system.shape.skinnedMeshRenderer); });
}
ScriptObjectPtr GetLightsTemplate(ScriptObjectPtr self)
{
    return ReferenceRead(self, WhenMissing::ReturnNull,
                         [](ParticleSystem& system) { return WrapperOf(system.lights->templateLight); });
}

// Clamped into the slots before the component is looked at; an empty slot reads as null.
uint32_t ClampedSlot(int32_t index, int32_t count) { return static_cast<uint32_t>(std::clamp(index, 0, count - 1)); }

ScriptObjectPtr GetCollisionPlane(ScriptObjectPtr self, int32_t index)
{
    // An index outside the planes never raises, unlike in GetSubEmitterAt: -3 reads plane 0, and
    // PlaneCount reads plane PlaneCount - 1.
    const uint32_t slot = ClampedSlot(index, ParticleCollision::PlaneCount);
    return ReferenceRead(self, WhenMissing::Raise,
                         [slot](ParticleSystem& system) { return WrapperOf(system.collision->planes[slot]); });
}
ScriptObjectPtr GetTriggerCollider(ScriptObjectPtr self, int32_t index)
{
    // ColliderCount has to be at least 1, because std::clamp needs its upper bound, count - 1, to
    // be no lower than 0.
    const uint32_t slot = ClampedSlot(index, ParticleTrigger::ColliderCount);
    return ReferenceRead(self, WhenMissing::Raise,
                         [slot](ParticleSystem& system) { return WrapperOf(system.trigger->colliders[slot]); });
}

template <SubEmitterKind Kind>
ScriptObjectPtr GetSubEmitterOfKind(ScriptObjectPtr self, int32_t n)
{
    return ReferenceRead(self, WhenMissing::Raise, [n](ParticleSystem& system) {
        // GetOfKind answers with an instance id rather than an ObjectRef, hence the lookup by id.
        // The index is passed on unclamped, and a negative one arrives as a large unsigned number:
        // -1 becomes 4294967295.
        return ScriptObject::WrapperOfInstanceId(system.subEmitters->GetOfKind(int32_t(Kind), static_cast<uint32_t>(n)));
    });
}

// An index outside the entries raises with the index and the highest valid one (-1 for none);
// without a component the null-reference exception comes instead.
ScriptObjectPtr GetSubEmitterAt(ScriptObjectPtr self, int32_t index)
{
    ParticleSystem* system = Binding::ObjectOrNull<ParticleSystem>(self);
    // Has to come before the count, which is read through the system.
    if (system == nullptr)
        ScriptException::ThrowNullReferenceNoMessage();
    const uint32_t count = system->subEmitters->GetCount();
    // With three entries, index 3 raises with the numbers 3 and 2. The cast of index is reached
    // only when it is not negative.
    if (index < 0 || static_cast<uint32_t>(index) >= count)
        ScriptException::ThrowA(ParticleBindingMessages::IndexOutOfRange, index, static_cast<int32_t>(count) - 1);
    return WrapperOf(system->subEmitters->entries[static_cast<uint32_t>(index)].emitter);
}

// Unlike the collider lookup below, this one does not test the object's class.
ScriptObjectPtr GetObjectOfInstanceId(int32_t instanceId) { return ScriptObject::WrapperOfInstanceId(instanceId); }

// The physics module's Collider class, null without that module. Found when the calls are
// registered, after every class is: scripts ask for a collider once per collision event.
constexpr const char* ColliderClassName = "Collider";
// Written by FindClasses and read by GetColliderOfInstanceId; while it is null, every collider
// lookup gives null.
const TypeRecord* colliderClass = nullptr;

// Only a 3D collider (the Collider class or one derived from it); without the physics module
// no object is one.
ScriptObjectPtr GetColliderOfInstanceId(int32_t instanceId)
{
    NativeObject* object = ObjectRef::Dereference(instanceId);
    if (object == nullptr || colliderClass == nullptr || !object->IsDerivedFrom(*colliderClass))
        return nullptr;
    return Binding::WrapperOf(object);
}

#define REFERENCE_CALL(function) BindNativeCall<&function>(ParticleCallName #function)

// REFERENCE_CALL builds the script name from the function's own name, so renaming a function here
// also renames the call that scripts bind to. The three sub-emitter kinds spell their names out,
// since the macro would put the template argument into the string.
const NativeCallBinding Calls[] = {
    REFERENCE_CALL(GetCustomSimulationSpace),
    REFERENCE_CALL(GetShapeMesh),
    REFERENCE_CALL(GetShapeMeshRenderer),
    REFERENCE_CALL(GetShapeSkinnedMeshRenderer),
    REFERENCE_CALL(GetLightsTemplate),
    REFERENCE_CALL(GetCollisionPlane),
    REFERENCE_CALL(GetTriggerCollider),
    BindNativeCall<&GetSubEmitterOfKind<SubEmitterKind::Birth>>(ParticleCallName "GetBirthSubEmitter"),
    BindNativeCall<&GetSubEmitterOfKind<SubEmitterKind::Collision>>(ParticleCallName "GetCollisionSubEmitter"),
    BindNativeCall<&GetSubEmitterOfKind<SubEmitterKind::Death>>(ParticleCallName "GetDeathSubEmitter"),
    REFERENCE_CALL(GetSubEmitterAt),
    REFERENCE_CALL(GetObjectOfInstanceId),
    REFERENCE_CALL(GetColliderOfInstanceId),
};

}  // namespace

namespace ParticleReferenceBindings {
// The leading :: is needed: inside this namespace a plain Calls would mean this function, not the
// table.
std::span<const NativeCallBinding> Calls() { return ::Calls; }
void FindClasses() { colliderClass = TypeRegistry::FindByName(ColliderClassName); }
}  // namespace ParticleReferenceBindings
