// The joints' further script calls: the stored anchors and the auto-configure flag of the
// anchored kinds, the collide flag, the hinge's limits switch and state, and the motor, limit
// and suspension records of the slider and wheel with their motor outputs. Records travel
// through pointers to the script's values.

#include "modules/physics2d/anchored_joint_component2d.h"
#include "modules/physics2d/hinge_joint_component2d.h"
#include "modules/physics2d/joint_component2d.h"
#include "modules/physics2d/physics2d_bindings.h"
#include "modules/physics2d/slider_joint_component2d.h"
#include "modules/physics2d/wheel_joint_component2d.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/core_binding_registration.h"

namespace {

using Binding::ThisOrThrow;

HingeJointComponent2D& Hinge(ScriptObjectPtr self) { return ThisOrThrow<HingeJointComponent2D>(self); }
SliderJointComponent2D& Slider(ScriptObjectPtr self) { return ThisOrThrow<SliderJointComponent2D>(self); }
WheelJointComponent2D& Wheel(ScriptObjectPtr self) { return ThisOrThrow<WheelJointComponent2D>(self); }
AnchoredJointComponent2D& Anchored(ScriptObjectPtr self) { return ThisOrThrow<AnchoredJointComponent2D>(self); }

// clang-format off
int32_t Joint_GetEnableCollision(ScriptObjectPtr self) { return ThisOrThrow<JointComponent2D>(self).GetEnableCollision() ? 1 : 0; }
void Anchored_GetAnchor(ScriptObjectPtr self, Vector2f* result) { *result = Anchored(self).GetAnchor(); }
void Anchored_GetConnectedAnchor(ScriptObjectPtr self, Vector2f* result) { *result = Anchored(self).GetConnectedAnchor(); }
int32_t Anchored_GetAutoConfigureConnectedAnchor(ScriptObjectPtr self) { return Anchored(self).GetAutoConfigureConnectedAnchor() ? 1 : 0; }
void Anchored_SetAutoConfigureConnectedAnchor(ScriptObjectPtr self, int32_t on) { Anchored(self).SetAutoConfigureConnectedAnchor(Binding::ToBool(on)); }
int32_t Hinge_GetUseLimits(ScriptObjectPtr self) { return Hinge(self).GetUseLimits() ? 1 : 0; }
void Hinge_SetUseLimits(ScriptObjectPtr self, int32_t on) { Hinge(self).SetUseLimits(Binding::ToBool(on)); }
int32_t Hinge_GetLimitState(ScriptObjectPtr self) { return Hinge(self).GetLimitState(); }
float Hinge_GetReferenceAngle(ScriptObjectPtr self) { return Hinge(self).GetReferenceAngle(); }
float Hinge_GetMotorTorque(ScriptObjectPtr self, float timeStep) { return Hinge(self).GetMotorTorque(timeStep); }
void Slider_GetMotor(ScriptObjectPtr self, MotorSettings2D* result) { *result = Slider(self).GetMotor(); }
void Slider_SetMotor(ScriptObjectPtr self, const MotorSettings2D* value) { Slider(self).SetMotor(*value); }
void Slider_GetLimits(ScriptObjectPtr self, TranslationLimits2D* result) { *result = Slider(self).GetLimits(); }
void Slider_SetLimits(ScriptObjectPtr self, const TranslationLimits2D* value) { Slider(self).SetLimits(*value); }
int32_t Slider_GetLimitState(ScriptObjectPtr self) { return Slider(self).GetLimitState(); }
float Slider_GetMotorForce(ScriptObjectPtr self, float timeStep) { return Slider(self).GetMotorForce(timeStep); }
void Wheel_GetSuspension(ScriptObjectPtr self, SuspensionSettings2D* result) { *result = Wheel(self).GetSuspension(); }
void Wheel_SetSuspension(ScriptObjectPtr self, const SuspensionSettings2D* value) { Wheel(self).SetSuspension(*value); }
void Wheel_GetMotor(ScriptObjectPtr self, MotorSettings2D* result) { *result = Wheel(self).GetMotor(); }
void Wheel_SetMotor(ScriptObjectPtr self, const MotorSettings2D* value) { Wheel(self).SetMotor(*value); }
float Wheel_GetMotorTorque(ScriptObjectPtr self, float timeStep) { return Wheel(self).GetMotorTorque(timeStep); }
// clang-format on

#define JOINT_CALL(managedClass, member, function) BindNativeCall<&function>("Engine.Core." managedClass "::" member)

const NativeCallBinding Calls[] = {
    JOINT_CALL("JointComponent2D", "GetEnableCollision", Joint_GetEnableCollision),
    JOINT_CALL("AnchoredJointComponent2D", "GetAnchor", Anchored_GetAnchor),
    JOINT_CALL("AnchoredJointComponent2D", "GetConnectedAnchor", Anchored_GetConnectedAnchor),
    JOINT_CALL("AnchoredJointComponent2D", "GetAutoConfigureConnectedAnchor", Anchored_GetAutoConfigureConnectedAnchor),
    JOINT_CALL("AnchoredJointComponent2D", "SetAutoConfigureConnectedAnchor", Anchored_SetAutoConfigureConnectedAnchor),
    JOINT_CALL("HingeJointComponent2D", "GetUseLimits", Hinge_GetUseLimits),
    JOINT_CALL("HingeJointComponent2D", "SetUseLimits", Hinge_SetUseLimits),
    JOINT_CALL("HingeJointComponent2D", "GetLimitState", Hinge_GetLimitState),
    JOINT_CALL("HingeJointComponent2D", "GetReferenceAngle", Hinge_GetReferenceAngle),
    JOINT_CALL("HingeJointComponent2D", "GetMotorTorque", Hinge_GetMotorTorque),
    JOINT_CALL("SliderJointComponent2D", "GetMotor", Slider_GetMotor),
    JOINT_CALL("SliderJointComponent2D", "SetMotor", Slider_SetMotor),
    JOINT_CALL("SliderJointComponent2D", "GetLimits", Slider_GetLimits),
    JOINT_CALL("SliderJointComponent2D", "SetLimits", Slider_SetLimits),
    JOINT_CALL("SliderJointComponent2D", "GetLimitState", Slider_GetLimitState),
    JOINT_CALL("SliderJointComponent2D", "GetMotorForce", Slider_GetMotorForce),
    JOINT_CALL("WheelJointComponent2D", "GetSuspension", Wheel_GetSuspension),
    JOINT_CALL("WheelJointComponent2D", "SetSuspension", Wheel_SetSuspension),
    JOINT_CALL("WheelJointComponent2D", "GetMotor", Wheel_GetMotor),
    JOINT_CALL("WheelJointComponent2D", "SetMotor", Wheel_SetMotor),
    JOINT_CALL("WheelJointComponent2D", "GetMotorTorque", Wheel_GetMotorTorque),
    NativeCallBinding::EndMark(),
};

#undef JOINT_CALL

}  // namespace

void Physics2DBindings::RegisterJointRecords() { RegisterNativeCallTable(Calls); }
