// Change marking on the hierarchy arrays: interest bits for the watching systems, change
// bytes and the changed message for entities.

#include "core/memory/memory_manager.h"
#include "objects/transform/transform_change_notifier.h"
#include "objects/transform/transform_hierarchy.h"
#include "objects/transform/transform_object_slots.h"

namespace {

// A collection list this size or larger (plus 3) comes from the heap instead of the stack.
constexpr size_t StackCollectionBytes = 2000;

constexpr uint32_t ThroughAncestor = uint32_t(TransformChangeFlag::ThroughAncestor);
constexpr uint32_t PropagatedFlags = uint32_t(TransformChangeFlag::Position) | ThroughAncestor;

// Stores flags in the node's byte and propagates the bytes in list order, so each parent's
// byte is final before its children read it.
void PropagateChangeBytes(TransformHierarchy* hierarchy, int32_t index, uint32_t flags, uint32_t count)
{
    uint8_t* bytes = hierarchy->changeBytes;
    const int32_t* next = hierarchy->next;
    const int32_t* parentIndex = hierarchy->parentIndex;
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
}

// Every byte of the subtree is cleared before the first message goes out, so a receiver that
// changes the tree again starts from clean bytes. Answers the number of notices written;
// without a notice list the bytes are only cleared.
uint32_t CollectNotices(TransformHierarchy* hierarchy, int32_t index, uint32_t flags, uint32_t count,
                        TransformChangedNotice* notices)
{
    uint8_t* bytes = hierarchy->changeBytes;
    uint32_t collected = 0;
    int32_t node = index;
    for (uint32_t visited = 0; visited < count; ++visited) {
        if (notices != nullptr && hierarchy->IsMessageBitSet(node))
            notices[collected++] = TransformChangedNotice{hierarchy->transforms[node], flags | bytes[node]};
        bytes[node] = 0;
        node = hierarchy->next[node];
    }
    return collected;
}

// The receivers may change the hierarchy; the notices hold everything needed.
void SendNotices(const TransformChangedNotice* notices, uint32_t count)
{
    void (*send)(const TransformChangedNotice*, uint32_t) = GetTransformObjectSlots().sendChangedMessages;
    if (send != nullptr && count != 0)
        send(notices, count);
}

// Calls changed(node, byte) for each node of index's subtree with a non-zero change byte, in
// list order, then goes on after that node's subtree (changed clears it).
template <class Changed>
void WalkDeferredChanges(TransformHierarchy* hierarchy, int32_t index, Changed&& changed)
{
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
        changed(node, byte);
        node = after;
        visited += skipped;
    }
}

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
    const uint32_t count = hierarchy->subtreeCount[index];
    PropagateChangeBytes(hierarchy, index, flags, count);

    alignas(16) unsigned char stackRoom[StackCollectionBytes];
    const size_t neededBytes = size_t(count) * sizeof(TransformChangedNotice);
    const bool onStack = neededBytes + 3 < StackCollectionBytes;
    auto* notices = onStack ? reinterpret_cast<TransformChangedNotice*>(stackRoom)
                            : static_cast<TransformChangedNotice*>(
                                  MemAlloc(neededBytes, alignof(TransformChangedNotice), LabelTempThread, 0));
    const uint32_t collected = CollectNotices(hierarchy, index, flags, count, notices);
    SendNotices(notices, collected);
    if (!onStack)
        MemFree(notices, LabelTempThread);
}

void TransformHierarchy::SendDeferredChanges(TransformHierarchy* hierarchy, int32_t index)
{
    TransformChangeNotifier::QueueChangedHierarchy(hierarchy);
    WalkDeferredChanges(hierarchy, index, [hierarchy](int32_t node, uint8_t byte) { MarkChanged(hierarchy, node, byte); });
}

void TransformHierarchy::CollectDeferredChanges(TransformHierarchy* hierarchy, int32_t index,
                                                DynamicArray<TransformChangedNotice>& out)
{
    WalkDeferredChanges(hierarchy, index, [hierarchy, &out](int32_t node, uint8_t byte) {
        const uint32_t count = hierarchy->subtreeCount[node];
        PropagateChangeBytes(hierarchy, node, byte, count);
        const uint32_t first = out.Size();
        // Without room the bytes are still cleared, as a send that reaches no receiver would.
        if (!out.Resize(first + count)) {
            CollectNotices(hierarchy, node, byte, count, nullptr);
            return;
        }
        out.Resize(first + CollectNotices(hierarchy, node, byte, count, out.Data() + first));
    });
}

void TransformHierarchy::SendCollectedChanges(TransformHierarchy* hierarchy,
                                              const DynamicArray<TransformChangedNotice>& notices)
{
    TransformChangeNotifier::QueueChangedHierarchy(hierarchy);
    SendNotices(notices.Data(), notices.Size());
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
