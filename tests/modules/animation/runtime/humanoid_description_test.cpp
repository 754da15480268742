/*
 * Checks the operations on a humanoid or hand description that depend on which bones are mapped:
 * folding mass and degrees of freedom of absent bones into present ones, converting between
 * degrees of freedom and node rotations, and finding part centres and the centre of mass. The body
 * tests share a fixture with a fixed layout, where bone b sits on node b + 1 and uses axes b. A
 * test unmaps bones first, then calls the operation and compares it with values worked out from
 * the fixture's own data.
 */
#include "modules/animation/runtime/humanoid_description.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "modules/animation/binding/blob_arena.h"
#include "modules/animation/runtime/joint_axes.h"

namespace {

using namespace HumanTables;
using BlobFields::Float3Slot;
using BlobFields::Float4Slot;

// A humanoid skeleton with one node per body bone (node b + 1 for bone b, under a root node 0)
// and each node at a distinct position, some nodes with axes.
struct Humanoid {
    // Declared before the description, whose initialiser already allocates from it; members are
    // initialised in declaration order.
    BlobArena arena;
    // In the arena beside its skeleton: offsets reach only that far.
    HumanoidDescription& description =
        *new (arena.Allocate(sizeof(HumanoidDescription), alignof(HumanoidDescription))) HumanoidDescription();
    Skeleton* skeleton = nullptr;
    SkeletonPose* pose = nullptr;

    Humanoid()
    {
        skeleton = Skeleton::Create(BodyBoneCount + 1, BodyBoneCount, arena);
        pose = SkeletonPose::Create(*skeleton, arena);
        for (int32_t bone = 0; bone < BodyBoneCount; ++bone) {
            // Every bone hangs directly under the root and owns the axes of its own number, so a
            // test can reach axes[bone] without a lookup. The y coordinate grows with the square
            // of the bone number, which keeps the points off one line: bones 2 and 4 average to y
            // = 1.0, while bone 3 lies at 0.9. A centre taken from the wrong bones therefore
            // doesn't match by chance.
            const uint32_t node = uint32_t(bone + 1);
            skeleton->nodes[node].parentIndex = 0;
            skeleton->nodes[node].axesIndex = bone;
            skeleton->axes[uint32_t(bone)].type = 1;
            skeleton->axes[uint32_t(bone)].limit.limitMin = Float3Slot{-1, -1, -1, 0};
            skeleton->axes[uint32_t(bone)].limit.limitMax = Float3Slot{1, 1, 1, 0};
            (*pose)[node].position = Float3Slot{float(bone), float(bone * bone) * 0.1f, -float(bone), 0};
            description.boneIndex[bone] = int32_t(node);
        }
        // The skeleton is linked only here, after it has been allocated in the same arena as the
        // description.
        description.skeleton.Set(skeleton);
    }

