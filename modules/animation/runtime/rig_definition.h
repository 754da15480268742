#pragma once
// The rig definition: the read-only runtime description of one animated hierarchy, one blob
// of plain records (skeleton, two reference poses, an optional humanoid description with
// hands, handles and colliders, and the index maps between the humanoid, rig and root-motion
// skeletons).
//
// Stored form, in every transfer context: the fields in list order, each scalar and float lane
// 4 bytes, TrsTransform 40, fixed tables (the three 24-entry body tables, the 15 hand
// entries) as a count and that many entries, read clamped to the capacity. Bools are bytes;
// the stream aligns after the humanoid description and after the rig definition. Version 3;
// the read by name upgrades versions 1 and 2. Every single-record pointer has a target after
// any read and after a stream write, so a rig is humanoid exactly when its humanoid skeleton
// has nodes.
//
// Stored data is outside data: ValidateRigDefinition checks every index of a loaded rig once,
// before any kernel sees it.

#include <cstdint>

#include "modules/animation/runtime/human_tables.h"
#include "modules/animation/runtime/humanoid_pose.h"
#include "modules/animation/runtime/skeleton_pose.h"
#include "serialize/blob/blob_fields.h"
#include "serialize/blob/offset_ptr.h"

namespace RigField {
inline constexpr const char* BoneIndex = "boneIndex";
inline constexpr const char* AttachIndex = "attachIndex";
inline constexpr const char* Id = "id";
inline constexpr const char* Type = "type";
inline constexpr const char* SettingA = "settingA";
inline constexpr const char* SettingB = "settingB";
inline constexpr const char* SettingC = "settingC";
inline constexpr const char* ValueA = "valueA";
inline constexpr const char* ValueB = "valueB";
inline constexpr const char* ValueC = "valueC";
inline constexpr const char* ValueD = "valueD";
inline constexpr const char* RootTransform = "rootTransform";
inline constexpr const char* Skeleton = "skeleton";
inline constexpr const char* SkeletonPose = "skeletonPose";
inline constexpr const char* FirstHand = "firstHand";
inline constexpr const char* SecondHand = "secondHand";
inline constexpr const char* Handles = "handles";
inline constexpr const char* Colliders = "colliders";
inline constexpr const char* BoneMass = "boneMass";
inline constexpr const char* ColliderIndex = "colliderIndex";
inline constexpr const char* Scale = "scale";
inline constexpr const char* TuningA = "tuningA";
inline constexpr const char* TuningB = "tuningB";
inline constexpr const char* TuningC = "tuningC";
inline constexpr const char* TuningD = "tuningD";
inline constexpr const char* TuningE = "tuningE";
inline constexpr const char* TuningF = "tuningF";
inline constexpr const char* SideOffset = "sideOffset";
inline constexpr const char* FlagA = "flagA";
inline constexpr const char* FlagB = "flagB";
inline constexpr const char* FlagC = "flagC";
inline constexpr const char* DefaultPose = "defaultPose";
inline constexpr const char* AlternatePose = "alternatePose";
inline constexpr const char* Values = "values";
inline constexpr const char* Human = "human";
inline constexpr const char* HumanToRig = "humanToRig";
inline constexpr const char* RigToHuman = "rigToHuman";
inline constexpr const char* RootIndex = "rootIndex";
inline constexpr const char* RigTransform = "rigTransform";
inline constexpr const char* RootSkeleton = "rootSkeleton";
inline constexpr const char* RootPose = "rootPose";
inline constexpr const char* RootToRig = "rootToRig";
}  // namespace RigField

// The skeleton node of each of the 15 hand bones, -1 where the bone is missing.
struct HandDescription {
    int32_t boneIndex[HumanTables::FingerBoneCount];

    HandDescription()
    {
        for (int32_t& bone : boneIndex)
            bone = -1;
    }

