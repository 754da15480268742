#include "modules/animation/runtime/joint_axes.h"

#include <cmath>

#include "modules/animation/binding/quaternion_to_euler.h"
#include "modules/animation/runtime/rotation_lanes.h"
#include "modules/animation/runtime/value_set_ops.h"

using BlobFields::Float3Slot;
using BlobFields::Float4Slot;
using namespace RotationLanes;

namespace {

constexpr float RadiansToDegrees = 57.29577951308232f;
// A scaling limit is divided through its reciprocal estimate, which needs a normal float.
constexpr float MinimumLimit = 1.0e-30f;

__m128 Load3(const Float3Slot& slot) { return ClearW(_mm_load_ps(&slot.x)); }

[[gnu::always_inline]] inline __m128 ToAxes(__m128 q, const JointAxes& axes)
{
    return Normalise(Multiply(Multiply(Conjugate(Load(axes.preRotation)), q), Load(axes.postRotation)));
}

[[gnu::always_inline]] inline __m128 FromAxes(__m128 q, const JointAxes& axes)
{
    return Normalise(Multiply(Multiply(Load(axes.preRotation), q), Conjugate(Load(axes.postRotation))));
}

// Per lane by the limit on the value's side; scale is a division (normalise) or a product.
template <bool Divide>
[[gnu::always_inline]] inline __m128 ByLimits(const AxesLimit& limits, __m128 v)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 low = Load3(limits.limitMin);
    const __m128 high = Load3(limits.limitMax);
    const __m128 negative = _mm_cmplt_ps(v, zero);
    const __m128 limit = Select(negative, Abs(low), high);
    // The limit that scales: below zero a negative minimum, above it a positive maximum.
    const __m128 scales = Select(negative, _mm_cmplt_ps(low, zero), _mm_cmpgt_ps(high, zero));
    const __m128 locked = _mm_cmpeq_ps(Select(negative, low, high), zero);
    __m128 scaled;
    if constexpr (Divide)
        scaled = _mm_mul_ps(v, Reciprocal(_mm_max_ps(Select(scales, limit, _mm_set1_ps(1.0f)), _mm_set1_ps(MinimumLimit))));
    else
        scaled = _mm_mul_ps(v, limit);
    return ClearW(_mm_andnot_ps(locked, Select(scales, scaled, v)));
}

// Moves the sign bits of the sign vector's x, y, z onto t.
[[gnu::always_inline]] inline __m128 ApplySign(__m128 t, const JointAxes& axes)
{
    return _mm_xor_ps(t, _mm_and_ps(Load3(axes.sign), _mm_set1_ps(-0.0f)));
}

// (x, y, z) / w, by DofWEpsilon where |w| is below it.
[[gnu::always_inline]] inline __m128 DivideByW(__m128 q)
{
    const __m128 w = Splat<3>(q);
    const __m128 epsilon = _mm_set1_ps(JointAxesConstants::DofWEpsilon);
    return ClearW(_mm_mul_ps(q, Reciprocal(Select(_mm_cmplt_ps(Abs(w), epsilon), epsilon, w))));
}

[[gnu::always_inline]] inline __m128 RotationToDof(__m128 q, const JointAxes& axes)
{
    if (axes.type == 3) {
        const Float4Slot euler = QuaternionToEuler(0, Store(ToAxes(q, axes)));
        return ByLimits<true>(axes.limit, ClearW(Load(euler)));
    }
    // The ratios to w do not depend on the length: the frame change of a unit rotation through
    // unit frames needs no normalising here.
    const __m128 v =
        DivideByW(Multiply(Multiply(Conjugate(Load(axes.preRotation)), q), Load(axes.postRotation)));
    __m128 t = v;
    if (axes.type == 1 || axes.type == 2) {
        const __m128 vx = Splat<0>(v);
        const __m128 d = _mm_add_ps(_mm_set1_ps(1.0f), _mm_mul_ps(vx, vx));
        // (x, x z, x y) with the coupling sign of the type on the y and z lanes.
        const __m128 coupling = _mm_mul_ps(vx, _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 1, 2, 3)));
        const __m128 signs = axes.type == 1 ? _mm_setr_ps(0.0f, -1.0f, 1.0f, 0.0f) : _mm_setr_ps(0.0f, 1.0f, -1.0f, 0.0f);
        const __m128 coupled = _mm_mul_ps(_mm_add_ps(v, _mm_mul_ps(signs, coupling)), Reciprocal(d));
        t = Select(_mm_castsi128_ps(_mm_setr_epi32(-1, 0, 0, 0)), v, coupled);
    }
    return ByLimits<true>(axes.limit, AngleFromHalfTangent(ApplySign(t, axes)));
}

