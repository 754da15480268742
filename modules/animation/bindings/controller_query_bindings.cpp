// Engine.Core.Animation.AnimationController: layers, states, transitions and clips, requests,
// names of ids and behaviours.
#include "modules/animation/bindings/controller_query_bindings.h"

#include "modules/animation/bindings/animation_script_class_cache.h"
#include "modules/animation/bindings/animation_marshalling.h"
#include "modules/animation/controller/animation_controller.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/core_binding_registration.h"
#include "scripting/script_api.h"
#include "scripting/script_exception.h"

namespace {

using AnimationMarshalling::ScriptTransitionInformation;

// Answers script calls on an animation controller by turning the receiver into its native object,
// forwarding the request and converting the result into script values. The receiver goes through
// ControllerOrThrow, so a bad one raises before the controller is asked for anything. State and
// transition queries fill a block the caller supplies, clip queries gather into a temporary array
// first, and the play and cross-fade requests share two controller methods. The table near the end
// ties the functions to their script names, and Register hands it to the binding layer.
AnimationController& ControllerOrThrow(ScriptObjectPtr self) { return Binding::ThisOrThrow<AnimationController>(self); }

int32_t GetLayerCount(ScriptObjectPtr self) { return ControllerOrThrow(self).GetLayerCount(); }

ScriptStringPtr GetLayerName(ScriptObjectPtr self, int32_t layer)
{
    return AnimationMarshalling::NewString(ControllerOrThrow(self).GetLayerName(layer));
}

// The receiver is tested before the name, so a null name answers -1 only on a live controller. The
// converted text is a temporary that lasts until the lookup has returned.
int32_t GetLayerIndex(ScriptObjectPtr self, ScriptStringArg name)
{
    AnimationController& controller = ControllerOrThrow(self);
    return name.IsNull() ? -1 : controller.GetLayerIndex(name.ToStdString().c_str());
}

float GetLayerWeight(ScriptObjectPtr self, int32_t layer) { return ControllerOrThrow(self).GetLayerWeight(layer); }

void SetLayerWeight(ScriptObjectPtr self, int32_t layer, float weight)
{
    ControllerOrThrow(self).SetLayerWeight(layer, weight);
}

// which: 0 the current state, 1 the next one.
void GetStateInformation(ScriptObjectPtr self, int32_t layer, int32_t which, StateInfoBlock* out)
{
    // Resolving the receiver outside the callback makes a bad one raise before the output block is
    // handed on. The callback holds the arguments by reference, so it may run only while this call
    // is on the stack.
    AnimationController& controller = ControllerOrThrow(self);
    AnimationMarshalling::FillStateInformation(out, [&](StateInfoBlock& state) {
        return controller.GetStateInfo(layer, which, state);
    });
}

void GetTransitionInformation(ScriptObjectPtr self, int32_t layer, ScriptTransitionInformation* out)
{
    AnimationController& controller = ControllerOrThrow(self);
    AnimationMarshalling::FillTransitionInformation(out, [&](ControllerGraphNode::TransitionInfo& transition) {
        return controller.GetTransitionInfo(layer, transition);
    });
}

bool IsInTransition(ScriptObjectPtr self, int32_t layer) { return ControllerOrThrow(self).IsInTransition(layer); }

// The flag crosses the script boundary as a 32-bit integer. The two clip queries below convert it
// in the same way, so the count and the contents refer to the same state.
int32_t GetClipInformationCount(ScriptObjectPtr self, int32_t layer, int32_t next)
{
    return ControllerOrThrow(self).GetClipInfoCount(layer, Binding::ToBool(next));
}

ScriptArrayPtr GetClipInformation(ScriptObjectPtr self, int32_t layer, int32_t next)
{
    AnimationController& controller = ControllerOrThrow(self);
    // The infos live in a thread-temporary array that is destroyed on return, so the script array
    // has to be built from them before that.
    DynamicArray<ControllerGraphNode::ClipInfo> infos(LabelTempThread);
    controller.GetClipInfos(layer, Binding::ToBool(next), infos);
    return AnimationMarshalling::ClipInfosToArray(infos);
}

// Gathers the same infos as GetClipInformation, but hands them to the list the script passes in
// and answers an integer instead of a new array.
int32_t GetClipInformationIntoList(ScriptObjectPtr self, int32_t layer, int32_t next, ScriptObjectPtr list)
{
    AnimationController& controller = ControllerOrThrow(self);
    DynamicArray<ControllerGraphNode::ClipInfo> infos(LabelTempThread);
    controller.GetClipInfos(layer, Binding::ToBool(next), infos);
    return AnimationMarshalling::ClipInfosIntoList(list, infos);
}

// Ids are signed on the script side and unsigned in the controller. The cast keeps the bits, so -2
// becomes 4294967294; ResolveHash and the play requests cast in the same way.
bool HasState(ScriptObjectPtr self, int32_t layer, int32_t stateId)
{
    return ControllerOrThrow(self).HasState(layer, static_cast<uint32_t>(stateId));
}

// A request without a duration plays the state at once.
void PlayNormalized(ScriptObjectPtr self, int32_t stateId, int32_t layer, float normalizedTime)
{
    // The controller takes the layer before the state, unlike the script call: state 7 on layer 0
    // from 0.5 becomes (0, 7, 0.5, 0, 0), the fourth value being the duration.
    ControllerOrThrow(self).CrossFadeNormalized(layer, static_cast<uint32_t>(stateId), normalizedTime, 0.0f, 0.0f);
}

void PlayFixed(ScriptObjectPtr self, int32_t stateId, int32_t layer, float seconds)
{
    ControllerOrThrow(self).CrossFadeFixed(layer, static_cast<uint32_t>(stateId), seconds, 0.0f, 0.0f);
}

void CrossFadeNormalized(ScriptObjectPtr self, int32_t stateId, float duration, int32_t layer, float normalizedTime)
{
    // Start time and duration change places here: duration 0.25 with normalizedTime 0.5 is passed
    // on as 0.5, then 0.25. Both are floats, so mixing them up would still compile.
    ControllerOrThrow(self).CrossFadeNormalized(layer, static_cast<uint32_t>(stateId), normalizedTime, duration, 0.0f);
}

void CrossFadeFixed(ScriptObjectPtr self, int32_t stateId, float duration, int32_t layer, float seconds)
{
    ControllerOrThrow(self).CrossFadeFixed(layer, static_cast<uint32_t>(stateId), seconds, duration, 0.0f);
}

ScriptStringPtr ResolveHash(ScriptObjectPtr self, int32_t id)
{
    return AnimationMarshalling::NewString(ControllerOrThrow(self).ResolveHash(static_cast<uint32_t>(id)));
}

// Both a null type and a type object without a class end in the same argument-null exception, so
// the two behaviour queries go on with a class that is not null.
ScriptClassPtr BehaviourClassOrThrow(ScriptObjectPtr type)
{
    ScriptClassPtr klass = type != nullptr ? ScriptClass::FromTypeObject(type) : nullptr;
    if (klass == nullptr)
        ScriptException::ThrowArgumentNull("type");
    return klass;
}

ScriptObjectPtr GetBehaviour(ScriptObjectPtr self, ScriptObjectPtr type)
{
    // The type is checked before the receiver, so a call with both null raises the argument
    // exception and not the null-reference one.
    const ScriptClassPtr klass = BehaviourClassOrThrow(type);
    return Binding::WrapperOf(ControllerOrThrow(self).GetBehaviour(klass));
}

ScriptArrayPtr GetBehaviours(ScriptObjectPtr self, ScriptObjectPtr type)
{
    const ScriptClassPtr klass = BehaviourClassOrThrow(type);
    // The controller answers instance ids, which are turned into objects one by one below. Slot i
    // of the array belongs to ids[i], and no ids give an empty array, not null.
    const DynamicArray<int32_t> ids = ControllerOrThrow(self).GetBehaviours(klass);
    ScriptArrayPtr array = ScriptArray::New(klass, int32_t(sizeof(ScriptObjectPtr)), ids.Size());
    for (uint32_t index = 0; index < ids.Size(); ++index)
        ScriptArray::SetRef(array, index, Binding::WrapperOf(ObjectRef::Dereference(ids[index])));
    return array;
}

// Joins the class prefix and the name while compiling, so the name must be a string literal.
#define CONTROLLER_CALL(function, name) BindNativeCall<&function>("Engine.Core.Animation.AnimationController::" name)

const NativeCallBinding Calls[] = {
    CONTROLLER_CALL(GetLayerCount, "GetLayerCountInternal"),
    CONTROLLER_CALL(GetLayerName, "GetLayerNameInternal"),
    CONTROLLER_CALL(GetLayerIndex, "GetLayerIndexInternal"),
    CONTROLLER_CALL(GetLayerWeight, "GetLayerWeightInternal"),
    CONTROLLER_CALL(SetLayerWeight, "SetLayerWeightInternal"),
    CONTROLLER_CALL(GetStateInformation, "GetStateInformationInternal"),
    CONTROLLER_CALL(GetTransitionInformation, "GetTransitionInformationInternal"),
    CONTROLLER_CALL(IsInTransition, "IsInTransitionInternal"),
    CONTROLLER_CALL(GetClipInformationCount, "GetClipInformationCountInternal"),
    CONTROLLER_CALL(GetClipInformation, "GetClipInformationInternal"),
    CONTROLLER_CALL(GetClipInformationIntoList, "GetClipInformationIntoListInternal"),
    CONTROLLER_CALL(HasState, "HasStateInternal"),
    CONTROLLER_CALL(PlayNormalized, "PlayNormalizedInternal"),
    CONTROLLER_CALL(PlayFixed, "PlayFixedInternal"),
    CONTROLLER_CALL(CrossFadeNormalized, "CrossFadeNormalizedInternal"),
    CONTROLLER_CALL(CrossFadeFixed, "CrossFadeFixedInternal"),
    CONTROLLER_CALL(ResolveHash, "ResolveHashInternal"),
    CONTROLLER_CALL(GetBehaviour, "GetBehaviourInternal"),
    CONTROLLER_CALL(GetBehaviours, "GetBehavioursInternal"),
    NativeCallBinding::EndMark(),
};

#undef CONTROLLER_CALL

}  // namespace

// The leading :: picks the table above, since a plain Calls would name this function itself. The
// span takes in the end mark, so its size is one more than the number of bindings.
std::span<const NativeCallBinding> ControllerQueryBindings::Calls() { return ::Calls; }

void ControllerQueryBindings::Register() { RegisterNativeCallTable(Calls()); }
