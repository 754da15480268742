#include "modules/animation/runtime/joint_axes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "modules/animation/binding/blob_arena.h"

#include "tests/modules/animation/runtime/rotation_test_support.h"
#include "tests/modules/animation/runtime/scalar_joint_axes.h"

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

TEST(JointAxesTest, SetupNodeAxesMakesTheSetUpPoseReadAsTheTemplateRotation)
{
    TwoNodes nodes;
    // Global transforms of the three nodes.
    SkeletonPose& global = *nodes.pose;
    global[1].rotation = Product(global[0].rotation, AxisAngle(0, 1, 0, 0.5f));
    global[1].position = Float3Slot{1, 0, 0, 0};
    global[2].position = Float3Slot{1, 3, 0, 0};
    DefaultBoneAxes record = *HumanTables::BodyBoneByIndex(HumanTables::LeftUpperArm);
    EXPECT_EQ(Skeleton::SetupNodeAxes(*nodes.skeleton, global, record, 0, -1, true, 1.0f), -1);
    ASSERT_EQ(Skeleton::SetupNodeAxes(*nodes.skeleton, global, record, 1, 2, true, 1.0f), 0);
    const JointAxes& axes = nodes.skeleton->axes[0];
    EXPECT_NEAR(axes.limit.limitMin.x, record.limitMin.x * JointAxesConstants::DegreesToRadians, 1e-7f);
    EXPECT_EQ(axes.type, record.type);
    EXPECT_NEAR(axes.length, 3.0f, 1e-6f);
    // The bone frame's x axis points at the child.
    const Float4Slot frame = SkeletonAxes::ApplyPostRotation(*nodes.skeleton, 1, global[1].rotation);
    const Float3Slot x = Rotate(frame, Float3Slot{1, 0, 0, 0});
    EXPECT_NEAR(x.y, 1.0f, 1e-5f);
    // The local rotation of the set-up pose reads as zero DoF with an identity template, and
    // as the template rotation's DoF with another.
    TrsTransform local = global[1];
    local.rotation = AxisAngle(0, 1, 0, 0.5f);
    SkeletonPose& pose = global;
    const Float4Slot globalRotation = global[1].rotation;
    pose[1].rotation = local.rotation;
    Float4Slot dof = GetNodeDofFromRotation(*nodes.skeleton, pose, 1);
    EXPECT_NEAR(dof.x, 0.0f, 1e-5f);
    EXPECT_NEAR(dof.y, 0.0f, 1e-5f);
    EXPECT_NEAR(dof.z, 0.0f, 1e-5f);
    pose[1].rotation = globalRotation;
    record.rotation = AxisAngle(0, 1, 0, 0.3f);
    Skeleton::SetupNodeAxes(*nodes.skeleton, global, record, 1, 2, true, 1.0f);
    pose[1].rotation = local.rotation;
    dof = GetNodeDofFromRotation(*nodes.skeleton, pose, 1);
    EXPECT_NEAR(dof.x, -0.3f / (40.0f * JointAxesConstants::DegreesToRadians), 1e-4f) << "the template's twist";
    EXPECT_NEAR(dof.y, 0.0f, 1e-5f);
    pose[1].rotation = globalRotation;
    // The second sign set flips the y and z signs; a length factor scales the offset and then
    // the length by its size, and turns the direction.
    Skeleton::SetupNodeAxes(*nodes.skeleton, global, record, 1, 2, false, -0.5f);
    EXPECT_EQ(nodes.skeleton->axes[0].sign.y, -record.sign.y);
    EXPECT_EQ(nodes.skeleton->axes[0].sign.x, record.sign.x);
    EXPECT_NEAR(nodes.skeleton->axes[0].length, 0.75f, 1e-6f);
    const Float3Slot away =
        Rotate(SkeletonAxes::ApplyPostRotation(*nodes.skeleton, 1, global[1].rotation), Float3Slot{1, 0, 0, 0});
    EXPECT_NEAR(away.y, -1.0f, 1e-5f);
    // Without a child, or with a fixed axis, the frame keeps to the unit axes or that axis.
    Skeleton::SetupNodeAxes(*nodes.skeleton, global, record, 1, -1, true, 0.1f);
    EXPECT_NEAR(nodes.skeleton->axes[0].length, 0.1f * JointAxesConstants::DefaultLength, 1e-7f);
    record.axisCode = 2;
    Skeleton::SetupNodeAxes(*nodes.skeleton, global, record, 1, 2, true, 1.0f);
    const Float3Slot coded =
        Rotate(SkeletonAxes::ApplyPostRotation(*nodes.skeleton, 1, global[1].rotation), Float3Slot{1, 0, 0, 0});
    EXPECT_NEAR(coded.y, 1.0f, 1e-5f) << "code 2 is +y";
}

