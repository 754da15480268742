/*
 * Adjusts a finished pose so that the head and eyes look at a target and the limbs reach their
 * goals. The look-at runs first, then each limb is stretched, bent and turned toward its position
 * and hint, and a last pass sets the goal rotations and shares their twist along the limb. The
 * steps work on a local and a global pose in parallel: a step writes the nodes it turns, reports
 * them to the chain refresh, and the next step refreshes the chain it is about to read. The
 * scratch pose takes the twist relaxation, which overwrites global entries.
 */
#include "modules/animation/runtime/humanoid_goal_solver.h"

#include <algorithm>

#include "modules/animation/runtime/chain_refresh.h"
#include "modules/animation/runtime/joint_axes.h"
#include "modules/animation/runtime/limb_solvers.h"
#include "modules/animation/runtime/pose_lanes.h"
#include "modules/animation/runtime/rig_definition.h"
#include "modules/animation/runtime/rotation_lanes.h"

using BlobFields::Float3Slot;
using BlobFields::Float4Slot;
using namespace RotationLanes;
using namespace PoseLanes;
using namespace HumanoidGoalConstants;
using namespace HumanTables;

namespace {

// A NaN passes through both calls; the weight tests below are written so that it then counts as no
// weight.
float Clamp01(float weight) { return std::min(std::max(weight, 0.0f), 1.0f); }

bool IsArc(__m128 arc)
{
    return _mm_cvtss_f32(QuaternionLanes::Dot(arc, arc)) > LimbSolverConstants::DegenerateSquaredLength;
}

// The skeleton node of a body bone, or -1 when it is absent from the poses.
int32_t NodeOf(const HumanoidDescription& description, int32_t bone, uint32_t count)
{
    // The bound against count also protects poses with fewer nodes than the skeleton.
    const int32_t node = bone < 0 ? -1 : description.boneIndex[bone];
    return node >= 0 && uint32_t(node) < count ? node : -1;
}

bool HasAxes(const Skeleton& skeleton, int32_t node) { return skeleton.nodes[uint32_t(node)].axesIndex >= 0; }

// A bone's frame rotation from its node's rotation, and back; a node without axes is its own
// frame.
__m128 FrameRotation(const Skeleton& skeleton, int32_t node, __m128 rotation)
{
    return HasAxes(skeleton, node) ? Load(SkeletonAxes::ApplyPostRotation(skeleton, node, Store(rotation))) : rotation;
}

__m128 FromFrameRotation(const Skeleton& skeleton, int32_t node, __m128 rotation)
{
    return HasAxes(skeleton, node) ? Load(SkeletonAxes::RemovePostRotation(skeleton, node, Store(rotation))) : rotation;
}

// The half tangents of a rotation in an axes frame as twist about x followed by a swing.
__m128 SwingAfterTwist(__m128 qa)
{
    const __m128 w = Splat<3>(qa);
    // Near a half turn w approaches 0, and the floor keeps the division finite.
    const __m128 epsilon = _mm_set1_ps(JointAxesConstants::DofWEpsilon);
    const Float4Slot c = Store(_mm_mul_ps(qa, Reciprocal(Select(_mm_cmplt_ps(Abs(w), epsilon), epsilon, w))));
    // Solves the products in FromSwingAfterTwist for y and z, which brings in the factor 1 + x *
    // x. For c = (1, 0.5, 0) the result is (1, 0.25, 0.25), and the way back gives y = 0.25 + 1 *
    // 0.25 = 0.5 and z = 0.25 - 1 * 0.25 = 0.
    const float d = 1.0f / (1.0f + c.x * c.x);
    return _mm_setr_ps(c.x, (c.y - c.x * c.z) * d, (c.z + c.x * c.y) * d, 0.0f);
}

// The rotation of twist, then swing, half tangents (tx, ty, tz).
__m128 FromSwingAfterTwist(__m128 t)
{
    const Float4Slot s = Store(t);
    // This is the product of the swing (0, ty, tz, 1) and the twist (tx, 0, 0, 1) written out; its
    // w is exactly 1 before normalising.
    return Normalise(_mm_setr_ps(s.x, s.y + s.x * s.z, s.z - s.x * s.y, 1.0f));
}

// The sign is dropped, so one threshold bounds both directions. A half tangent of 1 is a quarter
// turn before the unit factor is applied.
float MeasuredAngle(float halfTangent) { return std::fabs(2.0f * _mm_cvtss_f32(ArcTangent(_mm_set_ss(halfTangent)))) * RelaxUnitFactor; }

enum class Relaxed { Twist, SideSwing };

// Moves twist or side swing out of the child bone into the bone above it, step by step, while the
// child's global rotation stays as it was. Each pass measures the child, takes the unwanted part
// out of its local rotation, turns the upper bone by the difference and derives the child's local
// rotation anew.
void Relax(Relaxed what, const HumanoidDescription& description, SkeletonPose& localPose, SkeletonPose& globalPose,
           int32_t bone, int32_t childBone, float threshold, int32_t maxIterations)
{
    const Skeleton& skeleton = *description.skeleton;
    const uint32_t count = std::min({skeleton.NodeCount(), localPose.Count(), globalPose.Count()});
    const int32_t p = NodeOf(description, bone, count);
    const int32_t c = NodeOf(description, childBone, count);
    if (p < 0 || c < 0 || p == c)
        return;
    const JointAxes& axesP = HumanoidDescription::BoneAxes(description, bone);
    const JointAxes& axesC = HumanoidDescription::BoneAxes(description, childBone);
    // The pair is measured in bone's parent's frame.
    const int32_t parent = Parent(skeleton, p);
    // This replaces the parent's true global rotation, so globalPose is working space here. It
    // also makes the upper bone's local and global rotations equal, which the turn by delta
    // further down relies on.
    if (parent >= 0)
        SetRotation(globalPose, parent, _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f));
    SkeletonPose::NodeLocalToGlobalRotation(skeleton, localPose, globalPose, c, p);
    const Float4Slot reference = localPose[uint32_t(p)].rotation;
    // Taken once before the loop, so the passes restore the same rotation and do not drift.
    const __m128 childGlobal = Rotation(globalPose, c);

