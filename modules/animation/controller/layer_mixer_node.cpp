/*
 * Stacks several animation inputs into one output, each laid over the result so far. When outputs
 * are kept, Bind makes one per input and Unbind or the destructor gives them back, while
 * AddInputSlot sees that each slot has a settings record. Evaluate sends the active inputs through
 * EvaluateLayer, which applies the slot's settings and value mask, and then blends values, motion
 * and humanoid poses by weight in slot order. A lone input skips the blending: its weight is not
 * read and it writes straight into the caller's output.
 */
#include "modules/animation/controller/layer_mixer_node.h"

#include "modules/animation/runtime/animation_constants.h"
#include "modules/animation/runtime/rig_definition.h"

using AnimationConstants::kZeroThreshold;

namespace {

// The layer's humanoid mask with the hand bits kept only where the rig binds that hand.
HumanoidPartMask HandFilteredMask(const EvaluationConstant& constant, const HumanoidPartMask& mask)
{
    // Works on a copy, since the mask passed in may belong to a layer's settings or to the
    // evaluation input. Without a rig or a human description both hand bits are cleared. The bit
    // index is split into word and position: index 33 would be bit 1 of word 1.
    HumanoidPartMask filtered = mask;
    const HumanoidDescription* human =
        constant.rig != nullptr && !constant.rig->human.IsNull() ? constant.rig->human.Get() : nullptr;
    const bool hands[2] = {human != nullptr && human->flagA != 0, human != nullptr && human->flagB != 0};
    for (uint32_t hand = 0; hand < 2; ++hand) {
        const uint32_t bit = HumanoidPartMask::FirstHandBit + hand;
        if (!hands[hand])
            filtered.words[bit / 32] &= ~(1u << (bit % 32));
    }
    return filtered;
}

}  // namespace

LayerMixerNode::~LayerMixerNode() { AnimOutputList::Release(keptOutputs, allocator); }

bool LayerMixerNode::AddInputSlot(PlaybackNode* source, int32_t slot)
{
    if (!AnimGraphNode::AddInputSlot(source, slot))
        return false;
    // Counted after the base class has added the slot, so the new input is included. Records are
    // only appended: going from one input to three adds two, and settings already made keep their
    // values.
    const uint32_t count = uint32_t(GetInputCount());
    while (layerSettings.Size() < count)
        layerSettings.PushBack(LayerSettings{});
    return true;
}

LayerSettings* LayerMixerNode::GetLayerSettings(int32_t slot)
{
    // The pointer leads into layerSettings, so do not hold it across AddInputSlot, which may grow
    // the array and move the records.
    return slot >= 0 && uint32_t(slot) < layerSettings.Size() ? &layerSettings[uint32_t(slot)] : nullptr;
}

void LayerMixerNode::Bind(const EvaluationConstant& constant)
{
    // Seeding with the defaults gives a kept output readable values before its layer has first
    // been evaluated. The test on bound limits this to the first Bind, so binding again leaves the
    // kept values alone.
    if (keepOutputs != 0 && bound == 0 && AnimOutputList::Resize(keptOutputs, uint32_t(GetInputCount()), constant, allocator)) {
        for (uint32_t index = 0; index < keptOutputs.count && constant.defaultValues != nullptr; ++index)
            ValueSets::CopyFrom(*constant.defaultValues, *keptOutputs.outputs[index]->values);
    }
    AnimGraphNode::Bind(constant);
}

void LayerMixerNode::Unbind()
{
    // Tested before the base Unbind runs, so that the flag still tells whether this node was
    // bound.
    if (bound != 0)
        AnimOutputList::Release(keptOutputs, allocator);
    AnimGraphNode::Unbind();
}

void LayerMixerNode::EvaluateLayer(const EvaluationConstant& constant, const EvaluationInput& input, int32_t slot,
                                   AnimOutput& output, AnimEvaluationTarget& target)
{
    // The caller must have checked that the slot has an input, because the wrapper is used below
    // without a test. The input is copied so that one layer's additive flag and mask do not leak
    // into the next layer.
    const LayerSettings* settings = GetLayerSettings(slot);
    EvaluationInput layerInput = input;
    layerInput.additive = settings != nullptr ? settings->additive : 0;
    if (settings != nullptr && settings->humanMask != nullptr)
        layerInput.humanMask = settings->humanMask;
    // Every slot is given the values of kept output 0, not those of the slot just before it.
    // Evaluate goes through the slots in ascending order, so an active slot 0 has refreshed them
    // by the time higher slots read them.
    if (keepOutputs != 0 && keptOutputs.count > 0)
        layerInput.baseValues = keptOutputs.outputs[0]->values;
    // The child starts from flags of zero and they are merged with OR, so no layer can erase a
    // flag raised by an earlier one.
    AnimEvaluationTarget layerTarget{&output, 0};
    FindInputWrapper(slot)->Evaluate(constant, layerInput, layerTarget);
    target.flags |= layerTarget.flags;
    if (settings != nullptr && settings->valueMask != nullptr)
        ValueSets::And(*output.mask, *settings->valueMask);
}

