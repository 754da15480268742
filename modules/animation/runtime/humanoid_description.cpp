/*
 * Turns the degrees of freedom of a human pose into node rotations, and measures mass centres and
 * finger axes on the same skeleton. Body and hands gather their values into one kind of list and
 * convert it as a batch. A negative boneIndex marks an absent bone throughout: conversions skip
 * it, and the two folding methods hand its mass or its values to a neighbour. Mass has to be
 * folded before the centre of mass is taken, because that sum leaves absent bones out.
 */
#include "modules/animation/runtime/humanoid_description.h"

#include <new>

#include "modules/animation/runtime/joint_axes.h"

using BlobFields::Float3Slot;
using BlobFields::Float4Slot;
using namespace HumanTables;

namespace {

bool Present(const HumanoidDescription& description, int32_t bone) { return description.boneIndex[bone] >= 0; }

// The value places of every body and finger bone's three DoF (-1 where the bone lacks one),
// looked up once: the conversions gather them for every bone of every pose.
struct DofPlaces {
    int8_t body[BodyBoneCount][3];
    int8_t finger[FingerBoneCount][3];
};

// The table is built on the first call and only read afterwards; the language runs the initialiser
// of a local static once even when several threads arrive together.
const DofPlaces& Places()
{
    static_assert(BodyDofCount <= INT8_MAX && HandDofCount <= INT8_MAX, "DoF places fit their table");
    static const DofPlaces places = [] {
        DofPlaces made{};
        for (int32_t axis = 0; axis < 3; ++axis) {
            for (int32_t bone = 0; bone < BodyBoneCount; ++bone)
                made.body[bone][axis] = int8_t(BodyDofIndex(bone, axis));
            for (int32_t bone = 0; bone < FingerBoneCount; ++bone)
                made.finger[bone][axis] = int8_t(FingerDofIndex(bone, axis));
        }
        return made;
    }();
    return places;
}

// A bone's DoF vector from a pose's values at the bone's places; a DoF it lacks reads 0.
Float4Slot GatherDof(const float* values, const int8_t (&places)[3])
{
    float lanes[3];
    for (int32_t axis = 0; axis < 3; ++axis)
        lanes[axis] = places[axis] < 0 ? 0.0f : values[places[axis]];
    return Float4Slot{lanes[0], lanes[1], lanes[2], 0.0f};
}

// The nodes of a pose's present bones and their DoF vectors, gathered so that they convert
// four at a time: the body and both hands in one list leave at most one short batch.
struct BoneDofList {
    // Add does not test this bound. It holds because a list takes the body bones at most once and
    // each of two hands at most once.
    static constexpr int32_t Capacity = BodyBoneCount + 2 * FingerBoneCount;
    int32_t nodes[Capacity];
    Float4Slot dof[Capacity];
    int32_t count = 0;

    // Bones first to end - 1 of boneIndex, the absent ones skipped.
    void Add(const int32_t* boneIndex, int32_t first, int32_t end, const float* values, const int8_t (*places)[3])
    {
        for (int32_t bone = first; bone < end; ++bone) {
            if (boneIndex[bone] < 0)
                continue;
            nodes[count] = boneIndex[bone];
            dof[count] = GatherDof(values, places[bone]);
            ++count;
        }
    }

    void AddHand(const HandDescription& hand, const float* handDof)
    {
        Add(hand.boneIndex, 0, FingerBoneCount, handDof, Places().finger);
    }

