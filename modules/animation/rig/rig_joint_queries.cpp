// The per-bone joint queries of RigAsset that set-up tools call.

#include <xmmintrin.h>

#include "modules/animation/rig/human_index.h"
#include "modules/animation/rig/rig_asset.h"
#include "modules/animation/runtime/joint_axes.h"
#include "modules/animation/runtime/quaternion_lanes.h"

namespace {

using BlobFields::Float3Slot;
using BlobFields::Float4Slot;

constexpr Float4Slot Identity{0.0f, 0.0f, 0.0f, 1.0f};
// The twist value that the swing rotation keeps: none.
constexpr float SwingTwist = 0.0f;

// Normalised by the approximate reciprocal square root and one Newton-Raphson step.
Float4Slot NormaliseApproximate(const Float4Slot& q)
{
    // These loads and stores need 16-byte alignment, which Float4Slot has to provide.
    Float4Slot out;
    _mm_store_ps(&out.x, QuaternionLanes::Normalise(_mm_load_ps(&q.x)));
    return out;
}

Float4Slot WithSign(const Float4Slot& t, const Float3Slot& sign)
{
    return Float4Slot{t.x * sign.x, t.y * sign.y, t.z * sign.z, t.w};
}

}  // namespace

// A node that is not negative implies a human rig, which is why the definition and its human part
// are used unchecked. The result is writable although the method is const: SetDofLimits changes
// the asset's blob through it.
JointAxes* RigAsset::BoneAxes(int32_t bone) const
{
    const int32_t node = BoneToNode(bone);
    if (node < 0)
        return nullptr;
    const Skeleton* skeleton = definition->human->skeleton.Get();
    if (skeleton == nullptr || uint32_t(node) >= skeleton->NodeCount())
        return nullptr;
    const int32_t axes = skeleton->nodes[uint32_t(node)].axesIndex;
    if (axes < 0 || uint32_t(axes) >= skeleton->axes.Size())
        return nullptr;
    return &skeleton->axes[uint32_t(axes)];
}

float RigAsset::GetAxisLength(int32_t bone) const
{
    const JointAxes* axes = BoneAxes(bone);
    return axes != nullptr ? axes->length : 0.0f;
}

Float4Slot RigAsset::GetPreRotation(int32_t bone) const
{
    const JointAxes* axes = BoneAxes(bone);
    return axes != nullptr ? QuaternionNormalizeSafe(axes->preRotation) : Identity;
}

Float4Slot RigAsset::GetPostRotation(int32_t bone) const
{
    const JointAxes* axes = BoneAxes(bone);
    return axes != nullptr ? QuaternionNormalizeSafe(axes->postRotation) : Identity;
}

Float3Slot RigAsset::GetAxisSign(int32_t bone) const
{
    const JointAxes* axes = BoneAxes(bone);
    return axes != nullptr ? axes->sign : JointAxesConstants::PlainSign;
}

Float4Slot RigAsset::DofToAxesRotation(int32_t bone, const Float3Slot& values) const
{
    const JointAxes* axes = BoneAxes(bone);
    if (axes == nullptr)
        return Identity;
    const Float4Slot angles = JointAxes::DenormalizeByLimits(axes->limit, Float4Slot{values.x, values.y, values.z, 0.0f});
    // The lines below multiply the swing (0, y, z, 1) by the twist (x, 0, 0, 1) without
    // normalising, so w stays 1. A t of (1, 1, 0) gives (1, 1, -1, 1), which normalises to (0.5,
    // 0.5, -0.5, 0.5).
    const Float4Slot t = WithSign(HalfAngleTangent(angles), axes->sign);
    // The swing-after-twist form whatever the joint's type.
    const Float4Slot q{t.x, t.y + t.x * t.z, t.z - t.x * t.y, 1.0f};
    return QuaternionNormalizeSafe(NormaliseApproximate(q));
}

Float4Slot RigAsset::GetSwingRotation(int32_t bone, const Float4Slot& q1, const Float4Slot& q2) const
{
    const JointAxes* axes = BoneAxes(bone);
    if (axes == nullptr)
        return Identity;
    using namespace QuaternionLanes;
    // The step from q1 to q2 in q1's own frame: q1 times this gives q2. That is why the swing is
    // multiplied onto the right of q1 below.
    const Float4Slot between = NormaliseApproximate(Multiply(Conjugate(q1), q2));
    Float4Slot dof = JointAxes::RotationToDof(between, *axes);
    // The twist can be cleared by itself only in DoF form, hence the trip there and back.
    dof.x = SwingTwist;
    const Float4Slot swing = JointAxes::DofToRotation(dof, *axes);
    return QuaternionNormalizeSafe(NormaliseApproximate(Multiply(Multiply(q1, swing), axes->postRotation)));
}

void RigAsset::SetDofLimits(int32_t dof, float minimum, float maximum)
{
    // A DoF that leads to no bone with joint axes ends at the null test and changes nothing.
    const int32_t bone = HumanIndex::DofToBone(dof);
    JointAxes* axes = BoneAxes(bone);
    if (axes == nullptr)
        return;
    // Looks for the axis of the bone that this DoF drives and writes that lane alone; the other
    // two keep their limits.
    for (int32_t axis = 0; axis < HumanIndex::AxisCount; ++axis) {
        if (HumanIndex::BoneAxisToDof(bone, axis) != dof)
            continue;
        // The pointers address the lanes by axis number. The values go in as radians, so 90
        // degrees is stored as about 1.5708, and later DofToAxesRotation calls use the new range.
        float* lowest[HumanIndex::AxisCount] = {&axes->limit.limitMin.x, &axes->limit.limitMin.y,
                                                &axes->limit.limitMin.z};
        float* highest[HumanIndex::AxisCount] = {&axes->limit.limitMax.x, &axes->limit.limitMax.y,
                                                 &axes->limit.limitMax.z};
        constexpr double DegreesToRadians = 0.017453292519943295;
        *lowest[axis] = float(double(minimum) * DegreesToRadians);
        *highest[axis] = float(double(maximum) * DegreesToRadians);
        return;
    }
}
