#include "core/containers/handle_allocator.h"

#include <gtest/gtest.h>

namespace {

uint32_t IndexOf(uint32_t handle) { return handle & HandleAllocator::IndexMask; }
uint32_t GenerationOf(uint32_t handle) { return handle >> HandleAllocator::GenerationShift; }

}  // namespace

TEST(HandleAllocator, ReuseRaisesTheGenerationAndInvalidatesTheOldHandle)
{
    HandleAllocator handles(LabelCoreRecords);
    const uint32_t first = handles.Allocate();
    EXPECT_EQ(IndexOf(first), 1u);
    EXPECT_EQ(GenerationOf(first), 1u);
    EXPECT_TRUE(handles.IsValid(first));

    handles.Free(first);
    EXPECT_FALSE(handles.IsValid(first));
    const uint32_t second = handles.Allocate();
    EXPECT_EQ(IndexOf(second), 1u);
    EXPECT_EQ(GenerationOf(second), 2u);
    EXPECT_TRUE(handles.IsValid(second));
    EXPECT_FALSE(handles.IsValid(first));
}

TEST(HandleAllocator, TheGenerationWrapsAfter256Reuses)
{
    HandleAllocator handles(LabelCoreRecords);
    const uint32_t first = handles.Allocate();
    uint32_t handle = first;
    for (int reuse = 0; reuse < 256; ++reuse) {
        handles.Free(handle);
        handle = handles.Allocate();
        EXPECT_EQ(IndexOf(handle), 1u);
    }
    EXPECT_EQ(handle, first);
    EXPECT_TRUE(handles.IsValid(first));
    // One step past 255 gives generation 0.
    HandleAllocator other(LabelCoreRecords);
    uint32_t last = other.Allocate();
    for (int reuse = 0; reuse < 254; ++reuse) {
        other.Free(last);
        last = other.Allocate();
    }
    EXPECT_EQ(GenerationOf(last), 255u);
    other.Free(last);
    EXPECT_EQ(GenerationOf(other.Allocate()), 0u);
}

TEST(HandleAllocator, HandleZeroAndForeignHandlesAreNeverValid)
{
    HandleAllocator handles(LabelCoreRecords);
    EXPECT_FALSE(handles.IsValid(0));
    EXPECT_FALSE(handles.IsValid(HandleAllocator::ReservedEntry));
    handles.Allocate();
    EXPECT_FALSE(handles.IsValid(0));
    EXPECT_FALSE(handles.IsValid(0x01000005u));  // an index this allocator never gave
}

TEST(HandleAllocator, IndicesGrowAndFreedSlotsAreReusedLastFirst)
{
    HandleAllocator handles(LabelCoreRecords);
    uint32_t a = handles.AllocateIndex();
    uint32_t b = handles.AllocateIndex();
    uint32_t c = handles.AllocateIndex();
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);
    EXPECT_EQ(c, 3u);
    EXPECT_EQ(handles.FreeHead(), handles.EntryCount());
    handles.FreeIndex(a);
    handles.FreeIndex(c);
    EXPECT_EQ(handles.AllocateIndex(), 3u);
    EXPECT_EQ(handles.AllocateIndex(), 1u);
    EXPECT_EQ(handles.AllocateIndex(), 4u);
}

TEST(HandleAllocator, FreeAllLeavesTheFreeListAtTheHighestIndex)
{
    HandleAllocator handles(LabelCoreRecords);
    uint32_t kept[5];
    for (uint32_t& handle : kept)
        handle = handles.Allocate();
    handles.Free(kept[2]);
    handles.FreeAll();
    for (uint32_t handle : kept)
        EXPECT_FALSE(handles.IsValid(handle));
    EXPECT_EQ(handles.FreeHead(), 5u);
    for (uint32_t expected : {5u, 4u, 2u, 1u, 3u, 6u})
        EXPECT_EQ(handles.AllocateIndex(), expected);
}

TEST(HandleAllocator, ADestroyedAllocatorHandsOutNothingValid)
{
    HandleAllocator handles(LabelCoreRecords);
    const uint32_t handle = handles.Allocate();
    handles.Destroy();
    EXPECT_FALSE(handles.IsValid(handle));
    EXPECT_EQ(handles.FreeHead(), 0xFFFFFFFFu);
    EXPECT_EQ(handles.Allocate(), 0u);
}
