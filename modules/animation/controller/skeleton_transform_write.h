#pragma once
// Writing an evaluated skeleton pose to the exposed transforms of an optimised hierarchy:
// each bound transform takes its node's global matrix expressed in the space of the root
// node, through the deferred setters (no change messages; the caller flushes once per root).
//
// Job-safe: touches only the bound transforms.

#include <cstdint>

struct MatrixPose;
struct Skeleton;
struct SkeletonPose;
class Transform;

// An exposed transform bound to a skeleton node.
struct SkeletonTransformRecord {
    Transform* transform;
    uint8_t writeScale;  // also write the local scale
    int32_t node;
};

namespace SkeletonTransformWrite {

// A root scale lane whose magnitude is below it counts as 1 when inverted.
inline constexpr float ScaleInverseThreshold = 1.0e-5f;

// local: the pose whose node 0 is the root; global: its global matrices. Records without a
// transform or with a node outside the pose are skipped.
void WriteSkeletonToTransforms(const SkeletonTransformRecord* records, uint32_t count, const Skeleton& skeleton,
                               const SkeletonPose& local, const MatrixPose& global);

}  // namespace SkeletonTransformWrite
