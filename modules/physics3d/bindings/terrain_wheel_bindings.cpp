// Engine.Core.TerrainCollider and Engine.Core.WheelCollider, registered from their own
// modules' native-binding callbacks. Every entry raises the null-reference exception for a
// destroyed collider before it does anything.

#include <cstddef>

#include "modules/physics3d/bindings/physics3d_bindings.h"
#include "modules/physics3d/terrain_collider.h"
#include "modules/physics3d/wheel_collider.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/core_binding_registration.h"

namespace {

using Binding::ThisOrThrow;

// Both helpers hand back a reference that is used only within the one call. They do the lookup of
// self for the entries below, which therefore contain no check of their own for it.
TerrainCollider& TerrainOf(ScriptObjectPtr self) { return ThisOrThrow<TerrainCollider>(self); }
WheelCollider& WheelOf(ScriptObjectPtr self) { return ThisOrThrow<WheelCollider>(self); }

// The ground hit as scripts hold it: the native record with the collider as its wrapper.
struct ScriptWheelHit {
    // Field order and types are a binary contract: the assertion below holds this layout to the
    // native WheelGroundHit, so a field added, resized or moved here needs the same change there.
    Vector3f point;
    Vector3f normal;
    Vector3f forwardDir;
    Vector3f sidewaysDir;
    float force;
    float forwardSlip;
    float sidewaysSlip;
    // This is the one field whose meaning differs from the native record. There the slot holds a
    // native collider, here the script wrapper, so a record cannot be copied over as raw bytes.
    ScriptObjectPtr collider;
};
// Four vectors of 12 bytes and three floats make 60. With 8-byte pointers the last term is (60 +
// 7) / 8 * 8 = 64, so four bytes of padding precede the collider; with 4-byte pointers it is (60 +
// 3) / 4 * 4 = 60 and there is no padding.
static_assert(sizeof(ScriptWheelHit) == sizeof(WheelGroundHit) &&
                  offsetof(ScriptWheelHit, collider) == offsetof(WheelGroundHit, collider) &&
                  offsetof(ScriptWheelHit, collider) == (60 + alignof(void*) - 1) / alignof(void*) * alignof(void*),
              "the script ground hit is 60 bytes of values, then the collider reference at its alignment");

ScriptObjectPtr GetTerrainData(ScriptObjectPtr self) { return Binding::WrapperOf(TerrainOf(self).GetTerrainData()); }

// The collider receives the instance id of the data, not a pointer: the wrapper is resolved to its
// native object, and that to its id. Only self goes through the throwing lookup, and it does so
// before data is looked at.
void SetTerrainData(ScriptObjectPtr self, ScriptObjectPtr data)
{
    TerrainOf(self).SetTerrainData(NativeObject::InstanceIdOrZero(ScriptWrapper::NativeObjectOf(data)));
}

// clang-format off
void SetCenter(ScriptObjectPtr self, const Vector3f* value) { WheelOf(self).SetCenter(*value); }
// Vectors, springs and friction curves cross the boundary through pointers in both directions,
// while scalars go by value. The result is written only after the lookup of self has succeeded, so
// a raised exception leaves the caller's storage as it was.
void GetCenter(ScriptObjectPtr self, Vector3f* result) { *result = WheelOf(self).GetCenter(); }
void SetRadius(ScriptObjectPtr self, float value) { WheelOf(self).SetRadius(value); }
float GetRadius(ScriptObjectPtr self) { return WheelOf(self).GetRadius(); }
void SetSuspensionDistance(ScriptObjectPtr self, float value) { WheelOf(self).SetSuspensionDistance(value); }
float GetSuspensionDistance(ScriptObjectPtr self) { return WheelOf(self).GetSuspensionDistance(); }
void GetSuspensionSpring(ScriptObjectPtr self, SpringDamper3D* result) { *result = WheelOf(self).GetSuspensionSpring(); }
void SetSuspensionSpring(ScriptObjectPtr self, const SpringDamper3D* value) { WheelOf(self).SetSuspensionSpring(*value); }
// The script name and the native name differ here. The binding tables take the script name from
// this function, so the native method can be renamed freely but this one cannot.
float GetForceAppPointDistance(ScriptObjectPtr self) { return WheelOf(self).GetForcePointDistance(); }
void SetForceAppPointDistance(ScriptObjectPtr self, float value) { WheelOf(self).SetForcePointDistance(value); }
void SetMass(ScriptObjectPtr self, float value) { WheelOf(self).SetMass(value); }
float GetMass(ScriptObjectPtr self) { return WheelOf(self).GetMass(); }
void SetWheelDampingRate(ScriptObjectPtr self, float value) { WheelOf(self).SetDampingRate(value); }
float GetWheelDampingRate(ScriptObjectPtr self) { return WheelOf(self).GetDampingRate(); }
void GetForwardFriction(ScriptObjectPtr self, TireFrictionCurve* result) { *result = WheelOf(self).GetForwardFriction(); }
void SetForwardFriction(ScriptObjectPtr self, const TireFrictionCurve* value) { WheelOf(self).SetForwardFriction(*value); }
void GetSidewaysFriction(ScriptObjectPtr self, TireFrictionCurve* result) { *result = WheelOf(self).GetSidewaysFriction(); }
void SetSidewaysFriction(ScriptObjectPtr self, const TireFrictionCurve* value) { WheelOf(self).SetSidewaysFriction(*value); }
float GetMotorTorque(ScriptObjectPtr self) { return WheelOf(self).GetMotorTorque(); }
void SetMotorTorque(ScriptObjectPtr self, float value) { WheelOf(self).SetMotorTorque(value); }
float GetBrakeTorque(ScriptObjectPtr self) { return WheelOf(self).GetBrakeTorque(); }
void SetBrakeTorque(ScriptObjectPtr self, float value) { WheelOf(self).SetBrakeTorque(value); }
float GetSteerAngle(ScriptObjectPtr self) { return WheelOf(self).GetSteerAngle(); }
void SetSteerAngle(ScriptObjectPtr self, float degrees) { WheelOf(self).SetSteerAngle(degrees); }
bool GetIsGrounded(ScriptObjectPtr self) { return WheelOf(self).IsGrounded(); }
void ConfigureVehicleSubsteps(ScriptObjectPtr self, float speedThreshold, int32_t stepsBelow, int32_t stepsAbove) { WheelOf(self).ConfigureSubsteps(speedThreshold, stepsBelow, stepsAbove); }
float GetSprungMass(ScriptObjectPtr self) { return WheelOf(self).GetSprungMass(); }
float GetRpm(ScriptObjectPtr self) { return WheelOf(self).GetRpm(); }
// Both pointers are dereferenced to form the references the native method fills, so the caller has
// to supply storage for the position and the rotation alike.
void GetWorldPose(ScriptObjectPtr self, Vector3f* position, Quaternionf* rotation) { WheelOf(self).GetWorldPose(*position, *rotation); }
// clang-format on

// On no contact the record keeps its contents, and its collider is cleared.
bool GetGroundHitRecord(ScriptObjectPtr self, ScriptWheelHit* result)
{
    WheelCollider& wheel = WheelOf(self);
    // The native query fills a local record, so whatever it writes on a miss never reaches the
    // caller's record.
    WheelGroundHit hit;
    if (!wheel.GetGroundHit(hit)) {
        result->collider = nullptr;
        return false;
    }
    result->point = hit.point;
    result->normal = hit.normal;
    result->forwardDir = hit.forwardDir;
    result->sidewaysDir = hit.sidewaysDir;
    result->force = hit.force;
    result->forwardSlip = hit.forwardSlip;
    result->sidewaysSlip = hit.sidewaysSlip;
    // The native collider pointer is turned into its script wrapper here, the step that a plain
    // copy of the record would miss.
    result->collider = Binding::WrapperOf(hit.collider);
    return true;
}

// The function name serves twice, as the address to bind and as the text after the class prefix.
// TERRAIN_CALL(GetTerrainData) registers "Engine.Core.TerrainCollider::GetTerrainData", so
// renaming a function in this namespace also changes the name scripts bind to.
#define TERRAIN_CALL(function) BindNativeCall<&function>("Engine.Core.TerrainCollider::" #function)
#define WHEEL_CALL(function) BindNativeCall<&function>("Engine.Core.WheelCollider::" #function)

const NativeCallBinding TerrainCalls[] = {
    TERRAIN_CALL(GetTerrainData),
    TERRAIN_CALL(SetTerrainData),
    NativeCallBinding::EndMark(),
};

// An entry function becomes reachable only by being listed here, and the end mark has to stay
// last.
const NativeCallBinding WheelCalls[] = {
    WHEEL_CALL(GetCenter), WHEEL_CALL(SetCenter),
    WHEEL_CALL(GetRadius), WHEEL_CALL(SetRadius),
    WHEEL_CALL(GetSuspensionDistance), WHEEL_CALL(SetSuspensionDistance),
    WHEEL_CALL(GetSuspensionSpring), WHEEL_CALL(SetSuspensionSpring),
    WHEEL_CALL(GetForceAppPointDistance), WHEEL_CALL(SetForceAppPointDistance),
    WHEEL_CALL(GetMass), WHEEL_CALL(SetMass),
    WHEEL_CALL(GetWheelDampingRate), WHEEL_CALL(SetWheelDampingRate),
    WHEEL_CALL(GetForwardFriction), WHEEL_CALL(SetForwardFriction),
    WHEEL_CALL(GetSidewaysFriction), WHEEL_CALL(SetSidewaysFriction),
    WHEEL_CALL(GetMotorTorque), WHEEL_CALL(SetMotorTorque),
    WHEEL_CALL(GetBrakeTorque), WHEEL_CALL(SetBrakeTorque),
    WHEEL_CALL(GetSteerAngle), WHEEL_CALL(SetSteerAngle),
    WHEEL_CALL(GetIsGrounded),
    WHEEL_CALL(ConfigureVehicleSubsteps),
    WHEEL_CALL(GetSprungMass),
    WHEEL_CALL(GetGroundHitRecord),
    WHEEL_CALL(GetWorldPose),
    WHEEL_CALL(GetRpm),
    NativeCallBinding::EndMark(),
};

#undef WHEEL_CALL
#undef TERRAIN_CALL

}  // namespace

// The span covers the whole array, end mark included, so this one has three elements for two
// calls. The tables have static storage, which keeps the spans valid after the return.
std::span<const NativeCallBinding> Physics3DBindings::TerrainColliderEntries() { return TerrainCalls; }
std::span<const NativeCallBinding> Physics3DBindings::WheelColliderEntries() { return WheelCalls; }
