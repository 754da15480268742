// World-space maths over the hierarchy arrays: every query walks the parent indices from the
// node to the root and recomputes from the local records, 4-wide. Node matrix
// M = T(p) R(q) S(s); local-to-world is M_root ... M_parent M_node.

#include <cmath>

#include "objects/transform/transform_hierarchy.h"
#include "objects/transform/transform_simd.h"

using namespace TransformSimd;

namespace {

// Each column is stored as four consecutive floats, so column 2 starts at data[8] and the
// translation at data[12]. The fourth row is fixed here, so callers may pass columns with anything
// in lane 3.
Matrix4x4f ColumnsToMatrix(const __m128 columns[4])
{
    Matrix4x4f m;
    for (int column = 0; column < 4; ++column)
        _mm_storeu_ps(m.data + column * 4, columns[column]);
    // These must come after the stores, which have just written lane 3 of each column into the
    // same four elements.
    m.data[3] = 0.0f;
    m.data[7] = 0.0f;
    m.data[11] = 0.0f;
    m.data[15] = 1.0f;
    return m;
}

// Elements go through Get(row, column), so this does not depend on how Matrix3x3 lays out its
// storage. Lane 3 of the columns is dropped.
Matrix3x3 ColumnsToMatrix3x3(const __m128 columns[3])
{
    Matrix3x3 m;
    for (int column = 0; column < 3; ++column) {
        const Vector3f v = ToVector3(columns[column]);
        m.Get(0, column) = v.x;
        m.Get(1, column) = v.y;
        m.Get(2, column) = v.z;
    }
    return m;
}

void LoadColumns3x3(const Matrix3x3& m, __m128 columns[3])
{
    // _mm_set_ps takes its arguments from lane 3 down to lane 0, hence the reversed rows: row 0
    // ends up in lane 0. Lane 3 is set to zero.
    for (int column = 0; column < 3; ++column)
        columns[column] = _mm_set_ps(0.0f, m.Get(2, column), m.Get(1, column), m.Get(0, column));
}

// Linear 3x3 product by columns.
void MultiplyLinear(const __m128 a[3], const __m128 b[3], __m128 out[3])
{
    // The product is built in a temporary because callers pass the same array as input and output,
    // as in MultiplyLinear(parent, m, m) or MultiplyLinear(out, inverse, out). Writing column 0
    // straight into out would change an operand that columns 1 and 2 still need.
    __m128 result[3];
    for (int column = 0; column < 3; ++column) {
        const __m128 c = b[column];
        // Column c of the product is a applied to column c of b: the columns of a weighted by the
        // x, y and z of that column.
        result[column] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(a[0], Splat0(c)), _mm_mul_ps(a[1], Splat1(c))),
                                    _mm_mul_ps(a[2], Splat2(c)));
    }
    for (int column = 0; column < 3; ++column)
        out[column] = result[column];
}

// The linear part R(q) S(s) of the node matrix. Scaling comes first in that product, so each scale
// component multiplies a whole rotation column: a scale of (2, 1, 1) doubles only the image of the
// local x axis.
void RotationScaleColumns(const TransformTRS& trs, __m128 out[3])
{
    RotationColumns(trs.rotation, out);
    out[0] = _mm_mul_ps(out[0], Splat0(trs.scale));
    out[1] = _mm_mul_ps(out[1], Splat1(trs.scale));
    out[2] = _mm_mul_ps(out[2], Splat2(trs.scale));
}

__m128 WorldPosition(const TransformHierarchy* hierarchy, int32_t index)
{
    // A node's own rotation and scale do not move its origin, so the walk starts with the bare
    // local position and applies only the ancestors. Lane 3 of a stored position is unused and is
    // masked off before it can enter the sums.
    __m128 v = _mm_and_ps(hierarchy->localTRS[index].position, XyzMask());
    for (int32_t node = hierarchy->parentIndex[index]; node != -1; node = hierarchy->parentIndex[node]) {
        const TransformTRS& trs = hierarchy->localTRS[node];
        // Scale, then rotate, then translate, as T R S demands. A child at (1, 0, 0) under an
        // unrotated root at (5, 0, 0) with scale 2 gives 2 * 1 + 5, so (7, 0, 0).
        v = _mm_add_ps(Rotate(trs.rotation, _mm_mul_ps(trs.scale, v)), _mm_and_ps(trs.position, XyzMask()));
    }
    return v;
}

