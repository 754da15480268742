#pragma once
// TransformChangeNotifier: the one global dispatch of transform changes to the systems that
// watch them. Up to 32 systems each own an interest bit; per change kind a mask holds the
// bits of the systems that want that kind. Hierarchies with pending changes for some system
// are queued once in `changed` (each stores its position in its `queueIndex`). The consumers
// read and clear their pending bits and take hierarchies off the list themselves.
//
// Lives from the Transform class's Initialise callback (Create, then AllocatePollBit) to its
// Cleanup callback (Destroy). Every static entry point is safe without an instance: it does
// nothing and answers zero (AllocateInterestBit: -1). Main thread only.

#include <cstdint>

#include "core/containers/dynamic_array.h"

struct TransformHierarchy;
struct TransformNodeRef;

// Change kinds: bits of the `kinds` arguments.
enum class TransformChangeKind : uint32_t {
    Position = 0x01,
    Rotation = 0x02,
    Scale = 0x04,
    HierarchyStorage = 0x08,  // the node moved to another slot or hierarchy
    Children = 0x10,          // a node's child list changed
    Kind20 = 0x20,            // copied into every hierarchy; marked by no operation here
};
constexpr int32_t TransformChangeKindCount = 6;

// Change flags: the per-node change byte and the changed message's integer argument.
enum class TransformChangeFlag : uint32_t {
    Position = 0x01,
    Rotation = 0x02,
    Scale = 0x08,
    ThroughAncestor = 0x10,
    ParentChanged = 0x80,   // not stored in the byte
    Loaded = 0x100,         // loaded or reset from serialized fields; not stored
    SiblingOrder = 0x200,   // not stored
};
constexpr uint32_t TransformChangeByteMask = 0x3f;

struct alignas(16) TransformChangeNotifier {
    DynamicArray<TransformHierarchy*> changed{Label68};
    uint32_t kindMasks[TransformChangeKindCount] = {};  // position, rotation, scale, storage, children, 0x20
    uint32_t usedBits = 0;
    uint32_t maskedBits = 0;  // bits whose pending changes alone never queue a hierarchy
    uint32_t pollBitMask = 0;

    // Allocates the instance (LabelCoreRecords) with an empty list and zero masks and stores it
    // in the global slot (an existing one is destroyed first).
    static TransformChangeNotifier* Create();
    // Allocates the transform system's own poll bit (kinds position, rotation and scale) and
    // makes it the only masked bit. Answers the bit index, -1 when none is left.
    static int32_t AllocatePollBit();
    // Frees the list and the instance and clears the global slot.
    static void Destroy();
    static TransformChangeNotifier* Get();

    // The lowest unused bit, added to the mask of every kind in kinds. With all 32 used: an
    // error report (mode 1), -1, nothing changed.
    static int32_t AllocateInterestBit(uint32_t kinds);
    static uint32_t GetInterestMask(uint32_t kinds);
    static uint32_t GetPollBitMask();
    // The masks of kinds position, rotation, scale and 0x20 into the hierarchy's kindMasks.
    static void CopyKindMasks(TransformHierarchy* hierarchy);
    // Appends the hierarchy when it is not queued and has pending bits outside maskedBits.
    static void QueueChangedHierarchy(TransformHierarchy* hierarchy);
    static void QueueChangedHierarchy(const TransformNodeRef* node);
    // When queued: the last entry takes its place, and its queueIndex becomes -1.
    static void Dequeue(TransformHierarchy* hierarchy);
};
