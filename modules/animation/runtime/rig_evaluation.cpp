/*
 * Evaluates one humanoid rig step: turns a humanoid pose into a human skeleton, limits and solves
 * limb goals, writes the result into the rig's pose and applies root motion. The stages share a
 * scratch area, the human skeleton poses and a limit state that carries body, goal and pivot
 * values from one call to the next. Goal weights act as requests: the limiting stage raises them
 * and the solving stage consumes and clears them. Solver work goes through a table of function
 * slots, and an empty slot skips its step.
 */
#include "modules/animation/runtime/rig_evaluation.h"

#include <algorithm>
#include <cmath>

#include "modules/animation/runtime/animation_constants.h"
#include "modules/animation/runtime/humanoid_solver_slots.h"
#include "modules/animation/runtime/rotation_lanes.h"

using namespace RotationLanes;
using namespace RigEvaluationConstants;
using BlobFields::Float3Slot;
using BlobFields::Float4Slot;

namespace {

// These two goals are the ones with a stored previous transform in the limit state, so motion
// limiting and the pivot apply to them alone.
constexpr int32_t FirstLimbGoal = 0;
constexpr int32_t SecondLimbGoal = 1;
constexpr int32_t HumanRootNode = 0;
constexpr int32_t HumanFirstNode = 1;

// X(p) = X.position + rotate(X.rotation, X.scale p).
__m128 Apply(const Transform& x, __m128 p) { return _mm_add_ps(x.position, Rotate(x.rotation, _mm_mul_ps(x.scale, p))); }

// q.xyz / q.w, the real part kept away from zero.
__m128 TangentOf(__m128 q)
{
    // Dividing by w makes q and -q give the same tangent outside the clamp. Inside it, w keeps its
    // sign but gets the size TangentEpsilon, so a half turn with w 0 gives a large finite value
    // instead of a division by zero.
    float w = _mm_cvtss_f32(Splat<3>(q));
    if (std::fabs(w) < TangentEpsilon)
        w = w < 0.0f ? -TangentEpsilon : TangentEpsilon;
    return ClearW(_mm_mul_ps(q, _mm_set1_ps(1.0f / w)));
}

// A rotation back from angles: the tangent of their halves with lane w 1, normalised.
__m128 RotationFromAngles(__m128 angles)
{
    return Normalise(WithW(HalfAngleTangent(angles), _mm_set1_ps(1.0f)));
}

// An allowed speed: 0 when not above the threshold, widened above the boost threshold.
float AllowedSpeed(float speed, float boostThreshold)
{
    // Both comparisons leave the boundary on the lower side: a speed equal to SpeedThreshold gives
    // 0, and one equal to boostThreshold is not widened. A result of 0 holds the goal where it
    // was.
    if (speed <= SpeedThreshold)
        return 0.0f;
    return speed > boostThreshold ? speed * SpeedBoostFactor : speed;
}

// The goal weights, hint weights and look-at weights the solve consumed.
void ClearGoalWeights(HumanoidPose& pose)
{
    for (HumanoidGoal& goal : pose.goals) {
        goal.positionWeight = 0.0f;
        goal.rotationWeight = 0.0f;
        goal.hintWeight = 0.0f;
    }
    pose.lookAtWeights = Float4Slot{0.0f, 0.0f, 0.0f, 0.0f};
}

bool GoalsNeedSolving(const HumanoidPose& pose)
{
    // One positive weight anywhere is enough. After ClearGoalWeights this answers false until some
    // weight is raised again.
    const Float4Slot& look = pose.lookAtWeights;
    if (look.x > 0.0f || look.y > 0.0f || look.z > 0.0f || look.w > 0.0f)
        return true;
    return std::any_of(std::begin(pose.goals), std::end(pose.goals), [](const HumanoidGoal& goal) {
        return goal.positionWeight > 0.0f || goal.rotationWeight > 0.0f || goal.hintWeight > 0.0f;
    });
}

bool HasHumanPoses(const HumanSkeletonPoses& poses)
{
    return poses.localPose != nullptr && poses.globalPose != nullptr && poses.workPose != nullptr;
}

// Lanes x, y, z of a position times the humanoid's scale (lane w is no position).
__m128 HumanScaled(const RigDefinition& rig, __m128 position)
{
    // The early return also keeps rig.human from being read on a rig that has none.
    if (!rig.IsHumanoid())
        return position;
    return ClearW(_mm_mul_ps(position, _mm_set1_ps(rig.human->scale)));
}

}  // namespace

