/*
 * Converts joint rotations to limit-scaled DoF vectors and back, and builds the joint frames those
 * conversions read. SetupNodeAxes must have filled a node's JointAxes from a reference pose before
 * its DoF values mean anything. RotationToDof and DofToRotation undo each other step by step, so a
 * change to one needs its counterpart in the other. The four-joint kernels promise the same bits
 * as these, which ties them to the same operations in the same order.
 */
#include "modules/animation/runtime/joint_axes.h"

#include <cmath>

#include "modules/animation/binding/quaternion_to_euler.h"
#include "modules/animation/runtime/joint_axes_lanes.h"
#include "modules/animation/runtime/rotation_lanes.h"

using BlobFields::Float3Slot;
using BlobFields::Float4Slot;
using namespace RotationLanes;

namespace {

// Reads all four floats of the slot, which must be 16-byte aligned, and zeroes the fourth so that
// padding never enters a calculation.
__m128 Load3(const Float3Slot& slot) { return ClearW(_mm_load_ps(&slot.x)); }

// Gives conj(pre) q post, the joint's rotation seen in its own frame. FromAxes undoes it with pre
// q conj(post), which holds only while both frame rotations are unit length.
[[gnu::always_inline]] inline __m128 ToAxes(__m128 q, const JointAxes& axes)
{
    return Normalise(Multiply(Multiply(Conjugate(Load(axes.preRotation)), q), Load(axes.postRotation)));
}

[[gnu::always_inline]] inline __m128 FromAxes(__m128 q, const JointAxes& axes)
{
    return Normalise(Multiply(Multiply(Load(axes.preRotation), q), Conjugate(Load(axes.postRotation))));
}

// Divide turns radians into values relative to the limits; without it the values become radians
// again.
template <bool Divide>
[[gnu::always_inline]] inline __m128 ByLimits(const AxesLimit& limits, __m128 v)
{
    return ClearW(JointAxesLanes::ScaleByLimits<Divide>(Load3(limits.limitMin), Load3(limits.limitMax), v));
}

// Moves the sign bits of the sign vector's x, y, z onto t.
[[gnu::always_inline]] inline __m128 ApplySign(__m128 t, const JointAxes& axes)
{
    return JointAxesLanes::FlipBySign(t, Load3(axes.sign));
}

// (x, y, z) / w, by DofWEpsilon where |w| is below it.
[[gnu::always_inline]] inline __m128 DivideByW(__m128 q)
{
    // At a half turn w is 0, so an x of 1 becomes 1e6 rather than infinity, and its arc tangent
    // still gives an angle close to a half turn.
    return ClearW(_mm_mul_ps(q, JointAxesLanes::ReciprocalOfW(Splat<3>(q))));
}

[[gnu::always_inline]] inline __m128 RotationToDof(__m128 q, const JointAxes& axes)
{
    if (axes.type == JointAxes::EulerType) {
        // The Euler type skips axes.sign here and in DofToRotation alike, so the two stay inverse.
        // Order 0 matches EulerToQuaternionXYZ.
        const Float4Slot euler = QuaternionToEuler(0, Store(ToAxes(q, axes)));
        return ByLimits<true>(axes.limit, ClearW(Load(euler)));
    }
    // The ratios to w do not depend on the length: the frame change of a unit rotation through
    // unit frames needs no normalising here.
    const __m128 v =
        DivideByW(Multiply(Multiply(Conjugate(Load(axes.preRotation)), q), Load(axes.postRotation)));
    __m128 t = v;
    if (axes.type == JointAxes::SwingAfterTwistType || axes.type == JointAxes::TwistAfterSwingType) {
        const __m128 vx = Splat<0>(v);
        // DofToRotation builds y = ty + x tz and z = tz - x ty for SwingAfterTwistType. Solving
        // for ty and tz gives (y - x z) / (1 + x x) and (z + x y) / (1 + x x). With x 1, y 0.75
        // and z -0.25, d is 2 and the result is ty 0.5, tz 0.25.
        const __m128 d = _mm_add_ps(_mm_set1_ps(1.0f), _mm_mul_ps(vx, vx));
        // (x, x z, x y) with the coupling sign of the type on the y and z lanes.
        const __m128 coupling = _mm_mul_ps(vx, _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 1, 2, 3)));
        const __m128 signs = axes.type == JointAxes::SwingAfterTwistType ? _mm_setr_ps(0.0f, -1.0f, 1.0f, 0.0f)
                                                                         : _mm_setr_ps(0.0f, 1.0f, -1.0f, 0.0f);
        const __m128 coupled = _mm_mul_ps(_mm_add_ps(v, _mm_mul_ps(signs, coupling)), Reciprocal(d));
        // The x lane is the twist itself and must not be divided by d, so it comes from v.
        t = Select(_mm_castsi128_ps(_mm_setr_epi32(-1, 0, 0, 0)), v, coupled);
    }
    // The sign comes off before the limits are applied, the reverse of DofToRotation, which scales
    // first and flips afterwards.
    return ByLimits<true>(axes.limit, AngleFromHalfTangent(ApplySign(t, axes)));
}

