/*
 * Turns a clip's curve values into root motion and a humanoid pose. A small view reads groups of
 * position and rotation from sampled curves or from the clip's first and second values, so the
 * same arithmetic serves both playback times and both clip ends. Compute splits the root into a
 * motion track and a root relative to it, and fills a RootMotionRecord. EvaluateClip builds the
 * pose from the curves but takes its root from that record, so Compute has to run first for the
 * same playback. Loops are handled by composing whole cycles and spreading the end mismatch over
 * the clip.
 */
#include "modules/animation/runtime/clip_root_motion.h"

#include <cmath>

#include "modules/animation/runtime/clip_sampling.h"
#include "modules/animation/runtime/human_curve_names.h"
#include "modules/animation/runtime/humanoid_pose_arithmetic.h"
#include "modules/animation/runtime/joint_axes.h"
#include "modules/animation/runtime/rotation_lanes.h"

using BlobFields::Float3Slot;
using BlobFields::Float4Slot;
using namespace RotationLanes;

namespace {

// A group is seven consecutive human indices, three for position and four for rotation, so the
// motion takes 0 to 6 and the root 7 to 13.
constexpr int32_t MotionGroup = 0;
constexpr int32_t RootGroup = 7;
constexpr int32_t GroupSize = 7;
constexpr float DegreesToRadians = 0.017453292519943295f;

// The values are positions in runtimeFlags, not bit masks. They have to match the order in which
// the definition stores its flags.
enum Flag : uint32_t {
    Mirror = 0, Loop = 1, LoopBlend = 2, KeepRotation = 3, KeepHeight = 4, KeepHorizontal = 5,
    RotationFromStart = 7, HeightFromStart = 8, HorizontalFromStart = 9, HeightFromFeet = 10,
};

bool FlagSet(const ClipRuntimeDefinition& definition, Flag flag) { return definition.runtimeFlags[flag] != 0; }

// The curves of one clip as read at one instant: sampled values, or the first or second value
// of each value pair.
class ClipCurves {
public:
    // First and Second read the pair members, which this file uses as the clip's start and stop
    // values.
    enum class Source { Sampled, First, Second };

    // The view keeps a reference and a bare pointer and owns neither, so the definition and the
    // values must outlive it.
    ClipCurves(const ClipRuntimeDefinition& definition, const float* values, uint32_t count)
        : definition(definition), values(values), count(count), source(Source::Sampled)
    {
    }
    // The null values pointer is never read, because Get goes to the pairs for these two sources.
    // The bound is the number of pairs, not the number of sampled curves.
    ClipCurves(const ClipRuntimeDefinition& definition, Source source)
        : definition(definition), values(nullptr), count(definition.valuePairs.Size()), source(source)
    {
    }

    bool Has(int32_t human) const { return Index(human) >= 0; }

    // A curve the clip lacks yields the caller's default, so the pose and root code need no
    // separate presence tests.
    float Get(int32_t human, float absent = 0.0f) const
    {
        const int32_t index = Index(human);
        if (index < 0)
            return absent;
        switch (source) {
        case Source::Sampled:
            return values[index];
        case Source::First:
            return definition.valuePairs[uint32_t(index)].firstValue;
        case Source::Second:
            break;
        }
        return definition.valuePairs[uint32_t(index)].secondValue;
    }

    // Missing rotation curves default to (0, 0, 0, 1), so a group with no curves gives the
    // identity rather than a zero quaternion that cannot be normalised. Scale is one.
    Transform Group(int32_t group) const
    {
        const __m128 position = _mm_setr_ps(Get(group), Get(group + 1), Get(group + 2), 0.0f);
        const __m128 rotation =
            Normalise(_mm_setr_ps(Get(group + 3), Get(group + 4), Get(group + 5), Get(group + 6, 1.0f)));
        return Transform{position, rotation, _mm_set1_ps(1.0f)};
    }

private:
    // The index is outside data: one at or above the values read counts as absent.
    int32_t Index(int32_t human) const
    {
        // The human index is used directly as a subscript, so callers must pass one inside the
        // table; the bound tested below is for the curve index found there.
        const int32_t index = definition.humanoidCurveIndex.indices[human];
        return index >= 0 && uint32_t(index) < count ? index : -1;
    }

