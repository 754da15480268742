// Four joints per call: lane i of every vector belongs to joint i, so the conversions' long
// dependent chains (the frame products, the polynomials, the reciprocals) run for four joints
// at once instead of one joint's x, y and z sharing a vector. Every step repeats the one-joint
// kernels' operations in their order, lane by lane, so the results are the same bits.

#include <xmmintrin.h>

#include <cassert>

#include "modules/animation/runtime/joint_axes.h"
#include "modules/animation/runtime/joint_axes_lanes.h"
#include "modules/animation/runtime/rotation_lanes.h"

using BlobFields::Float4Slot;
using namespace RotationLanes;
using namespace JointAxesLanes;

namespace {

// Four quaternions or vectors, one per lane of each component.
struct Lanes4 {
    __m128 x, y, z, w;
};

[[gnu::always_inline]] inline Lanes4 Transposed(__m128 a, __m128 b, __m128 c, __m128 d)
{
    _MM_TRANSPOSE4_PS(a, b, c, d);
    return Lanes4{a, b, c, d};
}

template <class Slot>
[[gnu::always_inline]] inline Lanes4 Gather(const Slot& a, const Slot& b, const Slot& c, const Slot& d)
{
    return Transposed(_mm_load_ps(&a.x), _mm_load_ps(&b.x), _mm_load_ps(&c.x), _mm_load_ps(&d.x));
}

[[gnu::always_inline]] inline void Scatter(const Lanes4& v, Float4Slot out[4])
{
    const Lanes4 rows = Transposed(v.x, v.y, v.z, v.w);
    _mm_store_ps(&out[0].x, rows.x);
    _mm_store_ps(&out[1].x, rows.y);
    _mm_store_ps(&out[2].x, rows.z);
    _mm_store_ps(&out[3].x, rows.w);
}

[[gnu::always_inline]] inline Lanes4 Conjugate4(const Lanes4& q)
{
    const __m128 flip = _mm_set1_ps(-0.0f);
    return Lanes4{_mm_xor_ps(q.x, flip), _mm_xor_ps(q.y, flip), _mm_xor_ps(q.z, flip), q.w};
}

// RotationLanes::Multiply's sums in its order: w b, then the two products it adds (negated
// for w), less the third.
[[gnu::always_inline]] inline Lanes4 Multiply4(const Lanes4& a, const Lanes4& b)
{
    const auto m = [](__m128 u, __m128 v) { return _mm_mul_ps(u, v); };
    return Lanes4{
        _mm_sub_ps(_mm_add_ps(m(a.w, b.x), _mm_add_ps(m(a.x, b.w), m(a.y, b.z))), m(a.z, b.y)),
        _mm_sub_ps(_mm_add_ps(m(a.w, b.y), _mm_add_ps(m(a.y, b.w), m(a.z, b.x))), m(a.x, b.z)),
        _mm_sub_ps(_mm_add_ps(m(a.w, b.z), _mm_add_ps(m(a.z, b.w), m(a.x, b.y))), m(a.y, b.x)),
        _mm_sub_ps(_mm_sub_ps(m(a.w, b.w), _mm_add_ps(m(a.x, b.x), m(a.y, b.y))), m(a.z, b.z)),
    };
}

// QuaternionLanes::Normalise with its dot product's pairing, (x x + y y) + (z z + w w).
[[gnu::always_inline]] inline Lanes4 Normalise4(const Lanes4& q)
{
    const __m128 squared = _mm_add_ps(_mm_add_ps(_mm_mul_ps(q.x, q.x), _mm_mul_ps(q.y, q.y)),
                                      _mm_add_ps(_mm_mul_ps(q.z, q.z), _mm_mul_ps(q.w, q.w)));
    __m128 estimate = _mm_min_ps(_mm_rsqrt_ps(squared), _mm_set1_ps(QuaternionLanes::ReciprocalSqrtLimit));
    estimate = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f), estimate),
                          _mm_sub_ps(_mm_set1_ps(3.0f), _mm_mul_ps(squared, _mm_mul_ps(estimate, estimate))));
    return Lanes4{_mm_mul_ps(q.x, estimate), _mm_mul_ps(q.y, estimate), _mm_mul_ps(q.z, estimate),
                  _mm_mul_ps(q.w, estimate)};
}

