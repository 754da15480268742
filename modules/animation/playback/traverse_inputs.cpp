#include "modules/animation/playback/traverse_inputs.h"

#include <bit>

#include "modules/animation/playback/playback_node.h"

namespace {

uint64_t SlotTerm(const PlaybackNode* node, int32_t slotIndex)
{
    const uint64_t identity =
        IsPresentNode(node) ? node->GetSerial() : static_cast<uint64_t>(reinterpret_cast<uintptr_t>(node));
    return std::rotl(identity * TopologyHashMultiplier, slotIndex + 1);
}

}  // namespace

void TraverseInputs(TraverseState& state, const GraphFrameData& frame, PlaybackNode* node, PlaybackNode* consumer,
                    const TraverseArguments& arguments, float weight)
{
    if (node == nullptr)
        return;
    if (consumer == nullptr) {
        state.hash = 0;
        state.allThreadSafe = true;
    }
    if (state.allThreadSafe && !node->IsThreadSafe())
        state.allThreadSafe = false;
    if (weight > 0.0f)
        state.visitor(frame, node, consumer, arguments);
    const PortListBlock* ports = node->GetPorts();
    for (uint32_t i = 0; i < ports->inputs.Size(); ++i) {
        const PlaybackInputSlot slot = ports->inputs[i];
        state.hash ^= SlotTerm(slot.node, static_cast<int32_t>(i));
        // The marker binds a slot to a graph output: there is no node behind it to enter.
        if (!IsPresentNode(slot.node))
            continue;
        const bool enter =
            slot.weight > 0.0f || (state.followMarkedNodes && slot.node->GetTraversalMode() == 1);
        if (enter) {
            const float childWeight =
                static_cast<float>(static_cast<double>(weight) * static_cast<double>(slot.weight));
            TraverseInputs(state, frame, slot.node, node, arguments, childWeight);
        }
    }
}

void VisitPrepare(const GraphFrameData& frame, PlaybackNode* node, PlaybackNode* consumer, const TraverseArguments&)
{
    node->PrepareFrame(frame, consumer);
}

void VisitProcess(const GraphFrameData& frame, PlaybackNode* node, PlaybackNode*, const TraverseArguments& arguments)
{
    node->ProcessFrame(arguments.port, frame, arguments.output, arguments.extra);
}