    void Apply(const Skeleton& skeleton, SkeletonPose& pose) const
    {
        SetNodeRotationsFromDof(skeleton, pose, nodes, dof, count);
    }
};

// The source is set to zero, so the total mass is unchanged and a second call adds nothing.
void MoveMass(HumanoidDescription& description, int32_t from, int32_t to)
{
    if (Present(description, from))
        return;
    description.boneMass[to] += description.boneMass[from];
    description.boneMass[from] = 0.0f;
}

// Sums in double and clears the source, so folding the same pose twice does not count a value
// twice. Both places index the array directly, so the bone must have the DoF asked for.
void AddDof(float* dof, int32_t to, int32_t from, double ratio)
{
    dof[to] = float(double(dof[to]) + ratio * double(dof[from]));
    dof[from] = 0.0f;
}

Float3Slot Add(const Float3Slot& a, const Float3Slot& b) { return Float3Slot{a.x + b.x, a.y + b.y, a.z + b.z, 0.0f}; }
Float3Slot Scale(const Float3Slot& a, float k) { return Float3Slot{a.x * k, a.y * k, a.z * k, 0.0f}; }

}  // namespace

// ===== HumanoidDescription =====

void HumanoidDescription::Init(HumanoidDescription& description) { new (&description) HumanoidDescription(); }

void HumanoidDescription::FoldMissingBoneMass(HumanoidDescription& description)
{
    // The order matters: neck and shoulders reach the chest before the chest is passed on. With
    // neck and chest absent and masses of neck 1, chest 12 and spine 2, the chest becomes 13 and
    // the spine 15. Moving the chest first would strand the neck's 1 on an absent bone.
    MoveMass(description, Neck, Chest);
    MoveMass(description, LeftShoulder, Chest);
    MoveMass(description, RightShoulder, Chest);
    MoveMass(description, Chest, Spine);
    MoveMass(description, LeftToes, LeftFoot);
    MoveMass(description, RightToes, RightFoot);
}

void HumanoidPose::FoldMissingBoneDof(const HumanoidDescription& description, HumanoidPose& pose)
{
    using HumanoidDescriptionConstants::FoldRatioA;
    using HumanoidDescriptionConstants::FoldRatioB;
    float* dof = pose.bodyValues;
    // The neck's values go up to the head, whereas its mass goes down to the chest.
    if (!Present(description, Neck))
        for (int32_t axis = 0; axis < 3; ++axis)
            AddDof(dof, BodyDofIndex(Head, axis), BodyDofIndex(Neck, axis), 1.0);
    if (!Present(description, Chest))
        for (int32_t axis = 0; axis < 3; ++axis)
            AddDof(dof, BodyDofIndex(Spine, axis), BodyDofIndex(Chest, axis), 1.0);
    const int32_t shoulders[2][2] = {{LeftShoulder, LeftUpperArm}, {RightShoulder, RightUpperArm}};
    for (const auto& pair : shoulders) {
        if (Present(description, pair[0]))
            continue;
        // Axes 1 and 2 of the shoulder are folded; its axis 0 is neither read nor cleared.
        AddDof(dof, BodyDofIndex(pair[1], 1), BodyDofIndex(pair[0], 1), FoldRatioA);
        AddDof(dof, BodyDofIndex(pair[1], 2), BodyDofIndex(pair[0], 2), FoldRatioB);
    }
}

// Falls back to one shared default when the bone is absent or its node has no axes, so callers can
// use the result without a test. Otherwise the reference points into the skeleton's own array and
// is good only as long as that is.
const JointAxes& HumanoidDescription::BoneAxes(const HumanoidDescription& description, int32_t bone)
{
    static const JointAxes defaults;
    const int32_t node = description.boneIndex[bone];
    if (node < 0)
        return defaults;
    const Skeleton& skeleton = *description.skeleton;
    const int32_t axesIndex = skeleton.nodes[uint32_t(node)].axesIndex;
    return axesIndex < 0 ? defaults : skeleton.axes[uint32_t(axesIndex)];
}

void HumanoidDescription::BoneDofToRotation(const HumanoidDescription& description, const HumanoidPose& pose,
                                            SkeletonPose& skeletonPose, int32_t bone)
{
    const int32_t node = description.boneIndex[bone];
    if (bone == Hips || node < 0)
        return;
    SetNodeRotationFromDof(*description.skeleton, skeletonPose, GatherDof(pose.bodyValues, Places().body[bone]), node);
}