__m128 WorldRotation(const TransformHierarchy* hierarchy, int32_t index)
{
    __m128 r = hierarchy->localTRS[index].rotation;
    for (int32_t node = hierarchy->parentIndex[index]; node != -1; node = hierarchy->parentIndex[node]) {
        const TransformTRS& trs = hierarchy->localTRS[node];
        // The parent's rotation goes on the left because it acts after everything gathered below
        // it. A parent with negative scale components mirrors its children, so the gathered
        // rotation is mirrored by that scale before the parent's rotation is applied. No step here
        // renormalises the product.
        r = QuaternionMultiply(trs.rotation, MirrorRotation(r, trs.scale));
    }
    return r;
}

// From the root down to node (inclusive): v = (1 / s) (R(conj q)(v - p)), translations only
// when withTranslation. Recursion depth is the node's depth.
__m128 InversePoint(const TransformHierarchy* hierarchy, int32_t node, __m128 v, bool withTranslation)
{
    // Local-to-world applies the root last, so its inverse has to remove the root first. The
    // parent links only lead upwards, and the recursion turns that order round: the work at each
    // level happens after the call for its parent has returned.
    const int32_t parent = hierarchy->parentIndex[node];
    if (parent != -1)
        v = InversePoint(hierarchy, parent, v, withTranslation);
    const TransformTRS& trs = hierarchy->localTRS[node];
    if (withTranslation)
        v = _mm_sub_ps(v, _mm_and_ps(trs.position, XyzMask()));
    // Undoes one level of WorldPosition in reverse order: the translation is already off, then the
    // rotation, then the scale. A world point (7, 0, 0) under an unrotated root at (5, 0, 0) with
    // scale 2 gives (7 - 5) / 2, so (1, 0, 0).
    return _mm_mul_ps(SafeReciprocal(trs.scale), Rotate(Conjugate(trs.rotation), v));
}

// From the root down to node (inclusive): Q = conj(q) (x) Q, then Q mirrored by the level's
// scale signs; the position, when given, as InversePoint.
void InversePose(const TransformHierarchy* hierarchy, int32_t node, __m128* position, __m128& rotation)
{
    const int32_t parent = hierarchy->parentIndex[node];
    if (parent != -1)
        InversePose(hierarchy, parent, position, rotation);
    const TransformTRS& trs = hierarchy->localTRS[node];
    // The rotation does not depend on the position, so a caller that needs only the rotation
    // passes null and skips this work.
    if (position != nullptr) {
        const __m128 local = _mm_sub_ps(*position, _mm_and_ps(trs.position, XyzMask()));
        *position = _mm_mul_ps(SafeReciprocal(trs.scale), Rotate(Conjugate(trs.rotation), local));
    }
    // WorldRotation mirrors and then multiplies by the level's rotation; here the conjugate
    // multiplies first and the mirror follows, which undoes those two steps in opposite order.
    rotation = MirrorRotation(QuaternionMultiply(Conjugate(trs.rotation), rotation), trs.scale);
}

void InverseRotationScale(const TransformHierarchy* hierarchy, int32_t index, __m128 out[3])
{
    const TransformTRS& own = hierarchy->localTRS[index];
    InverseRotationScaleColumns(own.rotation, own.scale, out);
    // The inverse of a product is the product of the inverses in reverse order, with the node's
    // own inverse leftmost. Each ancestor is therefore multiplied on the right while walking up,
    // which needs no recursion, unlike InversePoint.
    for (int32_t node = hierarchy->parentIndex[index]; node != -1; node = hierarchy->parentIndex[node]) {
        const TransformTRS& trs = hierarchy->localTRS[node];
        __m128 inverse[3];
        InverseRotationScaleColumns(trs.rotation, trs.scale, inverse);
        MultiplyLinear(out, inverse, out);
    }
}

}  // namespace