    float previous = RelaxFirstPrevious;
    for (int32_t i = 0; i < maxIterations; ++i) {
        const __m128 qa = Load(JointAxes::ToAxesSpace(localPose[uint32_t(c)].rotation, axesC));
        const Float4Slot t = Store(SwingAfterTwist(qa));
        const float value = MeasuredAngle(what == Relaxed::Twist ? t.x : t.y);
        if (threshold > value)
            break;
        // Twist may stop on a rising measure only from the third pass on, because the first pass
        // restarts from the rest rotations. Side swing stops on a rise only once it has come close
        // to the threshold.
        if (what == Relaxed::Twist ? (i > 1 && value > previous)
                                   : (value < threshold * SideSwingSettleFactor && value > previous))
            break;
        if (what == Relaxed::Twist && i == 0) {
            // Only this step reads the rest rotations: the side swing and the calls that end
            // at once never make them.
            const Float4Slot zero{0.0f, 0.0f, 0.0f, 0.0f};
            localPose[uint32_t(p)].rotation = JointAxes::DofToRotation(zero, axesP);
            localPose[uint32_t(c)].rotation = JointAxes::DofToRotation(zero, axesC);
            SkeletonPose::NodeLocalToGlobalRotation(skeleton, localPose, globalPose, c, p);
        } else {
            // The zeroed lane is the part to remove: twist is x and side swing is y. The other two
            // are kept, so the child gives up nothing else.
            const __m128 kept = what == Relaxed::Twist ? _mm_setr_ps(0.0f, t.y, t.z, 0.0f)
                                                       : _mm_setr_ps(t.x, 0.0f, t.z, 0.0f);
            localPose[uint32_t(c)].rotation = JointAxes::FromAxesSpace(Store(FromSwingAfterTwist(kept)), axesC);
            SkeletonPose::NodeLocalToGlobalRotation(skeleton, localPose, globalPose, c, c);
        }
        // bone takes up what the child lost, keeping its own direction; the child keeps its
        // global rotation.
        const __m128 delta = Multiply(childGlobal, Conjugate(Rotation(globalPose, c)));
        // delta is a global turn and is multiplied from the left onto a local rotation, which is
        // valid because the node above was set to the identity.
        const Float4Slot turned = Store(Normalise(Multiply(delta, Rotation(localPose, p))));
        localPose[uint32_t(p)].rotation = AlignBoneAxis(skeleton, reference, turned, p);
        SkeletonPose::NodeLocalToGlobalRotation(skeleton, localPose, globalPose, c, p);
        // Turning the upper bone carried the child along, so its saved rotation is put back and
        // its local one follows from that.
        SetRotation(globalPose, c, childGlobal);
        SkeletonPose::NodeGlobalToLocalRotation(skeleton, globalPose, localPose, c, c);
        previous = value;
    }
}

