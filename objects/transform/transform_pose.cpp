// The pose interface of Transform: each operation forwards to the hierarchy on the
// transform's node (created on first use) and the setters send the change when there is one.

#include <cmath>

#include "objects/transform/transform.h"

namespace {

// Reads and writes a transform's pose in world and local space, turns it about an axis, and maps
// points, vectors and matrices between the two spaces. Plain setters write and then notify through
// SendTransformChanged; their Deferred counterparts write without sending. The deferred world
// setters return whether something changed, so the caller can notify, while the deferred local
// ones leave a bit in the hierarchy's changeBytes for the node. When Hierarchy() yields null,
// writes do nothing and reads fall back to serialized fields, unchanged input, identity or zero.
constexpr uint32_t SentPosition = 0x1;
constexpr uint32_t SentRotation = 0x2;
constexpr uint32_t SentPositionRotation = 0x3;
// 0xB is 0x8 | 0x2 | 0x1, so a scale message also carries the position and rotation bits. The
// deferred scale setter records 0x08 alone.
constexpr uint32_t SentScale = 0xB;
constexpr uint8_t BytePosition = 0x01;
constexpr uint8_t ByteRotation = 0x02;
constexpr uint8_t ByteScale = 0x08;

// One comparison covers both ends of the range, because the unsigned cast turns a negative value
// into a large one. It relies on ZYX being the last enumerator.
bool IsValidOrder(RotationOrder order) { return uint32_t(order) <= uint32_t(RotationOrder::ZYX); }

// The turn of angle radians about the axis; false for an axis too short to give a direction.
bool AxisTurn(const Vector3f& axis, float angle, Quaternionf& turn)
{
    // The negated form also refuses a NaN length, which a plain "less than or equal" test would
    // let through. On refusal turn is left untouched.
    if (!(SqrMagnitude(axis) > Transform::AxisSqrLengthThreshold))
        return false;
    const Vector3f unit = Normalize(axis);
    // A unit quaternion holds the sine and cosine of half the angle. For axis (0, 0, 2) and angle
    // pi/2, unit is (0, 0, 1), half is pi/4 and turn becomes about (0, 0, 0.707, 0.707).
    const float half = angle * 0.5f;
    const float s = std::sin(half);
    turn = Quaternionf(unit.x * s, unit.y * s, unit.z * s, std::cos(half));
    return true;
}

}  // namespace

Vector3f Transform::GetPosition()
{
    TransformHierarchy* h = Hierarchy();
    // The fallback is the same field GetLocalPosition falls back to, so no parent is applied to
    // it.
    return h != nullptr ? TransformHierarchy::GetWorldPosition(h, node.index) : serializedPosition;
}

void Transform::SetPosition(const Vector3f& position)
{
    if (SetPositionDeferred(position))
        SendTransformChanged(this, SentPosition);
}

// True means the position changed and nobody has been told yet: the caller owes the message, as
// SetPosition shows.
bool Transform::SetPositionDeferred(const Vector3f& position)
{
    TransformHierarchy* h = Hierarchy();
    return h != nullptr && TransformHierarchy::SetWorldPosition(h, node.index, position);
}

Vector3f Transform::GetLocalPosition()
{
    TransformHierarchy* h = Hierarchy();
    return h != nullptr ? TransformHierarchy::GetLocalPosition(h, node.index) : serializedPosition;
}

void Transform::SetLocalPosition(const Vector3f& position)
{
    TransformHierarchy* h = Hierarchy();
    if (h != nullptr && TransformHierarchy::SetLocalPosition(h, node.index, position))
        SendTransformChanged(this, SentPosition);
}

void Transform::SetLocalPositionDeferred(const Vector3f& position)
{
    TransformHierarchy* h = Hierarchy();
    // The bit is ORed in so that changes already recorded for this node survive. No message goes
    // out and the caller gets no result.
    if (h != nullptr && TransformHierarchy::SetLocalPosition(h, node.index, position))
        h->changeBytes[node.index] |= BytePosition;
}

Quaternionf Transform::GetRotation()
{
    TransformHierarchy* h = Hierarchy();
    return h != nullptr ? TransformHierarchy::GetWorldRotation(h, node.index) : serializedRotation;
}

void Transform::SetRotation(const Quaternionf& rotation)
{
    if (SetRotationDeferred(rotation))
        SendTransformChanged(this, SentRotation);
}

// As with SetPositionDeferred, a true result leaves the notification to the caller.
bool Transform::SetRotationDeferred(const Quaternionf& rotation)
{
    TransformHierarchy* h = Hierarchy();
    return h != nullptr && TransformHierarchy::SetWorldRotation(h, node.index, rotation);
}

Quaternionf Transform::GetLocalRotation()
{
    TransformHierarchy* h = Hierarchy();
    return h != nullptr ? TransformHierarchy::GetLocalRotation(h, node.index) : serializedRotation;
}

