#pragma once
// MotionOffsetNode: evaluates its inputs, then moves the motion record's second transform by
// a fixed offset: turned by the rotation offset, then shifted by the position offset.

#include "modules/animation/controller/anim_graph_node.h"

class MotionOffsetNode : public AnimGraphNode {
public:
    // Below this squared length the rotation offset reads as the identity.
    static constexpr float MinimumRotationLengthSquared = 1.0e-12f;

    MotionOffsetNode() { SetRestrictions(0); }

    void Evaluate(const EvaluationConstant& constant, const EvaluationInput& input, AnimEvaluationTarget& target) override;

    void SetPosition(float x, float y, float z) { position = {x, y, z, 0.0f}; }
    void SetRotation(float x, float y, float z, float w) { rotation = {x, y, z, w}; }
    BlobFields::Float3Slot GetPosition() const { return position; }
    // Normalised, or the identity when too short.
    BlobFields::Float4Slot GetRotation() const;

private:
    BlobFields::Float3Slot position{0.0f, 0.0f, 0.0f, 0.0f};
    BlobFields::Float4Slot rotation{0.0f, 0.0f, 0.0f, 1.0f};
};
