#pragma once
// RigPoseConverter: reads and writes the humanoid pose of a live hierarchy built like a human
// rig, outside any animation controller: a body position, a body rotation and the 92 DoF
// values of the combined numbering (body 0-51, first hand 52-71, second hand 72-91).
//
// It holds the rig by reference, not its definition: a rig rebuilt since the last call
// (RigAsset::SetDefinition, a reload) is bound and posed again from its new definition, and a
// rig that went or is no longer human makes every call refuse. It needs the humanoid solver
// (HumanoidSolverSlots); without it, or for a rig that is not human, Create refuses.
//
// Main thread.

#include <cstdint>

#include "modules/animation/binding/clip_set_bindings.h"
#include "modules/animation/binding/blob_arena.h"
#include "objects/object_ref.h"

class RigAsset;
class Transform;

class RigPoseConverter {
public:
    static constexpr uint32_t ValueCount = 92;
    // Below this squared length the body rotation read is replaced by the identity.
    static constexpr float RotationLengthEpsilon = 1.0e-12f;

    // Null for a rig that is not human, or without the humanoid solver.
    static RigPoseConverter* Create(RigAsset& rig, Transform& root);
    static void Destroy(RigPoseConverter* converter);

    // False (nothing read or written) when the rig went or is no longer human.
    bool GetHumanoidPose(BlobFields::Float3Slot& bodyPosition, BlobFields::Float4Slot& bodyRotation,
                         float (&values)[ValueCount]);
    bool SetHumanoidPose(const BlobFields::Float3Slot& bodyPosition, const BlobFields::Float4Slot& bodyRotation,
                         const float (&values)[ValueCount]);

    RigPoseConverter(const RigPoseConverter&) = delete;
    RigPoseConverter& operator=(const RigPoseConverter&) = delete;

private:
    RigPoseConverter(RigAsset& rig, Transform& root);
    ~RigPoseConverter();

    // The binding and poses of the rig's current definition; false when it is not human.
    bool Bind();
    void Unbind();
    // The current definition, bound again when the rig changed; null to refuse.
    const RigDefinition* Current();

    // The binding and the poses of one definition in one block (Label25): their records
    // point at their arrays by 32-bit offsets.
    BlobArena arena;
    ObjectRef rig;
    ObjectRef root;
    const RigDefinition* definition = nullptr;
    uint32_t boundVersion = 0;
    SkeletonTransformBinding* binding = nullptr;
    SkeletonPose* rigPoses[2] = {};
    SkeletonPose* humanPoses[5] = {};
};