// The joints' frames and limits, component by component, and lane masks of their types.
struct Frames4 {
    Lanes4 pre, post, sign, low, high;
    __m128 euler;
    __m128 coupled;
    __m128 swingAfterTwist;
};

[[gnu::always_inline]] inline Frames4 GatherFrames(const JointAxes* const axes[4])
{
    const JointAxes &a = *axes[0], &b = *axes[1], &c = *axes[2], &d = *axes[3];
    Frames4 f;
    f.pre = Gather(a.preRotation, b.preRotation, c.preRotation, d.preRotation);
    f.post = Gather(a.postRotation, b.postRotation, c.postRotation, d.postRotation);
    f.sign = Gather(a.sign, b.sign, c.sign, d.sign);
    f.low = Gather(a.limit.limitMin, b.limit.limitMin, c.limit.limitMin, d.limit.limitMin);
    f.high = Gather(a.limit.limitMax, b.limit.limitMax, c.limit.limitMax, d.limit.limitMax);
    const __m128i types = _mm_setr_epi32(int32_t(a.type), int32_t(b.type), int32_t(c.type), int32_t(d.type));
    const auto ofType = [&types](uint32_t type) {
        return _mm_castsi128_ps(_mm_cmpeq_epi32(types, _mm_set1_epi32(int32_t(type))));
    };
    f.euler = ofType(JointAxes::EulerType);
    f.swingAfterTwist = ofType(JointAxes::SwingAfterTwistType);
    f.coupled = _mm_or_ps(f.swingAfterTwist, ofType(JointAxes::TwistAfterSwingType));
    return f;
}

// The coupling of types 1 and 2, y + sy x z and z - sy x y, where the type couples; v itself
// elsewhere. sy is +1 on the lanes of type 1 when typeOneSign is +1.
[[gnu::always_inline]] inline Lanes4 Coupled(const Lanes4& v, const Frames4& f, float typeOneSign)
{
    const __m128 sy = Select(f.swingAfterTwist, _mm_set1_ps(typeOneSign), _mm_set1_ps(-typeOneSign));
    const __m128 sz = _mm_xor_ps(sy, _mm_set1_ps(-0.0f));
    const __m128 y = _mm_add_ps(v.y, _mm_mul_ps(sy, _mm_mul_ps(v.x, v.z)));
    const __m128 z = _mm_add_ps(v.z, _mm_mul_ps(sz, _mm_mul_ps(v.x, v.y)));
    return Lanes4{v.x, Select(f.coupled, y, v.y), Select(f.coupled, z, v.z), v.w};
}

// RotationLanes::EulerToQuaternionXYZ from the half angles' sines and cosines.
[[gnu::always_inline]] inline Lanes4 EulerRotation(const Lanes4& s, const Lanes4& c)
{
    const auto m = [](__m128 u, __m128 v) { return _mm_mul_ps(u, v); };
    const __m128 u0 = m(s.x, c.z), u1 = m(s.x, s.z), u2 = m(c.x, s.z), u3 = m(c.x, c.z);
    return Lanes4{_mm_sub_ps(m(c.y, u0), m(s.y, u2)), _mm_add_ps(m(c.y, u1), m(s.y, u3)),
                  _mm_sub_ps(m(c.y, u2), m(s.y, u0)), _mm_add_ps(m(c.y, u3), m(s.y, u1))};
}

// One component's half angle, its sine and cosine: wrapped into one turn, halved, and for
// the tangent types clamped short of a quarter turn as RotationLanes::HalfAngleTangent does.
[[gnu::always_inline]] inline void HalfAngleSineCosine(__m128 angle, __m128 euler, __m128& s, __m128& c)
{
    const __m128 h = _mm_mul_ps(WrapAngle(angle), _mm_set1_ps(0.5f));
    const __m128 clamped = _mm_max_ps(_mm_min_ps(h, _mm_set1_ps(HalfAngleLimit)), _mm_set1_ps(-HalfAngleLimit));
    SineCosine(Select(euler, h, clamped), s, c);
}

}  // namespace