    const ClipRuntimeDefinition& definition;
    const float* values;
    uint32_t count;
    Source source;
};

bool AnyOf(const ClipCurves& curves, int32_t first)
{
    for (int32_t human = first; human < first + GroupSize; ++human)
        if (curves.Has(human))
            return true;
    return false;
}

Transform Rigid(const Transform& t) { return Transform{t.position, t.rotation, _mm_set1_ps(1.0f)}; }

// inverse(a) then b as rigid motions, the scales left out.
Transform Relative(const Transform& a, const Transform& b)
{
    // Undoes a's rotation on both the offset and b's rotation. With a at x = 1, unrotated, and b
    // at x = 3, the result sits at x = 2, and composing a with it gives b back.
    const __m128 conjugate = Conjugate(a.rotation);
    return Transform{Rotate(conjugate, _mm_sub_ps(b.position, a.position)), Multiply(conjugate, b.rotation),
                     _mm_set1_ps(1.0f)};
}

Transform Inverse(const Transform& a) { return InverseCompose(a, Identity()); }

// normalise(q.x f, q.y f, q.z f, q.w).
__m128 Partial(__m128 q, float f) { return Normalise(WithW(_mm_mul_ps(q, _mm_set1_ps(f)), q)); }

// The twist of q about the vertical axis: q without the shortest turn s that takes the
// vertical axis to where q sends it. conj(s) q is the projection of q onto the vertical
// (0, q.y, 0, q.w), normalised; a half turn about a horizontal axis has no twist.
__m128 VerticalTwist(__m128 q)
{
    const __m128 projected = _mm_and_ps(q, _mm_castsi128_ps(_mm_setr_epi32(0, -1, 0, -1)));
    const __m128 twist = Normalise(projected);
    // Catches a zero projection, whose normalised value would mean nothing, so that the identity
    // is returned for it below.
    const __m128 none = _mm_cmpeq_ps(QuaternionLanes::Dot(projected, projected), _mm_setzero_ps());
    return Select(none, _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f), twist);
}

// Returns the rotation axis scaled by the tangent of half the angle, which is q.xyz / q.w. Near a
// half turn w approaches zero, so the epsilon takes its place and the result stays finite.
__m128 HalfTangentVector(__m128 q)
{
    const __m128 w = Splat<3>(q);
    const __m128 epsilon = _mm_set1_ps(ClipRootMotionConstants::DeltaWEpsilon);
    return ClearW(_mm_mul_ps(q, Reciprocal(Select(_mm_cmplt_ps(Abs(w), epsilon), epsilon, w))));
}

// The lane is a run-time number, which the shuffle instructions cannot take, so the value goes
// through aligned memory.
float Lane(__m128 v, int lane)
{
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    return lanes[lane];
}

__m128 SetLane(__m128 v, int lane, float value)
{
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    lanes[lane] = value;
    return _mm_load_ps(lanes);
}

// Mirrors by multiplying componentwise with constants; the scale is passed through. Swapping left
// and right goals is left to the caller.
Transform Reflect(const Transform& t)
{
    return Transform{_mm_mul_ps(t.position, Load(HumanoidMirror::MirrorPosition)),
                     _mm_mul_ps(t.rotation, Load(HumanoidMirror::MirrorRotation)), t.scale};
}

// Gives t composed with itself |n| times; the sign of n is dropped, so a caller that wants to go
// backward passes the reversed step, as AccumulateCycles does. For n = 13, binary 1101, the result
// gathers the powers 1, 4 and 8.
Transform Power(const Transform& t, int64_t n)
{
    // Composition is associative: square and multiply, so that a huge cycle count stays cheap.
    uint64_t remaining = n < 0 ? uint64_t(0) - uint64_t(n) : uint64_t(n);
    Transform result = Identity();
    // Scale is removed here and after every product, so repeated squaring cannot make it grow or
    // vanish.
    Transform base = Rigid(t);
    while (remaining != 0) {
        if ((remaining & 1) != 0)
            result = Rigid(Compose(result, base));
        base = Rigid(Compose(base, base));
        remaining >>= 1;
    }
    return result;
}

