/*
 * Blends the active inputs into one pose by their weights. Evaluate first counts the inputs above
 * the threshold, which settles whether it clears the output, passes the call straight to a single
 * child, or sums. When summing, each child fills the same temporary output, which is added to the
 * caller's before the next child runs, and the finishing calls then turn the sums into the result.
 */
#include "modules/animation/controller/mixer_node.h"

#include "modules/animation/runtime/animation_constants.h"

using AnimationConstants::kUnitWeight;
using AnimationConstants::kZeroThreshold;

namespace {

// Neutral output: nothing written, motion cleared, humanoid poses reset.
void ClearOutput(const EvaluationConstant& constant, AnimOutput& output) { AnimOutput::Clear(constant, output); }

}  // namespace

void MixerNode::Evaluate(const EvaluationConstant& constant, const EvaluationInput& input, AnimEvaluationTarget& target)
{
    AnimOutput& output = *target.output;
    int32_t activeCount = 0;
    int32_t onlySlot = -1;
    // This condition must match the one in the summing loop, or the count would not describe the
    // inputs that are really blended.
    for (int32_t slot = 0; slot < GetInputCount(); ++slot) {
        if (FindInputWrapper(slot) != nullptr && GetInputWeight(slot) > kZeroThreshold) {
            ++activeCount;
            onlySlot = slot;
        }
    }
    if (activeCount == 0) {
        ClearOutput(constant, output);
        return;
    }
    // The equality is exact: a lone input at 0.5 goes through the sum below instead. On this path
    // the child gets the caller's own target and raises its flags there directly.
    if (activeCount == 1 && GetInputWeight(onlySlot) == kUnitWeight) {
        FindInputWrapper(onlySlot)->Evaluate(constant, input, target);
        return;
    }

    LabelledBlobAllocator temporary(MemoryLabel::LabelTempThread);
    ValueSetWeights* sums = ValueSets::CreateWeights(*constant.valueLayout, temporary);
    AnimOutput* blended = AnimOutput::Create(constant, temporary);
    // Either allocation may have failed, so both are handed back and the caller still gets a
    // neutral output.
    if (sums == nullptr || blended == nullptr) {
        ValueSets::Release(sums, temporary);
        AnimOutput::Release(blended, temporary);
        ClearOutput(constant, output);
        return;
    }
    ValueSets::Clear(*output.mask);
    ValueSets::Fill(*sums, 0);
    HumanoidPartMask all;
    HumanoidPartMask::SetAll(all);
    const HumanoidPartMask& humanMask = input.humanMask != nullptr ? *input.humanMask : all;
    if (constant.HasMotion())
        RootMotionRecord::ClearForSum(*output.motion);
    if (constant.humanoid != 0) {
        HumanoidPose::ClearForSum(*output.humanPose);
        if (output.basePose != nullptr)
            HumanoidPose::ClearForSum(*output.basePose);
    }

    // Weights are not normalised beforehand: inputs at 0.25 and 0.5 give a total of 0.75. The
    // motion and pose finishing calls receive this total, whereas values are finished from the
    // separate sums, since an input need not write every value.
    float total = 0.0f;
    for (int32_t slot = 0; slot < GetInputCount(); ++slot) {
        AnimGraphNode* child = FindInputWrapper(slot);
        const float w = GetInputWeight(slot);
        if (child == nullptr || !(w > kZeroThreshold))
            continue;
        total += w;
        AnimEvaluationTarget childTarget{blended, 0};
        child->Evaluate(constant, input, childTarget);
        target.flags |= childTarget.flags;
        ValueSets::AccumulateWeighted(*output.values, *sums, *output.mask, *blended->values, *blended->mask, w);
        if (constant.HasMotion())
            RootMotionRecord::AccumulateWeighted(*output.motion, *blended->motion, w, constant.rootMotion != 0,
                                                 constant.humanoid != 0, humanMask);
        if (constant.humanoid != 0) {
            HumanoidPose::Accumulate(*output.humanPose, *blended->humanPose, w);
            if (output.basePose != nullptr)
                HumanoidPose::Accumulate(*output.basePose, *blended->basePose, w);
        }
    }
    // Additive evaluation passes no defaults, because filling up a partial weight would add a full
    // pose to what should remain a difference.
    ValueSets::FinishWeightedSum(*output.values, *output.mask, *sums,
                                 input.additive != 0 ? nullptr : constant.defaultValues);
    if (constant.HasMotion())
        RootMotionRecord::FinishWeightedSum(*output.motion, constant.rootMotion != 0, constant.humanoid != 0, humanMask,
                                            total);
    if (constant.humanoid != 0) {
        HumanoidPose::FinishRotationSum(*output.humanPose, total);
        if (output.basePose != nullptr)
            HumanoidPose::FinishRotationSum(*output.basePose, total);
    }
    AnimOutput::Release(blended, temporary);
    ValueSets::Release(sums, temporary);
}
