/*
 * Checks a planner that lays several arrays out in one memory block and then stores their
 * addresses in the caller's pointers. AddArray gives each array an aligned offset and returns its
 * index, which a later array can name as its parent when its pointer lies inside that array.
 * Allocate then makes the block and fills in the pointers. One refused AddArray makes Allocate
 * answer null for the whole plan.
 */
#include "core/memory/combined_allocation.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "core/memory/memory_manager.h"

namespace {

// For an array without a parent the slot is the address of the pointer variable, so that variable
// must still exist when Allocate runs. For a nested array it is a byte offset into the parent's
// array.
uintptr_t SlotOf(void* pointerVariable) { return reinterpret_cast<uintptr_t>(pointerVariable); }

struct Curve {
    uint32_t keyCount;
    float* keys;
};

}  // namespace

TEST(CombinedAllocation, PlansOffsetsTotalAndLargestAlignment)
{
    uint8_t* bytes = nullptr;
    uint32_t* triples = nullptr;
    float* vectors = nullptr;
    CombinedAllocation plan;
    // An empty plan already answers 4, and the array with alignment 1 does not lower it.
    EXPECT_EQ(plan.LargestAlignment(), 4u);
    EXPECT_EQ(plan.AddArray(SlotOf(&bytes), CombinedAllocation::NoParent, 1, 5, 1), 0);
    EXPECT_EQ(plan.AddArray(SlotOf(&triples), CombinedAllocation::NoParent, 12, 3, 4), 1);
    EXPECT_EQ(plan.EntryAt(0).offset, 0u);
    // The first array ends at byte 5, which rounds up to 8 for alignment 4. With 3 * 12 = 36 bytes
    // the total becomes 44.
    EXPECT_EQ(plan.EntryAt(1).offset, 8u);
    EXPECT_EQ(plan.EntryAt(1).size, 36u);
    EXPECT_EQ(plan.TotalSize(), 44u);
    EXPECT_EQ(plan.LargestAlignment(), 4u);

    EXPECT_EQ(plan.AddArray(SlotOf(&vectors), CombinedAllocation::NoParent, 16, 2, 16), 2);
    // 44 rounds up to 48 for alignment 16, and two elements of 16 bytes end at 80.
    EXPECT_EQ(plan.EntryAt(2).offset, 48u);
    EXPECT_EQ(plan.TotalSize(), 80u);
    EXPECT_EQ(plan.LargestAlignment(), 16u);
    EXPECT_EQ(plan.EntryCount(), 3);

    plan.Init();
    EXPECT_EQ(plan.TotalSize(), 0u);
    EXPECT_EQ(plan.EntryCount(), 0);
    EXPECT_EQ(plan.LargestAlignment(), 4u);
}

TEST(CombinedAllocation, AllocateFillsTopLevelAndNestedPointers)
{
    uint8_t* bytes = nullptr;
    Curve* curves = nullptr;
    CombinedAllocation plan;
    plan.AddArray(SlotOf(&bytes), CombinedAllocation::NoParent, 1, 5, 1);
    // The returned index is kept because the nested keys array must name this entry as its parent.
    const int32_t curveEntry = plan.AddArray(SlotOf(&curves), CombinedAllocation::NoParent, sizeof(Curve), 2,
                                             alignof(Curve));
    // The keys of the second curve: their pointer sits inside the curves array.
    const int32_t keyEntry =
        plan.AddArray(sizeof(Curve) + offsetof(Curve, keys), curveEntry, sizeof(float), 4, 32);

    void* block = plan.Allocate(LabelCoreRecords);
    ASSERT_NE(block, nullptr);
    auto* base = static_cast<uint8_t*>(block);
    // The block itself needs the strictest alignment in the plan, here the 32 of the keys; aligned
    // offsets alone would not align the arrays.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 32, 0u);
    EXPECT_EQ(bytes, base);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(curves), base + plan.EntryAt(curveEntry).offset);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(curves[1].keys), base + plan.EntryAt(keyEntry).offset);
    for (int index = 0; index < 4; ++index)
        curves[1].keys[index] = float(index);
    // With 8-byte pointers the curves lie at 8 to 40 and the keys at 64 to 80, so the total is 80
    // with no padding after the last array.
    EXPECT_EQ(plan.EntryAt(keyEntry).offset + plan.EntryAt(keyEntry).size, plan.TotalSize());
    // One free releases all three arrays, since they share the block.
    MemFree(block, LabelCoreRecords);
}