void Transform::SetLocalRotation(const Quaternionf& rotation)
{
    TransformHierarchy* h = Hierarchy();
    if (h != nullptr && TransformHierarchy::SetLocalRotationNormalized(h, node.index, rotation))
        SendTransformChanged(this, SentRotation);
}

void Transform::SetLocalRotationDeferred(const Quaternionf& rotation)
{
    TransformHierarchy* h = Hierarchy();
    if (h != nullptr && TransformHierarchy::SetLocalRotationNormalized(h, node.index, rotation))
        h->changeBytes[node.index] |= ByteRotation;
}

Vector3f Transform::GetLocalScale()
{
    TransformHierarchy* h = Hierarchy();
    return h != nullptr ? TransformHierarchy::GetLocalScale(h, node.index) : serializedScale;
}

void Transform::SetLocalScale(const Vector3f& scale)
{
    TransformHierarchy* h = Hierarchy();
    if (h != nullptr && TransformHierarchy::SetLocalScale(h, node.index, scale))
        SendTransformChanged(this, SentScale);
}

void Transform::SetLocalScaleDeferred(const Vector3f& scale)
{
    TransformHierarchy* h = Hierarchy();
    // Records the scale bit alone, whereas SetLocalScale announces position and rotation along
    // with it.
    if (h != nullptr && TransformHierarchy::SetLocalScale(h, node.index, scale))
        h->changeBytes[node.index] |= ByteScale;
}

void Transform::GetPositionAndRotation(Vector3f& position, Quaternionf& rotation)
{
    TransformHierarchy* h = Hierarchy();
    if (h == nullptr) {
        position = serializedPosition;
        rotation = serializedRotation;
        return;
    }
    TransformHierarchy::GetWorldPositionAndRotation(h, node.index, position, rotation);
}

void Transform::SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation)
{
    if (SetPositionAndRotationDeferred(position, rotation))
        SendTransformChanged(this, SentPositionRotation);
}

bool Transform::SetPositionAndRotationDeferred(const Vector3f& position, const Quaternionf& rotation)
{
    TransformHierarchy* h = Hierarchy();
    if (h == nullptr)
        return false;
    // The conversion below works in place, so it needs copies of the const arguments.
    Vector3f localPosition = position;
    Quaternionf localRotation = rotation;
    // Expresses the world pose in the space of the node's parent, since the hierarchy is written
    // through local values.
    TransformHierarchy::WorldToLocalPose(h, h->parentIndex[node.index], localPosition, localRotation);
    // Normalizing removes any length drift from the conversion. Writing both parts in one call
    // gives a single changed result, and so a single message.
    return TransformHierarchy::SetLocalPositionRotation(h, node.index, localPosition, Normalize(localRotation));
}

void Transform::SetLocalPose(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    TransformHierarchy* h = Hierarchy();
    if (h == nullptr)
        return;
    // Both results are stored before either is tested, so the scale is written whether or not the
    // pose changed.
    const bool moved = TransformHierarchy::SetLocalPositionRotation(h, node.index, position, Normalize(rotation));
    const bool scaled = TransformHierarchy::SetLocalScale(h, node.index, scale);
    // Scale is tested first because 0xB already contains the 0x3 of a pose change: when both
    // changed, one message covers them.
    if (scaled)
        SendTransformChanged(this, SentScale);
    else if (moved)
        SendTransformChanged(this, SentPositionRotation);
}

Matrix3x3 Transform::GetWorldScaleMatrix()
{
    TransformHierarchy* h = Hierarchy();
    if (h == nullptr)
        return Matrix3x3().SetIdentity();
    return TransformHierarchy::GetWorldScaleMatrix(h, node.index, TransformHierarchy::GetWorldRotation(h, node.index));
}

// Keeps only the diagonal, so any off-diagonal terms of the world scale are lost. Without a
// hierarchy the result is (1, 1, 1), not serializedScale.
Vector3f Transform::GetWorldScaleDiagonal()
{
    const Matrix3x3 m = GetWorldScaleMatrix();
    return Vector3f(m.Get(0, 0), m.Get(1, 1), m.Get(2, 2));
}

uint32_t Transform::GetWorldScaleFlags()
{
    TransformHierarchy* h = Hierarchy();
    return h != nullptr ? TransformHierarchy::GetWorldScaleFlags(h, node.index) : 0;
}

Vector3f Transform::GetLocalEulerAngles(RotationOrder order)
{
    // An invalid order yields zero angles, which a caller can't tell from a transform with no
    // rotation.
    if (!IsValidOrder(order))
        return Vector3f(0.0f, 0.0f, 0.0f);
    // The angles are derived from the quaternion, so they may differ from those last set while
    // describing the same rotation.
    return QuaternionToEuler(order, GetLocalRotation());
}

