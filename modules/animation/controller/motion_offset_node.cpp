/*
 * Evaluates the inputs as the base node does, then applies a fixed turn and shift to the resulting
 * motion record, if there is one.
 */
#include "modules/animation/controller/motion_offset_node.h"

#include "modules/animation/runtime/rotation_lanes.h"

using namespace RotationLanes;

BlobFields::Float4Slot MotionOffsetNode::GetRotation() const
{
    const __m128 q = Load(rotation);
    if (!(_mm_cvtss_f32(QuaternionLanes::Dot(q, q)) > MinimumRotationLengthSquared))
        return BlobFields::Float4Slot{0.0f, 0.0f, 0.0f, 1.0f};
    return Store(Normalise(q));
}

void MotionOffsetNode::Evaluate(const EvaluationConstant& constant, const EvaluationInput& input,
                                AnimEvaluationTarget& target)
{
    AnimGraphNode::Evaluate(constant, input, target);
    RootMotionRecord* motion = target.output->motion;
    if (motion == nullptr)
        return;
    const __m128 turn = Load(rotation);
    TrsTransform& moved = motion->transformB;
    // Turning comes first: (1,0,0) turned 180 degrees about y and shifted by (0,0,2) gives
    // (-1,0,2), not (-1,0,-2).
    _mm_store_ps(&moved.position.x, _mm_add_ps(Rotate(turn, Load(moved.position)), ClearW(Load(position))));
    _mm_store_ps(&moved.rotation.x, Multiply(turn, Load(moved.rotation)));
}
