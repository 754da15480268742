// The fields of the joint kinds, the effector kinds and the primitive colliders that scripts
// read and write: each getter returns the kind's value, each setter is the kind's own setter with
// its clamps and write-through.

#include "modules/physics2d/area_effectors2d.h"
#include "modules/physics2d/distance_joint_components2d.h"
#include "modules/physics2d/fixed_friction_joint_components2d.h"
#include "modules/physics2d/fluid_effector2d.h"
#include "modules/physics2d/physics2d_bindings.h"
#include "modules/physics2d/primitive_colliders2d.h"
#include "modules/physics2d/relative_target_joint_components2d.h"
#include "modules/physics2d/slider_joint_component2d.h"
#include "modules/physics2d/surface_effectors2d.h"
#include "modules/physics2d/wheel_joint_component2d.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/core_binding_registration.h"

namespace {

using Binding::ThisOrThrow;

// clang-format off
float Get_DistanceJointComponent2D_Distance(ScriptObjectPtr self) { return ThisOrThrow<DistanceJointComponent2D>(self).GetDistance(); }
void Set_DistanceJointComponent2D_Distance(ScriptObjectPtr self, float value) { ThisOrThrow<DistanceJointComponent2D>(self).SetDistance(value); }
int32_t Get_DistanceJointComponent2D_MaxDistanceOnly(ScriptObjectPtr self) { return ThisOrThrow<DistanceJointComponent2D>(self).GetMaxDistanceOnly() ? 1 : 0; }
void Set_DistanceJointComponent2D_MaxDistanceOnly(ScriptObjectPtr self, int32_t on) { ThisOrThrow<DistanceJointComponent2D>(self).SetMaxDistanceOnly(Binding::ToBool(on)); }
int32_t Get_DistanceJointComponent2D_AutoConfigureDistance(ScriptObjectPtr self) { return ThisOrThrow<DistanceJointComponent2D>(self).GetAutoConfigureDistance() ? 1 : 0; }
void Set_DistanceJointComponent2D_AutoConfigureDistance(ScriptObjectPtr self, int32_t on) { ThisOrThrow<DistanceJointComponent2D>(self).SetAutoConfigureDistance(Binding::ToBool(on)); }
float Get_SpringJointComponent2D_Distance(ScriptObjectPtr self) { return ThisOrThrow<SpringJointComponent2D>(self).GetDistance(); }
void Set_SpringJointComponent2D_Distance(ScriptObjectPtr self, float value) { ThisOrThrow<SpringJointComponent2D>(self).SetDistance(value); }
float Get_SpringJointComponent2D_DampingRatio(ScriptObjectPtr self) { return ThisOrThrow<SpringJointComponent2D>(self).GetDampingRatio(); }
void Set_SpringJointComponent2D_DampingRatio(ScriptObjectPtr self, float value) { ThisOrThrow<SpringJointComponent2D>(self).SetDampingRatio(value); }
float Get_SpringJointComponent2D_Frequency(ScriptObjectPtr self) { return ThisOrThrow<SpringJointComponent2D>(self).GetFrequency(); }
void Set_SpringJointComponent2D_Frequency(ScriptObjectPtr self, float value) { ThisOrThrow<SpringJointComponent2D>(self).SetFrequency(value); }
int32_t Get_SpringJointComponent2D_AutoConfigureDistance(ScriptObjectPtr self) { return ThisOrThrow<SpringJointComponent2D>(self).GetAutoConfigureDistance() ? 1 : 0; }
void Set_SpringJointComponent2D_AutoConfigureDistance(ScriptObjectPtr self, int32_t on) { ThisOrThrow<SpringJointComponent2D>(self).SetAutoConfigureDistance(Binding::ToBool(on)); }
float Get_SliderJointComponent2D_Angle(ScriptObjectPtr self) { return ThisOrThrow<SliderJointComponent2D>(self).GetAngle(); }
void Set_SliderJointComponent2D_Angle(ScriptObjectPtr self, float value) { ThisOrThrow<SliderJointComponent2D>(self).SetAngle(value); }
int32_t Get_SliderJointComponent2D_AutoConfigureAngle(ScriptObjectPtr self) { return ThisOrThrow<SliderJointComponent2D>(self).GetAutoConfigureAngle() ? 1 : 0; }
void Set_SliderJointComponent2D_AutoConfigureAngle(ScriptObjectPtr self, int32_t on) { ThisOrThrow<SliderJointComponent2D>(self).SetAutoConfigureAngle(Binding::ToBool(on)); }
int32_t Get_SliderJointComponent2D_UseMotor(ScriptObjectPtr self) { return ThisOrThrow<SliderJointComponent2D>(self).GetUseMotor() ? 1 : 0; }
void Set_SliderJointComponent2D_UseMotor(ScriptObjectPtr self, int32_t on) { ThisOrThrow<SliderJointComponent2D>(self).SetUseMotor(Binding::ToBool(on)); }
int32_t Get_SliderJointComponent2D_UseLimits(ScriptObjectPtr self) { return ThisOrThrow<SliderJointComponent2D>(self).GetUseLimits() ? 1 : 0; }
void Set_SliderJointComponent2D_UseLimits(ScriptObjectPtr self, int32_t on) { ThisOrThrow<SliderJointComponent2D>(self).SetUseLimits(Binding::ToBool(on)); }
float Get_SliderJointComponent2D_JointTranslation(ScriptObjectPtr self) { return ThisOrThrow<SliderJointComponent2D>(self).GetJointTranslation(); }
float Get_SliderJointComponent2D_JointSpeed(ScriptObjectPtr self) { return ThisOrThrow<SliderJointComponent2D>(self).GetJointSpeed(); }
float Get_SliderJointComponent2D_ReferenceAngle(ScriptObjectPtr self) { return ThisOrThrow<SliderJointComponent2D>(self).GetReferenceAngle(); }
int32_t Get_WheelJointComponent2D_UseMotor(ScriptObjectPtr self) { return ThisOrThrow<WheelJointComponent2D>(self).GetUseMotor() ? 1 : 0; }
void Set_WheelJointComponent2D_UseMotor(ScriptObjectPtr self, int32_t on) { ThisOrThrow<WheelJointComponent2D>(self).SetUseMotor(Binding::ToBool(on)); }
float Get_WheelJointComponent2D_JointTranslation(ScriptObjectPtr self) { return ThisOrThrow<WheelJointComponent2D>(self).GetJointTranslation(); }
float Get_FixedJointComponent2D_DampingRatio(ScriptObjectPtr self) { return ThisOrThrow<FixedJointComponent2D>(self).GetDampingRatio(); }
void Set_FixedJointComponent2D_DampingRatio(ScriptObjectPtr self, float value) { ThisOrThrow<FixedJointComponent2D>(self).SetDampingRatio(value); }
float Get_FixedJointComponent2D_Frequency(ScriptObjectPtr self) { return ThisOrThrow<FixedJointComponent2D>(self).GetFrequency(); }
void Set_FixedJointComponent2D_Frequency(ScriptObjectPtr self, float value) { ThisOrThrow<FixedJointComponent2D>(self).SetFrequency(value); }
float Get_FixedJointComponent2D_ReferenceAngle(ScriptObjectPtr self) { return ThisOrThrow<FixedJointComponent2D>(self).GetReferenceAngle(); }
float Get_FrictionJointComponent2D_MaxForce(ScriptObjectPtr self) { return ThisOrThrow<FrictionJointComponent2D>(self).GetMaxForce(); }
void Set_FrictionJointComponent2D_MaxForce(ScriptObjectPtr self, float value) { ThisOrThrow<FrictionJointComponent2D>(self).SetMaxForce(value); }
float Get_FrictionJointComponent2D_MaxTorque(ScriptObjectPtr self) { return ThisOrThrow<FrictionJointComponent2D>(self).GetMaxTorque(); }
void Set_FrictionJointComponent2D_MaxTorque(ScriptObjectPtr self, float value) { ThisOrThrow<FrictionJointComponent2D>(self).SetMaxTorque(value); }
float Get_RelativeJointComponent2D_MaxForce(ScriptObjectPtr self) { return ThisOrThrow<RelativeJointComponent2D>(self).GetMaxForce(); }
void Set_RelativeJointComponent2D_MaxForce(ScriptObjectPtr self, float value) { ThisOrThrow<RelativeJointComponent2D>(self).SetMaxForce(value); }
float Get_RelativeJointComponent2D_MaxTorque(ScriptObjectPtr self) { return ThisOrThrow<RelativeJointComponent2D>(self).GetMaxTorque(); }
void Set_RelativeJointComponent2D_MaxTorque(ScriptObjectPtr self, float value) { ThisOrThrow<RelativeJointComponent2D>(self).SetMaxTorque(value); }
float Get_RelativeJointComponent2D_CorrectionScale(ScriptObjectPtr self) { return ThisOrThrow<RelativeJointComponent2D>(self).GetCorrectionScale(); }
void Set_RelativeJointComponent2D_CorrectionScale(ScriptObjectPtr self, float value) { ThisOrThrow<RelativeJointComponent2D>(self).SetCorrectionScale(value); }
float Get_RelativeJointComponent2D_AngularOffset(ScriptObjectPtr self) { return ThisOrThrow<RelativeJointComponent2D>(self).GetAngularOffset(); }
void Set_RelativeJointComponent2D_AngularOffset(ScriptObjectPtr self, float value) { ThisOrThrow<RelativeJointComponent2D>(self).SetAngularOffset(value); }
void Get_RelativeJointComponent2D_LinearOffset(ScriptObjectPtr self, Vector2f* result) { *result = ThisOrThrow<RelativeJointComponent2D>(self).GetLinearOffset(); }
void Set_RelativeJointComponent2D_LinearOffset(ScriptObjectPtr self, const Vector2f* value) { ThisOrThrow<RelativeJointComponent2D>(self).SetLinearOffset(*value); }
int32_t Get_RelativeJointComponent2D_AutoConfigureOffset(ScriptObjectPtr self) { return ThisOrThrow<RelativeJointComponent2D>(self).GetAutoConfigureOffset() ? 1 : 0; }
void Set_RelativeJointComponent2D_AutoConfigureOffset(ScriptObjectPtr self, int32_t on) { ThisOrThrow<RelativeJointComponent2D>(self).SetAutoConfigureOffset(Binding::ToBool(on)); }
void Get_RelativeJointComponent2D_Target(ScriptObjectPtr self, Vector2f* result) { *result = ThisOrThrow<RelativeJointComponent2D>(self).GetTarget(); }
void Get_TargetJointComponent2D_Anchor(ScriptObjectPtr self, Vector2f* result) { *result = ThisOrThrow<TargetJointComponent2D>(self).GetAnchor(); }
void Set_TargetJointComponent2D_Anchor(ScriptObjectPtr self, const Vector2f* value) { ThisOrThrow<TargetJointComponent2D>(self).SetAnchor(*value); }
void Get_TargetJointComponent2D_Target(ScriptObjectPtr self, Vector2f* result) { *result = ThisOrThrow<TargetJointComponent2D>(self).GetTarget(); }
void Set_TargetJointComponent2D_Target(ScriptObjectPtr self, const Vector2f* value) { ThisOrThrow<TargetJointComponent2D>(self).SetTarget(*value); }
float Get_TargetJointComponent2D_MaxForce(ScriptObjectPtr self) { return ThisOrThrow<TargetJointComponent2D>(self).GetMaxForce(); }
void Set_TargetJointComponent2D_MaxForce(ScriptObjectPtr self, float value) { ThisOrThrow<TargetJointComponent2D>(self).SetMaxForce(value); }
float Get_TargetJointComponent2D_DampingRatio(ScriptObjectPtr self) { return ThisOrThrow<TargetJointComponent2D>(self).GetDampingRatio(); }
void Set_TargetJointComponent2D_DampingRatio(ScriptObjectPtr self, float value) { ThisOrThrow<TargetJointComponent2D>(self).SetDampingRatio(value); }
float Get_TargetJointComponent2D_Frequency(ScriptObjectPtr self) { return ThisOrThrow<TargetJointComponent2D>(self).GetFrequency(); }
void Set_TargetJointComponent2D_Frequency(ScriptObjectPtr self, float value) { ThisOrThrow<TargetJointComponent2D>(self).SetFrequency(value); }
int32_t Get_TargetJointComponent2D_AutoConfigureTarget(ScriptObjectPtr self) { return ThisOrThrow<TargetJointComponent2D>(self).GetAutoConfigureTarget() ? 1 : 0; }
void Set_TargetJointComponent2D_AutoConfigureTarget(ScriptObjectPtr self, int32_t on) { ThisOrThrow<TargetJointComponent2D>(self).SetAutoConfigureTarget(Binding::ToBool(on)); }
float Get_DirectionalEffector2D_ForceAngle(ScriptObjectPtr self) { return ThisOrThrow<DirectionalEffector2D>(self).GetForceAngle(); }
void Set_DirectionalEffector2D_ForceAngle(ScriptObjectPtr self, float value) { ThisOrThrow<DirectionalEffector2D>(self).SetForceAngle(value); }
float Get_DirectionalEffector2D_ForceVariation(ScriptObjectPtr self) { return ThisOrThrow<DirectionalEffector2D>(self).GetForceVariation(); }
void Set_DirectionalEffector2D_ForceVariation(ScriptObjectPtr self, float value) { ThisOrThrow<DirectionalEffector2D>(self).SetForceVariation(value); }
float Get_DirectionalEffector2D_Drag(ScriptObjectPtr self) { return ThisOrThrow<DirectionalEffector2D>(self).GetDrag(); }
void Set_DirectionalEffector2D_Drag(ScriptObjectPtr self, float value) { ThisOrThrow<DirectionalEffector2D>(self).SetDrag(value); }
float Get_DirectionalEffector2D_AngularDrag(ScriptObjectPtr self) { return ThisOrThrow<DirectionalEffector2D>(self).GetAngularDrag(); }
void Set_DirectionalEffector2D_AngularDrag(ScriptObjectPtr self, float value) { ThisOrThrow<DirectionalEffector2D>(self).SetAngularDrag(value); }
int32_t Get_DirectionalEffector2D_UseGlobalAngle(ScriptObjectPtr self) { return ThisOrThrow<DirectionalEffector2D>(self).GetUseGlobalAngle() ? 1 : 0; }
void Set_DirectionalEffector2D_UseGlobalAngle(ScriptObjectPtr self, int32_t on) { ThisOrThrow<DirectionalEffector2D>(self).SetUseGlobalAngle(Binding::ToBool(on)); }
int32_t Get_DirectionalEffector2D_ForceTarget(ScriptObjectPtr self) { return ThisOrThrow<DirectionalEffector2D>(self).GetForceTarget(); }
float Get_RadialEffector2D_ForceMagnitude(ScriptObjectPtr self) { return ThisOrThrow<RadialEffector2D>(self).GetForceMagnitude(); }
void Set_RadialEffector2D_ForceMagnitude(ScriptObjectPtr self, float value) { ThisOrThrow<RadialEffector2D>(self).SetForceMagnitude(value); }
float Get_RadialEffector2D_ForceVariation(ScriptObjectPtr self) { return ThisOrThrow<RadialEffector2D>(self).GetForceVariation(); }
void Set_RadialEffector2D_ForceVariation(ScriptObjectPtr self, float value) { ThisOrThrow<RadialEffector2D>(self).SetForceVariation(value); }
float Get_RadialEffector2D_DistanceScale(ScriptObjectPtr self) { return ThisOrThrow<RadialEffector2D>(self).GetDistanceScale(); }
void Set_RadialEffector2D_DistanceScale(ScriptObjectPtr self, float value) { ThisOrThrow<RadialEffector2D>(self).SetDistanceScale(value); }
float Get_RadialEffector2D_Drag(ScriptObjectPtr self) { return ThisOrThrow<RadialEffector2D>(self).GetDrag(); }
void Set_RadialEffector2D_Drag(ScriptObjectPtr self, float value) { ThisOrThrow<RadialEffector2D>(self).SetDrag(value); }
float Get_RadialEffector2D_AngularDrag(ScriptObjectPtr self) { return ThisOrThrow<RadialEffector2D>(self).GetAngularDrag(); }
void Set_RadialEffector2D_AngularDrag(ScriptObjectPtr self, float value) { ThisOrThrow<RadialEffector2D>(self).SetAngularDrag(value); }
int32_t Get_RadialEffector2D_ForceSource(ScriptObjectPtr self) { return ThisOrThrow<RadialEffector2D>(self).GetForceSource(); }
void Set_RadialEffector2D_ForceSource(ScriptObjectPtr self, int32_t value) { ThisOrThrow<RadialEffector2D>(self).SetForceSource(value); }
int32_t Get_RadialEffector2D_ForceTarget(ScriptObjectPtr self) { return ThisOrThrow<RadialEffector2D>(self).GetForceTarget(); }
void Set_RadialEffector2D_ForceTarget(ScriptObjectPtr self, int32_t value) { ThisOrThrow<RadialEffector2D>(self).SetForceTarget(value); }
int32_t Get_RadialEffector2D_ForceMode(ScriptObjectPtr self) { return ThisOrThrow<RadialEffector2D>(self).GetForceMode(); }
void Set_RadialEffector2D_ForceMode(ScriptObjectPtr self, int32_t value) { ThisOrThrow<RadialEffector2D>(self).SetForceMode(value); }
float Get_FluidEffector2D_SurfaceLevel(ScriptObjectPtr self) { return ThisOrThrow<FluidEffector2D>(self).GetSurfaceLevel(); }
void Set_FluidEffector2D_SurfaceLevel(ScriptObjectPtr self, float value) { ThisOrThrow<FluidEffector2D>(self).SetSurfaceLevel(value); }
float Get_FluidEffector2D_Density(ScriptObjectPtr self) { return ThisOrThrow<FluidEffector2D>(self).GetDensity(); }
void Set_FluidEffector2D_Density(ScriptObjectPtr self, float value) { ThisOrThrow<FluidEffector2D>(self).SetDensity(value); }
float Get_FluidEffector2D_LinearDrag(ScriptObjectPtr self) { return ThisOrThrow<FluidEffector2D>(self).GetLinearDrag(); }
void Set_FluidEffector2D_LinearDrag(ScriptObjectPtr self, float value) { ThisOrThrow<FluidEffector2D>(self).SetLinearDrag(value); }
float Get_FluidEffector2D_AngularDrag(ScriptObjectPtr self) { return ThisOrThrow<FluidEffector2D>(self).GetAngularDrag(); }
void Set_FluidEffector2D_AngularDrag(ScriptObjectPtr self, float value) { ThisOrThrow<FluidEffector2D>(self).SetAngularDrag(value); }
float Get_FluidEffector2D_FlowAngle(ScriptObjectPtr self) { return ThisOrThrow<FluidEffector2D>(self).GetFlowAngle(); }
void Set_FluidEffector2D_FlowAngle(ScriptObjectPtr self, float value) { ThisOrThrow<FluidEffector2D>(self).SetFlowAngle(value); }
float Get_FluidEffector2D_FlowMagnitude(ScriptObjectPtr self) { return ThisOrThrow<FluidEffector2D>(self).GetFlowMagnitude(); }
void Set_FluidEffector2D_FlowMagnitude(ScriptObjectPtr self, float value) { ThisOrThrow<FluidEffector2D>(self).SetFlowMagnitude(value); }
float Get_FluidEffector2D_FlowVariation(ScriptObjectPtr self) { return ThisOrThrow<FluidEffector2D>(self).GetFlowVariation(); }
void Set_FluidEffector2D_FlowVariation(ScriptObjectPtr self, float value) { ThisOrThrow<FluidEffector2D>(self).SetFlowVariation(value); }
int32_t Get_OneWayEffector2D_UseOneWay(ScriptObjectPtr self) { return ThisOrThrow<OneWayEffector2D>(self).GetUseOneWay() ? 1 : 0; }
void Set_OneWayEffector2D_UseOneWay(ScriptObjectPtr self, int32_t on) { ThisOrThrow<OneWayEffector2D>(self).SetUseOneWay(Binding::ToBool(on)); }
int32_t Get_OneWayEffector2D_UseOneWayGrouping(ScriptObjectPtr self) { return ThisOrThrow<OneWayEffector2D>(self).GetUseOneWayGrouping() ? 1 : 0; }
void Set_OneWayEffector2D_UseOneWayGrouping(ScriptObjectPtr self, int32_t on) { ThisOrThrow<OneWayEffector2D>(self).SetUseOneWayGrouping(Binding::ToBool(on)); }
int32_t Get_OneWayEffector2D_UseSideFriction(ScriptObjectPtr self) { return ThisOrThrow<OneWayEffector2D>(self).GetUseSideFriction() ? 1 : 0; }
void Set_OneWayEffector2D_UseSideFriction(ScriptObjectPtr self, int32_t on) { ThisOrThrow<OneWayEffector2D>(self).SetUseSideFriction(Binding::ToBool(on)); }
int32_t Get_OneWayEffector2D_UseSideBounce(ScriptObjectPtr self) { return ThisOrThrow<OneWayEffector2D>(self).GetUseSideBounce() ? 1 : 0; }
void Set_OneWayEffector2D_UseSideBounce(ScriptObjectPtr self, int32_t on) { ThisOrThrow<OneWayEffector2D>(self).SetUseSideBounce(Binding::ToBool(on)); }
float Get_OneWayEffector2D_SideArc(ScriptObjectPtr self) { return ThisOrThrow<OneWayEffector2D>(self).GetSideArc(); }
void Set_OneWayEffector2D_SideArc(ScriptObjectPtr self, float value) { ThisOrThrow<OneWayEffector2D>(self).SetSideArc(value); }
float Get_OneWayEffector2D_RotationalOffset(ScriptObjectPtr self) { return ThisOrThrow<OneWayEffector2D>(self).GetRotationalOffset(); }
void Set_OneWayEffector2D_RotationalOffset(ScriptObjectPtr self, float value) { ThisOrThrow<OneWayEffector2D>(self).SetRotationalOffset(value); }
float Get_ConveyorEffector2D_SpeedVariation(ScriptObjectPtr self) { return ThisOrThrow<ConveyorEffector2D>(self).GetSpeedVariation(); }
void Set_ConveyorEffector2D_SpeedVariation(ScriptObjectPtr self, float value) { ThisOrThrow<ConveyorEffector2D>(self).SetSpeedVariation(value); }
float Get_ConveyorEffector2D_ForceScale(ScriptObjectPtr self) { return ThisOrThrow<ConveyorEffector2D>(self).GetForceScale(); }
void Set_ConveyorEffector2D_ForceScale(ScriptObjectPtr self, float value) { ThisOrThrow<ConveyorEffector2D>(self).SetForceScale(value); }
int32_t Get_ConveyorEffector2D_UseContactForce(ScriptObjectPtr self) { return ThisOrThrow<ConveyorEffector2D>(self).GetUseContactForce() ? 1 : 0; }
void Set_ConveyorEffector2D_UseContactForce(ScriptObjectPtr self, int32_t on) { ThisOrThrow<ConveyorEffector2D>(self).SetUseContactForce(Binding::ToBool(on)); }
int32_t Get_ConveyorEffector2D_UseBounce(ScriptObjectPtr self) { return ThisOrThrow<ConveyorEffector2D>(self).GetUseBounce() ? 1 : 0; }
void Set_ConveyorEffector2D_UseBounce(ScriptObjectPtr self, int32_t on) { ThisOrThrow<ConveyorEffector2D>(self).SetUseBounce(Binding::ToBool(on)); }
int32_t Get_ConveyorEffector2D_UseFriction(ScriptObjectPtr self) { return ThisOrThrow<ConveyorEffector2D>(self).GetUseFriction() ? 1 : 0; }
float Get_CircleCollider2D_Radius(ScriptObjectPtr self) { return ThisOrThrow<CircleCollider2D>(self).GetRadius(); }
void Set_CircleCollider2D_Radius(ScriptObjectPtr self, float value) { ThisOrThrow<CircleCollider2D>(self).SetRadius(value); }
void Get_BoxCollider2D_Size(ScriptObjectPtr self, Vector2f* result) { *result = ThisOrThrow<BoxCollider2D>(self).GetSize(); }
void Set_BoxCollider2D_Size(ScriptObjectPtr self, const Vector2f* value) { ThisOrThrow<BoxCollider2D>(self).SetSize(*value); }
// clang-format on

#define KIND_CALL(managedClass, member, function) BindNativeCall<&function>("Engine.Core." managedClass "::" member)

const NativeCallBinding Calls[] = {
    KIND_CALL("DistanceJointComponent2D", "GetDistance", Get_DistanceJointComponent2D_Distance),
    KIND_CALL("DistanceJointComponent2D", "SetDistance", Set_DistanceJointComponent2D_Distance),
    KIND_CALL("DistanceJointComponent2D", "GetMaxDistanceOnly", Get_DistanceJointComponent2D_MaxDistanceOnly),
    KIND_CALL("DistanceJointComponent2D", "SetMaxDistanceOnly", Set_DistanceJointComponent2D_MaxDistanceOnly),
    KIND_CALL("DistanceJointComponent2D", "GetAutoConfigureDistance", Get_DistanceJointComponent2D_AutoConfigureDistance),
    KIND_CALL("DistanceJointComponent2D", "SetAutoConfigureDistance", Set_DistanceJointComponent2D_AutoConfigureDistance),
    KIND_CALL("SpringJointComponent2D", "GetDistance", Get_SpringJointComponent2D_Distance),
    KIND_CALL("SpringJointComponent2D", "SetDistance", Set_SpringJointComponent2D_Distance),
    KIND_CALL("SpringJointComponent2D", "GetDampingRatio", Get_SpringJointComponent2D_DampingRatio),
    KIND_CALL("SpringJointComponent2D", "SetDampingRatio", Set_SpringJointComponent2D_DampingRatio),
    KIND_CALL("SpringJointComponent2D", "GetFrequency", Get_SpringJointComponent2D_Frequency),
    KIND_CALL("SpringJointComponent2D", "SetFrequency", Set_SpringJointComponent2D_Frequency),
    KIND_CALL("SpringJointComponent2D", "GetAutoConfigureDistance", Get_SpringJointComponent2D_AutoConfigureDistance),
    KIND_CALL("SpringJointComponent2D", "SetAutoConfigureDistance", Set_SpringJointComponent2D_AutoConfigureDistance),
    KIND_CALL("SliderJointComponent2D", "GetAngle", Get_SliderJointComponent2D_Angle),
    KIND_CALL("SliderJointComponent2D", "SetAngle", Set_SliderJointComponent2D_Angle),
    KIND_CALL("SliderJointComponent2D", "GetAutoConfigureAngle", Get_SliderJointComponent2D_AutoConfigureAngle),
    KIND_CALL("SliderJointComponent2D", "SetAutoConfigureAngle", Set_SliderJointComponent2D_AutoConfigureAngle),
    KIND_CALL("SliderJointComponent2D", "GetUseMotor", Get_SliderJointComponent2D_UseMotor),
    KIND_CALL("SliderJointComponent2D", "SetUseMotor", Set_SliderJointComponent2D_UseMotor),
    KIND_CALL("SliderJointComponent2D", "GetUseLimits", Get_SliderJointComponent2D_UseLimits),
    KIND_CALL("SliderJointComponent2D", "SetUseLimits", Set_SliderJointComponent2D_UseLimits),
    KIND_CALL("SliderJointComponent2D", "GetJointTranslation", Get_SliderJointComponent2D_JointTranslation),
    KIND_CALL("SliderJointComponent2D", "GetJointSpeed", Get_SliderJointComponent2D_JointSpeed),
    KIND_CALL("SliderJointComponent2D", "GetReferenceAngle", Get_SliderJointComponent2D_ReferenceAngle),
    KIND_CALL("WheelJointComponent2D", "GetUseMotor", Get_WheelJointComponent2D_UseMotor),
    KIND_CALL("WheelJointComponent2D", "SetUseMotor", Set_WheelJointComponent2D_UseMotor),
    KIND_CALL("WheelJointComponent2D", "GetJointTranslation", Get_WheelJointComponent2D_JointTranslation),
    KIND_CALL("FixedJointComponent2D", "GetDampingRatio", Get_FixedJointComponent2D_DampingRatio),
    KIND_CALL("FixedJointComponent2D", "SetDampingRatio", Set_FixedJointComponent2D_DampingRatio),
    KIND_CALL("FixedJointComponent2D", "GetFrequency", Get_FixedJointComponent2D_Frequency),
    KIND_CALL("FixedJointComponent2D", "SetFrequency", Set_FixedJointComponent2D_Frequency),
    KIND_CALL("FixedJointComponent2D", "GetReferenceAngle", Get_FixedJointComponent2D_ReferenceAngle),
    KIND_CALL("FrictionJointComponent2D", "GetMaxForce", Get_FrictionJointComponent2D_MaxForce),
    KIND_CALL("FrictionJointComponent2D", "SetMaxForce", Set_FrictionJointComponent2D_MaxForce),
    KIND_CALL("FrictionJointComponent2D", "GetMaxTorque", Get_FrictionJointComponent2D_MaxTorque),
    KIND_CALL("FrictionJointComponent2D", "SetMaxTorque", Set_FrictionJointComponent2D_MaxTorque),
    KIND_CALL("RelativeJointComponent2D", "GetMaxForce", Get_RelativeJointComponent2D_MaxForce),
    KIND_CALL("RelativeJointComponent2D", "SetMaxForce", Set_RelativeJointComponent2D_MaxForce),
    KIND_CALL("RelativeJointComponent2D", "GetMaxTorque", Get_RelativeJointComponent2D_MaxTorque),
    KIND_CALL("RelativeJointComponent2D", "SetMaxTorque", Set_RelativeJointComponent2D_MaxTorque),
    KIND_CALL("RelativeJointComponent2D", "GetCorrectionScale", Get_RelativeJointComponent2D_CorrectionScale),
    KIND_CALL("RelativeJointComponent2D", "SetCorrectionScale", Set_RelativeJointComponent2D_CorrectionScale),
    KIND_CALL("RelativeJointComponent2D", "GetAngularOffset", Get_RelativeJointComponent2D_AngularOffset),
    KIND_CALL("RelativeJointComponent2D", "SetAngularOffset", Set_RelativeJointComponent2D_AngularOffset),
    KIND_CALL("RelativeJointComponent2D", "GetLinearOffset", Get_RelativeJointComponent2D_LinearOffset),
    KIND_CALL("RelativeJointComponent2D", "SetLinearOffset", Set_RelativeJointComponent2D_LinearOffset),
    KIND_CALL("RelativeJointComponent2D", "GetAutoConfigureOffset", Get_RelativeJointComponent2D_AutoConfigureOffset),
    KIND_CALL("RelativeJointComponent2D", "SetAutoConfigureOffset", Set_RelativeJointComponent2D_AutoConfigureOffset),
    KIND_CALL("RelativeJointComponent2D", "GetTarget", Get_RelativeJointComponent2D_Target),
    KIND_CALL("TargetJointComponent2D", "GetAnchor", Get_TargetJointComponent2D_Anchor),
    KIND_CALL("TargetJointComponent2D", "SetAnchor", Set_TargetJointComponent2D_Anchor),
    KIND_CALL("TargetJointComponent2D", "GetTarget", Get_TargetJointComponent2D_Target),
    KIND_CALL("TargetJointComponent2D", "SetTarget", Set_TargetJointComponent2D_Target),
    KIND_CALL("TargetJointComponent2D", "GetMaxForce", Get_TargetJointComponent2D_MaxForce),
    KIND_CALL("TargetJointComponent2D", "SetMaxForce", Set_TargetJointComponent2D_MaxForce),
    KIND_CALL("TargetJointComponent2D", "GetDampingRatio", Get_TargetJointComponent2D_DampingRatio),
    KIND_CALL("TargetJointComponent2D", "SetDampingRatio", Set_TargetJointComponent2D_DampingRatio),
    KIND_CALL("TargetJointComponent2D", "GetFrequency", Get_TargetJointComponent2D_Frequency),
    KIND_CALL("TargetJointComponent2D", "SetFrequency", Set_TargetJointComponent2D_Frequency),
    KIND_CALL("TargetJointComponent2D", "GetAutoConfigureTarget", Get_TargetJointComponent2D_AutoConfigureTarget),
    KIND_CALL("TargetJointComponent2D", "SetAutoConfigureTarget", Set_TargetJointComponent2D_AutoConfigureTarget),
    KIND_CALL("DirectionalEffector2D", "GetForceAngle", Get_DirectionalEffector2D_ForceAngle),
    KIND_CALL("DirectionalEffector2D", "SetForceAngle", Set_DirectionalEffector2D_ForceAngle),
    KIND_CALL("DirectionalEffector2D", "GetForceVariation", Get_DirectionalEffector2D_ForceVariation),
    KIND_CALL("DirectionalEffector2D", "SetForceVariation", Set_DirectionalEffector2D_ForceVariation),
    KIND_CALL("DirectionalEffector2D", "GetDrag", Get_DirectionalEffector2D_Drag),
    KIND_CALL("DirectionalEffector2D", "SetDrag", Set_DirectionalEffector2D_Drag),
    KIND_CALL("DirectionalEffector2D", "GetAngularDrag", Get_DirectionalEffector2D_AngularDrag),
    KIND_CALL("DirectionalEffector2D", "SetAngularDrag", Set_DirectionalEffector2D_AngularDrag),
    KIND_CALL("DirectionalEffector2D", "GetUseGlobalAngle", Get_DirectionalEffector2D_UseGlobalAngle),
    KIND_CALL("DirectionalEffector2D", "SetUseGlobalAngle", Set_DirectionalEffector2D_UseGlobalAngle),
    KIND_CALL("DirectionalEffector2D", "GetForceTarget", Get_DirectionalEffector2D_ForceTarget),
    KIND_CALL("RadialEffector2D", "GetForceMagnitude", Get_RadialEffector2D_ForceMagnitude),
    KIND_CALL("RadialEffector2D", "SetForceMagnitude", Set_RadialEffector2D_ForceMagnitude),
    KIND_CALL("RadialEffector2D", "GetForceVariation", Get_RadialEffector2D_ForceVariation),
    KIND_CALL("RadialEffector2D", "SetForceVariation", Set_RadialEffector2D_ForceVariation),
    KIND_CALL("RadialEffector2D", "GetDistanceScale", Get_RadialEffector2D_DistanceScale),
    KIND_CALL("RadialEffector2D", "SetDistanceScale", Set_RadialEffector2D_DistanceScale),
    KIND_CALL("RadialEffector2D", "GetDrag", Get_RadialEffector2D_Drag),
    KIND_CALL("RadialEffector2D", "SetDrag", Set_RadialEffector2D_Drag),
    KIND_CALL("RadialEffector2D", "GetAngularDrag", Get_RadialEffector2D_AngularDrag),
    KIND_CALL("RadialEffector2D", "SetAngularDrag", Set_RadialEffector2D_AngularDrag),
    KIND_CALL("RadialEffector2D", "GetForceSource", Get_RadialEffector2D_ForceSource),
    KIND_CALL("RadialEffector2D", "SetForceSource", Set_RadialEffector2D_ForceSource),
    KIND_CALL("RadialEffector2D", "GetForceTarget", Get_RadialEffector2D_ForceTarget),
    KIND_CALL("RadialEffector2D", "SetForceTarget", Set_RadialEffector2D_ForceTarget),
    KIND_CALL("RadialEffector2D", "GetForceMode", Get_RadialEffector2D_ForceMode),
    KIND_CALL("RadialEffector2D", "SetForceMode", Set_RadialEffector2D_ForceMode),
    KIND_CALL("FluidEffector2D", "GetSurfaceLevel", Get_FluidEffector2D_SurfaceLevel),
    KIND_CALL("FluidEffector2D", "SetSurfaceLevel", Set_FluidEffector2D_SurfaceLevel),
    KIND_CALL("FluidEffector2D", "GetDensity", Get_FluidEffector2D_Density),
    KIND_CALL("FluidEffector2D", "SetDensity", Set_FluidEffector2D_Density),
    KIND_CALL("FluidEffector2D", "GetLinearDrag", Get_FluidEffector2D_LinearDrag),
    KIND_CALL("FluidEffector2D", "SetLinearDrag", Set_FluidEffector2D_LinearDrag),
    KIND_CALL("FluidEffector2D", "GetAngularDrag", Get_FluidEffector2D_AngularDrag),
    KIND_CALL("FluidEffector2D", "SetAngularDrag", Set_FluidEffector2D_AngularDrag),
    KIND_CALL("FluidEffector2D", "GetFlowAngle", Get_FluidEffector2D_FlowAngle),
    KIND_CALL("FluidEffector2D", "SetFlowAngle", Set_FluidEffector2D_FlowAngle),
    KIND_CALL("FluidEffector2D", "GetFlowMagnitude", Get_FluidEffector2D_FlowMagnitude),
    KIND_CALL("FluidEffector2D", "SetFlowMagnitude", Set_FluidEffector2D_FlowMagnitude),
    KIND_CALL("FluidEffector2D", "GetFlowVariation", Get_FluidEffector2D_FlowVariation),
    KIND_CALL("FluidEffector2D", "SetFlowVariation", Set_FluidEffector2D_FlowVariation),
    KIND_CALL("OneWayEffector2D", "GetUseOneWay", Get_OneWayEffector2D_UseOneWay),
    KIND_CALL("OneWayEffector2D", "SetUseOneWay", Set_OneWayEffector2D_UseOneWay),
    KIND_CALL("OneWayEffector2D", "GetUseOneWayGrouping", Get_OneWayEffector2D_UseOneWayGrouping),
    KIND_CALL("OneWayEffector2D", "SetUseOneWayGrouping", Set_OneWayEffector2D_UseOneWayGrouping),
    KIND_CALL("OneWayEffector2D", "GetUseSideFriction", Get_OneWayEffector2D_UseSideFriction),
    KIND_CALL("OneWayEffector2D", "SetUseSideFriction", Set_OneWayEffector2D_UseSideFriction),
    KIND_CALL("OneWayEffector2D", "GetUseSideBounce", Get_OneWayEffector2D_UseSideBounce),
    KIND_CALL("OneWayEffector2D", "SetUseSideBounce", Set_OneWayEffector2D_UseSideBounce),
    KIND_CALL("OneWayEffector2D", "GetSideArc", Get_OneWayEffector2D_SideArc),
    KIND_CALL("OneWayEffector2D", "SetSideArc", Set_OneWayEffector2D_SideArc),
    KIND_CALL("OneWayEffector2D", "GetRotationalOffset", Get_OneWayEffector2D_RotationalOffset),
    KIND_CALL("OneWayEffector2D", "SetRotationalOffset", Set_OneWayEffector2D_RotationalOffset),
    KIND_CALL("ConveyorEffector2D", "GetSpeedVariation", Get_ConveyorEffector2D_SpeedVariation),
    KIND_CALL("ConveyorEffector2D", "SetSpeedVariation", Set_ConveyorEffector2D_SpeedVariation),
    KIND_CALL("ConveyorEffector2D", "GetForceScale", Get_ConveyorEffector2D_ForceScale),
    KIND_CALL("ConveyorEffector2D", "SetForceScale", Set_ConveyorEffector2D_ForceScale),
    KIND_CALL("ConveyorEffector2D", "GetUseContactForce", Get_ConveyorEffector2D_UseContactForce),
    KIND_CALL("ConveyorEffector2D", "SetUseContactForce", Set_ConveyorEffector2D_UseContactForce),
    KIND_CALL("ConveyorEffector2D", "GetUseBounce", Get_ConveyorEffector2D_UseBounce),
    KIND_CALL("ConveyorEffector2D", "SetUseBounce", Set_ConveyorEffector2D_UseBounce),
    KIND_CALL("ConveyorEffector2D", "GetUseFriction", Get_ConveyorEffector2D_UseFriction),
    KIND_CALL("CircleCollider2D", "GetRadius", Get_CircleCollider2D_Radius),
    KIND_CALL("CircleCollider2D", "SetRadius", Set_CircleCollider2D_Radius),
    KIND_CALL("BoxCollider2D", "GetSize", Get_BoxCollider2D_Size),
    KIND_CALL("BoxCollider2D", "SetSize", Set_BoxCollider2D_Size),
    NativeCallBinding::EndMark(),
};

#undef KIND_CALL

}  // namespace

void Physics2DBindings::RegisterKindFields() { RegisterNativeCallTable(Calls); }