void JointAxes::DofToRotations(const JointAxes* const axes[4], const Float4Slot dof[4], Float4Slot rotations[4])
{
    const Frames4 f = GatherFrames(axes);
    const Lanes4 v = Gather(dof[0], dof[1], dof[2], dof[3]);
    const Lanes4 angles{ScaleByLimits<false>(f.low.x, f.high.x, v.x), ScaleByLimits<false>(f.low.y, f.high.y, v.y),
                        ScaleByLimits<false>(f.low.z, f.high.z, v.z), _mm_setzero_ps()};
    Lanes4 s, c;
    HalfAngleSineCosine(angles.x, f.euler, s.x, c.x);
    HalfAngleSineCosine(angles.y, f.euler, s.y, c.y);
    HalfAngleSineCosine(angles.z, f.euler, s.z, c.z);
    const Lanes4 t{FlipBySign(_mm_mul_ps(s.x, Reciprocal(c.x)), f.sign.x),
                   FlipBySign(_mm_mul_ps(s.y, Reciprocal(c.y)), f.sign.y),
                   FlipBySign(_mm_mul_ps(s.z, Reciprocal(c.z)), f.sign.z), _mm_set1_ps(1.0f)};
    Lanes4 q = Coupled(t, f, 1.0f);
    if (_mm_movemask_ps(f.euler) != 0) {
        const Lanes4 e = EulerRotation(s, c);
        q = Lanes4{Select(f.euler, e.x, q.x), Select(f.euler, e.y, q.y), Select(f.euler, e.z, q.z),
                   Select(f.euler, e.w, q.w)};
    }
    Scatter(Normalise4(Multiply4(Multiply4(f.pre, q), Conjugate4(f.post))), rotations);
}

void JointAxes::RotationsToDof(const JointAxes* const axes[4], const Float4Slot rotations[4], Float4Slot dof[4])
{
    const Frames4 f = GatherFrames(axes);
    const Lanes4 given = Gather(rotations[0], rotations[1], rotations[2], rotations[3]);
    const Lanes4 q = Multiply4(Multiply4(Conjugate4(f.pre), given), f.post);
    const __m128 inverseW = ReciprocalOfW(q.w);
    const Lanes4 v{_mm_mul_ps(q.x, inverseW), _mm_mul_ps(q.y, inverseW), _mm_mul_ps(q.z, inverseW), _mm_setzero_ps()};
    const __m128 inverseD = Reciprocal(_mm_add_ps(_mm_set1_ps(1.0f), _mm_mul_ps(v.x, v.x)));
    Lanes4 t = Coupled(v, f, -1.0f);
    t.y = Select(f.coupled, _mm_mul_ps(t.y, inverseD), t.y);
    t.z = Select(f.coupled, _mm_mul_ps(t.z, inverseD), t.z);
    const auto value = [](__m128 half, __m128 sign, __m128 low, __m128 high) {
        return ScaleByLimits<true>(low, high, _mm_mul_ps(_mm_set1_ps(2.0f), ArcTangent(FlipBySign(half, sign))));
    };
    Scatter(Lanes4{value(t.x, f.sign.x, f.low.x, f.high.x), value(t.y, f.sign.y, f.low.y, f.high.y),
                   value(t.z, f.sign.z, f.low.z, f.high.z), _mm_setzero_ps()},
            dof);
    // The Euler type reads its angles through the one-joint decomposition: with one such joint
    // in a batch, four-lane arc tangents of all three angles would cost more than they save.
    const int euler = _mm_movemask_ps(f.euler);
    for (int lane = 0; lane < 4; ++lane)
        if ((euler & (1 << lane)) != 0)
            dof[lane] = RotationToDof(rotations[lane], *axes[lane]);
}

