// The rigid body's further script calls: mass and its centre, drag, the body's modes and
// constraints, simulation, relative forces, the point and vector conversions, and the generic
// reset of the module's components.

#include "modules/physics2d/physics2d_bindings.h"
#include "modules/physics2d/rigid_body2d.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/core_binding_registration.h"

namespace {

using Binding::ThisOrThrow;

// Gives the native body or raises. The calls below keep it in the object position on purpose:
// C++17 evaluates that before the arguments, and the right side of an assignment before the left,
// so a bad receiver raises before any pointer from the script is dereferenced.
RigidBody2D& Body(ScriptObjectPtr self) { return ThisOrThrow<RigidBody2D>(self); }

// clang-format off
void MoveRotation(ScriptObjectPtr self, float degrees) { Body(self).MoveRotation(degrees); }
// Booleans cross as int32_t: the getters give exactly 1 or 0, and the setters put the incoming
// integer through ToBool.
int32_t GetAutoMass(ScriptObjectPtr self) { return Body(self).GetAutoMass() ? 1 : 0; }
void SetAutoMass(ScriptObjectPtr self, int32_t on) { Body(self).SetAutoMass(Binding::ToBool(on)); }
// The body is given a reference made from the wrapper's instance id, not a native pointer, which
// is why GetMaterial has to dereference it on each read.
void SetMaterial(ScriptObjectPtr self, ScriptObjectPtr material) { Body(self).SetMaterial(ObjectRef{ScriptWrapper::InstanceId(material)}); }
ScriptObjectPtr GetMaterial(ScriptObjectPtr self) { return Binding::WrapperOf(Body(self).GetMaterial().Dereference()); }
// Vectors cross by address: results are stored through a pointer and arguments arrive as const
// pointers. None is tested for null here, so the managed side must pass addresses of real values.
void GetCenterOfMass(ScriptObjectPtr self, Vector2f* result) { *result = Body(self).GetCenterOfMass(); }
void SetCenterOfMass(ScriptObjectPtr self, const Vector2f* value) { Body(self).SetCenterOfMass(*value); }
void GetWorldCenterOfMass(ScriptObjectPtr self, Vector2f* result) { *result = Body(self).GetWorldCenterOfMass(); }
float GetInertia(ScriptObjectPtr self) { return Body(self).GetInertia(); }
// Floats go on unchanged, NaN and infinity included; any clamp is the body's.
void SetInertia(ScriptObjectPtr self, float value) { Body(self).SetInertia(value); }
float GetLinearDrag(ScriptObjectPtr self) { return Body(self).GetLinearDrag(); }
void SetLinearDrag(ScriptObjectPtr self, float value) { Body(self).SetLinearDrag(value); }
float GetAngularDrag(ScriptObjectPtr self) { return Body(self).GetAngularDrag(); }
void SetAngularDrag(ScriptObjectPtr self, float value) { Body(self).SetAngularDrag(value); }
void SetKinematicEngineType(ScriptObjectPtr self, int32_t on) { Body(self).SetKinematicEngineType(Binding::ToBool(on)); }
int32_t GetKinematicFullContacts(ScriptObjectPtr self) { return Body(self).GetKinematicFullContacts() ? 1 : 0; }
void SetKinematicFullContacts(ScriptObjectPtr self, int32_t on) { Body(self).SetKinematicFullContacts(Binding::ToBool(on)); }
// Rotation freezing has no getter of its own: it is one part of the mask that GetConstraints
// returns, so other bits set beside it do not change the answer. The inner parentheses are needed,
// since != binds tighter than &.
int32_t GetFreezeRotation(ScriptObjectPtr self) { return (Body(self).GetConstraints() & FreezeRotation2D) != 0 ? 1 : 0; }
void SetFreezeRotation(ScriptObjectPtr self, int32_t on) { Body(self).SetFreezeRotation(Binding::ToBool(on)); }
int32_t GetConstraints(ScriptObjectPtr self) { return Body(self).GetConstraints(); }
// The mask is handed on as the script gave it; which bits count is left to the body.
void SetConstraints(ScriptObjectPtr self, int32_t bits) { Body(self).SetConstraints(bits); }
int32_t IsAwake(ScriptObjectPtr self) { return Body(self).IsAwake() ? 1 : 0; }
int32_t GetSimulated(ScriptObjectPtr self) { return Body(self).GetSimulated() ? 1 : 0; }
// The second argument is fixed at true for script changes; a script cannot choose it.
void SetSimulated(ScriptObjectPtr self, int32_t on) { Body(self).SetSimulated(Binding::ToBool(on), true); }
// Enums cross as bare numbers, so the managed enum must keep the same values as the native one;
// renumbering either side alone changes the meaning without a compile error.
int32_t GetInterpolation(ScriptObjectPtr self) { return static_cast<int32_t>(Body(self).GetInterpolation()); }
// The cast does no range check, here as in the sleep, collision detection and force mode calls: a
// number outside the enumerators reaches the body unchanged.
void SetInterpolation(ScriptObjectPtr self, int32_t mode) { Body(self).SetInterpolation(static_cast<Interpolation2D>(mode)); }
int32_t GetSleepMode(ScriptObjectPtr self) { return static_cast<int32_t>(Body(self).GetSleepMode()); }
void SetSleepMode(ScriptObjectPtr self, int32_t mode) { Body(self).SetSleepMode(static_cast<SleepMode2D>(mode)); }
int32_t GetCollisionDetection(ScriptObjectPtr self) { return static_cast<int32_t>(Body(self).GetCollisionDetection()); }
void SetCollisionDetection(ScriptObjectPtr self, int32_t mode) { Body(self).SetCollisionDetection(static_cast<CollisionDetection2D>(mode)); }
int32_t OverlapPoint(ScriptObjectPtr self, const Vector2f* point) { return Body(self).OverlapPoint(*point) ? 1 : 0; }
void AddRelativeForce(ScriptObjectPtr self, const Vector2f* force, int32_t mode) { Body(self).AddRelativeForce(*force, static_cast<ForceMode2D>(mode)); }
// The parameters tell the direction: GetPoint and GetVector take world values, their Relative
// counterparts local ones. All are Vector2f, so a mix-up of the pair still compiles.
void GetPoint(ScriptObjectPtr self, const Vector2f* world, Vector2f* result) { *result = Body(self).GetPoint(*world); }
void GetRelativePoint(ScriptObjectPtr self, const Vector2f* local, Vector2f* result) { *result = Body(self).GetRelativePoint(*local); }
void GetVector(ScriptObjectPtr self, const Vector2f* world, Vector2f* result) { *result = Body(self).GetVector(*world); }
void GetRelativeVector(ScriptObjectPtr self, const Vector2f* local, Vector2f* result) { *result = Body(self).GetRelativeVector(*local); }
void GetPointVelocity(ScriptObjectPtr self, const Vector2f* world, Vector2f* result) { *result = Body(self).GetPointVelocity(*world); }
void GetRelativePointVelocity(ScriptObjectPtr self, const Vector2f* local, Vector2f* result) { *result = Body(self).GetRelativePointVelocity(*local); }
// clang-format on

// The object system's reset of any engine object, for the components whose managed classes
// offer it.
void ResetObject(ScriptObjectPtr self) { ThisOrThrow<NativeObject>(self).Reset(); }

// Adjacent literals are joined, so member must be a string literal, and function becomes a
// template argument, so it must be known at compile time. BODY_CALL("IsAwake", IsAwake) gives
// BindNativeCall<&IsAwake>("Engine.Core.RigidBody2D::IsAwake").
#define BODY_CALL(member, function) BindNativeCall<&function>("Engine.Core.RigidBody2D::" member)

// Name and function are paired by hand, and the compiler cannot tell a getter listed under the
// wrong name. The two Reset rows are written without the macro because they belong to other
// managed classes; they can share ResetObject since it asks only for a NativeObject. New rows go
// before EndMark, which closes the table.
const NativeCallBinding Calls[] = {
    BODY_CALL("MoveRotation", MoveRotation),
    BODY_CALL("GetAutoMass", GetAutoMass),
    BODY_CALL("SetAutoMass", SetAutoMass),
    BODY_CALL("GetMaterial", GetMaterial),
    BODY_CALL("SetMaterial", SetMaterial),
    BODY_CALL("GetCenterOfMass", GetCenterOfMass),
    BODY_CALL("SetCenterOfMass", SetCenterOfMass),
    BODY_CALL("GetWorldCenterOfMass", GetWorldCenterOfMass),
    BODY_CALL("GetInertia", GetInertia),
    BODY_CALL("SetInertia", SetInertia),
    BODY_CALL("GetLinearDrag", GetLinearDrag),
    BODY_CALL("SetLinearDrag", SetLinearDrag),
    BODY_CALL("GetAngularDrag", GetAngularDrag),
    BODY_CALL("SetAngularDrag", SetAngularDrag),
    BODY_CALL("SetKinematicEngineType", SetKinematicEngineType),
    BODY_CALL("GetKinematicFullContacts", GetKinematicFullContacts),
    BODY_CALL("SetKinematicFullContacts", SetKinematicFullContacts),
    BODY_CALL("GetFreezeRotation", GetFreezeRotation),
    BODY_CALL("SetFreezeRotation", SetFreezeRotation),
    BODY_CALL("GetConstraints", GetConstraints),
    BODY_CALL("SetConstraints", SetConstraints),
    BODY_CALL("IsAwake", IsAwake),
    BODY_CALL("GetSimulated", GetSimulated),
    BODY_CALL("SetSimulated", SetSimulated),
    BODY_CALL("GetInterpolation", GetInterpolation),
    BODY_CALL("SetInterpolation", SetInterpolation),
    BODY_CALL("GetSleepMode", GetSleepMode),
    BODY_CALL("SetSleepMode", SetSleepMode),
    BODY_CALL("GetCollisionDetection", GetCollisionDetection),
    BODY_CALL("SetCollisionDetection", SetCollisionDetection),
    BODY_CALL("OverlapPoint", OverlapPoint),
    BODY_CALL("AddRelativeForce", AddRelativeForce),
    BODY_CALL("GetPoint", GetPoint),
    BODY_CALL("GetRelativePoint", GetRelativePoint),
    BODY_CALL("GetVector", GetVector),
    BODY_CALL("GetRelativeVector", GetRelativeVector),
    BODY_CALL("GetPointVelocity", GetPointVelocity),
    BODY_CALL("GetRelativePointVelocity", GetRelativePointVelocity),
    BindNativeCall<&ResetObject>("Engine.Core.SteadyForce2D::Reset"),
    BindNativeCall<&ResetObject>("Engine.Core.Effector2D::Reset"),
    NativeCallBinding::EndMark(),
};

#undef BODY_CALL

}  // namespace

// The table and its functions are local to this file, so this call is their one way out; that also
// lets the collider calls use the names Calls and GetMaterial-like helpers without a clash.
void Physics2DBindings::RegisterBodies() { RegisterNativeCallTable(Calls); }
