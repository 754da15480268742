// Engine.Core.Cloth, registered from the cloth module's native-binding callback. Every entry
// checks its receiver first (the null-reference exception for a destroyed cloth), then its
// arrays, and changes nothing before both checks have passed.

#include <cstring>

#include "modules/physics3d/bindings/cloth_script_classes.h"
#include "modules/physics3d/bindings/physics3d_bindings.h"
#include "modules/physics3d/capsule_shape_collider.h"
#include "modules/physics3d/cloth.h"
#include "modules/physics3d/sphere_shape_collider.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/core_binding_registration.h"
#include "scripting/script_core.h"

namespace {

using Binding::ObjectOrNull;
using Binding::ThisOrThrow;
using Binding::ToBool;

Cloth& ClothOf(ScriptObjectPtr self) { return ThisOrThrow<Cloth>(self); }

// The colliders' setters take arrays that scripts may leave null.
void ThrowIfNullArray(ScriptArrayPtr array, const char* what)
{
    // Callers read the array's length right after this check, so they count on the exception
    // ending the native call. The text becomes, for example, "The cloth's capsule collider array
    // is null".
    if (array == nullptr)
        ScriptException::ThrowNullReference("The cloth's %s array is null", what);
}

int32_t IdOf(ScriptObjectPtr wrapper)
{
    // A null half of a pair, or one that is not a sphere collider, becomes id 0 here and raises
    // nothing. So a pair with one sphere stays a pair, as (its id, 0).
    return NativeObject::InstanceIdOrZero(ObjectOrNull<SphereShapeCollider>(wrapper));
}

// The wrapper of the referenced object when it is a T (loading it when needed), else null.
template <class T>
ScriptObjectPtr WrapperOfRef(const ObjectRef& ref)
{
    // The id may lead to nothing or to an object of another class, so the type record is tested
    // before a wrapper is asked for. In both cases the script sees null in that slot, and the
    // other slots keep their positions.
    NativeObject* object = ref.Dereference();
    return object != nullptr && object->IsDerivedFrom(T::typeRecord) ? Binding::WrapperOf(object) : nullptr;
}

ScriptArrayPtr VectorArray(const DynamicArray<Vector3f>& values)
{
    const ClothScriptClasses& classes = ClothScriptClasses::Get();
    const ScriptClassPtr klass = ClothScriptClasses::OrRaise(classes.vectorClass, ClothScriptClasses::VectorClassName);
    ScriptArrayPtr array = ScriptArray::New(klass, sizeof(Vector3f), values.Size());
    // An empty list skips the copy, since element 0 does not exist then, and still returns an
    // array of length 0. When New gives null, that null goes back to the script. The block copy
    // needs Vector3f to have the same layout in script and native code.
    if (array != nullptr && values.Size() != 0)
        std::memcpy(ScriptArray::ElementAddress(array, 0, sizeof(Vector3f)), values.Data(),
                    values.Size() * sizeof(Vector3f));
    return array;
}

// clang-format off
bool GetEnabled(ScriptObjectPtr self) { return ClothOf(self).IsEnabled(); }
void SetEnabled(ScriptObjectPtr self, int32_t on) { ClothOf(self).SetEnabled(ToBool(on)); }
void SetEnabledFading(ScriptObjectPtr self, int32_t on, float time) { ClothOf(self).SetEnabledFading(ToBool(on), time); }
void ClearTransformMotion(ScriptObjectPtr self) { ClothOf(self).ClearTransformMotion(); }
float GetBendingStiffness(ScriptObjectPtr self) { return ClothOf(self).GetBendStiffness(); }
void SetBendingStiffness(ScriptObjectPtr self, float value) { ClothOf(self).SetBendStiffness(value); }
float GetStretchingStiffness(ScriptObjectPtr self) { return ClothOf(self).GetStretchStiffness(); }
void SetStretchingStiffness(ScriptObjectPtr self, float value) { ClothOf(self).SetStretchStiffness(value); }
float GetDamping(ScriptObjectPtr self) { return ClothOf(self).GetDamping(); }
void SetDamping(ScriptObjectPtr self, float value) { ClothOf(self).SetDamping(value); }
bool GetUseGravity(ScriptObjectPtr self) { return ClothOf(self).GetUseGravity(); }
void SetUseGravity(ScriptObjectPtr self, int32_t on) { ClothOf(self).SetUseGravity(ToBool(on)); }
bool GetUseTethers(ScriptObjectPtr self) { return ClothOf(self).GetUseTethers(); }
void SetUseTethers(ScriptObjectPtr self, int32_t on) { ClothOf(self).SetUseTethers(ToBool(on)); }
// Vectors cross by pointer both ways: the getter fills storage that the caller supplies, and the
// setter reads from it. When the receiver check raises, the result stays unwritten.
void GetExternalAcceleration(ScriptObjectPtr self, Vector3f* result) { *result = ClothOf(self).GetExternalAcceleration(); }
void SetExternalAcceleration(ScriptObjectPtr self, const Vector3f* value) { ClothOf(self).SetExternalAcceleration(*value); }
void GetRandomAcceleration(ScriptObjectPtr self, Vector3f* result) { *result = ClothOf(self).GetRandomAcceleration(); }
void SetRandomAcceleration(ScriptObjectPtr self, const Vector3f* value) { ClothOf(self).SetRandomAcceleration(*value); }
// Script and native names part here: the world velocity scale is the cloth's motion drag scale,
// and the world acceleration scale below is its inertia scale. A search for one name does not find
// the other.
float GetWorldVelocityScale(ScriptObjectPtr self) { return ClothOf(self).GetMotionDragScale(); }
void SetWorldVelocityScale(ScriptObjectPtr self, float value) { ClothOf(self).SetMotionDragScale(value); }
float GetWorldAccelerationScale(ScriptObjectPtr self) { return ClothOf(self).GetInertiaScale(); }
void SetWorldAccelerationScale(ScriptObjectPtr self, float value) { ClothOf(self).SetInertiaScale(value); }
float GetFriction(ScriptObjectPtr self) { return ClothOf(self).GetFriction(); }
void SetFriction(ScriptObjectPtr self, float value) { ClothOf(self).SetFriction(value); }
float GetCollisionMassScale(ScriptObjectPtr self) { return ClothOf(self).GetCollisionMassScale(); }
void SetCollisionMassScale(ScriptObjectPtr self, float value) { ClothOf(self).SetCollisionMassScale(value); }
float GetSleepThreshold(ScriptObjectPtr self) { return ClothOf(self).GetSleepThreshold(); }
void SetSleepThreshold(ScriptObjectPtr self, float value) { ClothOf(self).SetSleepThreshold(value); }
// The two flags reach scripts as floats: 0 is off, any other value on.
float GetEnableContinuousCollision(ScriptObjectPtr self) { return ClothOf(self).GetContinuousCollision() ? 1.0f : 0.0f; }
void SetEnableContinuousCollision(ScriptObjectPtr self, float value) { ClothOf(self).SetContinuousCollision(value != 0.0f); }
float GetUseVirtualParticles(ScriptObjectPtr self) { return ClothOf(self).GetVirtualParticles() ? 1.0f : 0.0f; }
void SetUseVirtualParticles(ScriptObjectPtr self, float value) { ClothOf(self).SetVirtualParticles(value != 0.0f); }
// Truncated towards zero; the setter takes the whole unsigned range, since the default (300)
// does not fit a byte.
int32_t GetClothSolverFrequency(ScriptObjectPtr self) { return static_cast<int32_t>(ClothOf(self).GetSolverFrequency()); }
void SetClothSolverFrequency(ScriptObjectPtr self, uint32_t value) { ClothOf(self).SetSolverFrequency(static_cast<float>(value)); }
// Each read builds a new script array from the particle list. Reading it inside a loop therefore
// copies all particles every time, and writing to its elements does not move the cloth.
ScriptArrayPtr GetVertices(ScriptObjectPtr self) { return VectorArray(ClothOf(self).GetParticlePositions()); }
ScriptArrayPtr GetNormals(ScriptObjectPtr self) { return VectorArray(ClothOf(self).GetParticleNormals()); }
// clang-format on

ScriptArrayPtr GetCoefficients(ScriptObjectPtr self)
{
    const DynamicArray<ClothCoefficient>& coefficients = ClothOf(self).GetCoefficients();
    const ScriptClassPtr klass = ClothScriptClasses::OrRaise(ClothScriptClasses::Get().coefficientClass,
                                                             ClothScriptClasses::CoefficientClassName);
    ScriptArrayPtr array = ScriptArray::New(klass, sizeof(ClothCoefficient), coefficients.Size());
    // One block copy is enough because the header asserts that a coefficient has the same 8-byte
    // layout on both sides: 100 coefficients are 800 bytes. An empty list has no element 0 to
    // address and skips the copy.
    if (array != nullptr && coefficients.Size() != 0)
        std::memcpy(ScriptArray::ElementAddress(array, 0, sizeof(ClothCoefficient)), coefficients.Data(),
                    coefficients.Size() * sizeof(ClothCoefficient));
    return array;
}

// The array's own length goes with it: one of another length than the particle count raises
// the invalid-argument exception and writes nothing.
void SetCoefficients(ScriptObjectPtr self, ScriptArrayPtr array)
{
    Cloth& cloth = ClothOf(self);
    if (array == nullptr)
        ScriptException::ThrowArgumentNull("coefficients");
    const uint32_t length = ScriptArray::Length(array);
    // An empty array has no first element to take the address of, so it goes on as a null pointer
    // with length 0. Otherwise the pointer leads straight into the script array, with no copy made
    // here.
    const ClothCoefficient* values =
        length != 0 ? reinterpret_cast<const ClothCoefficient*>(ScriptArray::ElementAddress(array, 0, sizeof(ClothCoefficient)))
                    : nullptr;
    if (!cloth.SetCoefficients(values, length))
        ScriptException::ThrowC("The cloth has %u particles, the coefficient array %u elements",
                                cloth.GetParticleCount(), length);
}

ScriptArrayPtr GetCapsuleColliders(ScriptObjectPtr self)
{
    const DynamicArray<ObjectRef>& colliders = ClothOf(self).GetCapsuleColliders();
    const ScriptCore* core = ScriptCore::Get();
    // This array holds references, so its class comes from the type record through ScriptCore and
    // not from the cloth's class cache. With no core the class is null, and OrRaise raises with
    // the name CapsuleCollider.
    const ScriptClassPtr klass = ClothScriptClasses::OrRaise(
        core != nullptr ? core->ScriptClassOfNativeOrBase(CapsuleShapeCollider::typeRecord) : nullptr, "CapsuleCollider");
    ScriptArrayPtr array = ScriptArray::New(klass, sizeof(ScriptObjectPtr), colliders.Size());
    // The loop condition tests the array as well, so a failed allocation runs no iteration and
    // null is returned.
    for (uint32_t i = 0; array != nullptr && i < colliders.Size(); ++i)
        ScriptArray::SetRef(array, i, WrapperOfRef<CapsuleShapeCollider>(colliders[i]));
    return array;
}

void SetCapsuleColliders(ScriptObjectPtr self, ScriptArrayPtr array)
{
    Cloth& cloth = ClothOf(self);
    ThrowIfNullArray(array, "capsule collider");
    DynamicArray<ObjectRef> colliders{LabelTempThread};
    colliders.Resize(ScriptArray::Length(array));
    // Elements map one to one and empty slots are kept: a script array of a capsule, null and
    // another capsule gives three references, the middle one with id 0.
    for (uint32_t i = 0; i < colliders.Size(); ++i)
        colliders[i].instanceId =
            NativeObject::InstanceIdOrZero(ObjectOrNull<CapsuleShapeCollider>(ScriptArray::GetRef(array, i)));
    cloth.SetCapsuleColliders(colliders);
}

ScriptArrayPtr GetSphereColliders(ScriptObjectPtr self)
{
    const DynamicArray<ClothSpherePair>& pairs = ClothOf(self).GetSphereColliders();
    const ScriptClassPtr klass = ClothScriptClasses::OrRaise(ClothScriptClasses::Get().spherePairClass,
                                                             ClothScriptClasses::SpherePairClassName);
    // The pairs are structs stored inline, two references each, so the element size is the whole
    // pair: 16 bytes on a 64-bit build, with element 3 starting 48 bytes after element 0.
    ScriptArrayPtr array = ScriptArray::New(klass, sizeof(ScriptClothSpherePair), pairs.Size());
    for (uint32_t i = 0; array != nullptr && i < pairs.Size(); ++i) {
        auto* element =
            reinterpret_cast<ScriptClothSpherePair*>(ScriptArray::ElementAddress(array, i, sizeof(ScriptClothSpherePair)));
        // The target is a field inside a struct element, which SetRef's index cannot name, so its
        // address goes to the runtime's SetArrayRef. The halves are looked up separately, so one
        // can be null while the other is not.
        GetScriptRuntimeApi().SetArrayRef(array, &element->first, WrapperOfRef<SphereShapeCollider>(pairs[i].first));
        GetScriptRuntimeApi().SetArrayRef(array, &element->second, WrapperOfRef<SphereShapeCollider>(pairs[i].second));
    }
    return array;
}

void SetSphereColliders(ScriptObjectPtr self, ScriptArrayPtr array)
{
    Cloth& cloth = ClothOf(self);
    ThrowIfNullArray(array, "sphere collider pair");
    DynamicArray<ClothSpherePair> pairs{LabelTempThread};
    pairs.Resize(ScriptArray::Length(array));
    for (uint32_t i = 0; i < pairs.Size(); ++i) {
        const auto* element = reinterpret_cast<const ScriptClothSpherePair*>(
            ScriptArray::ElementAddress(array, i, sizeof(ScriptClothSpherePair)));
        pairs[i].first.instanceId = IdOf(static_cast<ScriptObjectPtr>(element->first));
        pairs[i].second.instanceId = IdOf(static_cast<ScriptObjectPtr>(element->second));
    }
    cloth.SetSphereColliders(pairs);
}

// The registered name is made from the C++ function's own name, so CLOTH_CALL(GetDamping)
// registers "Engine.Core.Cloth::GetDamping". Renaming a function therefore renames the entry
// scripts look up, and an overloaded function could not be passed as &function here.
#define CLOTH_CALL(function) BindNativeCall<&function>("Engine.Core.Cloth::" #function)

const NativeCallBinding ClothCalls[] = {
    CLOTH_CALL(GetEnabled), CLOTH_CALL(SetEnabled),
    CLOTH_CALL(SetEnabledFading),
    CLOTH_CALL(ClearTransformMotion),
    CLOTH_CALL(GetBendingStiffness), CLOTH_CALL(SetBendingStiffness),
    CLOTH_CALL(GetStretchingStiffness), CLOTH_CALL(SetStretchingStiffness),
    CLOTH_CALL(GetDamping), CLOTH_CALL(SetDamping),
    CLOTH_CALL(GetUseGravity), CLOTH_CALL(SetUseGravity),
    CLOTH_CALL(GetUseTethers), CLOTH_CALL(SetUseTethers),
    CLOTH_CALL(GetExternalAcceleration), CLOTH_CALL(SetExternalAcceleration),
    CLOTH_CALL(GetRandomAcceleration), CLOTH_CALL(SetRandomAcceleration),
    CLOTH_CALL(GetWorldVelocityScale), CLOTH_CALL(SetWorldVelocityScale),
    CLOTH_CALL(GetWorldAccelerationScale), CLOTH_CALL(SetWorldAccelerationScale),
    CLOTH_CALL(GetFriction), CLOTH_CALL(SetFriction),
    CLOTH_CALL(GetCollisionMassScale), CLOTH_CALL(SetCollisionMassScale),
    CLOTH_CALL(GetSleepThreshold), CLOTH_CALL(SetSleepThreshold),
    CLOTH_CALL(GetEnableContinuousCollision), CLOTH_CALL(SetEnableContinuousCollision),
    CLOTH_CALL(GetUseVirtualParticles), CLOTH_CALL(SetUseVirtualParticles),
    CLOTH_CALL(GetClothSolverFrequency), CLOTH_CALL(SetClothSolverFrequency),
    CLOTH_CALL(GetVertices), CLOTH_CALL(GetNormals),
    CLOTH_CALL(GetCoefficients), CLOTH_CALL(SetCoefficients),
    CLOTH_CALL(GetCapsuleColliders), CLOTH_CALL(SetCapsuleColliders),
    CLOTH_CALL(GetSphereColliders), CLOTH_CALL(SetSphereColliders),
    NativeCallBinding::EndMark(),
};

#undef CLOTH_CALL

}  // namespace

// The span covers the end mark too, so its size is one more than the number of callable entries.
// It points to static storage, so it stays valid after the call.
std::span<const NativeCallBinding> Physics3DBindings::ClothEntries() { return ClothCalls; }
