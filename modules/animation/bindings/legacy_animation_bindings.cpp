// Engine.Core.Animation.Animation: the legacy animation component.
#include "modules/animation/bindings/legacy_animation_bindings.h"

#include "math/aabb.h"
#include "modules/animation/bindings/animation_marshalling.h"
#include "modules/animation/bindings/animation_state_bindings.h"
#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/legacy/animation_component.h"
#include "modules/animation/legacy/animation_state.h"
#include "scripting/bindings/binding_glue.h"

namespace {

// Forwards script calls to the legacy animation component: playing, fading, queuing, clips, states
// and settings. Each call resolves the receiver through AnimationOrThrow before it converts names
// or reads other arguments, so a bad receiver is the first thing to raise. Names pass through
// NameOf, and states go back to the script through AnimationStateBindings, which has its own
// wrapper function, while the default clip uses the general one. Play, queue and wrap modes are
// passed on as plain integers, without a range check at this level.
Animation& AnimationOrThrow(ScriptObjectPtr self) { return Binding::ThisOrThrow<Animation>(self); }

CoreString NameOf(ScriptStringArg name) { return AnimationMarshalling::ToCoreString(name); }

// The clip is passed on as an instance id and not as a pointer. GetDefaultClip goes the other way
// and dereferences what the component holds at the time of the call.
void SetDefaultClip(ScriptObjectPtr self, ScriptObjectPtr clip)
{
    AnimationOrThrow(self).SetDefaultClip(ScriptWrapper::InstanceId(clip));
}
ScriptObjectPtr GetDefaultClip(ScriptObjectPtr self)
{
    return Binding::WrapperOf(AnimationOrThrow(self).GetDefaultClip().Dereference());
}
void SetWrapMode(ScriptObjectPtr self, int32_t mode) { AnimationOrThrow(self).SetWrapMode(mode); }
int32_t GetWrapMode(ScriptObjectPtr self) { return AnimationOrThrow(self).GetWrapMode(); }
// The component's Stop and Rewind without a name act on the whole component; the ByName forms take
// one name. The script names differ from the native ones here.
void StopAll(ScriptObjectPtr self) { AnimationOrThrow(self).Stop(); }
void StopByName(ScriptObjectPtr self, ScriptStringArg name) { AnimationOrThrow(self).StopByName(NameOf(name)); }
void RewindAll(ScriptObjectPtr self) { AnimationOrThrow(self).Rewind(); }
void RewindByName(ScriptObjectPtr self, ScriptStringArg name) { AnimationOrThrow(self).RewindByName(NameOf(name)); }
bool IsAnyPlaying(ScriptObjectPtr self) { return AnimationOrThrow(self).IsPlaying(); }
// Asks about one name, whereas IsAnyPlaying above asks the component without naming a state.
bool IsPlaying(ScriptObjectPtr self, ScriptStringArg name) { return AnimationOrThrow(self).IsPlayingByName(NameOf(name)); }
bool PlayByName(ScriptObjectPtr self, ScriptStringArg name, int32_t mode)
{
    return AnimationOrThrow(self).Play(NameOf(name), mode);
}
bool PlayDefault(ScriptObjectPtr self, int32_t mode) { return AnimationOrThrow(self).PlayDefault(mode); }
void CrossFade(ScriptObjectPtr self, ScriptStringArg name, float fadeLength, int32_t mode)
{
    AnimationOrThrow(self).CrossFadeByName(NameOf(name), fadeLength, mode);
}
void Blend(ScriptObjectPtr self, ScriptStringArg name, float targetWeight, float fadeLength)
{
    AnimationOrThrow(self).BlendByName(NameOf(name), targetWeight, fadeLength);
}
// Unlike SetDefaultClip, this needs a live clip: a null or destroyed one raises the null-reference
// exception, just as a bad receiver does. The frame range is handed on unchanged.
void AddClip(ScriptObjectPtr self, ScriptObjectPtr clip, ScriptStringArg name, int32_t firstFrame, int32_t lastFrame,
             int32_t addLoopFrame)
{
    Animation& animation = AnimationOrThrow(self);
    animation.AddClip(&Binding::ThisOrThrow<AnimationClip>(clip), NameOf(name), firstFrame, lastFrame, Binding::ToBool(addLoopFrame));
}
// Removes by clip object, while RemoveState below removes by name through RemoveClipByName. The
// clip must be live here, as in AddClip.
void RemoveClip(ScriptObjectPtr self, ScriptObjectPtr clip)
{
    Animation& animation = AnimationOrThrow(self);
    animation.RemoveClip(&Binding::ThisOrThrow<AnimationClip>(clip));
}
void RemoveState(ScriptObjectPtr self, ScriptStringArg name) { AnimationOrThrow(self).RemoveClipByName(NameOf(name)); }
// The states a script has reached so far; a component whose clips were never asked for still
// answers 0 here.
int32_t GetBuiltStateCount(ScriptObjectPtr self)
{
    return static_cast<int32_t>(AnimationOrThrow(self).BuiltStateCount());
}
int32_t GetStateCount(ScriptObjectPtr self) { return static_cast<int32_t>(AnimationOrThrow(self).GetStateCount()); }
int32_t RefreshStates(ScriptObjectPtr self) { return static_cast<int32_t>(AnimationOrThrow(self).RefreshStates()); }
// The lookup is by name and has no range check of its own, unlike GetStateAt; the component's
// answer goes straight to the wrapper function.
ScriptObjectPtr GetState(ScriptObjectPtr self, ScriptStringArg name)
{
    return AnimationStateBindings::WrapperOf(AnimationOrThrow(self).GetState(NameOf(name)));
}
ScriptObjectPtr GetStateAt(ScriptObjectPtr self, int32_t index)
{
    Animation& animation = AnimationOrThrow(self);
    // The count is read once, so the message shows the same number the index was tested against.
    const uint32_t count = animation.GetStateCount();
    // Valid indices run from 0 to count - 1: with 3 states, 2 passes, while 3 and -1 raise. A
    // component without states raises for every index. The negative test comes first, so the cast
    // to unsigned only sees values it keeps unchanged.
    if (index < 0 || static_cast<uint32_t>(index) >= count)
        ScriptException::ThrowViaCore("The animation state index %d is out of range: the component has %u states",
                                      index, count);
    return AnimationStateBindings::WrapperOf(animation.GetStateAt(static_cast<uint32_t>(index)));
}
// The state Animation::QueueCrossFade answers for the named one; null for a name without a
// state (reported by the component).
ScriptObjectPtr CrossFadeQueued(ScriptObjectPtr self, ScriptStringArg name, float fadeLength, int32_t queueMode,
                                int32_t playMode)
{
    Animation& animation = AnimationOrThrow(self);
    return AnimationStateBindings::WrapperOf(
        animation.QueueCrossFadeByName(NameOf(name), fadeLength, queueMode, playMode));
}
// A queued play is a queued cross-fade with a fade length of 0, so it follows the same path as
// CrossFadeQueued, including its answer for an unknown name.
ScriptObjectPtr PlayQueued(ScriptObjectPtr self, ScriptStringArg name, int32_t queueMode, int32_t playMode)
{
    Animation& animation = AnimationOrThrow(self);
    return AnimationStateBindings::WrapperOf(animation.QueueCrossFadeByName(NameOf(name), 0.0f, queueMode, playMode));
}
bool GetAnimateInFixedStep(ScriptObjectPtr self) { return AnimationOrThrow(self).GetAnimateInFixedStep(); }
// Script booleans arrive as 32-bit integers and are converted before the component sees them;
// SetPlayOnStart and the loop flag of AddClip do the same.
void SetAnimateInFixedStep(ScriptObjectPtr self, int32_t value)
{
    AnimationOrThrow(self).SetAnimateInFixedStep(Binding::ToBool(value));
}
int32_t GetCullingType(ScriptObjectPtr self) { return AnimationOrThrow(self).GetCullingMode(); }
void SetCullingType(ScriptObjectPtr self, int32_t type) { AnimationOrThrow(self).SetCullingMode(type); }
// Derived from the culling mode and not stored separately: mode 1 answers true and any other value
// false, so SetCullingType changes this answer too.
bool GetCullsWhileUnseen(ScriptObjectPtr self) { return AnimationOrThrow(self).GetCullingMode() == 1; }
void SetPlayOnStart(ScriptObjectPtr self, int32_t value) { AnimationOrThrow(self).SetPlayOnStart(Binding::ToBool(value)); }
// The legacy component has no bounds of its own: every component answers the same empty box
// at its origin.
void GetLocalBounds(ScriptObjectPtr self, AABB* out)
{
    // The result is dropped on purpose: the call is there to raise on a bad receiver, and it does
    // so before the output is written.
    AnimationOrThrow(self);
    static constexpr AABB Fixed{};
    *out = Fixed;
}
// Takes an instance id and not a clip object, so the question can be put without resolving the
// clip first.
bool HasCreatedClip(ScriptObjectPtr self, int32_t instanceId) { return AnimationOrThrow(self).HasCreatedClip(instanceId); }

// The bound name comes from the C++ function name: ANIMATION_CALL(StopAll) gives
// "Engine.Core.Animation.Animation::StopAllInternal". A rename here has to be matched in the
// script declaration.
#define ANIMATION_CALL(function) BindNativeCall<&function>("Engine.Core.Animation.Animation::" #function "Internal")

const NativeCallBinding Calls[] = {
    ANIMATION_CALL(SetDefaultClip),
    ANIMATION_CALL(GetDefaultClip),
    ANIMATION_CALL(SetWrapMode),
    ANIMATION_CALL(GetWrapMode),
    ANIMATION_CALL(StopAll),
    ANIMATION_CALL(StopByName),
    ANIMATION_CALL(RewindAll),
    ANIMATION_CALL(RewindByName),
    ANIMATION_CALL(IsAnyPlaying),
    ANIMATION_CALL(IsPlaying),
    ANIMATION_CALL(PlayByName),
    ANIMATION_CALL(PlayDefault),
    ANIMATION_CALL(CrossFade),
    ANIMATION_CALL(Blend),
    ANIMATION_CALL(AddClip),
    ANIMATION_CALL(RemoveClip),
    ANIMATION_CALL(RemoveState),
    ANIMATION_CALL(GetBuiltStateCount),
    ANIMATION_CALL(GetStateCount),
    ANIMATION_CALL(RefreshStates),
    ANIMATION_CALL(GetState),
    ANIMATION_CALL(GetStateAt),
    ANIMATION_CALL(CrossFadeQueued),
    ANIMATION_CALL(PlayQueued),
    ANIMATION_CALL(GetAnimateInFixedStep),
    ANIMATION_CALL(SetAnimateInFixedStep),
    ANIMATION_CALL(GetCullingType),
    ANIMATION_CALL(SetCullingType),
    ANIMATION_CALL(GetCullsWhileUnseen),
    ANIMATION_CALL(SetPlayOnStart),
    ANIMATION_CALL(GetLocalBounds),
    ANIMATION_CALL(HasCreatedClip),
    NativeCallBinding::EndMark(),
};

#undef ANIMATION_CALL

}  // namespace

// The table is an array at namespace scope, so the span stays valid after the return. It includes
// the closing end mark, which a reader of the span must not treat as a binding.
std::span<const NativeCallBinding> LegacyAnimationBindings::Calls() { return ::Calls; }
