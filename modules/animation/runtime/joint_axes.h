#pragma once
// Joint frames and DoF values: the half-angle helpers, the node-level conversions between a
// node's local rotation and its DoF vector, the post-rotation helpers, the rotation of three
// axis vectors and the set-up of a node's joint axes from a default bone record.
//
// Constants chosen once:
// - RotationToDof divides by DofWEpsilon (positive whatever the sign of w) when |w| is
//   below it, and so does a node without axes; QuaternionNormalizeSafe answers the identity
//   below a squared length of SafeNormaliseEpsilon.
// - Skeleton::SetupNodeAxes turns the template's limits from degrees to radians (LimitFactor
//   per axis). The first sign set (the body and the plain hand) multiplies the template's
//   signs by PlainSign and its rotation by PlainRotation; the second (the mirrored hand) by
//   MirroredSign and MirroredRotation, the sign pattern of the reflection across the left-right
//   plane (x, -y, -z, w), so that a mirrored bone's values read as its twin's. A bone frame starts as the unit
//   axes and a length of DefaultLength; a direction or cross product no longer than
//   MinimumLength keeps the start. Axis codes -2..3 name CodeAxes (code 0 is none); any other
//   code stands for the unit x axis.
// Threads: pure functions of their arguments; the node writers change one transform.

#include <cstdint>

#include "modules/animation/runtime/human_tables.h"
#include "modules/animation/runtime/skeleton_pose.h"
#include "serialize/blob/blob_fields.h"

namespace JointAxesConstants {
inline constexpr float DofWEpsilon = 1.0e-6f;
inline constexpr float SafeNormaliseEpsilon = 1.0e-12f;
inline constexpr float DegreesToRadians = 0.017453292519943295f;
inline constexpr BlobFields::Float3Slot LimitFactor{DegreesToRadians, DegreesToRadians, DegreesToRadians, 0.0f};
inline constexpr BlobFields::Float3Slot PlainSign{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr BlobFields::Float3Slot MirroredSign{1.0f, -1.0f, -1.0f, 1.0f};
inline constexpr BlobFields::Float4Slot PlainRotation{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr BlobFields::Float4Slot MirroredRotation{1.0f, -1.0f, -1.0f, 1.0f};
inline constexpr float DefaultLength = 1.0f;
inline constexpr float MinimumLength = 1.0e-5f;
inline constexpr BlobFields::Float3Slot DefaultAxisX{1.0f, 0.0f, 0.0f, 0.0f};
inline constexpr BlobFields::Float3Slot DefaultAxisY{0.0f, 1.0f, 0.0f, 0.0f};
inline constexpr BlobFields::Float3Slot DefaultAxisZ{0.0f, 0.0f, 1.0f, 0.0f};
inline constexpr int32_t FirstAxisCode = -2;
inline constexpr BlobFields::Float3Slot CodeAxes[6] = {
    {0.0f, -1.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f},
    {1.0f, 0.0f, 0.0f, 0.0f},  {0.0f, 1.0f, 0.0f, 0.0f},  {0.0f, 0.0f, 1.0f, 0.0f},
};
}  // namespace JointAxesConstants

// q / |q| by the exact square root; the identity when |q|^2 is at most SafeNormaliseEpsilon.
BlobFields::Float4Slot QuaternionNormalizeSafe(const BlobFields::Float4Slot& q);
// Per lane tan(a / 2), the angle wrapped into one turn and the half angle clamped short of a
// quarter turn.
BlobFields::Float4Slot HalfAngleTangent(const BlobFields::Float4Slot& angles);
float HalfAngleTangentScalar(float angle);
// Per lane x, y, z 2 atan(t); lane w 0.
BlobFields::Float4Slot AngleFromHalfTangent(const BlobFields::Float4Slot& t);
// The rotation of Euler angles (x, y, z; radians) of order 0, qz qy qx.
BlobFields::Float4Slot EulerToQuaternionXYZ(const BlobFields::Float4Slot& angles);
// The unit quaternion of the rotation whose basis vectors are x, y and z.
BlobFields::Float4Slot RotationFromAxisVectors(const BlobFields::Float3Slot& x, const BlobFields::Float3Slot& y,
                                               const BlobFields::Float3Slot& z);

// The node's local rotation from a DoF vector: through its joint axes when it has some, else
// normalise(x, y, z, 1).
void SetNodeRotationFromDof(const Skeleton& skeleton, SkeletonPose& pose, const BlobFields::Float4Slot& dof,
                            int32_t node);
// SetNodeRotationFromDof of dof[i] on nodes[i] for count nodes, those with axes four at a
// time; a node named twice keeps the later rotation.
void SetNodeRotationsFromDof(const Skeleton& skeleton, SkeletonPose& pose, const int32_t* nodes,
                             const BlobFields::Float4Slot* dof, int32_t count);
// For up to four nodes at once, without touching the pose: each node's local rotation rebuilt
// from its DoF vector times mask, the rotation SetNodeRotationFromDof would give for
// GetNodeDofFromRotation's vector times mask, with the same bits.
void MaskedNodeRotations(const Skeleton& skeleton, const SkeletonPose& pose, const int32_t* nodes, int32_t count,
                         const BlobFields::Float4Slot& mask, BlobFields::Float4Slot* rotations);
// The inverse: the DoF vector of the node's local rotation, or (x, y, z) / w for a node
// without axes (w replaced by DofWEpsilon below it); lane w 0.
BlobFields::Float4Slot GetNodeDofFromRotation(const Skeleton& skeleton, const SkeletonPose& pose, int32_t node);

// rotation turned so that the node's bone axis (the x axis of its frame, rotation times the
// post-rotation) points where reference's does; what turns the axis leaves its twist alone. A
// node without axes, and a bone axis opposite the reference's, keep rotation.
BlobFields::Float4Slot AlignBoneAxis(const Skeleton& skeleton, const BlobFields::Float4Slot& reference,
                                     const BlobFields::Float4Slot& rotation, int32_t node);

namespace SkeletonAxes {
// normalise(q postRotation) and normalise(q conj(postRotation)) of node's axes; the node must
// have axes.
BlobFields::Float4Slot ApplyPostRotation(const Skeleton& skeleton, int32_t node, const BlobFields::Float4Slot& q);
BlobFields::Float4Slot RemovePostRotation(const Skeleton& skeleton, int32_t node, const BlobFields::Float4Slot& q);
}  // namespace SkeletonAxes