// The look-at's working state: the poses, the head and the limited target.
struct LookAt {
    const HumanoidDescription& description;
    const Skeleton& skeleton;
    SkeletonPose& localPose;
    SkeletonPose& globalPose;
    ChainRefresh& refresh;
    uint32_t count;
    int32_t head;
    __m128 eyeOffset;  // from the head, in its scaled local frame; zero without both eyes
    __m128 target;

    __m128 EyePoint() const
    {
        const TrsTransform& h = globalPose[uint32_t(head)];
        // Scale, rotation and position are applied in that order, as for a child of the head; with
        // a zero offset the point is the head itself.
        return _mm_add_ps(Position(globalPose, head), Rotate(Load(h.rotation), _mm_mul_ps(Load(h.scale), eyeOffset)));
    }

    __m128 HeadFrame() const { return FrameRotation(skeleton, head, Rotation(globalPose, head)); }

    // Turns one bone toward the target by weight and refreshes the chain down to the head.
    void Aim(int32_t node, __m128 point, __m128 frame, float weight)
    {
        // The pivot is the turned node, while point and frame belong to the head: a spine bone is
        // turned so that the head, not the spine, faces the target.
        const __m128 q = WeightedAimRotation(Position(globalPose, node), point, frame, Load(LookAxis), target,
                                             _mm_set1_ps(weight));
        SetRotation(globalPose, node, Normalise(Multiply(q, Rotation(globalPose, node))));
        SkeletonPose::NodeGlobalToLocalRotation(skeleton, globalPose, localPose, node, node);
        // The next turn reads the head's position and frame, so the chain below the turned node
        // must be brought up to date before returning.
        refresh.Changed(node);
        refresh.Refresh(head, node);
    }

    // A stage of two bones in order, one of them optional: when both are there each takes
    // half the weight; without the required one the stage is skipped.
    void Stage(int32_t firstBone, int32_t secondBone, int32_t requiredBone, float weight, bool fromEyes)
    {
        const int32_t first = NodeOf(description, firstBone, count);
        const int32_t second = NodeOf(description, secondBone, count);
        if (NodeOf(description, requiredBone, count) < 0)
            return;
        const float share = first >= 0 && second >= 0 ? 0.5f * weight : weight;
        // The eye point and head frame are evaluated anew for each node, so the second turn starts
        // from where the first one left the head.
        for (const int32_t node : {first, second})
            if (node >= 0)
                Aim(node, fromEyes ? EyePoint() : Position(globalPose, head), HeadFrame(), share);
    }

    // Moves the target onto the cone of half-angle limit about the current view when it lies
    // outside.
    void LimitTarget(float limit)
    {
        const __m128 eye = EyePoint();
        const float distance = Length3(_mm_sub_ps(target, eye));
        // LookAxis points against the view, hence the minus sign. The vector is as long as the
        // target is distant, so a limited target keeps its distance from the eye.
        const __m128 view = Rotate(HeadFrame(), _mm_mul_ps(ClearW(Load(LookAxis)), _mm_set1_ps(-distance)));
        const __m128 arc = ArcBetween(view, _mm_sub_ps(target, eye));
        if (!IsArc(arc))
            return;
        const Float4Slot q = Store(Normalise(arc));
        const float allowed = _mm_cvtss_f32(RotationLanes::HalfAngleTangent(_mm_set_ss(limit)));
        const float sine = Length3(Load(q));
        // Compares sine with tangent times cosine of the half angle, which needs no division. For
        // a limit of 60 degrees and a target 90 degrees off, 0.707 > 0.577 * 0.707, so the target
        // moves onto the cone; inside the cone it stays put.
        if (!(sine > allowed * q.w))
            return;
        const __m128 axis = _mm_mul_ps(ClearW(Load(q)), _mm_set1_ps(1.0f / sine));
        // The vector part is the axis times the tangent of half the limit with w = 1, which
        // normalises to a turn by exactly the limit.
        const __m128 limited = Normalise(WithW(_mm_mul_ps(axis, _mm_set1_ps(allowed)), _mm_set1_ps(1.0f)));
        target = _mm_add_ps(eye, Rotate(limited, view));
    }
};

