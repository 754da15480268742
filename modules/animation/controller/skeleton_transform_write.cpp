/*
 * Places exposed transforms relative to the skeleton's root. The root's placement is inverted once
 * into a RootSpace, and each record's node is then passed through it. Positions and scales come
 * from the global matrices, while rotations are composed from the local pose.
 */
#include "modules/animation/controller/skeleton_transform_write.h"

#include <cmath>

#include "math/quaternion.h"
#include "math/vector3.h"
#include "modules/animation/runtime/skeleton_pose.h"
#include "objects/transform/transform.h"

namespace {

float InverseScaleLane(float scale)
{
    // A scale of -0.5 gives -2, while 0 gives 1 instead of infinity.
    return std::fabs(scale) < SkeletonTransformWrite::ScaleInverseThreshold ? 1.0f : 1.0f / scale;
}

// Into the root's space: the root's translation removed, its rotation undone, its scale divided.
struct RootSpace {
    Vector3f position;
    Quaternionf inverseRotation;
    Vector3f inverseScale;

    Vector3f Direction(const Vector3f& v) const
    {
        // A transform scales first and rotates second, so undoing it turns first and divides
        // second. The other order would be wrong for a scale that differs between axes.
        const Vector3f turned = Quaternionf::RotateVector(inverseRotation, v);
        return Vector3f(turned.x * inverseScale.x, turned.y * inverseScale.y, turned.z * inverseScale.z);
    }
    Vector3f Point(const Vector3f& p) const { return Direction(p - position); }
};

Vector3f Column(const PoseMatrix& matrix, int32_t column)
{
    // Matrices are stored by columns of four floats: 0 to 2 are the axes, and 3, at m[12] to
    // m[14], is the translation.
    return Vector3f(matrix.m[column * 4], matrix.m[column * 4 + 1], matrix.m[column * 4 + 2]);
}

}  // namespace

namespace SkeletonTransformWrite {

void WriteSkeletonToTransforms(const SkeletonTransformRecord* records, uint32_t count, const Skeleton& skeleton,
                               const SkeletonPose& local, const MatrixPose& global)
{
    if (local.Count() == 0 || global.matrices.Size() == 0)
        return;
    const TrsTransform& root = local[0];
    const Quaternionf rootRotation(root.rotation.x, root.rotation.y, root.rotation.z, root.rotation.w);
    // The conjugate equals the inverse only for a unit quaternion, so the root rotation must be
    // normalised.
    const RootSpace space{Column(global.matrices[0], 3), Conjugate(rootRotation),
                          Vector3f(InverseScaleLane(root.scale.x), InverseScaleLane(root.scale.y),
                                   InverseScaleLane(root.scale.z))};
    // The smaller size bounds the node index for both arrays.
    const uint32_t nodeCount = local.Count() < global.matrices.Size() ? local.Count() : global.matrices.Size();
    for (uint32_t i = 0; i < count; ++i) {
        const SkeletonTransformRecord& record = records[i];
        if (record.transform == nullptr || record.node < 0 || static_cast<uint32_t>(record.node) >= nodeCount)
            continue;
        const PoseMatrix& matrix = global.matrices[static_cast<uint32_t>(record.node)];
        // With an unrotated root at (1, 0, 0) of scale 2, a node at (5, 0, 0) is written as (2, 0,
        // 0).
        record.transform->SetLocalPositionDeferred(space.Point(Column(matrix, 3)));
        // Taken from the pose because the matrix's axes also carry scale.
        const BlobFields::Float4Slot q = SkeletonPose::NodeGlobalRotation(skeleton, local, record.node);
        record.transform->SetLocalRotationDeferred(
            Normalize(space.inverseRotation * Quaternionf(q.x, q.y, q.z, q.w)));
        // Each axis length is the scale along it: length 6 under a root scale of 2 gives 3.
        if (record.writeScale != 0)
            record.transform->SetLocalScaleDeferred(Vector3f(Magnitude(space.Direction(Column(matrix, 0))),
                                                             Magnitude(space.Direction(Column(matrix, 1))),
                                                             Magnitude(space.Direction(Column(matrix, 2)))));
    }
}

}  // namespace SkeletonTransformWrite
