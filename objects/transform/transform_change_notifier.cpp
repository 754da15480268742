/*
 * Keeps the single notifier instance in a file-local pointer and does the bookkeeping on it:
 * handing out interest bits, collecting them into per-kind masks, and maintaining the list of
 * changed hierarchies. A hierarchy takes a copy of the masks through CopyKindMasks, so its setters
 * can pick bits without coming back here. List membership is held in two places, the array entry
 * and the hierarchy's queueIndex, and both have to change together.
 */
#include "objects/transform/transform_change_notifier.h"

#include <new>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "objects/transform/transform_hierarchy.h"

namespace {

TransformChangeNotifier* globalNotifier = nullptr;

}  // namespace

TransformChangeNotifier* TransformChangeNotifier::Create()
{
    Destroy();
    void* memory = MemAlloc(sizeof(TransformChangeNotifier), alignof(TransformChangeNotifier), LabelCoreRecords, 0);
    globalNotifier = new (memory) TransformChangeNotifier();
    return globalNotifier;
}

int32_t TransformChangeNotifier::AllocatePollBit()
{
    if (globalNotifier == nullptr)
        return -1;
    const int32_t bit = AllocateInterestBit(uint32_t(TransformChangeKind::Position) |
                                            uint32_t(TransformChangeKind::Rotation) |
                                            uint32_t(TransformChangeKind::Scale));
    if (bit < 0)
        return -1;
    globalNotifier->pollBitMask = 1u << bit;
    globalNotifier->maskedBits = globalNotifier->pollBitMask;
    return bit;
}

void TransformChangeNotifier::Destroy()
{
    if (globalNotifier == nullptr)
        return;
    globalNotifier->~TransformChangeNotifier();  // the list frees its own buffer, with its label
    MemFree(globalNotifier, LabelCoreRecords);
    globalNotifier = nullptr;
}

TransformChangeNotifier* TransformChangeNotifier::Get() { return globalNotifier; }

int32_t TransformChangeNotifier::AllocateInterestBit(uint32_t kinds)
{
    if (globalNotifier == nullptr)
        return -1;
    // Has to come before the bit search: with all bits used the inverted value is zero, for which
    // __builtin_ctz is undefined.
    if (globalNotifier->usedBits == 0xffffffffu) {
        ReportAt("All 32 transform interest bits are in use; the system gets no transform change notifications",
                 1);
        return -1;
    }
    // Counting trailing zeros of the inverse finds the lowest clear bit: usedBits 0x0b gives bit
    // 2.
    const int32_t bit = __builtin_ctz(~globalNotifier->usedBits);
    const uint32_t mask = 1u << bit;
    globalNotifier->usedBits |= mask;
    // The position of a kind's flag is its slot in kindMasks, so Scale (0x04) lands in slot 2.
    for (int32_t kind = 0; kind < TransformChangeKindCount; ++kind) {
        if ((kinds & (1u << kind)) != 0)
            globalNotifier->kindMasks[kind] |= mask;
    }
    return bit;
}

uint32_t TransformChangeNotifier::GetInterestMask(uint32_t kinds)
{
    if (globalNotifier == nullptr)
        return 0;
    uint32_t mask = 0;
    for (int32_t kind = 0; kind < TransformChangeKindCount; ++kind) {
        if ((kinds & (1u << kind)) != 0)
            mask |= globalNotifier->kindMasks[kind];
    }
    return mask;
}

uint32_t TransformChangeNotifier::GetPollBitMask() { return globalNotifier != nullptr ? globalNotifier->pollBitMask : 0; }

void TransformChangeNotifier::CopyKindMasks(TransformHierarchy* hierarchy)
{
    // The copy is a snapshot; AllocateInterestBit updates the notifier's own masks and no
    // hierarchy.
    const uint32_t* masks = globalNotifier != nullptr ? globalNotifier->kindMasks : nullptr;
    hierarchy->kindMasks[0] = masks != nullptr ? masks[0] : 0;
    hierarchy->kindMasks[1] = masks != nullptr ? masks[1] : 0;
    hierarchy->kindMasks[2] = masks != nullptr ? masks[2] : 0;
    // The hierarchy has four slots, not six: its last one holds kind 0x20, which is slot 5 here.
    hierarchy->kindMasks[3] = masks != nullptr ? masks[5] : 0;
}

void TransformChangeNotifier::QueueChangedHierarchy(TransformHierarchy* hierarchy)
{
    if (globalNotifier == nullptr || hierarchy == nullptr || hierarchy->queueIndex != -1)
        return;
    // With maskedBits 0x1, a union of 0x1 stays off the list, while 0x5 leaves bit 2 over and is
    // queued.
    if ((hierarchy->pendingUnion & ~globalNotifier->maskedBits) == 0)
        return;
    // After a failed push queueIndex is still -1, so a later call can try again.
    if (!globalNotifier->changed.PushBack(hierarchy))
        return;
    hierarchy->queueIndex = int32_t(globalNotifier->changed.Size() - 1);
}

void TransformChangeNotifier::QueueChangedHierarchy(const TransformNodeRef* node)
{
    if (node != nullptr)
        QueueChangedHierarchy(node->hierarchy);
}

void TransformChangeNotifier::Dequeue(TransformHierarchy* hierarchy)
{
    if (globalNotifier == nullptr || hierarchy == nullptr || hierarchy->queueIndex == -1)
        return;
    DynamicArray<TransformHierarchy*>& list = globalNotifier->changed;
    const uint32_t position = uint32_t(hierarchy->queueIndex);
    TransformHierarchy* last = list[list.Size() - 1];
    list[position] = last;
    last->queueIndex = int32_t(position);
    list.Resize(list.Size() - 1);
    // Written last because the hierarchy may itself be the last entry, in which case the swap
    // above has just given it its old position again.
    hierarchy->queueIndex = -1;
}
