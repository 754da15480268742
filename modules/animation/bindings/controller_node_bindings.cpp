// Engine.Core.Playback.ControllerPlaybackNode: a controller node's asset, layers, states,
// transitions, clips, requests, names and parameters.
#include <string>

#include "modules/animation/bindings/animation_marshalling.h"
#include "modules/animation/bindings/animation_node_bindings.h"
#include "modules/animation/bindings/animation_node_of_handle.h"
#include "modules/animation/bindings/parameter_call_adapters.h"
#include "modules/animation/controller/controller_asset.h"
#include "modules/animation/controller/controller_graph_node.h"
#include "modules/animation/controller/controller_parameters.h"
#include "modules/animation/controller/script_string_name_hash.h"
#include "scripting/bindings/binding_glue.h"

namespace {

// Lets scripts read and drive a controller node of a playback graph through its handle. NodeOf
// resolves the handle anew in each bound call, so no node pointer is kept between calls. Layer,
// state and clip calls go straight to the node. Parameter calls take a longer path: ById or ByName
// runs a small operation on the node's parameter slots, looks at the status that comes back and
// reports a failure under the asset's instance id. State and parameter ids arrive as signed script
// integers and are cast to the unsigned ids the node uses.
ControllerGraphNode& NodeOf(const Handle* handle)
{
    return AnimationNodeOfHandle<ControllerGraphNode>(handle, "controller");
}

// The id that parameter reports are filed under. A node that has no controller asset gives 0.
int32_t OwnerId(const ControllerGraphNode& node) { return NativeObject::InstanceIdOrZero(node.GetController()); }

ScriptObjectPtr GetControllerAsset(const Handle* handle) { return Binding::WrapperOf(NodeOf(handle).GetController()); }
int32_t GetLayerCount(const Handle* handle) { return static_cast<int32_t>(NodeOf(handle).GetLayerCount()); }
float GetLayerWeight(const Handle* handle, int32_t layer) { return NodeOf(handle).GetLayerWeight(layer); }
void SetLayerWeight(const Handle* handle, int32_t layer, float weight)
{
    ControllerGraphNode& node = NodeOf(handle);
    // A layer out of range is ignored without a report. The handle is still resolved first, so a
    // bad handle is dealt with before the layer is looked at.
    if (node.IsValidLayer(layer))
        node.SetLayerWeight(layer, weight);
}
bool IsInTransition(const Handle* handle, int32_t layer) { return NodeOf(handle).IsInTransition(layer); }
bool HasState(const Handle* handle, int32_t layer, int32_t stateId)
{
    // The cast keeps the bits, so a hash that a script holds as -1 reaches the node as 4294967295,
    // the same 32 bits.
    return NodeOf(handle).HasState(layer, static_cast<uint32_t>(stateId));
}
void PlayNormalized(const Handle* handle, int32_t stateId, int32_t layer, float normalizedTime)
{
    // Playing is a cross-fade with a duration of 0. Scripts give the state before the layer and
    // the node wants the layer first; both are integers, so the compiler would not notice a swap.
    NodeOf(handle).CrossFade(layer, static_cast<uint32_t>(stateId), normalizedTime, 0.0f, 0.0f);
}
void PlayFixed(const Handle* handle, int32_t stateId, int32_t layer, float seconds)
{
    // The same as PlayNormalized, except that the start offset is in seconds and goes to the
    // fixed-time method.
    NodeOf(handle).CrossFadeFixed(layer, static_cast<uint32_t>(stateId), seconds, 0.0f, 0.0f);
}
void CrossFadeNormalized(const Handle* handle, int32_t stateId, float duration, int32_t layer, float normalizedTime)
{
    // The script order is state, duration, layer, time, and the node's is layer, state, time,
    // duration. Time and duration are both floats and change places here. The last argument is 0
    // in all four play and fade calls.
    NodeOf(handle).CrossFade(layer, static_cast<uint32_t>(stateId), normalizedTime, duration, 0.0f);
}
void CrossFadeFixed(const Handle* handle, int32_t stateId, float duration, int32_t layer, float seconds)
{
    NodeOf(handle).CrossFadeFixed(layer, static_cast<uint32_t>(stateId), seconds, duration, 0.0f);
}
// which: 0 the current state, 1 the next one.
void GetStateInformation(const Handle* handle, int32_t layer, int32_t which, StateInfoBlock* out)
{
    // The node is resolved outside the lambda, so the handle is dealt with before anything is done
    // with out.
    ControllerGraphNode& node = NodeOf(handle);
    // The marshalling helper supplies the block and the lambda fills it from the node. The lambda
    // captures locals by reference, so it must not be kept beyond this call.
    AnimationMarshalling::FillStateInformation(out, [&](StateInfoBlock& state) {
        return node.GetStateInfoByKind(layer, which, state);
    });
}
void GetTransitionInformation(const Handle* handle, int32_t layer, AnimationMarshalling::ScriptTransitionInformation* out)
{
    ControllerGraphNode& node = NodeOf(handle);
    // Same pattern as the state query: the helper owns the conversion to the script's layout, and
    // the lambda only supplies the node's data.
    AnimationMarshalling::FillTransitionInformation(out, [&](ControllerGraphNode::TransitionInfo& transition) {
        return node.GetTransitionInfo(layer, transition);
    });
}
ScriptStringPtr GetLayerName(const Handle* handle, int32_t layer)
{
    return AnimationMarshalling::NewString(NodeOf(handle).GetLayerName(layer));
}
// The node hashes the name's first 127 bytes.
int32_t GetLayerIndex(const Handle* handle, ScriptStringArg name)
{
    ControllerGraphNode& node = NodeOf(handle);
    // A null name answers -1 without a search. The temporary string lives until the end of the
    // full expression, so the pointer from c_str is good for the search and no longer.
    return name.IsNull() ? -1 : node.FindLayerIndexByName(name.ToStdString().c_str());
}
ScriptArrayPtr GetClipInformation(const Handle* handle, int32_t layer, int32_t next)
{
    ControllerGraphNode& node = NodeOf(handle);
    // Scratch storage for this call alone: the script array has to be built from it before the
    // function returns.
    DynamicArray<ControllerGraphNode::ClipInfo> infos(LabelTempThread);
    // The script asks "next?" while the node asks "current?", hence the negation: next = 0 passes
    // true and next = 1 passes false.
    node.GetClipInfos(layer, !Binding::ToBool(next), infos);
    return AnimationMarshalling::ClipInfosToArray(infos);
}
// Gathers the clips just as GetClipInformation does, but fills a list the script supplies instead
// of making an array, and returns the helper's integer result.
int32_t GetClipInformationIntoList(const Handle* handle, int32_t layer, int32_t next, ScriptObjectPtr list)
{
    ControllerGraphNode& node = NodeOf(handle);
    DynamicArray<ControllerGraphNode::ClipInfo> infos(LabelTempThread);
    node.GetClipInfos(layer, !Binding::ToBool(next), infos);
    return AnimationMarshalling::ClipInfosIntoList(list, infos);
}
ScriptStringPtr ResolveHash(const Handle* handle, int32_t id)
{
    return AnimationMarshalling::NewString(NodeOf(handle).GetNameFromHash(static_cast<uint32_t>(id)));
}
ControllerGraphNode::ParameterDescriptions Descriptions(const ControllerGraphNode& node)
{
    // The list is built afresh on each call and returned by value, so a script that asks for the
    // count pays for the whole list. Scripts should not call it per loop step.
    ControllerGraphNode::ParameterDescriptions descriptions;
    node.GetParameters(descriptions);
    return descriptions;
}
int32_t GetParameterCount(const Handle* handle) { return static_cast<int32_t>(Descriptions(NodeOf(handle)).size()); }
ScriptArrayPtr GetParameters(const Handle* handle)
{
    return AnimationMarshalling::ParametersToArray(Descriptions(NodeOf(handle)));
}

// A parameter call by id or by name, its failure reported against the node's asset.
template <class Operation>
uint32_t ById(const Handle* handle, int32_t id, Operation operation)
{
    ControllerGraphNode& node = NodeOf(handle);
    // The operation gets the node's slots and the unsigned id, and answers with a status. A value
    // it reads comes back through a reference held by the operation, not through this function.
    const uint32_t status = operation(node.Parameters(), static_cast<uint32_t>(id));
    // CurveDriven is let through along with Done, because for the curve-driven query it is the
    // positive answer. As a result a set that answers CurveDriven is not reported here either,
    // unlike in the component's bindings.
    if (status != ControllerStatus::Done && status != ControllerStatus::CurveDriven)
        ControllerParameters::ReportStatusById(status, static_cast<uint32_t>(id), OwnerId(node));
    return status;
}
template <class Operation>
uint32_t ByName(const Handle* handle, ScriptStringArg name, Operation operation)
{
    ControllerGraphNode& node = NodeOf(handle);
    // The slots are looked up by hash alone. The name's text plays no part unless there is a
    // failure to report.
    const uint32_t status = operation(node.Parameters(), ScriptStringNameHash(name));
    if (status != ControllerStatus::Done && status != ControllerStatus::CurveDriven) {
        // The text is made only on this failure path. A null name is reported as an empty one,
        // since it cannot be converted.
        const std::string text = name.IsNull() ? std::string() : name.ToStdString();
        ControllerParameters::ReportStatus(status, text.c_str(), OwnerId(node));
    }
    return status;
}

using Slots = ControllerParameterSlots;
// Wraps the member function in the (slots, id) shape that ById and ByName expect of an operation.
uint32_t CurveDrivenOf(ControllerParameterSlots& slots, uint32_t id) { return slots.IsCurveDriven(id); }

void SetFloatById(const Handle* handle, int32_t id, float value)
{
    // SetFloatTo makes an operation that carries the value, so the lookup and the report stay in
    // one place for all types. The status is dropped: a script learns of a failure from the report
    // only.
    ById(handle, id, ParameterCalls::SetFloatTo<Slots>(value));
}
void SetFloatByName(const Handle* handle, ScriptStringArg name, float value)
{
    ByName(handle, name, ParameterCalls::SetFloatTo<Slots>(value));
}
float GetFloatById(const Handle* handle, int32_t id)
{
    // Set to 0 up front, so a failed read that writes nothing returns 0 to the script. The integer
    // and boolean getters rely on the same.
    float value = 0.0f;
    ById(handle, id, ParameterCalls::GetFloatInto<Slots>(value));
    return value;
}
float GetFloatByName(const Handle* handle, ScriptStringArg name)
{
    float value = 0.0f;
    ByName(handle, name, ParameterCalls::GetFloatInto<Slots>(value));
    return value;
}
void SetIntegerById(const Handle* handle, int32_t id, int32_t value)
{
    ById(handle, id, ParameterCalls::SetIntegerTo<Slots>(value));
}
void SetIntegerByName(const Handle* handle, ScriptStringArg name, int32_t value)
{
    ByName(handle, name, ParameterCalls::SetIntegerTo<Slots>(value));
}
int32_t GetIntegerById(const Handle* handle, int32_t id)
{
    int32_t value = 0;
    ById(handle, id, ParameterCalls::GetIntegerInto<Slots>(value));
    return value;
}
int32_t GetIntegerByName(const Handle* handle, ScriptStringArg name)
{
    int32_t value = 0;
    ByName(handle, name, ParameterCalls::GetIntegerInto<Slots>(value));
    return value;
}
void SetBoolById(const Handle* handle, int32_t id, int32_t value)
{
    // The raw script integer goes to the adapter, with no ToBool on the way.
    ById(handle, id, ParameterCalls::SetBoolTo<Slots>(value));
}
void SetBoolByName(const Handle* handle, ScriptStringArg name, int32_t value)
{
    ByName(handle, name, ParameterCalls::SetBoolTo<Slots>(value));
}
bool GetBoolById(const Handle* handle, int32_t id)
{
    // The adapter writes a byte, so the boolean is read into one and compared with 0 at the end.
    uint8_t value = 0;
    ById(handle, id, ParameterCalls::GetBoolInto<Slots>(value));
    return value != 0;
}
bool GetBoolByName(const Handle* handle, ScriptStringArg name)
{
    uint8_t value = 0;
    ByName(handle, name, ParameterCalls::GetBoolInto<Slots>(value));
    return value != 0;
}
// A trigger call carries no value, so the adapter function itself is the operation and its address
// is passed.
void SetTriggerById(const Handle* handle, int32_t id) { ById(handle, id, &ParameterCalls::SetTrigger<Slots>); }
void SetTriggerByName(const Handle* handle, ScriptStringArg name)
{
    ByName(handle, name, &ParameterCalls::SetTrigger<Slots>);
}
void ResetTriggerById(const Handle* handle, int32_t id) { ById(handle, id, &ParameterCalls::ResetTrigger<Slots>); }
void ResetTriggerByName(const Handle* handle, ScriptStringArg name)
{
    ByName(handle, name, &ParameterCalls::ResetTrigger<Slots>);
}
bool IsCurveDrivenById(const Handle* handle, int32_t id)
{
    // A parameter that exists but has no curve and a parameter that is missing both answer false.
    // They differ in that only a status other than Done is reported by ById.
    return ById(handle, id, &CurveDrivenOf) == ControllerStatus::CurveDriven;
}
bool IsCurveDrivenByName(const Handle* handle, ScriptStringArg name)
{
    return ByName(handle, name, &CurveDrivenOf) == ControllerStatus::CurveDriven;
}

// NODE_CALL(GetLayerCount) yields
// "Engine.Core.Playback.ControllerPlaybackNode::GetLayerCountInternal". The script name follows
// the function name, so the two must be renamed together.
#define NODE_CALL(function) \
    BindNativeCall<&function>("Engine.Core.Playback.ControllerPlaybackNode::" #function "Internal")

// The end mark must stay last, and a new function needs a line above it to be callable from
// scripts.
const NativeCallBinding Calls[] = {
    NODE_CALL(GetControllerAsset),
    NODE_CALL(GetLayerCount),
    NODE_CALL(GetLayerWeight),
    NODE_CALL(SetLayerWeight),
    NODE_CALL(IsInTransition),
    NODE_CALL(HasState),
    NODE_CALL(PlayNormalized),
    NODE_CALL(PlayFixed),
    NODE_CALL(CrossFadeNormalized),
    NODE_CALL(CrossFadeFixed),
    NODE_CALL(GetStateInformation),
    NODE_CALL(GetTransitionInformation),
    NODE_CALL(GetLayerName),
    NODE_CALL(GetLayerIndex),
    NODE_CALL(GetClipInformation),
    NODE_CALL(GetClipInformationIntoList),
    NODE_CALL(ResolveHash),
    NODE_CALL(GetParameterCount),
    NODE_CALL(GetParameters),
    NODE_CALL(SetFloatById),
    NODE_CALL(SetFloatByName),
    NODE_CALL(GetFloatById),
    NODE_CALL(GetFloatByName),
    NODE_CALL(SetIntegerById),
    NODE_CALL(SetIntegerByName),
    NODE_CALL(GetIntegerById),
    NODE_CALL(GetIntegerByName),
    NODE_CALL(SetBoolById),
    NODE_CALL(SetBoolByName),
    NODE_CALL(GetBoolById),
    NODE_CALL(GetBoolByName),
    NODE_CALL(SetTriggerById),
    NODE_CALL(SetTriggerByName),
    NODE_CALL(ResetTriggerById),
    NODE_CALL(ResetTriggerByName),
    NODE_CALL(IsCurveDrivenById),
    NODE_CALL(IsCurveDrivenByName),
    NativeCallBinding::EndMark(),
};

#undef NODE_CALL

}  // namespace

// The :: picks the array above, since a bare Calls would here mean this function. The span points
// at static storage and may be kept.
std::span<const NativeCallBinding> ControllerNodeBindings::Calls() { return ::Calls; }