// Moves x by |n| whole cycles, each the rigid motion that carries one clip end onto the other. It
// runs from start to stop unless exactly one of n and direction is negative. With start at x = 0,
// stop at x = 2 and x at 0.5, n = 3 gives 6.5 and n = -3 with direction 0 gives -5.5.
Transform AccumulateCycles(const Transform& x, const Transform& start, const Transform& stop, int64_t n, float direction)
{
    if (n == 0)
        return x;
    const bool backward = (n < 0) != (direction < 0.0f);
    const Transform& from = backward ? stop : start;
    const Transform& to = backward ? start : stop;
    // This is to composed with the inverse of from. It is expressed in the clip's own space, which
    // is why it is applied on the left of x below.
    const Transform cycle = Rigid(Compose(to, Relative(from, Identity())));
    return Compose(Power(cycle, n), x);
}

}  // namespace

TrsTransform ClipTransformFromValues(const ClipRuntimeDefinition& definition, const float* values, uint32_t count,
                                     int32_t group)
{
    return Store(ClipCurves(definition, values, count).Group(group));
}

TrsTransform ClipTransformFromStartValues(const ClipRuntimeDefinition& definition, int32_t group)
{
    return Store(ClipCurves(definition, ClipCurves::Source::First).Group(group));
}

TrsTransform ClipTransformFromStopValues(const ClipRuntimeDefinition& definition, int32_t group)
{
    return Store(ClipCurves(definition, ClipCurves::Source::Second).Group(group));
}

// The leading :: picks the file's own function; a plain Power here would find this member instead.
TrsTransform TrsTransform::Power(const TrsTransform& t, int64_t n) { return Store(::Power(Load(t), n)); }

namespace {

// Fills the pose from whichever source the view reads. Goal scales are not written and keep what
// the caller had, and a missing body, finger or offset curve becomes zero.
void PoseFromCurves(const ClipCurves& curves, HumanoidPose& pose)
{
    const Transform root = curves.Group(RootGroup);
    // These stores write four floats from the first component on and need 16-byte alignment, so
    // each slot must stay a padded, aligned group of four.
    _mm_store_ps(&pose.root.position.x, root.position);
    _mm_store_ps(&pose.root.rotation.x, root.rotation);
    _mm_store_ps(&pose.root.scale.x, root.scale);
    for (int32_t goal = 0; goal < HumanTables::GoalCount; ++goal) {
        const Transform t = curves.Group(HumanCurveNames::FirstGoalIndex + GroupSize * goal);
        _mm_store_ps(&pose.goals[goal].target.position.x, t.position);
        _mm_store_ps(&pose.goals[goal].target.rotation.x, t.rotation);
    }
    for (int32_t dof = 0; dof < HumanTables::BodyDofCount; ++dof)
        pose.bodyValues[dof] = curves.Get(HumanCurveNames::FirstBodyDofIndex + dof);
    for (int32_t dof = 0; dof < HumanTables::HandDofCount; ++dof) {
        pose.hands[0].fingerValues[dof] = curves.Get(HumanCurveNames::FirstHandDofIndex + dof);
        pose.hands[1].fingerValues[dof] = curves.Get(HumanCurveNames::SecondHandDofIndex + dof);
    }
    for (int32_t k = 0; k < HumanTables::TranslationDofCount; ++k) {
        const int32_t first = HumanCurveNames::FirstTranslationDofIndex + 3 * k;
        pose.boneOffsets[k] = Float3Slot{curves.Get(first), curves.Get(first + 1), curves.Get(first + 2), 0.0f};
    }
}

// The clip's and the playback's offsets add up. Both callers use this sum, so that the pose and
// the root motion are read at the same fraction of the cycle.
float CycleOffset(const ClipRuntimeDefinition& definition, const ClipPlayback& playback)
{
    return definition.parameterC + playback.cycleOffset;
}

}  // namespace

void HumanoidPose::FromClipValues(const ClipRuntimeDefinition& definition, const float* values, uint32_t count,
                                  HumanoidPose& pose)
{
    PoseFromCurves(ClipCurves(definition, values, count), pose);
}

