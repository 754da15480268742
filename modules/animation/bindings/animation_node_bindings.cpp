// Engine.Core.Playback: the creation of animation nodes, and the clip and motion offset nodes.
#include "modules/animation/bindings/animation_node_bindings.h"

#include "core/memory/labelled_new.h"
#include "modules/animation/bindings/animation_node_of_handle.h"
#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/controller/clip_node.h"
#include "modules/animation/controller/controller_asset.h"
#include "modules/animation/controller/controller_graph_node.h"
#include "modules/animation/controller/layer_mixer_node.h"
#include "modules/animation/controller/mixer_node.h"
#include "modules/animation/controller/motion_offset_node.h"
#include "modules/animation/playback/playback_labels.h"
#include "scripting/bindings/binding_glue.h"

namespace {

// A new node of the kind (label 83), its handle written to the script's variable.
template <class Node>
Node* CreateNode(Handle* out)
{
    // The caller gets the node pointer back to finish its set-up, while the script gets only the
    // handle. The two creators that take an asset use the pointer; the mixer and offset creators
    // drop it.
    Node* node = NewLabelled<Node>(PlaybackLabels::Records);
    *out = Handle::Create(node);
    return node;
}

// The asset's wrapper is referenced by the node (when it stands for an asset of the node's
// kind), so that the asset stays reachable while the node plays it.
void CreateControllerNode(ScriptObjectPtr asset, Handle* out)
{
    // The node and its handle exist before the asset is looked at, so a null asset still gives the
    // script a node, one with a null controller and no script reference.
    ControllerGraphNode* node = CreateNode<ControllerGraphNode>(out);
    ControllerAsset* controller = Binding::ObjectOrNull<ControllerAsset>(asset);
    node->SetController(controller);
    // The test is on the resolved controller, not on the wrapper. A wrapper that ObjectOrNull
    // turns into null is therefore not kept, and the node's controller and its script reference
    // are either both set or both null.
    node->SetScriptReference(controller != nullptr ? asset : nullptr);
}
void CreateMixerNode(Handle* out) { CreateNode<MixerNode>(out); }
void CreateLayerMixerNode(Handle* out) { CreateNode<LayerMixerNode>(out); }
void CreateClipNode(ScriptObjectPtr clip, Handle* out)
{
    ClipNode* node = CreateNode<ClipNode>(out);
    AnimationClip* played = Binding::ObjectOrNull<AnimationClip>(clip);
    node->SetClip(played);
    // Keeps the same pairing as the controller node: the clip's wrapper is held only when the node
    // was really given a clip.
    node->SetScriptReference(played != nullptr ? clip : nullptr);
}
void CreateMotionOffsetNode(Handle* out) { CreateNode<MotionOffsetNode>(out); }

// Each clip call below resolves its node here anew, so the handle and kind tests run on every
// call. The reference is used within that one call and never stored. The kind name completes the
// message, as in "The playback handle is not a clip node".
ClipNode& ClipOf(const Handle* handle) { return AnimationNodeOfHandle<ClipNode>(handle, "clip"); }
MotionOffsetNode& OffsetOf(const Handle* handle) { return AnimationNodeOfHandle<MotionOffsetNode>(handle, "motion offset"); }

// The wrapper is derived from the node's native clip, not from the script reference stored at
// creation.
ScriptObjectPtr GetClip(const Handle* handle) { return Binding::WrapperOf(ClipOf(handle).GetClip()); }
float GetClipSpeed(const Handle* handle) { return ClipOf(handle).GetSpeed(); }
void SetClipSpeed(const Handle* handle, float speed) { ClipOf(handle).SetSpeed(speed); }
bool GetPropagatedFlag(const Handle* handle) { return ClipOf(handle).GetPropagatedFlag() != 0; }
void SetPropagatedFlag(const Handle* handle, int32_t value)
{
    // The node holds this flag as a number, so the converted value is written as exactly 1 or 0.
    // The getter's comparison with 0 then gives the same bool back.
    ClipOf(handle).SetPropagatedFlag(Binding::ToBool(value) ? 1 : 0);
}
bool GetMotionOption(const Handle* handle) { return ClipOf(handle).GetMotionOption(); }
void SetMotionOption(const Handle* handle, int32_t value) { ClipOf(handle).SetMotionOption(Binding::ToBool(value)); }

void GetPositionOffset(const Handle* handle, Vector3f* out)
{
    // OffsetOf raises its exceptions before out is written, so a bad handle leaves the script's
    // variable as it was.
    const BlobFields::Float3Slot position = OffsetOf(handle).GetPosition();
    *out = Vector3f(position.x, position.y, position.z);
}
void SetPositionOffset(const Handle* handle, const Vector3f* value)
{
    OffsetOf(handle).SetPosition(value->x, value->y, value->z);
}
void GetRotationOffset(const Handle* handle, Quaternionf* out)
{
    const BlobFields::Float4Slot rotation = OffsetOf(handle).GetRotation();
    *out = Quaternionf(rotation.x, rotation.y, rotation.z, rotation.w);
}
void SetRotationOffset(const Handle* handle, const Quaternionf* value)
{
    // The four components are handed on as they come, with no normalising at this level: a
    // quaternion of length 2 reaches the node with length 2.
    OffsetOf(handle).SetRotation(value->x, value->y, value->z, value->w);
}

// Builds the bound name from the class and the function's own name: ("ClipPlaybackNode", GetClip)
// gives "Engine.Core.Playback.ClipPlaybackNode::GetClipInternal". Renaming a function here
// therefore changes the name it is bound under.
#define NODE_CALL(managedClass, function) \
    BindNativeCall<&function>("Engine.Core.Playback." managedClass "::" #function "Internal")

// The end mark has to stay the last entry, so new calls go above it.
const NativeCallBinding Calls[] = {
    NODE_CALL("ControllerPlaybackNode", CreateControllerNode),
    NODE_CALL("MixerPlaybackNode", CreateMixerNode),
    NODE_CALL("LayerMixerPlaybackNode", CreateLayerMixerNode),
    NODE_CALL("ClipPlaybackNode", CreateClipNode),
    NODE_CALL("MotionOffsetPlaybackNode", CreateMotionOffsetNode),
    NODE_CALL("ClipPlaybackNode", GetClip),
    NODE_CALL("ClipPlaybackNode", GetClipSpeed),
    NODE_CALL("ClipPlaybackNode", SetClipSpeed),
    NODE_CALL("ClipPlaybackNode", GetPropagatedFlag),
    NODE_CALL("ClipPlaybackNode", SetPropagatedFlag),
    NODE_CALL("ClipPlaybackNode", GetMotionOption),
    NODE_CALL("ClipPlaybackNode", SetMotionOption),
    NODE_CALL("MotionOffsetPlaybackNode", GetPositionOffset),
    NODE_CALL("MotionOffsetPlaybackNode", SetPositionOffset),
    NODE_CALL("MotionOffsetPlaybackNode", GetRotationOffset),
    NODE_CALL("MotionOffsetPlaybackNode", SetRotationOffset),
    NativeCallBinding::EndMark(),
};

#undef NODE_CALL

}  // namespace

// The leading :: picks the array of the unnamed namespace; a plain Calls would name this function
// itself. The span covers the whole array, the end mark included.
std::span<const NativeCallBinding> AnimationNodeBindings::Calls() { return ::Calls; }
