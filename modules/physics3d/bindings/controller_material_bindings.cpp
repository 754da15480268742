// Engine.Core.CharacterController, Engine.Core.PhysicMaterial and Engine.Core.ConstantForce:
// every instance entry raises the null-reference exception for a destroyed object before it
// does anything. The material's combine modes are in the script numbering both ways; the new
// material of a script's constructor is bound to the script's own object.

#include <string>

#include "modules/physics3d/bindings/physics3d_bindings.h"
#include "modules/physics3d/capsule_controller.h"
#include "modules/physics3d/constant_force_3d.h"
#include "modules/physics3d/physics_material.h"
#include "objects/native_object.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/core_binding_registration.h"

namespace {

using Binding::ThisOrThrow;
using Binding::ToBool;

// Three script classes share this file, and the accessor in each body tells them apart: plain
// names such as GetRadius, GetHeight and GetCenter belong to the controller, not to a material or
// a force.
CapsuleController& ControllerOf(ScriptObjectPtr self) { return ThisOrThrow<CapsuleController>(self); }
PhysicsMaterial& MaterialOf(ScriptObjectPtr self) { return ThisOrThrow<PhysicsMaterial>(self); }
ConstantForce3D& ForceOf(ScriptObjectPtr self) { return ThisOrThrow<ConstantForce3D>(self); }

// clang-format off
bool SimpleMove(ScriptObjectPtr self, const Vector3f* speed) { return ControllerOf(self).MoveWithGravity(*speed); }
// Passes the motion on as given and returns the controller's integer unchanged. SimpleMove above
// differs: it takes a speed and goes to MoveWithGravity.
int32_t Move(ScriptObjectPtr self, const Vector3f* motion) { return ControllerOf(self).Move(*motion); }
bool GetIsGrounded(ScriptObjectPtr self) { return ControllerOf(self).IsGrounded(); }
void GetVelocity(ScriptObjectPtr self, Vector3f* result) { *result = ControllerOf(self).GetVelocity(); }
int32_t GetCollisionFlags(ScriptObjectPtr self) { return ControllerOf(self).GetCollisionFlags(); }
float GetRadius(ScriptObjectPtr self) { return ControllerOf(self).GetRadius(); }
void SetRadius(ScriptObjectPtr self, float value) { ControllerOf(self).SetRadius(value); }
float GetHeight(ScriptObjectPtr self) { return ControllerOf(self).GetHeight(); }
void SetHeight(ScriptObjectPtr self, float value) { ControllerOf(self).SetHeight(value); }
void GetCenter(ScriptObjectPtr self, Vector3f* result) { *result = ControllerOf(self).GetCenter(); }
void SetCenter(ScriptObjectPtr self, const Vector3f* value) { ControllerOf(self).SetCenter(*value); }
float GetSlopeLimit(ScriptObjectPtr self) { return ControllerOf(self).GetSlopeLimit(); }
void SetSlopeLimit(ScriptObjectPtr self, float value) { ControllerOf(self).SetSlopeLimit(value); }
float GetStepOffset(ScriptObjectPtr self) { return ControllerOf(self).GetStepOffset(); }
void SetStepOffset(ScriptObjectPtr self, float value) { ControllerOf(self).SetStepOffset(value); }
float GetSkinWidth(ScriptObjectPtr self) { return ControllerOf(self).GetSkinWidth(); }
void SetSkinWidth(ScriptObjectPtr self, float value) { ControllerOf(self).SetSkinWidth(value); }
bool GetDetectCollisions(ScriptObjectPtr self) { return ControllerOf(self).GetDetectCollisions(); }
void SetDetectCollisions(ScriptObjectPtr self, int32_t on) { ControllerOf(self).SetDetectCollisions(ToBool(on)); }
// Overlap recovery is the controller's manager switch on the native side, so the two names have to
// be matched by hand when tracing a value.
bool GetEnableOverlapRecovery(ScriptObjectPtr self) { return ControllerOf(self).GetManagerSwitch(); }
void SetEnableOverlapRecovery(ScriptObjectPtr self, int32_t on) { ControllerOf(self).SetManagerSwitch(ToBool(on)); }
float GetMinMoveDistance(ScriptObjectPtr self) { return ControllerOf(self).GetMinMoveDistance(); }
void SetMinMoveDistance(ScriptObjectPtr self, float value) { ControllerOf(self).SetMinMoveDistance(value); }

float GetDynamicFriction(ScriptObjectPtr self) { return MaterialOf(self).GetDynamicFriction(); }
void SetDynamicFriction(ScriptObjectPtr self, float value) { MaterialOf(self).SetDynamicFriction(value); }
float GetStaticFriction(ScriptObjectPtr self) { return MaterialOf(self).GetStaticFriction(); }
void SetStaticFriction(ScriptObjectPtr self, float value) { MaterialOf(self).SetStaticFriction(value); }
float GetBounciness(ScriptObjectPtr self) { return MaterialOf(self).GetBounciness(); }
void SetBounciness(ScriptObjectPtr self, float value) { MaterialOf(self).SetBounciness(value); }
// The number is not converted here: the material's own getters and setters speak the script
// numbering, so a change to that numbering belongs there.
int32_t GetFrictionCombine(ScriptObjectPtr self) { return MaterialOf(self).GetFrictionCombine(); }
void SetFrictionCombine(ScriptObjectPtr self, int32_t value) { MaterialOf(self).SetFrictionCombine(value); }
int32_t GetBounceCombine(ScriptObjectPtr self) { return MaterialOf(self).GetBounceCombine(); }
void SetBounceCombine(ScriptObjectPtr self, int32_t value) { MaterialOf(self).SetBounceCombine(value); }

// The script receives a copy of the vector, so changing one component takes a read, an edit and a
// SetForce; the same holds for the other three vectors below.
void GetForce(ScriptObjectPtr self, Vector3f* result) { *result = ForceOf(self).GetForce(); }
void SetForce(ScriptObjectPtr self, const Vector3f* value) { ForceOf(self).SetForce(*value); }
void GetRelativeForce(ScriptObjectPtr self, Vector3f* result) { *result = ForceOf(self).GetRelativeForce(); }
void SetRelativeForce(ScriptObjectPtr self, const Vector3f* value) { ForceOf(self).SetRelativeForce(*value); }
void GetTorque(ScriptObjectPtr self, Vector3f* result) { *result = ForceOf(self).GetTorque(); }
void SetTorque(ScriptObjectPtr self, const Vector3f* value) { ForceOf(self).SetTorque(*value); }
void GetRelativeTorque(ScriptObjectPtr self, Vector3f* result) { *result = ForceOf(self).GetRelativeTorque(); }
void SetRelativeTorque(ScriptObjectPtr self, const Vector3f* value) { ForceOf(self).SetRelativeTorque(*value); }
// clang-format on

// The script's new material object is bound to a new native material of the given name.
void CreateMaterial(ScriptObjectPtr self, ScriptStringArg name)
{
    NativeObject* material = ProduceObject(&PhysicsMaterial::typeRecord, 0, Label50, CreateMode::Normal);
    // On failure the call stops before it names or binds anything.
    if (material == nullptr)
        return;
    // The order matters to the script: the material is reset and awakened, then named, and bound
    // only at the end, so the script's object never leads to a half-prepared material.
    NativeObject::ResetAndAwake(material);
    // The temporary string lives to the end of this statement, so the pointer from c_str is good
    // during SetName and no longer.
    material->SetName(name.ToStdString().c_str());
    ScriptObject::GetOrCreateWrapperLocked(self, material);
}

// Joins the literals into the registered name and takes the function apart from it, for entries
// whose C++ name differs: CreateMaterial is registered as "Engine.Core.PhysicMaterial::Create".
#define CALL(managedClass, member, function) BindNativeCall<&function>("Engine.Core." managedClass "::" member)
// Turns the function's own name into the script name, so CONTROLLER_CALL(Move) registers
// "Engine.Core.CharacterController::Move", and renaming the C++ function changes the registered
// name.
#define CONTROLLER_CALL(function) CALL("CharacterController", #function, function)
// The script class is spelled PhysicMaterial while the native one is PhysicsMaterial; the literal
// has to keep the script spelling, or the registered names would change.
#define MATERIAL_CALL(function) CALL("PhysicMaterial", #function, function)
// The three shorthands draw on one set of function names, so two classes cannot both have, say, a
// GetCenter through them. A second one needs its own C++ name and the long CALL form.
#define FORCE_CALL(function) CALL("ConstantForce", #function, function)

// The table mixes three script classes, which works because each entry carries its full name. The
// end mark closes the list, so new entries go before it.
const NativeCallBinding Calls[] = {
    CONTROLLER_CALL(SimpleMove),
    CONTROLLER_CALL(Move),
    CONTROLLER_CALL(GetIsGrounded),
    CONTROLLER_CALL(GetVelocity),
    CONTROLLER_CALL(GetCollisionFlags),
    CONTROLLER_CALL(GetRadius),
    CONTROLLER_CALL(SetRadius),
    CONTROLLER_CALL(GetHeight),
    CONTROLLER_CALL(SetHeight),
    CONTROLLER_CALL(GetCenter),
    CONTROLLER_CALL(SetCenter),
    CONTROLLER_CALL(GetSlopeLimit),
    CONTROLLER_CALL(SetSlopeLimit),
    CONTROLLER_CALL(GetStepOffset),
    CONTROLLER_CALL(SetStepOffset),
    CONTROLLER_CALL(GetSkinWidth),
    CONTROLLER_CALL(SetSkinWidth),
    CONTROLLER_CALL(GetDetectCollisions),
    CONTROLLER_CALL(SetDetectCollisions),
    CONTROLLER_CALL(GetEnableOverlapRecovery),
    CONTROLLER_CALL(SetEnableOverlapRecovery),
    CONTROLLER_CALL(GetMinMoveDistance),
    CONTROLLER_CALL(SetMinMoveDistance),
    CALL("PhysicMaterial", "Create", CreateMaterial),
    MATERIAL_CALL(GetDynamicFriction),
    MATERIAL_CALL(SetDynamicFriction),
    MATERIAL_CALL(GetStaticFriction),
    MATERIAL_CALL(SetStaticFriction),
    MATERIAL_CALL(GetBounciness),
    MATERIAL_CALL(SetBounciness),
    MATERIAL_CALL(GetFrictionCombine),
    MATERIAL_CALL(SetFrictionCombine),
    MATERIAL_CALL(GetBounceCombine),
    MATERIAL_CALL(SetBounceCombine),
    FORCE_CALL(GetForce),
    FORCE_CALL(SetForce),
    FORCE_CALL(GetRelativeForce),
    FORCE_CALL(SetRelativeForce),
    FORCE_CALL(GetTorque),
    FORCE_CALL(SetTorque),
    FORCE_CALL(GetRelativeTorque),
    FORCE_CALL(SetRelativeTorque),
    NativeCallBinding::EndMark(),
};

#undef FORCE_CALL
#undef MATERIAL_CALL
#undef CONTROLLER_CALL
#undef CALL

}  // namespace

// Hands out the one table for all three classes, end mark included. The array has static storage,
// so the span does not dangle after the call.
std::span<const NativeCallBinding> Physics3DBindings::ControllerAndMaterialEntries() { return Calls; }