Matrix4x4f Matrix3x4ToMatrix4x4(const TransformMatrix3x4& m) { return ColumnsToMatrix(m.columns); }

Vector3f QuaternionToEuler(RotationOrder order, const Quaternionf& q)
{
    // The exact conversion; an order outside 0 to 5 answers (0, 0, 0) there.
    return Quaternionf::ToEulerOrdered(q, order);
}

// ---- Queries ----------------------------------------------------------------------------------

Vector3f TransformHierarchy::GetWorldPosition(const TransformHierarchy* hierarchy, int32_t index)
{
    return ToVector3(WorldPosition(hierarchy, index));
}

Quaternionf TransformHierarchy::GetWorldRotation(const TransformHierarchy* hierarchy, int32_t index)
{
    return ToQuaternion(WorldRotation(hierarchy, index));
}

// Runs the steps of WorldPosition and WorldRotation in a single walk. The outputs are written only
// after the walk has ended.
void TransformHierarchy::GetWorldPositionAndRotation(const TransformHierarchy* hierarchy, int32_t index,
                                                     Vector3f& position, Quaternionf& rotation)
{
    __m128 v = _mm_and_ps(hierarchy->localTRS[index].position, XyzMask());
    __m128 r = hierarchy->localTRS[index].rotation;
    for (int32_t node = hierarchy->parentIndex[index]; node != -1; node = hierarchy->parentIndex[node]) {
        const TransformTRS& trs = hierarchy->localTRS[node];
        v = _mm_add_ps(Rotate(trs.rotation, _mm_mul_ps(trs.scale, v)), _mm_and_ps(trs.position, XyzMask()));
        r = QuaternionMultiply(trs.rotation, MirrorRotation(r, trs.scale));
    }
    position = ToVector3(v);
    rotation = ToQuaternion(r);
}

TransformMatrix3x4 TransformHierarchy::GetLocalToWorldMatrix3x4(const TransformHierarchy* hierarchy, int32_t index)
{
    TransformMatrix3x4 m;
    const TransformTRS& own = hierarchy->localTRS[index];
    NodeMatrix(own.position, own.rotation, own.scale, m.columns);
    for (int32_t node = hierarchy->parentIndex[index]; node != -1; node = hierarchy->parentIndex[node]) {
        const TransformTRS& trs = hierarchy->localTRS[node];
        __m128 parent[4];
        NodeMatrix(trs.position, trs.rotation, trs.scale, parent);
        // The ancestor is multiplied on the left, so after each pass m maps from the node's space
        // to the space that ancestor lives in. Shear from a non-uniform scale above a rotated node
        // is kept in the matrix.
        MultiplyAffine(parent, m.columns, m.columns);
    }
    return m;
}

Matrix4x4f TransformHierarchy::GetLocalToWorldMatrix(const TransformHierarchy* hierarchy, int32_t index)
{
    return Matrix3x4ToMatrix4x4(GetLocalToWorldMatrix3x4(hierarchy, index));
}

// Inverts level by level instead of inverting the finished local-to-world matrix, which would be
// singular with a zero scale. With such a scale the result is finite but no true inverse.
Matrix4x4f TransformHierarchy::GetWorldToLocalMatrix(const TransformHierarchy* hierarchy, int32_t index)
{
    __m128 m[4];
    const TransformTRS& own = hierarchy->localTRS[index];
    InverseNodeMatrix(own.position, own.rotation, own.scale, m);
    for (int32_t node = hierarchy->parentIndex[index]; node != -1; node = hierarchy->parentIndex[node]) {
        const TransformTRS& trs = hierarchy->localTRS[node];
        __m128 inverse[4];
        InverseNodeMatrix(trs.position, trs.rotation, trs.scale, inverse);
        // Ancestors are appended on the right, the opposite side from GetLocalToWorldMatrix3x4,
        // because the inverse of M_root M_node is the inverse of M_node times the inverse of
        // M_root.
        MultiplyAffine(m, inverse, m);
    }
    return ColumnsToMatrix(m);
}

