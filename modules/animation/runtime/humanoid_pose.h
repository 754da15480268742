#pragma once
// The humanoid pose: a root transform, four goal transforms, 52 body DoF, 20 finger DoF per
// hand and 7 translation DoF, in the numbering of HumanTables. These are plain blob records
// (no pointers, every vector a 16-byte slot at alignment 16); their field lists are their
// stored form in every transfer context, the fixed-capacity arrays written with their
// capacity as count and read clamped to it.
//
// Stream sizes: TrsTransform 40 (48 in memory), HumanoidGoal 64, HandPose 140,
// HumanoidPose 908. The fourth lanes of float3 slots are never read or written by a transfer.
//
// Members are named for what they hold; the stored field names are older and stay as they are
// so that stored poses read unchanged: a goal's target is "transform", its weights and hint
// "weightA", "weightB", "auxPosition" and "auxWeight"; a hand's root and finger values
// "transform" and "dof"; the pose's look-at position and weights "auxPosition" and
// "auxParams", its hands "firstHandPose" and "secondHandPose", its body values and bone
// offsets "dof" and "translationDof".
//
// Quaternions are (x, y, z, w). Normalisation multiplies by an estimated reciprocal square
// root of the squared length, clamped from above so that a zero quaternion stays finite, and
// refined by one Newton step.

#include <cstdint>

#include "core/transfer/field_list.h"
#include "serialize/blob/blob_fields.h"

namespace HumanoidField {
inline constexpr const char* Position = "position";
inline constexpr const char* Rotation = "rotation";
inline constexpr const char* Scale = "scale";
inline constexpr const char* Transform = "transform";
inline constexpr const char* WeightA = "weightA";
inline constexpr const char* WeightB = "weightB";
inline constexpr const char* AuxPosition = "auxPosition";
inline constexpr const char* AuxWeight = "auxWeight";
inline constexpr const char* AuxParams = "auxParams";
// The finger DoF of a hand and the body DoF share one name.
inline constexpr const char* Dof = "dof";
inline constexpr const char* ExtraA = "extraA";
inline constexpr const char* ExtraB = "extraB";
inline constexpr const char* ExtraC = "extraC";
inline constexpr const char* ExtraD = "extraD";
inline constexpr const char* Root = "root";
inline constexpr const char* Goals = "goals";
inline constexpr const char* FirstHandPose = "firstHandPose";
inline constexpr const char* SecondHandPose = "secondHandPose";
inline constexpr const char* TranslationDof = "translationDof";
}  // namespace HumanoidField

struct ClipPlayback;
struct ClipRuntimeDefinition;
struct HumanoidDescription;
struct RootMotionRecord;

// One node's transform (the controller's pose maths calls it Xform).
struct TrsTransform {
    BlobFields::Float3Slot position;
    BlobFields::Float4Slot rotation{0.0f, 0.0f, 0.0f, 1.0f};
    BlobFields::Float3Slot scale{1.0f, 1.0f, 1.0f, 1.0f};

    static constexpr const char* TypeName = "TrsTransform";
    static constexpr uint32_t MinimumStreamSize = 40;

    static TrsTransform Identity() { return TrsTransform{}; }
    static const TrsTransform& Select(bool flag, const TrsTransform& a, const TrsTransform& b) { return flag ? a : b; }
    // t composed |n| times (positions and rotations; scale one); the identity for 0
    // (clip_root_motion.cpp).
    static TrsTransform Power(const TrsTransform& t, int64_t n);

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Record(HumanoidField::Position, position);
        visitor.Record(HumanoidField::Rotation, rotation);
        visitor.Record(HumanoidField::Scale, scale);
    }
};
static_assert(sizeof(TrsTransform) == 48);

struct HumanoidGoal {
    TrsTransform target;
    float positionWeight = 0.0f;
    float rotationWeight = 0.0f;
    BlobFields::Float3Slot hintPosition;
    float hintWeight = 0.0f;

    static constexpr const char* TypeName = "HumanoidGoal";
    static constexpr uint32_t MinimumStreamSize = 64;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Record(HumanoidField::Transform, target);
        visitor.Float(HumanoidField::WeightA, positionWeight);
        visitor.Float(HumanoidField::WeightB, rotationWeight);
        visitor.Record(HumanoidField::AuxPosition, hintPosition);
        visitor.Float(HumanoidField::AuxWeight, hintWeight);
    }
};