void LayerMixerNode::Evaluate(const EvaluationConstant& constant, const EvaluationInput& input,
                              AnimEvaluationTarget& target)
{
    AnimOutput& output = *target.output;
    if (GetInputCount() == 1) {
        if (FindInputWrapper(0) == nullptr) {
            AnimOutput::Clear(constant, output);
            return;
        }
        EvaluateLayer(constant, input, 0, output, target);
        const LayerSettings* settings = GetLayerSettings(0);
        const HumanoidPartMask* mask = settings != nullptr && settings->humanMask != nullptr ? settings->humanMask
                                                                                             : input.humanMask;
        // Here a missing mask means no restriction. The mask is applied as it stands, without the
        // hand filtering used for several inputs.
        if (constant.humanoid != 0 && mask != nullptr)
            HumanoidPose::ApplyMask(*output.humanPose, *mask);
        if (keepOutputs != 0 && keptOutputs.count > 0)
            AnimOutput::Copy(output, *keptOutputs.outputs[0], constant.rootMotion != 0, constant.humanoid != 0, nullptr);
        return;
    }

    // Set means not yet written until the inversion at the end. With no inputs, or when the
    // temporaries cannot be allocated, nothing clears a bit and the inverted mask reports that
    // nothing was written.
    ValueSets::SetAll(*output.mask, 1);
    if (constant.HasMotion())
        RootMotionRecord::Init(*output.motion);
    if (constant.humanoid != 0) {
        HumanoidPose::Reset(*output.humanPose);
        if (output.basePose != nullptr)
            HumanoidPose::Reset(*output.basePose);
    }
    if (GetInputCount() > 0) {
        LabelledBlobAllocator temporary(MemoryLabel::LabelTempShared);
        ValueSet* base = ValueSets::Create(*constant.valueLayout, temporary);
        // Without kept outputs one scratch output serves all layers in turn, so each must be
        // blended before the next is evaluated. With kept outputs it stays null, which the check
        // below allows for.
        AnimOutput* shared = keepOutputs != 0 ? nullptr : AnimOutput::Create(constant, temporary);
        if (base != nullptr && (keepOutputs != 0 || shared != nullptr)) {
            // The copy must be taken before the loop, because BlendLayer writes into
            // output.values. Every layer is thus given the values as they stood on entry.
            ValueSets::CopyFrom(*output.values, *base);
            HumanoidPartMask all;
            HumanoidPartMask::SetAll(all);
            for (int32_t slot = 0; slot < GetInputCount(); ++slot) {
                const float d = GetInputWeight(slot);
                // Written as a negated comparison so that a NaN weight is skipped too.
                if (FindInputWrapper(slot) == nullptr || !(d > kZeroThreshold))
                    continue;
                // The kept list is sized in Bind, so it can be shorter than the input list; a slot
                // beyond its end contributes nothing.
                AnimOutput* layer =
                    keepOutputs != 0 ? (uint32_t(slot) < keptOutputs.count ? keptOutputs.outputs[slot] : nullptr) : shared;
                if (layer == nullptr)
                    continue;
                EvaluateLayer(constant, input, slot, *layer, target);
                const LayerSettings* settings = GetLayerSettings(slot);
                const bool additive = settings != nullptr && settings->additive != 0;
                ValueSets::BlendLayer(*base, *layer->values, *layer->mask, d, additive, *output.values, *output.mask);
                const HumanoidPartMask& humanMask =
                    settings != nullptr && settings->humanMask != nullptr ? *settings->humanMask
                    : input.humanMask != nullptr                         ? *input.humanMask
                                                                         : all;
                // Additive layers leave the motion record untouched. Root motion needs both the
                // evaluation's flag and the layer's own setting.
                if (!additive && constant.HasMotion()) {
                    const bool rootMotion = constant.rootMotion != 0 && settings != nullptr && settings->rootMotion != 0;
                    RootMotionRecord::Blend(*output.motion, *layer->motion, d, rootMotion, constant.humanoid != 0,
                                            humanMask);
                }
                if (constant.humanoid != 0) {
                    const HumanoidPartMask mask = HandFilteredMask(constant, humanMask);
                    if (additive) {
                        HumanoidPose::AddMasked(*output.humanPose, *layer->humanPose, d, mask);
                        // The base pose takes part only when the mask includes the root, so a
                        // layer limited to other parts leaves it as it was.
                        if (output.basePose != nullptr && HumanoidPartMask::TestBit(mask, HumanoidPartMask::RootBit))
                            HumanoidPose::AddMasked(*output.basePose, *layer->basePose, d, mask);
                    } else {
                        HumanoidPose::BlendMasked(*output.humanPose, *layer->humanPose, d, mask);
                        if (output.basePose != nullptr && HumanoidPartMask::TestBit(mask, HumanoidPartMask::RootBit))
                            HumanoidPose::BlendMasked(*output.basePose, *layer->basePose, d, mask);
                    }
                }
            }
        }
        AnimOutput::Release(shared, temporary);
        ValueSets::Release(base, temporary);
    }
    ValueSets::Invert(*output.mask);
}
