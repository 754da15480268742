// The instance calls of the 2D components: rigid bodies, colliders and polygon paths, the
// joints, the steady force and the effectors. Vectors arrive and leave through pointers to the
// script's values; bools arrive as 32-bit words.

#include "core/containers/dynamic_array.h"
#include "modules/physics2d/area_effectors2d.h"
#include "modules/physics2d/physics2d_bindings.h"
#include "modules/physics2d/physics2d_script_classes.h"
#include "modules/physics2d/collider2d.h"
#include "modules/physics2d/hinge_joint_component2d.h"
#include "modules/physics2d/joint_component2d.h"
#include "modules/physics2d/polygon_collider2d.h"
#include "modules/physics2d/rigid_body2d.h"
#include "modules/physics2d/steady_force2d.h"
#include "modules/physics2d/surface_effectors2d.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/core_binding_registration.h"

namespace {

using Binding::ThisOrThrow;

// ---- RigidBody2D ----------------------------------------------------------------------------------

void Body_GetPosition(ScriptObjectPtr self, Vector2f* result) { *result = ThisOrThrow<RigidBody2D>(self).GetPosition(); }
// Self is resolved again on every call and no native reference is kept between calls, so a
// component destroyed between two script calls is met by ThisOrThrow and not through a stale
// reference. Keep it that way when adding calls.
void Body_SetPosition(ScriptObjectPtr self, const Vector2f* value) { ThisOrThrow<RigidBody2D>(self).SetPosition(*value); }
float Body_GetRotation(ScriptObjectPtr self) { return ThisOrThrow<RigidBody2D>(self).GetRotation(); }
void Body_SetRotation(ScriptObjectPtr self, float degrees) { ThisOrThrow<RigidBody2D>(self).SetRotation(degrees); }
void Body_MovePosition(ScriptObjectPtr self, const Vector2f* target) { ThisOrThrow<RigidBody2D>(self).MovePosition(*target); }
void Body_GetVelocity(ScriptObjectPtr self, Vector2f* result) { *result = ThisOrThrow<RigidBody2D>(self).GetVelocity(); }
void Body_SetVelocity(ScriptObjectPtr self, const Vector2f* value) { ThisOrThrow<RigidBody2D>(self).SetVelocity(*value); }
// The value is in degrees per second, not radians: the pose pass multiplies what
// GetAngularVelocity returns by DegreesToRadians2D before it turns a body. At 90 it works with
// about 1.571 radians per second.
float Body_GetAngularVelocity(ScriptObjectPtr self) { return ThisOrThrow<RigidBody2D>(self).GetAngularVelocity(); }
void Body_SetAngularVelocity(ScriptObjectPtr self, float value) { ThisOrThrow<RigidBody2D>(self).SetAngularVelocity(value); }
// The enumerator's number is what scripts see, and SetBodyType casts the same number back.
// Reordering BodyType2D would therefore change the meaning of values held by scripts, though this
// file would still compile.
int32_t Body_GetBodyType(ScriptObjectPtr self) { return static_cast<int32_t>(ThisOrThrow<RigidBody2D>(self).GetBodyType()); }
void Body_SetBodyType(ScriptObjectPtr self, int32_t type)
{
    ThisOrThrow<RigidBody2D>(self).SetBodyType(static_cast<BodyType2D>(type), false);
}
float Body_GetGravityScale(ScriptObjectPtr self) { return ThisOrThrow<RigidBody2D>(self).GetGravityScale(); }
void Body_SetGravityScale(ScriptObjectPtr self, float value) { ThisOrThrow<RigidBody2D>(self).SetGravityScale(value); }
float Body_GetMass(ScriptObjectPtr self) { return ThisOrThrow<RigidBody2D>(self).GetMass(); }
void Body_SetMass(ScriptObjectPtr self, float value) { ThisOrThrow<RigidBody2D>(self).SetMass(value); }
int32_t Body_IsSleeping(ScriptObjectPtr self) { return ThisOrThrow<RigidBody2D>(self).IsSleeping() ? 1 : 0; }
// Sleep and WakeUp are two script names for one native setter, told apart by the flag alone, so a
// change to SetSleeping reaches both.
void Body_Sleep(ScriptObjectPtr self) { ThisOrThrow<RigidBody2D>(self).SetSleeping(true); }
void Body_WakeUp(ScriptObjectPtr self) { ThisOrThrow<RigidBody2D>(self).SetSleeping(false); }
// The torque passes unchanged: scripts give the body's own unit, unlike the steady force.
void Body_AddTorque(ScriptObjectPtr self, float torque, int32_t mode)
{
    ThisOrThrow<RigidBody2D>(self).AddTorque(torque, static_cast<ForceMode2D>(mode));
}
void Body_AddForce(ScriptObjectPtr self, const Vector2f* force, int32_t mode)
{
    // The mode crosses as a plain integer and is cast to ForceMode2D, as in the torque call, so
    // the enumerator numbers are part of the script interface here too.
    ThisOrThrow<RigidBody2D>(self).AddForce(*force, static_cast<ForceMode2D>(mode));
}
void Body_AddForceAtPosition(ScriptObjectPtr self, const Vector2f* force, const Vector2f* position, int32_t mode)
{
    // Both vectors are read through the script's pointers, and their order matters: force first,
    // then position. They share one type, so swapping them would compile without complaint.
    ThisOrThrow<RigidBody2D>(self).AddForceAtPosition(*force, *position, static_cast<ForceMode2D>(mode));
}
int32_t Body_IsTouching(ScriptObjectPtr self, ScriptObjectPtr collider)
{
    // Self and the argument are resolved differently: self must be a live body, while a collider
    // that doesn't resolve is handed to IsTouching as null and raises nothing here.
    return ThisOrThrow<RigidBody2D>(self).IsTouching(Binding::ObjectOrNull<Collider2D>(collider)) ? 1 : 0;
}
// Casts the body along direction and fills the caller's array, whose capacity limits the number of
// hits. Hits are gathered in a native buffer first and then written to the script array in one go.
// With room for 4 and 2 hits found, WriteHits gets 2 entries and the script gets 2 back, which
// tells it how many entries belong to this cast.
int32_t Body_Cast(ScriptObjectPtr self, const Vector2f* direction, ScriptArrayPtr results, float distance)
{
    // The body is resolved before the capacity is looked at, so a bad self is reported even when
    // the array has no room for a hit.
    RigidBody2D& body = ThisOrThrow<RigidBody2D>(self);
    const uint32_t capacity = Physics2DScript::HitCapacity(results);
    DynamicArray<QueryHit2D> hits(LabelTempThread);
    // An array without room and a failed allocation both end as 0 hits, before the cast is run.
    // The script can't tell either case from a cast that met nothing.
    if (capacity == 0 || !hits.Resize(capacity))
        return 0;
    // The capacity passed must be the size of the buffer, since Cast writes straight into it. The
    // count returned is then used to read the buffer back, so it must not exceed that capacity.
    const uint32_t found = body.Cast(*direction, distance, hits.Data(), capacity);
    Physics2DScript::WriteHits(results, hits.Data(), found);
    return static_cast<int32_t>(found);
}

// ---- Collider2D and polygon paths -----------------------------------------------------------------------

void Collider_GetOffset(ScriptObjectPtr self, Vector2f* result) { *result = ThisOrThrow<Collider2D>(self).GetOffset(); }
void Collider_SetOffset(ScriptObjectPtr self, const Vector2f* value) { ThisOrThrow<Collider2D>(self).SetOffset(*value); }
void Collider_SetIsTrigger(ScriptObjectPtr self, int32_t on) { ThisOrThrow<Collider2D>(self).SetIsTrigger(Binding::ToBool(on)); }
// The conditional turns the bool into exactly 1 or 0 in a full 32-bit word, so no bits beyond the
// bool's own byte are left undefined for the script side. The other calls that return a yes or no
// do the same.
int32_t Collider_GetUsedByEffector(ScriptObjectPtr self) { return ThisOrThrow<Collider2D>(self).GetUsedByEffector() ? 1 : 0; }
void Collider_SetUsedByEffector(ScriptObjectPtr self, int32_t on)
{
    ThisOrThrow<Collider2D>(self).SetUsedByEffector(Binding::ToBool(on));
}
int32_t Collider_OverlapPoint(ScriptObjectPtr self, const Vector2f* point)
{
    return ThisOrThrow<Collider2D>(self).OverlapPoint(*point) ? 1 : 0;
}
int32_t Collider_IsTouching(ScriptObjectPtr self, ScriptObjectPtr other)
{
    // As with the body's version, other may resolve to null and is passed on as such; only self is
    // required.
    return ThisOrThrow<Collider2D>(self).IsTouching(Binding::ObjectOrNull<Collider2D>(other)) ? 1 : 0;
}

// The count bounds the indices GetPath accepts: with 3 paths, 0 to 2 can be read and 3 raises an
// exception.
int32_t Polygon_GetPathCount(ScriptObjectPtr self)
{
    return static_cast<int32_t>(ThisOrThrow<PolygonCollider2D>(self).GetPaths().GetPathCount());
}

// Hands one path to the script as an array built from its points. Editing that array is not enough
// to change the collider, because the polygon is told about changes only through SetPath.
ScriptArrayPtr Polygon_GetPath(ScriptObjectPtr self, int32_t index)
{
    const Polygon2D& paths = ThisOrThrow<PolygonCollider2D>(self).GetPaths();
    // The count is cast to signed so that the comparison is signed as well. Compared as unsigned,
    // -1 would become 4294967295 and be caught here, and the clearer message for negative indices
    // would never appear. With 2 paths, index 2 stops here, -1 stops at the next check and 1 goes
    // through.
    if (index >= static_cast<int32_t>(paths.GetPathCount()))
        ScriptException::ThrowC("Path %d does not exist.", index);
    if (index < 0)
        ScriptException::ThrowC("Path %d is negative: path indices start at 0.", index);
    // The cast to unsigned and the lookup rely on both checks above: ThrowC must not return, or an
    // index out of range would reach GetPath.
    const DynamicArray<Vector2f>& points = paths.GetPath(static_cast<uint32_t>(index));
    return Physics2DScript::MakeVector2Array(points.Data(), points.Size(), sizeof(Vector2f));
}

// Replaces one path in three steps: copy the script's points into native memory, store them in the
// polygon, then announce the change. The collider stays untouched until the copy is complete.
void Polygon_SetPath(ScriptObjectPtr self, int32_t index, ScriptArrayPtr points)
{
    PolygonCollider2D& polygon = ThisOrThrow<PolygonCollider2D>(self);
    // Only negative indices are turned away here, because the cast below would make 4294967295 of
    // -1. Unlike GetPath, there is no upper check: an index at or past the path count goes on to
    // the polygon's own SetPath.
    if (index < 0)
        ScriptException::ThrowC("Path %d is negative: path indices start at 0.", index);
    const uint32_t count = ScriptArray::Length(points);
    DynamicArray<Vector2f> copy(Label68);
    // If the copy can't be allocated the call ends quietly, with the old path still in place and
    // no change announced.
    if (!copy.Resize(count))
        return;
    for (uint32_t at = 0; at < count; ++at)
        copy[at] = *reinterpret_cast<const Vector2f*>(ScriptArray::ElementAddress(points, at, sizeof(Vector2f)));
    polygon.EditPaths().SetPath(static_cast<uint32_t>(index), copy.Data(), count);
    // EditPaths hands out the polygon data for writing, so the component is told separately once
    // the new points are stored. Calling this earlier would announce the old path, and leaving it
    // out would announce nothing.
    polygon.OnPathsChanged();
}

// ---- Joints ----------------------------------------------------------------------------------------------

ScriptObjectPtr Joint_GetConnectedBody(ScriptObjectPtr self)
{
    // The native body goes back to the script as its wrapper object, so scripts never receive the
    // native pointer itself.
    return Binding::WrapperOf(ThisOrThrow<JointComponent2D>(self).GetConnectedRigidBody());
}
void Joint_SetConnectedBody(ScriptObjectPtr self, ScriptObjectPtr body)
{
    // The body is passed on as an instance id inside an ObjectRef and isn't resolved or checked
    // here, unlike self. The joint therefore receives a reference that can be looked up later, not
    // a pointer.
    ThisOrThrow<JointComponent2D>(self).SetConnectedBody(ObjectRef{ScriptWrapper::InstanceId(body)});
}
void Joint_SetEnableCollision(ScriptObjectPtr self, int32_t on)
{
    ThisOrThrow<JointComponent2D>(self).SetEnableCollision(Binding::ToBool(on));
}
// The limit is compared after each fixed step in BreakOverloadedJoints. An infinite value switches
// the force test off there, and a reaction exactly equal to the limit doesn't break the joint.
float Joint_GetBreakForce(ScriptObjectPtr self) { return ThisOrThrow<JointComponent2D>(self).GetBreakForce(); }
void Joint_SetBreakForce(ScriptObjectPtr self, float value) { ThisOrThrow<JointComponent2D>(self).SetBreakForce(value); }
float Joint_GetBreakTorque(ScriptObjectPtr self) { return ThisOrThrow<JointComponent2D>(self).GetBreakTorque(); }
void Joint_SetBreakTorque(ScriptObjectPtr self, float value) { ThisOrThrow<JointComponent2D>(self).SetBreakTorque(value); }
// The caller chooses the time step. The break pass calls the same method with the fixed delta, so
// a script must pass that delta to see the force that is compared with the break force.
void Joint_GetReactionForce(ScriptObjectPtr self, float timeStep, Vector2f* result)
{
    *result = ThisOrThrow<JointComponent2D>(self).GetReactionForce(timeStep);
}
float Joint_GetReactionTorque(ScriptObjectPtr self, float timeStep)
{
    return ThisOrThrow<JointComponent2D>(self).GetReactionTorque(timeStep);
}
void Anchored_SetAnchor(ScriptObjectPtr self, const Vector2f* value)
{
    // Self is resolved as the anchored joint type, not as JointComponent2D, because the anchors
    // belong to that narrower class. A joint without anchors can't be served by this call.
    ThisOrThrow<AnchoredJointComponent2D>(self).SetAnchor(*value);
}
void Anchored_SetConnectedAnchor(ScriptObjectPtr self, const Vector2f* value)
{
    ThisOrThrow<AnchoredJointComponent2D>(self).SetConnectedAnchor(*value);
}
void Hinge_GetMotor(ScriptObjectPtr self, MotorSettings2D* result) { *result = ThisOrThrow<HingeJointComponent2D>(self).GetMotor(); }
// The whole struct is copied through the script's pointer, so the script's struct must match
// MotorSettings2D in field order, types and size. The same holds for AngleLimits2D in the limit
// calls. A field added on one side alone would shift or overrun the data.
void Hinge_SetMotor(ScriptObjectPtr self, const MotorSettings2D* value) { ThisOrThrow<HingeJointComponent2D>(self).SetMotor(*value); }
void Hinge_GetLimits(ScriptObjectPtr self, AngleLimits2D* result) { *result = ThisOrThrow<HingeJointComponent2D>(self).GetLimits(); }
void Hinge_SetLimits(ScriptObjectPtr self, const AngleLimits2D* value) { ThisOrThrow<HingeJointComponent2D>(self).SetLimits(*value); }
int32_t Hinge_GetUseMotor(ScriptObjectPtr self) { return ThisOrThrow<HingeJointComponent2D>(self).GetUseMotor() ? 1 : 0; }
void Hinge_SetUseMotor(ScriptObjectPtr self, int32_t on) { ThisOrThrow<HingeJointComponent2D>(self).SetUseMotor(Binding::ToBool(on)); }
float Hinge_GetJointAngle(ScriptObjectPtr self) { return ThisOrThrow<HingeJointComponent2D>(self).GetJointAngle(); }
float Hinge_GetJointSpeed(ScriptObjectPtr self) { return ThisOrThrow<HingeJointComponent2D>(self).GetJointSpeed(); }

// ---- Steady force and effectors --------------------------------------------------------------------------

void Steady_GetForce(ScriptObjectPtr self, Vector2f* result) { *result = ThisOrThrow<SteadyForce2D>(self).GetForce(); }
void Steady_SetForce(ScriptObjectPtr self, const Vector2f* value) { ThisOrThrow<SteadyForce2D>(self).SetForce(*value); }
void Steady_GetRelativeForce(ScriptObjectPtr self, Vector2f* result)
{
    *result = ThisOrThrow<SteadyForce2D>(self).GetRelativeForce();
}
void Steady_SetRelativeForce(ScriptObjectPtr self, const Vector2f* value)
{
    ThisOrThrow<SteadyForce2D>(self).SetRelativeForce(*value);
}
float Steady_GetTorque(ScriptObjectPtr self) { return ThisOrThrow<SteadyForce2D>(self).GetTorque(); }
void Steady_SetTorque(ScriptObjectPtr self, float value) { ThisOrThrow<SteadyForce2D>(self).SetTorque(value); }

int32_t Effector_GetUseColliderMask(ScriptObjectPtr self) { return ThisOrThrow<Effector2D>(self).GetUseColliderMask() ? 1 : 0; }
void Effector_SetUseColliderMask(ScriptObjectPtr self, int32_t on)
{
    ThisOrThrow<Effector2D>(self).SetUseColliderMask(Binding::ToBool(on));
}
// The mask is unsigned in native code and signed in scripts, and the casts keep all 32 bits in
// both directions. A mask with every bit set reads as -1 in the script, and setting -1 gives every
// bit back.
int32_t Effector_GetColliderMask(ScriptObjectPtr self) { return static_cast<int32_t>(ThisOrThrow<Effector2D>(self).GetColliderMask()); }
void Effector_SetColliderMask(ScriptObjectPtr self, int32_t mask)
{
    ThisOrThrow<Effector2D>(self).SetColliderMask(static_cast<uint32_t>(mask));
}
int32_t Effector_KindQuery(ScriptObjectPtr self) { return ThisOrThrow<Effector2D>(self).KindQuery(); }
float Directional_GetForceMagnitude(ScriptObjectPtr self) { return ThisOrThrow<DirectionalEffector2D>(self).GetForceMagnitude(); }
void Directional_SetForceMagnitude(ScriptObjectPtr self, float value)
{
    ThisOrThrow<DirectionalEffector2D>(self).SetForceMagnitude(value);
}
void Directional_SetForceTarget(ScriptObjectPtr self, int32_t target)
{
    ThisOrThrow<DirectionalEffector2D>(self).SetForceTarget(target);
}
float Conveyor_GetSpeed(ScriptObjectPtr self) { return ThisOrThrow<ConveyorEffector2D>(self).GetSpeed(); }
void Conveyor_SetSpeed(ScriptObjectPtr self, float value) { ThisOrThrow<ConveyorEffector2D>(self).SetSpeed(value); }
void Conveyor_SetUseFriction(ScriptObjectPtr self, int32_t on)
{
    ThisOrThrow<ConveyorEffector2D>(self).SetUseFriction(Binding::ToBool(on));
}
float OneWay_GetSurfaceArc(ScriptObjectPtr self) { return ThisOrThrow<OneWayEffector2D>(self).GetSurfaceArc(); }
// The arc is given in degrees and passed on without conversion.
void OneWay_SetSurfaceArc(ScriptObjectPtr self, float degrees) { ThisOrThrow<OneWayEffector2D>(self).SetSurfaceArc(degrees); }

// Neighbouring string literals join at compile time, so both names must be literals.
// CALL("RigidBody2D", "Sleep", Body_Sleep) becomes
// BindNativeCall<&Body_Sleep>("Engine.Core.RigidBody2D::Sleep"). The function is a template
// argument, so its signature is known to the binding at compile time.
#define CALL(managedClass, member, function) BindNativeCall<&function>("Engine.Core." managedClass "::" member)

// Pairs each script name with its function. The class named in an entry is the one its function
// resolves self to, and new entries should keep that pairing. The names are plain text, so the
// compiler won't notice a misspelt one. New entries go above the end mark, which closes the table.
const NativeCallBinding Calls[] = {
    CALL("RigidBody2D", "GetPosition", Body_GetPosition),
    CALL("RigidBody2D", "SetPosition", Body_SetPosition),
    CALL("RigidBody2D", "GetRotation", Body_GetRotation),
    CALL("RigidBody2D", "SetRotation", Body_SetRotation),
    CALL("RigidBody2D", "MovePosition", Body_MovePosition),
    CALL("RigidBody2D", "GetVelocity", Body_GetVelocity),
    CALL("RigidBody2D", "SetVelocity", Body_SetVelocity),
    CALL("RigidBody2D", "GetAngularVelocity", Body_GetAngularVelocity),
    CALL("RigidBody2D", "SetAngularVelocity", Body_SetAngularVelocity),
    CALL("RigidBody2D", "GetBodyType", Body_GetBodyType),
    CALL("RigidBody2D", "SetBodyType", Body_SetBodyType),
    CALL("RigidBody2D", "GetGravityScale", Body_GetGravityScale),
    CALL("RigidBody2D", "SetGravityScale", Body_SetGravityScale),
    CALL("RigidBody2D", "GetMass", Body_GetMass),
    CALL("RigidBody2D", "SetMass", Body_SetMass),
    CALL("RigidBody2D", "IsSleeping", Body_IsSleeping),
    CALL("RigidBody2D", "Sleep", Body_Sleep),
    CALL("RigidBody2D", "WakeUp", Body_WakeUp),
    CALL("RigidBody2D", "AddTorque", Body_AddTorque),
    CALL("RigidBody2D", "AddForce", Body_AddForce),
    CALL("RigidBody2D", "AddForceAtPosition", Body_AddForceAtPosition),
    CALL("RigidBody2D", "IsTouching", Body_IsTouching),
    CALL("RigidBody2D", "Cast", Body_Cast),
    CALL("Collider2D", "GetOffset", Collider_GetOffset),
    CALL("Collider2D", "SetOffset", Collider_SetOffset),
    CALL("Collider2D", "SetIsTrigger", Collider_SetIsTrigger),
    CALL("Collider2D", "GetUsedByEffector", Collider_GetUsedByEffector),
    CALL("Collider2D", "SetUsedByEffector", Collider_SetUsedByEffector),
    CALL("Collider2D", "OverlapPoint", Collider_OverlapPoint),
    CALL("Collider2D", "IsTouching", Collider_IsTouching),
    CALL("PolygonCollider2D", "GetPathCount", Polygon_GetPathCount),
    CALL("PolygonCollider2D", "GetPath", Polygon_GetPath),
    CALL("PolygonCollider2D", "SetPath", Polygon_SetPath),
    CALL("JointComponent2D", "GetConnectedBody", Joint_GetConnectedBody),
    CALL("JointComponent2D", "SetConnectedBody", Joint_SetConnectedBody),
    CALL("JointComponent2D", "SetEnableCollision", Joint_SetEnableCollision),
    CALL("JointComponent2D", "GetBreakForce", Joint_GetBreakForce),
    CALL("JointComponent2D", "SetBreakForce", Joint_SetBreakForce),
    CALL("JointComponent2D", "GetBreakTorque", Joint_GetBreakTorque),
    CALL("JointComponent2D", "SetBreakTorque", Joint_SetBreakTorque),
    CALL("JointComponent2D", "GetReactionForce", Joint_GetReactionForce),
    CALL("JointComponent2D", "GetReactionTorque", Joint_GetReactionTorque),
    CALL("AnchoredJointComponent2D", "SetAnchor", Anchored_SetAnchor),
    CALL("AnchoredJointComponent2D", "SetConnectedAnchor", Anchored_SetConnectedAnchor),
    CALL("HingeJointComponent2D", "GetMotor", Hinge_GetMotor),
    CALL("HingeJointComponent2D", "SetMotor", Hinge_SetMotor),
    CALL("HingeJointComponent2D", "GetLimits", Hinge_GetLimits),
    CALL("HingeJointComponent2D", "SetLimits", Hinge_SetLimits),
    CALL("HingeJointComponent2D", "GetUseMotor", Hinge_GetUseMotor),
    CALL("HingeJointComponent2D", "SetUseMotor", Hinge_SetUseMotor),
    CALL("HingeJointComponent2D", "GetJointAngle", Hinge_GetJointAngle),
    CALL("HingeJointComponent2D", "GetJointSpeed", Hinge_GetJointSpeed),
    CALL("SteadyForce2D", "GetForce", Steady_GetForce),
    CALL("SteadyForce2D", "SetForce", Steady_SetForce),
    CALL("SteadyForce2D", "GetRelativeForce", Steady_GetRelativeForce),
    CALL("SteadyForce2D", "SetRelativeForce", Steady_SetRelativeForce),
    CALL("SteadyForce2D", "GetTorque", Steady_GetTorque),
    CALL("SteadyForce2D", "SetTorque", Steady_SetTorque),
    CALL("Effector2D", "GetUseColliderMask", Effector_GetUseColliderMask),
    CALL("Effector2D", "SetUseColliderMask", Effector_SetUseColliderMask),
    CALL("Effector2D", "GetColliderMask", Effector_GetColliderMask),
    CALL("Effector2D", "SetColliderMask", Effector_SetColliderMask),
    CALL("Effector2D", "KindQuery", Effector_KindQuery),
    CALL("DirectionalEffector2D", "GetForceMagnitude", Directional_GetForceMagnitude),
    CALL("DirectionalEffector2D", "SetForceMagnitude", Directional_SetForceMagnitude),
    CALL("DirectionalEffector2D", "SetForceTarget", Directional_SetForceTarget),
    CALL("ConveyorEffector2D", "GetSpeed", Conveyor_GetSpeed),
    CALL("ConveyorEffector2D", "SetSpeed", Conveyor_SetSpeed),
    CALL("ConveyorEffector2D", "SetUseFriction", Conveyor_SetUseFriction),
    CALL("OneWayEffector2D", "GetSurfaceArc", OneWay_GetSurfaceArc),
    CALL("OneWayEffector2D", "SetSurfaceArc", OneWay_SetSurfaceArc),
    NativeCallBinding::EndMark(),
};

#undef CALL

}  // namespace

// The functions above are local to this file, so scripts reach them only through this
// registration; one left out of the table stays unreachable. The table has static storage, so
// pointers into it stay valid after this returns.
void Physics2DBindings::RegisterComponents() { RegisterNativeCallTable(Calls); }