// The edge cases of the half-angle maps, the limits, the signs, the two swing-twist types,
// the Euler rebuild and the bone-axis alignment in one table; the Euler read-back of every
// order and its gimbal case are QuaternionToEulerTest's.
TEST(JointAxesTest, ConversionEdgeCases)
{
    {
        SCOPED_TRACE("half-angle maps");
        EXPECT_NEAR(HalfAngleTangent(Float4Slot{4.71238898f, 0, 0, 0}).x, -1.0f, 1e-5f) << "3 pi / 2 wraps to -pi / 2";
        EXPECT_NEAR(AngleFromHalfTangent(Float4Slot{1, 0, 0, 7}).x, 1.57079633f, 1e-6f);
        EXPECT_EQ(AngleFromHalfTangent(Float4Slot{1, 0, 0, 7}).w, 0.0f);
    }
    {
        SCOPED_TRACE("limits (-1, 2) and a zero limit");
        AxesLimit limits;
        limits.limitMin = Float3Slot{-1, -1, 0, 0};
        limits.limitMax = Float3Slot{2, 2, 0, 0};
        const Float4Slot values = JointAxes::NormalizeByLimits(limits, Float4Slot{-0.5f, 1.0f, 0.7f, 0});
        EXPECT_FLOAT_EQ(values.x, -0.5f);
        EXPECT_FLOAT_EQ(values.y, 0.5f);
        EXPECT_EQ(values.z, 0.0f) << "a zero limit locks its side";
        const Float4Slot back = JointAxes::DenormalizeByLimits(limits, values);
        EXPECT_FLOAT_EQ(back.x, -0.5f);
        EXPECT_FLOAT_EQ(back.y, 1.0f);
        EXPECT_EQ(back.z, 0.0f);
        EXPECT_EQ(JointAxes::DenormalizeByLimits(limits, Float4Slot{0, 0, -0.4f, 0}).z, 0.0f);
    }
    {
        SCOPED_TRACE("types 1 and 2 round-trip values below the half-angle clamp");
        for (uint32_t type : {1u, 2u}) {
            const JointAxes axes = Axes(type);
            for (const Float4Slot& values : {Float4Slot{0.9f, -0.7f, 0.4f, 0}, Float4Slot{-0.95f, 0.95f, -0.95f, 0},
                                             Float4Slot{0.1f, 0.0f, -0.8f, 0}}) {
                const Float4Slot back = JointAxes::RotationToDof(JointAxes::DofToRotation(values, axes), axes);
                EXPECT_NEAR(back.x, values.x, 1e-5f) << type;
                EXPECT_NEAR(back.y, values.y, 1e-5f) << type;
                EXPECT_NEAR(back.z, values.z, 1e-5f) << type;
            }
        }
    }
    {
        SCOPED_TRACE("EulerToQuaternionXYZ is qz qy qx, for angles past a half turn too");
        for (const Float4Slot& a : {Float4Slot{0.3f, -1.2f, 2.5f, 0}, Float4Slot{-3.0f, 1.5f, 0.1f, 0},
                                    Float4Slot{4.0f, -5.0f, 7.0f, 0}, Float4Slot{0, 0, 0, 0}}) {
            const Float4Slot expected =
                Product(Product(AxisAngle(0, 0, 1, a.z), AxisAngle(0, 1, 0, a.y)), AxisAngle(1, 0, 0, a.x));
            ExpectSameRotation(EulerToQuaternionXYZ(a), expected, 2e-6f, "Euler");
        }
        // Type 3 joints rebuild through it.
        const JointAxes axes = Axes(3);
        const Float4Slot values{0.4f, -0.6f, 0.9f, 0};
        const Float4Slot back = JointAxes::RotationToDof(JointAxes::DofToRotation(values, axes), axes);
        EXPECT_NEAR(back.x, values.x, 1e-5f);
        EXPECT_NEAR(back.y, values.y, 1e-5f);
        EXPECT_NEAR(back.z, values.z, 1e-5f);
    }
    {
        SCOPED_TRACE("AlignBoneAxis");
        TwoNodes nodes;
        nodes.skeleton->axes[0] = Axes(1);
        const Float4Slot rotation = AxisAngle(0.4f, -1, 0.2f, 0.8f);
        ExpectSameRotation(AlignBoneAxis(*nodes.skeleton, rotation, rotation, 1), rotation, 1e-6f,
                           "reference = rotation");
        // A reference turned about the bone axis only: the bone axis of rotation times the
        // post-rotation is the x axis of that frame.
        const Float4Slot frame = Product(rotation, nodes.skeleton->axes[0].postRotation);
        const Float3Slot boneAxis = Rotate(frame, Float3Slot{1, 0, 0, 0});
        const Float4Slot twisted = Product(AxisAngle(boneAxis.x, boneAxis.y, boneAxis.z, 1.1f), rotation);
        ExpectSameRotation(AlignBoneAxis(*nodes.skeleton, twisted, rotation, 1), rotation, 1e-5f,
                           "twist-only reference");
        // Another reference: the bone axis moves onto the reference's, and a node without axes
        // is left alone.
        const Float4Slot reference = AxisAngle(1, 0.3f, 0, -0.9f);
        const Float4Slot aligned = AlignBoneAxis(*nodes.skeleton, reference, rotation, 1);
        const Float3Slot a = Rotate(Product(aligned, nodes.skeleton->axes[0].postRotation), Float3Slot{1, 0, 0, 0});
        const Float3Slot r = Rotate(Product(reference, nodes.skeleton->axes[0].postRotation), Float3Slot{1, 0, 0, 0});
        EXPECT_NEAR(a.x, r.x, 1e-5f);
        EXPECT_NEAR(a.y, r.y, 1e-5f);
        EXPECT_NEAR(a.z, r.z, 1e-5f);
        EXPECT_EQ(AlignBoneAxis(*nodes.skeleton, reference, rotation, 0).x, rotation.x);
        // The node form reads both rotations from their poses.
        SkeletonPose& pose = *nodes.pose;
        BlobArena arena;
        SkeletonPose* referencePose = SkeletonPose::Create(*nodes.skeleton, arena);
        (*referencePose)[1].rotation = reference;
        pose[1].rotation = rotation;
        SkeletonPose::AlignNodeAxis(*nodes.skeleton, *referencePose, pose, 1);
        ExpectSameRotation(pose[1].rotation, aligned, 1e-6f, "node form");
    }
}

