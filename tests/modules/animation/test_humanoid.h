#pragma once
// The test humanoid: a reference hierarchy of the 24 body bones under a character root,
// standing at its reference pose, and the rig setup that maps every bone to the transform of
// its name, for tests that build a humanoid rig through RigBuilder.
//
// The character stands on the origin facing +z with its left side on -x, so that its body
// rotation is the identity: hips at 1 m, arms stretched sideways, elbows a little back and
// knees a little forward (so that neither limb is straight), feet under the hips. A reduced
// skeleton leaves optional bones out (their children hang off the nearest present ancestor);
// turned frames give every bone a fixed global rotation of its own while its global position
// stays, so that a test sees the difference between a bone's frame and the world's.
//
// For tests that need no engine, BlobHumanoid builds the same humanoid as blob records: a
// skeleton of a root node 0 and node b + 1 for bone b (every bone with joint axes), its global
// reference pose, and a description made and set up by the humanoid solver's own operations
// (Create, SetupFromReferencePose, BuildColliders), as the rig builder calls them.
//
// The caller owns the engine start-up (AnimationLibrary() among its libraries, so that the
// humanoid solver is there); the start-up's stop destroys the hierarchy with every other
// live object.

#include <cmath>
#include <cstdint>

#include "core/containers/core_string.h"
#include "math/quaternion.h"
#include "math/vector3.h"
#include "modules/animation/animation_module.h"
#include "modules/animation/binding/blob_arena.h"
#include "modules/animation/rig/human_index.h"
#include "modules/animation/rig/rig_builder.h"
#include "modules/animation/rig/rig_setup.h"
#include "modules/animation/runtime/human_tables.h"
#include "modules/animation/runtime/rig_definition.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"
#include "serialize/blob/blob_fields.h"
#include "tests/support/engine_test_startup.h"

namespace TestHumanoid {

inline constexpr int32_t BoneCount = HumanTables::BodyBoneCount;
inline constexpr uint32_t AllBones = (1u << BoneCount) - 1u;
// Only the bones a humanoid must map.
inline uint32_t RequiredBones()
{
    uint32_t mask = 0;
    for (int32_t bone = 0; bone < BoneCount; ++bone)
        mask |= HumanTables::BoneRequired(bone) ? 1u << bone : 0u;
    return mask;
}
inline constexpr const char* RootName = "character";

// Global reference positions in metres, by HumanTables' bone order.
inline constexpr BlobFields::Float3Slot ReferencePositions[BoneCount] = {
    {0.0f, 1.0f, 0.0f, 0.0f},       // Hips
    {-0.1f, 0.95f, 0.0f, 0.0f},     // LeftUpperLeg
    {0.1f, 0.95f, 0.0f, 0.0f},      // RightUpperLeg
    {-0.1f, 0.52f, 0.03f, 0.0f},    // LeftLowerLeg
    {0.1f, 0.52f, 0.03f, 0.0f},     // RightLowerLeg
    {-0.1f, 0.1f, 0.0f, 0.0f},      // LeftFoot
    {0.1f, 0.1f, 0.0f, 0.0f},       // RightFoot
    {0.0f, 1.1f, 0.0f, 0.0f},       // Spine
    {0.0f, 1.3f, 0.0f, 0.0f},       // Chest
    {0.0f, 1.5f, 0.0f, 0.0f},       // Neck
    {0.0f, 1.6f, 0.0f, 0.0f},       // Head
    {-0.05f, 1.45f, 0.0f, 0.0f},    // LeftShoulder
    {0.05f, 1.45f, 0.0f, 0.0f},     // RightShoulder
    {-0.18f, 1.45f, 0.0f, 0.0f},    // LeftUpperArm
    {0.18f, 1.45f, 0.0f, 0.0f},     // RightUpperArm
    {-0.45f, 1.45f, -0.03f, 0.0f},  // LeftLowerArm
    {0.45f, 1.45f, -0.03f, 0.0f},   // RightLowerArm
    {-0.7f, 1.45f, 0.0f, 0.0f},     // LeftHand
    {0.7f, 1.45f, 0.0f, 0.0f},      // RightHand
    {-0.1f, 0.02f, 0.12f, 0.0f},    // LeftToes
    {0.1f, 0.02f, 0.12f, 0.0f},     // RightToes
    {-0.03f, 1.66f, 0.08f, 0.0f},   // LeftEye
    {0.03f, 1.66f, 0.08f, 0.0f},    // RightEye
    {0.0f, 1.58f, 0.06f, 0.0f},     // Jaw
};

// The global rotation of a bone in turned frames: a turn of 0.3 + 0.05 b radians about an
// axis that differs from bone to bone.
inline Quaternionf TurnedFrame(int32_t bone)
{
    const float ax = 1.0f + 0.3f * float(bone % 3), ay = 0.5f - 0.2f * float(bone % 5), az = 0.2f + 0.1f * float(bone);
    const float length = std::sqrt(ax * ax + ay * ay + az * az);
    const float half = 0.5f * (0.3f + 0.05f * float(bone));
    const float s = std::sin(half) / length;
    return Quaternionf(ax * s, ay * s, az * s, std::cos(half));
}

struct Options {
    uint32_t bones = AllBones;  // bit b: body bone b is in the hierarchy (the required ones always are)
    bool turnedFrames = false;
};

struct Hierarchy {
    Entity* root = nullptr;
    Transform* bones[BoneCount] = {};  // null for a bone left out