// Uses the default pose, so the eyes' current animation does not shift the point. It takes both
// eyes to find the middle; otherwise the zero offset makes the head's own position the eye point.
__m128 EyeOffset(const HumanoidDescription& description, uint32_t count)
{
    const int32_t left = NodeOf(description, LeftEye, count);
    const int32_t right = NodeOf(description, RightEye, count);
    const SkeletonPose* defaults = description.skeletonPose.Get();
    if (left < 0 || right < 0 || defaults == nullptr || uint32_t(std::max(left, right)) >= defaults->Count())
        return _mm_setzero_ps();
    return _mm_mul_ps(_mm_add_ps(Position(*defaults, left), Position(*defaults, right)), _mm_set1_ps(0.5f));
}

void SolveLookAt(const HumanoidDescription& description, const HumanoidPose& humanPose, SkeletonPose& localPose,
                 SkeletonPose& globalPose, ChainRefresh& refresh, uint32_t count)
{
    // The four lanes are, in order, the clamp and the weights of body, head and eyes.
    const Float4Slot& weights = humanPose.lookAtWeights;
    const float clamp = Clamp01(weights.x), body = Clamp01(weights.y), head = Clamp01(weights.z),
                eyes = Clamp01(weights.w);
    const int32_t headNode = NodeOf(description, Head, count);
    if (!(clamp > LookAtThreshold) || headNode < 0)
        return;
    LookAt look{description,
                *description.skeleton,
                localPose,
                globalPose,
                refresh,
                count,
                headNode,
                EyeOffset(description, count),
                ClearW(Load(humanPose.lookAtPosition))};
    // The cone narrows as the clamp rises: 0.25 leaves three quarters of LookAtConeAngle, and 1
    // leaves none. It is measured about the view before any bone turns, so it must precede the
    // stages, and no refresh comes before it here: the head's global transform must be current on
    // entry.
    look.LimitTarget((1.0f - clamp) * LookAtConeAngle);
    // The stages run from the trunk outward, so that each one corrects what the turns above it
    // left over.
    if (body > LookAtThreshold)
        look.Stage(Spine, Chest, Spine, body, false);
    if (head > LookAtThreshold)
        look.Stage(Neck, Head, Head, head, true);
    if (!(eyes > 0.0f))
        return;
    for (const int32_t bone : {LeftEye, RightEye}) {
        const int32_t node = NodeOf(description, bone, count);
        if (node < 0)
            continue;
        refresh.Refresh(node, headNode);
        const __m128 eye = Position(globalPose, node);
        // Each eye is its own pivot and viewpoint and takes the full eye weight, so the two are
        // aimed separately at the same target.
        const __m128 q = WeightedAimRotation(eye, eye, FrameRotation(look.skeleton, node, Rotation(globalPose, node)),
                                             Load(LookAxis), look.target, _mm_set1_ps(eyes));
        SetRotation(globalPose, node, Normalise(Multiply(q, Rotation(globalPose, node))));
        SkeletonPose::NodeGlobalToLocalRotation(look.skeleton, globalPose, localPose, node, node);
        refresh.Changed(node);
    }
}

// The four limbs' nodes (-1 where absent), and the middles of the limbs that reach for their
// goals reduced to their bends in one four-lane pass. That is only sound while no limb's step
// writes another limb's middle: each limb's own steps before its bend leave its middle's
// rotation, so a description whose limbs share a root or middle bends limb by limb.
struct Limbs {
    int32_t root[GoalCount];
    int32_t middle[GoalCount];
    int32_t end[GoalCount];
    // The entry of bentMiddles of each goal, or -1.
    int32_t bent[GoalCount] = {-1, -1, -1, -1};
    Float4Slot bentMiddles[GoalCount];

