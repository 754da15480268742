/*
 * Walks a playback graph depth first from a node towards its inputs, multiplying weights on the
 * way down. TraverseInputs resets the state at a root, picks the visit and starts Walk, which
 * recurses through the port lists and gathers the hash and the thread-safety flag in the shared
 * TraverseState. The hash covers the slots below the root, not the root itself.
 */
#include "modules/animation/playback/traverse_inputs.h"

#include <bit>

#include "modules/animation/playback/playback_node.h"

namespace {

uint64_t SlotTerm(const PlaybackNode* node, int32_t slotIndex)
{
    const uint64_t identity =
        IsPresentNode(node) ? node->GetSerial() : static_cast<uint64_t>(reinterpret_cast<uintptr_t>(node));
    // The rotation makes the slot position count: serial 1 in slot 0 gives 0x20CD13A8A92FFB6A, in
    // slot 1 that value rotated once more. An empty slot has identity 0 and adds nothing.
    return std::rotl(identity * TopologyHashMultiplier, slotIndex + 1);
}

// The walk below the root, with the visit a template argument so that the prepare walk of every
// stage entry calls PrepareFrame directly rather than through the visitor pointer.
template <class Visit>
void Walk(TraverseState& state, const GraphFrameData& frame, PlaybackNode* node, PlaybackNode* consumer,
          const TraverseArguments& arguments, float weight, const Visit& visit)
{
    if (state.allThreadSafe && !node->IsThreadSafe())
        state.allThreadSafe = false;
    // A node entered with weight 0 is not visited, but its slots are still hashed and its inputs
    // still examined.
    if (weight > 0.0f)
        visit(frame, node, consumer, arguments);
    const PortListBlock* ports = node->GetPorts();
    // The pointer and count are held across the recursion, so no visit below may resize or replace
    // this node's input list.
    const PlaybackInputSlot* slots = ports->inputs.Data();
    const uint32_t count = ports->inputs.Size();
    for (uint32_t i = 0; i < count; ++i) {
        const PlaybackInputSlot slot = slots[i];
        state.hash ^= SlotTerm(slot.node, static_cast<int32_t>(i));
        // The marker binds a slot to a graph output: there is no node behind it to enter.
        if (!IsPresentNode(slot.node))
            continue;
        const bool enter =
            slot.weight > 0.0f || (state.followMarkedNodes && slot.node->GetTraversalMode() == 1);
        if (enter) {
            const float childWeight =
                static_cast<float>(static_cast<double>(weight) * static_cast<double>(slot.weight));
            Walk(state, frame, slot.node, node, arguments, childWeight, visit);
        }
    }
}

}  // namespace

void TraverseInputs(TraverseState& state, const GraphFrameData& frame, PlaybackNode* node, PlaybackNode* consumer,
                    const TraverseArguments& arguments, float weight)
{
    // A null node leaves the hash and flag of an earlier walk in place.
    if (node == nullptr)
        return;
    if (consumer == nullptr) {
        state.hash = 0;
        state.allThreadSafe = true;
    }
    // This branch repeats the body of VisitPrepare, so a change to one has to be made in both.
    if (state.visitor == &VisitPrepare) {
        Walk(state, frame, node, consumer, arguments, weight,
             [](const GraphFrameData& f, PlaybackNode* n, PlaybackNode* c, const TraverseArguments&) {
                 n->PrepareFrame(f, c);
             });
        return;
    }
    const TraverseVisitor visitor = state.visitor;
    Walk(state, frame, node, consumer, arguments, weight,
         [visitor](const GraphFrameData& f, PlaybackNode* n, PlaybackNode* c, const TraverseArguments& a) {
             visitor(f, n, c, a);
         });
}

void VisitPrepare(const GraphFrameData& frame, PlaybackNode* node, PlaybackNode* consumer, const TraverseArguments&)
{
    node->PrepareFrame(frame, consumer);
}

void VisitProcess(const GraphFrameData& frame, PlaybackNode* node, PlaybackNode*, const TraverseArguments& arguments)
{
    node->ProcessFrame(arguments.port, frame, arguments.output, arguments.extra);
}