void HumanoidPose::FromClipStartValues(const ClipRuntimeDefinition& definition, HumanoidPose& pose)
{
    PoseFromCurves(ClipCurves(definition, ClipCurves::Source::First), pose);
}

// The record must already hold Compute's result for this playback, since its deltaTransform
// becomes the pose's root. The values are the curves sampled at the current time.
void HumanoidPose::EvaluateClip(const ClipRuntimeDefinition& definition, const ClipPlayback& playback,
                                const float* values, const RootMotionRecord& record, HumanoidPose& pose)
{
    float fraction = 0.0f;
    int32_t loops = 0;
    ClipTime(playback.currentTime, definition.startTime, definition.stopTime, CycleOffset(definition, playback),
             FlagSet(definition, Loop), playback.speed, fraction, loops, playback.currentTime < 0.0f);
    FromClipValues(definition, values, ClipData::CurveCount(definition), pose);
    // Adds the stored end mismatch in proportion to the cycle fraction: nothing at the start and
    // the whole of it at the end, so the last pose meets the first.
    if (FlagSet(definition, Loop) && FlagSet(definition, LoopBlend)) {
        HumanoidPose mismatch = definition.humanoidPose;
        HumanoidPose::Weight(mismatch, definition.humanoidPose, fraction);
        HumanoidPose::Add(pose, pose, mismatch);
    }
    // Mirroring in both the clip and the playback cancels out. Flag:: is needed because inside
    // this class Mirror names the member function.
    if (FlagSet(definition, Flag::Mirror) != playback.mirror)
        HumanoidPose::Mirror(pose, pose);
    // Set after mirroring, because Compute has already reflected this transform for a mirrored
    // humanoid. The goals are still relative to the root, so they are composed with the new one.
    pose.root = record.deltaTransform;
    const Transform root = Load(pose.root);
    for (HumanoidGoal& goal : pose.goals)
        goal.target = Store(Compose(root, Load(goal.target)));
}

TrsTransform ClipRootMotion::AccumulateLoops(const TrsTransform& x, const TrsTransform& start,
                                             const TrsTransform& stop, int64_t n, float direction)
{
    return Store(AccumulateCycles(Load(x), Load(start), Load(stop), n, direction));
}

