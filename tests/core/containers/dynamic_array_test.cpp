/*
 * Checks how DynamicArray grows, aligns, borrows, moves and frees its buffer. One capacity word
 * holds both the capacity and a bit that marks a borrowed buffer, and that bit decides whether the
 * array may free the memory. Several tests keep the raw buffer pointer and ask a probe whether the
 * block was freed, so they see ownership directly. PushBack doubles the capacity, while Resize and
 * Reserve take exactly what is asked for.
 */
#include "core/containers/dynamic_array.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/memory/memory_manager.h"
#include "tests/core/memory/freed_block_probe.h"

namespace {

// 12 bytes in size but aligned to 4, so it separates rules based on size from rules based on
// alignment.
struct Triple {
    uint32_t a, b, c;
};
struct FloatPair {
    float x, y;
};
struct alignas(16) TwoVectors {
    float values[8];
};

}  // namespace

TEST(DynamicArray, PushBackReservesOneThenDoubles)
{
    DynamicArray<int32_t> array(LabelCoreRecords);
    std::vector<uint32_t> capacities;
    for (int32_t value = 0; value < 9; ++value) {
        ASSERT_TRUE(array.PushBack(value * 10));
        capacities.push_back(array.Capacity());
    }
    // Growth happens when the array is full: the fifth value finds 4 slots taken and gets 8, and
    // the ninth finds 8 taken and gets 16.
    EXPECT_EQ(capacities, (std::vector<uint32_t>{1, 2, 4, 4, 8, 8, 8, 8, 16}));
    ASSERT_EQ(array.Size(), 9u);
    for (uint32_t index = 0; index < 9; ++index)
        EXPECT_EQ(array[index], int32_t(index) * 10);
    EXPECT_EQ(array.Label(), LabelCoreRecords);
    EXPECT_FALSE(array.IsBorrowed());
}

TEST(DynamicArray, PushBackOfItsOwnElementSurvivesTheGrowth)
{
    DynamicArray<uint64_t> array(LabelCoreRecords);
    ASSERT_TRUE(array.PushBack(0x1234567890ull));
    // The argument refers into the old buffer, so its value must be read before that buffer is
    // released.
    ASSERT_TRUE(array.PushBack(array[0]));  // full: the buffer moves while reading element 0
    ASSERT_TRUE(array.PushBack(array[1]));
    EXPECT_EQ(array.Capacity(), 4u);
    EXPECT_EQ(array[2], 0x1234567890ull);
}

TEST(DynamicArray, BufferAlignmentFollowsTheElementType)
{
    static_assert(DynamicArray<uint32_t>::BufferAlignment == 4);
    // The pair is 8 bytes in size, yet its alignment stays at 4, that of its floats.
    static_assert(DynamicArray<FloatPair>::BufferAlignment == 4);
    static_assert(DynamicArray<Triple>::BufferAlignment == 4);
    static_assert(DynamicArray<TwoVectors>::BufferAlignment == 16);
    // Pointers are 8 bytes on 64-bit and take the 8-byte, alignment-8 form.
    static_assert(DynamicArray<void*>::ElementSize == 8 && DynamicArray<void*>::BufferAlignment == 8);
    // Buffers are aligned to at least 4, even for single bytes.
    static_assert(DynamicArray<uint8_t>::BufferAlignment == 4);

    DynamicArray<TwoVectors> vectors(LabelCoreRecords);
    ASSERT_TRUE(vectors.Reserve(3));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(vectors.Data()) % 16, 0u);
    DynamicArray<void*> pointers(LabelCoreRecords);
    ASSERT_TRUE(pointers.PushBack(&pointers));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pointers.Data()) % 8, 0u);
    EXPECT_EQ(pointers[0], &pointers);
}

TEST(DynamicArray, ResizeReservesExactlyAndReserveNeverShrinks)
{
    DynamicArray<uint32_t> array(LabelCoreRecords);
    ASSERT_TRUE(array.Resize(5));
    EXPECT_EQ(array.Capacity(), 5u);
    const uint32_t* buffer = array.Data();
    // Shrinking changes only the count; the buffer and its capacity stay for later use.
    ASSERT_TRUE(array.Resize(0));
    EXPECT_EQ(array.Size(), 0u);
    EXPECT_EQ(array.Capacity(), 5u);
    EXPECT_EQ(array.Data(), buffer);
    ASSERT_TRUE(array.Reserve(2));
    EXPECT_EQ(array.Capacity(), 5u);
    ASSERT_TRUE(array.Resize(7));
    // Growing from 5 to 7 gives exactly 7 and does not double.
    EXPECT_EQ(array.Capacity(), 7u);
}

