#pragma once
// The small records that hold an evaluation's buffers: the frame's shared evaluation state,
// the rig input transforms, a set of value buffers and the curve binding set. All of them come
// from a BlobAllocator; a creator that is refused frees what it took and answers null, and the
// caller then treats the set as not bound.

#include <cstdint>

#include "modules/animation/runtime/animation_constants.h"
#include "modules/animation/runtime/humanoid_pose.h"
#include "modules/animation/runtime/root_motion_record.h"
#include "modules/animation/runtime/value_set.h"
#include "serialize/blob/offset_ptr.h"

struct ValueSetLayout;

// What every node of one evaluation reads about the frame.
struct EvaluationFrameState {
    float deltaTime = 0.0f;
    // The body part a target match aims at, -1 for none.
    int32_t targetIndex = -1;
    float targetTime = AnimationConstants::kUnitWeight;
    float secondTime = AnimationConstants::kUnitWeight;
    uint16_t wordA = 0;
    // Its low byte set: motion vectors are left as displacements, not turned into velocities.
    uint16_t wordB = 0;
    // Scripts' humanoid settings: evaluate without the base pose; the per-side option of the
    // retarget (the limb goals held to the speeds the body allows).
    uint8_t noBasePose = 0;
    uint8_t humanoidOption = 0;
    // What the last evaluation's nodes reported: set, the retarget runs its per-side pass over
    // the two limb goals.
    uint8_t evaluationResult = 0;

    bool NoVelocity() const { return (wordB & 0xFFu) != 0; }

    static EvaluationFrameState* Create(BlobAllocator& allocator);
};

// The rig input transforms of a humanoid controller.
struct alignas(16) HumanoidInputRecord {
    // The float a new record starts from.
    static constexpr float DefaultValue = 1.0f;

    TrsTransform transforms[3];
    BlobFields::Float4Slot zeroSlot{0.0f, 0.0f, 0.0f, 0.0f};
    float value = DefaultValue;
    uint16_t flag = 1;

    // alignment at least 16.
    static HumanoidInputRecord* Create(BlobAllocator& allocator, uint32_t alignment);
};

// The value array and mask an evaluation writes, and its motion record when asked. The
// remaining blobs and blocks belong to the controller component, which fills them.
struct ValueBufferSet {
    ValueSet* values = nullptr;
    ValueSetMask* mask = nullptr;
    void* blobA = nullptr;
    void* blobB = nullptr;
    RootMotionRecord* motion = nullptr;
    void* blockA = nullptr;
    void* blockB = nullptr;
    uint8_t flag = 0;

    // Fills an empty set; false (and the set left empty) when a piece is refused.
    static bool Fill(ValueBufferSet& set, bool withMotion, const ValueSetLayout& layout, BlobAllocator& allocator);
    // The value array, the mask and the two blobs, then the motion record and the two blocks,
    // then the record itself.
    static void Release(ValueBufferSet* set, BlobAllocator& allocator);
    // The motion record, the value array and the mask, their fields cleared.
    static void ReleasePartial(ValueBufferSet& set, BlobAllocator& allocator);
};

// One binding record of a clip's curve binding: the seven arrays it owns and its three
// scalar words. Typed members in place of the stored ten words.
struct CurveBindingSetRecord {
    uint32_t kind = 0;
    uint32_t count = 0;
    void* arrayC = nullptr;   // word 2
    void* arrayD = nullptr;   // word 3
    void* arrayE = nullptr;   // word 4
    void* arrayF = nullptr;   // word 5
    void* arrayG = nullptr;   // word 6
    void* arrayA = nullptr;   // word 7
    void* arrayB = nullptr;   // word 8
    uint32_t extra = 0;
};

struct CurveBindingSet {
    uint32_t bindingCount = 0;
    uint32_t recordCount = 0;
    CurveBindingSetRecord* records = nullptr;
    uint32_t indexCount = 0;
    int32_t* indices = nullptr;
    void* blob = nullptr;
    void** bindingObjects = nullptr;
    int32_t wordA = -1;
    int32_t wordB = -1;
    uint8_t flag = 0;

    // Zero counts allocate no arrays. Null when a piece is refused (what was taken is freed).
    static CurveBindingSet* Create(uint32_t bindingCount, uint32_t recordCount, uint32_t indexCount,
                                   BlobAllocator& allocator);
    // Every per-binding blob; per record its arrays of words 7, 8, 2, 3, 6, 4 and 5; then the
    // records, the indices and the pointer array; then the blob; then the set. Null is accepted.
    static void Release(CurveBindingSet* set, BlobAllocator& allocator);
};

// Clears the flag when value is not kZeroThreshold, else keeps only its lowest bit.
void SetFlagUnlessZero(CurveBindingSet& set, float value);
