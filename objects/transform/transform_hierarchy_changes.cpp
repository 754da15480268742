// Change marking on the hierarchy arrays: interest bits for the watching systems, change
// bytes and the changed message for entities.

#include "core/memory/memory_manager.h"
#include "objects/transform/transform_change_notifier.h"
#include "objects/transform/transform_hierarchy.h"
#include "objects/transform/transform_object_slots.h"

namespace {

// One collected delivery of the changed message.
struct ChangedMessagePair {
    Transform* transform;
    uint32_t argument;
};

// A collection list this size or larger (plus 3) comes from the heap instead of the stack.
constexpr size_t StackCollectionBytes = 2000;

constexpr uint32_t ThroughAncestor = uint32_t(TransformChangeFlag::ThroughAncestor);
constexpr uint32_t PropagatedFlags = uint32_t(TransformChangeFlag::Position) | ThroughAncestor;

}  // namespace

void TransformHierarchy::MarkSubtreeInterest(TransformHierarchy* hierarchy, int32_t index, uint32_t bits)
{
    if (bits == 0)
        return;
    const uint32_t count = hierarchy->subtreeCount[index];
    uint32_t unionBits = 0;
    int32_t node = index;
    for (uint32_t visited = 0; visited < count; ++visited) {
        const uint32_t added = bits & hierarchy->interestBits[node];
        hierarchy->pendingBits[node] |= added;
        unionBits |= added;
        node = hierarchy->next[node];
    }
    hierarchy->pendingUnion |= unionBits;
}

void TransformHierarchy::MarkAncestorsInterest(TransformHierarchy* hierarchy, int32_t index, uint32_t bits)
{
    uint32_t unionBits = 0;
    for (int32_t node = index; node != -1; node = hierarchy->parentIndex[node]) {
        const uint32_t added = bits & hierarchy->interestBits[node];
        hierarchy->pendingBits[node] |= added;
        unionBits |= added;
    }
    hierarchy->pendingUnion |= unionBits;
}

void TransformHierarchy::MarkSubtreeTRSInterest(TransformHierarchy* hierarchy, int32_t index)
{
    MarkSubtreeInterest(hierarchy, index, hierarchy->kindMasks[0] | hierarchy->kindMasks[1] | hierarchy->kindMasks[2]);
}

void TransformHierarchy::MarkChanged(TransformHierarchy* hierarchy, int32_t index, uint32_t flags)
{
    uint8_t* bytes = hierarchy->changeBytes;
    const int32_t* next = hierarchy->next;
    const int32_t* parentIndex = hierarchy->parentIndex;
    const uint32_t count = hierarchy->subtreeCount[index];

    // Propagation in list order, so each parent's byte is final before its children read it.
    bytes[index] = uint8_t(bytes[index] | (flags & TransformChangeByteMask));
    int32_t node = next[index];
    for (uint32_t visited = 1; visited < count; ++visited) {
        const uint32_t own = bytes[node];
        uint32_t value = own | bytes[parentIndex[node]] | PropagatedFlags;
        if (own != 0)
            value &= ~ThroughAncestor;
        bytes[node] = uint8_t(value);
        node = next[node];
    }

    // Collection: every byte is cleared before the first message goes out, so a receiver
    // that changes the tree again starts from clean bytes.
    alignas(16) unsigned char stackRoom[StackCollectionBytes];
    const size_t neededBytes = size_t(count) * sizeof(ChangedMessagePair);
    const bool onStack = neededBytes + 3 < StackCollectionBytes;
    ChangedMessagePair* pairs = onStack ? reinterpret_cast<ChangedMessagePair*>(stackRoom)
                                        : static_cast<ChangedMessagePair*>(
                                              MemAlloc(neededBytes, alignof(ChangedMessagePair), LabelTempThread, 0));
    uint32_t collected = 0;
    node = index;
    for (uint32_t visited = 0; visited < count; ++visited) {
        if (hierarchy->IsMessageBitSet(node))
            pairs[collected++] = ChangedMessagePair{hierarchy->transforms[node], flags | bytes[node]};
        bytes[node] = 0;
        node = next[node];
    }

    // Delivery. The receivers may change this hierarchy; the pairs hold everything needed.
    void (*send)(Transform*, uint32_t) = GetTransformObjectSlots().sendChangedMessage;
    if (send != nullptr) {
        for (uint32_t pair = 0; pair < collected; ++pair)
            send(pairs[pair].transform, pairs[pair].argument);
    }
    if (!onStack)
        MemFree(pairs, LabelTempThread);
}

void TransformHierarchy::SendDeferredChanges(TransformHierarchy* hierarchy, int32_t index)
{
    TransformChangeNotifier::QueueChangedHierarchy(hierarchy);
    const uint32_t count = hierarchy->subtreeCount[index];
    int32_t node = index;
    uint32_t visited = 0;
    while (visited < count) {
        const uint8_t byte = hierarchy->changeBytes[node];
        if (byte == 0) {
            node = hierarchy->next[node];
            ++visited;
            continue;
        }
        // The node after this subtree, found before the call clears and announces it.
        const uint32_t skipped = hierarchy->subtreeCount[node];
        int32_t after = node;
        for (uint32_t step = 0; step < skipped; ++step)
            after = hierarchy->next[after];
        MarkChanged(hierarchy, node, byte);
        node = after;
        visited += skipped;
    }
}

bool TransformHierarchy::GetPollFlag(const TransformHierarchy* hierarchy, int32_t index)
{
    const uint32_t pollBit = TransformChangeNotifier::GetPollBitMask();
    return pollBit != 0 && (hierarchy->pendingBits[index] & pollBit) != 0;
}

void TransformHierarchy::SetPollFlag(TransformHierarchy* hierarchy, int32_t index, bool value)
{
    const uint32_t pollBit = TransformChangeNotifier::GetPollBitMask();
    if (value) {
        hierarchy->pendingBits[index] |= pollBit;
        hierarchy->pendingUnion |= pollBit;
    } else {
        hierarchy->pendingBits[index] &= ~pollBit;
    }
}
