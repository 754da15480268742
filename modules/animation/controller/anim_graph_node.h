#pragma once
// AnimGraphNode: the base of every animation node. It hangs in a playback graph like any
// node (kind 0) and adds the animation passes: binding to a controller's constant data,
// evaluation into an AnimOutput, event, clip and node collection, pose capture and release.
// Each default forwards to the reachable inputs: the node in a slot when it is an animation
// node, else the first animation node down input 0 of what the slot holds.
//
// Threads: evaluation touches only the records of its own tree, so trees of different graphs
// evaluate in parallel.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "modules/animation/controller/anim_output.h"
#include "modules/animation/controller/labelled_blob_allocator.h"
#include "modules/animation/playback/playback_node.h"

class AnimationClip;
class AnimationController;
struct ClipEventRequestList;

class AnimGraphNode : public PlaybackNode {
public:
    static constexpr int32_t AnimationKind = 0;

    AnimGraphNode();
    // Frees the script reference.
    ~AnimGraphNode() override;

    // The destruction path's teardown unbinds first.
    void Teardown() override { Unbind(); }

    // ---- Animation passes ----------------------------------------------------------------
    // Sets bound.
    virtual void Bind(const EvaluationConstant& constant);
    // Clears bound, then the playback node's teardown (the script side).
    virtual void Unbind();
    // Every reachable input into the same output, in input order.
    virtual void Evaluate(const EvaluationConstant& constant, const EvaluationInput& input, AnimEvaluationTarget& target);
    virtual void CollectClips(DynamicArray<AnimationClip*>& clips);
    // Clears the changed flag and forwards.
    virtual void CapturePose(const EvaluationConstant& constant, AnimOutput* output);
    // Forwards with weight w x the input's weight.
    virtual void CollectEvents(float w, ClipEventRequestList& requests);
    virtual void CollectNodes(DynamicArray<AnimGraphNode*>& nodes);
    virtual void ClearState();
    virtual void ResetBinding();
    // Own changed flag or any reachable input's.
    virtual bool IsChanged() const;
    // Whether a node below overrides root motion; none of the plain nodes does by itself.
    virtual bool AnyInputFlagA() const;
    // Whether the controller has state-machine behaviours: the controller nodes below make
    // their behaviour instances for the owner (once) and answer; others ask every reachable
    // input.
    virtual bool SetupBehaviours(AnimationController& owner);
    virtual AnimationClip* GetClip() const { return nullptr; }
    virtual void SetEventCode(int32_t) {}

    // ---- Tree operations -----------------------------------------------------------------
    // The animation node input slot leads to, or null.
    AnimGraphNode* FindInputWrapper(int32_t slot) const;
    static bool ConnectInput(AnimGraphNode* source, AnimGraphNode* target, int32_t sourcePort, int32_t targetSlot);
    static void DisconnectInput(AnimGraphNode* node, int32_t slot);
    // Sets the changed flag; answers whether the slot was set.
    static bool AddInput(AnimGraphNode* node, AnimGraphNode* source, int32_t slot);
    // Bind on the node, then on each reachable input (pre-order).
    static void BindTree(AnimGraphNode* node, const EvaluationConstant& constant);
    // Each reachable input first, then the node's unbind (post-order).
    static void ReleaseTreeRecursive(AnimGraphNode* node);

    // Clears the output's mask and writes the defaults; with root motion or humanoid stores
    // the frame's delta time in the motion record and, unless the frame keeps displacements,
    // turns its two motion vectors into velocities (zero for a zero time step).
    static void EvaluateDefaultOutput(const EvaluationConstant& constant, const EvaluationFrameState& frame,
                                      AnimOutput& output);

    bool IsBound() const { return bound != 0; }
    bool HasChanged() const { return changed != 0; }

    // ---- Script reference ----------------------------------------------------------------
    // A script's node holds the script object of the asset it plays (the clip or controller
    // asset wrapper) with a handle of its own, so that the asset's wrapper, and through it the
    // asset, stays reachable while the node lives even after the script drops its variable.
    // A second call replaces the reference; null drops it.
    void SetScriptReference(ScriptObjectPtr object);
    // The referenced script object, or null.
    ScriptObjectPtr GetScriptReference() const;

protected:
    // Per-node buffers (Label25).
    LabelledBlobAllocator allocator{MemoryLabel::Label25};
    uint8_t changed = 0;
    uint8_t bound = 0;

private:
    void ReleaseScriptReference();

    ScriptGCHandle scriptReference = InvalidScriptGCHandle;
};

// The node as an animation node, or null for none and for a node of another kind.
inline AnimGraphNode* AsAnimationNode(PlaybackNode* node)
{
    return node != nullptr && node->GetKind() == AnimGraphNode::AnimationKind ? static_cast<AnimGraphNode*>(node)
                                                                               : nullptr;
}