    // Unmaps the bone and nothing more. Its node, position and axes remain, so P still answers for
    // it, and a test can map it again by storing bone + 1.
    void Remove(int32_t bone) { description.boneIndex[bone] = -1; }
    Float3Slot P(int32_t bone) const { return (*pose)[uint32_t(bone + 1)].position; }
};

// Leaves out absent bones, so mass that a fold failed to move off one of them shows up as a sum
// below 1.
float MassSum(const HumanoidDescription& description)
{
    float sum = 0.0f;
    for (int32_t bone = 0; bone < BodyBoneCount; ++bone)
        sum += description.boneIndex[bone] >= 0 ? description.boneMass[bone] : 0.0f;
    return sum;
}

TEST(HumanoidDescriptionTest, FoldedMassesStillSumToOneOverThePresentBones)
{
    // Every bone that hands its mass on is absent.
    Humanoid fresh;
    for (int32_t bone : {Chest, Neck, LeftShoulder, RightShoulder, LeftToes, RightToes})
        fresh.Remove(bone);
    // Taken before the fold changes the masses in place. The neck and both shoulders have to reach
    // the chest before the chest is emptied into the spine; in another order their share would be
    // stranded on an absent bone. The toes are not part of this chain and show in the total alone.
    const float chainMass = fresh.description.boneMass[Spine] + fresh.description.boneMass[Chest] +
                            fresh.description.boneMass[Neck] + fresh.description.boneMass[LeftShoulder] +
                            fresh.description.boneMass[RightShoulder];
    HumanoidDescription::FoldMissingBoneMass(fresh.description);
    EXPECT_NEAR(MassSum(fresh.description), 1.0f, 1e-5f);
    // The chest carried what was folded into it on to the spine.
    EXPECT_NEAR(fresh.description.boneMass[Spine], chainMass, 1e-6f);
    EXPECT_EQ(fresh.description.boneMass[Chest], 0.0f);
}

TEST(HumanoidDescriptionTest, AbsentBonesHandTheirDofOn)
{
    Humanoid humanoid;
    humanoid.Remove(Chest);
    humanoid.Remove(LeftShoulder);
    HumanoidPose pose;
    HumanoidPose::Init(pose);
    // Gives each entry its own value, so that a sum reveals which entries went into it. Entry 0
    // holds 0.01 and entry 3 holds 0.04, hence the spine's first axis must end at 0.05.
    for (int32_t dof = 0; dof < BodyDofCount; ++dof)
        pose.bodyValues[dof] = 0.01f * float(dof + 1);
    // The fold works in place, so the expected values need a copy of the input.
    const HumanoidPose before = pose;
    HumanoidPose::FoldMissingBoneDof(humanoid.description, pose);
    for (int32_t axis = 0; axis < 3; ++axis) {
        EXPECT_FLOAT_EQ(pose.bodyValues[axis], before.bodyValues[axis] + before.bodyValues[3 + axis]);
        EXPECT_EQ(pose.bodyValues[3 + axis], 0.0f);
        // The neck is present: the head keeps its own.
        EXPECT_EQ(pose.bodyValues[9 + axis], before.bodyValues[9 + axis]);
    }
    // The shoulder's value is scaled before it is added: entry 36 starts at 0.37 and gains
    // FoldRatioA times the 0.35 of entry 34. The absent shoulder's entries are then cleared, which
    // keeps the motion from being counted twice if the fold runs again.
    EXPECT_FLOAT_EQ(pose.bodyValues[36], float(before.bodyValues[36] + HumanoidDescriptionConstants::FoldRatioA * before.bodyValues[34]));
    EXPECT_EQ(pose.bodyValues[34], 0.0f);
    EXPECT_EQ(pose.bodyValues[35], 0.0f);
    // The right shoulder is present.
    EXPECT_EQ(pose.bodyValues[43], before.bodyValues[43]);
}

TEST(HumanoidDescriptionTest, BodyDofBecomeNodeRotationsThroughTheirAxes)
{
    Humanoid humanoid;
    humanoid.Remove(Jaw);
    HumanoidPose pose;
    HumanoidPose::Init(pose);
    pose.bodyValues[BodyDofIndex(LeftUpperArm, 0)] = 0.2f;
    pose.bodyValues[BodyDofIndex(LeftUpperArm, 2)] = -0.4f;
    // A value for a bone that is absent: if it were written anyway, the jaw node's rotation would
    // leave identity and the check on w would fail.
    pose.bodyValues[BodyDofIndex(Jaw, 1)] = 0.5f;
    HumanoidDescription::BodyDofToRotations(humanoid.description, pose, *humanoid.pose);
    // Reads the rotation back through the same axes, so the test needs no expected quaternion. The
    // unset middle value must return as zero, which shows that the axes do not leak into one
    // another.
    const Float4Slot dof = GetNodeDofFromRotation(*humanoid.skeleton, *humanoid.pose, LeftUpperArm + 1);
    EXPECT_NEAR(dof.x, 0.2f, 1e-5f);
    EXPECT_NEAR(dof.y, 0.0f, 1e-5f);
    EXPECT_NEAR(dof.z, -0.4f, 1e-5f);
    // The absent jaw's node and the hips are not written.
    EXPECT_EQ((*humanoid.pose)[Jaw + 1].rotation.w, 1.0f);
    EXPECT_EQ((*humanoid.pose)[Hips + 1].rotation.w, 1.0f);
    // An absent bone has no node to look up, so BoneAxes answers with default axes rather than
    // with those of some other node.
    EXPECT_EQ(HumanoidDescription::BoneAxes(humanoid.description, Jaw).type, JointAxes{}.type);
    EXPECT_EQ(HumanoidDescription::BoneAxes(humanoid.description, Chest).type, 1u);
}

TEST(HumanoidDescriptionTest, HandsWriteAndReadOnlyTheirPresentFingerBones)
{
    BlobArena arena;
    Skeleton* skeleton = Skeleton::Create(4, 2, arena);
    SkeletonPose* pose = SkeletonPose::Create(*skeleton, arena);
    // A single chain, 0 to 1 to 2 to 3. Node 3 stays outside the hand's mapping, so node 2 acts as
    // the last finger bone.
    for (uint32_t node = 1; node < 4; ++node)
        skeleton->nodes[node].parentIndex = int32_t(node - 1);
    skeleton->nodes[1].axesIndex = 0;
    skeleton->nodes[2].axesIndex = 1;
    for (uint32_t a = 0; a < 2; ++a) {
        skeleton->axes[a].type = 1;
        skeleton->axes[a].limit.limitMin = Float3Slot{-1, -1, -1, 0};
        skeleton->axes[a].limit.limitMax = Float3Slot{1, 1, 1, 0};
    }
    HandDescription empty;
    float handDof[HandDofCount];
    for (int32_t dof = 0; dof < HandDofCount; ++dof)
        handDof[dof] = 0.02f * float(dof + 1);
    std::vector<TrsTransform> before(pose->transforms.begin(), pose->transforms.end());
    // A default description maps no finger, so the pose must stay the same byte for byte although
    // every input value is non-zero.
    HandDescription::DofToRotations(empty, *skeleton, handDof, *pose);
    EXPECT_EQ(std::memcmp(before.data(), pose->transforms.Data(), before.size() * sizeof(TrsTransform)), 0);

    // Index finger: proximal on node 1, intermediate on node 2.
    HandDescription hand;
    hand.boneIndex[3] = 1;
    hand.boneIndex[4] = 2;
    HandDescription::DofToRotations(hand, *skeleton, handDof, *pose);
    // Room for two hands. The last argument of RotationsToDof is the offset to write at, so this
    // hand's values land in the second half and the first half must keep its zeros.
    float read[2 * HandDofCount] = {};
    HandDescription::RotationsToDof(hand, *skeleton, *pose, read, HandDofCount);
    for (int32_t dof = 0; dof < HandDofCount; ++dof) {
        const int32_t bone = FingerDofBone(dof);
        if (bone == 3 || bone == 4)
            EXPECT_NEAR(read[HandDofCount + dof], handDof[dof], 1e-5f) << dof;
        else
            EXPECT_EQ(read[HandDofCount + dof], 0.0f) << dof;
    }
    EXPECT_EQ(read[0], 0.0f);

    // Finger axes: the proximal bone toward the next phalanx, the last present one away from
    // the previous.
    (*pose)[2].position = Float3Slot{0, 1, 0, 0};
    // Node 2 is one unit from its parent. The first bone measures that distance forward to the
    // next phalanx; the second has no mapped successor and measures it back to the previous one,
    // so both lengths are 1.
    HandDescription::SetupAxes(hand, *skeleton, *pose, false);
    EXPECT_NEAR(skeleton->axes[0].length, 1.0f, 1e-6f);
    EXPECT_NEAR(skeleton->axes[1].length, 1.0f, 1e-6f);


    struct Refusing final : BlobAllocator {
        void* Allocate(size_t, size_t) override { return nullptr; }
        void Deallocate(void*) override {}
    } refusing;
    EXPECT_EQ(HandDescription::Create(refusing), nullptr);
    HandDescription* created = HandDescription::Create(arena);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->boneIndex[14], -1);
}

