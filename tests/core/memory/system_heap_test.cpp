/*
 * Checks the raw system heap functions and the byte counter they share. The caller passes a
 * block's size back when freeing or reallocating, and the counter moves by exactly these sizes.
 */
#include "core/memory/system_heap.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(SystemHeapTest, BlocksAreSixteenByteAlignedAndCountedExactly)
{
    const uint64_t before = SystemMemoryCounter();
    void* block = SystemAlloc(100);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    EXPECT_EQ(SystemMemoryCounter(), before + 100);

    void* empty = SystemAlloc(0);
    // A request for 0 bytes still yields a distinct pointer, which is freed with size 0.
    EXPECT_NE(empty, nullptr);
    EXPECT_NE(empty, block);
    SystemFree(empty, 0);
    SystemFree(block, 100);
    // Freeing null leaves the counter alone even though a size of 100 is passed.
    SystemFree(nullptr, 100);
    EXPECT_EQ(SystemMemoryCounter(), before);
}

TEST(SystemHeapTest, ReallocationCopiesTheSmallerSizeAndMovesTheCount)
{
    const uint64_t before = SystemMemoryCounter();
    char* block = static_cast<char*>(SystemRealloc(nullptr, 8, 0));
    std::memcpy(block, "abcdefgh", 8);
    char* grown = static_cast<char*>(SystemRealloc(block, 64, 8));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(std::memcmp(grown, "abcdefgh", 8), 0);
    EXPECT_EQ(SystemMemoryCounter(), before + 64);
    // The new size comes before the old one: 4 of 64 bytes are kept and the counter falls by 60.
    char* shrunk = static_cast<char*>(SystemRealloc(grown, 4, 64));
    EXPECT_EQ(std::memcmp(shrunk, "abcd", 4), 0);
    EXPECT_EQ(SystemMemoryCounter(), before + 4);
    SystemFree(shrunk, 4);
    EXPECT_EQ(SystemMemoryCounter(), before);
}

}  // namespace
