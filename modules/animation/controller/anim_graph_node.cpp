/*
 * Walks a tree of animation nodes embedded in a playback graph and carries each pass from a node
 * to the animation nodes below it. The forwarding passes share one pattern: loop over the input
 * slots, let FindInputWrapper skip nodes of other kinds, and call the same virtual method on what
 * it finds, so an override takes over at its own node. Each node keeps its own changed and bound
 * flags and one script handle. The recursion keeps no record of visited nodes: it needs a graph
 * without cycles, and a node reachable through two slots is visited twice.
 */
#include "modules/animation/controller/anim_graph_node.h"

#include "platform/script_runtime/script_runtime_api.h"
#include "scripting/script_api.h"

AnimGraphNode::AnimGraphNode() : PlaybackNode(AnimationKind) {}

AnimGraphNode::~AnimGraphNode() { ReleaseScriptReference(); }

void AnimGraphNode::SetScriptReference(ScriptObjectPtr object)
{
    // The old handle goes first: overwriting it would leave it allocated with nothing left to free
    // it.
    ReleaseScriptReference();
    scriptReference = ScriptGCHandles::NewPinned(object);
}

ScriptObjectPtr AnimGraphNode::GetScriptReference() const { return ScriptGCHandles::Target(scriptReference); }

// A node that outlives the script runtime (destroyed at shutdown after the runtime went) has
// nothing left to free its handle in.
void AnimGraphNode::ReleaseScriptReference()
{
    if (scriptReference != InvalidScriptGCHandle && ScriptRuntimeApiInstalled())
        ScriptGCHandles::Free(scriptReference);
    // Reset whether or not the handle was freed, so that a later call finds none and cannot free
    // the same one twice.
    scriptReference = InvalidScriptGCHandle;
}

// Only input 0 of a skipped node is followed: if the slot holds a node of another kind with
// animation nodes at its inputs 0 and 1, the one at 1 is not reached. A skipped node without
// inputs ends the walk with null.
AnimGraphNode* AnimGraphNode::FindInputWrapper(int32_t slot) const
{
    if (slot < 0 || slot >= GetInputCount())
        return nullptr;
    PlaybackNode* node = GetInput(slot);
    // Through nodes of other kinds by their first input, until an animation node.
    while (IsPresentNode(node) && node->GetKind() != AnimationKind)
        node = node->GetInputCount() > 0 ? node->GetInput(0) : nullptr;
    // The loop stops on a present node only when its kind is AnimationKind, which is what this
    // unchecked cast relies on; a class that reports that kind must therefore derive from
    // AnimGraphNode.
    return IsPresentNode(node) ? static_cast<AnimGraphNode*>(node) : nullptr;
}

void AnimGraphNode::Bind(const EvaluationConstant&) { bound = 1; }

void AnimGraphNode::Unbind()
{
    bound = 0;
    // The qualified call matters: Teardown is overridden to call Unbind, so a virtual call here
    // would recurse without end.
    PlaybackNode::Teardown();
}

void AnimGraphNode::Evaluate(const EvaluationConstant& constant, const EvaluationInput& input,
                             AnimEvaluationTarget& target)
{
    for (int32_t slot = 0; slot < GetInputCount(); ++slot) {
        if (AnimGraphNode* child = FindInputWrapper(slot))
            child->Evaluate(constant, input, target);
    }
}

void AnimGraphNode::CollectClips(DynamicArray<AnimationClip*>& clips)
{
    for (int32_t slot = 0; slot < GetInputCount(); ++slot) {
        if (AnimGraphNode* child = FindInputWrapper(slot))
            child->CollectClips(clips);
    }
}

void AnimGraphNode::CapturePose(const EvaluationConstant& constant, AnimOutput* output)
{
    // Capturing consumes the flag that IsChanged answers from, so a caller interested in changes
    // has to ask before this pass.
    changed = 0;
    for (int32_t slot = 0; slot < GetInputCount(); ++slot) {
        if (AnimGraphNode* child = FindInputWrapper(slot))
            child->CapturePose(constant, output);
    }
}

// Weights multiply on the way down: w 0.5 at a slot weighing 0.4 hands the child 0.2. Only this
// node's slot weight enters; weights inside the nodes that FindInputWrapper skips do not.
void AnimGraphNode::CollectEvents(float w, ClipEventRequestList& requests)
{
    for (int32_t slot = 0; slot < GetInputCount(); ++slot) {
        if (AnimGraphNode* child = FindInputWrapper(slot))
            child->CollectEvents(w * GetInputWeight(slot), requests);
    }
}

