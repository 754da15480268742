// Engine.Core.Animation.AnimationController: assets and rig, speed, modes, updates and settings.
#include "modules/animation/bindings/controller_playback_bindings.h"

#include "modules/animation/bindings/animation_marshalling.h"
#include "modules/animation/controller/animation_controller.h"
#include "modules/animation/controller/controller_asset.h"
#include "modules/animation/rig/rig_asset.h"
#include "objects/transform/transform.h"
#include "scripting/bindings/binding_glue.h"

namespace {

// Connects scripts to a controller's setup and running: its asset and rig, speed and modes, manual
// updates, the recorder and assorted options. The functions are thin: the receiver is resolved by
// ControllerOrThrow, script values are converted to native ones, the controller is called and its
// answer is converted back. Objects go out as script wrappers and come in through ObjectOrNull,
// enumerations travel as 32-bit integers and booleans arrive as integers. Since no checks on
// ranges are made here, the rules for valid values belong to the controller.
AnimationController& ControllerOrThrow(ScriptObjectPtr self) { return Binding::ThisOrThrow<AnimationController>(self); }

bool HasValidRig(ScriptObjectPtr self) { return ControllerOrThrow(self).HasValidRig(); }
bool IsHumanoidRig(ScriptObjectPtr self) { return ControllerOrThrow(self).IsHumanoidRig(); }
bool RigHasRootNode(ScriptObjectPtr self) { return ControllerOrThrow(self).RigHasRootNode(); }
// The controller's own figure for the rig. GetHumanoidScale in the motion bindings is a separate
// entry that reads the main evaluation set instead, so the two can differ.
float GetHumanScale(ScriptObjectPtr self) { return ControllerOrThrow(self).GetHumanScale(); }
// The side number is passed on as given.
float GetSideBoneLength(ScriptObjectPtr self, int32_t side) { return ControllerOrThrow(self).GetSideBoneLength(side); }

ScriptObjectPtr GetControllerAsset(ScriptObjectPtr self)
{
    // The controller holds a reference to the asset, which is dereferenced to the object before
    // its script wrapper is fetched.
    return Binding::WrapperOf(ControllerOrThrow(self).GetControllerAssetRef().Dereference());
}
void SetControllerAsset(ScriptObjectPtr self, ScriptObjectPtr asset)
{
    AnimationController& controller = ControllerOrThrow(self);
    // The receiver must exist, but the asset may be null, and null is then what SetController
    // receives. The receiver is resolved in its own statement, so a dead controller raises before
    // the asset is looked at.
    controller.SetController(Binding::ObjectOrNull<ControllerAsset>(asset));
}
ScriptObjectPtr GetRig(ScriptObjectPtr self)
{
    return Binding::WrapperOf(ControllerOrThrow(self).GetHumanoidRigRef().Dereference());
}
void SetRig(ScriptObjectPtr self, ScriptObjectPtr rig)
{
    AnimationController& controller = ControllerOrThrow(self);
    // Null is let through here as well, so a script can call this with no rig.
    controller.SetHumanoidRig(Binding::ObjectOrNull<RigAsset>(rig));
}
ScriptObjectPtr GetHumanBoneTransform(ScriptObjectPtr self, int32_t humanBone)
{
    // The native transform is turned into its script wrapper. The bone number goes to the
    // controller unchecked.
    return Binding::WrapperOf(ControllerOrThrow(self).GetHumanBoneTransform(humanBone));
}
ScriptObjectPtr GetBindingRoot(ScriptObjectPtr self)
{
    return Binding::WrapperOf(ControllerOrThrow(self).GetBindingRoot());
}
bool IsTransformControlled(ScriptObjectPtr self, ScriptObjectPtr transform)
{
    AnimationController& controller = ControllerOrThrow(self);
    // A null transform does not raise: it reaches the controller as a null pointer, and the
    // controller gives the answer.
    return controller.IsTransformControlled(Binding::ObjectOrNull<Transform>(transform));
}

// May differ from the value a script last set, because SetSpeed can turn that into 0.
float GetSpeed(ScriptObjectPtr self) { return ControllerOrThrow(self).GetSpeed(); }
// Outside the recorder modes a speed not above the controller's threshold becomes 0.
void SetSpeed(ScriptObjectPtr self, float speed) { ControllerOrThrow(self).SetSpeed(speed); }
// The enumeration is sent as its number, so the script's enumeration must keep the same values.
// Culling mode and recorder mode depend on this too.
int32_t GetUpdateMode(ScriptObjectPtr self) { return static_cast<int32_t>(ControllerOrThrow(self).GetUpdateMode()); }
// The raw integer is passed without a cast to the enumeration, leaving the controller to deal with
// a number that is not a mode.
void SetUpdateMode(ScriptObjectPtr self, int32_t mode) { ControllerOrThrow(self).SetUpdateMode(mode); }
int32_t GetCullingMode(ScriptObjectPtr self) { return static_cast<int32_t>(ControllerOrThrow(self).GetCullingMode()); }
void SetCullingMode(ScriptObjectPtr self, int32_t mode) { ControllerOrThrow(self).SetCullingMode(mode); }
// The step is neither clamped nor checked for sign on the way.
void ManualUpdate(ScriptObjectPtr self, float deltaTime) { ControllerOrThrow(self).ManualUpdate(deltaTime); }
// Scripts have no say in the flag: a rebind from here passes true to HardRebind.
void Rebind(ScriptObjectPtr self) { ControllerOrThrow(self).HardRebind(true); }
bool IsInIKCallback(ScriptObjectPtr self) { return ControllerOrThrow(self).IsInIKCallback(); }
bool GetWarningsEnabled(ScriptObjectPtr self) { return ControllerOrThrow(self).GetWarningsEnabled(); }
void SetWarningsEnabled(ScriptObjectPtr self, int32_t value)
{
    ControllerOrThrow(self).SetWarningsEnabled(Binding::ToBool(value));
}
bool GetFireEvents(ScriptObjectPtr self) { return ControllerOrThrow(self).GetFireEvents(); }
void SetFireEvents(ScriptObjectPtr self, int32_t value) { ControllerOrThrow(self).SetFireEvents(Binding::ToBool(value)); }
int32_t GetBindingOption(ScriptObjectPtr self) { return ControllerOrThrow(self).GetBindingOption(); }
void SetBindingOption(ScriptObjectPtr self, int32_t value)
{
    // The option is held in a byte, so values from 0 to 255 pass unchanged and only the low eight
    // bits count: 256 would arrive as 0.
    ControllerOrThrow(self).SetBindingOption(static_cast<uint8_t>(value));
}
// Read-only for scripts: the table below has no matching setter.
bool GetTransformHierarchy(ScriptObjectPtr self) { return ControllerOrThrow(self).GetTransformHierarchy(); }
ScriptStringPtr GetStatisticsText(ScriptObjectPtr self) { return AnimationMarshalling::NewString(ControllerOrThrow(self).GetStatisticsText()); }
bool UsesClip(ScriptObjectPtr self, ScriptObjectPtr clip)
{
    // The clip is identified by its instance id, taken from the script wrapper, so it is not
    // resolved to a native object and no clip type is checked here.
    return ControllerOrThrow(self).UsesClip(ScriptWrapper::InstanceId(clip));
}
int32_t GetRecorderMode(ScriptObjectPtr self) { return static_cast<int32_t>(ControllerOrThrow(self).GetRecorderMode()); }
// The frame count is forwarded untouched, so the meaning of 0 or a negative count is set by the
// controller.
void StartRecording(ScriptObjectPtr self, int32_t frameCount) { ControllerOrThrow(self).StartRecording(frameCount); }
void StopRecording(ScriptObjectPtr self) { ControllerOrThrow(self).StopRecording(); }
void StartPlayback(ScriptObjectPtr self) { ControllerOrThrow(self).StartPlayback(); }
void StopPlayback(ScriptObjectPtr self) { ControllerOrThrow(self).StopPlayback(); }
float GetPlaybackTime(ScriptObjectPtr self) { return ControllerOrThrow(self).GetPlaybackTime(); }
// Calls a controller method of a different name, SetPlaybackTimeScript. Keep to that one when
// changing this line, as it is the entry meant for script calls.
void SetPlaybackTime(ScriptObjectPtr self, float time) { ControllerOrThrow(self).SetPlaybackTimeScript(time); }
float GetRecorderStartTime(ScriptObjectPtr self) { return ControllerOrThrow(self).GetRecorderStartTime(); }
float GetRecorderStopTime(ScriptObjectPtr self) { return ControllerOrThrow(self).GetRecorderStopTime(); }

bool GetNoBasePose(ScriptObjectPtr self) { return ControllerOrThrow(self).GetNoBasePose(); }
// Like the other switches, it takes the script's integer and converts it with ToBool.
void SetNoBasePose(ScriptObjectPtr self, int32_t value) { ControllerOrThrow(self).SetNoBasePose(Binding::ToBool(value)); }
bool GetHumanoidOption(ScriptObjectPtr self) { return ControllerOrThrow(self).GetHumanoidOption(); }
void SetHumanoidOption(ScriptObjectPtr self, int32_t value)
{
    ControllerOrThrow(self).SetHumanoidOption(Binding::ToBool(value));
}
float GetHumanoidWeight(ScriptObjectPtr self) { return ControllerOrThrow(self).GetHumanoidWeight(); }
// The weight is not limited to any range here.
void SetHumanoidWeight(ScriptObjectPtr self, float weight) { ControllerOrThrow(self).SetHumanoidWeight(weight); }

// PLAYBACK_CALL(GetRig) registers "Engine.Core.Animation.AnimationController::GetRigInternal". The
// motion and parameter bindings use the same class prefix, so a function name must be new across
// all three tables, not just in this one.
#define PLAYBACK_CALL(function) \
    BindNativeCall<&function>("Engine.Core.Animation.AnimationController::" #function "Internal")

// Scripts can reach only what is listed. Add new entries above the end mark, which closes the
// list.
const NativeCallBinding Calls[] = {
    PLAYBACK_CALL(HasValidRig),
    PLAYBACK_CALL(IsHumanoidRig),
    PLAYBACK_CALL(RigHasRootNode),
    PLAYBACK_CALL(GetHumanScale),
    PLAYBACK_CALL(GetSideBoneLength),
    PLAYBACK_CALL(GetControllerAsset),
    PLAYBACK_CALL(SetControllerAsset),
    PLAYBACK_CALL(GetRig),
    PLAYBACK_CALL(SetRig),
    PLAYBACK_CALL(GetHumanBoneTransform),
    PLAYBACK_CALL(GetBindingRoot),
    PLAYBACK_CALL(IsTransformControlled),
    PLAYBACK_CALL(GetSpeed),
    PLAYBACK_CALL(SetSpeed),
    PLAYBACK_CALL(GetUpdateMode),
    PLAYBACK_CALL(SetUpdateMode),
    PLAYBACK_CALL(GetCullingMode),
    PLAYBACK_CALL(SetCullingMode),
    PLAYBACK_CALL(ManualUpdate),
    PLAYBACK_CALL(Rebind),
    PLAYBACK_CALL(IsInIKCallback),
    PLAYBACK_CALL(GetWarningsEnabled),
    PLAYBACK_CALL(SetWarningsEnabled),
    PLAYBACK_CALL(GetFireEvents),
    PLAYBACK_CALL(SetFireEvents),
    PLAYBACK_CALL(GetBindingOption),
    PLAYBACK_CALL(SetBindingOption),
    PLAYBACK_CALL(GetTransformHierarchy),
    PLAYBACK_CALL(GetStatisticsText),
    PLAYBACK_CALL(UsesClip),
    PLAYBACK_CALL(GetRecorderMode),
    PLAYBACK_CALL(StartRecording),
    PLAYBACK_CALL(StopRecording),
    PLAYBACK_CALL(StartPlayback),
    PLAYBACK_CALL(StopPlayback),
    PLAYBACK_CALL(GetPlaybackTime),
    PLAYBACK_CALL(SetPlaybackTime),
    PLAYBACK_CALL(GetRecorderStartTime),
    PLAYBACK_CALL(GetRecorderStopTime),
    PLAYBACK_CALL(GetNoBasePose),
    PLAYBACK_CALL(SetNoBasePose),
    PLAYBACK_CALL(GetHumanoidOption),
    PLAYBACK_CALL(SetHumanoidOption),
    PLAYBACK_CALL(GetHumanoidWeight),
    PLAYBACK_CALL(SetHumanoidWeight),
    NativeCallBinding::EndMark(),
};

#undef PLAYBACK_CALL

}  // namespace

// The :: reaches past this function, which has the same name, to the table. The span refers to
// static storage, so callers may hold it without copying.
std::span<const NativeCallBinding> ControllerPlaybackBindings::Calls() { return ::Calls; }