TEST(DynamicArray, ReserveOnBorrowedArrayCopiesIntoANewOwnedBuffer)
{
    REQUIRE_FREED_BLOCK_PROBE();
    // The lender's memory is a live heap block, so the probe can tell whether it was freed.
    auto* lent = static_cast<uint32_t*>(MemAlloc(3 * sizeof(uint32_t), 4, Label0, 0));
    lent[0] = 7;
    lent[1] = 8;
    lent[2] = 9;
    // Declared outside the inner scope so that the address can still be probed after the array is
    // destroyed.
    uint32_t* owned = nullptr;
    {
        DynamicArray<uint32_t> array(lent, 3, LabelCoreRecords);
        // Borrowed memory counts as full capacity, here 3, with the borrowed bit set beside it.
        EXPECT_EQ(array.CapacityWord(), 3u | OwnedBuffer::BorrowedBit);
        EXPECT_TRUE(array.IsBorrowed());

        ASSERT_TRUE(array.Reserve(10));
        owned = array.Data();
        EXPECT_NE(owned, lent);
        // The plain 10 shows that the borrowed bit went away together with the lent buffer.
        EXPECT_EQ(array.CapacityWord(), 10u);
        EXPECT_FALSE(array.IsBorrowed());
        ASSERT_EQ(array.Size(), 3u);
        EXPECT_EQ(array[0], 7u);
        EXPECT_EQ(array[2], 9u);

        // Written to the copy only; the lender's first element is checked to be 7 still at the
        // end.
        array[0] = 70;
        // The fourth element fits into the capacity of 10, so the buffer does not move and the
        // saved address stays valid.
        ASSERT_TRUE(array.PushBack(10));
        EXPECT_FALSE(BlockIsFreed(owned));
    }
    // Destroying the array freed its own buffer only.
    EXPECT_TRUE(BlockIsFreed(owned));
    EXPECT_FALSE(BlockIsFreed(lent));
    EXPECT_EQ(lent[0], 7u);
    EXPECT_EQ(lent[1], 8u);
    EXPECT_EQ(lent[2], 9u);
    // The lender still owns this block and frees it with the label it was allocated with.
    MemFree(lent, Label0);
}

TEST(DynamicArray, PushBackOnAFullBorrowedArrayGrowsIntoTwiceItsCount)
{
    uint32_t lent[3] = {1, 2, 3};
    DynamicArray<uint32_t> array(lent, 3, LabelCoreRecords);
    ASSERT_TRUE(array.PushBack(4));
    // All 3 borrowed slots are in use, so the push takes a new buffer of 2 * 3 = 6. The lent
    // memory is a local array that must not be freed.
    EXPECT_EQ(array.CapacityWord(), 6u);
    EXPECT_NE(array.Data(), lent);
    EXPECT_EQ(array.Size(), 4u);
    EXPECT_EQ(array[3], 4u);
    EXPECT_EQ(lent[2], 3u);
}

TEST(DynamicArray, ClearAndFreeOfABorrowedArrayFreesNothing)
{
    REQUIRE_FREED_BLOCK_PROBE();
    auto* lent = static_cast<uint32_t*>(MemAlloc(4 * sizeof(uint32_t), 4, Label0, 0));
    std::memset(lent, 0xAB, 4 * sizeof(uint32_t));
    DynamicArray<uint32_t> array(lent, 4, LabelCoreRecords);
    array.ClearAndFree();
    EXPECT_EQ(array.Data(), nullptr);
    EXPECT_EQ(array.Size(), 0u);
    // Zero means that the borrowed bit is cleared as well, so the array is truly empty and no
    // longer tied to the lender.
    EXPECT_EQ(array.CapacityWord(), 0u);
    EXPECT_FALSE(BlockIsFreed(lent));
    EXPECT_EQ(lent[3], 0xABABABABu);
    MemFree(lent, Label0);
}