// Only the axes are free of scale. The translation is the true world position, in which the
// ancestors' scales still count.
Matrix4x4f TransformHierarchy::GetLocalToWorldMatrixNoScale(const TransformHierarchy* hierarchy, int32_t index)
{
    Vector3f position;
    Quaternionf rotation;
    GetWorldPositionAndRotation(hierarchy, index, position, rotation);
    __m128 m[4];
    RotationColumns(Load(rotation), m);
    m[3] = Load(position);
    return ColumnsToMatrix(m);
}

Matrix4x4f TransformHierarchy::GetWorldToLocalMatrixNoScale(const TransformHierarchy* hierarchy, int32_t index)
{
    Vector3f position;
    Quaternionf rotation;
    GetWorldPositionAndRotation(hierarchy, index, position, rotation);
    __m128 m[4];
    RotationColumns(Load(rotation), m);
    // The transpose inverts the rotation. Column 3 is zeroed beforehand so that the transposed
    // axes get zero in lane 3; what the transpose leaves in column 3 is overwritten below.
    m[3] = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(m[0], m[1], m[2], m[3]);
    const __m128 minusP = _mm_xor_ps(Load(position), XyzSignMask());
    // The translation is the inverse rotation applied to the negated position, so that the node's
    // world position maps to the origin. With no rotation and a position of (3, 0, 0) it is (-3,
    // 0, 0).
    m[3] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(m[0], Splat0(minusP)), _mm_mul_ps(m[1], Splat1(minusP))),
                      _mm_mul_ps(m[2], Splat2(minusP)));
    return ColumnsToMatrix(m);
}

Matrix3x3 TransformHierarchy::GetWorldRotationScale(const TransformHierarchy* hierarchy, int32_t index)
{
    __m128 m[3];
    RotationScaleColumns(hierarchy->localTRS[index], m);
    for (int32_t node = hierarchy->parentIndex[index]; node != -1; node = hierarchy->parentIndex[node]) {
        __m128 parent[3];
        RotationScaleColumns(hierarchy->localTRS[node], parent);
        // Each ancestor's rotation and scale multiplies on the left, as in the full matrix but
        // without translations.
        MultiplyLinear(parent, m, m);
    }
    return ColumnsToMatrix3x3(m);
}

Matrix3x3 TransformHierarchy::GetInverseWorldRotationScale(const TransformHierarchy* hierarchy, int32_t index)
{
    __m128 m[3];
    InverseRotationScale(hierarchy, index, m);
    return ColumnsToMatrix3x3(m);
}

// Solves R(worldRotation) K = world rotation-and-scale for K. SetWorldPose takes its scale
// argument in this form and multiplies the rotation back on.
Matrix3x3 TransformHierarchy::GetWorldScaleMatrix(const TransformHierarchy* hierarchy, int32_t index,
                                                  const Quaternionf& worldRotation)
{
    __m128 rotationScale[3];
    LoadColumns3x3(GetWorldRotationScale(hierarchy, index), rotationScale);
    __m128 inverseRotation[3];
    RotationColumns(Conjugate(Load(worldRotation)), inverseRotation);
    __m128 m[3];
    MultiplyLinear(inverseRotation, rotationScale, m);
    return ColumnsToMatrix3x3(m);
}

Vector3f TransformHierarchy::TransformPoint(const TransformHierarchy* hierarchy, int32_t index, const Vector3f& v)
{
    __m128 value = Load(v);
    // Starts at the node itself, not at its parent as WorldPosition does, because v is given in
    // the node's own space and its own scale and rotation apply too.
    for (int32_t node = index; node != -1; node = hierarchy->parentIndex[node]) {
        const TransformTRS& trs = hierarchy->localTRS[node];
        value = _mm_add_ps(Rotate(trs.rotation, _mm_mul_ps(trs.scale, value)), _mm_and_ps(trs.position, XyzMask()));
    }
    return ToVector3(value);
}

Vector3f TransformHierarchy::TransformVector(const TransformHierarchy* hierarchy, int32_t index, const Vector3f& v)
{
    __m128 value = Load(v);
    for (int32_t node = index; node != -1; node = hierarchy->parentIndex[node]) {
        const TransformTRS& trs = hierarchy->localTRS[node];
        // The TransformPoint step without the translation, so the result depends on rotation and
        // scale but not on where the nodes are.
        value = Rotate(trs.rotation, _mm_mul_ps(trs.scale, value));
    }
    return ToVector3(value);
}

