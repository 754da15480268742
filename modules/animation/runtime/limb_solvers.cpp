/*
 * Bends and turns a three-node limb so that its end reaches a target, and supplies the triangle
 * and aim arithmetic for goal solving. The solvers read positions from the global pose, work out a
 * turn there and bring it back into the local pose, which holds the answer. StretchLimb changes
 * local positions, the two-bone solve and the hint turn local rotations. Globals are refreshed
 * just where a later step here reads them, so a caller rebuilds the limb's globals before using
 * them.
 */
#include "modules/animation/runtime/limb_solvers.h"

#include <algorithm>
#include <initializer_list>

#include "modules/animation/runtime/joint_axes.h"
#include "modules/animation/runtime/pose_lanes.h"
#include "modules/animation/runtime/rotation_lanes.h"
#include "modules/animation/runtime/skeleton_pose.h"

using BlobFields::Float3Slot;
using BlobFields::Float4Slot;
using namespace RotationLanes;
using namespace PoseLanes;
using namespace LimbSolverConstants;

namespace {

// Written as a negated greater-than, so a NaN length counts as zero too and the callers take their
// degenerate path.
bool IsZero(__m128 v) { return !(_mm_cvtss_f32(Dot3(v, v)) > DegenerateSquaredLength); }

// The rotation by angle about the unit axis, built from the half-angle tangent.
__m128 AxisAngle(__m128 axis, float angle)
{
    const __m128 tangent = Splat<0>(RotationLanes::HalfAngleTangent(_mm_set_ss(angle)));
    return Normalise(WithW(_mm_mul_ps(axis, tangent), _mm_set1_ps(1.0f)));
}

bool ChainInRange(const Skeleton& skeleton, const SkeletonPose& localPose, const SkeletonPose& globalPose,
                  std::initializer_list<int32_t> nodes)
{
    const uint32_t count = std::min({skeleton.NodeCount(), localPose.Count(), globalPose.Count()});
    for (const int32_t node : nodes)
        if (node < 0 || uint32_t(node) >= count)
            return false;
    return true;
}

}  // namespace

// The law of cosines, four triangles at a time. Sides 3, 4 and 6 give (9 + 16 - 36) / 24 = -0.458;
// the arc tangent works on the magnitude and gives 1.095, and the negative cosine turns that into
// pi - 1.095 = 2.047.
__m128 TriangleAngle(__m128 a, __m128 b, __m128 c)
{
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 twoAb = _mm_mul_ps(_mm_set1_ps(2.0f), _mm_mul_ps(a, b));
    const __m128 numerator = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(a, a), _mm_mul_ps(b, b)), _mm_mul_ps(c, c));
    // A zero side leaves no triangle: the angle is taken as closed.
    const __m128 valid = _mm_cmpgt_ps(twoAb, _mm_setzero_ps());
    __m128 cosine = Select(valid, _mm_div_ps(numerator, Select(valid, twoAb, one)), one);
    // Sides that cannot meet leave the range: 3, 4 and 8 give -1.625, clamped to -1. The minimum
    // returns its second operand for a NaN, so the operand order matters: a NaN side c ends as a
    // cosine of 1.
    cosine = _mm_max_ps(_mm_min_ps(cosine, one), _mm_set1_ps(-1.0f));
    // acos through the arc tangent of sin / |cos|; a zero cosine divides to infinity, whose arc
    // tangent is a quarter turn.
    const __m128 sine = _mm_sqrt_ps(_mm_max_ps(_mm_sub_ps(one, _mm_mul_ps(cosine, cosine)), _mm_setzero_ps()));
    const __m128 angle = ArcTangent(_mm_div_ps(sine, Abs(cosine)));
    return Select(_mm_cmplt_ps(cosine, _mm_setzero_ps()), _mm_sub_ps(_mm_set1_ps(Pi), angle), angle);
}

Float4Slot TriangleAngle(const Float4Slot& a, const Float4Slot& b, const Float4Slot& c)
{
    return Store(TriangleAngle(Load(a), Load(b), Load(c)));
}

__m128 WeightedAimRotation(__m128 pivot, __m128 point, __m128 frameRotation, __m128 axis, __m128 target,
                           __m128 weights)
{
    const __m128 p = ClearW(point);
    const __m128 t = ClearW(target);
    const __m128 o = Rotate(frameRotation, _mm_mul_ps(ClearW(axis), _mm_set1_ps(Length3(_mm_sub_ps(t, p)))));
    const __m128 u = _mm_sub_ps(_mm_sub_ps(p, o), ClearW(pivot));
    const __m128 v = _mm_sub_ps(t, ClearW(pivot));
    const __m128 arc = ArcBetween(u, v);
    if (!(_mm_cvtss_f32(QuaternionLanes::Dot(arc, arc)) > DegenerateSquaredLength))
        return _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f);
    // Scaling x, y and z while w stays scales the tangent of the half angle, not the angle: a
    // weight of 0.5 on all three lanes turns a 90 degree arc into about 53 degrees.
    return Normalise(_mm_mul_ps(Normalise(arc), WithW(weights, _mm_set1_ps(1.0f))));
}