TEST(DynamicArray, ClearAndFreeOfAnOwnedArrayFreesItsBuffer)
{
    REQUIRE_FREED_BLOCK_PROBE();
    DynamicArray<uint32_t> array(LabelCoreRecords);
    ASSERT_TRUE(array.Resize(4));
    const uint32_t* buffer = array.Data();
    array.ClearAndFree();
    EXPECT_TRUE(BlockIsFreed(buffer));
    EXPECT_EQ(array.CapacityWord(), 0u);
    EXPECT_EQ(array.Label(), LabelCoreRecords);
    // Usable again afterwards.
    ASSERT_TRUE(array.PushBack(5));
    // With the capacity gone, growth starts again at 1.
    EXPECT_EQ(array.Capacity(), 1u);
}

TEST(DynamicArray, ResizeZeroFilledZeroesOnlyTheAddedElements)
{
    DynamicArray<Triple> array(LabelCoreRecords);
    ASSERT_TRUE(array.Resize(5));
    // Fills the whole buffer with ones, so that elements dropped by the next Resize leave values
    // that are visibly not zero.
    std::memset(array.Data(), 0xFF, 5 * sizeof(Triple));
    array[0] = Triple{1, 2, 3};
    array[1] = Triple{4, 5, 6};
    ASSERT_TRUE(array.Resize(2));

    // The capacity is still 5, so no new memory is needed. Elements 2 to 4 must be cleared all the
    // same, while 0 and 1 keep their values.
    ASSERT_TRUE(array.ResizeZeroFilled(5, Label6));
    ASSERT_EQ(array.Size(), 5u);
    EXPECT_EQ(array[1].c, 6u);
    for (uint32_t index = 2; index < 5; ++index) {
        EXPECT_EQ(array[index].a, 0u) << index;
        EXPECT_EQ(array[index].b, 0u) << index;
        EXPECT_EQ(array[index].c, 0u) << index;
    }
    // The array had a buffer, so it keeps its label.
    EXPECT_EQ(array.Label(), LabelCoreRecords);
}

TEST(DynamicArray, ResizeZeroFilledWithoutABufferTakesTheLabel)
{
    DynamicArray<Triple> array(Label0);
    ASSERT_TRUE(array.ResizeZeroFilled(3, Label6));
    EXPECT_EQ(array.Label(), Label6);
    // The first buffer is made to measure: 3 elements give a capacity of 3.
    EXPECT_EQ(array.Capacity(), 3u);
    EXPECT_EQ(array[2].b, 0u);
}

TEST(DynamicArray, ReserveBeyondTheCapacityFieldIsRefused)
{
    DynamicArray<uint8_t> array(LabelCoreRecords);
    ASSERT_TRUE(array.PushBack(1));
    const uint8_t* buffer = array.Data();
    // The capacity shares its word with the borrowed bit, so not every 32-bit count fits. The
    // request fails before anything changes: word, buffer and content stay as they were.
    EXPECT_FALSE(array.Reserve(0x80000000u));
    EXPECT_EQ(array.CapacityWord(), 1u);
    EXPECT_FALSE(array.IsBorrowed());
    EXPECT_EQ(array.Data(), buffer);
    EXPECT_EQ(array[0], 1);
}

TEST(DynamicArray, MovingHandsTheBufferOver)
{
    REQUIRE_FREED_BLOCK_PROBE();
    DynamicArray<uint32_t> source(LabelCoreRecords);
    ASSERT_TRUE(source.PushBack(3));
    const uint32_t* buffer = source.Data();

    DynamicArray<uint32_t> target(std::move(source));
    EXPECT_EQ(target.Data(), buffer);
    // The source must let go of the buffer, or both arrays would free it.
    EXPECT_EQ(source.Data(), nullptr);
    EXPECT_EQ(source.CapacityWord(), 0u);

    DynamicArray<uint32_t> other(Label6);
    ASSERT_TRUE(other.Resize(2));
    const uint32_t* replaced = other.Data();
    // The target of the assignment first has a buffer of its own, which must be freed. It also
    // takes over the label, which belongs to the buffer it receives.
    other = std::move(target);
    EXPECT_TRUE(BlockIsFreed(replaced));
    EXPECT_EQ(other.Data(), buffer);
    EXPECT_EQ(other.Label(), LabelCoreRecords);
    EXPECT_EQ(other[0], 3u);

    uint32_t lent[2] = {1, 2};
    // The borrowed mark moves along with the pointer. Without it the array would later try to free
    // a local array.
    other = DynamicArray<uint32_t>(lent, 2, LabelCoreRecords);
    EXPECT_TRUE(BlockIsFreed(buffer));
    EXPECT_TRUE(other.IsBorrowed());
    EXPECT_EQ(other.Data(), lent);
}
