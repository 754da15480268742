// Engine.Core.Joint and its kinds (HingeJoint, SpringJoint, CharacterJoint,
// ConfigurableJoint): every entry raises the null-reference exception for a destroyed joint
// before it does anything. The joint records (limits, springs, motors, drives) cross as whole
// values in the component's own layout.

#include "modules/physics3d/bindings/physics3d_bindings.h"
#include "modules/physics3d/hinge_joint_3d.h"
#include "modules/physics3d/rigid_body_3d.h"
#include "modules/physics3d/six_axis_joint.h"
#include "modules/physics3d/spring_joint_3d.h"
#include "modules/physics3d/twist_swing_joint_3d.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/core_binding_registration.h"

namespace {

using Binding::ThisOrThrow;
using Binding::ToBool;

// The five resolvers turn the script object of a call into the native component, each asking
// ThisOrThrow for the type whose members its callers need. They return a reference, so the entries
// below chain straight into a member call with no null test of their own: the throw leaves the
// entry before there is anything to dereference. JointOf asks for the base type and serves the
// members that all the kinds share.
Joint3D& JointOf(ScriptObjectPtr self) { return ThisOrThrow<Joint3D>(self); }
HingeJoint3D& HingeOf(ScriptObjectPtr self) { return ThisOrThrow<HingeJoint3D>(self); }
SpringJoint3D& SpringOf(ScriptObjectPtr self) { return ThisOrThrow<SpringJoint3D>(self); }
// The twist-swing joint stands behind the script class CharacterJoint, and the six-axis joint of
// the next line behind ConfigurableJoint; TWIST_CALL and SIX_CALL make that pairing.
TwistSwingJoint3D& TwistOf(ScriptObjectPtr self) { return ThisOrThrow<TwistSwingJoint3D>(self); }
SixAxisJoint& SixOf(ScriptObjectPtr self) { return ThisOrThrow<SixAxisJoint>(self); }

// The six degrees of freedom in SixAxisJoint::SetMotion's order.
enum Freedom : int32_t { X = 0, Y = 1, Z = 2, Twist = 3, Swing1 = 4, Swing2 = 5 };
// The drives in SixAxisJoint::SetDrive's order.
enum Drive : int32_t { DriveX = 0, DriveY = 1, DriveZ = 2, DriveTwist = 3, DriveSwing = 4, DriveSlerp = 5 };

// The joint keeps its connected body as an ObjectRef built from an instance id, not as a pointer,
// so the body is looked up again on each call and then turned into its script wrapper.
ScriptObjectPtr GetConnectedBody(ScriptObjectPtr self)
{
    return Binding::WrapperOf(JointOf(self).GetConnectedBodyRef().Dereference());
}

void SetConnectedBody(ScriptObjectPtr self, ScriptObjectPtr body)
{
    // The joint is resolved before the body is looked at, so a destroyed joint raises its
    // exception whatever was passed as the body.
    Joint3D& joint = JointOf(self);
    // The body goes through ObjectOrNull and not ThisOrThrow, because having no body is a legal
    // value here: a null result becomes instance id 0, and the joint receives a reference that
    // names no object.
    joint.SetConnectedBody(ObjectRef{NativeObject::InstanceIdOrZero(Binding::ObjectOrNull<RigidBody3D>(body))});
}

// The native call yields force and torque together, linear part first and angular part second.
// This entry passes the script's storage in the first place and drops the other half.
void GetCurrentForce(ScriptObjectPtr self, Vector3f* result)
{
    // Needed only because the native call writes both outputs; its value is discarded.
    Vector3f angular;
    JointOf(self).GetCurrentForce(*result, angular);
}

// The mirror of GetCurrentForce: the script's storage goes in the second place. Swapping the two
// arguments would still compile, since both are Vector3f, and would hand forces out as torques. A
// script that wants both values makes two calls, and the native method runs twice.
void GetCurrentTorque(ScriptObjectPtr self, Vector3f* result)
{
    Vector3f linear;
    JointOf(self).GetCurrentForce(linear, *result);
}

// clang-format off
void GetAxis(ScriptObjectPtr self, Vector3f* result) { *result = JointOf(self).GetAxis(); }
// Vectors and records cross by pointer: a setter reads through value, a getter writes through
// result. Neither pointer is tested here, so the caller must supply valid storage for the length
// of the call.
void SetAxis(ScriptObjectPtr self, const Vector3f* value) { JointOf(self).SetAxis(*value); }
// In an assignment the right side is evaluated first, so when JointOf throws, the storage behind
// result has not been written. The same holds for the other getters of this shape.
void GetAnchor(ScriptObjectPtr self, Vector3f* result) { *result = JointOf(self).GetAnchor(); }
void SetAnchor(ScriptObjectPtr self, const Vector3f* value) { JointOf(self).SetAnchor(*value); }
void GetConnectedAnchor(ScriptObjectPtr self, Vector3f* result) { *result = JointOf(self).GetConnectedAnchor(); }
// The automatic setting is a separate entry below; this one passes the anchor on without looking
// at it or switching it off.
void SetConnectedAnchor(ScriptObjectPtr self, const Vector3f* value) { JointOf(self).SetConnectedAnchor(*value); }
bool GetAutoConfigureConnectedAnchor(ScriptObjectPtr self) { return JointOf(self).GetAutoConnectedAnchor(); }
// Flags are asymmetric across the boundary: they arrive as a 32-bit integer and leave as bool.
// ToBool does the narrowing in one place, so a new flag setter should take int32_t and convert the
// same way.
void SetAutoConfigureConnectedAnchor(ScriptObjectPtr self, int32_t on) { JointOf(self).SetAutoConnectedAnchor(ToBool(on)); }
float GetBreakForce(ScriptObjectPtr self) { return JointOf(self).GetBreakForce(); }
// The number goes to the component as it came. No range, sign or finiteness test is made in this
// layer, here or in the other float setters, so any such rule has to live in the component.
void SetBreakForce(ScriptObjectPtr self, float value) { JointOf(self).SetBreakForce(value); }
float GetBreakTorque(ScriptObjectPtr self) { return JointOf(self).GetBreakTorque(); }
void SetBreakTorque(ScriptObjectPtr self, float value) { JointOf(self).SetBreakTorque(value); }
// The script name and the native name differ but the sense does not: true means that the two
// joined bodies collide with each other, and no negation is applied in either direction.
bool GetEnableCollision(ScriptObjectPtr self) { return JointOf(self).GetBodiesCollide(); }
void SetEnableCollision(ScriptObjectPtr self, int32_t on) { JointOf(self).SetBodiesCollide(ToBool(on)); }
bool GetEnablePreprocessing(ScriptObjectPtr self) { return JointOf(self).GetPreprocessingOn(); }
void SetEnablePreprocessing(ScriptObjectPtr self, int32_t on) { JointOf(self).SetPreprocessingOn(ToBool(on)); }

// Motor, limits and spring travel as complete records, with no entry for a single field. To change
// one field a script reads the record, edits its copy and sets it back; editing the copy alone
// leaves the joint as it was.
void Hinge_GetMotor(ScriptObjectPtr self, HingeMotor* result) { *result = HingeOf(self).GetMotor(); }
void Hinge_SetMotor(ScriptObjectPtr self, const HingeMotor* value) { HingeOf(self).SetMotor(*value); }
void Hinge_GetLimits(ScriptObjectPtr self, HingeLimits* result) { *result = HingeOf(self).GetLimits(); }
void Hinge_SetLimits(ScriptObjectPtr self, const HingeLimits* value) { HingeOf(self).SetLimits(*value); }
// The hinge's spring is a SpringDamper3D record, whereas Spring_GetSpring returns a plain float.
// Both are called GetSpring on the script side; the C++ prefix keeps the functions apart, and the
// class name in the table keeps the bindings apart.
void Hinge_GetSpring(ScriptObjectPtr self, SpringDamper3D* result) { *result = HingeOf(self).GetSpring(); }
void Hinge_SetSpring(ScriptObjectPtr self, const SpringDamper3D* value) { HingeOf(self).SetSpring(*value); }
bool Hinge_GetUseMotor(ScriptObjectPtr self) { return HingeOf(self).GetMotorOn(); }
// The switch and the record are separate calls: Hinge_SetMotor does not call SetMotorOn, and this
// entry passes no motor values. Limits and spring below follow the same split.
void Hinge_SetUseMotor(ScriptObjectPtr self, int32_t on) { HingeOf(self).SetMotorOn(ToBool(on)); }
bool Hinge_GetUseLimits(ScriptObjectPtr self) { return HingeOf(self).GetLimitsOn(); }
void Hinge_SetUseLimits(ScriptObjectPtr self, int32_t on) { HingeOf(self).SetLimitsOn(ToBool(on)); }
bool Hinge_GetUseSpring(ScriptObjectPtr self) { return HingeOf(self).GetSpringOn(); }
void Hinge_SetUseSpring(ScriptObjectPtr self, int32_t on) { HingeOf(self).SetSpringOn(ToBool(on)); }
// Velocity and angle are readings of the hinge, so they have a getter and no setter, like the
// current force and torque of the base joint.
float Hinge_GetVelocity(ScriptObjectPtr self) { return HingeOf(self).GetVelocity(); }
float Hinge_GetAngle(ScriptObjectPtr self) { return HingeOf(self).GetAngle(); }

float Spring_GetSpring(ScriptObjectPtr self) { return SpringOf(self).GetSpring(); }
void Spring_SetSpring(ScriptObjectPtr self, float value) { SpringOf(self).SetSpring(value); }
float Spring_GetDamper(ScriptObjectPtr self) { return SpringOf(self).GetDamper(); }
void Spring_SetDamper(ScriptObjectPtr self, float value) { SpringOf(self).SetDamper(value); }
float Spring_GetMinDistance(ScriptObjectPtr self) { return SpringOf(self).GetMinDistance(); }
// The minimum and the maximum are set by separate calls, and neither entry compares its value with
// the other bound, so the order in which a script sets them makes no difference in this layer.
void Spring_SetMinDistance(ScriptObjectPtr self, float value) { SpringOf(self).SetMinDistance(value); }
float Spring_GetMaxDistance(ScriptObjectPtr self) { return SpringOf(self).GetMaxDistance(); }
void Spring_SetMaxDistance(ScriptObjectPtr self, float value) { SpringOf(self).SetMaxDistance(value); }
float Spring_GetTolerance(ScriptObjectPtr self) { return SpringOf(self).GetTolerance(); }
void Spring_SetTolerance(ScriptObjectPtr self, float value) { SpringOf(self).SetTolerance(value); }

void Twist_GetSwingAxis(ScriptObjectPtr self, Vector3f* result) { *result = TwistOf(self).GetSwingAxis(); }
// The swing axis is stored as the joint's secondary axis. The cast makes the compiler look the
// setter up in Joint3D rather than in TwistSwingJoint3D, so a declaration of the same name in the
// derived class can't hide it; the getter above uses the derived class's own name for the value.
void Twist_SetSwingAxis(ScriptObjectPtr self, const Vector3f* value) { static_cast<Joint3D&>(TwistOf(self)).SetSecondaryAxis(*value); }
// What scripts call a limit spring is the softness of the limit on the native side. It is a record
// apart from the JointLimit values below: this one belongs to the twist, the next pair to the
// swing.
void Twist_GetTwistLimitSpring(ScriptObjectPtr self, JointLimitSpring* result) { *result = TwistOf(self).GetTwistLimitSoftness(); }
void Twist_SetTwistLimitSpring(ScriptObjectPtr self, const JointLimitSpring* value) { TwistOf(self).SetTwistLimitSoftness(*value); }
void Twist_GetSwingLimitSpring(ScriptObjectPtr self, JointLimitSpring* result) { *result = TwistOf(self).GetSwingLimitSoftness(); }
void Twist_SetSwingLimitSpring(ScriptObjectPtr self, const JointLimitSpring* value) { TwistOf(self).SetSwingLimitSoftness(*value); }
// The twist range has two ends, each a JointLimit of its own with its own pair of entries. Setting
// one end does not pass the other along, and their order is not compared here.
void Twist_GetLowTwistLimit(ScriptObjectPtr self, JointLimit* result) { *result = TwistOf(self).GetTwistLimitLow(); }
void Twist_SetLowTwistLimit(ScriptObjectPtr self, const JointLimit* value) { TwistOf(self).SetTwistLimitLow(*value); }
void Twist_GetHighTwistLimit(ScriptObjectPtr self, JointLimit* result) { *result = TwistOf(self).GetTwistLimitHigh(); }
void Twist_SetHighTwistLimit(ScriptObjectPtr self, const JointLimit* value) { TwistOf(self).SetTwistLimitHigh(*value); }
// Each swing direction has one JointLimit, unlike the twist with its low and high ends. Both
// directions share the one softness record of Twist_SetSwingLimitSpring.
void Twist_GetSwing1Limit(ScriptObjectPtr self, JointLimit* result) { *result = TwistOf(self).GetSwingLimit1(); }
void Twist_SetSwing1Limit(ScriptObjectPtr self, const JointLimit* value) { TwistOf(self).SetSwingLimit1(*value); }
void Twist_GetSwing2Limit(ScriptObjectPtr self, JointLimit* result) { *result = TwistOf(self).GetSwingLimit2(); }
void Twist_SetSwing2Limit(ScriptObjectPtr self, const JointLimit* value) { TwistOf(self).SetSwingLimit2(*value); }
bool Twist_GetEnableProjection(ScriptObjectPtr self) { return TwistOf(self).GetProjectionOn(); }
// Projection is an on/off flag for this joint, whereas Six_SetProjectionMode takes an integer
// kind. The distance and angle entries look alike in both groups.
void Twist_SetEnableProjection(ScriptObjectPtr self, int32_t on) { TwistOf(self).SetProjectionOn(ToBool(on)); }
float Twist_GetProjectionDistance(ScriptObjectPtr self) { return TwistOf(self).GetProjectionDistance(); }
void Twist_SetProjectionDistance(ScriptObjectPtr self, float value) { TwistOf(self).SetProjectionDistance(value); }
float Twist_GetProjectionAngle(ScriptObjectPtr self) { return TwistOf(self).GetProjectionAngle(); }
void Twist_SetProjectionAngle(ScriptObjectPtr self, float value) { TwistOf(self).SetProjectionAngle(value); }

void Six_GetSecondaryAxis(ScriptObjectPtr self, Vector3f* result) { *result = SixOf(self).GetSecondaryAxis(); }
// No cast to the base is needed here, unlike in Twist_SetSwingAxis: the setter is reachable by
// this name on SixAxisJoint itself.
void Six_SetSecondaryAxis(ScriptObjectPtr self, const Vector3f* value) { SixOf(self).SetSecondaryAxis(*value); }
// The six motion properties share one native getter and one setter, told apart by the Freedom
// index. Only that constant differs between the pairs, so a wrong one would compile and silently
// steer another axis.
int32_t Six_GetXMotion(ScriptObjectPtr self) { return SixOf(self).GetMotion(X); }
// The motion value crosses as a raw integer and is not checked against a list of modes before
// SetMotion receives it.
void Six_SetXMotion(ScriptObjectPtr self, int32_t value) { SixOf(self).SetMotion(X, value); }
int32_t Six_GetYMotion(ScriptObjectPtr self) { return SixOf(self).GetMotion(Y); }
void Six_SetYMotion(ScriptObjectPtr self, int32_t value) { SixOf(self).SetMotion(Y, value); }
int32_t Six_GetZMotion(ScriptObjectPtr self) { return SixOf(self).GetMotion(Z); }
void Six_SetZMotion(ScriptObjectPtr self, int32_t value) { SixOf(self).SetMotion(Z, value); }
// Scripts name the angular freedoms by axis, the native joint by role: angular X is Twist (3),
// angular Y is Swing1 (4) and angular Z is Swing2 (5). A script setting angularYMotion thus ends
// in SetMotion(4, value).
int32_t Six_GetAngularXMotion(ScriptObjectPtr self) { return SixOf(self).GetMotion(Twist); }
void Six_SetAngularXMotion(ScriptObjectPtr self, int32_t value) { SixOf(self).SetMotion(Twist, value); }
int32_t Six_GetAngularYMotion(ScriptObjectPtr self) { return SixOf(self).GetMotion(Swing1); }
void Six_SetAngularYMotion(ScriptObjectPtr self, int32_t value) { SixOf(self).SetMotion(Swing1, value); }
int32_t Six_GetAngularZMotion(ScriptObjectPtr self) { return SixOf(self).GetMotion(Swing2); }
void Six_SetAngularZMotion(ScriptObjectPtr self, int32_t value) { SixOf(self).SetMotion(Swing2, value); }
// One softness record serves the linear limit as a whole; there is no separate one for X, Y and Z,
// just as Six_SetLinearLimit takes a single limit.
void Six_GetLinearLimitSpring(ScriptObjectPtr self, JointLimitSpring* result) { *result = SixOf(self).GetLinearLimitSoftness(); }
void Six_SetLinearLimitSpring(ScriptObjectPtr self, const JointLimitSpring* value) { SixOf(self).SetLinearLimitSoftness(*value); }
void Six_GetAngularXLimitSpring(ScriptObjectPtr self, JointLimitSpring* result) { *result = SixOf(self).GetTwistLimitSoftness(); }
void Six_SetAngularXLimitSpring(ScriptObjectPtr self, const JointLimitSpring* value) { SixOf(self).SetTwistLimitSoftness(*value); }
// Y and Z share this softness record although their limits are set separately:
// Six_SetAngularYLimit goes to swing limit 1 and Six_SetAngularZLimit to swing limit 2.
void Six_GetAngularYZLimitSpring(ScriptObjectPtr self, JointLimitSpring* result) { *result = SixOf(self).GetSwingLimitSoftness(); }
void Six_SetAngularYZLimitSpring(ScriptObjectPtr self, const JointLimitSpring* value) { SixOf(self).SetSwingLimitSoftness(*value); }
void Six_GetLinearLimit(ScriptObjectPtr self, JointLimit* result) { *result = SixOf(self).GetLinearLimit(); }
void Six_SetLinearLimit(ScriptObjectPtr self, const JointLimit* value) { SixOf(self).SetLinearLimit(*value); }
// X is the twist axis, so it has a low and a high limit, through the same native names as the
// twist-swing joint uses.
void Six_GetLowAngularXLimit(ScriptObjectPtr self, JointLimit* result) { *result = SixOf(self).GetTwistLimitLow(); }
void Six_SetLowAngularXLimit(ScriptObjectPtr self, const JointLimit* value) { SixOf(self).SetTwistLimitLow(*value); }
void Six_GetHighAngularXLimit(ScriptObjectPtr self, JointLimit* result) { *result = SixOf(self).GetTwistLimitHigh(); }
void Six_SetHighAngularXLimit(ScriptObjectPtr self, const JointLimit* value) { SixOf(self).SetTwistLimitHigh(*value); }
void Six_GetAngularYLimit(ScriptObjectPtr self, JointLimit* result) { *result = SixOf(self).GetSwingLimit1(); }
void Six_SetAngularYLimit(ScriptObjectPtr self, const JointLimit* value) { SixOf(self).SetSwingLimit1(*value); }
void Six_GetAngularZLimit(ScriptObjectPtr self, JointLimit* result) { *result = SixOf(self).GetSwingLimit2(); }
void Six_SetAngularZLimit(ScriptObjectPtr self, const JointLimit* value) { SixOf(self).SetSwingLimit2(*value); }
void Six_GetTargetPosition(ScriptObjectPtr self, Vector3f* result) { *result = SixOf(self).GetTargetPosition(); }
void Six_SetTargetPosition(ScriptObjectPtr self, const Vector3f* value) { SixOf(self).SetTargetPosition(*value); }
void Six_GetTargetVelocity(ScriptObjectPtr self, Vector3f* result) { *result = SixOf(self).GetTargetVelocity(); }
void Six_SetTargetVelocity(ScriptObjectPtr self, const Vector3f* value) { SixOf(self).SetTargetVelocity(*value); }
// Drives are picked by the Drive index, which is not the Freedom index. The two agree for 0 to 3
// and part after that: 4 is Swing1 as a freedom but the shared swing drive here, and 5 is Swing2
// there but the slerp drive here. Both enums are unscoped and convert to integers implicitly, so
// take care not to mix them.
void Six_GetXDrive(ScriptObjectPtr self, AxisDrive3D* result) { *result = SixOf(self).GetDrive(DriveX); }
void Six_SetXDrive(ScriptObjectPtr self, const AxisDrive3D* value) { SixOf(self).SetDrive(DriveX, *value); }
void Six_GetYDrive(ScriptObjectPtr self, AxisDrive3D* result) { *result = SixOf(self).GetDrive(DriveY); }
void Six_SetYDrive(ScriptObjectPtr self, const AxisDrive3D* value) { SixOf(self).SetDrive(DriveY, *value); }
void Six_GetZDrive(ScriptObjectPtr self, AxisDrive3D* result) { *result = SixOf(self).GetDrive(DriveZ); }
void Six_SetZDrive(ScriptObjectPtr self, const AxisDrive3D* value) { SixOf(self).SetDrive(DriveZ, *value); }
void Six_GetTargetRotation(ScriptObjectPtr self, Quaternionf* result) { *result = SixOf(self).GetTargetRotation(); }
void Six_SetTargetRotation(ScriptObjectPtr self, const Quaternionf* value) { SixOf(self).SetTargetRotation(*value); }
void Six_GetTargetAngularVelocity(ScriptObjectPtr self, Vector3f* result) { *result = SixOf(self).GetTargetAngularVelocity(); }
void Six_SetTargetAngularVelocity(ScriptObjectPtr self, const Vector3f* value) { SixOf(self).SetTargetAngularVelocity(*value); }
int32_t Six_GetRotationDriveMode(ScriptObjectPtr self) { return SixOf(self).GetRotationDriveKind(); }
void Six_SetRotationDriveMode(ScriptObjectPtr self, int32_t value) { SixOf(self).SetRotationDriveKind(value); }
void Six_GetAngularXDrive(ScriptObjectPtr self, AxisDrive3D* result) { *result = SixOf(self).GetDrive(DriveTwist); }
void Six_SetAngularXDrive(ScriptObjectPtr self, const AxisDrive3D* value) { SixOf(self).SetDrive(DriveTwist, *value); }
// A single drive covers both swing axes, so there is no way to give angular Y and angular Z
// different drives through these entries.
void Six_GetAngularYZDrive(ScriptObjectPtr self, AxisDrive3D* result) { *result = SixOf(self).GetDrive(DriveSwing); }
void Six_SetAngularYZDrive(ScriptObjectPtr self, const AxisDrive3D* value) { SixOf(self).SetDrive(DriveSwing, *value); }
// The slerp drive has its own slot (5). Setting it leaves the records in the twist and swing slots
// unmentioned; the rotation drive mode is a separate call as well.
void Six_GetSlerpDrive(ScriptObjectPtr self, AxisDrive3D* result) { *result = SixOf(self).GetDrive(DriveSlerp); }
void Six_SetSlerpDrive(ScriptObjectPtr self, const AxisDrive3D* value) { SixOf(self).SetDrive(DriveSlerp, *value); }
int32_t Six_GetProjectionMode(ScriptObjectPtr self) { return SixOf(self).GetProjectionKind(); }
void Six_SetProjectionMode(ScriptObjectPtr self, int32_t value) { SixOf(self).SetProjectionKind(value); }
float Six_GetProjectionDistance(ScriptObjectPtr self) { return SixOf(self).GetProjectionDistance(); }
void Six_SetProjectionDistance(ScriptObjectPtr self, float value) { SixOf(self).SetProjectionDistance(value); }
float Six_GetProjectionAngle(ScriptObjectPtr self) { return SixOf(self).GetProjectionAngle(); }
void Six_SetProjectionAngle(ScriptObjectPtr self, float value) { SixOf(self).SetProjectionAngle(value); }
bool Six_GetConfiguredInWorldSpace(ScriptObjectPtr self) { return SixOf(self).GetAxesInWorldSpace(); }
void Six_SetConfiguredInWorldSpace(ScriptObjectPtr self, int32_t on) { SixOf(self).SetAxesInWorldSpace(ToBool(on)); }
bool Six_GetSwapBodies(ScriptObjectPtr self) { return SixOf(self).GetBodiesSwapped(); }
void Six_SetSwapBodies(ScriptObjectPtr self, int32_t on) { SixOf(self).SetBodiesSwapped(ToBool(on)); }
// clang-format on

#define CALL(managedClass, member, function) BindNativeCall<&function>("Engine.Core." managedClass "::" member)
// The function's name doubles as the script member's name: JOINT_CALL(GetAxis) binds &GetAxis to
// "Engine.Core.Joint::GetAxis". Renaming such a function therefore renames the binding too, and
// the script declaration has to follow.
#define JOINT_CALL(function) CALL("Joint", #function, function)
// The kinds paste a prefix onto the member: HINGE_CALL(GetMotor) binds &Hinge_GetMotor to
// "Engine.Core.HingeJoint::GetMotor". The prefix stays out of the script name, which lets several
// kinds have a member of the same name.
#define HINGE_CALL(member) CALL("HingeJoint", #member, Hinge_##member)
#define SPRING_CALL(member) CALL("SpringJoint", #member, Spring_##member)
#define TWIST_CALL(member) CALL("CharacterJoint", #member, Twist_##member)
// The full name is joined from adjacent string literals at compile time, so the class name has to
// be a literal and not a variable.
#define SIX_CALL(member) CALL("ConfigurableJoint", #member, Six_##member)

// A function above becomes callable through this table only by having a row here; one without a
// row still compiles. Members with a setter are listed as get and set side by side, which makes a
// forgotten half easy to spot. EndMark closes the table, so new rows go before it.
const NativeCallBinding Calls[] = {
    JOINT_CALL(GetConnectedBody), JOINT_CALL(SetConnectedBody),
    JOINT_CALL(GetAxis), JOINT_CALL(SetAxis),
    JOINT_CALL(GetAnchor), JOINT_CALL(SetAnchor),
    JOINT_CALL(GetConnectedAnchor), JOINT_CALL(SetConnectedAnchor),
    JOINT_CALL(GetAutoConfigureConnectedAnchor), JOINT_CALL(SetAutoConfigureConnectedAnchor),
    JOINT_CALL(GetBreakForce), JOINT_CALL(SetBreakForce),
    JOINT_CALL(GetBreakTorque), JOINT_CALL(SetBreakTorque),
    JOINT_CALL(GetEnableCollision), JOINT_CALL(SetEnableCollision),
    JOINT_CALL(GetEnablePreprocessing), JOINT_CALL(SetEnablePreprocessing),
    JOINT_CALL(GetCurrentForce), JOINT_CALL(GetCurrentTorque),

    HINGE_CALL(GetMotor), HINGE_CALL(SetMotor),
    HINGE_CALL(GetLimits), HINGE_CALL(SetLimits),
    HINGE_CALL(GetSpring), HINGE_CALL(SetSpring),
    HINGE_CALL(GetUseMotor), HINGE_CALL(SetUseMotor),
    HINGE_CALL(GetUseLimits), HINGE_CALL(SetUseLimits),
    HINGE_CALL(GetUseSpring), HINGE_CALL(SetUseSpring),
    HINGE_CALL(GetVelocity), HINGE_CALL(GetAngle),

    SPRING_CALL(GetSpring), SPRING_CALL(SetSpring),
    SPRING_CALL(GetDamper), SPRING_CALL(SetDamper),
    SPRING_CALL(GetMinDistance), SPRING_CALL(SetMinDistance),
    SPRING_CALL(GetMaxDistance), SPRING_CALL(SetMaxDistance),
    SPRING_CALL(GetTolerance), SPRING_CALL(SetTolerance),

    TWIST_CALL(GetSwingAxis), TWIST_CALL(SetSwingAxis),
    TWIST_CALL(GetTwistLimitSpring), TWIST_CALL(SetTwistLimitSpring),
    TWIST_CALL(GetSwingLimitSpring), TWIST_CALL(SetSwingLimitSpring),
    TWIST_CALL(GetLowTwistLimit), TWIST_CALL(SetLowTwistLimit),
    TWIST_CALL(GetHighTwistLimit), TWIST_CALL(SetHighTwistLimit),
    TWIST_CALL(GetSwing1Limit), TWIST_CALL(SetSwing1Limit),
    TWIST_CALL(GetSwing2Limit), TWIST_CALL(SetSwing2Limit),
    TWIST_CALL(GetEnableProjection), TWIST_CALL(SetEnableProjection),
    TWIST_CALL(GetProjectionDistance), TWIST_CALL(SetProjectionDistance),
    TWIST_CALL(GetProjectionAngle), TWIST_CALL(SetProjectionAngle),

    SIX_CALL(GetSecondaryAxis), SIX_CALL(SetSecondaryAxis),
    SIX_CALL(GetXMotion), SIX_CALL(SetXMotion),
    SIX_CALL(GetYMotion), SIX_CALL(SetYMotion),
    SIX_CALL(GetZMotion), SIX_CALL(SetZMotion),
    SIX_CALL(GetAngularXMotion), SIX_CALL(SetAngularXMotion),
    SIX_CALL(GetAngularYMotion), SIX_CALL(SetAngularYMotion),
    SIX_CALL(GetAngularZMotion), SIX_CALL(SetAngularZMotion),
    SIX_CALL(GetLinearLimitSpring), SIX_CALL(SetLinearLimitSpring),
    SIX_CALL(GetAngularXLimitSpring), SIX_CALL(SetAngularXLimitSpring),
    SIX_CALL(GetAngularYZLimitSpring), SIX_CALL(SetAngularYZLimitSpring),
    SIX_CALL(GetLinearLimit), SIX_CALL(SetLinearLimit),
    SIX_CALL(GetLowAngularXLimit), SIX_CALL(SetLowAngularXLimit),
    SIX_CALL(GetHighAngularXLimit), SIX_CALL(SetHighAngularXLimit),
    SIX_CALL(GetAngularYLimit), SIX_CALL(SetAngularYLimit),
    SIX_CALL(GetAngularZLimit), SIX_CALL(SetAngularZLimit),
    SIX_CALL(GetTargetPosition), SIX_CALL(SetTargetPosition),
    SIX_CALL(GetTargetVelocity), SIX_CALL(SetTargetVelocity),
    SIX_CALL(GetXDrive), SIX_CALL(SetXDrive),
    SIX_CALL(GetYDrive), SIX_CALL(SetYDrive),
    SIX_CALL(GetZDrive), SIX_CALL(SetZDrive),
    SIX_CALL(GetTargetRotation), SIX_CALL(SetTargetRotation),
    SIX_CALL(GetTargetAngularVelocity), SIX_CALL(SetTargetAngularVelocity),
    SIX_CALL(GetRotationDriveMode), SIX_CALL(SetRotationDriveMode),
    SIX_CALL(GetAngularXDrive), SIX_CALL(SetAngularXDrive),
    SIX_CALL(GetAngularYZDrive), SIX_CALL(SetAngularYZDrive),
    SIX_CALL(GetSlerpDrive), SIX_CALL(SetSlerpDrive),
    SIX_CALL(GetProjectionMode), SIX_CALL(SetProjectionMode),
    SIX_CALL(GetProjectionDistance), SIX_CALL(SetProjectionDistance),
    SIX_CALL(GetProjectionAngle), SIX_CALL(SetProjectionAngle),
    SIX_CALL(GetConfiguredInWorldSpace), SIX_CALL(SetConfiguredInWorldSpace),
    SIX_CALL(GetSwapBodies), SIX_CALL(SetSwapBodies),
    NativeCallBinding::EndMark(),
};

#undef SIX_CALL
#undef TWIST_CALL
#undef SPRING_CALL
#undef HINGE_CALL
#undef JOINT_CALL
#undef CALL

}  // namespace

// Calls has static storage, so the span stays valid after the return. It is built from the whole
// array and its length therefore counts the end mark as well.
std::span<const NativeCallBinding> Physics3DBindings::JointEntries() { return Calls; }
