#pragma once
// The rig builder's input: which transform plays which humanoid bone (bones), the reference
// pose and parent names of the transforms (skeleton, also the name filter of a humanoid
// build), the humanoid's tuning values, and for a generic rig the root-motion transform.
// The caller fills it; main thread.

#include <cstdint>
#include <vector>

#include "core/containers/core_string.h"
#include "core/memory/stl_allocator.h"
#include "serialize/blob/blob_fields.h"

struct RigSetupLimit {
    BlobFields::Float3Slot min;     // degrees
    BlobFields::Float3Slot max;     // degrees
    BlobFields::Float3Slot centre;
    float length = 0.0f;
    bool useCustom = false;
};

struct RigSetupBone {
    CoreString boneName;   // the transform's name
    CoreString humanName;  // a HumanIndex::BoneName text
    RigSetupLimit limit;
};

struct RigSetupSkeletonBone {
    CoreString name;
    CoreString parentName;
    BlobFields::Float3Slot position;
    BlobFields::Float4Slot rotation{0.0f, 0.0f, 0.0f, 1.0f};
    BlobFields::Float3Slot scale{1.0f, 1.0f, 1.0f, 0.0f};
};

struct RigSetup {
    static constexpr uint32_t TuningCount = 7;

    std::vector<RigSetupBone, StlAllocator<RigSetupBone, Label68>> bones;
    std::vector<RigSetupSkeletonBone, StlAllocator<RigSetupSkeletonBone, Label68>> skeleton;
    float tuning[TuningCount] = {};
    CoreString rootName;
    BlobFields::Float4Slot rootRotation{0.0f, 0.0f, 0.0f, 1.0f};
    bool flagC = false;
    bool checkParents = false;
};

// The two kinds of rig the builder makes.
enum class RigKind : int32_t { Generic = 2, Humanoid = 3 };
