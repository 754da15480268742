/*
 * A capture pass fills the cache and later evaluations copy it out, so a snapshot can be replayed
 * long after its source pose has changed.
 */
#include "modules/animation/controller/pose_snapshot_node.h"

PoseSnapshotNode::~PoseSnapshotNode() { AnimOutput::Release(cache, allocator); }

void PoseSnapshotNode::Bind(const EvaluationConstant& constant)
{
    if (cache == nullptr)
        cache = AnimOutput::Create(constant, allocator);
    AnimGraphNode::Bind(constant);
}

void PoseSnapshotNode::Unbind()
{
    AnimOutput::Release(cache, allocator);
    // Bind creates a cache only when the pointer is null, and the destructor releases it again.
    cache = nullptr;
    AnimGraphNode::Unbind();
}

void PoseSnapshotNode::CapturePose(const EvaluationConstant& constant, AnimOutput* output)
{
    if (captureRequest != 0 && cache != nullptr && output != nullptr) {
        AnimOutput::Copy(*output, *cache, constant.rootMotion != 0, constant.humanoid != 0, nullptr);
        // Cleared only after a copy, so a request made while unbound waits for a later pass.
        captureRequest = 0;
    }
    AnimGraphNode::CapturePose(constant, output);
}

void PoseSnapshotNode::Evaluate(const EvaluationConstant& constant, const EvaluationInput&, AnimEvaluationTarget& target)
{
    if (cache == nullptr) {
        AnimOutput::Clear(constant, *target.output);
        return;
    }
    AnimOutput::Copy(*cache, *target.output, constant.rootMotion != 0, constant.humanoid != 0, nullptr);
    if (constant.humanoid != 0)
        target.flags |= propagatedFlags;
}