namespace RigEvaluation {

// Runs the requested hint and IK passes on the local pose, then records the goal targets and drops
// the weights. The recording and clearing happen even when neither pass ran, so a request never
// survives into a later call.
void SolveGoals(const RigDefinition& rig, RigScratch& scratch, GoalLimitState& state, HumanSkeletonPoses& poses,
                bool computeHints)
{
    if (!rig.IsHumanoid() || scratch.targetPose == nullptr || !HasHumanPoses(poses))
        return;
    const HumanoidDescription& description = *rig.human;
    const Skeleton& skeleton = *description.skeleton;
    HumanoidPose& pose = *scratch.targetPose;
    const bool solve = GoalsNeedSolving(pose);
    // The root has to be in the local pose before the global pose is derived from it, or hints and
    // IK would work from a stale root.
    if (poses.localPose->Count() != 0)
        (*poses.localPose)[HumanRootNode] = pose.root;
    if (computeHints || solve) {
        SkeletonPose::LocalToGlobal(skeleton, *poses.localPose, *poses.globalPose);
        const HumanoidSolverSlots& solver = GetHumanoidSolverSlots();
        // Hints come before IK because the solver receives the same pose and can then see the new
        // hint positions.
        if (computeHints && solver.goalHint != nullptr)
            for (int32_t goal = 0; goal < HumanTables::GoalCount; ++goal)
                pose.goals[goal].hintPosition = solver.goalHint(description, *poses.globalPose, goal);
        if (solve && solver.ikSolve != nullptr)
            solver.ikSolve(description, pose, *poses.localPose, *poses.globalPose, *poses.workPose);
    }
    // These become the previous transforms from which LimitGoalMotion measures the next
    // displacement and turn.
    state.goal0Transform = pose.goals[FirstLimbGoal].target;
    state.goal1Transform = pose.goals[SecondLimbGoal].target;
    ClearGoalWeights(pose);
}

void HumanSkeletonToRig(const RigDefinition& rig, RigScratch& scratch, const GoalLimitState& state,
                        HumanSkeletonPoses& poses)
{
    if (!rig.IsHumanoid() || scratch.rigPose == nullptr || !HasHumanPoses(poses))
        return;
    // From here globalPose is a working copy that holds local transforms, not global ones. Twist
    // distribution and placement change this copy, so localPose stays as the solve left it.
    SkeletonPose::Copy(*poses.localPose, *poses.globalPose);
    const HumanoidSolverSlots& solver = GetHumanoidSolverSlots();
    if (solver.distributeTwists != nullptr)
        solver.distributeTwists(*rig.human, *poses.globalPose, *poses.workPose);
    PlaceHumanSkeletonInRig(rig, state.bodyTransform, *poses.globalPose, *scratch.rigPose);
}

// Writes the human pose into the rig pose through humanToRig, on top of the default pose if there
// is one, so rig nodes outside the map keep their defaults. Both poses are modified: humanPose is
// converted in place along the way.
void PlaceHumanSkeletonInRig(const RigDefinition& rig, const TrsTransform& root, SkeletonPose& humanPose,
                             SkeletonPose& output)
{
    if (!rig.IsHumanoid() || rig.skeleton.IsNull() || rig.humanToRig.Size() == 0)
        return;
    if (!rig.defaultPose.IsNull())
        SkeletonPose::Copy(*rig.defaultPose, output);
    const Skeleton& skeleton = *rig.skeleton;
    const Skeleton& humanSkeleton = *rig.human->skeleton;
    const int32_t k = rig.humanToRig[HumanRootNode];
    // The sign is tested before the cast, since -1 marks a human root with no rig node. The index
    // must also fit both the output pose and the skeleton.
    const bool placed = k >= 0 && uint32_t(k) < output.Count() && uint32_t(k) < skeleton.NodeCount();
    const bool hasFirst = humanSkeleton.NodeCount() > uint32_t(HumanFirstNode) &&
                          humanPose.Count() > uint32_t(HumanFirstNode);
    if (placed) {
        // The conversions are in place, so their order matters. Node 1 goes global under the old
        // human root, the root is replaced by the rig node's global transform, and node 1 is then
        // made local again under that new root. This keeps node 1 in place although its parent
        // changed.
        output[uint32_t(k)] = root;
        if (hasFirst)
            SkeletonPose::NodeLocalToGlobal(humanSkeleton, humanPose, humanPose, HumanFirstNode, HumanFirstNode);
        SkeletonPose::NodeLocalToGlobal(skeleton, output, output, k, 0);
        humanPose[HumanRootNode] = output[uint32_t(k)];
        SkeletonPose::NodeGlobalToLocal(skeleton, output, output, k, 0);
        if (hasFirst)
            SkeletonPose::NodeGlobalToLocal(humanSkeleton, humanPose, humanPose, HumanFirstNode, HumanFirstNode);
        // The human root held a global value for the conversion above. It is set to the local one
        // now, because the scatter below copies it to rig node k.
        humanPose[HumanRootNode] = output[uint32_t(k)];
    }
    // The smaller count keeps the scatter inside both the map and the human pose.
    SkeletonPose::ScatterByIndex(humanPose, output, std::min(rig.humanToRig.Size(), humanPose.Count()),
                                 rig.humanToRig.Data());
}

// Converts the target pose to a human skeleton through the solver slot and, if the goal pass is
// on, prepares the two limb goals for SolveGoals.
void HumanoidPoseToSkeleton(const RigDefinition& rig, const RigEvaluationSettings& settings, RigScratch& scratch,
                            GoalLimitState& state, HumanSkeletonPoses& poses, bool sourceFromTarget)
{
    if (!rig.IsHumanoid() || scratch.sourcePose == nullptr || scratch.targetPose == nullptr || !HasHumanPoses(poses))
        return;
    const TrsTransform root = state.bodyTransform;
    HumanoidPose reference;
    HumanoidPose::Init(reference);
    const HumanoidPose* referencePose = nullptr;
    if (sourceFromTarget) {
        *scratch.sourcePose = *scratch.targetPose;
    } else {
        // The reference is a copy because the solver is also handed targetPose as a separate
        // argument, so writes to that pose cannot alter the reference.
        reference = *scratch.targetPose;
        referencePose = &reference;
    }
    const HumanoidSolverSlots& solver = GetHumanoidSolverSlots();
    if (solver.poseToSkeleton != nullptr)
        solver.poseToSkeleton(*rig.human, *scratch.sourcePose, referencePose, root, *scratch.targetPose,
                              *poses.localPose, *poses.globalPose);
    // Clearing has to precede the limiting, which raises the position and rotation weights of
    // goals 0 and 1 again. In the other order those requests would be lost.
    ClearGoalWeights(*scratch.targetPose);
    if (settings.goalPass != 0) {
        LimitGoalMotion(FirstLimbGoal, rig, settings, state, poses, scratch);
        LimitGoalMotion(SecondLimbGoal, rig, settings, state, poses, scratch);
    }
}

// Keeps a limb goal from moving faster than the body's own motion plus the motion's recorded
// limits, then shifts it sideways. The weights and the shift apply even when limiting is off or
// the state was reset.
void LimitGoalMotion(int32_t goal, const RigDefinition& rig, const RigEvaluationSettings& settings,
                     GoalLimitState& state, const HumanSkeletonPoses& poses, RigScratch& scratch)
{
    if (!rig.IsHumanoid() || scratch.targetPose == nullptr || (goal != FirstLimbGoal && goal != SecondLimbGoal))
        return;
    HumanoidGoal& target = scratch.targetPose->goals[goal];
    const float dt = settings.timeStep;
    const Transform body = Load(state.bodyTransform);
    const Transform current = Load(poses.rootTransform);

    target.positionWeight = AnimationConstants::kUnitWeight;
    target.rotationWeight = AnimationConstants::kUnitWeight;

    // A step without length moves nothing, so there is no speed to limit.
    if (settings.limitGoalMotion != 0 && state.reset == 0 && dt > 0.0f) {
        const __m128 bodyConjugate = Conjugate(body.rotation);
        // Body speed is the distance from the stored body transform to the current root, divided
        // by the step. The rotation into body space does not change that length.
        const float bodySpeed = Length3(Rotate(bodyConjugate, _mm_sub_ps(current.position, body.position))) / dt;
        const __m128 relative = Multiply(bodyConjugate, current.rotation);
        const float bodyTurn = Length3(AngleFromHalfTangent(TangentOf(relative))) / dt;
        float ownLinear = 0.0f;
        float ownAngular = 0.0f;
        // Without a motion record the allowance comes from the body's movement alone.
        if (settings.motion != nullptr) {
            ownLinear = goal == FirstLimbGoal ? settings.motion->goal0LimitA : settings.motion->goal1LimitA;
            ownAngular = goal == FirstLimbGoal ? settings.motion->goal0LimitB : settings.motion->goal1LimitB;
        }
        const float allowedLinear = AllowedSpeed(bodySpeed + ownLinear, LinearBoostThreshold);
        const float allowedAngular = AllowedSpeed(bodyTurn + ownAngular, AngularBoostThreshold);

        TrsTransform& last = goal == FirstLimbGoal ? state.goal0Transform : state.goal1Transform;
        const Transform previous = Load(last);
        const Transform wanted = Load(target.target);
        const __m128 previousConjugate = Conjugate(previous.rotation);
        // The displacement is expressed in the previous goal's frame, because Apply rotates it
        // back out of that frame below.
        __m128 displacement = Rotate(previousConjugate, _mm_sub_ps(wanted.position, previous.position));
        const float distance = Length3(displacement);
        // With an allowance of 2, a step of 0.5 and a goal 4 away, the wanted speed is 8, the
        // factor is 2 * 0.5 / 4 = 0.25 and the goal moves 1. A distance of 0 is skipped to avoid
        // dividing by it.
        if (distance > 0.0f)
            displacement = _mm_mul_ps(displacement,
                                      _mm_set1_ps(std::min(allowedLinear, distance / dt) * dt / distance));
        __m128 turn = Multiply(previousConjugate, wanted.rotation);
        const __m128 angles = AngleFromHalfTangent(TangentOf(turn));
        const float angularSpeed = Length3(angles) / dt;
        // The angles shrink by the ratio of speeds: an allowance of 1 against a speed of 4 keeps a
        // quarter of each angle. A goal that did not turn skips the division.
        if (angularSpeed > 0.0f)
            turn = RotationFromAngles(
                _mm_mul_ps(angles, _mm_set1_ps(std::min(allowedAngular, angularSpeed) / angularSpeed)));
        const Transform limited{Apply(previous, displacement), Multiply(previous.rotation, turn), previous.scale};
        // Through the reference this updates the limit state, so state and target both hold the
        // limited transform and not the wanted one.
        last = Store(limited);
        target.target = last;
    }

    // The two goals shift in opposite directions along their own z axis: with sideOffset 0.1 and
    // unit scales, goal 0 moves by -0.1 and goal 1 by +0.1.
    const float side = goal == SecondLimbGoal ? rig.human->sideOffset : -rig.human->sideOffset;
    const Transform placed = Load(target.target);
    const __m128 offset = _mm_mul_ps(Rotate(placed.rotation, _mm_setr_ps(0.0f, 0.0f, side * rig.human->scale, 0.0f)),
                                     body.scale);
    // This aligned store writes four floats, so the position must be 16-byte aligned and its
    // fourth lane becomes 0.
    _mm_store_ps(&target.target.position.x, ClearW(_mm_add_ps(placed.position, offset)));
}

// Advances the body transform by the motion's delta, corrected on the ground so that a pivot point
// between the two goals stays put. The pivot and its weight are then refreshed for the next call.
void ApplyRootMotionWithPivot(const RigDefinition& rig, float pivotFactor, GoalLimitState& state,
                              RootOutputRecord& rootOutput, RootMotionRecord& motion, const HumanoidPose& targetPose)
{
    if (!rig.IsHumanoid())
        return;
    Transform delta = Load(RootMotionRecord::DeltaFromVelocities(motion));
    const TrsTransform* recorded[2] = {&motion.goal0Transform, &motion.goal1Transform};
    __m128 moved[2];
    for (int32_t goal = FirstLimbGoal; goal <= SecondLimbGoal; ++goal) {
        const Transform g = Load(targetPose.goals[goal].target);
        const Transform r = Load(*recorded[goal]);
        // This is the origin seen from the recorded goal, its scale ignored. Applying g and then
        // delta places that point relative to the current goal after the step.
        __m128 v = Rotate(Conjugate(r.rotation), _mm_sub_ps(_mm_setzero_ps(), r.position));
        const __m128 product = _mm_mul_ps(g.scale, delta.scale);
        const __m128 collapsed = _mm_cmplt_ps(Abs(product), _mm_set1_ps(ScaleCollapseThreshold));
        v = Select(collapsed, _mm_mul_ps(v, product), v);
        moved[goal] = Apply(delta, Apply(g, v));
    }
    float speed0 = 0.0f;
    float speed1 = 0.0f;
    // A zero step leaves both speeds at 0, which selects the default share below.
    if (motion.timeStep != 0.0f) {
        speed0 = Length3(Load(motion.goal0Transform.position)) / motion.timeStep;
        speed1 = Length3(Load(motion.goal1Transform.position)) / motion.timeStep;
    }
    if (state.reset == 0) {
        // Pivot and weight are still those of the previous call and must be read before they are
        // overwritten further down. After a reset they describe no usable previous step, so the
        // correction is skipped.
        const __m128 pivot = Load(state.pivot);
        const __m128 between = _mm_add_ps(
            moved[0], _mm_mul_ps(_mm_sub_ps(moved[1], moved[0]), _mm_set1_ps(state.pivotWeight)));
        const float f = pivotFactor * motion.pivotBlend;
        // Only the ground plane is corrected: x and z by f, y not at all.
        const __m128 correction = _mm_mul_ps(ClearW(_mm_sub_ps(pivot, between)), _mm_setr_ps(f, 0.0f, f, 0.0f));
        delta.position = _mm_add_ps(delta.position, Rotate(delta.rotation, _mm_mul_ps(correction, delta.scale)));
        // The velocity is rewritten to match the corrected delta, and before the humanoid scale is
        // applied. AccumulateRootMotion applies that scale itself, so storing a scaled velocity
        // would count it twice.
        motion.linearVelocity = DivideByTimeStep(Store(ClearW(delta.position)), motion.timeStep);
    }
    float share = DefaultPivotWeight;
    // The pivot leans towards the slower goal. Speeds of 3 and 1 give a share of 0.75, so at full
    // blend the pivot lies three quarters of the way from goal 0 to goal 1, unless the share
    // exceeds FullPivotShare and snaps to the unit weight.
    if (speed0 + speed1 != 0.0f) {
        share = std::max(speed0 / (speed0 + speed1), 0.0f);
        if (share > FullPivotShare)
            share = AnimationConstants::kUnitWeight;
    }
    // A pivotBlend of 0 gives the neutral weight and 1 gives the share itself.
    state.pivotWeight = NeutralPivotWeight + motion.pivotBlend * (share - NeutralPivotWeight);
    const __m128 goal0 = Load(targetPose.goals[FirstLimbGoal].target.position);
    const __m128 goal1 = Load(targetPose.goals[SecondLimbGoal].target.position);
    _mm_store_ps(&state.pivot.x,
                 ClearW(_mm_add_ps(goal0, _mm_mul_ps(_mm_sub_ps(goal1, goal0), _mm_set1_ps(state.pivotWeight)))));

    Transform output = Load(state.bodyTransform);
    delta.position = HumanScaled(rig, delta.position);
    // Only the output record receives the moved transform; state.bodyTransform is left unchanged
    // here.
    rootOutput.transform = Store(Compose(output, delta));
}

// Adds one step of motion onto the caller's transform without any pivot correction of its own. The
// delta goes on the right, so it is taken in the transform's own frame.
void AccumulateRootMotion(const RigDefinition& rig, const RootMotionRecord& motion, TrsTransform& transform)
{
    Transform delta = Load(RootMotionRecord::DeltaFromVelocities(motion));
    delta.position = HumanScaled(rig, delta.position);
    transform = Store(Compose(Load(transform), delta));
}

}  // namespace RigEvaluation