    Limbs(const HumanoidDescription& description, const HumanoidPose& humanPose, const SkeletonPose& localPose,
          uint32_t count)
    {
        for (int32_t goal = 0; goal < GoalCount; ++goal) {
            root[goal] = NodeOf(description, GoalTableBone(goal, GoalLimbRoot), count);
            middle[goal] = NodeOf(description, GoalTableBone(goal, GoalLimbMiddle), count);
            end[goal] = NodeOf(description, GoalTableBone(goal, GoalLimbEnd), count);
        }
        int32_t reaching[GoalCount];
        int32_t reachingCount = 0;
        for (int32_t goal = 0; goal < GoalCount; ++goal) {
            if (!Whole(goal))
                continue;
            // A middle shared with another whole limb's root or middle ends the constructor while
            // all bent entries are still -1, which sends every limb to the solve without a
            // prepared bend.
            for (int32_t other = 0; other < GoalCount; ++other)
                if (other != goal && Whole(other) && (middle[goal] == root[other] || middle[goal] == middle[other]))
                    return;
            if (Clamp01(humanPose.goals[goal].positionWeight) > 0.0f)
                reaching[reachingCount++] = goal;
        }
        int32_t nodes[GoalCount];
        for (int32_t entry = 0; entry < reachingCount; ++entry) {
            // Packs the reaching limbs without gaps and records where each went: with goals 1 and
            // 3 reaching, bent becomes {-1, 0, -1, 1}.
            nodes[entry] = middle[reaching[entry]];
            bent[reaching[entry]] = entry;
        }
        MaskedNodeRotations(*description.skeleton, localPose, nodes, reachingCount, LimbSolverConstants::MiddleMask,
                            bentMiddles);
    }
    bool Whole(int32_t goal) const { return root[goal] >= 0 && middle[goal] >= 0 && end[goal] >= 0; }
};

}  // namespace

// globalPose is left with rotations relative to bone's parent, so a caller that still needs its
// global pose passes a scratch pose, as SetGoalRotation does.
void HumanoidDescription::RelaxTwist(const HumanoidDescription& description, SkeletonPose& localPose,
                                     SkeletonPose& globalPose, int32_t bone, int32_t childBone, float threshold,
                                     int32_t maxIterations)
{
    Relax(Relaxed::Twist, description, localPose, globalPose, bone, childBone, threshold, maxIterations);
}

void HumanoidDescription::RelaxSideSwing(const HumanoidDescription& description, SkeletonPose& localPose,
                                         SkeletonPose& globalPose, int32_t bone, int32_t childBone, float threshold,
                                         int32_t maxIterations)
{
    Relax(Relaxed::SideSwing, description, localPose, globalPose, bone, childBone, threshold, maxIterations);
}

// Gives the goal's driven bone a global rotation and passes excess twist from the limb's end to
// its middle. The parent's entry in globalPose must be current, because the local rotation is
// worked out against it.
void HumanoidDescription::SetGoalRotation(const HumanoidDescription& description, const Float4Slot& targetRotation,
                                          int32_t goal, SkeletonPose& localPose, const SkeletonPose& globalPose,
                                          SkeletonPose& scratchPose)
{
    const Skeleton& skeleton = *description.skeleton;
    const uint32_t count = std::min({skeleton.NodeCount(), localPose.Count(), globalPose.Count(), scratchPose.Count()});
    const int32_t node = NodeOf(description, GoalTableBone(goal, GoalDrivenBone), count);
    if (node < 0)
        return;
    const int32_t parent = Parent(skeleton, node);
    const __m128 parentRotation = parent < 0 ? _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f) : Rotation(globalPose, parent);
    SetRotation(localPose, node, Normalise(Multiply(Conjugate(parentRotation), Load(targetRotation))));
    // With a single iteration the relaxation performs just its first step, the one that starts
    // from the rest rotations of both bones.
    RelaxTwist(description, localPose, scratchPose, GoalTableBone(goal, GoalLimbMiddle),
               GoalTableBone(goal, GoalLimbEnd), GoalTwistThreshold, 1);
}

