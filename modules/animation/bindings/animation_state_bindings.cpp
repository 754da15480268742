// Engine.Core.Animation.AnimationState: a legacy state's play control, time, speed, layer,
// name, blend mode, clip and mixing transforms.
#include "modules/animation/bindings/animation_state_bindings.h"

#include "modules/animation/bindings/animation_marshalling.h"
#include "modules/animation/bindings/animation_script_class_cache.h"
#include "modules/animation/legacy/animation_state.h"
#include "objects/transform/transform.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_wrapper.h"

namespace {

// Each script call below resolves its state here, and the reference is used only during that call.
// A script object can outlive its state, so the test is repeated every time.
AnimationState& StateOrThrow(ScriptObjectPtr self)
{
    // The native pointer is taken from the script object as an untyped word, so the cast relies on
    // WrapperOf having tied the object to an AnimationState.
    auto* state = static_cast<AnimationState*>(HandleStyle::RecordWord(self));
    if (state == nullptr)
        ScriptException::ThrowNullReference("The animation state is no longer valid: its component removed it");
    return *state;
}

// A clip of no length reads its normalised values as 0 rather than as a division by zero.
float PerLength(float value, float length) { return length != 0.0f ? value / length : 0.0f; }

bool GetEnabled(ScriptObjectPtr self) { return StateOrThrow(self).IsEnabled(); }
// A script bool arrives as an int32_t and goes through ToBool before it reaches the state.
void SetEnabled(ScriptObjectPtr self, int32_t value) { StateOrThrow(self).SetEnabled(Binding::ToBool(value)); }
float GetWeight(ScriptObjectPtr self) { return StateOrThrow(self).GetWeight(); }
// The mode is handed on unchanged as a plain integer, so how a value is treated is up to the
// state.
void SetWrapMode(ScriptObjectPtr self, int32_t mode) { StateOrThrow(self).SetWrapMode(mode); }
float GetTime(ScriptObjectPtr self) { return static_cast<float>(StateOrThrow(self).GetTime()); }
void SetTime(ScriptObjectPtr self, float seconds) { StateOrThrow(self).SetTime(seconds); }
float GetNormalizedTime(ScriptObjectPtr self)
{
    const AnimationState& state = StateOrThrow(self);
    // The result is neither wrapped nor clamped here: a time of 3 in a state of length 2 reads as
    // 1.5.
    return PerLength(static_cast<float>(state.GetTime()), state.GetLength());
}
void SetNormalizedTime(ScriptObjectPtr self, float value)
{
    AnimationState& state = StateOrThrow(self);
    // The inverse of the getter: 0.25 on a length of 2 sets the time to 0.5. On a length of 0 any
    // finite value sets the time to 0, which matches what the getter then reads.
    state.SetTime(value * state.GetLength());
}
float GetSpeed(ScriptObjectPtr self) { return StateOrThrow(self).GetSpeed(); }
void SetSpeed(ScriptObjectPtr self, float value) { StateOrThrow(self).SetSpeed(value); }
float GetNormalizedSpeed(ScriptObjectPtr self)
{
    const AnimationState& state = StateOrThrow(self);
    // Normalised speed counts lengths per second, not seconds per second: speed 1 on a length of 2
    // reads as 0.5.
    return PerLength(state.GetSpeed(), state.GetLength());
}
void SetNormalizedSpeed(ScriptObjectPtr self, float value)
{
    AnimationState& state = StateOrThrow(self);
    // Multiplies where the getter divides, so 0.5 on a length of 2 sets speed 1. On a length of 0
    // a finite value sets the speed to 0.
    state.SetSpeed(state.GetLength() * value);
}
float GetLength(ScriptObjectPtr self) { return StateOrThrow(self).GetLength(); }
int32_t GetLayer(ScriptObjectPtr self) { return StateOrThrow(self).GetLayer(); }
void SetLayer(ScriptObjectPtr self, int32_t layer) { StateOrThrow(self).SetLayerAndResort(layer); }
ScriptObjectPtr GetClip(ScriptObjectPtr self) { return Binding::WrapperOf(StateOrThrow(self).GetClip()); }
void AddMixingTransform(ScriptObjectPtr self, ScriptObjectPtr transform, int32_t recursive)
{
    // The state is resolved before the transform, so when both are bad the exception is the one
    // about the state.
    AnimationState& state = StateOrThrow(self);
    // The transform is resolved before AddMixTransform is entered, so an exception from
    // ThisOrThrow leaves the state's mixing transforms unchanged.
    state.AddMixTransform(Binding::ThisOrThrow<Transform>(transform), Binding::ToBool(recursive));
}
// A transform that is not mixed is reported by the state.
void RemoveMixingTransform(ScriptObjectPtr self, ScriptObjectPtr transform)
{
    AnimationState& state = StateOrThrow(self);
    state.RemoveMixTransform(Binding::ThisOrThrow<Transform>(transform));
}
ScriptStringPtr GetName(ScriptObjectPtr self) { return AnimationMarshalling::NewString(StateOrThrow(self).GetName()); }
void SetName(ScriptObjectPtr self, ScriptStringArg name)
{
    StateOrThrow(self).SetName(AnimationMarshalling::ToCoreString(name));
}
int32_t GetBlendMode(ScriptObjectPtr self) { return StateOrThrow(self).GetBlendMode(); }
void SetBlendMode(ScriptObjectPtr self, int32_t mode) { StateOrThrow(self).SetBlendMode(mode); }

// The bound name follows the function's name: STATE_CALL(GetTime) binds
// "Engine.Core.Animation.AnimationState::GetTimeInternal".
#define STATE_CALL(function) \
    BindNativeCall<&function>("Engine.Core.Animation.AnimationState::" #function "Internal")

// This table decides what scripts can reach; a function above without an entry here is not bound.
// The end mark stays last.
const NativeCallBinding Calls[] = {
    STATE_CALL(GetEnabled),
    STATE_CALL(SetEnabled),
    STATE_CALL(GetWeight),
    STATE_CALL(SetWrapMode),
    STATE_CALL(GetTime),
    STATE_CALL(SetTime),
    STATE_CALL(GetNormalizedTime),
    STATE_CALL(SetNormalizedTime),
    STATE_CALL(GetSpeed),
    STATE_CALL(SetSpeed),
    STATE_CALL(GetNormalizedSpeed),
    STATE_CALL(SetNormalizedSpeed),
    STATE_CALL(GetLength),
    STATE_CALL(GetLayer),
    STATE_CALL(SetLayer),
    STATE_CALL(GetClip),
    STATE_CALL(AddMixingTransform),
    STATE_CALL(RemoveMixingTransform),
    STATE_CALL(GetName),
    STATE_CALL(SetName),
    STATE_CALL(GetBlendMode),
    STATE_CALL(SetBlendMode),
    NativeCallBinding::EndMark(),
};

#undef STATE_CALL

}  // namespace

// The :: is needed because Calls alone would mean this function and not the array.
std::span<const NativeCallBinding> AnimationStateBindings::Calls() { return ::Calls; }

ScriptObjectPtr AnimationStateBindings::WrapperOf(AnimationState* state)
{
    // Null is answered first because the next step reads the state's handle slot.
    if (state == nullptr)
        return nullptr;
    // The slot belongs to the state, which is how repeated calls come back to the same script
    // object. Get may build the class cache here, so this call is bound to the main thread as
    // well. The state class is not a required entry and can be null.
    return ScriptWrapper::ForRecord(state, state->ScriptHandleSlot(), AnimationScriptClassCache::Get().stateClass);
}
