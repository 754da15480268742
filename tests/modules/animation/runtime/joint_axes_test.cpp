#include "modules/animation/runtime/joint_axes.h"

#include <gtest/gtest.h>

#include <cmath>

#include "modules/animation/binding/blob_arena.h"

#include "tests/modules/animation/runtime/rotation_test_support.h"

namespace {

using namespace RotationTest;

using BlobFields::Float3Slot;
using BlobFields::Float4Slot;

// Equal as rotations: q and -q within tolerance.
void ExpectSameRotation(const Float4Slot& a, const Float4Slot& b, float tolerance, const char* what)
{
    const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    const float s = dot < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(a.x, s * b.x, tolerance) << what;
    EXPECT_NEAR(a.y, s * b.y, tolerance) << what;
    EXPECT_NEAR(a.z, s * b.z, tolerance) << what;
    EXPECT_NEAR(a.w, s * b.w, tolerance) << what;
}

JointAxes Axes(uint32_t type)
{
    JointAxes axes;
    axes.preRotation = AxisAngle(0.3f, 1.0f, -0.2f, 0.7f);
    axes.postRotation = AxisAngle(-1.0f, 0.4f, 0.5f, 0.4f);
    axes.limit.limitMin = Float3Slot{-1.2f, -0.9f, -1.0f, 0.0f};
    axes.limit.limitMax = Float3Slot{1.1f, 1.3f, 0.8f, 0.0f};
    axes.type = type;
    return axes;
}

TEST(JointAxesTest, DofToRotationInvertsRotationToDofForEveryHalfTangentType)
{
    const Float4Slot rotations[] = {
        AxisAngle(1, 0, 0, 0.5f),  AxisAngle(0, 1, 0, -0.6f),   AxisAngle(0, 0, 1, 0.4f),
        AxisAngle(1, 1, 0, 0.7f),  AxisAngle(0.2f, -1, 0.5f, 0.9f), AxisAngle(-0.4f, 0.3f, 1, -0.5f),
        AxisAngle(1, 0, 0, 0.0f),
    };
    for (uint32_t type : {0u, 1u, 2u}) {
        for (const Float4Slot& local : rotations) {
            const JointAxes axes = Axes(type);
            // The rotation the joint makes: within the limits when seen in the axes space.
            const Float4Slot q = JointAxes::FromAxesSpace(local, axes);
            const Float4Slot dof = JointAxes::RotationToDof(q, axes);
            ExpectSameRotation(JointAxes::DofToRotation(dof, axes), q, 1e-5f, "round trip");
            EXPECT_EQ(dof.w, 0.0f);
        }
    }
}

TEST(JointAxesTest, ZeroDofGivesTheFrameOfEveryType)
{
    for (uint32_t type : {0u, 1u, 2u, 3u}) {
        const JointAxes axes = Axes(type);
        const Float4Slot conj{-axes.postRotation.x, -axes.postRotation.y, -axes.postRotation.z, axes.postRotation.w};
        ExpectSameRotation(JointAxes::DofToRotation(Float4Slot{0, 0, 0, 0}, axes), Product(axes.preRotation, conj),
                           1e-5f, "zero DoF");
    }
}

TEST(JointAxesTest, TypesReadTwistAndSwingAsTheirNames)
{
    // Identity frames and unscaled limits (minimum above zero, maximum below): the values are
    // the angles themselves.
    JointAxes axes;
    axes.limit.limitMin = Float3Slot{1, 1, 1, 0};
    axes.limit.limitMax = Float3Slot{-1, -1, -1, 0};
    for (uint32_t type : {0u, 1u, 2u}) {
        axes.type = type;
        const Float4Slot dof = JointAxes::RotationToDof(AxisAngle(1, 0, 0, 0.5f), axes);
        EXPECT_NEAR(dof.x, 0.5f, 1e-6f) << type;
        EXPECT_NEAR(dof.y, 0.0f, 1e-6f) << type;
        EXPECT_NEAR(dof.z, 0.0f, 1e-6f) << type;
    }
    // Type 3 reads Euler angles and round-trips through the limits too.
    axes = Axes(3);
    const Float4Slot q = JointAxes::FromAxesSpace(AxisAngle(0.3f, 1, 0.2f, 0.6f), axes);
    ExpectSameRotation(JointAxes::DofToRotation(JointAxes::RotationToDof(q, axes), axes), q, 1e-5f, "type 3");
}

TEST(JointAxesTest, ANegativeSignLaneFlipsItsValueAndRoundTrips)
{
    JointAxes axes = Axes(1);
    const Float4Slot q = JointAxes::FromAxesSpace(AxisAngle(0.2f, 1, 0.6f, 0.5f), axes);
    const Float4Slot plain = JointAxes::RotationToDof(q, axes);
    axes.sign = Float3Slot{1, -1, 1, 0};
    // The flipped lane is read against the other side's limit.
    const Float4Slot flipped = JointAxes::RotationToDof(q, axes);
    EXPECT_NEAR(flipped.x, plain.x, 1e-6f);
    EXPECT_LT(flipped.y * plain.y, 0.0f);
    EXPECT_NEAR(flipped.z, plain.z, 1e-6f);
    ExpectSameRotation(JointAxes::DofToRotation(flipped, axes), q, 1e-5f, "signed round trip");
}

TEST(JointAxesTest, LimitsNormaliseBySide)
{
    AxesLimit limits;
    limits.limitMin = Float3Slot{-60, -10, -10, 0};
    limits.limitMax = Float3Slot{90, 90, 90, 0};
    const Float4Slot values = JointAxes::NormalizeByLimits(limits, Float4Slot{-30, 45, 0, 0});
    EXPECT_FLOAT_EQ(values.x, -0.5f);
    EXPECT_FLOAT_EQ(values.y, 0.5f);
    EXPECT_FLOAT_EQ(values.z, 0.0f);
    const Float4Slot back = JointAxes::DenormalizeByLimits(limits, values);
    EXPECT_FLOAT_EQ(back.x, -30.0f);
    EXPECT_FLOAT_EQ(back.y, 45.0f);
    EXPECT_FLOAT_EQ(back.z, 0.0f);
    // A limit of the wrong sign leaves its side unscaled; a zero limit locks it.
    limits.limitMin = Float3Slot{0.5f, 0, -1, 0};
    limits.limitMax = Float3Slot{-0.5f, 0, 2, 0};
    const Float4Slot odd = JointAxes::NormalizeByLimits(limits, Float4Slot{-0.3f, 0.7f, 1.0f, 0});
    EXPECT_FLOAT_EQ(odd.x, -0.3f);
    EXPECT_FLOAT_EQ(odd.y, 0.0f);
    EXPECT_FLOAT_EQ(odd.z, 0.5f);
}

TEST(JointAxesTest, HalfAngleHelpers)
{
    const Float4Slot angles{0.5f, -2.0f, 7.0f, 0.0f};
    const Float4Slot t = HalfAngleTangent(angles);
    EXPECT_NEAR(t.x, std::tan(0.25f), 1e-6f);
    EXPECT_NEAR(t.y, std::tan(-1.0f), 1e-5f);
    // 7 wraps to 7 - 2 pi.
    EXPECT_NEAR(t.z, std::tan((7.0f - 6.2831853f) / 2), 1e-5f);
    const Float4Slot back = AngleFromHalfTangent(t);
    EXPECT_NEAR(back.x, 0.5f, 1e-6f);
    EXPECT_NEAR(back.y, -2.0f, 1e-5f);
    EXPECT_EQ(back.w, 0.0f);
    // A half turn stays finite.
    EXPECT_TRUE(std::isfinite(HalfAngleTangentScalar(3.14159265f)));
    EXPECT_NEAR(HalfAngleTangentScalar(1.0f), std::tan(0.5f), 1e-6f);
}

TEST(JointAxesTest, SafeNormaliseAndAxisVectors)
{
    const Float4Slot identity = QuaternionNormalizeSafe(Float4Slot{0, 0, 0, 0});
    EXPECT_EQ(identity.w, 1.0f);
    EXPECT_EQ(identity.x, 0.0f);
    const Float4Slot half = QuaternionNormalizeSafe(Float4Slot{0, 0, 3, 4});
    EXPECT_FLOAT_EQ(half.z, 0.6f);

    ExpectSameRotation(RotationFromAxisVectors(Float3Slot{1, 0, 0, 0}, Float3Slot{0, 1, 0, 0}, Float3Slot{0, 0, 1, 0}),
                       Float4Slot{0, 0, 0, 1}, 1e-6f, "identity");
    // A quarter turn about z takes x to y and y to -x; each case of the conversion is met by
    // one of these turns.
    ExpectSameRotation(RotationFromAxisVectors(Float3Slot{0, 1, 0, 0}, Float3Slot{-1, 0, 0, 0}, Float3Slot{0, 0, 1, 0}),
                       AxisAngle(0, 0, 1, 1.5707963f), 1e-6f, "quarter turn about z");
    ExpectSameRotation(RotationFromAxisVectors(Float3Slot{1, 0, 0, 0}, Float3Slot{0, -1, 0, 0}, Float3Slot{0, 0, -1, 0}),
                       AxisAngle(1, 0, 0, 3.14159265f), 1e-6f, "half turn about x");
    ExpectSameRotation(RotationFromAxisVectors(Float3Slot{-1, 0, 0, 0}, Float3Slot{0, 1, 0, 0}, Float3Slot{0, 0, -1, 0}),
                       AxisAngle(0, 1, 0, 3.14159265f), 1e-6f, "half turn about y");
    ExpectSameRotation(RotationFromAxisVectors(Float3Slot{-1, 0, 0, 0}, Float3Slot{0, -1, 0, 0}, Float3Slot{0, 0, 1, 0}),
                       AxisAngle(0, 0, 1, 3.14159265f), 1e-6f, "half turn about z");
}

// Two nodes: a root and a child with axes, the child 2 units along +y of the root.
struct TwoNodes {
    BlobArena arena;
    Skeleton* skeleton = Skeleton::Create(3, 1, arena);
    SkeletonPose* pose = SkeletonPose::Create(*skeleton, arena);