TEST(HumanoidDescriptionTest, PartCentresAndTheCentreOfMass)
{
    Humanoid humanoid;
    const auto near = [](const Float3Slot& a, const Float3Slot& b) {
        EXPECT_NEAR(a.x, b.x, 1e-5f);
        EXPECT_NEAR(a.y, b.y, 1e-5f);
        EXPECT_NEAR(a.z, b.z, 1e-5f);
    };
    // A plain weighted sum that does not divide by the number of points. For a mean the caller
    // passes 1/n; for the spine fallback it passes the weights from the constants.
    const auto mean = [](std::initializer_list<Float3Slot> points, float w) {
        Float3Slot sum{};
        for (const Float3Slot& p : points) {
            sum.x += p.x * w;
            sum.y += p.y * w;
            sum.z += p.z * w;
        }
        return sum;
    };
    // Refers to the fixture's own description, so bones removed or restored later are seen through
    // it.
    const HumanoidDescription& d = humanoid.description;
    near(HumanoidDescription::BodyPartCentre(d, *humanoid.pose, LeftLowerArm),
         mean({humanoid.P(LeftLowerArm), humanoid.P(LeftHand)}, 0.5f));
    near(HumanoidDescription::BodyPartCentre(d, *humanoid.pose, Hips),
         mean({humanoid.P(LeftUpperLeg), humanoid.P(RightUpperLeg), humanoid.P(Spine)}, 1.0f / 3));
    near(HumanoidDescription::BodyPartCentre(d, *humanoid.pose, Chest),
         mean({humanoid.P(Chest), humanoid.P(Neck), humanoid.P(LeftShoulder), humanoid.P(RightShoulder)}, 0.25f));
    near(HumanoidDescription::BodyPartCentre(d, *humanoid.pose, Spine), mean({humanoid.P(Spine), humanoid.P(Chest)}, 0.5f));
    near(HumanoidDescription::BodyPartCentre(d, *humanoid.pose, Jaw), humanoid.P(Jaw));
    // Without the chest the spine has no upper neighbour to average with, and its centre is
    // blended from both upper arms and the spine itself.
    humanoid.Remove(Chest);
    const Float3Slot arms = mean({humanoid.P(LeftUpperArm), humanoid.P(RightUpperArm)},
                                 HumanoidDescriptionConstants::SpineCentreArmWeight);
    const Float3Slot spine = mean({humanoid.P(Spine)}, HumanoidDescriptionConstants::SpineCentreSpineWeight);
    near(HumanoidDescription::BodyPartCentre(d, *humanoid.pose, Spine),
         Float3Slot{arms.x + spine.x, arms.y + spine.y, arms.z + spine.z, 0});
    // The chest comes back and the neck goes. The chest's centre then switches to the upper arms,
    // although both shoulders are still mapped.
    humanoid.description.boneIndex[Chest] = Chest + 1;
    humanoid.Remove(Neck);
    near(HumanoidDescription::BodyPartCentre(d, *humanoid.pose, Chest),
         mean({humanoid.P(Chest), humanoid.P(LeftUpperArm), humanoid.P(RightUpperArm)}, 1.0f / 3));

    // Centre of mass: all mass on one bone puts it at that part's centre.
    Humanoid weighted;
    std::fill(std::begin(weighted.description.boneMass), std::end(weighted.description.boneMass), 0.0f);
    // A mass of 2 instead of 1 shows that the weighted sum is divided by the total mass; otherwise
    // the result would be twice the head's position.
    weighted.description.boneMass[Head] = 2.0f;
    near(HumanoidDescription::CentreOfMass(weighted.description, *weighted.pose), weighted.P(Head));
    // Without mass: the plain mean of the present centres; without bones: the origin.
    weighted.description.boneMass[Head] = 0.0f;
    for (int32_t bone = 0; bone < BodyBoneCount; ++bone)
        if (bone != Jaw && bone != Head)
            weighted.Remove(bone);
    near(HumanoidDescription::CentreOfMass(weighted.description, *weighted.pose),
         mean({weighted.P(Head), weighted.P(Jaw)}, 0.5f));
    weighted.Remove(Head);
    weighted.Remove(Jaw);
    const Float3Slot origin = HumanoidDescription::CentreOfMass(weighted.description, *weighted.pose);
    EXPECT_EQ(origin.x, 0.0f);
    EXPECT_EQ(origin.y, 0.0f);
    EXPECT_EQ(origin.z, 0.0f);

    // Two different lengths, so that a mix-up of the left and right flag would show.
    humanoid.skeleton->axes[LeftFoot].length = 0.3f;
    humanoid.skeleton->axes[RightFoot].length = 0.4f;
    EXPECT_EQ(HumanoidDescription::FootAxesLength(humanoid.description, true), 0.3f);
    EXPECT_EQ(HumanoidDescription::FootAxesLength(humanoid.description, false), 0.4f);
}

}  // namespace