Vector3f TransformHierarchy::TransformDirection(const TransformHierarchy* hierarchy, int32_t index, const Vector3f& v)
{
    // The node's own scale is not read at all, not even its signs; mirroring starts with the
    // parent.
    __m128 value = Rotate(hierarchy->localTRS[index].rotation, Load(v));
    for (int32_t node = hierarchy->parentIndex[index]; node != -1; node = hierarchy->parentIndex[node]) {
        const TransformTRS& trs = hierarchy->localTRS[node];
        value = Rotate(trs.rotation, MirrorDirection(value, trs.scale));
    }
    return ToVector3(value);
}

Vector3f TransformHierarchy::InverseTransformPoint(const TransformHierarchy* hierarchy, int32_t index,
                                                   const Vector3f& v)
{
    return ToVector3(InversePoint(hierarchy, index, Load(v), true));
}

Vector3f TransformHierarchy::InverseTransformVector(const TransformHierarchy* hierarchy, int32_t index,
                                                    const Vector3f& v)
{
    return ToVector3(InversePoint(hierarchy, index, Load(v), false));
}

namespace {

// From the root down: v = R(conj q) v, then mirrored by the level's negative scale
// components at every level above the node itself.
__m128 InverseDirection(const TransformHierarchy* hierarchy, int32_t node, __m128 v, bool isNode)
{
    const int32_t parent = hierarchy->parentIndex[node];
    // Passing false makes every ancestor mirror. Only the outermost call, for the node itself, has
    // isNode set, which matches TransformDirection leaving the node's own scale out.
    if (parent != -1)
        v = InverseDirection(hierarchy, parent, v, false);
    const TransformTRS& trs = hierarchy->localTRS[node];
    v = Rotate(Conjugate(trs.rotation), v);
    // The mirror comes after the rotation has been undone, because TransformDirection mirrors
    // before it rotates at the same level.
    return isNode ? v : MirrorDirection(v, trs.scale);
}

}  // namespace

Vector3f TransformHierarchy::InverseTransformDirection(const TransformHierarchy* hierarchy, int32_t index,
                                                       const Vector3f& v)
{
    return ToVector3(InverseDirection(hierarchy, index, Load(v), true));
}

// ---- Writes -----------------------------------------------------------------------------------

bool TransformHierarchy::SetWorldPosition(TransformHierarchy* hierarchy, int32_t index, const Vector3f& position)
{
    const int32_t parent = hierarchy->parentIndex[index];
    // A local position is expressed in the parent's space, so the inverse runs over the parent and
    // its ancestors but not over the node itself. The root has no parent slot to index, and its
    // world position is its local one.
    const Vector3f local = parent == -1 ? position : InverseTransformPoint(hierarchy, parent, position);
    return SetLocalPosition(hierarchy, index, local);
}

// Takes the parent's slot instead of the node's, so the node itself need not be in the arrays. The
// result is not normalised here; SetWorldRotation leaves that to SetLocalRotationNormalized.
Quaternionf TransformHierarchy::WorldToLocalRotation(const TransformHierarchy* hierarchy, int32_t parent,
                                                     const Quaternionf& q)
{
    __m128 rotation = Load(q);
    if (parent != -1)
        InversePose(hierarchy, parent, nullptr, rotation);
    return ToQuaternion(rotation);
}

void TransformHierarchy::WorldToLocalPose(const TransformHierarchy* hierarchy, int32_t parent, Vector3f& position,
                                          Quaternionf& rotation)
{
    // Without a parent, world and local space are the same, so both references keep their values.
    if (parent == -1)
        return;
    __m128 p = Load(position);
    __m128 r = Load(rotation);
    InversePose(hierarchy, parent, &p, r);
    position = ToVector3(p);
    rotation = ToQuaternion(r);
}

bool TransformHierarchy::SetWorldRotation(TransformHierarchy* hierarchy, int32_t index, const Quaternionf& rotation)
{
    return SetLocalRotationNormalized(hierarchy, index,
                                      WorldToLocalRotation(hierarchy, hierarchy->parentIndex[index], rotation));
}