TEST(CombinedAllocation, AMisplannedArrayIsRefusedAndAllocateAnswersNull)
{
    struct Case {
        const char* name;
        int32_t parent;
        // Byte offset into entry 0's array. With 8-byte pointers that array has 32 bytes: offset
        // 32 is already past it, and at 28 only 4 of the pointer's 8 bytes would fit.
        uintptr_t nestedSlot;
    };
    // Entry 0 is an array of two curves (32 bytes); the refused entry is planned after it.
    const Case cases[] = {
        {"parent planned later", 1, 0},
        {"parent below -1", -2, 0},
        {"pointer past the parent's array", 0, 2 * sizeof(Curve)},
        {"pointer straddling the parent's end", 0, 2 * sizeof(Curve) - 4},
    };
    for (const Case& c : cases) {
        // Starts as a non-null value that is never followed, so finding null at the end proves
        // that Allocate cleared the pointer even though it failed.
        Curve* curves = reinterpret_cast<Curve*>(uintptr_t(1));
        CombinedAllocation plan;
        ASSERT_EQ(plan.AddArray(SlotOf(&curves), CombinedAllocation::NoParent, sizeof(Curve), 2, 8), 0);
        EXPECT_EQ(plan.AddArray(c.nestedSlot, c.parent, 4, 4, 4), -1) << c.name;
        EXPECT_EQ(plan.EntryCount(), 1) << c.name;
        EXPECT_EQ(plan.Allocate(LabelCoreRecords), nullptr) << c.name;
        EXPECT_EQ(curves, nullptr) << c.name;
    }
}

TEST(CombinedAllocation, ATwelveEntryRecordRefusesAThirteenth)
{
    // One element more than the plan can hold, so the refused thirteenth entry still names a real
    // pointer.
    void* pointers[CombinedAllocation::MaxEntries + 1] = {};
    CombinedAllocation plan;
    for (int32_t index = 0; index < CombinedAllocation::MaxEntries; ++index)
        ASSERT_EQ(plan.AddArray(SlotOf(&pointers[index]), CombinedAllocation::NoParent, 4, 1, 4), index);
    EXPECT_EQ(plan.AddArray(SlotOf(&pointers[12]), CombinedAllocation::NoParent, 4, 1, 4), -1);
    EXPECT_EQ(plan.Allocate(LabelCoreRecords), nullptr);
    EXPECT_EQ(pointers[0], nullptr);
    EXPECT_EQ(pointers[11], nullptr);
}

TEST(CombinedAllocation, ATotalPastFourGigabytesIsRefused)
{
    uint8_t* first = nullptr;
    uint8_t* second = nullptr;
    CombinedAllocation plan;
    // 65536 * 32768 is 2^31 bytes. A second array of that size would bring the total to 2^32,
    // which wraps to 0 in 32 bits, so it is refused and the total stays as it was.
    ASSERT_EQ(plan.AddArray(SlotOf(&first), CombinedAllocation::NoParent, 1u << 16, 1u << 15, 4), 0);
    EXPECT_EQ(plan.TotalSize(), 1u << 31);
    EXPECT_EQ(plan.AddArray(SlotOf(&second), CombinedAllocation::NoParent, 1u << 16, 1u << 15, 4), -1);
    EXPECT_EQ(plan.TotalSize(), 1u << 31);
    EXPECT_EQ(plan.Allocate(LabelCoreRecords), nullptr);
}