    TwoNodes()
    {
        skeleton->nodes[1].parentIndex = 0;
        skeleton->nodes[1].axesIndex = 0;
        skeleton->nodes[2].parentIndex = 1;
        (*pose)[0].rotation = AxisAngle(0, 0, 1, 0.3f);
        (*pose)[1].rotation = AxisAngle(0, 1, 0, 0.5f);
        (*pose)[2].position = Float3Slot{0, 2, 0, 0};
    }
};

TEST(JointAxesTest, NodeConversionsGoThroughTheAxesOrTheHalfTangentFallback)
{
    TwoNodes nodes;

    nodes.skeleton->axes[0] = Axes(2);
    const Float4Slot dof{0.3f, -0.2f, 0.5f, 0.0f};
    SetNodeRotationFromDof(*nodes.skeleton, *nodes.pose, dof, 1);
    const Float4Slot read = GetNodeDofFromRotation(*nodes.skeleton, *nodes.pose, 1);
    EXPECT_NEAR(read.x, dof.x, 1e-5f);
    EXPECT_NEAR(read.y, dof.y, 1e-5f);
    EXPECT_NEAR(read.z, dof.z, 1e-5f);
    // Node 0 has no axes: normalise(x, y, z, 1) and back x / w.
    SetNodeRotationFromDof(*nodes.skeleton, *nodes.pose, Float4Slot{0.5f, 0, 0, 0}, 0);
    EXPECT_NEAR((*nodes.pose)[0].rotation.x, 0.5f / std::sqrt(1.25f), 1e-6f);
    EXPECT_NEAR(GetNodeDofFromRotation(*nodes.skeleton, *nodes.pose, 0).x, 0.5f, 1e-6f);
    // Post-rotation helpers undo each other.
    const Float4Slot q = AxisAngle(1, 2, 3, 0.8f);
    ExpectSameRotation(SkeletonAxes::RemovePostRotation(*nodes.skeleton, 1,
                                                        SkeletonAxes::ApplyPostRotation(*nodes.skeleton, 1, q)),
                       q, 1e-6f, "post-rotation");
}

TEST(JointAxesTest, SetupJointAxesMakesTheSetUpPoseReadAsZero)
{
    TwoNodes nodes;
    // Global transforms of the three nodes.
    SkeletonPose& global = *nodes.pose;
    global[1].rotation = Product(global[0].rotation, AxisAngle(0, 1, 0, 0.5f));
    global[1].position = Float3Slot{1, 0, 0, 0};
    global[2].position = Float3Slot{1, 3, 0, 0};
    DefaultBoneAxes record = *HumanTables::BodyBoneByIndex(HumanTables::LeftUpperArm);
    EXPECT_EQ(SetupJointAxes(*nodes.skeleton, global, record, 0, -1, false, 1.0f), -1);
    ASSERT_EQ(SetupJointAxes(*nodes.skeleton, global, record, 1, 2, false, 1.0f), 0);
    const JointAxes& axes = nodes.skeleton->axes[0];
    EXPECT_NEAR(axes.limit.limitMin.x, record.limitMin.x * JointAxesConstants::DegreesToRadians, 1e-7f);
    EXPECT_EQ(axes.type, record.type);
    EXPECT_NEAR(axes.length, 3.0f, 1e-6f);
    // The local rotation of the set-up pose reads as zero DoF.
    SkeletonPose& local = global;
    local[1].rotation = AxisAngle(0, 1, 0, 0.5f);
    const Float4Slot dof = GetNodeDofFromRotation(*nodes.skeleton, local, 1);
    EXPECT_NEAR(dof.x, 0.0f, 1e-5f);
    EXPECT_NEAR(dof.y, 0.0f, 1e-5f);
    EXPECT_NEAR(dof.z, 0.0f, 1e-5f);
    // The mirrored set-up flips the y and z signs.
    SetupJointAxes(*nodes.skeleton, global, record, 1, 2, true, 1.0f);
    EXPECT_EQ(nodes.skeleton->axes[0].sign.y, -record.sign.y);
    EXPECT_EQ(nodes.skeleton->axes[0].sign.x, record.sign.x);
}

}  // namespace