Float4Slot WeightedAimRotation(const Float3Slot& pivot, const Float3Slot& point, const Float4Slot& frameRotation,
                               const Float3Slot& axis, const Float3Slot& target, const Float4Slot& weights)
{
    return Store(WeightedAimRotation(Load(pivot), Load(point), Load(frameRotation), Load(axis), Load(target),
                                     Load(weights)));
}

// True means the local positions of middle and end were lengthened; globalPose is only read, so it
// then still holds the unstretched limb.
bool SkeletonPose::StretchLimb(int32_t root, int32_t middle, int32_t end, const Float3Slot& target, float stretch,
                               SkeletonPose& localPose, const SkeletonPose& globalPose)
{
    const __m128 e = Position(globalPose, root);
    const __m128 f = Position(globalPose, middle);
    const __m128 g = Position(globalPose, end);
    const float length = Length3(_mm_sub_ps(g, f)) + Length3(_mm_sub_ps(f, e));
    // A collapsed limb has no ratio to stretch by; a stretch of 0 allows none.
    if (!(length >= MinimumLimbLength) || !(stretch > 0.0f))
        return false;
    const float ratio = Length3(_mm_sub_ps(ClearW(Load(target)), e)) / length;
    if (!(ratio > 1.0f - stretch))
        return false;
    // The stretch sets in before the limb is straight. With stretch 0.05 it runs from ratio 0.95
    // to 1.05: at ratio 1.0, t is 0.5 and the factor 1.0125; from 1.05 on the factor stays 1.05.
    const float t = std::min(std::max((ratio - (1.0f - stretch)) / (2.0f * stretch), 0.0f), 1.0f);
    const __m128 k = WithW(_mm_set1_ps(1.0f + stretch * t * t), _mm_set1_ps(1.0f));
    for (const int32_t node : {middle, end}) {
        TrsTransform& local = localPose[uint32_t(node)];
        _mm_store_ps(&local.position.x, _mm_mul_ps(Load(local.position), k));
    }
    return true;
}

void SkeletonPose::SolveTwoBoneLimb(const Skeleton& skeleton, int32_t root, int32_t middle, int32_t end,
                                    const HumanoidGoal& goal, float weight, SkeletonPose& localPose,
                                    SkeletonPose& globalPose)
{
    // Checked here as well as in the overload, because middle is used for the masked rotation
    // before that call.
    if (!ChainInRange(skeleton, localPose, globalPose, {root, middle, end}))
        return;
    Float4Slot bentMiddle;
    MaskedNodeRotations(skeleton, localPose, &middle, 1, MiddleMask, &bentMiddle);
    SolveTwoBoneLimb(skeleton, root, middle, end, goal, weight, bentMiddle, localPose, globalPose);
}