namespace {

// Walks the entries in order: one whose node has no axes goes to single(entry) at once; those
// with axes gather four at a time for batch(axes, entries, lanes), lanes 4 for a full batch and
// the number left for the last, whose spare lanes repeat its first entry.
template <class Single, class Batch>
void WalkAxesBatches(const Skeleton& skeleton, const int32_t* nodes, int32_t count, const Single& single,
                     const Batch& batch)
{
    const SkeletonNode* skeletonNodes = skeleton.nodes.Data();
    const JointAxes* axes = skeleton.axes.Data();
    const JointAxes* batchAxes[4];
    int32_t batchEntries[4];
    int32_t batched = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t axesIndex = skeletonNodes[nodes[i]].axesIndex;
        if (axesIndex < 0) {
            single(i);
            continue;
        }
        batchAxes[batched] = &axes[axesIndex];
        batchEntries[batched] = i;
        if (++batched < 4)
            continue;
        batch(batchAxes, batchEntries, 4);
        batched = 0;
    }
    if (batched == 0)
        return;
    for (int32_t lane = batched; lane < 4; ++lane) {
        batchAxes[lane] = batchAxes[0];
        batchEntries[lane] = batchEntries[0];
    }
    batch(batchAxes, batchEntries, batched);
}

}  // namespace

void SetNodeRotationsFromDof(const Skeleton& skeleton, SkeletonPose& pose, const int32_t* nodes, const Float4Slot* dof,
                             int32_t count)
{
    TrsTransform* transforms = pose.transforms.Data();
    const auto single = [&](int32_t entry) { SetNodeRotationFromDof(skeleton, pose, dof[entry], nodes[entry]); };
    const auto batch = [&](const JointAxes* const batchAxes[4], const int32_t entries[4], int32_t lanes) {
        // A short last batch goes one by one.
        if (lanes < 4) {
            for (int32_t lane = 0; lane < lanes; ++lane)
                single(entries[lane]);
            return;
        }
        const Float4Slot batchDof[4] = {dof[entries[0]], dof[entries[1]], dof[entries[2]], dof[entries[3]]};
        Float4Slot rotations[4];
        JointAxes::DofToRotations(batchAxes, batchDof, rotations);
        // In lane order, so that a node named twice keeps its later rotation as one by one.
        for (int32_t lane = 0; lane < 4; ++lane)
            transforms[nodes[entries[lane]]].rotation = rotations[lane];
    };
    WalkAxesBatches(skeleton, nodes, count, single, batch);
}

void MaskedNodeRotations(const Skeleton& skeleton, const SkeletonPose& pose, const int32_t* nodes, int32_t count,
                         const Float4Slot& mask, Float4Slot* rotations)
{
    assert(count >= 0 && count <= 4);
    const __m128 keep = Load(mask);
    const auto single = [&](int32_t entry) {
        const __m128 dof = _mm_mul_ps(Load(GetNodeDofFromRotation(skeleton, pose, nodes[entry])), keep);
        rotations[entry] = Store(Normalise(WithW(dof, _mm_set1_ps(1.0f))));
    };
    // Every batch through the four-joint kernels; the spare lanes' results are dropped.
    const auto batch = [&](const JointAxes* const batchAxes[4], const int32_t entries[4], int32_t lanes) {
        Float4Slot batchRotations[4];
        for (int32_t lane = 0; lane < 4; ++lane)
            batchRotations[lane] = pose[uint32_t(nodes[entries[lane]])].rotation;
        Float4Slot dof[4];
        JointAxes::RotationsToDof(batchAxes, batchRotations, dof);
        for (Float4Slot& lane : dof)
            lane = Store(_mm_mul_ps(Load(lane), keep));
        Float4Slot built[4];
        JointAxes::DofToRotations(batchAxes, dof, built);
        for (int32_t lane = 0; lane < lanes; ++lane)
            rotations[entries[lane]] = built[lane];
    };
    WalkAxesBatches(skeleton, nodes, count, single, batch);
}
