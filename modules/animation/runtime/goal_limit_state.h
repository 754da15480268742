#pragma once
// GoalLimitState: what the goal-motion limit keeps from frame to frame (the body's and the
// first two goals' transforms, the pivot and its weight, the reset flag). A blob record: its
// field list gives its flat image (measured 166 bytes, record alignment 16).
//
// Touched only by the thread that evaluates the controller.

#include <cstdint>

#include "modules/animation/runtime/humanoid_pose.h"
#include "serialize/blob/blob_fields.h"

namespace GoalLimitField {
inline constexpr const char* BodyTransform = "bodyTransform";
inline constexpr const char* Goal0Transform = "goal0Transform";
inline constexpr const char* Goal1Transform = "goal1Transform";
inline constexpr const char* Pivot = "pivot";
inline constexpr const char* PivotWeight = "pivotWeight";
inline constexpr const char* Reset = "reset";
inline constexpr const char* SecondFlag = "secondFlag";
}  // namespace GoalLimitField

struct GoalLimitState {
    TrsTransform bodyTransform;
    TrsTransform goal0Transform;
    TrsTransform goal1Transform;
    BlobFields::Float3Slot pivot;
    float pivotWeight = 0.0f;
    uint8_t reset = 0;
    uint8_t secondFlag = 0;

    static constexpr const char* TypeName = "GoalLimitState";
    static constexpr uint32_t MinimumStreamSize = 3 * 40 + 12 + 4 + 2;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Record(GoalLimitField::BodyTransform, bodyTransform);
        visitor.Record(GoalLimitField::Goal0Transform, goal0Transform);
        visitor.Record(GoalLimitField::Goal1Transform, goal1Transform);
        visitor.Record(GoalLimitField::Pivot, pivot);
        visitor.Float(GoalLimitField::PivotWeight, pivotWeight);
        visitor.Bool(GoalLimitField::Reset, reset);
        visitor.Bool(GoalLimitField::SecondFlag, secondFlag);
        visitor.Align();
    }
};
