#pragma once
// What an animation node tree evaluates into, and the context it evaluates in.
//
// AnimOutput: the value array and its mask (a set flag means "written"), the root motion
// record when root motion or humanoid evaluation is on, and the humanoid pose and its base
// pose when humanoid (the base pose unless switched off). The evaluation constant is filled by
// the controller; the evaluation input is what a parent hands each child.

#include <cstdint>

#include "modules/animation/controller/evaluation_records.h"
#include "modules/animation/runtime/humanoid_pose.h"
#include "modules/animation/runtime/root_motion_record.h"
#include "modules/animation/runtime/value_set.h"
#include "modules/animation/runtime/value_set_ops.h"

class AnimationClip;
struct RigDefinition;
struct ValueSetLayout;

// One entry of the controller's clip binding table: the clip, its value count and how its
// curves map onto the value array. (The clip set's own per-clip record is ClipBindingEntry;
// the two once shared that name, two types of one name in one program.)
struct ClipBindingTableEntry {
    const AnimationClip* clip = nullptr;
    uint32_t valueCount = 0;
    CurveValueBinding binding;
};

struct EvaluationConstant {
    const ValueSetLayout* valueLayout = nullptr;
    const ValueSet* defaultValues = nullptr;
    // The rig: its humanoid description says which hands are bound.
    const RigDefinition* rig = nullptr;
    const ClipBindingTableEntry* clipBindings = nullptr;
    uint32_t clipBindingCount = 0;
    // Clip nodes take their value count from the table entry.
    uint8_t tableValueCounts = 0;
    uint8_t rootMotion = 0;
    uint8_t humanoid = 0;
    uint8_t noBasePose = 0;
    uint8_t rootMotionOverride = 0;

    bool HasMotion() const { return rootMotion != 0 || humanoid != 0; }
    bool HasBasePose() const { return humanoid != 0 && noBasePose == 0; }
};

struct EvaluationInput {
    const EvaluationFrameState* frame = nullptr;
    uint8_t additive = 0;
    // Null: every part.
    const HumanoidPartMask* humanMask = nullptr;
    // The values additive layers apply on; null for none.
    const ValueSet* baseValues = nullptr;
};

struct AnimOutput {
    ValueSet* values = nullptr;
    ValueSetMask* mask = nullptr;
    RootMotionRecord* motion = nullptr;
    HumanoidPose* humanPose = nullptr;
    HumanoidPose* basePose = nullptr;

    // Null when a piece is refused; what was taken is freed.
    static AnimOutput* Create(const ValueSetLayout& layout, bool rootMotion, bool humanoid, bool noBasePose,
                              BlobAllocator& allocator);
    static AnimOutput* Create(const EvaluationConstant& constant, BlobAllocator& allocator);
    // Null is accepted.
    static void Release(AnimOutput* output, BlobAllocator& allocator);
    // Values and mask; the motion record when root motion or humanoid; the humanoid poses
    // (restricted to the mask, null for all) when humanoid.
    static void Copy(const AnimOutput& source, AnimOutput& destination, bool rootMotion, bool humanoid,
                     const HumanoidPartMask* humanMask);
    // Mask all clear; motion record and humanoid poses neutral where present.
    static void Clear(const EvaluationConstant& constant, AnimOutput& output);
};

// What Evaluate writes into: the output and the flags the evaluated nodes propagate.
struct AnimEvaluationTarget {
    AnimOutput* output = nullptr;
    uint8_t flags = 0;
};

// A list of outputs made alike; a resize to the same count keeps them.
struct AnimOutputList {
    AnimOutput** outputs = nullptr;
    uint32_t count = 0;

    // False (the list empty) when a piece is refused.
    static bool Resize(AnimOutputList& list, uint32_t count, const EvaluationConstant& constant,
                       BlobAllocator& allocator);
    static void Release(AnimOutputList& list, BlobAllocator& allocator);
};

// The bit of a humanoid mask; false above bit 65.
bool HumanMaskHasBit(const uint32_t* words, uint32_t bit);
