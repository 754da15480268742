// The animation controller's layer and state queries: each is answered by the controller graph
// nodes below the output (a query by the first, a request by every one), and gives its
// not-ready answer without a valid output or without any controller node.

#include "modules/animation/controller/animation_controller.h"
#include "modules/animation/controller/controller_asset.h"
#include "modules/animation/controller/controller_graph_node.h"
#include "modules/animation/runtime/animation_constants.h"

// Answers questions about layers, states, transitions and clips, and passes on cross-fades and
// layer weights. The single-answer queries go through FirstControllerNode and turn its null into a
// fallback of their own: 0, -1, false, an empty string or InvalidTime. Cross-fades and weight
// changes walk the whole list from ReadyControllerNodes. The two behaviour queries gather the
// nodes into a temporary list instead, while ResolveHash and UsesClip do not look at the output at
// all and work from the controller asset and graphNode.
ControllerGraphNode* AnimationController::FirstControllerNode()
{
    if (!output.IsValid())
        return nullptr;
    const DynamicArray<ControllerGraphNode*>& nodes = GetControllerNodes();
    return nodes.Empty() ? nullptr : nodes[0];
}

// Null covers both an invalid output and an empty list, so callers need one test before their
// loop. The pointer is to the controller's list itself, not to a copy, and must not be kept past a
// change to that list.
const DynamicArray<ControllerGraphNode*>* AnimationController::ReadyControllerNodes()
{
    if (!output.IsValid())
        return nullptr;
    const DynamicArray<ControllerGraphNode*>& nodes = GetControllerNodes();
    return nodes.Empty() ? nullptr : &nodes;
}

int32_t AnimationController::GetLayerCount()
{
    ControllerGraphNode* node = FirstControllerNode();
    // The node is also asked whether it is valid before its count is read, which the neighbouring
    // queries leave out; a node that is not valid reports 0 layers.
    return node != nullptr && node->IsValid() ? int32_t(node->GetLayerCount()) : 0;
}

int32_t AnimationController::GetLayerIndex(const char* name)
{
    ControllerGraphNode* node = FirstControllerNode();
    return node != nullptr ? node->FindLayerIndexByName(name) : -1;
}

CoreString AnimationController::GetLayerName(int32_t layer)
{
    ControllerGraphNode* node = FirstControllerNode();
    return node != nullptr ? node->GetLayerName(layer) : CoreString();
}

float AnimationController::GetLayerWeight(int32_t layer)
{
    ControllerGraphNode* node = FirstControllerNode();
    // Without a node the result is the InvalidTime constant, so a caller has to rule that value
    // out before using the result as a weight.
    return node != nullptr ? node->GetLayerWeight(layer) : AnimationConstants::InvalidTime;
}

void AnimationController::SetLayerWeight(int32_t layer, float weight)
{
    if (const DynamicArray<ControllerGraphNode*>* nodes = ReadyControllerNodes())
        for (ControllerGraphNode* node : *nodes)
            node->SetLayerWeight(layer, weight);
}

bool AnimationController::IsInTransition(int32_t layer)
{
    ControllerGraphNode* node = FirstControllerNode();
    return node != nullptr && node->IsInTransition(layer);
}

bool AnimationController::GetStateInfo(int32_t layer, int32_t which, StateInfoBlock& out)
{
    ControllerGraphNode* node = FirstControllerNode();
    return node != nullptr && node->GetStateInfoByKind(layer, which, out);
}

bool AnimationController::GetTransitionInfo(int32_t layer, ControllerGraphNode::TransitionInfo& out)
{
    ControllerGraphNode* node = FirstControllerNode();
    return node != nullptr && node->GetTransitionInfo(layer, out);
}

int32_t AnimationController::GetClipInfoCount(int32_t layer, bool next)
{
    ControllerGraphNode* node = FirstControllerNode();
    // The node's flag has the opposite sense of next: next = true passes false. GetClipInfos turns
    // it round in the same way, so the count and the list speak of the same clips.
    return node != nullptr ? node->GetActiveClipCount(layer, !next) : 0;
}