[[gnu::always_inline]] inline __m128 DofToRotation(__m128 dof, const JointAxes& axes)
{
    const __m128 angles = ByLimits<false>(axes.limit, ClearW(dof));
    if (axes.type == JointAxes::EulerType)
        return FromAxes(RotationLanes::EulerToQuaternionXYZ(angles), axes);
    // Half-angle tangents are the x, y, z of a quaternion whose w is 1: a quarter turn about x
    // gives (1, 0, 0, 1), which normalises to about (0.707, 0, 0, 0.707).
    const __m128 t = ApplySign(ClearW(HalfAngleTangent(angles)), axes);
    __m128 q = t;
    if (axes.type == JointAxes::SwingAfterTwistType || axes.type == JointAxes::TwistAfterSwingType) {
        const __m128 tx = Splat<0>(t);
        const __m128 coupling = _mm_mul_ps(tx, _mm_shuffle_ps(t, t, _MM_SHUFFLE(3, 1, 2, 3)));
        // These signs are the opposite of those in RotationToDof. With t (1, 0.5, 0.25),
        // SwingAfterTwistType gives y 0.75 and z -0.25.
        const __m128 signs = axes.type == JointAxes::SwingAfterTwistType ? _mm_setr_ps(0.0f, 1.0f, -1.0f, 0.0f)
                                                                         : _mm_setr_ps(0.0f, -1.0f, 1.0f, 0.0f);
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
    // The leading :: reaches the file-local kernel, which the member of the same name would
    // otherwise hide.
    return Store(::RotationToDof(Load(q), axes));
}

Float4Slot JointAxes::DofToRotation(const Float4Slot& dof, const JointAxes& axes)
{
    return Store(::DofToRotation(Load(dof), axes));
}

Float4Slot QuaternionNormalizeSafe(const Float4Slot& q)
{
    const float squared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // Written as a negated test so that a NaN, which fails the comparison, also yields the
    // identity.
    if (!(squared > JointAxesConstants::SafeNormaliseEpsilon))
        return Float4Slot{0.0f, 0.0f, 0.0f, 1.0f};
    const float inverse = 1.0f / std::sqrt(squared);
    return Float4Slot{q.x * inverse, q.y * inverse, q.z * inverse, q.w * inverse};
}

Float4Slot HalfAngleTangent(const Float4Slot& angles) { return Store(RotationLanes::HalfAngleTangent(Load(angles))); }

// Runs the vector kernel on lane 0, so the scalar gets the same wrapping and clamping.
float HalfAngleTangentScalar(float angle) { return _mm_cvtss_f32(RotationLanes::HalfAngleTangent(_mm_set_ss(angle))); }

Float4Slot AngleFromHalfTangent(const Float4Slot& t) { return Store(RotationLanes::AngleFromHalfTangent(Load(t))); }

Float4Slot EulerToQuaternionXYZ(const Float4Slot& angles)
{
    return Store(RotationLanes::EulerToQuaternionXYZ(Load(angles)));
}

// The vectors must be orthonormal and right-handed, since the matrix is read as a pure rotation.
Float4Slot RotationFromAxisVectors(const Float3Slot& x, const Float3Slot& y, const Float3Slot& z)
{
    // The matrix's columns are the three vectors: m[row][column].
    const float m00 = x.x, m10 = x.y, m20 = x.z;
    const float m01 = y.x, m11 = y.y, m21 = y.z;
    const float m02 = z.x, m12 = z.y, m22 = z.z;
    const float trace = m00 + m11 + m22;
    Float4Slot q;
    // Each branch yields the quaternion times four times one of its components, a factor that
    // Normalise removes. The branch is chosen so that this component is not small. A half turn
    // about x has the diagonal (1, -1, -1) and trace -1: the second branch gives (4, 0, 0, 0),
    // while the first would give all zeros.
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
    // Without axes the vector is read as plain half-angle tangents, with no limits or signs: (1,
    // 0, 0) is a quarter turn about x.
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
    // Matches the branch without axes in SetNodeRotationFromDof: (0.6, 0, 0, 0.8) gives x 0.75,
    // and normalising (0.75, 0, 0, 1) returns the same rotation. A quaternion and its negation
    // give the same ratios.
    return Store(DivideByW(rotation));
}

namespace SkeletonAxes {

Float4Slot ApplyPostRotation(const Skeleton& skeleton, int32_t node, const Float4Slot& q)
{
    const JointAxes& axes = skeleton.axes[uint32_t(skeleton.nodes[uint32_t(node)].axesIndex)];
    return Store(Normalise(Multiply(Load(q), Load(axes.postRotation))));
}

// Undoes ApplyPostRotation, up to rounding.
Float4Slot RemovePostRotation(const Skeleton& skeleton, int32_t node, const Float4Slot& q)
{
    const JointAxes& axes = skeleton.axes[uint32_t(skeleton.nodes[uint32_t(node)].axesIndex)];
    return Store(Normalise(Multiply(Load(q), Conjugate(Load(axes.postRotation)))));
}

}  // namespace SkeletonAxes

Float4Slot AlignBoneAxis(const Skeleton& skeleton, const Float4Slot& reference, const Float4Slot& rotation,
                         int32_t node)
{
    const int32_t axesIndex = skeleton.nodes[uint32_t(node)].axesIndex;
    if (axesIndex < 0)
        return rotation;
    const __m128 post = Load(skeleton.axes[uint32_t(axesIndex)].postRotation);
    const __m128 unitX = _mm_setr_ps(1.0f, 0.0f, 0.0f, 0.0f);
    // Both bone axes are expressed in the space the two rotations map into, so reference and
    // rotation must share the same parent frame.
    const __m128 from = Rotate(Normalise(Multiply(Load(rotation), post)), unitX);
    const __m128 to = Rotate(Normalise(Multiply(Load(reference), post)), unitX);
    const __m128 arc = ArcBetween(from, to);
    // Opposite axes name no single turn (the arc is zero): the rotation stays.
    if (!(_mm_cvtss_f32(QuaternionLanes::Dot(arc, arc)) > JointAxesConstants::SafeNormaliseEpsilon))
        return rotation;
    // The arc multiplies from the left because it was measured in that outer space, not in the
    // bone's own frame.
    return Store(Normalise(Multiply(arc, Load(rotation))));
}

void SkeletonPose::AlignNodeAxis(const Skeleton& skeleton, const SkeletonPose& referencePose, SkeletonPose& pose,
                                 int32_t node)
{
    TrsTransform& transform = pose[uint32_t(node)];
    // Only the rotation is replaced; the rest of the transform stays.
    transform.rotation = AlignBoneAxis(skeleton, referencePose[uint32_t(node)].rotation, transform.rotation, node);
}

namespace {

__m128 FixedAxis(int32_t code)
{
    using namespace JointAxesConstants;
    // The table is indexed by code + 2: code -2 reads the first entry, (0, -1, 0), and code 3 the
    // last, (0, 0, 1). The upper bound follows the table's size.
    if (code < FirstAxisCode || code >= FirstAxisCode + int32_t(sizeof(CodeAxes) / sizeof(CodeAxes[0])))
        return Load3(DefaultAxisX);
    return Load3(CodeAxes[code - FirstAxisCode]);
}

}  // namespace

// Rewrites the node's limits, signs, type, length and both frame rotations from the template and
// the reference pose. globalPose must already hold current global transforms for the node, its
// parent and the child. Returns the axes index, or -1 with nothing changed when the node has no
// axes.
int32_t Skeleton::SetupNodeAxes(Skeleton& skeleton, const SkeletonPose& globalPose,
                                const DefaultBoneAxes& boneTemplate, int32_t node, int32_t childNode,
                                bool useFirstSignSet, float lengthFactor)
{
    using namespace JointAxesConstants;
    const int32_t axesIndex = skeleton.nodes[uint32_t(node)].axesIndex;
    if (axesIndex < 0)
        return -1;
    JointAxes& axes = skeleton.axes[uint32_t(axesIndex)];
    const __m128 factor = Load3(LimitFactor);
    _mm_store_ps(&axes.limit.limitMin.x, _mm_mul_ps(Load3(boneTemplate.limitMin), factor));
    _mm_store_ps(&axes.limit.limitMax.x, _mm_mul_ps(Load3(boneTemplate.limitMax), factor));
    const __m128 signSet = Load3(useFirstSignSet ? PlainSign : MirroredSign);
    _mm_store_ps(&axes.sign.x, ClearW(_mm_mul_ps(Load3(boneTemplate.sign), signSet)));
    axes.type = boneTemplate.type;
    float length = DefaultLength;

    const TrsTransform& global = globalPose[uint32_t(node)];
    const __m128 mainAxis = Load3(boneTemplate.axis);
    __m128 e1 = Load3(DefaultAxisX), e2 = Load3(DefaultAxisY), e3 = Load3(DefaultAxisZ);
    if (childNode >= 0) {
        const __m128 toChild = _mm_sub_ps(Load3(globalPose[uint32_t(childNode)].position), Load3(global.position));
        // A negative lengthFactor makes the bone axis point away from the child.
        const __m128 x = _mm_mul_ps(toChild, _mm_set1_ps(lengthFactor));
        const __m128 side = Cross(mainAxis, x);
        // A main axis parallel to the bone direction leaves no perpendicular to build from, so the
        // unit axes and the default length are kept in that case too.
        if (Length3(x) > MinimumLength && Length3(side) > MinimumLength) {
            length = Length3(x);
            e1 = NormaliseVector(x);
            e2 = NormaliseVector(side);
            // Completes a right-handed frame, as RotationFromAxisVectors needs. With the main axis
            // on z and the child along x, e2 is y and e3 is z again: e3 follows the part of the
            // main axis perpendicular to the bone.
            e3 = Cross(e1, e2);
        }
    }
    // An axis code overrides the direction found from the child but not the measured length. If
    // the coded axis is parallel to the main axis, the earlier frame stands.
    if (boneTemplate.axisCode != 0) {
        const __m128 a = FixedAxis(boneTemplate.axisCode);
        const __m128 side = Cross(mainAxis, a);
        if (Length3(side) > MinimumLength) {
            e1 = a;
            e2 = NormaliseVector(side);
            e3 = Cross(a, e2);
        }
    }
    axes.length = std::fabs(lengthFactor) * length;
    const __m128 f = Load(RotationFromAxisVectors(Store3(e1), Store3(e2), Store3(e3)));
    const __m128 templateRotation =
        _mm_mul_ps(Load(boneTemplate.rotation), _mm_load_ps(&(useFirstSignSet ? PlainRotation : MirroredRotation).x));
    const __m128 globalRotation = Load(global.rotation);
    const int32_t parent = skeleton.nodes[uint32_t(node)].parentIndex;
    const __m128 parentRotation =
        parent < 0 ? _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f) : Load(globalPose[uint32_t(parent)].rotation);
    // Makes global rotation times postRotation equal f, so the x axis of that product is the bone
    // axis AlignBoneAxis works with.
    _mm_store_ps(&axes.postRotation.x, Normalise(Multiply(Conjugate(globalRotation), f)));
    // With this pair, an identity in axes space maps to conj(parent) templateRotation global,
    // because f cancels. An identity template therefore makes the node's local rotation in
    // globalPose the neutral one.
    _mm_store_ps(&axes.preRotation.x,
                 Normalise(Multiply(Multiply(Conjugate(parentRotation), templateRotation), f)));
    return axesIndex;
}