void AnimGraphNode::CollectNodes(DynamicArray<AnimGraphNode*>& nodes)
{
    for (int32_t slot = 0; slot < GetInputCount(); ++slot) {
        if (AnimGraphNode* child = FindInputWrapper(slot))
            child->CollectNodes(nodes);
    }
}

void AnimGraphNode::ClearState()
{
    for (int32_t slot = 0; slot < GetInputCount(); ++slot) {
        if (AnimGraphNode* child = FindInputWrapper(slot))
            child->ClearState();
    }
}

void AnimGraphNode::ResetBinding()
{
    for (int32_t slot = 0; slot < GetInputCount(); ++slot) {
        if (AnimGraphNode* child = FindInputWrapper(slot))
            child->ResetBinding();
    }
}

bool AnimGraphNode::IsChanged() const
{
    bool any = changed != 0;
    for (int32_t slot = 0; slot < GetInputCount(); ++slot) {
        if (AnimGraphNode* child = FindInputWrapper(slot))
            any = child->IsChanged() || any;
    }
    return any;
}

bool AnimGraphNode::AnyInputFlagA() const
{
    bool any = false;
    for (int32_t slot = 0; slot < GetInputCount(); ++slot) {
        if (AnimGraphNode* child = FindInputWrapper(slot))
            any = child->AnyInputFlagA() || any;
    }
    return any;
}

bool AnimGraphNode::SetupBehaviours(AnimationController& owner)
{
    bool any = false;
    for (int32_t slot = 0; slot < GetInputCount(); ++slot) {
        // The child is called before the earlier answers are consulted; with the operands swapped,
        // the first true would skip the later inputs and leave their behaviours without setup.
        if (AnimGraphNode* child = FindInputWrapper(slot))
            any = child->SetupBehaviours(owner) || any;
    }
    return any;
}

bool AnimGraphNode::ConnectInput(AnimGraphNode* source, AnimGraphNode* target, int32_t sourcePort, int32_t targetSlot)
{
    const bool connected = PlaybackNode::Connect(source, target, sourcePort, targetSlot);
    if (source != nullptr)
        source->changed = 0;
    if (target != nullptr)
        target->changed = 0;
    return connected;
}

void AnimGraphNode::DisconnectInput(AnimGraphNode* node, int32_t slot)
{
    PlaybackNode::Disconnect(node, slot);
    node->changed = 0;
}

// Unlike connecting and disconnecting, which clear the flag, adding raises it, and does so before
// the slot is tried, so the flag is up even when the answer is false.
bool AnimGraphNode::AddInput(AnimGraphNode* node, AnimGraphNode* source, int32_t slot)
{
    node->changed = 1;
    return node->AddInputSlot(source, slot);
}

void AnimGraphNode::BindTree(AnimGraphNode* node, const EvaluationConstant& constant)
{
    node->Bind(constant);
    for (int32_t slot = 0; slot < node->GetInputCount(); ++slot) {
        if (AnimGraphNode* child = node->FindInputWrapper(slot))
            BindTree(child, constant);
    }
}

void AnimGraphNode::ReleaseTreeRecursive(AnimGraphNode* node)
{
    for (int32_t slot = 0; slot < node->GetInputCount(); ++slot) {
        if (AnimGraphNode* child = node->FindInputWrapper(slot))
            ReleaseTreeRecursive(child);
    }
    // Last, because the loop reaches the children through this node's inputs, which have to stand
    // until the children are released.
    node->Unbind();
}

void AnimGraphNode::EvaluateDefaultOutput(const EvaluationConstant& constant, const EvaluationFrameState& frame,
                                          AnimOutput& output)
{
    // The defaults copied next fill the values without setting mask flags, so they do not count as
    // written.
    ValueSets::Clear(*output.mask);
    if (constant.defaultValues != nullptr)
        ValueSets::CopyFrom(*constant.defaultValues, *output.values);
    if (!constant.HasMotion() || output.motion == nullptr)
        return;
    RootMotionRecord& motion = *output.motion;
    motion.timeStep = frame.deltaTime;
    if (frame.NoVelocity())
        return;
    // The displacement is divided in place, so the record needs fresh displacements before this
    // runs on it again. A displacement of 0.1 with a deltaTime of 0.05 becomes a velocity of 2.
    motion.linearVelocity = DivideByTimeStep(motion.linearVelocity, frame.deltaTime);
    motion.angularVelocity = DivideByTimeStep(motion.angularVelocity, frame.deltaTime);
}
