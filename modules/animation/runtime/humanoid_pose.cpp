/*
 * Sets up, clears, copies and masks humanoid poses, and closes the weighted rotation sums that
 * blending builds. A weighted blend starts from ClearForSum, adds its inputs, and ends with
 * FinishRotationSum, which gives any weight still missing to the identity. ApplyMask runs through
 * CopyMasked, which hands a full mask to Copy and otherwise decides part by part between the
 * source's value and a neutral one. Copying and masking leave look-at data, goal weights, hints
 * and hand root transforms as the destination had them.
 */
#include "modules/animation/runtime/humanoid_pose.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "modules/animation/runtime/quaternion_lanes.h"

using BlobFields::Float3Slot;
using BlobFields::Float4Slot;

namespace {

void SetIdentity(TrsTransform& transform) { transform = TrsTransform::Identity(); }

void ZeroDof(HandPose& hand) { std::memset(hand.fingerValues, 0, sizeof(hand.fingerValues)); }

void ZeroTranslationDof(HumanoidPose& pose)
{
    for (Float3Slot& slot : pose.boneOffsets)
        slot = Float3Slot{};
}

}  // namespace

Float4Slot NormalizeQuaternion(const Float4Slot& q)
{
    Float4Slot result;
    // The aligned load and store need 16-byte aligned addresses, which the slot type provides; a
    // packed or misaligned float array must not be cast to it.
    _mm_store_ps(&result.x, QuaternionLanes::Normalise(_mm_load_ps(&q.x)));
    return result;
}

// ===== HandPose =====

void HandPose::Init(HandPose& hand)
{
    SetIdentity(hand.handRoot);
    ZeroDof(hand);
    hand.extraA = hand.extraB = hand.extraC = hand.extraD = 0.0f;
}

void HandPose::CopyDof(HandPose& destination, const HandPose& source)
{
    std::memcpy(destination.fingerValues, source.fingerValues, sizeof(destination.fingerValues));
}

// ===== HumanoidPartMask =====

void HumanoidPartMask::SetAll(HumanoidPartMask& mask) { std::memcpy(mask.words, FullWords, sizeof(mask.words)); }

bool HumanoidPartMask::TestBit(const HumanoidPartMask& mask, uint32_t bit)
{
    // The range test comes first so that a large bit number never indexes past the third word. Bit
    // 58, for example, is bit 26 of word 1.
    return bit <= LastBit && (mask.words[bit / 32] & (1u << (bit % 32))) != 0;
}

void HumanoidPartMask::SetBit(HumanoidPartMask& mask, uint32_t bit)
{
    // Ignoring larger numbers keeps bits 66-95 clear, which IsFull relies on because it compares
    // whole words.
    if (bit <= LastBit)
        mask.words[bit / 32] |= 1u << (bit % 32);
}

bool HumanoidPartMask::IsFull(const HumanoidPartMask& mask)
{
    return mask.words[0] == FullWords[0] && mask.words[1] == FullWords[1] && mask.words[2] == FullWords[2];
}

// ===== HumanoidPose =====

void HumanoidPose::Init(HumanoidPose& pose)
{
    SetIdentity(pose.root);
    pose.lookAtPosition = Float3Slot{};
    pose.lookAtWeights = Float4Slot{};
    for (HumanoidGoal& goal : pose.goals) {
        SetIdentity(goal.target);
        goal.positionWeight = 0.0f;
        goal.rotationWeight = 0.0f;
        goal.hintPosition = DefaultGoalAuxPosition;
        goal.hintWeight = 0.0f;
    }
    HandPose::Init(pose.hands[0]);
    HandPose::Init(pose.hands[1]);
    std::memset(pose.bodyValues, 0, sizeof(pose.bodyValues));
    ZeroTranslationDof(pose);
}

int32_t HumanoidPose::Reset(HumanoidPose& pose)
{
    SetIdentity(pose.root);
    for (HumanoidGoal& goal : pose.goals)
        SetIdentity(goal.target);
    std::memset(pose.bodyValues, 0, sizeof(pose.bodyValues));
    ZeroDof(pose.hands[0]);
    ZeroDof(pose.hands[1]);
    ZeroTranslationDof(pose);
    return 0;
}

