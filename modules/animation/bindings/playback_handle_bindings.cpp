// Engine.Core.Playback.PlaybackHandle: validity, restrictions, time, play state and value, inputs and
// weights, connection, destruction, script objects and node creation.
#include "modules/animation/bindings/playback_handle_bindings.h"

#include "core/log/report.h"
#include "modules/animation/playback/handle.h"
#include "modules/animation/playback/playback_labels.h"
#include "modules/animation/playback/playback_node.h"
#include "modules/animation/playback/playback_system.h"
#include "modules/animation/playback/script_node_method_table.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/core_binding_registration.h"

namespace {

// The node of a handle that passed the script check.
PlaybackNode& NodeOrThrow(const Handle* handle)
{
    // The check comes before the record is touched, so a handle that fails it raises without its
    // record being followed. Nearly all entries below that take a handle reach their node through
    // here, which makes this the one place that decides how a bad handle is answered.
    handle->CheckForScript();
    PlaybackNode* node = handle->record->owner;
    // A record can lack an owner, so the check alone does not prove that there is a node to return
    // a reference to.
    if (node == nullptr)
        ScriptException::ThrowNullReference("The handle has no node");
    return *node;
}

// Answers instead of raising: this entry skips NodeOrThrow so that scripts can ask about a stale
// handle.
bool IsValid(const Handle* handle) { return handle->IsValid(); }

// The restriction bits say what is forbidden, so permission is the bit being clear. Connect and
// Disconnect test the same bit on the node whose inputs they would alter.
bool CanChangeInputs(const Handle* handle)
{
    return (NodeOrThrow(handle).GetRestrictions() & PlaybackRestriction::InputsFixed) == 0;
}
bool CanSetWeights(const Handle* handle)
{
    return (NodeOrThrow(handle).GetRestrictions() & PlaybackRestriction::WeightsFixed) == 0;
}
// Destroy refuses on the same bit, so a script can ask here first and avoid the error report.
bool CanDestroy(const Handle* handle)
{
    return (NodeOrThrow(handle).GetRestrictions() & PlaybackRestriction::NotDestroyable) == 0;
}

// The state crosses as a plain integer in both directions; its meaning and its limits are left to
// the node.
int32_t GetPlayState(const Handle* handle) { return NodeOrThrow(handle).GetPlayState(); }
void SetPlayState(const Handle* handle, int32_t state) { NodeOrThrow(handle).SetPlayState(state); }
double GetTime(const Handle* handle) { return NodeOrThrow(handle).GetTime(); }
void SetTime(const Handle* handle, double seconds) { NodeOrThrow(handle).SetTime(seconds); }
double GetValue(const Handle* handle) { return NodeOrThrow(handle).GetValue(); }
void SetValue(const Handle* handle, double value) { NodeOrThrow(handle).SetValue(value); }

void SetInputWeightAt(const Handle* handle, int32_t index, float weight)
{
    PlaybackNode& node = NodeOrThrow(handle);
    // A fixed weight is reported as an error, not raised: the script carries on after the call and
    // the node keeps the weight it had.
    if ((node.GetRestrictions() & PlaybackRestriction::WeightsFixed) != 0) {
        ReportAt("The input weights of this playback node cannot be changed", ReportMode::Error);
        return;
    }
    node.SetInputWeight(index, weight);
}

// Addresses the input by its node instead of its position: FindInput turns the input's node into
// an index on this node. A negative index means that it is not connected here, and the call then
// ends without a report.
void SetInputWeightOf(const Handle* handle, const Handle* input, float weight)
{
    PlaybackNode& node = NodeOrThrow(handle);
    input->CheckForScriptOrNull(false);
    const int32_t index = node.FindInput(input->record->owner);
    if (index >= 0)
        node.SetInputWeight(index, weight);
}

// The node of a {record, version} pair whose version is to match: null for a stale one.
PlaybackNode* NodeOfPair(HandleRecord* record, int32_t version)
{
    // A pair without a record or without an owner raises, and only after that is the version
    // compared. With the record at version 5 and still owned, a pair holding 4 gives null while a
    // pair holding 5 gives the node. An old pair whose record has lost its owner therefore raises
    // instead of giving null.
    if (record == nullptr || record->owner == nullptr)
        ScriptException::ThrowArgumentNull("handle");
    return record->version == version ? record->owner : nullptr;
}

// A stale pair gives a null object to the script, so callers must expect null as well as the
// exception raised for a missing record.
ScriptObjectPtr GetObject(HandleRecord* record, int32_t version)
{
    PlaybackNode* node = NodeOfPair(record, version);
    return node != nullptr ? node->GetScriptObject() : nullptr;
}

// Null and mismatch are kept apart: a stale pair or a node without a script object returns null
// before the type is looked at, while an object of the wrong class raises. The test is on
// subclasses, so asking for a base type accepts an object of a derived one.
ScriptObjectPtr GetObjectAs(ScriptObjectPtr type, HandleRecord* record, int32_t version)
{
    PlaybackNode* node = NodeOfPair(record, version);
    if (node == nullptr)
        return nullptr;
    ScriptObjectPtr object = node->GetScriptObject();
    if (object == nullptr)
        return nullptr;
    ScriptClassPtr klass = ScriptClass::FromTypeObject(type);
    // A type object that yields no class counts as a mismatch and raises too.
    if (klass == nullptr || !ScriptClass::IsSubclassOf(ScriptObject::Class(object), klass))
        ScriptException::ThrowE("The playback node's script object is not of the requested type");
    return object;
}

void Destroy(Handle* handle)
{
    handle->CheckForScript();
    PlaybackNode* node = handle->record->owner;
    // A missing node raises as a null argument here, unlike the null-reference exception that
    // NodeOrThrow gives.
    ScriptException::ThrowIfNullArgument(node);
    if ((node->GetRestrictions() & PlaybackRestriction::NotDestroyable) != 0) {
        ReportAt("This playback node cannot be destroyed from scripts", ReportMode::Error);
        return;
    }
    // The record is picked up before the destroy request so that its version can be stepped
    // afterwards. If the version was 4 it becomes 5, and NodeOfPair then gives null for a pair
    // holding 4, even while the record still has its owner.
    HandleRecord* record = handle->record;
    PlaybackSystem::Get()->RequestNodeDestroy(node);
    // The freeing path retires the record too; ending the handles here makes them stale at once.
    ++record->version;
}

bool Connect(const Handle* source, const Handle* target, int32_t sourceOutput, int32_t targetInput)
{
    // The target must have a node, and it is resolved first, so a bad target raises before the
    // source is examined.
    PlaybackNode& targetNode = NodeOrThrow(target);
    source->CheckForScriptOrNull(true);
    // A source without a record becomes a null node and is passed on; PlaybackNode::Connect
    // decides what that means.
    PlaybackNode* sourceNode = source->record != nullptr ? source->record->owner : nullptr;
    // Only the target's restriction matters, because the connection fills one of its input slots.
    // The refusal returns false, so the script sees a failed connection along with the report.
    if ((targetNode.GetRestrictions() & PlaybackRestriction::InputsFixed) != 0) {
        ReportAt("The inputs of this playback node cannot be changed", ReportMode::Error);
        return false;
    }
    return PlaybackNode::Connect(sourceNode, &targetNode, sourceOutput, targetInput);
}

void Disconnect(const Handle* handle, int32_t index)
{
    PlaybackNode& node = NodeOrThrow(handle);
    if ((node.GetRestrictions() & PlaybackRestriction::InputsFixed) != 0) {
        ReportAt("The inputs of this playback node cannot be changed", ReportMode::Error);
        return;
    }
    PlaybackNode::Disconnect(&node, index);
}

// No handle test: the record's owner is followed, and a freed node's record has none.
void SetDestroyWhenDisconnected(const Handle* handle, int32_t on)
{
    if (handle->record == nullptr || handle->record->owner == nullptr)
        return;
    handle->record->owner->SetDestroyWhenDisconnected(Binding::ToBool(on));
}

// The script object is made before the node because the node is constructed around it. The handle
// is written to out before the binding step, which reads it from there to tie the same handle to
// the object.
ScriptObjectPtr Create(ScriptObjectPtr type, Handle* out)
{
    ScriptException::ThrowIfNullArgument(type);
    ScriptClassPtr klass = ScriptClass::FromTypeObject(type);
    ScriptObjectPtr object = klass != nullptr ? ScriptObject::New(klass) : nullptr;
    PlaybackNode* node = PlaybackNode::ConstructWithObject(object, PlaybackNode::PlainKind);
    *out = Handle::Create(node);
    return BindHandleToScriptObject(object, *out);
}

int32_t GetInputCount(const Handle* handle) { return NodeOrThrow(handle).GetInputCount(); }
int32_t GetOutputCount(const Handle* handle) { return NodeOrThrow(handle).GetOutputCount(); }

// The handle of a present node, else the null handle.
Handle HandleOfSlot(PlaybackNode* node) { return IsPresentNode(node) ? Handle::Create(node) : Handle::Null(); }

void GetInput(const Handle* handle, int32_t index, Handle* out)
{
    // The node is resolved before out is written, so a handle that raises leaves the caller's
    // value alone. With two inputs, indices 0 and 1 are looked up, while -1 and 2 give the null
    // handle; an unconnected slot within the range gives the null handle too.
    PlaybackNode& node = NodeOrThrow(handle);
    *out = index >= 0 && index < node.GetInputCount() ? HandleOfSlot(node.GetInput(index)) : Handle::Null();
}

void GetOutput(const Handle* handle, int32_t index, Handle* out)
{
    PlaybackNode& node = NodeOrThrow(handle);
    *out = index >= 0 && index < node.GetOutputCount() ? HandleOfSlot(node.GetOutput(index)) : Handle::Null();
}

float GetInputWeight(const Handle* handle, int32_t index)
{
    PlaybackNode& node = NodeOrThrow(handle);
    // An index outside the inputs reads as 0, which a script cannot tell from a connected input
    // whose weight is 0.
    return index >= 0 && index < node.GetInputCount() ? node.GetInputWeight(index) : 0.0f;
}

// Makes a plain node with no script object behind it, where Create builds one from a type and ties
// the two together.
void CreateGeneric(Handle* out)
{
    PlaybackNode* node = NewLabelled<PlaybackNode>(PlaybackLabels::Records, PlaybackNode::PlainKind);
    *out = Handle::Create(node);
}

// Each row pairs a function with the full script name it answers to, so renaming either side means
// changing its row. The end mark must stay last, and the span returned by Calls includes it.
const NativeCallBinding Calls[] = {
    BindNativeCall<&IsValid>("Engine.Core.Playback.PlaybackHandle::IsValidInternal"),
    BindNativeCall<&CanChangeInputs>("Engine.Core.Playback.PlaybackHandle::CanChangeInputsInternal"),
    BindNativeCall<&CanSetWeights>("Engine.Core.Playback.PlaybackHandle::CanSetWeightsInternal"),
    BindNativeCall<&CanDestroy>("Engine.Core.Playback.PlaybackHandle::CanDestroyInternal"),
    BindNativeCall<&GetPlayState>("Engine.Core.Playback.PlaybackHandle::GetPlayStateInternal"),
    BindNativeCall<&SetPlayState>("Engine.Core.Playback.PlaybackHandle::SetPlayStateInternal"),
    BindNativeCall<&GetTime>("Engine.Core.Playback.PlaybackHandle::GetTimeInternal"),
    BindNativeCall<&SetTime>("Engine.Core.Playback.PlaybackHandle::SetTimeInternal"),
    BindNativeCall<&GetValue>("Engine.Core.Playback.PlaybackHandle::GetValueInternal"),
    BindNativeCall<&SetValue>("Engine.Core.Playback.PlaybackHandle::SetValueInternal"),
    BindNativeCall<&SetInputWeightAt>("Engine.Core.Playback.PlaybackHandle::SetInputWeightAtInternal"),
    BindNativeCall<&SetInputWeightOf>("Engine.Core.Playback.PlaybackHandle::SetInputWeightOfInternal"),
    BindNativeCall<&GetObjectAs>("Engine.Core.Playback.PlaybackHandle::GetObjectAsInternal"),
    BindNativeCall<&GetObject>("Engine.Core.Playback.PlaybackHandle::GetObjectInternal"),
    BindNativeCall<&Destroy>("Engine.Core.Playback.PlaybackHandle::DestroyInternal"),
    BindNativeCall<&Connect>("Engine.Core.Playback.PlaybackHandle::ConnectInternal"),
    BindNativeCall<&Disconnect>("Engine.Core.Playback.PlaybackHandle::DisconnectInternal"),
    BindNativeCall<&SetDestroyWhenDisconnected>(
        "Engine.Core.Playback.PlaybackHandle::SetDestroyWhenDisconnectedInternal"),
    BindNativeCall<&Create>("Engine.Core.Playback.PlaybackHandle::CreateInternal"),
    BindNativeCall<&GetInputCount>("Engine.Core.Playback.PlaybackHandle::GetInputCountInternal"),
    BindNativeCall<&GetOutputCount>("Engine.Core.Playback.PlaybackHandle::GetOutputCountInternal"),
    BindNativeCall<&GetInput>("Engine.Core.Playback.PlaybackHandle::GetInputInternal"),
    BindNativeCall<&GetOutput>("Engine.Core.Playback.PlaybackHandle::GetOutputInternal"),
    BindNativeCall<&GetInputWeight>("Engine.Core.Playback.PlaybackHandle::GetInputWeightInternal"),
    BindNativeCall<&CreateGeneric>("Engine.Core.Playback.PlaybackHandle::CreateGenericInternal"),
    NativeCallBinding::EndMark(),
};

}  // namespace

// The leading :: is needed: inside this function the bare name would find the function itself, not
// the table.
std::span<const NativeCallBinding> PlaybackHandleBindings::Calls() { return ::Calls; }

void PlaybackHandleBindings::Register() { RegisterNativeCallTable(Calls()); }
