// Engine.Core.Rigidbody: the rigid body's properties, forces and sweeps. Every entry raises the
// null-reference exception for a destroyed body before it does anything, except the sweeps,
// whose too-short direction answers first (false, an empty array).

#include "modules/physics3d/bindings/physics3d_binding_support.h"
#include "modules/physics3d/bindings/physics3d_bindings.h"
#include "modules/physics3d/bindings/physics_script_classes.h"
#include "modules/physics3d/rigid_body_3d.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/core_binding_registration.h"

namespace {

using Binding::ToBool;

// Resolves the wrapper afresh on each call. The reference is used within that one call and never
// stored, since the body may be destroyed before the next.
RigidBody3D& BodyOf(ScriptObjectPtr self) { return Binding::ThisOrThrow<RigidBody3D>(self); }
// A plain cast without a range check, so the script's mode numbers have to match ForceKind's, and
// an unknown number reaches the body as it is.
ForceKind Kind(int32_t mode) { return static_cast<ForceKind>(mode); }

// clang-format off
void GetVelocity(ScriptObjectPtr self, Vector3f* result) { *result = BodyOf(self).GetVelocity(); }
// Vectors and quaternions come in by pointer and are read here without a null test; the script
// side always has to supply one.
void SetVelocity(ScriptObjectPtr self, const Vector3f* value) { BodyOf(self).SetVelocity(*value); }
// Results too large for a plain return go through the out pointer. It is written only once the
// body has been resolved and has answered, so for a destroyed body the script's variable keeps its
// old value.
void GetAngularVelocity(ScriptObjectPtr self, Vector3f* result) { *result = BodyOf(self).GetAngularVelocity(); }
void SetAngularVelocity(ScriptObjectPtr self, const Vector3f* value) { BodyOf(self).SetAngularVelocity(*value); }
float GetDrag(ScriptObjectPtr self) { return BodyOf(self).GetDrag(); }
void SetDrag(ScriptObjectPtr self, float value) { BodyOf(self).SetDrag(value); }
float GetAngularDrag(ScriptObjectPtr self) { return BodyOf(self).GetAngularDrag(); }
void SetAngularDrag(ScriptObjectPtr self, float value) { BodyOf(self).SetAngularDrag(value); }
float GetMass(ScriptObjectPtr self) { return BodyOf(self).GetMass(); }
// The number is handed on unchecked, as in the other numeric setters of this table: a zero or
// negative mass is the body's to deal with.
void SetMass(ScriptObjectPtr self, float value) { BodyOf(self).SetMass(value); }
// Write-only for scripts: the table has no getter to go with it.
void SetDensity(ScriptObjectPtr self, float value) { BodyOf(self).SetDensity(value); }
bool GetUseGravity(ScriptObjectPtr self) { return BodyOf(self).GetUseGravity(); }
// Flags arrive from the script as int32_t and pass through ToBool, so the body receives a real
// bool.
void SetUseGravity(ScriptObjectPtr self, int32_t on) { BodyOf(self).SetUseGravity(ToBool(on)); }
float GetContactReportThreshold(ScriptObjectPtr self) { return BodyOf(self).GetContactReportThreshold(); }
void SetContactReportThreshold(ScriptObjectPtr self, float value) { BodyOf(self).SetContactReportThreshold(value); }
// The body calls this pair IsKinematic and SetKinematic. The names here are the script's, because
// the table derives the bound name from the function.
bool GetIsKinematic(ScriptObjectPtr self) { return BodyOf(self).IsKinematic(); }
void SetIsKinematic(ScriptObjectPtr self, int32_t on) { BodyOf(self).SetKinematic(ToBool(on)); }
bool GetFreezeRotation(ScriptObjectPtr self) { return BodyOf(self).GetFreezeRotation(); }
void SetFreezeRotation(ScriptObjectPtr self, int32_t on) { BodyOf(self).SetFreezeRotation(ToBool(on)); }
int32_t GetConstraints(ScriptObjectPtr self) { return BodyOf(self).GetConstraints(); }
// Travels as a bare int32_t in both directions, with no check here of which values are meaningful.
void SetConstraints(ScriptObjectPtr self, int32_t value) { BodyOf(self).SetConstraints(value); }
int32_t GetCollisionDetectionMode(ScriptObjectPtr self) { return BodyOf(self).GetCollisionDetectionMode(); }
void SetCollisionDetectionMode(ScriptObjectPtr self, int32_t value) { BodyOf(self).SetCollisionDetectionMode(value); }
void AddForce(ScriptObjectPtr self, const Vector3f* force, int32_t mode) { BodyOf(self).AddForce(*force, Kind(mode)); }
// Has the same signature as AddForce and differs only in the body method it calls, so a mix-up
// between the two would still compile.
void AddRelativeForce(ScriptObjectPtr self, const Vector3f* force, int32_t mode) { BodyOf(self).AddRelativeForce(*force, Kind(mode)); }
void AddTorque(ScriptObjectPtr self, const Vector3f* torque, int32_t mode) { BodyOf(self).AddTorque(*torque, Kind(mode)); }
void AddRelativeTorque(ScriptObjectPtr self, const Vector3f* torque, int32_t mode) { BodyOf(self).AddRelativeTorque(*torque, Kind(mode)); }
// Force and position are both vector pointers, so swapping them would go unnoticed by the
// compiler.
void AddForceAtPosition(ScriptObjectPtr self, const Vector3f* force, const Vector3f* position, int32_t mode) { BodyOf(self).AddForceAtPosition(*force, *position, Kind(mode)); }
// The body's name for this is AddBlastForce. Force, radius and upwards are all floats, so only
// their order keeps them apart.
void AddExplosionForce(ScriptObjectPtr self, float force, const Vector3f* position, float radius, float upwards, int32_t mode) { BodyOf(self).AddBlastForce(force, *position, radius, upwards, Kind(mode)); }
// Relative in the script's name is Local in the body's. GetPointVelocity below takes the same
// arguments, so the body method chosen is the only difference between the two.
void GetRelativePointVelocity(ScriptObjectPtr self, const Vector3f* point, Vector3f* result) { *result = BodyOf(self).GetLocalPointVelocity(*point); }
void GetPointVelocity(ScriptObjectPtr self, const Vector3f* point, Vector3f* result) { *result = BodyOf(self).GetPointVelocity(*point); }
void GetCenterOfMass(ScriptObjectPtr self, Vector3f* result) { *result = BodyOf(self).GetCenterOfMass(); }
void SetCenterOfMass(ScriptObjectPtr self, const Vector3f* value) { BodyOf(self).SetCenterOfMass(*value); }
// Read-only for scripts; only the centre of mass above has a setter.
void GetWorldCenterOfMass(ScriptObjectPtr self, Vector3f* result) { *result = BodyOf(self).GetWorldCenterOfMass(); }
void GetInertiaTensorRotation(ScriptObjectPtr self, Quaternionf* result) { *result = BodyOf(self).GetInertiaTensorRotation(); }
// The tensor and its rotation are separate entries, so a script replacing both makes two calls,
// and the body holds one new value and one old value in between.
void SetInertiaTensorRotation(ScriptObjectPtr self, const Quaternionf* value) { BodyOf(self).SetInertiaTensorRotation(*value); }
void GetInertiaTensor(ScriptObjectPtr self, Vector3f* result) { *result = BodyOf(self).GetInertiaTensor(); }
void SetInertiaTensor(ScriptObjectPtr self, const Vector3f* value) { BodyOf(self).SetInertiaTensor(*value); }
bool GetDetectCollisions(ScriptObjectPtr self) { return BodyOf(self).GetDetectCollisions(); }
void SetDetectCollisions(ScriptObjectPtr self, int32_t on) { BodyOf(self).SetDetectCollisions(ToBool(on)); }
void GetPosition(ScriptObjectPtr self, Vector3f* result) { *result = BodyOf(self).GetPosition(); }
void SetPosition(ScriptObjectPtr self, const Vector3f* value) { BodyOf(self).SetPosition(*value); }
void GetRotation(ScriptObjectPtr self, Quaternionf* result) { *result = BodyOf(self).GetRotation(); }
void SetRotation(ScriptObjectPtr self, const Quaternionf* value) { BodyOf(self).SetRotation(*value); }
// A body operation of its own, not another name for SetPosition. The same goes for MoveRotation
// and SetRotation, so neither thunk can stand in for the other.
void MovePosition(ScriptObjectPtr self, const Vector3f* value) { BodyOf(self).MovePosition(*value); }
void MoveRotation(ScriptObjectPtr self, const Quaternionf* value) { BodyOf(self).MoveRotation(*value); }
int32_t GetInterpolation(ScriptObjectPtr self) { return BodyOf(self).GetInterpolation(); }
// The body stores a byte, and the cast keeps the low 8 bits: 1 stays 1, but 256 becomes 0 and -1
// becomes 255.
void SetInterpolation(ScriptObjectPtr self, int32_t value) { BodyOf(self).SetInterpolation(static_cast<uint8_t>(value)); }
void Sleep(ScriptObjectPtr self) { BodyOf(self).Sleep(); }
bool IsSleeping(ScriptObjectPtr self) { return BodyOf(self).IsSleeping(); }
void WakeUp(ScriptObjectPtr self) { BodyOf(self).WakeUp(); }
// Takes no value, unlike SetCenterOfMass: what the centre becomes is left to the body.
// ResetInertiaTensor works the same way.
void ResetCenterOfMass(ScriptObjectPtr self) { BodyOf(self).ResetCenterOfMass(); }
void ResetInertiaTensor(ScriptObjectPtr self) { BodyOf(self).ResetInertiaTensor(); }
int32_t GetSolverIterations(ScriptObjectPtr self) { return BodyOf(self).GetSolverIterations(); }
void SetSolverIterations(ScriptObjectPtr self, int32_t value) { BodyOf(self).SetSolverIterations(value); }
int32_t GetSolverVelocityIterations(ScriptObjectPtr self) { return BodyOf(self).GetSolverVelocityIterations(); }
void SetSolverVelocityIterations(ScriptObjectPtr self, int32_t value) { BodyOf(self).SetSolverVelocityIterations(value); }
// A setting the SDK no longer has: it reads 0 and takes nothing, on a live body only.
float GetInertSetting(ScriptObjectPtr self) { BodyOf(self); return 0.0f; }
// BodyOf is called for its check alone and the reference is dropped. Without the call, a destroyed
// body would pass silently here, unlike everywhere else in the table.
void SetInertSetting(ScriptObjectPtr self, float) { BodyOf(self); }
float GetSleepThreshold(ScriptObjectPtr self) { return BodyOf(self).GetSleepThreshold(); }
void SetSleepThreshold(ScriptObjectPtr self, float value) { BodyOf(self).SetSleepThreshold(value); }
float GetMaxAngularVelocity(ScriptObjectPtr self) { return BodyOf(self).GetMaxAngularVelocity(); }
void SetMaxAngularVelocity(ScriptObjectPtr self, float value) { BodyOf(self).SetMaxAngularVelocity(value); }
// clang-format on

// The squared distance the body also yields is not handed out.
void ClosestPointOnBounds(ScriptObjectPtr self, const Vector3f* position, Vector3f* result)
{
    // Exists only because the body's method reports the distance through a reference. The point
    // itself goes straight into the script's result, with no copy in between.
    float squaredDistance = 0.0f;
    BodyOf(self).NearestPointOnBounds(*position, *result, squaredDistance);
}

bool SweepTest(ScriptObjectPtr self, const Vector3f* direction, ScriptRayHit* hit, float distance,
               int32_t triggerMode)
{
    // Done before the direction and the body are looked at, so the collider is null after each way
    // out except a hit, the exception included.
    hit->collider = nullptr;
    Vector3f unit;
    // A destroyed body swept along a zero direction gives false and not an exception. Resolving
    // the body any earlier would change that for scripts.
    if (!Physics3DBindingSupport::UnitDirection(*direction, unit))
        return false;
    RigidBody3D& body = BodyOf(self);
    RayHitRecord found;
    // The sweep takes the unit direction, so distance is a true length: (0, 3, 0) with a distance
    // of 2 sweeps 2 units, not 6. On a miss found is never read.
    if (!body.SweepTest(unit, distance, triggerMode, found))
        return false;
    PhysicsScript::WriteHit(found, *hit);
    return true;
}

ScriptArrayPtr SweepTestAll(ScriptObjectPtr self, const Vector3f* direction, float distance, int32_t triggerMode)
{
    Vector3f unit;
    // As in SweepTest, this comes before the body is resolved, so a destroyed body with too short
    // a direction yields an empty array.
    if (!Physics3DBindingSupport::UnitDirection(*direction, unit))
        return Physics3DBindingSupport::EmptyHits();
    // The const reference suits either kind of return. It refers to a list the body keeps, or
    // extends a temporary's life to the end of this function, so the data pointer below stays
    // valid while the hits are copied.
    const auto& hits = BodyOf(self).SweepTestEveryHit(unit, distance, triggerMode);
    return PhysicsScript::MakeRayHitRecordArray(hits.data(), static_cast<uint32_t>(hits.size()));
}

// Glues the function's name onto the script class: BODY_CALL(WakeUp) binds
// "Engine.Core.Rigidbody::WakeUp". The signature is taken from the function itself, so a changed
// parameter needs the same change in the script's declaration.
#define BODY_CALL(function) BindNativeCall<&function>("Engine.Core.Rigidbody::" #function)

// A thunk without a line here is never bound. New lines go before the end mark.
const NativeCallBinding Calls[] = {
    BODY_CALL(GetVelocity),
    BODY_CALL(SetVelocity),
    BODY_CALL(GetAngularVelocity),
    BODY_CALL(SetAngularVelocity),
    BODY_CALL(GetDrag),
    BODY_CALL(SetDrag),
    BODY_CALL(GetAngularDrag),
    BODY_CALL(SetAngularDrag),
    BODY_CALL(GetMass),
    BODY_CALL(SetMass),
    BODY_CALL(SetDensity),
    BODY_CALL(GetUseGravity),
    BODY_CALL(SetUseGravity),
    BODY_CALL(GetContactReportThreshold),
    BODY_CALL(SetContactReportThreshold),
    BODY_CALL(GetIsKinematic),
    BODY_CALL(SetIsKinematic),
    BODY_CALL(GetFreezeRotation),
    BODY_CALL(SetFreezeRotation),
    BODY_CALL(GetConstraints),
    BODY_CALL(SetConstraints),
    BODY_CALL(GetCollisionDetectionMode),
    BODY_CALL(SetCollisionDetectionMode),
    BODY_CALL(AddForce),
    BODY_CALL(AddRelativeForce),
    BODY_CALL(AddTorque),
    BODY_CALL(AddRelativeTorque),
    BODY_CALL(AddForceAtPosition),
    BODY_CALL(AddExplosionForce),
    BODY_CALL(ClosestPointOnBounds),
    BODY_CALL(GetRelativePointVelocity),
    BODY_CALL(GetPointVelocity),
    BODY_CALL(GetCenterOfMass),
    BODY_CALL(SetCenterOfMass),
    BODY_CALL(GetWorldCenterOfMass),
    BODY_CALL(GetInertiaTensorRotation),
    BODY_CALL(SetInertiaTensorRotation),
    BODY_CALL(GetInertiaTensor),
    BODY_CALL(SetInertiaTensor),
    BODY_CALL(GetDetectCollisions),
    BODY_CALL(SetDetectCollisions),
    BODY_CALL(GetPosition),
    BODY_CALL(SetPosition),
    BODY_CALL(GetRotation),
    BODY_CALL(SetRotation),
    BODY_CALL(MovePosition),
    BODY_CALL(MoveRotation),
    BODY_CALL(GetInterpolation),
    BODY_CALL(SetInterpolation),
    BODY_CALL(Sleep),
    BODY_CALL(IsSleeping),
    BODY_CALL(WakeUp),
    BODY_CALL(ResetCenterOfMass),
    BODY_CALL(ResetInertiaTensor),
    BODY_CALL(GetSolverIterations),
    BODY_CALL(SetSolverIterations),
    BODY_CALL(GetSolverVelocityIterations),
    BODY_CALL(SetSolverVelocityIterations),
    BODY_CALL(GetInertSetting),
    BODY_CALL(SetInertSetting),
    BODY_CALL(GetSleepThreshold),
    BODY_CALL(SetSleepThreshold),
    BODY_CALL(GetMaxAngularVelocity),
    BODY_CALL(SetMaxAngularVelocity),
    BODY_CALL(SweepTest),
    BODY_CALL(SweepTestAll),
    NativeCallBinding::EndMark(),
};

#undef BODY_CALL

}  // namespace

// Covers the end mark too. The table is static, so the span stays usable for as long as the
// program runs.
std::span<const NativeCallBinding> Physics3DBindings::RigidBodyEntries() { return Calls; }