struct HandPose {
    TrsTransform handRoot;
    float fingerValues[20] = {};
    float extraA = 0.0f;
    float extraB = 0.0f;
    float extraC = 0.0f;
    float extraD = 0.0f;

    static constexpr const char* TypeName = "HandPose";
    static constexpr uint32_t MinimumStreamSize = 140;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Record(HumanoidField::Transform, handRoot);
        BlobFields::FixedArray(visitor, HumanoidField::Dof, fingerValues, "the finger DoF of a hand pose");
        visitor.Float(HumanoidField::ExtraA, extraA);
        visitor.Float(HumanoidField::ExtraB, extraB);
        visitor.Float(HumanoidField::ExtraC, extraC);
        visitor.Float(HumanoidField::ExtraD, extraD);
    }

    // Identity transform, every DoF and reserved float 0.
    static void Init(HandPose& hand);
    // The 20 finger DoF only.
    static void CopyDof(HandPose& destination, const HandPose& source);
};

// Bits 0-65 of three words: bit 0 root, 1-52 body DoF 0-51, 53-56 goals 0-3, 57 and 58 the
// finger DoF of hand 0 and 1, 59-65 translation DoF 0-6. Bits 66-95 are always clear.
struct HumanoidPartMask {
    static constexpr uint32_t RootBit = 0;
    static constexpr uint32_t FirstBodyDofBit = 1;
    static constexpr uint32_t FirstGoalBit = 53;
    static constexpr uint32_t FirstHandBit = 57;
    static constexpr uint32_t FirstTranslationBit = 59;
    static constexpr uint32_t LastBit = 65;
    static constexpr uint32_t FullWords[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0x00000003u};

    uint32_t words[3] = {0, 0, 0};

    // Stored as three named words in word order.
    static constexpr const char* TypeName = "HumanoidPartMask";
    static constexpr uint32_t MinimumStreamSize = 12;
    static constexpr const char* WordNames[3] = {"word0", "word1", "word2"};

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        for (uint32_t word = 0; word < 3; ++word)
            visitor.UInt32(WordNames[word], words[word]);
    }

    static void SetAll(HumanoidPartMask& mask);
    // Clear above bit 65.
    static bool TestBit(const HumanoidPartMask& mask, uint32_t bit);
    static void SetBit(HumanoidPartMask& mask, uint32_t bit);
    static bool IsFull(const HumanoidPartMask& mask);
    static bool HasGoal0(const HumanoidPartMask& mask) { return TestBit(mask, FirstGoalBit); }
    static bool HasGoal1(const HumanoidPartMask& mask) { return TestBit(mask, FirstGoalBit + 1); }
};

struct HumanoidPose {
    TrsTransform root;
    BlobFields::Float3Slot lookAtPosition;
    BlobFields::Float4Slot lookAtWeights;
    HumanoidGoal goals[4];
    // The first hand's pose, then the second's.
    HandPose hands[2];
    float bodyValues[52] = {};
    BlobFields::Float3Slot boneOffsets[7];

