#pragma once
// Joint frames and DoF values: the half-angle helpers, the node-level conversions between a
// node's local rotation and its DoF vector, the post-rotation helpers, the rotation of three
// axis vectors and the set-up of a node's joint axes from a default bone record.
//
// Constants chosen once:
// - RotationToDof divides by DofWEpsilon (positive whatever the sign of w) when |w| is
//   below it, and so does a node without axes; QuaternionNormalizeSafe answers the identity
//   below a squared length of SafeNormaliseEpsilon.
// - SetupJointAxes turns the record's limits from degrees to radians (LimitFactor per axis).
//   Its flag marks a bone of the mirrored side: the record's signs are multiplied by
//   MirroredSign in place of PlainSign, and its rotation lane by lane by MirroredRotation in
//   place of PlainRotation, the sign pattern of the reflection across the left-right plane
//   (x, -y, -z, w), so that a mirrored bone's values read as its twin's.
//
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
}  // namespace JointAxesConstants

// q / |q| by the exact square root; the identity when |q|^2 is at most SafeNormaliseEpsilon.
BlobFields::Float4Slot QuaternionNormalizeSafe(const BlobFields::Float4Slot& q);
// Per lane tan(a / 2), the angle wrapped into one turn and the half angle clamped short of a
// quarter turn.
BlobFields::Float4Slot HalfAngleTangent(const BlobFields::Float4Slot& angles);
float HalfAngleTangentScalar(float angle);
// Per lane x, y, z 2 atan(t); lane w 0.
BlobFields::Float4Slot AngleFromHalfTangent(const BlobFields::Float4Slot& t);
// The unit quaternion of the rotation whose basis vectors are x, y and z.
BlobFields::Float4Slot RotationFromAxisVectors(const BlobFields::Float3Slot& x, const BlobFields::Float3Slot& y,
                                               const BlobFields::Float3Slot& z);

// The node's local rotation from a DoF vector: through its joint axes when it has some, else
// normalise(x, y, z, 1).
void SetNodeRotationFromDof(const Skeleton& skeleton, SkeletonPose& pose, const BlobFields::Float4Slot& dof,
                            int32_t node);
// The inverse: the DoF vector of the node's local rotation, or (x, y, z) / w for a node
// without axes (w replaced by DofWEpsilon below it); lane w 0.
BlobFields::Float4Slot GetNodeDofFromRotation(const Skeleton& skeleton, const SkeletonPose& pose, int32_t node);

namespace SkeletonAxes {
// normalise(q postRotation) and normalise(q conj(postRotation)) of node's axes; the node must
// have axes.
BlobFields::Float4Slot ApplyPostRotation(const Skeleton& skeleton, int32_t node, const BlobFields::Float4Slot& q);
BlobFields::Float4Slot RemovePostRotation(const Skeleton& skeleton, int32_t node, const BlobFields::Float4Slot& q);
}  // namespace SkeletonAxes

// Rebuilds the node's joint axes from a default bone record over a pose of global transforms:
// limits in radians, signs and the record's rotation by the flag's vectors, the record's type;
// the post-rotation turns the record's axis onto the direction toward the reference node
// (times signFactor) in the node's frame and then applies the record's rotation, and the
// pre-rotation is the node's local rotation followed by the post-rotation, so that the set-up
// pose reads as zero DoF. Without a reference node the post-rotation is the record's rotation
// alone and the length is kept; with one the length is the distance to it. Answers the axes
// index, or -1 when the node has no axes.
int32_t SetupJointAxes(Skeleton& skeleton, const SkeletonPose& globalPose, const DefaultBoneAxes& record,
                       int32_t node, int32_t referenceNode, bool mirrored, float signFactor);
