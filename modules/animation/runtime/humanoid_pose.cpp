#include "modules/animation/runtime/humanoid_pose.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "modules/animation/runtime/quaternion_lanes.h"

using BlobFields::Float3Slot;
using BlobFields::Float4Slot;

namespace {

void SetIdentity(TrsTransform& transform) { transform = TrsTransform::Identity(); }

void ZeroDof(HandPose& hand) { std::memset(hand.dof, 0, sizeof(hand.dof)); }

void ZeroTranslationDof(HumanoidPose& pose)
{
    for (Float3Slot& slot : pose.boneOffsets)
        slot = Float3Slot{};
}

}  // namespace

Float4Slot NormalizeQuaternion(const Float4Slot& q)
{
    Float4Slot result;
    _mm_store_ps(&result.x, QuaternionLanes::Normalise(_mm_load_ps(&q.x)));
    return result;
}

// ===== HandPose =====

void HandPose::Init(HandPose& hand)
{
    SetIdentity(hand.transform);
    ZeroDof(hand);
    hand.extraA = hand.extraB = hand.extraC = hand.extraD = 0.0f;
}

void HandPose::CopyDof(HandPose& destination, const HandPose& source)
{
    std::memcpy(destination.dof, source.dof, sizeof(destination.dof));
}

// ===== HumanoidPartMask =====

void HumanoidPartMask::SetAll(HumanoidPartMask& mask) { std::memcpy(mask.words, FullWords, sizeof(mask.words)); }

bool HumanoidPartMask::TestBit(const HumanoidPartMask& mask, uint32_t bit)
{
    return bit <= LastBit && (mask.words[bit / 32] & (1u << (bit % 32))) != 0;
}

void HumanoidPartMask::SetBit(HumanoidPartMask& mask, uint32_t bit)
{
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
        SetIdentity(goal.transform);
        goal.positionWeight = 0.0f;
        goal.rotationWeight = 0.0f;
        goal.hintPosition = DefaultGoalAuxPosition;
        goal.hintWeight = 0.0f;
    }
    HandPose::Init(pose.firstHandPose);
    HandPose::Init(pose.secondHandPose);
    std::memset(pose.bodyValues, 0, sizeof(pose.bodyValues));
    ZeroTranslationDof(pose);
}

int32_t HumanoidPose::Reset(HumanoidPose& pose)
{
    SetIdentity(pose.root);
    for (HumanoidGoal& goal : pose.goals)
        SetIdentity(goal.transform);
    std::memset(pose.bodyValues, 0, sizeof(pose.bodyValues));
    ZeroDof(pose.firstHandPose);
    ZeroDof(pose.secondHandPose);
    ZeroTranslationDof(pose);
    return 0;
}

void HumanoidPose::ClearForSum(HumanoidPose& pose)
{
    std::memset(pose.bodyValues, 0, sizeof(pose.bodyValues));
    ZeroDof(pose.firstHandPose);
    ZeroDof(pose.secondHandPose);
    ZeroTranslationDof(pose);
    auto clear = [](TrsTransform& transform) {
        transform.position = Float3Slot{};
        transform.rotation = Float4Slot{0.0f, 0.0f, 0.0f, 0.0f};
        transform.scale = Float3Slot{1.0f, 1.0f, 1.0f, 1.0f};
    };
    clear(pose.root);
    for (HumanoidGoal& goal : pose.goals)
        clear(goal.transform);
}

void HumanoidPose::Copy(HumanoidPose& destination, const HumanoidPose& source, bool keepTransforms)
{
    if (&destination == &source)
        return;
    if (!keepTransforms) {
        destination.root = source.root;
        for (int32_t goal = 0; goal < 4; ++goal)
            destination.goals[goal].transform = source.goals[goal].transform;
    }
    std::memcpy(destination.bodyValues, source.bodyValues, sizeof(destination.bodyValues));
    HandPose::CopyDof(destination.firstHandPose, source.firstHandPose);
    HandPose::CopyDof(destination.secondHandPose, source.secondHandPose);
    std::memcpy(destination.boneOffsets, source.boneOffsets, sizeof(destination.boneOffsets));
}

void HumanoidPose::ApplyMask(HumanoidPose& pose, const HumanoidPartMask& mask)
{
    CopyMasked(pose, pose, mask);
}

void HumanoidPose::CopyMasked(HumanoidPose& destination, const HumanoidPose& source, const HumanoidPartMask& mask)
{
    if (&destination == &source) {
        const HumanoidPose copy = source;
        CopyMasked(destination, copy, mask);
        return;
    }
    if (HumanoidPartMask::IsFull(mask)) {
        Copy(destination, source, false);
        return;
    }
    for (uint32_t dof = 0; dof < 52; ++dof)
        destination.bodyValues[dof] =
            HumanoidPartMask::TestBit(mask, HumanoidPartMask::FirstBodyDofBit + dof) ? source.bodyValues[dof] : 0.0f;
    HandPose* hands[2] = {&destination.firstHandPose, &destination.secondHandPose};
    const HandPose* sourceHands[2] = {&source.firstHandPose, &source.secondHandPose};
    for (uint32_t hand = 0; hand < 2; ++hand) {
        if (HumanoidPartMask::TestBit(mask, HumanoidPartMask::FirstHandBit + hand))
            HandPose::CopyDof(*hands[hand], *sourceHands[hand]);
        else
            ZeroDof(*hands[hand]);
    }
    for (uint32_t goal = 0; goal < 4; ++goal) {
        if (HumanoidPartMask::TestBit(mask, HumanoidPartMask::FirstGoalBit + goal))
            destination.goals[goal].transform = source.goals[goal].transform;
        else
            SetIdentity(destination.goals[goal].transform);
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
    const float fill = std::clamp(1.0f - totalWeight, 0.0f, 1.0f);
    auto finish = [fill](Float4Slot& rotation) {
        Float4Slot completed = rotation;
        completed.w += fill;
        rotation = NormalizeQuaternion(completed);
    };
    for (HumanoidGoal& goal : pose.goals)
        finish(goal.transform.rotation);
    finish(pose.root.rotation);
}