    static constexpr const char* TypeName = "HumanoidPose";
    static constexpr uint32_t MinimumStreamSize = 908;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Record(HumanoidField::Root, root);
        visitor.Record(HumanoidField::AuxPosition, lookAtPosition);
        visitor.Record(HumanoidField::AuxParams, lookAtWeights);
        BlobFields::FixedArray(visitor, HumanoidField::Goals, goals, "the goals of a humanoid pose");
        visitor.Record(HumanoidField::FirstHandPose, hands[0]);
        visitor.Record(HumanoidField::SecondHandPose, hands[1]);
        BlobFields::FixedArray(visitor, HumanoidField::Dof, bodyValues, "the body DoF of a humanoid pose");
        BlobFields::FixedArray(visitor, HumanoidField::TranslationDof, boneOffsets,
                               "the translation DoF of a humanoid pose");
    }

    // The auxiliary vector every goal gets from Init.
    static constexpr BlobFields::Float3Slot DefaultGoalAuxPosition{0.0f, 0.0f, 0.0f, 1.0f};

    // Every field set: identity root and goals, zero auxiliary vectors, goal floats 0 and the
    // default goal auxiliary vector, both hands HandPose::Init, every DoF 0.
    static void Init(HumanoidPose& pose);
    // Root and goal transforms identity, body, finger and translation DoF 0; the rest kept.
    static int32_t Reset(HumanoidPose& pose);
    // Ready for a weighted sum: DoF 0, root and goal translations 0, rotations (0, 0, 0, 0),
    // scales (1, 1, 1, 1).
    static void ClearForSum(HumanoidPose& pose);
    // Root and goal transforms unless keepTransforms; body, finger and translation DoF always.
    // Hand transforms, goal floats and auxiliary vectors are never copied.
    static void Copy(HumanoidPose& destination, const HumanoidPose& source, bool keepTransforms);
    // Every part whose bit is clear becomes neutral (identity transforms, zero DoF).
    static void ApplyMask(HumanoidPose& pose, const HumanoidPartMask& mask);
    // A full mask copies with transforms; otherwise each part with its bit set is copied and
    // every other part of the destination becomes neutral.
    static void CopyMasked(HumanoidPose& destination, const HumanoidPose& source, const HumanoidPartMask& mask);
    // Completes a weighted quaternion sum: each goal rotation and then the root rotation
    // becomes normalise(q + (0, 0, 0, f)), f = 1 - totalWeight clamped to [0, 1].
    static void FinishRotationSum(HumanoidPose& pose, float totalWeight);
    // The DoF of absent optional bones handed on (humanoid_description.cpp): neck to head,
    // chest to spine, each shoulder's two DoF to its upper arm's first two by FoldRatioA and
    // FoldRatioB.
    static void FoldMissingBoneDof(const HumanoidDescription& description, HumanoidPose& pose);

    // Arithmetic of the blending layers (humanoid_pose_arithmetic.cpp). Fields an operation
    // does not name keep the output's previous contents; the output may be an input.
    // Root and goal transforms a then b (rotations not normalised), body, finger and
    // translation DoF added.
    static void Add(HumanoidPose& out, const HumanoidPose& a, const HumanoidPose& b);
    // What turns b into a: root and goal positions and rotations relative to b's (scales one),
    // the DoF a - b.
    static void Subtract(HumanoidPose& out, const HumanoidPose& a, const HumanoidPose& b);
    // Root and goal positions times w, rotations normalise(w x, w y, w z, w), scales one, body,
    // finger and translation DoF times w.
    static void Weight(HumanoidPose& out, const HumanoidPose& pose, float w);
    // sum += w pose on the DoF and the root and goal positions (x, y, z) and rotations, each
    // rotation taken with the sign that agrees with the sum; scales and fourth lanes kept.
    static void Accumulate(HumanoidPose& sum, const HumanoidPose& pose, float w);
    // The masked parts toward pose by w (rotations aligned and normalised); w <= 0 changes
    // nothing, w >= 1 copies.
    static void BlendMasked(HumanoidPose& inOut, const HumanoidPose& pose, float w, const HumanoidPartMask& mask);
    // pose weighted by w applied on top of the masked parts; w <= 0 changes nothing.
    static void AddMasked(HumanoidPose& inOut, const HumanoidPose& pose, float w, const HumanoidPartMask& mask);
    // The pose reflected left to right; goal weights, hints and hand transforms stay in place.
    static void Mirror(HumanoidPose& out, const HumanoidPose& pose);

    // A humanoid clip's pose (clip_root_motion.cpp). From the count sampled values: root from
    // curve group 7, goals from 14 + 7k (positions and rotations), the DoF from their curves.
    static void FromClipValues(const ClipRuntimeDefinition& definition, const float* values, uint32_t count,
                               HumanoidPose& pose);
    // The same from the first value of each curve's value pair.
    static void FromClipStartValues(const ClipRuntimeDefinition& definition, HumanoidPose& pose);
    // The pose at the playback's current time: the values, the loop mismatch added by the cycle
    // fraction when the clip blends its loop, mirrored when asked, the root taken from the
    // record that ClipRootMotion::Compute filled and the goals carried by it.
    static void EvaluateClip(const ClipRuntimeDefinition& definition, const ClipPlayback& playback,
                             const float* values, const RootMotionRecord& record, HumanoidPose& pose);
};

// The quaternion scaled to unit length (estimate and one Newton step; zero stays zero).
BlobFields::Float4Slot NormalizeQuaternion(const BlobFields::Float4Slot& q);