void Transform::SetLocalEulerAngles(const Vector3f& angles, RotationOrder order)
{
    TransformHierarchy* h = Hierarchy();
    // An invalid order stops the chain before the write, so nothing changes and nothing is sent.
    if (h != nullptr && IsValidOrder(order) && TransformHierarchy::SetLocalEulerAngles(h, node.index, angles, order))
        SendTransformChanged(this, SentRotation);
}

void Transform::RotateAroundParentAxis(const Vector3f& axis, float angle)
{
    Quaternionf turn;
    // With turn on the left it acts after the current rotation, so the axis is read in the
    // parent's space. Normalizing stops rounding error from building up over repeated turns.
    if (AxisTurn(axis, angle, turn))
        SetLocalRotation(Normalize(turn * GetLocalRotation()));
}

void Transform::RotateAroundLocalAxis(const Vector3f& axis, float angle)
{
    Quaternionf turn;
    // With turn on the right it acts before the current rotation, so the axis is read in the
    // transform's own space.
    if (AxisTurn(axis, angle, turn))
        SetLocalRotation(Normalize(GetLocalRotation() * turn));
}

void Transform::RotateAroundWorldAxis(const Vector3f& axis, float angle)
{
    TransformHierarchy* h = Hierarchy();
    // The axis goes on as given, without the length test and normalizing of AxisTurn that the two
    // methods above use.
    if (h != nullptr && TransformHierarchy::RotateAroundWorldAxis(h, node.index, axis, angle))
        SendTransformChanged(this, SentRotation);
}

void Transform::MoveLocalPointTo(const Vector3f& worldTarget, const Vector3f& localPoint)
{
    // Shifts the position by the gap between the target and where the point is now. With the
    // position at x = 1, the point at world x = 3 and a target of x = 10, the new position is 10 +
    // 1 - 3 = 8. Rotation and scale stay as they are.
    SetPosition(worldTarget + GetPosition() - TransformPoint(localPoint));
}

Vector3f Transform::TransformPoint(const Vector3f& v)
{
    TransformHierarchy* h = Hierarchy();
    // Returning v unchanged matches the identity that GetLocalToWorldMatrix gives in the same
    // case.
    return h != nullptr ? TransformHierarchy::TransformPoint(h, node.index, v) : v;
}

Vector3f Transform::InverseTransformPoint(const Vector3f& v)
{
    TransformHierarchy* h = Hierarchy();
    return h != nullptr ? TransformHierarchy::InverseTransformPoint(h, node.index, v) : v;
}

Vector3f Transform::TransformVector(const Vector3f& v)
{
    TransformHierarchy* h = Hierarchy();
    return h != nullptr ? TransformHierarchy::TransformVector(h, node.index, v) : v;
}

Vector3f Transform::InverseTransformVector(const Vector3f& v)
{
    TransformHierarchy* h = Hierarchy();
    return h != nullptr ? TransformHierarchy::InverseTransformVector(h, node.index, v) : v;
}

Vector3f Transform::TransformDirection(const Vector3f& v)
{
    TransformHierarchy* h = Hierarchy();
    return h != nullptr ? TransformHierarchy::TransformDirection(h, node.index, v) : v;
}

Vector3f Transform::InverseTransformDirection(const Vector3f& v)
{
    TransformHierarchy* h = Hierarchy();
    return h != nullptr ? TransformHierarchy::InverseTransformDirection(h, node.index, v) : v;
}

Matrix4x4f Transform::GetLocalToWorldMatrix()
{
    TransformHierarchy* h = Hierarchy();
    // The fallback is identity and isn't built from the serialized position, rotation and scale.
    return h != nullptr ? TransformHierarchy::GetLocalToWorldMatrix(h, node.index) : Matrix4x4f().SetIdentity();
}

Matrix4x4f Transform::GetWorldToLocalMatrix()
{
    TransformHierarchy* h = Hierarchy();
    return h != nullptr ? TransformHierarchy::GetWorldToLocalMatrix(h, node.index) : Matrix4x4f().SetIdentity();
}

Matrix4x4f Transform::GetLocalToWorldMatrixNoScale()
{
    TransformHierarchy* h = Hierarchy();
    return h != nullptr ? TransformHierarchy::GetLocalToWorldMatrixNoScale(h, node.index) : Matrix4x4f().SetIdentity();
}

Matrix4x4f Transform::GetWorldToLocalMatrixNoScale()
{
    TransformHierarchy* h = Hierarchy();
    // Identity here too, so without a hierarchy this and GetLocalToWorldMatrixNoScale remain
    // inverses of each other.
    return h != nullptr ? TransformHierarchy::GetWorldToLocalMatrixNoScale(h, node.index) : Matrix4x4f().SetIdentity();
}
