// Engine.Core.Animation.AnimationController: layers, states, transitions and clips, requests,
// names of ids and behaviours.
#include "modules/animation/bindings/controller_query_bindings.h"

#include <cstring>

#include "modules/animation/bindings/animation_script_class_cache.h"
#include "modules/animation/controller/animation_controller.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/core_binding_registration.h"
#include "scripting/script_api.h"
#include "scripting/script_exception.h"

namespace {

// The state information value scripts read: the state record as it stands.
static_assert(sizeof(StateInfoBlock) == 36);

// The transition information value scripts read (24 bytes).
struct ScriptTransitionInformation {
    int32_t ids[3];
    float normalizedTime;
    int32_t fromAnyState;
    int32_t eventFlags;
};
static_assert(sizeof(ScriptTransitionInformation) == 24);

// The clip information value scripts read: the clip's instance id and its weight (8 bytes).
static_assert(sizeof(ControllerGraphNode::ClipInfo) == 8);

AnimationController& ControllerOrThrow(ScriptObjectPtr self) { return Binding::ThisOrThrow<AnimationController>(self); }

ScriptStringPtr NewString(const CoreString& text)
{
    return text.empty() ? ScriptString::NewFromUtf8("")
                        : ScriptString::NewFromUtf8Len(text.data(), static_cast<int32_t>(text.size()));
}

int32_t GetLayerCount(ScriptObjectPtr self) { return ControllerOrThrow(self).GetLayerCount(); }

ScriptStringPtr GetLayerName(ScriptObjectPtr self, int32_t layer)
{
    return NewString(ControllerOrThrow(self).GetLayerName(layer));
}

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
    AnimationController& controller = ControllerOrThrow(self);
    std::memset(static_cast<void*>(out), 0, sizeof(StateInfoBlock));
    StateInfoBlock state;
    if (controller.GetStateInfo(layer, which, state))
        *out = state;
}

void GetTransitionInformation(ScriptObjectPtr self, int32_t layer, ScriptTransitionInformation* out)
{
    AnimationController& controller = ControllerOrThrow(self);
    std::memset(static_cast<void*>(out), 0, sizeof(ScriptTransitionInformation));
    ControllerGraphNode::TransitionInfo transition;
    if (!controller.GetTransitionInfo(layer, transition))
        return;
    for (int32_t index = 0; index < 3; ++index)
        out->ids[index] = static_cast<int32_t>(transition.ids[index]);
    out->normalizedTime = transition.normalizedTime;
    out->fromAnyState = transition.fromAnyState;
    out->eventFlags = transition.eventFlags;
}

bool IsInTransition(ScriptObjectPtr self, int32_t layer) { return ControllerOrThrow(self).IsInTransition(layer); }

int32_t GetClipInformationCount(ScriptObjectPtr self, int32_t layer, int32_t next)
{
    return ControllerOrThrow(self).GetClipInfoCount(layer, Binding::ToBool(next));
}

ScriptArrayPtr GetClipInformation(ScriptObjectPtr self, int32_t layer, int32_t next)
{
    AnimationController& controller = ControllerOrThrow(self);
    DynamicArray<ControllerGraphNode::ClipInfo> infos(LabelTempThread);
    controller.GetClipInfos(layer, Binding::ToBool(next), infos);
    const ScriptClassPtr klass = AnimationScriptClassCache::Get().clipInformationClass;
    if (klass == nullptr)
        ScriptException::ThrowD("The script class %s is missing", AnimationScriptClasses::ClipInformationClassName);
    constexpr uint32_t Size = sizeof(ControllerGraphNode::ClipInfo);
    ScriptArrayPtr array = ScriptArray::New(klass, int32_t(Size), infos.Size());
    for (uint32_t index = 0; index < infos.Size(); ++index)
        std::memcpy(ScriptArray::ElementAddress(array, index, Size), &infos[index], Size);
    return array;
}

bool HasState(ScriptObjectPtr self, int32_t layer, int32_t stateId)
{
    return ControllerOrThrow(self).HasState(layer, static_cast<uint32_t>(stateId));
}

// A request without a duration plays the state at once.
void PlayNormalized(ScriptObjectPtr self, int32_t stateId, int32_t layer, float normalizedTime)
{
    ControllerOrThrow(self).CrossFadeNormalized(layer, static_cast<uint32_t>(stateId), normalizedTime, 0.0f, 0.0f);
}

void PlayFixed(ScriptObjectPtr self, int32_t stateId, int32_t layer, float seconds)
{
    ControllerOrThrow(self).CrossFadeFixed(layer, static_cast<uint32_t>(stateId), seconds, 0.0f, 0.0f);
}

void CrossFadeNormalized(ScriptObjectPtr self, int32_t stateId, float duration, int32_t layer, float normalizedTime)
{
    ControllerOrThrow(self).CrossFadeNormalized(layer, static_cast<uint32_t>(stateId), normalizedTime, duration, 0.0f);
}

void CrossFadeFixed(ScriptObjectPtr self, int32_t stateId, float duration, int32_t layer, float seconds)
{
    ControllerOrThrow(self).CrossFadeFixed(layer, static_cast<uint32_t>(stateId), seconds, duration, 0.0f);
}

ScriptStringPtr ResolveHash(ScriptObjectPtr self, int32_t id)
{
    return NewString(ControllerOrThrow(self).ResolveHash(static_cast<uint32_t>(id)));
}

ScriptClassPtr BehaviourClassOrThrow(ScriptObjectPtr type)
{
    ScriptClassPtr klass = type != nullptr ? ScriptClass::FromTypeObject(type) : nullptr;
    if (klass == nullptr)
        ScriptException::ThrowArgumentNull("type");
    return klass;
}

ScriptObjectPtr GetBehaviour(ScriptObjectPtr self, ScriptObjectPtr type)
{
    const ScriptClassPtr klass = BehaviourClassOrThrow(type);
    return Binding::WrapperOf(ControllerOrThrow(self).GetBehaviour(klass));
}

ScriptArrayPtr GetBehaviours(ScriptObjectPtr self, ScriptObjectPtr type)
{
    const ScriptClassPtr klass = BehaviourClassOrThrow(type);
    const DynamicArray<int32_t> ids = ControllerOrThrow(self).GetBehaviours(klass);
    ScriptArrayPtr array = ScriptArray::New(klass, int32_t(sizeof(ScriptObjectPtr)), ids.Size());
    for (uint32_t index = 0; index < ids.Size(); ++index)
        ScriptArray::SetRef(array, index, Binding::WrapperOf(ObjectRef::Dereference(ids[index])));
    return array;
}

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

void ControllerQueryBindings::Register() { RegisterNativeCallTable(Calls); }