    // The nearest present ancestor bone, -1 for the character root.
    int32_t PresentParent(int32_t bone) const
    {
        int32_t parent = HumanIndex::Parent(bone);
        while (parent != -1 && bones[parent] == nullptr)
            parent = HumanIndex::Parent(parent);
        return parent;
    }
};

// The character root (at the origin, unturned) and one transform per present bone, named after
// the bone, at its reference position; parents come before their children in bone order.
inline Hierarchy MakeHierarchy(const Options& options = Options{})
{
    Hierarchy hierarchy;
    hierarchy.root = Entity::CreateWithComponents(RootName, {"Transform"});
    const uint32_t present = options.bones | RequiredBones();
    for (int32_t bone = 0; bone < BoneCount; ++bone) {
        if ((present & (1u << bone)) == 0)
            continue;
        Entity* entity = Entity::CreateWithComponents(HumanTables::BodyBoneName(bone), {"Transform"});
        Transform* transform = entity->GetTransform();
        const int32_t parent = hierarchy.PresentParent(bone);
        Transform* parentTransform = parent == -1 ? hierarchy.root->GetTransform() : hierarchy.bones[parent];
        Transform::SetParent(transform, parentTransform, 0);
        const BlobFields::Float3Slot& p = ReferencePositions[bone];
        const BlobFields::Float3Slot origin = parent == -1 ? BlobFields::Float3Slot{} : ReferencePositions[parent];
        const Quaternionf frame = options.turnedFrames ? TurnedFrame(bone) : Quaternionf::Identity();
        const Quaternionf parentFrame =
            options.turnedFrames && parent != -1 ? TurnedFrame(parent) : Quaternionf::Identity();
        const Quaternionf toParent = Conjugate(parentFrame);
        transform->SetLocalPosition(Quaternionf::RotateVector(toParent, Vector3f(p.x - origin.x, p.y - origin.y, p.z - origin.z)));
        transform->SetLocalRotation(toParent * frame);
        hierarchy.bones[bone] = transform;
    }
    return hierarchy;
}

// Every present bone mapped to the transform of its name; the reference pose is the
// hierarchy's own (no setup skeleton) and the tuning values are the description's defaults.
inline RigSetup MakeSetup(const Hierarchy& hierarchy)
{
    RigSetup setup;
    for (int32_t bone = 0; bone < BoneCount; ++bone) {
        if (hierarchy.bones[bone] == nullptr)
            continue;
        RigSetupBone entry;
        entry.humanName = HumanIndex::BoneName(bone);
        entry.boneName = CoreString(HumanTables::BodyBoneName(bone));
        setup.bones.push_back(entry);
    }
    const float tuning[RigSetup::TuningCount] = {0.5f, 0.5f, 0.5f, 0.5f, 0.05f, 0.05f, 0.0f};
    for (uint32_t index = 0; index < RigSetup::TuningCount; ++index)
        setup.tuning[index] = tuning[index];
    return setup;
}

// The animation module as the engine starts it: its initialise fills the humanoid solver.
// Pass it after SerializeTestLibrary() and RenderTestLibrary().
inline EngineTestLibrary AnimationLibrary()
{
    EngineTestLibrary library;
    library.registerClasses = &AnimationModule::RegisterClasses;
    library.registerTransfers = &AnimationModule::Initialise;
    library.shutdown = &AnimationModule::Shutdown;
    return library;
}

// RigBuilder::Build of a humanoid rig over the hierarchy: empty on success, else the error.
inline CoreString BuildRig(RigAsset& rig, const Hierarchy& hierarchy, const RigSetup& setup)
{
    return RigBuilder::Build(rig, *hierarchy.root, setup, RigKind::Humanoid, 0);
}

// The blob form. Bones left out of Options::bones are unmapped (their nodes stay, without a
// bone), so that a test sees the description skip them.
struct BlobHumanoid {
    static constexpr uint32_t NodeCount = BoneCount + 1;

    BlobArena arena{1 << 16};
    Skeleton* skeleton = nullptr;
    SkeletonPose* globalPose = nullptr;
    SkeletonPose* defaultPose = nullptr;
    HumanoidDescription* description = nullptr;

    explicit BlobHumanoid(const Options& options = Options{}, bool setUp = true)
    {
        skeleton = Skeleton::Create(NodeCount, BoneCount, arena);
        globalPose = SkeletonPose::Create(*skeleton, arena);
        defaultPose = SkeletonPose::Create(*skeleton, arena);
        for (int32_t bone = 0; bone < BoneCount; ++bone) {
            const uint32_t node = Node(bone);
            const int32_t parent = HumanIndex::Parent(bone);
            skeleton->nodes[node].parentIndex = parent == -1 ? 0 : int32_t(Node(parent));
            skeleton->nodes[node].axesIndex = bone;
            skeleton->nodeIds.Get()[node] = uint32_t(bone + 1);
            TrsTransform& global = (*globalPose)[node];
            global.position = ReferencePositions[bone];
            if (options.turnedFrames) {
                const Quaternionf q = TurnedFrame(bone);
                global.rotation = BlobFields::Float4Slot{q.x, q.y, q.z, q.w};
            }
        }
        description = HumanoidDescription::Create(skeleton, defaultPose, 0, uint32_t(BoneCount), arena);
        const uint32_t present = options.bones | RequiredBones();
        for (int32_t bone = 0; bone < BoneCount; ++bone)
            description->boneIndex[bone] = (present & (1u << bone)) != 0 ? int32_t(Node(bone)) : -1;
        HumanoidDescription::FoldMissingBoneMass(*description);
        if (setUp) {
            HumanoidDescription::SetupFromReferencePose(*description, *globalPose);
            HumanoidDescription::BuildColliders(*description, *globalPose);
        }
    }

    static uint32_t Node(int32_t bone) { return uint32_t(bone + 1); }
    // A pose of the skeleton, identity transforms.
    SkeletonPose& MakePose() { return *SkeletonPose::Create(*skeleton, arena); }
};

}  // namespace TestHumanoid