// Works on local copies and writes most outputs at the end. The steps depend on their order:
// offsets come before the relative roots, loop blending before the goals change space, and the
// delta before the current motion is accumulated or mirrored.
void ClipRootMotion::Compute(const ClipRuntimeDefinition& definition, const ClipPlayback& playback,
                             const float* previousValues, const float* currentValues, RootMotionRecord& record,
                             bool humanoid)
{
    RootMotionRecord::Init(record);
    const uint32_t count = ClipData::CurveCount(definition);
    const ClipCurves previous(definition, previousValues, count);
    const ClipCurves current(definition, currentValues, count);
    const ClipCurves first(definition, ClipCurves::Source::First);
    const ClipCurves second(definition, ClipCurves::Source::Second);
    const bool hasMotion = AnyOf(current, MotionGroup);
    // A humanoid always counts as having a root, even without root curves; its missing values then
    // read as the identity.
    const bool hasRoot = AnyOf(current, RootGroup) || humanoid;
    if (!hasMotion && !hasRoot)
        return;
    const bool loop = FlagSet(definition, Loop);
    const bool fromRoot = !hasMotion;

    // 2. Times.
    const float offset = CycleOffset(definition, playback);
    // The sign of the current time settles the choice for both calls, so the two ends of one step
    // are never read by different rules.
    const bool wrap = playback.currentTime < 0.0f;
    float fractionPrevious = 0.0f;
    float fractionCurrent = 0.0f;
    int32_t loopsPrevious = 0;
    int32_t loopsCurrent = 0;
    ClipTime(playback.previousTime, definition.startTime, definition.stopTime, offset, loop, playback.speed,
             fractionPrevious, loopsPrevious, wrap);
    ClipTime(playback.currentTime, definition.startTime, definition.stopTime, offset, loop, playback.speed,
             fractionCurrent, loopsCurrent, wrap);

    // 3. Roots and goals (relative to the root) at both times.
    const Transform rootPrevious = previous.Group(RootGroup);
    const Transform rootCurrent = current.Group(RootGroup);
    Transform goalsPrevious[2];
    Transform goalsCurrent[2];
    for (int32_t goal = 0; goal < 2; ++goal) {
        goalsPrevious[goal] = previous.Group(HumanCurveNames::FirstGoalIndex + GroupSize * goal);
        goalsCurrent[goal] = current.Group(HumanCurveNames::FirstGoalIndex + GroupSize * goal);
    }

    // 4. Motion at the start, the stop and both times.
    Transform start, stop, motionPrevious, motionCurrent;
    if (hasMotion) {
        start = first.Group(MotionGroup);
        stop = second.Group(MotionGroup);
        motionPrevious = previous.Group(MotionGroup);
        motionCurrent = current.Group(MotionGroup);
    } else {
        // Without motion curves the track is made from the root: its full position, but only its
        // turn about the vertical. Any lean therefore stays in the pose.
        const auto derived = [](const Transform& root) {
            return Transform{root.position, VerticalTwist(root.rotation), root.scale};
        };
        start = derived(first.Group(RootGroup));
        stop = derived(second.Group(RootGroup));
        motionPrevious = derived(rootPrevious);
        motionCurrent = derived(rootCurrent);
    }
    // The order matters: heights below uses the same row numbers, and the loop that applies the
    // keep flags skips entry 0, the start.
    Transform* const motions[4] = {&start, &stop, &motionPrevious, &motionCurrent};

    if (fromRoot) {
        // 5. Height from the foot goals.
        if (humanoid && FlagSet(definition, HeightFromFeet)) {
            float heights[4][2];
            for (int32_t goal = 0; goal < 2; ++goal) {
                const Transform atStart = Load(goal == 0 ? definition.transform2 : definition.transform3);
                const Transform mismatch = Load(definition.humanoidPose.goals[goal].target);
                heights[0][goal] = Lane(Compose(Load(definition.transform0), atStart).position, 1);
                // The goal at the stop is rebuilt from the goal at the start by taking off the
                // stored mismatch, the reverse of what loop blending adds at fraction 1.
                heights[1][goal] =
                    Lane(Compose(Load(definition.transform1), Compose(atStart, Inverse(mismatch))).position, 1);
                heights[2][goal] = Lane(Compose(rootPrevious, goalsPrevious[goal]).position, 1);
                heights[3][goal] = Lane(Compose(rootCurrent, goalsCurrent[goal]).position, 1);
            }
            for (int32_t i = 0; i < 4; ++i) {
                const float own = Lane(motions[i]->position, 1);
                // The lowest of the track and both feet wins: a root at 1.0 with feet at 0.05 and
                // 0.10 gives 0.05.
                motions[i]->position = SetLane(motions[i]->position, 1, std::fmin(own, std::fmin(heights[i][0], heights[i][1])));
            }
        }
        // 6. Offsets and what the pose keeps.
        __m128 offsetVector = _mm_setr_ps(0.0f, definition.parameterB, 0.0f, 0.0f);
        const float tangent =
            definition.parameterA == 0.0f ? 0.0f : HalfAngleTangentScalar(definition.parameterA * DegreesToRadians);
        // A half-angle tangent t about the vertical is the quaternion (0, t, 0, 1) normalised. For
        // 90 degrees t is 1, which gives about (0, 0.707, 0, 0.707).
        __m128 turn = Normalise(_mm_setr_ps(0.0f, tangent, 0.0f, 1.0f));
        // Taking off the start height puts the start at parameterB: a start at 0.9 with parameterB
        // 0.1 gives an offset of -0.8. This must be read before the loop below, which changes
        // start itself.
        if (FlagSet(definition, HeightFromStart))
            offsetVector = _mm_sub_ps(offsetVector, _mm_and_ps(start.position, _mm_castsi128_ps(_mm_setr_epi32(0, -1, 0, 0))));
        if (FlagSet(definition, HorizontalFromStart))
            offsetVector = _mm_sub_ps(offsetVector, _mm_and_ps(start.position, _mm_castsi128_ps(_mm_setr_epi32(-1, 0, -1, 0))));
        if (FlagSet(definition, RotationFromStart))
            turn = Normalise(Multiply(turn, Conjugate(start.rotation)));
        for (Transform* motion : motions) {
            motion->position = _mm_add_ps(motion->position, offsetVector);
            motion->rotation = Normalise(Multiply(turn, motion->rotation));
        }
        // A kept part is frozen at the adjusted start value, so the track does not move in it and
        // the difference falls to the relative root. With KeepHeight, a start at 1.0 and a current
        // height of 1.3, the track stays at 1.0 and the pose rises by 0.3.
        for (int32_t i = 1; i < 4; ++i) {
            if (FlagSet(definition, KeepRotation))
                motions[i]->rotation = start.rotation;
            if (FlagSet(definition, KeepHeight))
                motions[i]->position = SetLane(motions[i]->position, 1, Lane(start.position, 1));
            if (FlagSet(definition, KeepHorizontal))
                motions[i]->position = Select(_mm_castsi128_ps(_mm_setr_epi32(-1, 0, -1, 0)), start.position,
                                              motions[i]->position);
        }
        record.pivotBlend = FlagSet(definition, KeepHorizontal) ? 0.0f : 1.0f;
    }

    // 7. The root relative to the motion.
    Transform relativePrevious = Relative(motionPrevious, rootPrevious);
    Transform relativeCurrent = Relative(motionCurrent, rootCurrent);

    // 8. Loop blending.
    if (loop && FlagSet(definition, LoopBlend)) {
        const Transform a = Relative(start, Load(definition.transform0));
        const Transform b = Relative(stop, Load(definition.transform1));
        // Together d and r are the inverse of b composed with a, the step from the relative root
        // at the stop to the one at the start. At fraction 1 the correction turns b into a, and at
        // fraction 0 it does nothing, so the loop closes without a jump.
        const __m128 d = Rotate(Conjugate(b.rotation), _mm_sub_ps(a.position, b.position));
        const __m128 r = Multiply(Conjugate(b.rotation), a.rotation);
        const auto correction = [&](float f) {
            return Transform{_mm_mul_ps(d, _mm_set1_ps(f)), Partial(r, f), _mm_set1_ps(1.0f)};
        };
        relativePrevious = Compose(relativePrevious, correction(fractionPrevious));
        relativeCurrent = Compose(relativeCurrent, correction(fractionCurrent));
        if (humanoid) {
            for (int32_t goal = 0; goal < 2; ++goal) {
                const Transform mismatch = Load(definition.humanoidPose.goals[goal].target);
                const auto goalCorrection = [&](float f) {
                    return Transform{ClearW(_mm_mul_ps(mismatch.position, _mm_set1_ps(f))), Partial(mismatch.rotation, f),
                                     _mm_set1_ps(1.0f)};
                };
                goalsPrevious[goal] = Compose(goalsPrevious[goal], goalCorrection(fractionPrevious));
                goalsCurrent[goal] = Compose(goalsCurrent[goal], goalCorrection(fractionCurrent));
            }
        }
    }

    // 9. Goals into motion space.
    for (int32_t goal = 0; goal < 2; ++goal) {
        // Until here the goals were relative to the root. The blended relative root is used, so
        // the loop correction reaches the feet too.
        goalsPrevious[goal] = Compose(relativePrevious, goalsPrevious[goal]);
        goalsCurrent[goal] = Compose(relativeCurrent, goalsCurrent[goal]);
    }

    // 10. The motion delta.
    Transform delta = Identity();
    if (loop) {
        // Widened before subtracting, so loop counts of opposite sign cannot overflow.
        const int64_t cycles = int64_t(loopsCurrent) - int64_t(loopsPrevious);
        // The current motion is carried over the cycles crossed since the previous time. With
        // start 0, stop 2, previous 1.8, current 0.3 and one cycle, it becomes 2.3 and the delta
        // is 0.5 instead of -1.5.
        delta = Relative(motionPrevious, AccumulateCycles(motionCurrent, start, stop, cycles, playback.speed));
        if (playback.accumulateCycles)
            motionCurrent = AccumulateCycles(motionCurrent, start, stop, loopsCurrent, 0.0f);
    } else if (playback.previousTime != playback.currentTime) {
        delta = Relative(motionPrevious, motionCurrent);
    }

    // 11. Only the turn about the vertical axis, and what the pose keeps, stay in the delta.
    __m128 tangents = HalfTangentVector(delta.rotation);
    // Motion read from its own curves keeps its full rotation; the limits in this block apply to a
    // track derived from the root.
    if (fromRoot) {
        tangents = _mm_and_ps(tangents, _mm_castsi128_ps(_mm_setr_epi32(0, -1, 0, 0)));
        if (FlagSet(definition, KeepHeight))
            delta.position = SetLane(delta.position, 1, 0.0f);
        if (FlagSet(definition, KeepHorizontal))
            delta.position = _mm_and_ps(delta.position, _mm_castsi128_ps(_mm_setr_epi32(0, -1, 0, 0)));
        if (FlagSet(definition, KeepRotation))
            tangents = _mm_setzero_ps();
    }
    // Turns the tangents back into a unit quaternion. Its w is always positive, so of the two
    // quaternions for one rotation the shorter turn is stored.
    delta.rotation = Normalise(WithW(tangents, _mm_set1_ps(1.0f)));

    // 12. Mirror.
    if (humanoid && FlagSet(definition, Mirror) != playback.mirror) {
        // The previous motion and previous relative root are left as they are, because nothing
        // below reads them again.
        delta = Reflect(delta);
        start = Reflect(start);
        stop = Reflect(stop);
        motionCurrent = Reflect(motionCurrent);
        relativeCurrent = Reflect(relativeCurrent);
        const __m128 correction = Load(HumanoidMirror::FootGoalCorrection);
        for (Transform* goals : {goalsPrevious, goalsCurrent}) {
            // Left and right change places, so one goal is copied before it is overwritten. The
            // extra rotation is applied after the swap, to both feet at both times.
            const Transform left = goals[0];
            goals[0] = Reflect(goals[1]);
            goals[1] = Reflect(left);
            for (int32_t goal = 0; goal < 2; ++goal)
                goals[goal].rotation = Normalise(Multiply(goals[goal].rotation, correction));
        }
    }

    // 13. Outputs.
    const float speed = std::fabs(playback.speed);
    // Converts the difference in cycle time to seconds. From 0.25 to 0.5 in a two second clip at
    // speed 2 gives 0.25 s. A speed of zero gives a step of zero instead of a division by zero.
    record.timeStep = speed == 0.0f ? 0.0f
                                    : (playback.currentTime - playback.previousTime) *
                                          (definition.stopTime - definition.startTime) / speed;
    RootMotionRecord::VelocitiesFromDelta(record, Store(delta));
    // Despite its name this field receives the root relative to the motion, which EvaluateClip
    // uses as the pose root; the step's delta goes into the velocities above.
    record.deltaTransform = Store(relativeCurrent);
    if (playback.relativeToStart) {
        record.transformB = Store(Relative(start, motionCurrent));
        record.transformC = TrsTransform::Identity();
        record.transformD = Store(Relative(start, stop));
    } else {
        record.transformB = Store(motionCurrent);
        record.transformC = Store(start);
        record.transformD = Store(stop);
    }
    // A zero step would divide by zero below, so the goal outputs then keep their values from
    // Init.
    if (humanoid && record.timeStep != 0.0f) {
        const float step = std::fabs(record.timeStep);
        TrsTransform* const outputs[2] = {&record.goal0Transform, &record.goal1Transform};
        float* const linear[2] = {&record.goal0LimitA, &record.goal1LimitA};
        float* const angular[2] = {&record.goal0LimitB, &record.goal1LimitB};
        for (int32_t goal = 0; goal < 2; ++goal) {
            // The delta brings the current goal into the previous motion space, so this is the
            // foot's own movement. For a planted foot at 0.5 ahead, then 0.5 behind, after a delta
            // of 1, it is zero and so are both speeds.
            const Transform moved = Relative(goalsPrevious[goal], Compose(delta, goalsCurrent[goal]));
            *outputs[goal] = Store(moved);
            *linear[goal] = Length3(moved.position) / step;
            *angular[goal] = Length3(AngleFromHalfTangent(HalfTangentVector(moved.rotation))) / step;
        }
    }
}