void HumanoidDescription::BodyDofToRotations(const HumanoidDescription& description, const HumanoidPose& pose,
                                             SkeletonPose& skeletonPose)
{
    BoneDofList list;
    // Starting at 1 leaves out the hips, which BoneDofToRotation also refuses.
    list.Add(description.boneIndex, 1, BodyBoneCount, pose.bodyValues, Places().body);
    // A hand needs both its flag and its description; without either one its nodes keep the
    // rotations they had in skeletonPose.
    if (description.flagA != 0 && !description.firstHand.IsNull())
        list.AddHand(*description.firstHand, pose.hands[0].fingerValues);
    if (description.flagB != 0 && !description.secondHand.IsNull())
        list.AddHand(*description.secondHand, pose.hands[1].fingerValues);
    list.Apply(*description.skeleton, skeletonPose);
}

// Estimates where the mass of one body part sits from the joints around it. An absent joint enters
// the means as the origin, which is why the spine and chest test their neighbours first.
Float3Slot HumanoidDescription::BodyPartCentre(const HumanoidDescription& description,
                                               const SkeletonPose& skeletonPose, int32_t bone)
{
    const auto p = [&](int32_t b) -> Float3Slot {
        const int32_t node = description.boneIndex[b];
        return node < 0 ? Float3Slot{} : skeletonPose[uint32_t(node)].position;
    };
    const auto half = [&](int32_t a, int32_t b) { return Scale(Add(p(a), p(b)), 0.5f); };
    constexpr float Third = 1.0f / 3.0f;
    switch (bone) {
    case Hips:
        return Scale(Add(Add(p(LeftUpperLeg), p(RightUpperLeg)), p(Spine)), Third);
    case LeftUpperLeg:
    case RightUpperLeg:
    case LeftLowerLeg:
    case RightLowerLeg:
        // Left and right bones alternate, so two places on is the next joint of the same side:
        // from upper to lower leg, and from lower leg to foot.
        return half(bone, bone + 2);
    case Spine:
        if (Present(description, Chest))
            return half(Spine, Chest);
        // The weights add up to 1 over the three joints: with the spine at height 1.0 and both
        // upper arms at 1.4, the centre lies at 0.25 * 2.8 + 0.5 * 1.0 = 1.2.
        return Add(Scale(Add(p(LeftUpperArm), p(RightUpperArm)), HumanoidDescriptionConstants::SpineCentreArmWeight),
                   Scale(p(Spine), HumanoidDescriptionConstants::SpineCentreSpineWeight));
    case Chest:
        // The four-point mean needs neck and both shoulders; if one is absent, the upper arms
        // replace them and the mean is over three points.
        if (Present(description, Neck) && Present(description, LeftShoulder) && Present(description, RightShoulder))
            return Scale(Add(Add(p(Chest), p(Neck)), Add(p(LeftShoulder), p(RightShoulder))), 0.25f);
        return Scale(Add(Add(p(Chest), p(LeftUpperArm)), p(RightUpperArm)), Third);
    case Neck:
        return half(Neck, Head);
    case LeftShoulder:
    case RightShoulder:
    case LeftUpperArm:
    case RightUpperArm:
    case LeftLowerArm:
    case RightLowerArm:
        return half(bone, bone + 2);
    // Head, feet, hands and the other end bones have no further joint to average with, so their
    // own joint is the centre.
    default:
        return p(bone);
    }
}