// The polynomial arc tangents, tangents and Euler sines of the four-lane kernels against the
// library's, over joints of every type with random frames, rotations within reach of their
// limits and values across them: within 1e-5 (radians at these limits of about one radian).
TEST(JointAxesTest, TheFourTypesAgreeWithTheLibrarysTrigonometry)
{
    uint32_t state = 12345;
    const auto random = [&state]() {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1 << 24) * 2.0f - 1.0f;
    };
    float largest = 0.0f;
    for (int32_t joint = 0; joint < 4000; ++joint) {
        JointAxes axes = Axes(uint32_t(joint % 4));
        axes.preRotation = AxisAngle(random(), random(), random() + 1.5f, 0.8f * random());
        axes.postRotation = AxisAngle(random() + 1.5f, random(), random(), 0.6f * random());
        axes.sign = Float3Slot{1.0f, joint % 8 < 4 ? -1.0f : 1.0f, 1.0f, 0};
        const Float4Slot local = AxisAngle(random(), random(), random() + 1.5f, 0.9f * random());
        const Float4Slot q = JointAxes::FromAxesSpace(local, axes);
        const Float4Slot dof = JointAxes::RotationToDof(q, axes);
        const Float4Slot reference = ScalarJointAxes::RotationToDof(q, axes);
        largest = std::max({largest, std::fabs(dof.x - reference.x), std::fabs(dof.y - reference.y),
                            std::fabs(dof.z - reference.z)});
        const Float4Slot values{0.95f * random(), 0.95f * random(), 0.95f * random(), 0};
        const Float4Slot rotation = JointAxes::DofToRotation(values, axes);
        const Float4Slot expected = ScalarJointAxes::DofToRotation(values, axes);
        const float dot = rotation.x * expected.x + rotation.y * expected.y + rotation.z * expected.z +
                          rotation.w * expected.w;
        const float sign = dot < 0.0f ? -1.0f : 1.0f;
        largest = std::max({largest, std::fabs(rotation.x - sign * expected.x),
                            std::fabs(rotation.y - sign * expected.y), std::fabs(rotation.z - sign * expected.z),
                            std::fabs(rotation.w - sign * expected.w)});
    }
    EXPECT_LT(largest, 1e-5f);
}

}  // namespace