[[gnu::always_inline]] inline __m128 DofToRotation(__m128 dof, const JointAxes& axes)
{
    const __m128 angles = ByLimits<false>(axes.limit, ClearW(dof));
    if (axes.type == 3) {
        const Float4Slot a = Store(angles);
        const Float4Slot q =
            EulerToQuaternion(a.x * RadiansToDegrees, a.y * RadiansToDegrees, a.z * RadiansToDegrees, 0);
        return FromAxes(Load(q), axes);
    }
    const __m128 t = ApplySign(ClearW(HalfAngleTangent(angles)), axes);
    __m128 q = t;
    if (axes.type == 1 || axes.type == 2) {
        const __m128 tx = Splat<0>(t);
        const __m128 coupling = _mm_mul_ps(tx, _mm_shuffle_ps(t, t, _MM_SHUFFLE(3, 1, 2, 3)));
        const __m128 signs = axes.type == 1 ? _mm_setr_ps(0.0f, 1.0f, -1.0f, 0.0f) : _mm_setr_ps(0.0f, -1.0f, 1.0f, 0.0f);
        q = _mm_add_ps(t, _mm_mul_ps(signs, coupling));
    }
    // FromAxes normalises the product, which takes the length of q' with it.
    return FromAxes(WithW(q, _mm_set1_ps(1.0f)), axes);
}

}  // namespace

Float4Slot JointAxes::ToAxesSpace(const Float4Slot& q, const JointAxes& axes) { return Store(ToAxes(Load(q), axes)); }

Float4Slot JointAxes::FromAxesSpace(const Float4Slot& q, const JointAxes& axes)
{
    return Store(FromAxes(Load(q), axes));
}

Float4Slot JointAxes::NormalizeByLimits(const AxesLimit& limits, const Float4Slot& angles)
{
    return Store(ByLimits<true>(limits, ClearW(Load(angles))));
}

Float4Slot JointAxes::DenormalizeByLimits(const AxesLimit& limits, const Float4Slot& values)
{
    return Store(ByLimits<false>(limits, ClearW(Load(values))));
}

Float4Slot JointAxes::RotationToDof(const Float4Slot& q, const JointAxes& axes)
{
    return Store(::RotationToDof(Load(q), axes));
}

Float4Slot JointAxes::DofToRotation(const Float4Slot& dof, const JointAxes& axes)
{
    return Store(::DofToRotation(Load(dof), axes));
}

Float4Slot QuaternionNormalizeSafe(const Float4Slot& q)
{
    const float squared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (!(squared > JointAxesConstants::SafeNormaliseEpsilon))
        return Float4Slot{0.0f, 0.0f, 0.0f, 1.0f};
    const float inverse = 1.0f / std::sqrt(squared);
    return Float4Slot{q.x * inverse, q.y * inverse, q.z * inverse, q.w * inverse};
}

Float4Slot HalfAngleTangent(const Float4Slot& angles) { return Store(RotationLanes::HalfAngleTangent(Load(angles))); }

float HalfAngleTangentScalar(float angle) { return _mm_cvtss_f32(RotationLanes::HalfAngleTangent(_mm_set_ss(angle))); }

Float4Slot AngleFromHalfTangent(const Float4Slot& t) { return Store(RotationLanes::AngleFromHalfTangent(Load(t))); }

Float4Slot RotationFromAxisVectors(const Float3Slot& x, const Float3Slot& y, const Float3Slot& z)
{
    // The matrix's columns are the three vectors: m[row][column].
    const float m00 = x.x, m10 = x.y, m20 = x.z;
    const float m01 = y.x, m11 = y.y, m21 = y.z;
    const float m02 = z.x, m12 = z.y, m22 = z.z;
    const float trace = m00 + m11 + m22;
    Float4Slot q;
    if (trace > 0.0f)
        q = Float4Slot{m21 - m12, m02 - m20, m10 - m01, trace + 1.0f};
    else if (m00 >= m11 && m00 >= m22)
        q = Float4Slot{1.0f + m00 - m11 - m22, m01 + m10, m02 + m20, m21 - m12};
    else if (m11 >= m22)
        q = Float4Slot{m01 + m10, 1.0f - m00 + m11 - m22, m12 + m21, m02 - m20};
    else
        q = Float4Slot{m02 + m20, m12 + m21, 1.0f - m00 - m11 + m22, m10 - m01};
    return Store(Normalise(Load(q)));
}

void SetNodeRotationFromDof(const Skeleton& skeleton, SkeletonPose& pose, const Float4Slot& dof, int32_t node)
{
    const int32_t axesIndex = skeleton.nodes[uint32_t(node)].axesIndex;
    __m128 rotation;
    if (axesIndex >= 0)
        rotation = DofToRotation(Load(dof), skeleton.axes[uint32_t(axesIndex)]);
    else
        rotation = Normalise(WithW(Load(dof), _mm_set1_ps(1.0f)));
    _mm_store_ps(&pose[uint32_t(node)].rotation.x, rotation);
}

