#pragma once
// The node of a handle a script passes, of the kind a binding works on. The handle is tested
// first (a stale or version-0 handle raises the invalid-operation exception, a handle without
// node the null-reference one); a node of another kind raises the invalid-argument exception.
// Nothing of the node is read before both tests pass.
//
// Main thread (the script thread).

#include "modules/animation/controller/anim_graph_node.h"
#include "modules/animation/playback/handle.h"
#include "scripting/script_exception.h"

template <class Node>
Node& AnimationNodeOfHandle(const Handle* handle, const char* kindName)
{
    handle->CheckForScript();
    PlaybackNode* node = handle->record->owner;
    if (node == nullptr)
        ScriptException::ThrowNullReference("The playback handle has no node");
    Node* typed = dynamic_cast<Node*>(AsAnimationNode(node));
    if (typed == nullptr)
        ScriptException::ThrowC("The playback handle is not a %s node", kindName);
    return *typed;
}