    static constexpr const char* TypeName = "HandDescription";
    static constexpr uint32_t MinimumStreamSize = 4;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        BlobFields::FixedArray(visitor, RigField::BoneIndex, boneIndex, "the bones of a hand");
    }

    // Hand operations (humanoid_description.cpp). A hand's DoF are the 20 floats of a hand
    // pose; finger bone i is finger i / 3, phalanx i % 3.
    // Every entry -1.
    static void Init(HandDescription& hand);
    // 60 bytes at alignment 4 from the allocator, initialised; null when it refuses.
    static HandDescription* Create(BlobAllocator& allocator);
    // The local rotations of the present finger bones from the hand's DoF.
    static void DofToRotations(const HandDescription& hand, const Skeleton& skeleton, const float* handDof,
                               SkeletonPose& pose);
    // Reads them back: handDof[offset + DoF] for every DoF a present bone carries; the others
    // are left as they were.
    static void RotationsToDof(const HandDescription& hand, const Skeleton& skeleton, const SkeletonPose& pose,
                               float* handDof, int32_t offset);
    // The joint axes of every present finger bone, toward the next phalanx or, for the last
    // present one, away from the previous (FingerBackwardSign), over a pose of global
    // transforms.
    static void SetupAxes(const HandDescription& hand, Skeleton& skeleton, const SkeletonPose& globalPose,
                          bool mirrored);
};
static_assert(sizeof(HandDescription) == 60);

struct HumanHandle {
    TrsTransform transform;
    uint32_t attachIndex = 0xFFFFFFFFu;
    uint32_t id = 0xFFFFFFFFu;

    static constexpr const char* TypeName = "HumanHandle";
    static constexpr uint32_t MinimumStreamSize = 48;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Record(HumanoidField::Transform, transform);
        visitor.UInt32(RigField::AttachIndex, attachIndex);
        visitor.UInt32(RigField::Id, id);
    }
};
static_assert(sizeof(HumanHandle) == 64);

struct HumanCollider {
    TrsTransform transform;
    uint32_t type = 1;
    uint32_t settingA = 0;
    uint32_t settingB = 0;
    uint32_t settingC = 0;
    float valueA = 0.0f;
    float valueB = 0.0f;
    float valueC = 0.0f;
    float valueD = 0.0f;

    static constexpr const char* TypeName = "HumanCollider";
    static constexpr uint32_t MinimumStreamSize = 72;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Record(HumanoidField::Transform, transform);
        visitor.UInt32(RigField::Type, type);
        visitor.UInt32(RigField::SettingA, settingA);
        visitor.UInt32(RigField::SettingB, settingB);
        visitor.UInt32(RigField::SettingC, settingC);
        visitor.Float(RigField::ValueA, valueA);
        visitor.Float(RigField::ValueB, valueB);
        visitor.Float(RigField::ValueC, valueC);
        visitor.Float(RigField::ValueD, valueD);
    }
};
static_assert(sizeof(HumanCollider) == 80);

struct HumanoidDescription {
    // The shared defaults of the twist distribution factors (A-D) and of the limb stretch
    // factors (E, F).
    static constexpr float DefaultTwist = 0.5f;
    static constexpr float DefaultStretch = 0.05f;

    TrsTransform rootTransform;
    OffsetPtr<Skeleton> skeleton;
    OffsetPtr<SkeletonPose> skeletonPose;
    OffsetPtr<HandDescription> firstHand;
    OffsetPtr<HandDescription> secondHand;
    BlobArray<HumanHandle> handles;
    BlobArray<HumanCollider> colliders;
    int32_t boneIndex[HumanTables::BodyBoneCount];
    float boneMass[HumanTables::BodyBoneCount];
    int32_t colliderIndex[HumanTables::BodyBoneCount];
    float scale = 1.0f;
    float tuningA = DefaultTwist;
    float tuningB = DefaultTwist;
    float tuningC = DefaultTwist;
    float tuningD = DefaultTwist;
    float tuningE = DefaultStretch;
    float tuningF = DefaultStretch;
    float sideOffset = 0.0f;
    uint8_t flagA = 0;
    uint8_t flagB = 0;
    uint8_t flagC = 0;