bool TransformHierarchy::SetWorldPose(TransformHierarchy* hierarchy, int32_t index, const Vector3f& position,
                                      const Quaternionf& rotation, const Matrix3x3& scale)
{
    const int32_t parent = hierarchy->parentIndex[index];
    Vector3f localPosition = position;
    Quaternionf localRotation = rotation;
    WorldToLocalPose(hierarchy, parent, localPosition, localRotation);
    // The pose has to be stored before the scale is worked out, since the local rotation is read
    // back from the record further down.
    const bool poseChanged = SetLocalPositionRotation(hierarchy, index, localPosition, localRotation);

    // The world rotation-and-scale wanted, R(Q) K, without the parent's part and without the
    // new local rotation; its diagonal becomes the local scale.
    __m128 wanted[3];
    __m128 scaleColumns[3];
    RotationColumns(Load(rotation), wanted);
    LoadColumns3x3(scale, scaleColumns);
    MultiplyLinear(wanted, scaleColumns, wanted);
    if (parent != -1) {
        __m128 parentInverse[3];
        InverseRotationScale(hierarchy, parent, parentInverse);
        // Strips the ancestors' rotation and scale from the left. With no rotations, a K of
        // identity and a parent scale of 2, this leaves 0.5 on the diagonal, which becomes the
        // local scale.
        MultiplyLinear(parentInverse, wanted, wanted);
    }
    __m128 inverseLocal[3];
    RotationColumns(Conjugate(hierarchy->localTRS[index].rotation), inverseLocal);
    MultiplyLinear(inverseLocal, wanted, wanted);
    const Vector3f column0 = ToVector3(wanted[0]);
    const Vector3f column1 = ToVector3(wanted[1]);
    const Vector3f column2 = ToVector3(wanted[2]);
    // Only the diagonal fits a local scale; the off-diagonal elements are the dropped shear. The
    // call stands on its own line because inside the || below it would be skipped whenever the
    // pose had changed.
    const bool scaleChanged = SetLocalScale(hierarchy, index, Vector3f(column0.x, column1.y, column2.z));
    return poseChanged || scaleChanged;
}

bool TransformHierarchy::SetLocalEulerAngles(TransformHierarchy* hierarchy, int32_t index, const Vector3f& angles,
                                             RotationOrder order)
{
    // Tested before anything is read or written, so a rejected order leaves the pose and the
    // change marks as they were.
    if (int32_t(order) < 0 || int32_t(order) >= RotationOrderCount)
        return false;
    Quaternionf q = GetLocalRotation(hierarchy, index);
    Quaternionf::FromEulerOrdered(angles, order, q);
    return SetLocalRotationNormalized(hierarchy, index, q);
}

bool TransformHierarchy::RotateAroundWorldAxis(TransformHierarchy* hierarchy, int32_t index, const Vector3f& axis,
                                               float angle)
{
    const float length = Magnitude(axis);
    Quaternionf r = Quaternionf::Identity();
    // A zero axis would divide by zero below. It keeps the identity instead, and the rest of the
    // method still runs with it.
    if (length > 0.0f) {
        const float halfAngle = angle * 0.5f;
        // Dividing by the length here normalises the axis within the same multiplication. For axis
        // (0, 0, 2) and an angle of pi, the half angle's sine is 1, s is 0.5 and r is (0, 0, 1,
        // 0).
        const float s = std::sin(halfAngle) / length;
        r = Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(halfAngle));
    }
    // With r on the left the turn happens after the node's world rotation, so the axis is read in
    // world space; on the right it would be an axis of the node. Only the rotation is written
    // back, so the node turns in place and its position stays.
    const Quaternionf world = ToQuaternion(QuaternionMultiply(Load(r), WorldRotation(hierarchy, index)));
    const int32_t parent = hierarchy->parentIndex[index];
    const Quaternionf local = parent == -1 ? world : WorldToLocalRotation(hierarchy, parent, world);
    return SetLocalRotationNormalized(hierarchy, index, local);
}