Float4Slot GetNodeDofFromRotation(const Skeleton& skeleton, const SkeletonPose& pose, int32_t node)
{
    const int32_t axesIndex = skeleton.nodes[uint32_t(node)].axesIndex;
    const __m128 rotation = Load(pose[uint32_t(node)].rotation);
    if (axesIndex >= 0)
        return Store(RotationToDof(rotation, skeleton.axes[uint32_t(axesIndex)]));
    return Store(DivideByW(rotation));
}

namespace SkeletonAxes {

Float4Slot ApplyPostRotation(const Skeleton& skeleton, int32_t node, const Float4Slot& q)
{
    const JointAxes& axes = skeleton.axes[uint32_t(skeleton.nodes[uint32_t(node)].axesIndex)];
    return Store(Normalise(Multiply(Load(q), Load(axes.postRotation))));
}

Float4Slot RemovePostRotation(const Skeleton& skeleton, int32_t node, const Float4Slot& q)
{
    const JointAxes& axes = skeleton.axes[uint32_t(skeleton.nodes[uint32_t(node)].axesIndex)];
    return Store(Normalise(Multiply(Load(q), Conjugate(Load(axes.postRotation)))));
}

}  // namespace SkeletonAxes

namespace {

// The shortest rotation taking from onto to: (from x to, |from||to| + from . to), normalised;
// opposite vectors turn half about an axis perpendicular to from.
__m128 ShortestArc(__m128 from, __m128 to)
{
    const float lengths = std::sqrt(_mm_cvtss_f32(Dot3(from, from)) * _mm_cvtss_f32(Dot3(to, to)));
    const float dot = _mm_cvtss_f32(Dot3(from, to));
    if (!(lengths > 0.0f))
        return _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f);
    if (lengths + dot <= lengths * 1.0e-6f) {
        const Float4Slot f = Store(from);
        const __m128 perpendicular =
            std::fabs(f.x) < 0.9f ? Cross(from, _mm_setr_ps(1.0f, 0.0f, 0.0f, 0.0f)) : Cross(from, _mm_setr_ps(0.0f, 1.0f, 0.0f, 0.0f));
        return Normalise(ClearW(perpendicular));
    }
    return Normalise(WithW(Cross(from, to), _mm_set1_ps(lengths + dot)));
}

}  // namespace

int32_t SetupJointAxes(Skeleton& skeleton, const SkeletonPose& globalPose, const DefaultBoneAxes& record,
                       int32_t node, int32_t referenceNode, bool mirrored, float signFactor)
{
    using namespace JointAxesConstants;
    const int32_t axesIndex = skeleton.nodes[uint32_t(node)].axesIndex;
    if (axesIndex < 0)
        return -1;
    JointAxes& axes = skeleton.axes[uint32_t(axesIndex)];
    const __m128 factor = Load3(LimitFactor);
    _mm_store_ps(&axes.limit.limitMin.x, _mm_mul_ps(Load3(record.limitMin), factor));
    _mm_store_ps(&axes.limit.limitMax.x, _mm_mul_ps(Load3(record.limitMax), factor));
    _mm_store_ps(&axes.sign.x, ClearW(_mm_mul_ps(Load3(record.sign), _mm_load_ps(&(mirrored ? MirroredSign : PlainSign).x))));
    axes.type = record.type;
    const __m128 frame =
        Normalise(_mm_mul_ps(Load(record.rotation), Load(mirrored ? MirroredRotation : PlainRotation)));

    const TrsTransform& global = globalPose[uint32_t(node)];
    const __m128 globalRotation = Load(global.rotation);
    const int32_t parent = skeleton.nodes[uint32_t(node)].parentIndex;
    const __m128 localRotation =
        parent < 0 ? globalRotation : Multiply(Conjugate(Load(globalPose[uint32_t(parent)].rotation)), globalRotation);

    __m128 post = frame;
    if (referenceNode >= 0) {
        const __m128 toReference = _mm_sub_ps(Load3(globalPose[uint32_t(referenceNode)].position), Load3(global.position));
        axes.length = std::sqrt(_mm_cvtss_f32(Dot3(toReference, toReference)));
        const __m128 direction = Rotate(Conjugate(globalRotation), _mm_mul_ps(toReference, _mm_set1_ps(signFactor)));
        post = Normalise(Multiply(ShortestArc(Load3(record.axis), direction), frame));
    }
    _mm_store_ps(&axes.postRotation.x, post);
    _mm_store_ps(&axes.preRotation.x, Normalise(Multiply(localRotation, post)));
    return axesIndex;
}
