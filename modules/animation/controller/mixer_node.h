#pragma once
// MixerNode: the weighted blend of its inputs. A single input at full weight evaluates
// straight into the caller's output; otherwise every active input (weight above
// kZeroThreshold) evaluates into one temporary output and is accumulated by its weight into
// the caller's; values left below full weight are completed from the defaults unless the
// evaluation is additive. Temporaries come from LabelTempThread and are gone on return.

#include "modules/animation/controller/anim_graph_node.h"

class MixerNode : public AnimGraphNode {
public:
    MixerNode() { SetRestrictions(0); }

    void Evaluate(const EvaluationConstant& constant, const EvaluationInput& input, AnimEvaluationTarget& target) override;
};