void HumanoidDescription::SolveGoalsAndLookAt(const HumanoidDescription& description, const HumanoidPose& humanPose,
                                              SkeletonPose& localPose, SkeletonPose& globalPose,
                                              SkeletonPose& scratchPose)
{
    if (description.skeleton.IsNull())
        return;
    const Skeleton& skeleton = *description.skeleton;
    const uint32_t count = std::min({skeleton.NodeCount(), localPose.Count(), globalPose.Count(), scratchPose.Count()});
    // Each step refreshes the chain it reads; the chains share their upper nodes, which mostly
    // stay as the step before left them.
    ChainRefresh refresh(skeleton, localPose, globalPose);
    SolveLookAt(description, humanPose, localPose, globalPose, refresh, count);

    const int32_t bodyRoot = NodeOf(description, Hips, count);
    // Reads the middles' local rotations once, so it has to follow the look-at, which may have
    // changed the local pose.
    const Limbs limbs(description, humanPose, localPose, count);
    for (int32_t goal = 0; goal < GoalCount; ++goal) {
        const int32_t root = limbs.root[goal];
        const int32_t middle = limbs.middle[goal];
        const int32_t end = limbs.end[goal];
        if (root < 0 || middle < 0 || end < 0)
            continue;
        const HumanoidGoal& target = humanPose.goals[goal];
        const float positionWeight = Clamp01(target.positionWeight);
        const float hintWeight = Clamp01(target.hintWeight);
        if (positionWeight > 0.0f) {
            refresh.Refresh(end, bodyRoot);
            const __m128 at = Position(globalPose, end);
            // Blends from the current end toward the goal: from 1.0 to 2.0 at weight 0.25 gives
            // 1.25. Only the stretch uses this point; the solver below takes the unblended goal
            // together with the weight.
            const __m128 reached = _mm_add_ps(
                at, _mm_mul_ps(_mm_sub_ps(ClearW(Load(target.target.position)), at), _mm_set1_ps(positionWeight)));
            // The arms' allowance is the first stretch factor, the legs' the second.
            const float stretch = goal >= 2 ? description.tuningE : description.tuningF;
            if (SkeletonPose::StretchLimb(root, middle, end, Store3(reached), positionWeight * stretch, localPose,
                                          globalPose))
                refresh.Changed(middle);
            // A stretch moves the joints below the root, so the solver must not read the chain
            // from before it.
            refresh.Refresh(end, root);
            if (limbs.bent[goal] >= 0)
                SkeletonPose::SolveTwoBoneLimb(skeleton, root, middle, end, target, positionWeight,
                                               limbs.bentMiddles[limbs.bent[goal]], localPose, globalPose);
            else
                SkeletonPose::SolveTwoBoneLimb(skeleton, root, middle, end, target, positionWeight, localPose,
                                               globalPose);
            refresh.Changed(root);
        }
        // The hint has its own weight and also works on a limb without a position goal. It comes
        // after the reach because it starts from the limb as the solver left it.
        if (hintWeight > 0.0f) {
            refresh.Refresh(end, root);
            SkeletonPose::RotateLimbTowardHint(skeleton, root, middle, end, target.hintPosition, hintWeight, localPose,
                                               globalPose, BendFactor);
            refresh.Changed(root);
        }
    }

    // Rotations wait for a second pass because the solves above turn the nodes that the driven
    // bones hang from; a rotation set earlier would be carried away with them.
    for (int32_t goal = 0; goal < GoalCount; ++goal) {
        const float rotationWeight = Clamp01(humanPose.goals[goal].rotationWeight);
        const int32_t driven = NodeOf(description, GoalTableBone(goal, GoalDrivenBone), count);
        const int32_t end = NodeOf(description, GoalTableBone(goal, GoalLimbEnd), count);
        if (!(rotationWeight > 0.0f) || driven < 0 || end < 0)
            continue;
        refresh.Refresh(end, bodyRoot);
        // The goal's rotation is given in the bone's axes frame, so the blend happens there, and
        // the result is converted back to a node rotation before it is set.
        const __m128 frame = FrameRotation(skeleton, driven, Rotation(globalPose, driven));
        const __m128 wanted = Nlerp(frame, Load(humanPose.goals[goal].target.rotation), rotationWeight);
        SetGoalRotation(description, Store(FromFrameRotation(skeleton, driven, wanted)), goal, localPose, globalPose,
                        scratchPose);
        // The driven bone and the twist relaxed into the limb's middle.
        refresh.Changed(driven);
        refresh.Changed(NodeOf(description, GoalTableBone(goal, GoalLimbMiddle), count));
        refresh.Changed(end);
    }
}