// Averages the part centres by mass in a single pass: a mass of 2 at height 1 and a mass of 1 at
// height 4 give 6 / 3 = 2. The unweighted sum is carried along for the case of no mass.
Float3Slot HumanoidDescription::CentreOfMass(const HumanoidDescription& description, const SkeletonPose& skeletonPose)
{
    Float3Slot weighted;
    Float3Slot plain;
    float mass = 0.0f;
    int32_t present = 0;
    for (int32_t bone = 0; bone < BodyBoneCount; ++bone) {
        if (!Present(description, bone))
            continue;
        const Float3Slot centre = BodyPartCentre(description, skeletonPose, bone);
        weighted = Add(weighted, Scale(centre, description.boneMass[bone]));
        plain = Add(plain, centre);
        mass += description.boneMass[bone];
        ++present;
    }
    // A description without mass on its present bones would divide by zero: the plain mean
    // of their centres stands in, and the origin when nothing is present.
    if (mass > 0.0f)
        return Scale(weighted, 1.0f / mass);
    return present == 0 ? Float3Slot{} : Scale(plain, 1.0f / float(present));
}

float HumanoidDescription::FootAxesLength(const HumanoidDescription& description, bool left)
{
    return BoneAxes(description, left ? LeftFoot : RightFoot).length;
}

// ===== HandDescription =====

void HandDescription::Init(HandDescription& hand)
{
    for (int32_t& bone : hand.boneIndex)
        bone = -1;
}

HandDescription* HandDescription::Create(BlobAllocator& allocator)
{
    void* storage = allocator.Allocate(sizeof(HandDescription), alignof(HandDescription));
    return storage == nullptr ? nullptr : new (storage) HandDescription();
}

void HandDescription::DofToRotations(const HandDescription& hand, const Skeleton& skeleton, const float* handDof,
                                     SkeletonPose& pose)
{
    BoneDofList list;
    list.AddHand(hand, handDof);
    list.Apply(skeleton, pose);
}

// The inverse of DofToRotations for one hand, except that offset selects where the hand's values
// start in a larger array; DofToRotations expects a pointer already moved there.
void HandDescription::RotationsToDof(const HandDescription& hand, const Skeleton& skeleton, const SkeletonPose& pose,
                                     float* handDof, int32_t offset)
{
    for (int32_t bone = 0; bone < FingerBoneCount; ++bone) {
        const int32_t node = hand.boneIndex[bone];
        if (node < 0)
            continue;
        const Float4Slot values = GetNodeDofFromRotation(skeleton, pose, node);
        const float lanes[3] = {values.x, values.y, values.z};
        for (int32_t axis = 0; axis < 3; ++axis) {
            // A rotation gives three values even when the finger bone has fewer DoF; the surplus
            // ones are dropped and no place is written for them.
            const int32_t dof = FingerDofIndex(bone, axis);
            if (dof >= 0)
                handDof[offset + dof] = lanes[axis];
        }
    }
}

void HandDescription::SetupAxes(const HandDescription& hand, Skeleton& skeleton, const SkeletonPose& globalPose,
                                bool mirrored)
{
    for (int32_t bone = 0; bone < FingerBoneCount; ++bone) {
        const int32_t node = hand.boneIndex[bone];
        if (node < 0)
            continue;
        // The phalanges of a finger are consecutive, so the neighbours are bone + 1 and bone - 1
        // and the tests on phalanx keep them within the finger. With a PhalanxCount of 3, bone 5
        // is phalanx 2: it must not look to bone 6, which starts the next finger, and uses bone 4
        // with the sign reversed. With no neighbour present, reference stays -1.
        const int32_t phalanx = bone % PhalanxCount;
        int32_t reference = -1;
        float factor = 1.0f;
        if (phalanx < PhalanxCount - 1 && hand.boneIndex[bone + 1] >= 0) {
            reference = hand.boneIndex[bone + 1];
        } else if (phalanx > 0 && hand.boneIndex[bone - 1] >= 0) {
            reference = hand.boneIndex[bone - 1];
            factor = HumanoidDescriptionConstants::FingerBackwardSign;
        }
        Skeleton::SetupNodeAxes(skeleton, globalPose, *BoneByIndex(bone), node, reference, !mirrored, factor);
    }
}
