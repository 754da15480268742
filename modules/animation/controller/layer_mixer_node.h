#pragma once
// LayerMixerNode: layers stacked in input order, each over what the layers before it wrote,
// by its weight, as an override or additively, restricted to its value and humanoid masks.
// With several inputs the output mask starts all set ("not yet written"), each layer clears
// what it writes and the mask is inverted at the end; a single input is evaluated with its
// settings and only its masks applied. Kept outputs (one per input) let additive layers read
// the values of the layer below; they are made at bind time. Temporaries come from
// LabelTempShared.

#include "core/containers/dynamic_array.h"
#include "modules/animation/controller/anim_graph_node.h"

struct LayerSettings {
    // The layer contributes root motion.
    uint8_t rootMotion = 0;
    // 0 override, 1 additive.
    uint8_t additive = 0;
    const ValueSetMask* valueMask = nullptr;
    // Null: the evaluation input's.
    const HumanoidPartMask* humanMask = nullptr;
};

class LayerMixerNode : public AnimGraphNode {
public:
    LayerMixerNode() { SetRestrictions(0); }
    ~LayerMixerNode() override;

    void Bind(const EvaluationConstant& constant) override;
    void Unbind() override;
    void Evaluate(const EvaluationConstant& constant, const EvaluationInput& input, AnimEvaluationTarget& target) override;
    // Adds the slot, then one zeroed settings record per input.
    bool AddInputSlot(PlaybackNode* source, int32_t slot) override;

    // Null for a slot without settings.
    virtual LayerSettings* GetLayerSettings(int32_t slot);
    void SetKeepOutputs(bool keep) { keepOutputs = keep ? 1 : 0; }

private:
    void EvaluateLayer(const EvaluationConstant& constant, const EvaluationInput& input, int32_t slot,
                       AnimOutput& output, AnimEvaluationTarget& target);

    AnimOutputList keptOutputs;
    DynamicArray<LayerSettings> layerSettings{MemoryLabel::Label68};
    uint8_t keepOutputs = 1;
};
