// Engine.Core.Animation.AnimationController: root motion, body, IK goals and hints, look-at and
// target matching.
#include "modules/animation/bindings/controller_motion_bindings.h"

#include "modules/animation/controller/animation_controller.h"
#include "modules/animation/runtime/rig_definition.h"
#include "scripting/bindings/binding_glue.h"

namespace {

// Exposes an animation controller's motion state to scripts as a table of plain functions. A
// script call lands in one of them with the script object as self, ControllerOrThrow turns that
// into the native controller or raises, and the controller's own method does the work. Vectors and
// quaternions cross the border by pointer, scalars by value. Nothing is stored here, so all state
// lives in the controller. The table at the end ties the functions to their script names, and
// Calls returns it for registration.
AnimationController& ControllerOrThrow(ScriptObjectPtr self) { return Binding::ThisOrThrow<AnimationController>(self); }

// The result goes through out because the script side passes structures by address. The receiver
// is resolved before the assignment takes place, so a call that raises leaves the script's
// variable unwritten.
void GetDeltaPosition(ScriptObjectPtr self, Vector3f* out) { *out = ControllerOrThrow(self).GetDeltaPosition(); }
void GetDeltaRotation(ScriptObjectPtr self, Quaternionf* out) { *out = ControllerOrThrow(self).GetDeltaRotation(); }
void GetVelocity(ScriptObjectPtr self, Vector3f* out) { *out = ControllerOrThrow(self).GetVelocity(); }
void GetAngularVelocity(ScriptObjectPtr self, Vector3f* out) { *out = ControllerOrThrow(self).GetAngularVelocity(); }
void GetPivotPosition(ScriptObjectPtr self, Vector3f* out) { *out = ControllerOrThrow(self).GetPivotPosition(); }
void GetTargetPosition(ScriptObjectPtr self, Vector3f* out) { *out = ControllerOrThrow(self).GetTargetPosition(); }
void GetTargetRotation(ScriptObjectPtr self, Quaternionf* out) { *out = ControllerOrThrow(self).GetTargetRotation(); }
void GetRootPosition(ScriptObjectPtr self, Vector3f* out) { *out = ControllerOrThrow(self).GetRootPosition(); }
// Setters take the structure by address too, so value must point at a live one for the length of
// the call.
void SetRootPosition(ScriptObjectPtr self, const Vector3f* value) { ControllerOrThrow(self).SetRootPosition(*value); }
void GetRootRotation(ScriptObjectPtr self, Quaternionf* out) { *out = ControllerOrThrow(self).GetRootRotation(); }
void SetRootRotation(ScriptObjectPtr self, const Quaternionf* value)
{
    ControllerOrThrow(self).SetRootRotation(*value);
}
void GetBodyPosition(ScriptObjectPtr self, Vector3f* out) { *out = ControllerOrThrow(self).GetBodyPosition(); }
void SetBodyPosition(ScriptObjectPtr self, const Vector3f* value) { ControllerOrThrow(self).SetBodyPosition(*value); }
// A controller that is not humanoid leaves the script's value as it is.
void GetBodyRotation(ScriptObjectPtr self, Quaternionf* inOut) { ControllerOrThrow(self).GetBodyRotation(*inOut); }
void SetBodyRotation(ScriptObjectPtr self, const Quaternionf* value)
{
    ControllerOrThrow(self).SetBodyRotation(*value);
}
float GetPivotWeight(ScriptObjectPtr self) { return ControllerOrThrow(self).GetPivotWeight(); }
// The scale of the humanoid the main set was made for, 0 before it is made (the rig's own scale
// reads 1 without a rig).
float GetHumanoidScale(ScriptObjectPtr self)
{
    // A reference into the controller, not a copy, so it is read at once and not kept.
    const ControllerEvaluationSet& set = ControllerOrThrow(self).GetMainSet();
    // The order matters: the set must be initialised before its rig is looked at, and the rig must
    // be non-null before its human part is tested. A rig without a human part also gives 0.
    if (!set.IsInitialised() || set.rig == nullptr || set.rig->human.IsNull())
        return 0.0f;
    return set.rig->human->scale;
}
bool GetApplyRootMotion(ScriptObjectPtr self) { return ControllerOrThrow(self).GetApplyRootMotion(); }
// Script booleans arrive as 32-bit integers, so the setters in this table take int32_t and convert
// with ToBool, while the getters can return a plain bool.
void SetApplyRootMotion(ScriptObjectPtr self, int32_t value)
{
    ControllerOrThrow(self).SetApplyRootMotion(Binding::ToBool(value));
}
bool GetKeepBlendedVelocity(ScriptObjectPtr self) { return ControllerOrThrow(self).GetKeepBlendedVelocity(); }
void SetKeepBlendedVelocity(ScriptObjectPtr self, int32_t value)
{
    ControllerOrThrow(self).SetKeepBlendedVelocity(Binding::ToBool(value));
}

// The goal number is handed on unchecked by all the goal functions, so the range rule rests on the
// controller's methods. The hint functions work the same way.
void GetGoalPosition(ScriptObjectPtr self, int32_t goal, Vector3f* out)
{
    *out = ControllerOrThrow(self).GetGoalPosition(goal);
}
void SetGoalPosition(ScriptObjectPtr self, int32_t goal, const Vector3f* value)
{
    ControllerOrThrow(self).SetGoalPosition(goal, *value);
}
void GetGoalRotation(ScriptObjectPtr self, int32_t goal, Quaternionf* out)
{
    *out = ControllerOrThrow(self).GetGoalRotation(goal);
}
void SetGoalRotation(ScriptObjectPtr self, int32_t goal, const Quaternionf* value)
{
    ControllerOrThrow(self).SetGoalRotation(goal, *value);
}
float GetGoalPositionWeight(ScriptObjectPtr self, int32_t goal)
{
    return ControllerOrThrow(self).GetGoalPositionWeight(goal);
}
// Position and rotation of a goal have separate weights, set by separate calls. The weight is not
// clamped here.
void SetGoalPositionWeight(ScriptObjectPtr self, int32_t goal, float weight)
{
    ControllerOrThrow(self).SetGoalPositionWeight(goal, weight);
}
float GetGoalRotationWeight(ScriptObjectPtr self, int32_t goal)
{
    return ControllerOrThrow(self).GetGoalRotationWeight(goal);
}
void SetGoalRotationWeight(ScriptObjectPtr self, int32_t goal, float weight)
{
    ControllerOrThrow(self).SetGoalRotationWeight(goal, weight);
}
void GetHintPosition(ScriptObjectPtr self, int32_t hint, Vector3f* out)
{
    *out = ControllerOrThrow(self).GetHintPosition(hint);
}
void SetHintPosition(ScriptObjectPtr self, int32_t hint, const Vector3f* value)
{
    ControllerOrThrow(self).SetHintPosition(hint, *value);
}
float GetHintWeight(ScriptObjectPtr self, int32_t hint) { return ControllerOrThrow(self).GetHintWeight(hint); }
void SetHintWeight(ScriptObjectPtr self, int32_t hint, float weight)
{
    ControllerOrThrow(self).SetHintWeight(hint, weight);
}
void SetLookAtPosition(ScriptObjectPtr self, const Vector3f* value)
{
    ControllerOrThrow(self).SetLookAtPosition(*value);
}
// Five floats in a row: the compiler cannot catch a swapped pair, so the order here must match
// both the script declaration and the controller's method.
void SetLookAtWeights(ScriptObjectPtr self, float weight, float body, float head, float eyes, float clamp)
{
    ControllerOrThrow(self).SetLookAtWeights(weight, body, head, eyes, clamp);
}
// The script entry takes its name from this function, not from the controller method it calls,
// which is named differently. Renaming the controller's method leaves scripts unaffected.
void SetHumanBoneLocalRotation(ScriptObjectPtr self, int32_t humanBone, const Quaternionf* rotation)
{
    ControllerOrThrow(self).SetHumanBoneRotation(humanBone, *rotation);
}

void MatchTarget(ScriptObjectPtr self, const Vector3f* position, const Quaternionf* rotation, int32_t bodyPart,
                 const Vector3f* positionWeight, float rotationWeight, float startTime, float targetTime)
{
    // The receiver is resolved first, so a dead controller raises before any of the pointers is
    // read.
    AnimationController& controller = ControllerOrThrow(self);
    // The script passes the two weights separately, and the controller wants them as one mask. The
    // position weight is a vector with a value per axis, while the rotation has a single weight
    // for the whole turn.
    MatchTargetWeightMask mask;
    mask.positionWeight = *positionWeight;
    mask.rotationWeight = rotationWeight;
    controller.StartTargetMatch(*position, *rotation, bodyPart, mask, startTime, targetTime);
}
// The complete flag is passed through as a boolean. What it means for the pose is decided in the
// controller's StopTargetMatch.
void StopMatching(ScriptObjectPtr self, int32_t complete)
{
    ControllerOrThrow(self).StopTargetMatch(Binding::ToBool(complete));
}
bool IsMatching(ScriptObjectPtr self) { return ControllerOrThrow(self).IsTargetMatchActive(); }
void SetTarget(ScriptObjectPtr self, int32_t bodyPart, float targetTime)
{
    ControllerOrThrow(self).SetTarget(bodyPart, targetTime);
}

// Builds the script name from the function's own name, so MOTION_CALL(GetVelocity) registers
// "Engine.Core.Animation.AnimationController::GetVelocityInternal". Renaming a function here
// therefore changes the name that the script side must declare.
#define MOTION_CALL(function) \
    BindNativeCall<&function>("Engine.Core.Animation.AnimationController::" #function "Internal")

// A function is reachable from scripts only if it is listed here. EndMark has to stay the last
// entry, as it marks where the list stops.
const NativeCallBinding Calls[] = {
    MOTION_CALL(GetDeltaPosition),
    MOTION_CALL(GetDeltaRotation),
    MOTION_CALL(GetVelocity),
    MOTION_CALL(GetAngularVelocity),
    MOTION_CALL(GetPivotPosition),
    MOTION_CALL(GetTargetPosition),
    MOTION_CALL(GetTargetRotation),
    MOTION_CALL(GetRootPosition),
    MOTION_CALL(SetRootPosition),
    MOTION_CALL(GetRootRotation),
    MOTION_CALL(SetRootRotation),
    MOTION_CALL(GetBodyPosition),
    MOTION_CALL(SetBodyPosition),
    MOTION_CALL(GetBodyRotation),
    MOTION_CALL(SetBodyRotation),
    MOTION_CALL(GetPivotWeight),
    MOTION_CALL(GetHumanoidScale),
    MOTION_CALL(GetApplyRootMotion),
    MOTION_CALL(SetApplyRootMotion),
    MOTION_CALL(GetKeepBlendedVelocity),
    MOTION_CALL(SetKeepBlendedVelocity),
    MOTION_CALL(GetGoalPosition),
    MOTION_CALL(SetGoalPosition),
    MOTION_CALL(GetGoalRotation),
    MOTION_CALL(SetGoalRotation),
    MOTION_CALL(GetGoalPositionWeight),
    MOTION_CALL(SetGoalPositionWeight),
    MOTION_CALL(GetGoalRotationWeight),
    MOTION_CALL(SetGoalRotationWeight),
    MOTION_CALL(GetHintPosition),
    MOTION_CALL(SetHintPosition),
    MOTION_CALL(GetHintWeight),
    MOTION_CALL(SetHintWeight),
    MOTION_CALL(SetLookAtPosition),
    MOTION_CALL(SetLookAtWeights),
    MOTION_CALL(SetHumanBoneLocalRotation),
    MOTION_CALL(MatchTarget),
    MOTION_CALL(StopMatching),
    MOTION_CALL(IsMatching),
    MOTION_CALL(SetTarget),
    NativeCallBinding::EndMark(),
};

#undef MOTION_CALL

}  // namespace

// The leading :: is needed: inside this function a bare Calls would name the function itself, not
// the array. The array has static storage, so the span stays valid after the return. It covers the
// whole array, the end mark included.
std::span<const NativeCallBinding> ControllerMotionBindings::Calls() { return ::Calls; }