bool AnimationController::GetClipInfos(int32_t layer, bool next, DynamicArray<ControllerGraphNode::ClipInfo>& out)
{
    ControllerGraphNode* node = FirstControllerNode();
    return node != nullptr && node->GetClipInfos(layer, !next, out);
}

bool AnimationController::HasState(int32_t layer, uint32_t id)
{
    ControllerGraphNode* node = FirstControllerNode();
    return node != nullptr && node->HasState(layer, id);
}

CoreString AnimationController::ResolveHash(uint32_t hash) const
{
    if (GetControllerAsset() == nullptr || graphNode == nullptr)
        return CoreString();
    return graphNode->GetNameFromHash(hash);
}

bool AnimationController::UsesClip(int32_t clipInstanceId) const
{
    ControllerAsset* asset = GetControllerAsset();
    // Id 0 stands for no clip and is refused here; otherwise it would match an entry of the
    // asset's list whose own id is 0.
    if (asset == nullptr || clipInstanceId == 0)
        return false;
    for (const ObjectRef& clip : asset->GetClips())
        if (clip.instanceId == clipInstanceId)
            return true;
    return false;
}

void AnimationController::CrossFadeFixed(int32_t layer, uint32_t stateId, float offsetSeconds, float duration,
                                         float transitionTime)
{
    // A cross-fade is dropped without an asset or graphNode even if the output has controller
    // nodes, a stricter test than the one SetLayerWeight makes.
    if (GetControllerAsset() == nullptr || graphNode == nullptr)
        return;
    if (const DynamicArray<ControllerGraphNode*>* nodes = ReadyControllerNodes())
        for (ControllerGraphNode* node : *nodes)
            node->CrossFadeFixed(layer, stateId, offsetSeconds, duration, transitionTime);
}

void AnimationController::CrossFadeNormalized(int32_t layer, uint32_t stateId, float normalizedOffset,
                                              float duration, float transitionTime)
{
    if (GetControllerAsset() == nullptr || graphNode == nullptr)
        return;
    if (const DynamicArray<ControllerGraphNode*>* nodes = ReadyControllerNodes())
        for (ControllerGraphNode* node : *nodes)
            node->CrossFade(layer, stateId, normalizedOffset, duration, transitionTime);
}

namespace {

// The behaviour queries collect the controller nodes afresh, without touching the kept list.
void CollectFreshNodes(const Handle& output, DynamicArray<AnimGraphNode*>& nodes)
{
    if (AnimGraphNode* root = output.IsValid() ? AsAnimationNode(output.Node()) : nullptr)
        root->CollectNodes(nodes);
}

}  // namespace

// Nodes are asked in the order they were collected, and the first one that finds a behaviour ends
// the search. The static_cast holds only as long as CollectNodes adds no other kind of node.
NativeObject* AnimationController::GetBehaviour(ScriptClassPtr klass)
{
    DynamicArray<AnimGraphNode*> nodes(LabelTempThread);
    CollectFreshNodes(output, nodes);
    // Only controller graph nodes add themselves.
    for (AnimGraphNode* node : nodes)
        if (NativeObject* found = static_cast<ControllerGraphNode*>(node)->FindBehaviour(klass))
            return found;
    return nullptr;
}

DynamicArray<int32_t> AnimationController::GetBehaviours(ScriptClassPtr klass)
{
    // One array is handed to every node in turn and stays empty without a valid output. It is
    // returned to the caller, so it does not share the temporary label of the node list.
    DynamicArray<int32_t> ids(Label68);
    DynamicArray<AnimGraphNode*> nodes(LabelTempThread);
    CollectFreshNodes(output, nodes);
    for (AnimGraphNode* node : nodes)
        static_cast<ControllerGraphNode*>(node)->GetBehaviours(klass, ids);
    return ids;
}