    // Every bone and collider index -1, the built-in masses scaled to add up to 1.
    HumanoidDescription();

    static constexpr const char* TypeName = "HumanoidDescription";
    static constexpr uint32_t MinimumStreamSize = 40 + 4 * 4 + 3 * 4 + 12 * 4 + 3;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Record(RigField::RootTransform, rootTransform);
        BlobFields::Record(visitor, RigField::Skeleton, skeleton);
        BlobFields::Record(visitor, RigField::SkeletonPose, skeletonPose);
        BlobFields::Record(visitor, RigField::FirstHand, firstHand);
        BlobFields::Record(visitor, RigField::SecondHand, secondHand);
        BlobFields::Array(visitor, RigField::Handles, handles, "the handles of a humanoid");
        BlobFields::Array(visitor, RigField::Colliders, colliders, "the colliders of a humanoid");
        BlobFields::FixedArray(visitor, RigField::BoneIndex, boneIndex, "the bones of a humanoid");
        BlobFields::FixedArray(visitor, RigField::BoneMass, boneMass, "the bone masses of a humanoid");
        BlobFields::FixedArray(visitor, RigField::ColliderIndex, colliderIndex, "the bone colliders of a humanoid");
        visitor.Float(RigField::Scale, scale);
        visitor.Float(RigField::TuningA, tuningA);
        visitor.Float(RigField::TuningB, tuningB);
        visitor.Float(RigField::TuningC, tuningC);
        visitor.Float(RigField::TuningD, tuningD);
        visitor.Float(RigField::TuningE, tuningE);
        visitor.Float(RigField::TuningF, tuningF);
        visitor.Float(RigField::SideOffset, sideOffset);
        visitor.Bool(RigField::FlagA, flagA);
        visitor.Bool(RigField::FlagB, flagB);
        visitor.Bool(RigField::FlagC, flagC);
        visitor.Align();
    }

    // The built-in relative masses of the 24 body bones, before scaling.
    static const float BuiltInBoneMass[HumanTables::BodyBoneCount];

    // Description operations (humanoid_description.cpp). Bone b is present when boneIndex[b]
    // is not negative; P(b) below is the position of its node in the given pose.
    // The defaults of a new description.
    static void Init(HumanoidDescription& description);
    // The masses of absent optional bones handed on: 9, 11 and 12 to 8, then 8 to 7, 19 to 5
    // and 20 to 6.
    static void FoldMissingBoneMass(HumanoidDescription& description);
    // The bone's joint axes; the default axes when the bone is absent or its node has none.
    static const JointAxes& BoneAxes(const HumanoidDescription& description, int32_t bone);
    // The local rotation of the bone's node from the pose's body DoF; bone 0 and absent bones
    // are left alone.
    static void BoneDofToRotation(const HumanoidDescription& description, const HumanoidPose& pose,
                                  SkeletonPose& skeletonPose, int32_t bone);
    // Bones 1-23 in order, then the first hand when flagA and the second when flagB.
    static void BodyDofToRotations(const HumanoidDescription& description, const HumanoidPose& pose,
                                   SkeletonPose& skeletonPose);

    // ---- Creation, colliders and body measures -------------------------------------------
    // A new description (alignment 16, the defaults of Init) over skeleton and its default
    // pose (either may be null), with handleCount handles {identity, -1, -1} and
    // colliderCount default colliders; a zero count stores an empty array. Null when the
    // allocator refuses any of its blocks (humanoid_description_create.cpp).
    static HumanoidDescription* Create(const Skeleton* skeleton, const SkeletonPose* defaultPose,
                                       uint32_t handleCount, uint32_t colliderCount, BlobAllocator& allocator);
    // One collider per present body bone in bone order, sized from its axes length and the hip
    // and shoulder widths of a global pose; colliderIndex of absent bones -1. Bones past the
    // collider array keep -1 (humanoid_colliders.cpp).
    static void BuildColliders(HumanoidDescription& description, const SkeletonPose& globalPose);
    // The body orientation of a global pose (across, up and forward from the hips and the upper
    // arms) relative to rootTransform's rotation (humanoid_body_frame.cpp).
    static BlobFields::Float4Slot BodyRotation(const HumanoidDescription& description, const SkeletonPose& globalPose);
    // The reference position of goal 0-3 on a global pose: the limb's middle bone, for a foot
    // goal moved by -scale GoalOffsetK times the y axis of the foot's bone frame. The origin
    // when a bone it needs is absent.
    static BlobFields::Float3Slot GoalPosition(const HumanoidDescription& description, const SkeletonPose& globalPose,
                                               int32_t goal);

    // ---- Set-up from a reference pose (humanoid_reference_setup.cpp) ----------------------
    // From a global pose of the skeleton at its reference posture: rootTransform at the centre
    // of mass with the body rotation, scale the centre's height, the default pose that pose in
    // local form, and the joint axes of every present body bone from its template.
    static void SetupFromReferencePose(HumanoidDescription& description, const SkeletonPose& referenceGlobalPose);

    // ---- Retargeting between humanoid poses and skeleton poses ----------------------------
    // Bones are body bones, mapped through boneIndex; an absent bone skips its step. The
    // global and local poses named as scratch are the caller's, of the humanoid skeleton.
    // The bone's DoF from its node's local rotation into the pose's body DoF
    // (humanoid_retarget.cpp).
    static void BoneValuesFromPose(const HumanoidDescription& description, const SkeletonPose& localPose,
                                   HumanoidPose& humanPose, int32_t bone);
    // Bones 1-23, then the finger DoF of the first hand when flagA and the second when flagB.
    static void BodyValuesFromPose(const HumanoidDescription& description, const SkeletonPose& localPose,
                                   HumanoidPose& humanPose);
    // Each bone offset: the child bone's position in its parent bone's frame (inverse scale,
    // less referenceOffsets[k]) once localPose places the child at its place in
    // targetGlobalPose, in human lengths; 0 where either bone is absent
    // (humanoid_bone_offsets.cpp).
    static void MeasureBoneOffsets(const HumanoidDescription& description, const SkeletonPose& targetGlobalPose,
                                   const BlobFields::Float3Slot* referenceOffsets, HumanoidPose& humanPose,
                                   SkeletonPose& localPose, SkeletonPose& globalPose);
    // Moves each child bone by its offset in its parent bone's frame (times scale).
    static void ApplyBoneOffsets(const HumanoidDescription& description, const HumanoidPose& humanPose,
                                 SkeletonPose& localPose, SkeletonPose& globalPose);
    // The local pose of a humanoid pose placed by rootTransform: goals (from overridePose when
    // given) and root into workPose at the humanoid's scale, the bones' rotations from the DoF,
    // the hips in the frame of the centre of mass and the body rotation, the DoF of overridePose
    // when given, the bone offsets when flagC, and node 0 the placed root; globalPose is left
    // as scratch (humanoid_pose_to_skeleton.cpp).
    static void HumanPoseToSkeletonPose(const HumanoidDescription& description, const HumanoidPose& basePose,
                                        const HumanoidPose* overridePose, const TrsTransform& rootTransform,
                                        HumanoidPose& workPose, SkeletonPose& localPose, SkeletonPose& globalPose);
    // The bone reduced to what its DoF express, then turned back onto its bone axis in
    // referenceGlobalPose; rotations from stopBone down are refreshed in globalPose.
    static void RetargetBone(const HumanoidDescription& description, const SkeletonPose& referenceGlobalPose,
                             HumanoidPose& humanPose, SkeletonPose& globalPose, SkeletonPose& localPose, int32_t bone,
                             int32_t stopBone);
    // Turns bone so that childBone lies in the direction it has in targetGlobalPose, then
    // refreshes childBone; a collapsed bone or a target straight behind it leaves both alone
    // (skeleton_to_humanoid_pose.cpp).
    static void AimBone(const HumanoidDescription& description, const SkeletonPose& targetGlobalPose,
                        SkeletonPose& globalPose, SkeletonPose& localPose, int32_t childBone, int32_t bone);
    // The humanoid pose of a local pose of the skeleton: the limbs cleaned into what their DoF
    // express (aligned to the source, side swing and twist relaxed into the parent bones), the
    // DoF read, the pose rebuilt from them, and the root, the goals and (with flagC and
    // referenceOffsets) the bone offsets measured against the source. The root is in the
    // source's frame at the humanoid's scale, the goals relative to it; goal weights, hints and
    // the look-at are not written. The four poses after humanPose are scratch.
    static void SkeletonPoseToHumanPose(const HumanoidDescription& description, const SkeletonPose& sourceLocalPose,
                                        HumanoidPose& humanPose, SkeletonPose& sourceGlobalPose,
                                        SkeletonPose& globalPose, SkeletonPose& localPose, SkeletonPose& scratchPose,
                                        const BlobFields::Float3Slot* referenceOffsets);
    // The bone's twist scaled by factor, its direction kept, and the child keeping its global
    // rotation (so it takes the rest of the twist); globalPose is scratch (humanoid_twist.cpp).
    static void ShareTwist(const HumanoidDescription& description, SkeletonPose& localPose, SkeletonPose& globalPose,
                           int32_t bone, int32_t childBone, float factor);
    // ShareTwist along the arms and legs, lower bones first, by tuningA-tuningD.
    static void DistributeTwist(const HumanoidDescription& description, SkeletonPose& localPose,
                                SkeletonPose& globalPose);

    // ---- Body measures of humanoid_description.cpp ---------------------------------------
    // The centre of a body part from the positions of its bone and its neighbours.
    static BlobFields::Float3Slot BodyPartCentre(const HumanoidDescription& description,
                                                 const SkeletonPose& skeletonPose, int32_t bone);
    // The mass-weighted mean of the present parts' centres. With no mass on the present bones
    // it is their plain mean, and the origin when no bone is present.
    static BlobFields::Float3Slot CentreOfMass(const HumanoidDescription& description,
                                               const SkeletonPose& skeletonPose);
    // The length of the joint axes of the left foot (bone 5) when left, else the right foot
    // (bone 6); the bone must be present with axes.
    static float FootAxesLength(const HumanoidDescription& description, bool left);

    // The goal solve (humanoid_goal_solver.cpp) over the humanoid skeleton's local pose and a
    // global pose the caller refreshed from it. Bones are body bones, mapped through
    // boneIndex; a stage whose bones are absent is skipped.
    // Moves the child bone's twist (about its bone axis) into bone: the child keeps its global
    // rotation and bone keeps its bone direction. globalPose is a work pose here (bone's parent
    // is made the identity). Stops once the twist is below threshold (degrees) or grows again.
    static void RelaxTwist(const HumanoidDescription& description, SkeletonPose& localPose, SkeletonPose& globalPose,
                           int32_t bone, int32_t childBone, float threshold, int32_t maxIterations);
    // The same for the child's side swing (about its frame's y axis), without the rest step.
    static void RelaxSideSwing(const HumanoidDescription& description, SkeletonPose& localPose,
                               SkeletonPose& globalPose, int32_t bone, int32_t childBone, float threshold,
                               int32_t maxIterations);
    // Turns goal k's driven bone to a global rotation and hands the twist this gives its limb's
    // end on to the limb's middle bone, through scratchPose.
    static void SetGoalRotation(const HumanoidDescription& description, const BlobFields::Float4Slot& targetRotation,
                                int32_t goal, SkeletonPose& localPose, const SkeletonPose& globalPose,
                                SkeletonPose& scratchPose);
    // The look-at of the spine, head and eyes, then the four goals' positions and hints, then
    // their rotations, each weighted by the pose; globalPose is refreshed where a step reads it.
    static void SolveGoalsAndLookAt(const HumanoidDescription& description, const HumanoidPose& humanPose,
                                    SkeletonPose& localPose, SkeletonPose& globalPose, SkeletonPose& scratchPose);
};
static_assert(sizeof(HumanoidDescription) == 416);

