#pragma once
// The steps that turn a character's evaluated humanoid animation into a pose of its rig: the
// goal solve, the humanoid skeleton placed into the rig pose, the limit on how fast the two
// limb goals may move, and the frame's root motion with its pivot between those goals.
//
// The steps work on the records they are given and allocate nothing. The solver's own
// operations (inverse kinematics, goal hints, pose to skeleton, twist distribution) are
// reached through HumanoidSolverSlots; with a slot empty its pass is skipped. Every step but
// AccumulateRootMotion leaves its outputs untouched for a rig without a humanoid of at least
// one node.
//
// Touched only by the thread that evaluates the character.

#include <cstdint>

#include "modules/animation/runtime/goal_limit_state.h"
#include "modules/animation/runtime/rig_workspaces.h"
#include "modules/animation/runtime/root_motion_record.h"

// What these steps read of the controller's per-evaluation input.
struct RigEvaluationSettings {
    float timeStep = 0.0f;
    // Hold goals 0 and 1 back from moving faster than the body and their animation allow.
    uint8_t limitGoalMotion = 0;
    // Run the goal-motion pass at all.
    uint8_t goalPass = 0;
    // The frame's root motion, whose goal speeds widen the limits; null: no goal speed.
    const RootMotionRecord* motion = nullptr;
};

// The root output of an evaluation: a leading four-lane vector, then the root transform.
struct RootOutputRecord {
    BlobFields::Float4Slot leading;
    TrsTransform transform;
};

namespace RigEvaluationConstants {
// Below it a real part of a rotation is replaced by it when turned into a tangent.
inline constexpr float TangentEpsilon = 1.0e-5f;
// Allowed speeds not above it are 0; above the boost thresholds they are widened by
// SpeedBoostFactor, so a limit never holds back the motion the body itself makes.
inline constexpr float SpeedThreshold = 1.0e-5f;
inline constexpr float LinearBoostThreshold = 1.0f;
inline constexpr float AngularBoostThreshold = 1.0f;
inline constexpr float SpeedBoostFactor = 1.2f;
// A lane of a goal's scale times the delta's scale below it collapses the goal's offset.
inline constexpr float ScaleCollapseThreshold = 1.0e-5f;
// The pivot weight: the weight of still goals, the neutral weight the blend starts from, and
// the share above which a goal takes the whole pivot.
inline constexpr float DefaultPivotWeight = 0.5f;
inline constexpr float NeutralPivotWeight = 0.5f;
inline constexpr float FullPivotShare = 1.0f;
}  // namespace RigEvaluationConstants

namespace RigEvaluation {

// Hints and the inverse-kinematics pass when asked for or when any goal is weighted; node 0 of
// the local pose takes the target pose's root; goals 0 and 1 are kept in the state; the goal
// weights and the look-at weights of the target pose are cleared.
void SolveGoals(const RigDefinition& rig, RigScratch& scratch, GoalLimitState& state, HumanSkeletonPoses& poses,
                bool computeHints);
// The local pose with its twists distributed, placed into the scratch's rig pose at the
// state's body transform.
void HumanSkeletonToRig(const RigDefinition& rig, RigScratch& scratch, const GoalLimitState& state,
                        HumanSkeletonPoses& poses);
// output = the rig's default pose with the humanoid pose placed at root; humanPose's first
// two nodes are re-expressed on the way. A humanoid node whose rig node is -1 is skipped.
void PlaceHumanSkeletonInRig(const RigDefinition& rig, const TrsTransform& root, SkeletonPose& humanPose,
                             SkeletonPose& output);
// The target pose rebuilt from the source pose (sourceFromTarget: from itself) and the humanoid
// skeleton's poses written at the body transform; then, with the goal pass, the motion limit
// of goals 0 and 1.
void HumanoidPoseToSkeleton(const RigDefinition& rig, const RigEvaluationSettings& settings, RigScratch& scratch,
                            GoalLimitState& state, HumanSkeletonPoses& poses, bool sourceFromTarget);
// Goal 0 or 1 of the target pose held to the speeds the body and the animation allow (unless
// reset or not asked), its weights set to one and the rig's side offset applied.
void LimitGoalMotion(int32_t goal, const RigDefinition& rig, const RigEvaluationSettings& settings,
                     GoalLimitState& state, const HumanSkeletonPoses& poses, RigScratch& scratch);
// The frame's delta corrected toward the pivot between the goals (written back as the linear
// velocity), the pivot and its weight moved on, and the root output placed from the body
// transform. pivotFactor: the controller's share of the correction.
void ApplyRootMotionWithPivot(const RigDefinition& rig, float pivotFactor, GoalLimitState& state,
                              RootOutputRecord& rootOutput, RootMotionRecord& motion, const HumanoidPose& targetPose);
// transform composed with the frame's delta (its position scaled by the humanoid's scale).
void AccumulateRootMotion(const RigDefinition& rig, const RootMotionRecord& motion, TrsTransform& transform);

}  // namespace RigEvaluation
