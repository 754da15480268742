#pragma once
// Four-lane access to one node of a skeleton pose, for the solvers that work node by node.

#include <emmintrin.h>

#include "modules/animation/runtime/rotation_lanes.h"
#include "modules/animation/runtime/skeleton_pose.h"

namespace PoseLanes {

inline __m128 Position(const SkeletonPose& pose, int32_t node)
{
    return RotationLanes::ClearW(RotationLanes::Load(pose[uint32_t(node)].position));
}
inline __m128 Rotation(const SkeletonPose& pose, int32_t node) { return RotationLanes::Load(pose[uint32_t(node)].rotation); }
inline void SetRotation(SkeletonPose& pose, int32_t node, __m128 q) { _mm_store_ps(&pose[uint32_t(node)].rotation.x, q); }

// The node's parent, or -1 for a root and for a parent index that names no earlier node.
inline int32_t Parent(const Skeleton& skeleton, int32_t node)
{
    const int32_t parent = skeleton.nodes[uint32_t(node)].parentIndex;
    return parent >= 0 && parent < node ? parent : -1;
}

}  // namespace PoseLanes
