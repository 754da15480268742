#pragma once
// PoseSnapshotNode: captures the pose it is handed during the capture pass when asked to, and
// replays it on every evaluation. The cache is made at the first bind and freed on unbind.

#include "modules/animation/controller/anim_graph_node.h"

class PoseSnapshotNode : public AnimGraphNode {
public:
    PoseSnapshotNode() { SetRestrictions(0); }
    ~PoseSnapshotNode() override;

    void Bind(const EvaluationConstant& constant) override;
    void Unbind() override;
    void CapturePose(const EvaluationConstant& constant, AnimOutput* output) override;
    void Evaluate(const EvaluationConstant& constant, const EvaluationInput& input, AnimEvaluationTarget& target) override;

    // The next capture pass copies the pose it is given.
    void RequestCapture() { captureRequest = 1; }
    void SetPropagatedFlags(uint8_t flags) { propagatedFlags = flags; }

private:
    AnimOutput* cache = nullptr;
    uint8_t captureRequest = 0;
    uint8_t propagatedFlags = 0;
};