struct RigDefinition {
    static constexpr int32_t Version = 3;

    OffsetPtr<Skeleton> skeleton;
    OffsetPtr<SkeletonPose> defaultPose;
    OffsetPtr<SkeletonPose> alternatePose;
    BlobArray<uint32_t> values;
    OffsetPtr<HumanoidDescription> human;
    BlobArray<int32_t> humanToRig;
    BlobArray<int32_t> rigToHuman;
    int32_t rootIndex = -1;
    TrsTransform rigTransform;
    OffsetPtr<Skeleton> rootSkeleton;
    OffsetPtr<SkeletonPose> rootPose;
    BlobArray<int32_t> rootToRig;

    static constexpr const char* TypeName = "RigDefinition";
    static constexpr uint32_t MinimumStreamSize = 7 * 4 + 40;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        BlobFields::Record(visitor, RigField::Skeleton, skeleton);
        BlobFields::Record(visitor, RigField::DefaultPose, defaultPose);
        BlobFields::Record(visitor, RigField::AlternatePose, alternatePose);
        BlobFields::Array(visitor, RigField::Values, values, "the node name hashes of a rig");
        BlobFields::Record(visitor, RigField::Human, human);
        BlobFields::Array(visitor, RigField::HumanToRig, humanToRig, "the humanoid-to-rig map of a rig");
        BlobFields::Array(visitor, RigField::RigToHuman, rigToHuman, "the rig-to-humanoid map of a rig");
        visitor.Int32(RigField::RootIndex, rootIndex);
        visitor.Record(RigField::RigTransform, rigTransform);
        BlobFields::Record(visitor, RigField::RootSkeleton, rootSkeleton);
        BlobFields::Record(visitor, RigField::RootPose, rootPose);
        BlobFields::Array(visitor, RigField::RootToRig, rootToRig, "the root-to-rig map of a rig");
        visitor.Align();
    }

    // Older stored forms: up to version 1 the root-motion skeleton was the rig's own, up to
    // version 2 the rig-to-humanoid map was not stored.
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        BlobAllocator* allocator = visitor.context.GetBlobAllocator();
        if (allocator == nullptr)
            return;
        if (visitor.StoredVersionAtMost(1) && rootIndex != -1)
            UpgradeRootMotionSkeleton(*allocator);
        if (visitor.StoredVersionAtMost(2))
            UpgradeRigToHumanMap(*allocator);
    }

    void UpgradeRootMotionSkeleton(BlobAllocator& allocator);
    void UpgradeRigToHumanMap(BlobAllocator& allocator);

    bool IsHumanoid() const
    {
        return !human.IsNull() && !human->skeleton.IsNull() && human->skeleton->NodeCount() != 0;
    }

    // A definition over records the caller keeps (skeleton, poses, humanoid, root-motion
    // skeleton; any may be null): with a humanoid, the humanoid-to-rig map by node id (-1 for
    // an id the rig lacks) and its inverse; else, with a root index, the root-to-rig map. Null
    // when the allocator refuses the record (rig_definition_build.cpp).
    static RigDefinition* Build(const Skeleton* skeleton, const SkeletonPose* defaultPose,
                                const SkeletonPose* alternatePose, const HumanoidDescription* human,
                                const Skeleton* rootSkeleton, int32_t rootIndex, const TrsTransform& rigTransform,
                                BlobAllocator& allocator);
    // Frees the three maps and the record Build made; null does nothing.
    static void ReleaseBuilt(RigDefinition* rig, BlobAllocator& allocator);
};
static_assert(sizeof(RigDefinition) == 112);

// Checks every index of a rig read from outside: parents before children, node axes, the
// humanoid's bone, hand and collider indices, the pose sizes, the three maps and the root
// index, each within its count or -1. A failure is reported once, naming the field and the
// index, with owner in the text; the answer is false.
bool ValidateRigDefinition(const RigDefinition& rig, const char* owner);