void HumanoidPose::ClearForSum(HumanoidPose& pose)
{
    std::memset(pose.bodyValues, 0, sizeof(pose.bodyValues));
    ZeroDof(pose.hands[0]);
    ZeroDof(pose.hands[1]);
    ZeroTranslationDof(pose);
    auto clear = [](TrsTransform& transform) {
        transform.position = Float3Slot{};
        // Zero rather than the identity, so that the sum holds only what is added to it. Until
        // FinishRotationSum has run, this is not a valid rotation.
        transform.rotation = Float4Slot{0.0f, 0.0f, 0.0f, 0.0f};
        transform.scale = Float3Slot{1.0f, 1.0f, 1.0f, 1.0f};
    };
    clear(pose.root);
    for (HumanoidGoal& goal : pose.goals)
        clear(goal.target);
}

void HumanoidPose::Copy(HumanoidPose& destination, const HumanoidPose& source, bool keepTransforms)
{
    // Besides saving work, this keeps memcpy from being given overlapping ranges, which is
    // undefined.
    if (&destination == &source)
        return;
    if (!keepTransforms) {
        destination.root = source.root;
        for (int32_t goal = 0; goal < 4; ++goal)
            destination.goals[goal].target = source.goals[goal].target;
    }
    std::memcpy(destination.bodyValues, source.bodyValues, sizeof(destination.bodyValues));
    HandPose::CopyDof(destination.hands[0], source.hands[0]);
    HandPose::CopyDof(destination.hands[1], source.hands[1]);
    std::memcpy(destination.boneOffsets, source.boneOffsets, sizeof(destination.boneOffsets));
}

void HumanoidPose::ApplyMask(HumanoidPose& pose, const HumanoidPartMask& mask)
{
    CopyMasked(pose, pose, mask);
}

void HumanoidPose::CopyMasked(HumanoidPose& destination, const HumanoidPose& source, const HumanoidPartMask& mask)
{
    // ApplyMask arrives here with one pose in both roles. The snapshot gives the second call a
    // distinct source, so it recurses only once and the memcpy in CopyDof never overlaps.
    if (&destination == &source) {
        const HumanoidPose copy = source;
        CopyMasked(destination, copy, mask);
        return;
    }
    if (HumanoidPartMask::IsFull(mask)) {
        Copy(destination, source, false);
        return;
    }
    // Body DoF 51 tests bit 52, the last one before the goal bits.
    for (uint32_t dof = 0; dof < 52; ++dof)
        destination.bodyValues[dof] =
            HumanoidPartMask::TestBit(mask, HumanoidPartMask::FirstBodyDofBit + dof) ? source.bodyValues[dof] : 0.0f;
    for (uint32_t hand = 0; hand < 2; ++hand) {
        if (HumanoidPartMask::TestBit(mask, HumanoidPartMask::FirstHandBit + hand))
            HandPose::CopyDof(destination.hands[hand], source.hands[hand]);
        else
            ZeroDof(destination.hands[hand]);
    }
    for (uint32_t goal = 0; goal < 4; ++goal) {
        // Only the target follows the mask; a goal with its bit clear keeps its weights and hint.
        if (HumanoidPartMask::TestBit(mask, HumanoidPartMask::FirstGoalBit + goal))
            destination.goals[goal].target = source.goals[goal].target;
        else
            SetIdentity(destination.goals[goal].target);
    }
    if (HumanoidPartMask::TestBit(mask, HumanoidPartMask::RootBit))
        destination.root = source.root;
    else
        SetIdentity(destination.root);
    for (uint32_t k = 0; k < 7; ++k) {
        if (HumanoidPartMask::TestBit(mask, HumanoidPartMask::FirstTranslationBit + k))
            destination.boneOffsets[k] = source.boneOffsets[k];
        else
            destination.boneOffsets[k] = Float3Slot{};
    }
}

void HumanoidPose::FinishRotationSum(HumanoidPose& pose, float totalWeight)
{
    // A total of 0.75 leaves 0.25 for the identity; totals of 1 or more add nothing. Positions and
    // DoF need no such step, since their neutral value is zero.
    const float fill = std::clamp(1.0f - totalWeight, 0.0f, 1.0f);
    auto finish = [fill](Float4Slot& rotation) {
        Float4Slot completed = rotation;
        // Adding to w alone adds a weighted identity. A 90 degree turn about x summed at weight
        // 0.5 is (0.354, 0, 0, 0.354); with 0.5 added to w it normalises to about (0.383, 0, 0,
        // 0.924), a 45 degree turn.
        completed.w += fill;
        rotation = NormalizeQuaternion(completed);
    };
    for (HumanoidGoal& goal : pose.goals)
        finish(goal.target.rotation);
    finish(pose.root.rotation);
}