// bentMiddle is the middle's local rotation reduced to its bend. On entry globalPose has to be
// current for root and the nodes above middle, as only middle to end is refreshed here.
void SkeletonPose::SolveTwoBoneLimb(const Skeleton& skeleton, int32_t root, int32_t middle, int32_t end,
                                    const HumanoidGoal& goal, float weight, const Float4Slot& bentMiddle,
                                    SkeletonPose& localPose, SkeletonPose& globalPose)
{
    if (!ChainInRange(skeleton, localPose, globalPose, {root, middle, end}))
        return;
    // Both blends by weight go back to these rotations, so they are read before the middle is
    // overwritten.
    const __m128 rootStart = Rotation(localPose, root);
    const __m128 middleStart = Rotation(localPose, middle);

    SetRotation(localPose, middle, Load(bentMiddle));
    NodeLocalToGlobal(skeleton, localPose, globalPose, end, middle);

    const __m128 e = Position(globalPose, root);
    const __m128 f = Position(globalPose, middle);
    const __m128 g = Position(globalPose, end);
    const __m128 target = ClearW(Load(goal.target.position));
    const float upper = Length3(_mm_sub_ps(f, e));
    const float lower = Length3(_mm_sub_ps(g, f));
    // Lane 0 is the angle at the middle now, lane 1 the angle that puts the end at the target's
    // distance from root; the other lanes are filler.
    const __m128 angles = TriangleAngle(_mm_set1_ps(upper), _mm_set1_ps(lower),
                                        _mm_setr_ps(Length3(_mm_sub_ps(g, e)), Length3(_mm_sub_ps(target, e)), 0.0f, 0.0f));
    const Float4Slot angle = Store(angles);
    // A straight limb has no bending plane: the middle keeps its masked rotation.
    const __m128 normal = Cross(_mm_sub_ps(f, e), _mm_sub_ps(g, f));
    if (!IsZero(normal)) {
        // A positive turn about this normal closes the limb. With both segments 1, a right angle
        // now and a target at distance 1, it is 90 - 60 = 30 degrees. A target out of reach makes
        // angle.y pi, which straightens the limb.
        const __m128 bend = AxisAngle(Normalise(normal), angle.x - angle.y);
        SetRotation(globalPose, middle, Normalise(Multiply(bend, Rotation(globalPose, middle))));
        NodeGlobalToLocalRotation(skeleton, globalPose, localPose, middle, middle);
    }
    SetRotation(localPose, middle, Nlerp(middleStart, Rotation(localPose, middle), weight));

    // The blend moved the end, so it is placed again; aiming the root from the old position would
    // miss the target's direction.
    NodeLocalToGlobal(skeleton, localPose, globalPose, end, middle);
    const __m128 reach = _mm_sub_ps(Position(globalPose, end), e);
    const __m128 wanted = _mm_sub_ps(target, e);
    const __m128 arc = ArcBetween(reach, wanted);
    if (_mm_cvtss_f32(QuaternionLanes::Dot(arc, arc)) > DegenerateSquaredLength) {
        SetRotation(globalPose, root, Normalise(Multiply(Normalise(arc), Rotation(globalPose, root))));
        NodeGlobalToLocalRotation(skeleton, globalPose, localPose, root, root);
    }
    const float back = 1.0f - weight;
    // The solved rotation comes first, so the factor is the share of the way back: weight 0.5 goes
    // back by 0.25, weight 1 not at all.
    SetRotation(localPose, root, Nlerp(Rotation(localPose, root), rootStart, back * back));
    static_assert(RootBlendExponent == 2.0f, "the root's blend back squares 1 - weight");
}

// Turns the limb about the line from root to end, so the end stays in place and the middle swings
// toward the hint. The globals of middle and end are left from before the turn.
void SkeletonPose::RotateLimbTowardHint(const Skeleton& skeleton, int32_t root, int32_t middle, int32_t end,
                                        const Float3Slot& hintPosition, float hintWeight, SkeletonPose& localPose,
                                        SkeletonPose& globalPose, float bendFactor)
{
    if (!ChainInRange(skeleton, localPose, globalPose, {root, middle, end}))
        return;
    const __m128 u = Position(globalPose, root);
    const __m128 f = Position(globalPose, middle);
    const __m128 g = Position(globalPose, end);
    __m128 axis = _mm_sub_ps(g, u);
    if (IsZero(axis))
        return;
    axis = _mm_mul_ps(axis, _mm_set1_ps(1.0f / Length3(axis)));
    const auto offAxis = [&](__m128 v) { return _mm_sub_ps(v, _mm_mul_ps(axis, Dot3(v, axis))); };
    const __m128 bent = offAxis(_mm_sub_ps(f, u));
    const __m128 toHint = offAxis(_mm_sub_ps(ClearW(Load(hintPosition)), u));
    if (IsZero(bent) || IsZero(toHint))
        return;
    // A nearly straight limb's bending plane is noise: the hint acts from a bend of bendFactor
    // times the limb's length on and fully from HintRampFactor times that.
    const float offset = Length3(bent);
    const float threshold = bendFactor * (Length3(_mm_sub_ps(g, f)) + Length3(_mm_sub_ps(f, u)));
    if (!(offset > threshold))
        return;
    const float full = threshold * HintRampFactor;
    // For a limb of length 1 and bendFactor 0.01 the ramp runs from 0.01 to 0.02, and an offset of
    // 0.015 gives a share of 0.5. With bendFactor 0, full equals threshold, but offset is then
    // above full and nothing is divided.
    const float share = offset > full ? 1.0f : 1.0f - (full - offset) / (full - threshold);
    __m128 arc = ArcBetween(bent, toHint);
    // A hint straight opposite the bend asks for a half turn about the limb axis.
    if (!(_mm_cvtss_f32(QuaternionLanes::Dot(arc, arc)) > DegenerateSquaredLength))
        arc = ClearW(axis);
    const __m128 turn = WithW(_mm_mul_ps(arc, _mm_set1_ps(share * hintWeight)), arc);
    SetRotation(globalPose, root, Normalise(Multiply(turn, Rotation(globalPose, root))));
    NodeGlobalToLocalRotation(skeleton, globalPose, localPose, root, root);
}
